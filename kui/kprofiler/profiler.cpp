#include "kui/kprofiler/profiler.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "base/gl/gl.h"

namespace korvane_profiler {

std::array<std::array<Event, EVENTS_PER_BUFFER>, 2> event_buffers;
std::atomic<uint32_t> event_count{0};
uint32_t current_buffer = 0;

namespace {

constexpr uint64_t FNV_OFFSET = 14695981039346656037ull;
constexpr uint64_t FNV_PRIME = 1099511628211ull;

// The parts of a pass take GPU timestamps for the run, or up to that frame
// (counted by the loop's ends of frame, whether or not events are recorded).
bool part_times_kept = false;
int64_t finished_frames = 0;
int64_t part_times_until = -1;

uint8_t flags_now() { return global_state().flags.load(std::memory_order_acquire); }

void set_name(Event* e, std::string_view name) {
    const size_t n = std::min(name.size(), EVENT_NAME_CAPACITY);
    if (n > 0) std::memcpy(e->name_buf, name.data(), n);
    e->name = std::string_view(e->name_buf, n);
}

template <typename T> T* arena_new() { return new (arena_alloc(&global_state().arena, sizeof(T), alignof(T))) T(); }

void push_debug_group(std::string_view name) {
    if (gl::glPushDebugGroup)
        gl::glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, GLsizei(std::min<size_t>(name.size(), INT_MAX)),
                             name.data());
}

bool query_ready(OpenGL_Timestamp* t) {
    if (t->flags & Ready) return true;
    GLint available = 0;
    if (gl::glGetQueryObjectiv) gl::glGetQueryObjectiv(t->query, GL_QUERY_RESULT_AVAILABLE, &available);
    if (!available) return false;
    t->flags |= Ready;
    return true;
}

int64_t query_result(const OpenGL_Timestamp* t) {
    GLint64 ns = 0;
    if (gl::glGetQueryObjecti64v) gl::glGetQueryObjecti64v(t->query, GL_QUERY_RESULT, &ns);
    return int64_t(ns);
}

void expire_unless_expired(OpenGL_Timestamp* t) {
    if (t && !(t->flags & Expired)) opengl_timestamp_expire(t);
}

// Returns the children of every root of the frame to the free list and
// empties the frame, keeping its roots for reuse.
void clear_frame(Profile_Frame* f) {
    for (Profile_Root* r = f->roots; r; r = r->next)
        for (Profile_Node* c = r->node.first_child; c;) {
            Profile_Node* next = c->next;
            release_profile_node_tree(c);
            c = next;
        }
    Profile_Root* roots = f->roots;
    *f = Profile_Frame{};
    f->spare_roots = roots;
}

void close_current(Profile_Root* r, const Event& e, bool gpu) {
    Profile_Node* n = r->current;
    if (!n) return;
    n->end = e.clock;
    n->cpu_duration = e.clock - n->begin;
    if (gpu) n->end_ts = e.value.tag == Event_Value::Timestamp ? e.value.timestamp : nullptr;
    r->current = n->parent;
}

void fold_event(Global_State& g, Event& e) {
    Frame_Ring& ring = g.ring;
    Profile_Frame* f = &ring.frames[ring.head];
    if (e.kind == Event_Kind::Frame_Marker) {
        f->end = e.clock;
        f->cpu_duration = e.value.tag == Event_Value::Duration ? e.value.duration : 0;
        e.value = Event_Value{};
        if (flags_now() & Paused) {
            clear_frame(f);
        } else {
            ring.last_complete = ring.head;
            ring.head = (ring.head + 1) % FRAME_RING_SIZE;
            if (ring.head == ring.tail) {
                clear_frame(&ring.frames[ring.head]);
                if (ring.tail == ring.last_complete) ring.last_complete = (ring.tail + 1) % FRAME_RING_SIZE;
                ring.tail = (ring.tail + 1) % FRAME_RING_SIZE;
            }
            f = &ring.frames[ring.head];
        }
        f->index = g.frame_counter++;
        f->begin = e.clock;
        return;
    }
    Profile_Thread* t = get_thread(e.thread_id);
    Profile_Root* r = get_root_from_thread(f, t);
    switch (e.kind) {
    case Event_Kind::Begin_Block: {
        if (Profile_Node* n = new_profile_node(Zone_Kind::Cpu, e, r)) r->current = n;
        break;
    }
    case Event_Kind::End_Block: close_current(r, e, false); break;
    case Event_Kind::Begin_OpenGL_Block: {
        Profile_Node* n = new_profile_node(Zone_Kind::Gpu, e, r);
        if (!n) break;
        n->begin_ts = e.value.tag == Event_Value::Timestamp ? e.value.timestamp : nullptr;
        e.value = Event_Value{};
        r->current = n;
        break;
    }
    case Event_Kind::End_OpenGL_Block: {
        const bool closes = r->current != nullptr;
        if (closes && e.value.tag == Event_Value::Duration) {
            Profile_Node* n = r->current;
            n->gpu_begin = n->begin;
            n->gpu_duration = e.value.duration;
            n->gpu_end = n->gpu_begin + n->gpu_duration;
        }
        close_current(r, e, true);
        // A timestamp no node takes would stay issued for good.
        if (!closes && e.value.tag == Event_Value::Timestamp) expire_unless_expired(e.value.timestamp);
        e.value = Event_Value{};
        break;
    }
    default: break;
    }
}

uint64_t sanitize(uint64_t x) {
    x &= ~(1ull << 63);
    return x == 0 ? 1 : x;
}

}  // namespace

