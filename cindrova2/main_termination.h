#pragma once
// One of the start-up's own pieces (main.cpp installs it), kept in a file of its own.
// Termination requests from outside (SIGTERM, SIGINT, SIGHUP): the run ends as
// a quit does, but without asking about unsaved work (the shutdown keeps it in
// the recovery file), and the process ends once the files are written instead
// of waiting for the GPU driver to finish and free queued work.

namespace cindrova2 {

// Installs the handler; called once at start-up on the main thread, before
// the platform layer starts (which then leaves these signals to it).
void install_termination_handler();

// Whether a termination signal has arrived, and which (0 when none).
bool termination_requested();
int termination_signal();

// Back to no request (for tests).
void reset_termination_request();

// While the run holds no work of the user's (the start-up until its project
// is open, a command-line export throughout), a termination request the main
// thread has not ended the process for within `grace` seconds (it may be deep
// in a program compile, a project read or a simulation step) ends it from a
// watchdog thread: `last_words` runs there (what it logs, which files it
// removes), then the process ends with `exit_code`. Off again once the
// user's work is open: its shutdown then keeps it, however long it takes.
void set_unattended(bool on, int exit_code = 0, void (*last_words)() = nullptr, double grace = 1.5);

}  // namespace cindrova2
