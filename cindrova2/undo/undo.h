#pragma once
// The undo history of a project: whole-graph snapshots in the serialised
// graph buffer format, oldest first, with a limit. Undo and redo replace the
// project's graph by one read from the neighbouring snapshot.
//
// Every committed entry gets an id from a counter that only grows, so two
// different states never share an id: a project compares the id of the
// entry it was saved at with the id of the current entry (a save, an undo
// and a new edit leave the project changed, even though the change counter
// is back at its saved value).
#include <cstdint>
#include <vector>

#include "base/allocator.h"
#include "cindrova2/serialize/serialize.h"
#include "graph/graph.h"

namespace undo {

struct Entry {
    serialize::Bytes data;                 // a whole graph buffer
    serialize::Header* header = nullptr;   // at the start of data; its hash identifies the payload
    uint64_t id = 0;                       // unique within the history, increasing
};

struct Context {
    base::Allocator* allocator = nullptr;
    std::vector<Entry> entries;
    int64_t index = -1;                    // the entry matching the current graph
    int64_t change_counter = 0;            // +1 per commit, moved by undo (-1) and redo (+1)
    double last_commit_time = 0;
    int64_t max_entries = 1024;
    uint64_t next_id = 1;
};

void context_init(Context& history, base::Allocator* allocator, int64_t max_entries);
void context_destroy(Context& history);
void entry_delete(Context& history, Entry& entry);
// Empties the history (the loader does this before its base entry).
void clear(Context& history);

// Snapshots the graph: a new entry, none because the graph equals the
// current entry, or none because the snapshot could not be made.
enum class Commit_Result { Committed, Unchanged, Failed };
Commit_Result commit_snapshot(Context& history, graph::Context* graph);
// True when a new entry was appended.
inline bool commit(Context& history, graph::Context* graph) {
    return commit_snapshot(history, graph) == Commit_Result::Committed;
}
// Steps by delta (-1 undo, +1 redo); true when *graph was replaced by a new
// graph read from the neighbouring entry, which keeps the old graph's id and
// active node. On success change_counter moves by delta.
bool _undo(Context& history, graph::Context** graph, int64_t delta);
inline bool undo(Context& history, graph::Context** graph) { return _undo(history, graph, -1); }
inline bool redo(Context& history, graph::Context** graph) { return _undo(history, graph, +1); }

bool can_undo(const Context& history);
bool can_redo(const Context& history);
// The id of the entry at index; 0 while the history is empty.
uint64_t state_id(const Context& history);

}  // namespace undo