Global_State& global_state() {
    static Global_State g;
    return g;
}

Location location_of(const base::Source_Location& where) {
    return {where.file ? where.file : "", int32_t(where.line), 0, where.procedure ? where.procedure : ""};
}

void copy_event(Event* to, const Event& from) {
    to->kind = from.kind;
    to->duration = from.duration;
    to->clock = from.clock;
    to->location = from.location;
    to->id = from.id;
    to->thread_id = from.thread_id;
    to->core_index = from.core_index;
    set_name(to, from.name);
    to->value = from.value;
}

// ---- Arena -------------------------------------------------------------------

void arena_init(Growing_Arena* a, size_t block_size, size_t out_band_size, size_t alignment) {
    arena_destroy(a);
    a->block_size = block_size;
    a->out_band_size = out_band_size;
    a->alignment = alignment;
}

void* arena_alloc(Growing_Arena* a, size_t size, size_t alignment) {
    alignment = std::max(alignment, a->alignment);
    if (a->block_size == 0) arena_init(a, 65536, 6554, 16);
    if (size > a->out_band_size) {
        a->out_band.push_back(std::make_unique<std::byte[]>(size + alignment));
        const uintptr_t p = reinterpret_cast<uintptr_t>(a->out_band.back().get());
        return reinterpret_cast<void*>((p + alignment - 1) & ~uintptr_t(alignment - 1));
    }
    for (;;) {
        if (!a->used_blocks.empty()) {
            const uintptr_t base = reinterpret_cast<uintptr_t>(a->used_blocks.back().get());
            const uintptr_t p = (base + a->offset + alignment - 1) & ~uintptr_t(alignment - 1);
            if (p + size <= base + a->block_size) {
                a->offset = p + size - base;
                return reinterpret_cast<void*>(p);
            }
        }
        if (!a->unused_blocks.empty()) {
            a->used_blocks.push_back(std::move(a->unused_blocks.back()));
            a->unused_blocks.pop_back();
            std::memset(a->used_blocks.back().get(), 0, a->block_size);
        } else {
            a->used_blocks.push_back(std::make_unique<std::byte[]>(a->block_size));
        }
        a->offset = 0;
    }
}

void arena_destroy(Growing_Arena* a) {
    a->used_blocks.clear();
    a->unused_blocks.clear();
    a->out_band.clear();
    a->offset = 0;
    a->block_size = a->out_band_size = 0;
}

