// The profiler's JSON export: the viewed frame's totals, the timestamp
// counters and per thread the CPU and GPU zone trees with times, statistics
// over recent frames and source locations, tab-indented, written in one piece.
#include <chrono>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "base/log.h"
#include "cindrova2/ui/ui_profiler.h"
#include "kio/kio.h"

namespace cindrova2 {

namespace kp = korvane_profiler;

namespace {

// The text in double quotes with backslash escapes, as the log quotes a path.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        switch (ch) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default:
            if (static_cast<unsigned char>(ch) < 0x20)
                out += base::format("\\x%02x", unsigned(static_cast<unsigned char>(ch)));
            else
                out += ch;
        }
    }
    return out + "\"";
}

void appendf(std::string* out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string* out, const char* fmt, ...) {
    char buffer[512];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    if (n > 0) out->append(buffer, size_t(std::min(n, int(sizeof buffer) - 1)));
}

void tabs(std::string* out, int n) { out->append(size_t(std::max(n, 0)), '\t'); }

// A string in double quotes with backslash escapes (what JSON reads).
void quoted(std::string* out, std::string_view s) {
    out->push_back('"');
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out->append("\\\""); break;
        case '\\': out->append("\\\\"); break;
        case '\n': out->append("\\n"); break;
        case '\r': out->append("\\r"); break;
        case '\t': out->append("\\t"); break;
        default:
            if (c < 0x20 || c == 0x7f)
                appendf(out, "\\u%04x", unsigned(c));
            else
                out->push_back(ch);
        }
    }
    out->push_back('"');
}

// "label": %.3f, (milliseconds of nanoseconds) at depth tabs.
void ms_field(std::string* out, int depth, const char* label, int64_t ns) {
    tabs(out, depth);
    appendf(out, "\"%s\": %.3f,\n", label, kp::ns_to_ms(ns));
}

const kp::Zone_Stats* stats_of(uint64_t id) {
    const auto& stats = kp::zone_stats();
    const auto it = stats.find(id);
    return it == stats.end() ? nullptr : &it->second;
}

void resolve_tree(kp::Profile_Node* n) {
    kp::resolve_gpu_time(n);
    for (kp::Profile_Node* c = n->first_child; c; c = c->next) resolve_tree(c);
}

}  // namespace

void write_profile_node_json(std::string* out, const kp::Profile_Node* n, kp::Zone_Kind kind, int depth,
                             bool first_line_unindented) {
    if (!first_line_unindented) tabs(out, depth);
    out->append("{\n");
    const int d = depth + 1;
    tabs(out, d);
    out->append("\"event\": ");
    quoted(out, n->event.name);
    out->append(",\n");
    tabs(out, d);
    out->append(kind == kp::Zone_Kind::Gpu ? "\"kind\": \"gpu\",\n" : "\"kind\": \"cpu\",\n");
    const kp::Time_Range range = kind == kp::Zone_Kind::Gpu ? kp::zone_time_range_gpu(n) : kp::zone_time_range_cpu(n);
    const int64_t elapsed = range.end > range.begin ? range.end - range.begin : 0;
    ms_field(out, d, "elapsed_ms", elapsed);
    const kp::Zone_Summary s = kp::summarize(stats_of(n->id));
    if (n->kind == kp::Zone_Kind::Gpu) {
        ms_field(out, d, "gpu_ms", n->gpu_duration);
        ms_field(out, d, "gpu_mean_ms", s.gpu_mean);
        ms_field(out, d, "gpu_stddev_ms", s.gpu_stddev);
    }
    ms_field(out, d, "cpu_ms", n->cpu_duration);
    ms_field(out, d, "cpu_mean_ms", s.cpu_mean);
    ms_field(out, d, "cpu_stddev_ms", s.cpu_stddev);
    tabs(out, d);
    out->append("\"location\": {\n");
    tabs(out, d + 1);
    out->append("\"file_path\": ");
    quoted(out, n->event.location.file_path);
    out->append(",\n");
    tabs(out, d + 1);
    appendf(out, "\"line\": %d,\n", int(n->event.location.line));
    tabs(out, d + 1);
    appendf(out, "\"column\": %d,\n", int(n->event.location.column));
    tabs(out, d + 1);
    out->append("\"procedure\": ");
    quoted(out, n->event.location.procedure);
    out->push_back('\n');
    tabs(out, d);
    out->append("},\n");
    tabs(out, d);
    out->append("\"children\": [\n");
    for (const kp::Profile_Node* c = n->first_child; c; c = c->next) {
        write_profile_node_json(out, c, kind, depth + 2, false);
        if (c->next) out->push_back(',');
        out->push_back('\n');
    }
    tabs(out, d);
    out->append("]\n");
    tabs(out, depth);
    out->push_back('}');
}

std::string profiler_frame_json(const kp::Profile_Frame& frame, uint32_t mode) {
    const kp::Global_State& g = kp::global_state();
    const size_t created = g.all_timestamps.size(), expired = g.free_timestamps.size();
    std::string out;
    out.append("{\n");
    appendf(&out, "\t\"estimated_cpu_ms\": %.3f,\n", kp::ns_to_ms(frame.cpu_duration));
    appendf(&out, "\t\"opengl_timestamp_query_used\": %d,\n", int(created - expired));
    appendf(&out, "\t\"opengl_timestamp_query_created\": %d,\n", int(created));
    appendf(&out, "\t\"opengl_timestamp_query_expired\": %d,\n", int(expired));
    out.append("\t\"threads\": [\n");
    for (const kp::Profile_Root* r = frame.roots; r; r = r->next) {
        out.append("\t\t{\n");
        appendf(&out, "\t\t\t\"id\": %d,\n", int(r->thread ? r->thread->thread_id : 0));
        if (mode & PROFILER_EXPORT_CPU) {
            out.append("\t\t\t\"cpu\": ");
            write_profile_node_json(&out, &r->node, kp::Zone_Kind::Cpu, 3, true);
            out.append(",\n");
        }
        out.append("\t\t\t\"gpu\": ");
        write_profile_node_json(&out, &r->node, kp::Zone_Kind::Gpu, 3, true);
        out.push_back('\n');
        out.append(r->next ? "\t\t},\n" : "\t\t}\n");
    }
    out.append("\t]\n");
    out.append("}\n");
    return out;
}

bool profiler_export_to_json(kio::Context* fs, std::string_view path, uint32_t mode, std::string* written) {
    written->clear();
    kp::Profile_Frame* frame = kp::viewed_frame();
    if (frame->index == 0) return false;
    std::string name(path);
    if (name.empty()) {
        const int64_t ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        name = base::format("profiler-cindrova-utms-%" PRId64 ".json", ms);
    }
    log_info("Exporting profiler information for frame to %s", quoted(name).c_str());
    for (kp::Profile_Root* r = frame->roots; r; r = r->next) {
        r->node.begin = frame->begin;
        r->node.end = frame->end;
        r->node.cpu_duration = frame->end - frame->begin;
        resolve_tree(&r->node);
    }
    const std::string text = profiler_frame_json(*frame, mode);
    if (!fs || !kio::write_entire_file(fs, name, text)) return false;
    *written = name;
    return true;
}

}  // namespace cindrova2
