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

}  // namespace cindrova2