// ---- Global state ------------------------------------------------------------

void init_global_state(uint8_t flags) {
    Global_State& g = global_state();
    if (g.initialised) return;
    arena_init(&g.arena, 65536, 6554, 16);
    g.flags.exchange(flags);
    g.initialised = true;
}

void init_global_state() { init_global_state(OpenGL_Debug_Groups | Event_Recording); }

void fini_global_state() {
    Global_State& g = global_state();
    g.delayed_gpu_queries.clear();
    for (OpenGL_Timestamp* t : g.all_timestamps) {
        if (t->query && gl::glDeleteQueries) gl::glDeleteQueries(1, &t->query);
        t->query = 0;
    }
    g.all_timestamps.clear();
    g.free_timestamps.clear();
    // The nodes, roots and thread records go with the arena: nothing may
    // point at them afterwards.
    g.ring = Frame_Ring{};
    g.threads = nullptr;
    g.thread_count = 0;
    g.free_nodes = nullptr;
    g.frame_counter = 0;
    part_times_until = -1;
    g.viewing_frame_offset = 0;
    zone_stats().clear();
    arena_destroy(&g.arena);
    event_count.store(0);
    current_buffer = 0;
    g.initialised = false;
}

int64_t tick_now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Counter c at frequency f, in the integer form that keeps its digits.
    const int64_t f = 1000000000;
    const int64_t c = int64_t(ts.tv_sec) * f + int64_t(ts.tv_nsec);
    return c / f * 1000000000 + (c % f) * 1000000000 / f;
}

uint32_t current_thread_id() {
    thread_local const uint32_t id = uint32_t(syscall(SYS_gettid));
    return id;
}

// ---- Recording ---------------------------------------------------------------

Event* record_event(Event_Kind kind, std::string_view name, const Location& location) {
    uint32_t claim = event_count.load(std::memory_order_relaxed);
    for (;;) {
        if ((claim & ~BUFFER_BIT) >= EVENTS_PER_BUFFER) return nullptr;
        if (event_count.compare_exchange_weak(claim, claim + 1, std::memory_order_acq_rel)) break;
    }
    Event* e = &event_buffers[claim >> 31][claim & ~BUFFER_BIT];
    e->kind = kind;
    e->duration = 0;
    e->clock = tick_now();
    e->thread_id = current_thread_id();
    e->core_index = 0;
    e->location = location;
    e->id = claim;
    set_name(e, name);
    e->value = Event_Value{};
    return e;
}

void begin_block(std::string_view name, const Location& location) {
    if (flags_now() & Event_Recording) record_event(Event_Kind::Begin_Block, name, location);
}

void end_block(std::string_view name, const Location& location) {
    if (flags_now() & Event_Recording) record_event(Event_Kind::End_Block, name, location);
}

void begin_opengl_block(std::string_view name, const Location& location) {
    if (flags_now() & Event_Recording) {
        if (Event* e = record_event(Event_Kind::Begin_OpenGL_Block, name, location)) {
            e->value.tag = Event_Value::Timestamp;
            e->value.timestamp = opengl_timestamp_create();
        }
    }
    if (flags_now() & OpenGL_Debug_Groups) push_debug_group(name);
}

void end_opengl_block(std::string_view name, const Location& location) {
    if ((flags_now() & OpenGL_Debug_Groups) && gl::glPopDebugGroup) gl::glPopDebugGroup();
    if (flags_now() & Event_Recording) {
        if (Event* e = record_event(Event_Kind::End_OpenGL_Block, name, location)) {
            e->value.tag = Event_Value::Timestamp;
            e->value.timestamp = opengl_timestamp_create();
        }
    }
}

void begin_timed_gpu_block(std::string_view name, const Location& location) {
    if (flags_now() & Event_Recording) record_event(Event_Kind::Begin_OpenGL_Block, name, location);
}

