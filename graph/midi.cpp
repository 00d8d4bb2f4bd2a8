// The MIDI state table and the handler that fills it from PortMidi.
#include "graph/midi.h"

#include <portmidi.h>

#include <algorithm>

#include "base/log.h"
#include "base/reflect_define.h"

namespace graph {

BASE_REFLECT_ENUM(Midi_Control_Type, Note_Trigger, Control_Change)
BASE_REFLECT_ENUM(Midi_Control_Width, Single_Channel, Triple_Channel)

namespace {

// ---- PortMidi --------------------------------------------------------------

i32 pm_initialize() { return Pm_Initialize(); }
void pm_terminate() { Pm_Terminate(); }
i32 pm_count_devices() { return Pm_CountDevices(); }

bool pm_get_device_info(i32 device_number, Midi_Input_Device_Info* info) {
    const PmDeviceInfo* pm = Pm_GetDeviceInfo(device_number);
    if (!pm) return false;
    info->name = pm->name ? pm->name : "";
    info->input = pm->input != 0;
    return true;
}

i32 pm_open_input(i32 device_number, i32 buffer_size, void** stream) {
    PortMidiStream* s = nullptr;
    PmError error = Pm_OpenInput(&s, device_number, nullptr, buffer_size, nullptr, nullptr);
    if (error != pmNoError) return error < 0 ? error : i32(pmInternalError);
    if (!s) return pmInternalError;
    *stream = s;
    return 0;
}

void pm_close(void* stream) { Pm_Close(stream); }

i32 pm_read(void* stream, Midi_Message* message) {
    PmEvent event{};
    int n = Pm_Read(stream, &event, 1);
    if (n <= 0) return n;
    message->status = u8(Pm_MessageStatus(event.message));
    message->data1 = u8(Pm_MessageData1(event.message));
    message->data2 = u8(Pm_MessageData2(event.message));
    return 1;
}

bool pm_poll(void* stream) { return Pm_Poll(stream) == pmGotData; }

const char* pm_error_text(i32 error) { return Pm_GetErrorText(PmError(error)); }

const Midi_Input_Api portmidi_api = {
    &pm_initialize, &pm_terminate, &pm_count_devices, &pm_get_device_info, &pm_open_input,
    &pm_close,      &pm_read,      &pm_poll,          &pm_error_text,
};

// ---- State -------------------------------------------------------------------

const Midi_Input_Api* input_api = &portmidi_api;
// Whether the input interface was initialised and must be ended.
bool api_initialized = false;

Midi_State& state() {
    static Midi_State s;
    return s;
}

bool is_channel(i64 channel) { return u64(channel) < u64(MIDI_CHANNEL_COUNT); }
bool is_number(i64 number) { return u64(number) < u64(MIDI_NUMBER_COUNT); }

void close_stream(Midi_State& s) {
    if (s.stream) input_api->close(s.stream);
    s.stream = nullptr;
    s.device_index = -1;
    s.read_failed = false;
}

}  // namespace

const Midi_Input_Api& portmidi_input_api() { return portmidi_api; }

Midi_State& midi_state() { return state(); }

f64 midi_get_value(i64 channel, i64 number) {
    if (!is_number(number)) return 0;
    const Midi_Table& table = state().table;
    if (is_channel(channel)) return table[channel][number].value / 127.0;
    u8 largest = 0;
    for (const auto& entries : table) largest = std::max(largest, entries[number].value);
    return largest / 127.0;
}

bool midi_is_triggered(i64 channel, i64 number) {
    if (!is_number(number)) return false;
    const Midi_Table& table = state().table;
    if (is_channel(channel)) return table[channel][number].velocity != 0;
    for (const auto& entries : table)
        if (entries[number].velocity != 0) return true;
    return false;
}

void midi_init() {
    Midi_State& s = state();
    s.devices.clear();
    const i32 count = input_api->count_devices();
    for (i32 n = 0; n < count; n++) {
        Midi_Input_Device_Info info;
        if (!input_api->get_device_info(n, &info) || !info.input) continue;
        log_info("MIDI input device %d: %s", n, info.name.c_str());
        s.devices.push_back({std::move(info.name), n});
    }
}

void midi_begin_frame() {
    Midi_State& s = state();
    for (auto& entries : s.table)
        for (Midi_Entry& e : entries)
            if (e.released) {
                e.released = 0;
                e.velocity = 0;
            }
    s.messages.clear();
}

void midi_receive_message(Midi_Message message) {
    Midi_State& s = state();
    if (s.messages.size() < MIDI_MAX_FRAME_MESSAGES) s.messages.push_back(message);
    // Data bytes are seven bits; anything larger names no entry of the table.
    if (!is_number(message.data1)) return;
    Midi_Entry& e = s.table[message.status & 15][message.data1];
    const u8 data2 = std::min<u8>(message.data2, 127);
    switch (message.status & 0xF0) {
    case MIDI_NOTE_ON: e.velocity = data2; break;   // velocity 0 releases the note at once
    case MIDI_NOTE_OFF: e.released = 1; break;
    case MIDI_CONTROL_CHANGE: e.value = data2; break;
    default: break;
    }
}

void midi_update(i64 port) {
    Midi_State& s = state();
    if (!s.initialized) {
        s.initialized = true;
        s.device_index = -1;
        const i32 error = input_api->initialize();
        if (error == 0) {
            api_initialized = true;
            midi_init();
        } else {
            log_warn("MIDI input is not available: %s", input_api->error_text(error));
        }
    }
    if (s.devices.empty() || port < 0) return;

    if (port < i64(s.devices.size()) && port != s.device_index) {
        close_stream(s);
        const Midi_Device& device = s.devices[size_t(port)];
        void* stream = nullptr;
        const i32 error = input_api->open_input(device.device_number, MIDI_INPUT_BUFFER_SIZE, &stream);
        if (error == 0 && stream) {
            s.stream = stream;
            s.device_index = port;
            s.failed_index = -1;
            log_info("MIDI input opened: %s", device.name.c_str());
        } else {
            if (s.failed_index != port)
                log_warn("MIDI input %s could not be opened: %s", device.name.c_str(),
                         error ? input_api->error_text(error) : "no stream");
            s.failed_index = port;
        }
    }

    midi_begin_frame();
    for (i64 n = 0; s.stream && n < MIDI_MAX_FRAME_READS; n++) {
        Midi_Message message;
        const i32 r = input_api->read(s.stream, &message);
        if (r == 0) break;
        if (r < 0) {
            if (!s.read_failed) log_warn("MIDI input could not be read: %s", input_api->error_text(r));
            s.read_failed = true;
            break;
        }
        midi_receive_message(message);
    }
}

bool midi_input_pending() {
    Midi_State& s = state();
    return !s.devices.empty() && s.stream && input_api->poll(s.stream);
}

void midi_fini() {
    Midi_State& s = state();
    close_stream(s);
    if (api_initialized) input_api->terminate();
    api_initialized = false;
    s = Midi_State{};
}

void midi_set_input_api(const Midi_Input_Api* api) {
    midi_fini();
    input_api = api ? api : &portmidi_api;
}

}  // namespace graph
