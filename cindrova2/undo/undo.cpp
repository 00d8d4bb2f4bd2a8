#include "cindrova2/undo/undo.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"

namespace undo {

void context_init(Context& history, base::Allocator* allocator, int64_t max_entries) {
    context_destroy(history);
    history.allocator = allocator;
    history.max_entries = std::max<int64_t>(1, max_entries);
    history.entries.reserve(size_t(history.max_entries) + 1);
    history.index = -1;
    history.change_counter = 0;
    history.last_commit_time = 0;
}

void entry_delete(Context&, Entry& entry) {
    entry.data = serialize::Bytes(entry.data.get_allocator());
    entry.header = nullptr;
}

void clear(Context& history) {
    for (Entry& e : history.entries) entry_delete(history, e);
    history.entries.clear();
    history.index = -1;
}

void context_destroy(Context& history) {
    clear(history);
    history.entries.shrink_to_fit();
}

Commit_Result commit_snapshot(Context& history, graph::Context* graph) {
    base::Allocator* allocator = history.allocator ? history.allocator : base::context_allocator();
    serialize::Bytes data = serialize::graph_context_to_bytes(graph, true, allocator);
    if (data.size() < serialize::HEADER_SIZE) {
        log_debug("commit: failed");
        return Commit_Result::Failed;
    }
    auto* header = reinterpret_cast<serialize::Header*>(data.data());
    if (history.index >= 0 && history.index < int64_t(history.entries.size())) {
        const Entry& current = history.entries[size_t(history.index)];
        // Equal hashes are confirmed byte for byte, so a collision never drops an edit.
        if (current.header && current.header->hash == header->hash && current.data.size() == data.size() &&
            std::memcmp(current.data.data(), data.data(), data.size()) == 0)
            return Commit_Result::Unchanged;
    }
    const int64_t keep = std::min(history.index + 1, history.max_entries);
    const int64_t drop = std::max<int64_t>(0, history.index + 1 - history.max_entries);
    for (int64_t i = history.index + 1; i < int64_t(history.entries.size()); ++i)
        entry_delete(history, history.entries[size_t(i)]);
    history.entries.resize(size_t(std::max<int64_t>(0, history.index + 1)));
    for (int64_t i = 0; i < drop; ++i) entry_delete(history, history.entries[size_t(i)]);
    history.entries.erase(history.entries.begin(), history.entries.begin() + drop);
    Entry e;
    e.data = std::move(data);
    e.header = reinterpret_cast<serialize::Header*>(e.data.data());
    e.id = history.next_id++;
    history.entries.push_back(std::move(e));
    history.index = keep;
    history.change_counter += 1;
    return Commit_Result::Committed;
}

bool _undo(Context& history, graph::Context** graph, int64_t delta) {
    const int64_t n = history.index + delta;
    if (n < 0 || n >= int64_t(history.entries.size())) return false;
    const Entry& entry = history.entries[size_t(n)];
    if (entry.data.empty()) {
        log_error("empty undo entry");
        return false;
    }
    serialize::Reader reader;
    if (serialize::reader_init_from_bytes(reader, entry.data) != serialize::Reader_Error::None) {
        log_error("failed to serialize.reader_init_from_bytes");
        return false;
    }
    log_debug("serialize.reader_to_graph_context");
    graph::Context* current = *graph;
    graph::Context* made = nullptr;
    if (serialize::reader_to_graph_context(reader, current->registry, {0, 0}, nullptr, &made) !=
            serialize::Reader_Error::None ||
        !made) {
        log_error("failed to serialize.reader_to_graph_context");
        return false;
    }
    made->id = current->id;
    made->active_node_id = current->active_node_id;
    graph::delete_context(current, true);
    *graph = made;
    history.index = n;
    history.change_counter += delta;
    return true;
}

bool can_undo(const Context& history) { return history.index > 0; }
bool can_redo(const Context& history) { return history.index < int64_t(history.entries.size()) - 1; }

uint64_t state_id(const Context& history) {
    if (history.index < 0 || history.index >= int64_t(history.entries.size())) return 0;
    return history.entries[size_t(history.index)].id;
}

}  // namespace undo
