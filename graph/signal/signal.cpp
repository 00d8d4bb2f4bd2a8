#include "graph/signal/signal.h"

#include "base/panic.h"

namespace graph_signal {

void subscribe(Context* context, Handler_Func func, void* udata) { context->handlers.push_back({func, udata}); }

void unsubscribe(Context* context, Handler_Func func, void* udata) {
    for (size_t i = context->handlers.size(); i-- > 0;) {
        if (context->handlers[i].func == func && context->handlers[i].udata == udata) {
            context->handlers.erase(context->handlers.begin() + i);
            return;
        }
    }
    base::panic("Failed to find handler");
}

void emit(Context* context, int64_t event_id, void* event_data) {
    // A handler may unsubscribe itself while it runs; walk by index from the end.
    for (size_t i = context->handlers.size(); i-- > 0;) {
        if (i >= context->handlers.size()) continue;
        Handler h = context->handlers[i];
        h.func(context, event_id, event_data, h.udata);
    }
}

}  // namespace graph_signal
