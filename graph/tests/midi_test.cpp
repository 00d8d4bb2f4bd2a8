// The MIDI state table and the handler that fills it, with a scripted input
// interface in place of a device.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "graph/midi.h"
#include "graph/test_kinds/kinds_world.h"

// PortMidi keeps the default device names it looks up when it initialises and
// never frees them: the leak checker is told that this one is the library's.
extern "C" const char* __lsan_default_suppressions() { return "leak:find_default_device\n"; }

namespace {

using namespace graph;
using test_world::Log_Capture;

constexpr Midi_Message note_on(u8 channel, u8 note, u8 velocity) { return {u8(0x90 | channel), note, velocity}; }
constexpr Midi_Message note_off(u8 channel, u8 note) { return {u8(0x80 | channel), note, 0}; }
constexpr Midi_Message control(u8 channel, u8 id, u8 value) { return {u8(0xB0 | channel), id, value}; }

// A frame of the handler's table steps without a device.
void frame(std::initializer_list<Midi_Message> messages) {
    midi_begin_frame();
    for (Midi_Message m : messages) midi_receive_message(m);
}

// The scripted input interface: its devices, what fails, and the events
// waiting on each device.
struct Fake_Device {
    std::string name;
    bool input = true;
    i32 open_error = 0;
    std::deque<Midi_Message> events;
};
Fake_Device device(std::string name, bool input = true) {
    Fake_Device d;
    d.name = std::move(name);
    d.input = input;
    return d;
}

struct Fake_Input {
    i32 init_error = 0;
    std::vector<Fake_Device> devices;
    i32 read_error = 0;            // answered by every read while not 0
    bool endless = false;          // always one more event
    std::vector<i32> opened;       // device numbers, in the order opened
    int closes = 0;
    int initializes = 0;
    int terminates = 0;
    i64 reads = 0;
    i32 open_stream = -1;
};
Fake_Input* fake = nullptr;

void* stream_of(i32 number) { return reinterpret_cast<void*>(intptr_t(number) + 1); }
i32 number_of(void* stream) { return i32(reinterpret_cast<intptr_t>(stream) - 1); }

const Midi_Input_Api fake_api = {
    [] { return fake->initializes++, fake->init_error; },
    [] { fake->terminates++; },
    [] { return i32(fake->devices.size()); },
    [](i32 n, Midi_Input_Device_Info* info) {
        if (n < 0 || n >= i32(fake->devices.size())) return false;
        info->name = fake->devices[size_t(n)].name;
        info->input = fake->devices[size_t(n)].input;
        return true;
    },
    [](i32 n, i32 buffer_size, void** stream) {
        EXPECT_EQ(buffer_size, 32);
        fake->opened.push_back(n);
        if (i32 e = fake->devices[size_t(n)].open_error) return e;
        *stream = stream_of(n);
        fake->open_stream = n;
        return 0;
    },
    [](void* stream) {
        EXPECT_EQ(number_of(stream), fake->open_stream);
        fake->closes++;
        fake->open_stream = -1;
    },
    [](void* stream, Midi_Message* m) {
        fake->reads++;
        if (fake->read_error) return fake->read_error;
        if (fake->endless) return *m = control(0, 1, 1), 1;
        std::deque<Midi_Message>& events = fake->devices[size_t(number_of(stream))].events;
        if (events.empty()) return 0;
        *m = events.front();
        events.pop_front();
        return 1;
    },
    [](void* stream) { return !fake->devices[size_t(number_of(stream))].events.empty(); },
    [](i32 e) { return e == -1 ? "scripted failure" : "other failure"; },
};

struct Midi : ::testing::Test {
    Fake_Input input;
    void SetUp() override {
        fake = &input;
        midi_set_input_api(&fake_api);
    }
    void TearDown() override {
        midi_set_input_api(nullptr);
        fake = nullptr;
    }
};

// ---------------------------------------------------------------------------
// The table

TEST_F(Midi, ANoteCountsFromItsNoteOnThroughTheFrameOfItsNoteOff) {
    frame({note_on(2, 60, 100)});
    EXPECT_TRUE(midi_is_triggered(2, 60));
    EXPECT_FALSE(midi_is_triggered(3, 60));
    EXPECT_FALSE(midi_is_triggered(2, 61));
    frame({});
    EXPECT_TRUE(midi_is_triggered(2, 60));   // held
    frame({note_off(2, 60)});
    EXPECT_TRUE(midi_is_triggered(2, 60));   // released in this frame
    frame({});
    EXPECT_FALSE(midi_is_triggered(2, 60));
    EXPECT_EQ(midi_state().table[2][60].released, 0);

    // A note pressed and released within one frame still shows for that frame.
    frame({note_on(0, 10, 1), note_off(0, 10)});
    EXPECT_TRUE(midi_is_triggered(0, 10));
    frame({});
    EXPECT_FALSE(midi_is_triggered(0, 10));

    // A note-on with velocity 0 releases the note at once.
    frame({note_on(0, 12, 90)});
    frame({note_on(0, 12, 0)});
    EXPECT_FALSE(midi_is_triggered(0, 12));
}

TEST_F(Midi, ControlChangesKeepTheirValueAcrossFrames) {
    frame({control(4, 7, 127), control(4, 8, 0), control(4, 8, 63)});
    EXPECT_EQ(midi_get_value(4, 7), 1.0);
    EXPECT_DOUBLE_EQ(midi_get_value(4, 8), 63 / 127.0);
    EXPECT_EQ(midi_get_value(5, 7), 0.0);
    frame({});
    frame({note_off(4, 7)});   // a note-off on the same number leaves the controller alone
    frame({});
    EXPECT_EQ(midi_get_value(4, 7), 1.0);
    EXPECT_FALSE(midi_is_triggered(4, 7));
}

TEST_F(Midi, AChannelOutsideTheSixteenMeansAllChannels) {
    frame({control(3, 60, 20), control(9, 60, 90), control(15, 60, 50), note_on(11, 64, 5)});
    for (i64 all : {i64(-1), i64(16), i64(1000), i64(-17)}) {
        EXPECT_DOUBLE_EQ(midi_get_value(all, 60), 90 / 127.0) << all;
        EXPECT_TRUE(midi_is_triggered(all, 64)) << all;
        EXPECT_FALSE(midi_is_triggered(all, 63)) << all;
    }
    EXPECT_DOUBLE_EQ(midi_get_value(3, 60), 20 / 127.0);
}

TEST_F(Midi, NothingOutsideTheTableIsReadOrWritten) {
    frame({control(0, 200, 100), note_on(0, 128, 100), control(1, 5, 255), {0xE0, 0x10, 0x40}, {0xF8, 0, 0}});
    for (i64 number : {i64(-1), i64(128), i64(255), i64(1) << 40}) {
        EXPECT_EQ(midi_get_value(0, number), 0.0) << number;
        EXPECT_EQ(midi_get_value(-1, number), 0.0) << number;
        EXPECT_FALSE(midi_is_triggered(0, number)) << number;
        EXPECT_FALSE(midi_is_triggered(-1, number)) << number;
    }
    EXPECT_EQ(midi_get_value(1, 5), 1.0);   // a value byte past 127 reads as full
    // Pitch bend and the clock change no entry, but are kept as messages.
    const Midi_Table empty{};
    Midi_Table seen = midi_state().table;
    seen[1][5] = {};
    EXPECT_EQ(std::memcmp(&seen, &empty, sizeof seen), 0);
    EXPECT_EQ(midi_state().messages.size(), 5u);
}

TEST_F(Midi, AFrameKeepsItsFirstSixteenMessagesButTheTableSeesThemAll) {
    midi_begin_frame();
    for (u8 i = 0; i < 20; i++) midi_receive_message(control(0, i, 100));
    ASSERT_EQ(midi_state().messages.size(), MIDI_MAX_FRAME_MESSAGES);
    EXPECT_EQ(midi_state().messages.front(), control(0, 0, 100));
    EXPECT_EQ(midi_state().messages.back(), control(0, 15, 100));
    EXPECT_DOUBLE_EQ(midi_get_value(0, 19), 100 / 127.0);
    frame({});
    EXPECT_TRUE(midi_state().messages.empty());
}

// ---------------------------------------------------------------------------
// The handler

TEST_F(Midi, TheHandlerListsInputDevicesOnceAndReadsTheChosenOne) {
    input.devices = {device("Through", false), device("Keys"), device("Pads")};
    input.devices[1].events = {note_on(0, 60, 70), control(1, 7, 127)};
    Log_Capture log;
    midi_update(1);
    ASSERT_EQ(midi_state().devices.size(), 2u);
    EXPECT_EQ(midi_state().devices[0].name, "Keys");
    EXPECT_EQ(midi_state().devices[0].device_number, 1);
    EXPECT_EQ(midi_state().devices[1].device_number, 2);
    // Port 1 is the second input device, "Pads": nothing waits there.
    EXPECT_EQ(input.opened, std::vector<i32>{2});
    EXPECT_EQ(midi_state().device_index, 1);
    EXPECT_TRUE(midi_state().messages.empty());

    midi_update(0);
    EXPECT_EQ(input.opened, (std::vector<i32>{2, 1}));
    EXPECT_EQ(input.closes, 1);
    EXPECT_EQ(midi_state().device_index, 0);
    EXPECT_TRUE(midi_is_triggered(0, 60));
    EXPECT_EQ(midi_get_value(1, 7), 1.0);
    EXPECT_EQ(midi_state().messages, (std::vector<Midi_Message>{note_on(0, 60, 70), control(1, 7, 127)}));
    EXPECT_TRUE(log.contains("MIDI input opened: Keys"));

    // The same port again: no reopening, the frame's messages start empty.
    input.devices[1].events = {note_off(0, 60)};
    midi_update(0);
    midi_update(0);
    EXPECT_EQ(input.opened.size(), 2u);
    EXPECT_FALSE(midi_is_triggered(0, 60));
    EXPECT_TRUE(midi_state().messages.empty());
    EXPECT_EQ(input.initializes, 1);

    // A port past the list keeps the open stream.
    input.devices[1].events = {control(1, 7, 0)};
    midi_update(5);
    EXPECT_EQ(midi_state().device_index, 0);
    EXPECT_EQ(midi_get_value(1, 7), 0.0);

    midi_fini();
    EXPECT_EQ(input.closes, 2);
    EXPECT_EQ(input.terminates, 1);
    EXPECT_EQ(midi_state().device_index, -1);
    EXPECT_FALSE(midi_state().initialized);
}

TEST_F(Midi, WithoutDevicesOrWithANegativePortTheTableKeepsItsContents) {
    Log_Capture log;
    frame({note_on(0, 60, 100), note_off(0, 60), control(0, 1, 127)});
    midi_update(0);
    midi_update(0);
    EXPECT_TRUE(midi_state().initialized);
    EXPECT_TRUE(midi_state().devices.empty());
    EXPECT_TRUE(midi_is_triggered(0, 60));   // no frame step ran
    EXPECT_EQ(midi_state().messages.size(), 3u);
    EXPECT_EQ(input.reads, 0);

    midi_set_input_api(&fake_api);
    input.devices = {device("Keys")};
    input.devices[0].events = {control(0, 1, 1)};
    midi_update(-1);
    EXPECT_TRUE(input.opened.empty());
    EXPECT_EQ(input.reads, 0);
    EXPECT_EQ(midi_state().device_index, -1);
}

TEST_F(Midi, AnInterfaceThatFailsToInitialiseListsNothingAndIsLeftAlone) {
    input.init_error = -1;
    input.devices = {device("Keys")};
    Log_Capture log;
    midi_update(0);
    midi_update(0);
    EXPECT_EQ(input.initializes, 1);
    EXPECT_TRUE(midi_state().devices.empty());
    EXPECT_TRUE(input.opened.empty());
    EXPECT_TRUE(log.contains("MIDI input is not available: scripted failure"));
    midi_fini();
    EXPECT_EQ(input.terminates, 0);
}

TEST_F(Midi, ADeviceThatCannotBeOpenedIsTriedAgainEachFrameAndLoggedOnce) {
    input.devices = {device("Keys"), device("Pads")};
    input.devices[0].open_error = -1;
    input.devices[1].events = {control(0, 2, 127)};
    Log_Capture log;
    midi_update(0);
    midi_update(0);
    EXPECT_EQ(input.opened, (std::vector<i32>{0, 0}));
    EXPECT_EQ(midi_state().device_index, -1);
    EXPECT_EQ(midi_state().stream, nullptr);
    int failures = 0;
    for (const std::string& line : log.lines) failures += line == "MIDI input Keys could not be opened: scripted failure";
    EXPECT_EQ(failures, 1);

    // Once it opens, switching to another port reads from there.
    input.devices[0].open_error = 0;
    midi_update(0);
    EXPECT_EQ(midi_state().device_index, 0);
    midi_update(1);
    EXPECT_EQ(midi_get_value(0, 2), 1.0);
}

TEST_F(Midi, ReadingStopsAtAnErrorAndAtTheFrameLimit) {
    input.devices = {device("Keys")};
    Log_Capture log;
    input.read_error = -2;
    midi_update(0);
    midi_update(0);
    EXPECT_EQ(input.reads, 2);
    int failures = 0;
    for (const std::string& line : log.lines) failures += line == "MIDI input could not be read: other failure";
    EXPECT_EQ(failures, 1);

    input.read_error = 0;
    input.endless = true;
    input.reads = 0;
    midi_update(0);
    EXPECT_EQ(input.reads, MIDI_MAX_FRAME_READS);
    EXPECT_EQ(midi_state().messages.size(), MIDI_MAX_FRAME_MESSAGES);
}

TEST_F(Midi, PendingInputIsSeenWithoutBeingTaken) {
    EXPECT_FALSE(midi_input_pending());
    input.devices = {device("Keys")};
    midi_update(0);
    EXPECT_FALSE(midi_input_pending());
    input.devices[0].events = {note_on(0, 1, 1)};
    EXPECT_TRUE(midi_input_pending());
    EXPECT_TRUE(midi_input_pending());
    midi_update(0);
    EXPECT_TRUE(midi_is_triggered(0, 1));
    EXPECT_FALSE(midi_input_pending());
}

// PortMidi on a machine that may have no MIDI at all: the handler copes with
// whatever it finds and ends cleanly.
TEST(Midi_PortMidi, RunsWithoutAnyDevice) {
    midi_set_input_api(nullptr);
    for (int i = 0; i < 3; i++) midi_update(0);
    EXPECT_TRUE(midi_state().initialized);
    if (midi_state().devices.empty()) {
        EXPECT_EQ(midi_state().device_index, -1);
    }
    EXPECT_FALSE(midi_state().stream && midi_state().device_index < 0);
    midi_fini();
    EXPECT_FALSE(midi_state().initialized);
}

}  // namespace
