// The back-ends without a device: "kri-null" completes every operation at
// once; "kri-debug" does the same and logs each recorded command with the
// place that recorded it.
#include "base/log.h"
#include "kri/kri.h"

namespace kri {

namespace {

bool null_init(void*, const Options&, Context&) { return true; }
void null_fini(void*, Context&) {}
bool null_present(void*, Context&) { return true; }
void null_device(Device& out, void*) { out = Device{}; }
void null_api(Backend_Api& out, void*) { out = Backend_Api{}; }
void* null_stream_memory(void*, Context&) { return nullptr; }
std::string null_debugger_name(void*, Context&) { return std::string(); }

// The context block holds nothing, but a back-end without one cannot start.
void device_less_sizes(Backend_Sizes& out) {
    out = Backend_Sizes{};
    out.context = 16;
}

bool null_submit(void*, Command_Buffer& buffer, Context&) {
    complete_promises(buffer);
    return true;
}

bool debug_build_programs(void*, Context&) { return true; }

bool debug_submit(void*, Command_Buffer& buffer, Context&) {
    int64_t at = 0;
    while (at + (int64_t)sizeof(Command_Header) <= buffer.length) {
        auto* header = reinterpret_cast<const Command_Header*>(buffer.data + at);
        if (header->size < sizeof(Command_Header)) break;
        const std::string_view file = header->label.file_view();
        const std::string_view procedure = header->label.procedure_view();
        log_warn("%.*s:%d:%d %.*s %s\n", (int)file.size(), file.data(), header->label.line, header->label.column,
                 (int)procedure.size(), procedure.data(), command_kind_name(header->kind));
        at += (int64_t)header->size;
    }
    complete_promises(buffer);
    return true;
}

const Backend null_table{null_init,         null_fini,   nullptr,  null_submit,        null_present,
                         device_less_sizes, null_device, null_api, null_stream_memory, null_debugger_name};
const Backend debug_table{null_init,          null_fini,         debug_build_programs, debug_submit,
                          null_present,       device_less_sizes, null_device,          null_api,
                          null_stream_memory, null_debugger_name};

}  // namespace

const Backend& null_backend() { return null_table; }
const Backend& debug_backend() { return debug_table; }

}  // namespace kri
