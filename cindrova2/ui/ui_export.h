#pragma once
// The export windows of the main window: the progress window of a running
// export (with Cancel and Pause / Resume) and the "Export Variations"
// window.
#include <cstdint>
#include <string>

namespace kui {
struct Context;
}

namespace cindrova2 {

// The progress window's title: "Exporting %d%%... ###Exporting...", or with
// the variation while a variation run is in progress.
std::string export_progress_title(int frames_exported, int frame_count, bool variation_running, int64_t variation,
                                  int64_t variation_count);
// Seconds left: elapsed x (total / done - 1), truncated and at least 0; 0
// while no frame is done.
int64_t export_seconds_remaining(double elapsed, int frames_exported, int frame_count);

// The progress window while an export (or a variation run) is active.
void ui_export_progress(kui::Context* ctx);
// Cancel of the progress window: the export ends (its written files stay),
// playback goes on, and a variation run ends as after its last variation.
void cancel_export_from_window(kui::Context* ctx);

// File > "Export..." (command "export-all") while the graph editor, which
// takes it when it shows, is not drawn (the home screen, another panel
// fullscreen): every export node of the project's graph, with the checks and
// the overwrite question.
void export_all_command(kui::Context* ctx);

// The "Export Variations" window (opened by its title).
void ui_export_variations_window(kui::Context* ctx);

}  // namespace cindrova2