void end_timed_gpu_block(std::string_view name, const Location& location, int64_t gpu_duration) {
    if (flags_now() & Event_Recording) {
        if (Event* e = record_event(Event_Kind::End_OpenGL_Block, name, location)) {
            e->value.tag = Event_Value::Duration;
            e->value.duration = std::max<int64_t>(gpu_duration, 0);
        }
    }
}

// ---- Timestamps --------------------------------------------------------------

OpenGL_Timestamp* opengl_timestamp_create() {
    Global_State& g = global_state();
    OpenGL_Timestamp* t = nullptr;
    if (!g.free_timestamps.empty()) {
        t = g.free_timestamps.back();
        g.free_timestamps.pop_back();
    } else {
        t = arena_new<OpenGL_Timestamp>();
        g.all_timestamps.push_back(t);
    }
    t->frame_index = g.frame_counter;
    t->cpu = tick_now();
    t->flags = 0;
    t->expire_frames = 120;
    if (t->query == 0 && gl::glGenQueries) gl::glGenQueries(1, &t->query);
    if (t->query && gl::glQueryCounter) gl::glQueryCounter(t->query, GL_TIMESTAMP);
    return t;
}

void opengl_timestamp_expire(OpenGL_Timestamp* t) {
    global_state().free_timestamps.push_back(t);
    t->flags |= Expired;
}

void resolve_gpu_time(Profile_Node* n) {
    OpenGL_Timestamp* b = n->begin_ts;
    OpenGL_Timestamp* e = n->end_ts;
    if (!b || !e) return;
    if (b->flags & Expired) {
        expire_unless_expired(e);
        n->end_ts = nullptr;
        return;
    }
    if (e->flags & Expired) {
        opengl_timestamp_expire(b);
        n->begin_ts = nullptr;
        return;
    }
    if (!query_ready(b) || !query_ready(e)) return;
    n->gpu_begin = query_result(b);
    n->gpu_end = query_result(e);
    n->gpu_duration = n->gpu_end - n->gpu_begin;
    expire_unless_expired(b);
    expire_unless_expired(e);
    n->begin_ts = n->end_ts = nullptr;
}

Delayed_GPU_Query begin_delayed_gpu_query(std::string_view name) { return {name, opengl_timestamp_create(), nullptr}; }

void end_delayed_gpu_query(const Delayed_GPU_Query& query) {
    Delayed_GPU_Query q = query;
    q.end = opengl_timestamp_create();
    std::unique_ptr<Delayed_GPU_Query_History>& h = global_state().delayed_gpu_queries[q.name];
    if (!h) h = std::make_unique<Delayed_GPU_Query_History>();
    h->pending.push_back(q);
}

void update_delayed_gpu_queries() {
    for (auto& [name, h] : global_state().delayed_gpu_queries) {
        for (size_t i = 0; i < h->pending.size();) {
            Delayed_GPU_Query& q = h->pending[i];
            if (!q.begin || !query_ready(q.begin) || !q.end || !query_ready(q.end)) {
                ++i;
                continue;
            }
            const int64_t begin = query_result(q.begin), end = query_result(q.end);
            expire_unless_expired(q.begin);
            expire_unless_expired(q.end);
            h->pending.erase(h->pending.begin() + ptrdiff_t(i));
            h->durations[h->next] = end - begin;
            h->next = (h->next + 1) % DELAYED_QUERY_SAMPLES;
            h->count = std::min(h->count + 1, DELAYED_QUERY_SAMPLES);
        }
    }
}

double delayed_gpu_query_mean(std::string_view name) {
    const auto& map = global_state().delayed_gpu_queries;
    const auto it = map.find(name);
    if (it == map.end()) return 0;
    const Delayed_GPU_Query_History& h = *it->second;
    int64_t sum = 0;
    for (uint32_t i = 0; i < h.count; ++i) sum += h.durations[i];
    return double(sum) / double(h.count < 2 ? 1 : h.count);
}

// ---- Timestamps of the parts of a pass --------------------------------------

void want_part_gpu_times() { part_times_until = finished_frames + 1; }

void keep_part_gpu_times(bool on) { part_times_kept = on; }

