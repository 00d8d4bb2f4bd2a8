#pragma once
// Change handlers of a graph (and of a subgraph node): subscribers are told
// of events by id, the last one subscribed first.
#include <cstdint>
#include <vector>

namespace graph_signal {

struct Context;

using Handler_Func = void (*)(Context* context, int64_t event_id, void* event_data, void* udata);

struct Handler {
    Handler_Func func = nullptr;
    void* udata = nullptr;
};

struct Context {
    std::vector<Handler> handlers;
};

void subscribe(Context* context, Handler_Func func, void* udata);
// Removes the last handler with this func and udata, keeping the order of the
// others. A handler that is not there is a programming error: the program
// stops with "Failed to find handler".
void unsubscribe(Context* context, Handler_Func func, void* udata);
// Calls every handler, from the last registered to the first.
void emit(Context* context, int64_t event_id, void* event_data);

}  // namespace graph_signal
