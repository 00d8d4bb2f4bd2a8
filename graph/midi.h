#pragma once
// MIDI input for the MIDI modulator: the program's one MIDI state table and
// the handler that fills it once per frame from the chosen input device.
// Main thread only; the input is polled, no callback thread runs.
//
// The handler reaches MIDI devices through an input interface, PortMidi by
// default; tests put in one of their own. The table logic is reachable
// without any device: midi_begin_frame and midi_receive_message are the
// steps the handler runs on what it reads.
#include <array>
#include <span>
#include <string>
#include <vector>

#include "graph/types.h"

namespace graph {

enum class Midi_Control_Type : u8 { Note_Trigger = 0, Control_Change = 1 };
BASE_REFLECT_DECLARE(Midi_Control_Type);

// Single_Channel sends one value to all three components; Triple_Channel
// gives three independent values.
enum class Midi_Control_Width : u8 { Single_Channel = 0, Triple_Channel = 1 };
BASE_REFLECT_DECLARE(Midi_Control_Width);

constexpr i64 MIDI_CHANNEL_COUNT = 16;
constexpr i64 MIDI_NUMBER_COUNT = 128;
// The messages of one frame that are kept (the table sees all of them).
constexpr size_t MIDI_MAX_FRAME_MESSAGES = 16;
// The event buffer of an open input stream.
constexpr i32 MIDI_INPUT_BUFFER_SIZE = 32;
// A frame reads at most this many events; the rest wait for the next frame,
// so that a device that never stops sending cannot hold the main thread.
constexpr i64 MIDI_MAX_FRAME_READS = 4096;

// One (channel, number) entry of the table.
struct Midi_Entry {
    u8 released = 0;    // a note-off arrived for this note
    u8 velocity = 0;    // of the last note-on; not 0: the note counts as triggered
    u8 value = 0;       // the value byte of the last control change of this controller
};
static_assert(sizeof(Midi_Entry) == 3);

// A raw message as read: {status, data1, data2}.
struct Midi_Message {
    u8 status = 0;
    u8 data1 = 0;
    u8 data2 = 0;
    bool operator==(const Midi_Message&) const = default;
};

constexpr u8 MIDI_NOTE_OFF = 0x80;
constexpr u8 MIDI_NOTE_ON = 0x90;
constexpr u8 MIDI_CONTROL_CHANGE = 0xB0;

struct Midi_Device {
    std::string name;       // owned copy
    i32 device_number = 0;  // the input interface's device number
};

using Midi_Table = std::array<std::array<Midi_Entry, MIDI_NUMBER_COUNT>, MIDI_CHANNEL_COUNT>;
static_assert(sizeof(Midi_Table) == 6144);

struct Midi_State {
    Midi_Table table{};
    // The messages read during the current frame, in arrival order, at most
    // MIDI_MAX_FRAME_MESSAGES.
    std::vector<Midi_Message> messages;
    std::vector<Midi_Device> devices;   // the input devices found
    void* stream = nullptr;             // the open input stream, or none
    i64 device_index = -1;              // the device the stream belongs to; -1 none
    bool initialized = false;
    // Each failure is logged once, not every frame it repeats.
    i64 failed_index = -1;              // the last device that failed to open
    bool read_failed = false;           // the open stream failed a read
};

// The program's MIDI state.
Midi_State& midi_state();

// The value byte of the entry divided by 127. A channel outside 0 .. 15
// stands for all channels: the largest such value over the 16. A number
// outside 0 .. 127 has no entry: 0.
f64 midi_get_value(i64 channel, i64 number);
// Whether the entry's velocity is not 0; for a channel outside 0 .. 15,
// whether any channel has it. A number outside 0 .. 127: false.
bool midi_is_triggered(i64 channel, i64 number);

// Lists the input devices of the input interface into the state.
void midi_init();
// The handler, once per frame, with the chosen device's index into the
// device list: initialises on first use, (re)opens the device when the index
// changed, then reads every pending event into the table.
void midi_update(i64 port);
// Whether an event waits on the open stream (it stays there for the next
// midi_update). False when no stream is open.
bool midi_input_pending();
// Closes the stream and ends the input interface; the state starts afresh.
void midi_fini();

// The handler's table steps, for what midi_update reads and for tests:
// begin_frame clears the notes released during the previous frame and the
// frame's messages; receive_message keeps the message (while fewer than 16
// are held) and applies it to the table.
void midi_begin_frame();
void midi_receive_message(Midi_Message message);

// ---------------------------------------------------------------------------
// The input interface the handler reads devices through.

struct Midi_Input_Device_Info {
    std::string name;
    bool input = false;
};

// Failures are the interface's error codes (negative); error_text words them.
struct Midi_Input_Api {
    i32 (*initialize)() = nullptr;                                    // 0 on success
    void (*terminate)() = nullptr;
    i32 (*count_devices)() = nullptr;
    bool (*get_device_info)(i32 device_number, Midi_Input_Device_Info* info) = nullptr;
    // Opens an input with a buffer of `buffer_size` events; 0 on success.
    i32 (*open_input)(i32 device_number, i32 buffer_size, void** stream) = nullptr;
    void (*close)(void* stream) = nullptr;
    // Reads one event: 1 with the message, 0 when none is left, an error code otherwise.
    i32 (*read)(void* stream, Midi_Message* message) = nullptr;
    // Whether an event waits, without taking it.
    bool (*poll)(void* stream) = nullptr;
    const char* (*error_text)(i32 error) = nullptr;
};

// PortMidi.
const Midi_Input_Api& portmidi_input_api();
// Replaces the input interface (null: PortMidi again) and starts the state
// afresh (midi_fini first). For tests.
void midi_set_input_api(const Midi_Input_Api* api);

}  // namespace graph