bool part_gpu_times() { return part_times_kept || finished_frames <= part_times_until; }

// ---- Tree --------------------------------------------------------------------

void end_frame() {
    Global_State& g = global_state();
    current_buffer ^= 1u;
    const uint32_t old = event_count.exchange(current_buffer << 31, std::memory_order_acq_rel);
    if (!(flags_now() & Paused)) g.ring.shown = g.ring.last_complete;
    const uint32_t count = std::min(old & ~BUFFER_BIT, EVENTS_PER_BUFFER);
    if (!g.initialised || count == 0) return;
    std::array<Event, EVENTS_PER_BUFFER>& events = event_buffers[old >> 31];
    for (uint32_t i = 0; i < count; ++i) fold_event(g, events[i]);
}

void start_frame() { global_state().frame_start = tick_now(); }

void finish_frame() {
    Global_State& g = global_state();
    end_frame();
    g.frame_end = tick_now();
    if (flags_now() & Event_Recording) {
        if (Event* e = record_event(Event_Kind::Frame_Marker, "Frame Marker", location_of(CINDROVA_HERE))) {
            e->value.tag = Event_Value::Duration;
            e->value.duration = g.frame_end - g.frame_start;
        }
    }
    update_delayed_gpu_queries();
    g.frame_start = g.frame_end;
    ++finished_frames;
}

uint64_t hash_step(uint64_t seed, const void* bytes, size_t size) {
    uint64_t x = seed + FNV_OFFSET;
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < size; ++i) x = (x ^ p[i]) * FNV_PRIME;
    return sanitize(x);
}

namespace {
uint64_t hash_le32(uint64_t seed, int32_t v) {
    const uint32_t u = uint32_t(v);
    const uint8_t b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
    return hash_step(seed, b, 4);
}
}  // namespace

uint64_t zone_hash(const Location& location, std::string_view name) {
    uint64_t h = hash_step(0, location.file_path.data(), location.file_path.size());
    h = hash_le32(h, location.line);
    h = hash_le32(h, location.column);
    h = hash_step(h, location.procedure.data(), location.procedure.size());
    return hash_step(h, name.data(), name.size());
}

Profile_Node* new_profile_node(Zone_Kind kind, const Event& e, Profile_Root* r) {
    Global_State& g = global_state();
    Profile_Node* parent = r->current;
    if (!parent) return nullptr;
    Profile_Frame& f = g.ring.frames[g.ring.head];
    f.node_ordinal += 1;
    Profile_Node* n = g.free_nodes;
    if (n) {
        g.free_nodes = n->next_free;
        *n = Profile_Node{};
    } else {
        n = arena_new<Profile_Node>();
    }
    n->kind = kind;
    copy_event(&n->event, e);
    n->parent = parent;
    n->begin = e.clock;
    n->root = r;
    n->hash = zone_hash(e.location, n->event.name);
    const uint64_t h = n->hash;
    const uint8_t b[8] = {uint8_t(h),       uint8_t(h >> 8),  uint8_t(h >> 16), uint8_t(h >> 24),
                          uint8_t(h >> 32), uint8_t(h >> 40), uint8_t(h >> 48), uint8_t(h >> 56)};
    n->id = hash_step(uint64_t(int64_t(int32_t(f.node_ordinal))), b, 8);
    if (!parent->first_child) parent->first_child = n;
    if (parent->last_child) parent->last_child->next = n;
    parent->last_child = n;
    return n;
}

Profile_Thread* get_thread(uint32_t thread_id) {
    Global_State& g = global_state();
    for (Profile_Thread* t = g.threads; t; t = t->next)
        if (t->thread_id == thread_id) return t;
    Profile_Thread* t = arena_new<Profile_Thread>();
    t->thread_id = thread_id;
    t->index = g.thread_count++;
    t->next = g.threads;
    g.threads = t;
    return t;
}

