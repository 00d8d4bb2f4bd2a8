#include "kui/kprofiler/frame_log.h"

#include <cinttypes>

#include "kui/kprofiler/profiler.h"

namespace korvane_profiler {

namespace {

void append_ms(std::string* out, int64_t ns) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", ns_to_ms(ns));
    out->append(buffer);
}

void append_zone(std::string* out, Profile_Node* n, int depth) {
    out->append(n->event.name);
    out->push_back(' ');
    append_ms(out, n->cpu_duration);
    if (n->kind == Zone_Kind::Gpu) {
        resolve_gpu_time(n);
        out->append(" gpu ");
        if (n->begin_ts || n->end_ts || n->gpu_end == 0)
            out->push_back('-');
        else
            append_ms(out, n->gpu_duration);
    }
    if (depth <= 1 || !n->first_child) return;
    out->append(" [");
    for (Profile_Node* c = n->first_child; c; c = c->next) {
        append_zone(out, c, depth - 1);
        if (c->next) out->append(", ");
    }
    out->push_back(']');
}

}  // namespace

std::string frame_log_line(Profile_Frame* frame, int depth) {
    std::string out = "frame ";
    out.append(std::to_string(frame->index));
    out.append(": ");
    append_ms(&out, frame->cpu_duration);
    out.append(" ms");
    // The main thread is the first that recorded a zone.
    for (Profile_Root* r = frame->roots; r; r = r->next) {
        if (!r->thread || r->thread->index != 0) continue;
        for (Profile_Node* n = r->node.first_child; n; n = n->next) {
            out.append(" | ");
            append_zone(&out, n, depth);
        }
    }
    return out;
}

void log_finished_frame(std::FILE* out, uint32_t frames_back, int depth) {
    Frame_Ring& ring = global_state().ring;
    uint32_t v = ring.last_complete;
    for (uint32_t i = 0; i < frames_back; ++i) {
        if (v == ring.tail) return;
        v = v == 0 ? FRAME_RING_SIZE - 1 : v - 1;
    }
    Profile_Frame* frame = &ring.frames[v];
    if (frame->index == 0) return;
    std::fprintf(out, "%s\n", frame_log_line(frame, depth).c_str());
    std::fflush(out);
}

}  // namespace korvane_profiler
