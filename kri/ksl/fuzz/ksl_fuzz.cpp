// libFuzzer target: a shader text through the lexer, the preprocessor and
// the parser, as a stage is compiled. The first byte picks the stage.
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <string_view>

#include "kri/ksl/ksl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const auto kind = static_cast<ksl::Program_Kind>(data[0] % 3);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::pmr::monotonic_buffer_resource memory;
    ksl::Source source = ksl::source_read_string(text, "fuzz", false, &memory);
    ksl::Reporter reporter;
    ksl::reporter_reset(reporter, &source);
    ksl::Token* tokens = ksl::tokenize(&source, reporter, &memory);
    ksl::Token* preprocessed = ksl::preprocess(tokens, reporter, &memory, kind);
    ksl::Registry registry;
    ksl::registry_init(registry, &memory);
    ksl::Compilation compilation;
    compilation.program_kind = kind;
    compilation.registry = &registry;
    compilation.reporter = &reporter;
    compilation.memory = &memory;
    compilation.scope = ksl::symbol_table_make(ksl::registry_type_scope(registry, &memory), false, &memory);
    ksl::Parser parser = ksl::parser_make(compilation, preprocessed);
    ksl::parse_translation_unit(parser);
    // Every diagnostic names a place inside the text.
    for (const ksl::Diagnostic& d : reporter.frames.front().diagnostics) {
        if (d.line < 1 || d.column < 1) __builtin_trap();
    }
    return 0;
}