Profile_Root* get_root_from_thread(Profile_Frame* f, Profile_Thread* t) {
    for (Profile_Root* r = f->roots; r; r = r->next)
        if (r->thread == t) return r;
    Profile_Root* r = f->spare_roots;
    if (r) {
        f->spare_roots = r->next;
        *r = Profile_Root{};
    } else {
        r = arena_new<Profile_Root>();
    }
    r->thread = t;
    r->current = &r->node;
    r->node.root = r;
    r->node.begin = f->begin;
    r->next = f->roots;
    f->roots = r;
    return r;
}

void release_profile_node_tree(Profile_Node* n) {
    Global_State& g = global_state();
    n->next_free = g.free_nodes;
    g.free_nodes = n;
    expire_unless_expired(n->begin_ts);
    expire_unless_expired(n->end_ts);
    n->begin_ts = n->end_ts = nullptr;
    for (Profile_Node* c = n->first_child; c; c = c->next) release_profile_node_tree(c);
}

// ---- What the window and the export read ---------------------------------------

Profile_Frame* viewed_frame() {
    Frame_Ring& ring = global_state().ring;
    uint32_t v = ring.shown;
    for (uint32_t i = 0; i < global_state().viewing_frame_offset && v != ring.tail; ++i)
        v = v == 0 ? FRAME_RING_SIZE - 1 : v - 1;
    return &ring.frames[v];
}

std::unordered_map<uint64_t, Zone_Stats>& zone_stats() {
    static std::unordered_map<uint64_t, Zone_Stats> stats;
    return stats;
}

Zone_Summary summarize(const Zone_Stats* s) {
    Zone_Summary out;
    if (!s || s->count == 0) return out;
    const uint32_t n = s->count;
    int64_t cpu = 0, gpu = 0;
    for (uint32_t i = 0; i < n; ++i) cpu += s->cpu[i], gpu += s->gpu[i];
    out.cpu_mean = cpu / int64_t(n);
    out.gpu_mean = gpu / int64_t(n);
    double cv = 0, gv = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const double dc = double(out.cpu_mean - s->cpu[i]), dg = double(out.gpu_mean - s->gpu[i]);
        cv += dc * dc;
        gv += dg * dg;
    }
    out.cpu_stddev = int64_t(std::sqrt(cv / double(n)));
    out.gpu_stddev = int64_t(std::sqrt(gv / double(n)));
    return out;
}

namespace {
void fold_range(const Profile_Node* n, bool gpu, Time_Range* r) {
    if ((n->kind == Zone_Kind::Gpu) == gpu) {
        r->begin = std::min(r->begin, gpu ? n->gpu_begin : n->begin);
        r->end = std::max(r->end, gpu ? n->gpu_end : n->end);
    }
    for (const Profile_Node* c = n->first_child; c; c = c->next) fold_range(c, gpu, r);
}
Time_Range time_range(const Profile_Node* n, bool gpu) {
    if (!n) return {};
    Time_Range r{INT64_MAX, INT64_MIN};
    fold_range(n, gpu, &r);
    return r;
}
}  // namespace

Time_Range zone_time_range_cpu(const Profile_Node* n) { return time_range(n, false); }
Time_Range zone_time_range_gpu(const Profile_Node* n) { return time_range(n, true); }

double ns_to_ms(int64_t ns) { return (double(ns % 1000000000) / 1e9 + double(ns / 1000000000)) * 1000.0; }

// ---- Zone --------------------------------------------------------------------

Zone::Zone(std::string_view name, const base::Source_Location& where, bool gpu)
    : location_(location_of(where)), gpu_(gpu) {
    begin(name);
}

void Zone::begin(std::string_view name) {
    length_ = uint16_t(std::min(name.size(), EVENT_NAME_CAPACITY));
    if (length_) std::memcpy(name_, name.data(), length_);
    if (gpu_)
        begin_opengl_block(name, location_);
    else
        begin_block(name, location_);
}

Zone::~Zone() {
    const std::string_view name(name_, length_);
    if (gpu_)
        end_opengl_block(name, location_);
    else
        end_block(name, location_);
}

}  // namespace korvane_profiler
