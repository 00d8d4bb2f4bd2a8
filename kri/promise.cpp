// Promises: the back-end marks an operation finished, its owner takes the result.
#include "kri/kri.h"

namespace kri {

void promise_finish(Promise_Record& promise, uint8_t state) {
    promise.word = 0;
    promise.word2 = 0;
    promise.state.exchange(state);
}

void complete_promises(const Command_Buffer& buffer) {
    int64_t at = 0;
    while (at + (int64_t)sizeof(Command_Header) <= buffer.length) {
        auto* header = reinterpret_cast<const Command_Header*>(buffer.data + at);
        if (header->size < sizeof(Command_Header)) break;
        if (header->kind == Command_Kind::Upload) {
            auto* command = reinterpret_cast<const Upload_Command*>(header);
            if (command->transfer && command->transfer->promise) promise_finish(*command->transfer->promise, 1);
        } else if (header->kind == Command_Kind::Download) {
            auto* command = reinterpret_cast<const Download_Command*>(header);
            if (command->transfer && command->transfer->promise) promise_finish(*command->transfer->promise, 1);
        } else if (header->kind == Command_Kind::Initialize) {
            auto* command = reinterpret_cast<const Initialize_Command*>(header);
            if (command->promise) promise_finish(*command->promise, 1);
        }
        at += (int64_t)header->size;
    }
}

bool promise_group_add(Promise_Group& group, Promise_Record* promise) {
    Lock_Guard guard(group.lock);
    return group.promises.push(promise);
}

int promise_group_update(Promise_Group& group) {
    Lock_Guard guard(group.lock);
    int taken = 0;
    for (int64_t i = 0; i < group.promises.length;) {
        Promise_Record* p = group.promises[i];
        uint8_t one = 1, two = 2;
        if (p->state.compare_exchange_strong(one, 3) || p->state.compare_exchange_strong(two, 3)) {
            group.promises.remove_ordered(i);
            ++taken;
        } else {
            ++i;
        }
    }
    return taken;
}

void promise_group_fini(Promise_Group& group) {
    Lock_Guard guard(group.lock);
    group.promises.release();
}

}  // namespace kri
