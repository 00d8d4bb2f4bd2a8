#include "cindrova2/profiler/profiler.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/gl/gl.h"

namespace korvane_profiler {

namespace {

void fold(Profiler& p, const Event& e) {
    Frame_Record& frame = p.ring[size_t(p.write)];
    if (e.kind == Event_Kind::Frame_Marker) {
        frame.duration = e.value;
        if (p.switches.load() & PAUSED) {
            // The panel keeps showing its frame; this record is filled again.
            release_frame(frame);
        } else {
            p.latest = p.write;
            p.write = (p.write + 1) % FRAME_RING_SIZE;
            if (p.write == p.oldest) {
                release_frame(p.ring[size_t(p.oldest)]);
                const int dropped = p.oldest;
                p.oldest = (p.oldest + 1) % FRAME_RING_SIZE;
                if (p.latest == dropped) p.latest = p.oldest;
            }
        }
        Frame_Record& next = p.ring[size_t(p.write)];
        next.number = p.next_number++;
        next.start = e.clock;
        next.duration = 0;
        return;
    }
    Thread_Record& t = get_thread(frame, e.thread);
    if (e.kind == Event_Kind::Begin_Block || e.kind == Event_Kind::Begin_OpenGL_Block) {
        auto node = std::make_unique<Profile_Node>();
        node->name = e.name;
        node->kind = e.kind;
        node->start = e.clock;
        node->gpu_start = e.gl_timestamp;
        node->parent = t.open;
        Profile_Node* raw = node.get();
        t.open->children.push_back(std::move(node));
        t.open = raw;
    } else if (t.open != t.root.get()) {
        // An end without its begin in this frame (begun before the flip) closes nothing.
        t.open->end = e.clock;
        t.open->duration = e.clock - t.open->start;
        t.open->gpu_end = e.gl_timestamp;
        t.open = t.open->parent;
    }
}

}  // namespace

Profiler& profiler() {
    static Profiler p;
    return p;
}

bool start(uint8_t switches) {
    static std::atomic<bool> started{false};
    if (started.exchange(true)) return false;
    profiler().switches.exchange(switches);
    return true;
}

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

uint64_t this_thread_id() { return uint64_t(std::hash<std::thread::id>{}(std::this_thread::get_id())); }

bool record_event(Event_Kind kind, const char* name, const base::Source_Location& where, int64_t value,
                  std::shared_ptr<OpenGL_Timestamp> gl_timestamp) {
    Profiler& p = profiler();
    if (!(p.switches.load(std::memory_order_relaxed) & RECORDING)) return false;
    const uint32_t slot = p.counter.fetch_add(1);
    const uint32_t index = slot & ~BUFFER_BIT;
    if (index >= EVENTS_PER_BUFFER) return false;
    Event& e = (*p.buffers)[slot >> 31][index];
    e.kind = kind;
    e.name = name;
    e.where = where;
    e.clock = now_ns();
    e.thread = this_thread_id();
    e.value = value;
    e.gl_timestamp = std::move(gl_timestamp);
    return true;
}

std::shared_ptr<OpenGL_Timestamp> opengl_timestamp_create() {
    Profiler& p = profiler();
    if (!gl::glQueryCounter || !gl::glGenQueries) return nullptr;
    auto t = std::make_shared<OpenGL_Timestamp>();
    if (!p.free_queries.empty()) {
        t->query = p.free_queries.back();
        p.free_queries.pop_back();
    } else {
        GLuint q = 0;
        gl::glGenQueries(1, &q);
        t->query = q;
    }
    if (t->query == 0) return nullptr;
    gl::glQueryCounter(t->query, GL_TIMESTAMP);
    t->made_frame = p.frames_ended;
    p.pending.push_back(t);
    return t;
}

void collect_opengl_timestamps() {
    Profiler& p = profiler();
    if (p.pending.empty() || !gl::glGetQueryObjectiv) return;
    // Without a flush, queries still in the driver's queue never become available.
    gl::glFlush();
    std::vector<std::shared_ptr<OpenGL_Timestamp>> waiting;
    for (std::shared_ptr<OpenGL_Timestamp>& t : p.pending) {
        GLint available = 0;
        gl::glGetQueryObjectiv(t->query, GL_QUERY_RESULT_AVAILABLE, &available);
        if (available) {
            GLuint64 ns = 0;
            gl::glGetQueryObjectui64v(t->query, GL_QUERY_RESULT, &ns);
            t->value = int64_t(ns);
            p.free_queries.push_back(t->query);
        } else if (p.frames_ended - t->made_frame > OPENGL_TIMESTAMP_EXPIRY) {
            // Given up: its query may still be in flight, so it is not reused.
            gl::glDeleteQueries(1, &t->query);
        } else {
            waiting.push_back(std::move(t));
        }
    }
    p.pending = std::move(waiting);
}

Thread_Record& get_thread(Frame_Record& frame, uint64_t id) {
    for (Thread_Record& t : frame.threads)
        if (t.id == id) return t;
    Thread_Record& t = frame.threads.emplace_back();
    t.id = id;
    t.root = std::make_unique<Profile_Node>();
    t.open = t.root.get();
    return t;
}

void release_frame(Frame_Record& frame) {
    frame.threads.clear();
    frame.duration = 0;
}

void end_frame(int64_t frame_start_ns) {
    Profiler& p = profiler();
    // Flip: recording threads go on in the other buffer from count 0.
    p.active ^= 1u;
    const uint32_t old = p.counter.exchange(p.active << 31);
    const uint32_t old_buffer = old >> 31;
    const uint32_t count = std::min(old & ~BUFFER_BIT, EVENTS_PER_BUFFER);
    if (!(p.switches.load() & PAUSED)) p.displayed = p.latest;
    if (p.enabled.load())
        for (uint32_t i = 0; i < count; ++i) fold(p, (*p.buffers)[old_buffer][i]);
    const int64_t end = now_ns();
    record_event(Event_Kind::Frame_Marker, "Frame Marker", CINDROVA_HERE, end - frame_start_ns);
    ++p.frames_ended;
    collect_opengl_timestamps();
}

Zone::Zone(const char* name, const base::Source_Location& where, bool gpu)
    : name_(name), where_(where), gpu_(gpu), recorded_(false), group_(false) {
    const uint8_t s = profiler().switches.load(std::memory_order_relaxed);
    if (s & RECORDING)
        recorded_ = record_event(gpu ? Event_Kind::Begin_OpenGL_Block : Event_Kind::Begin_Block, name, where, 0,
                                 gpu ? opengl_timestamp_create() : nullptr);
    if (gpu && (s & GL_DEBUG_GROUPS) && gl::glPushDebugGroup) {
        gl::glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, -1, name);
        group_ = true;
    }
}

Zone::~Zone() {
    if (group_) gl::glPopDebugGroup();
    if (recorded_)
        record_event(gpu_ ? Event_Kind::End_OpenGL_Block : Event_Kind::End_Block, name_, where_, 0,
                     gpu_ ? opengl_timestamp_create() : nullptr);
}

}  // namespace korvane_profiler
