#pragma once
// Helpers shared by the shading-language tests: run the front-end stages
// over a text and collect what they reported.
#include <fstream>
#include <memory_resource>
#include <sstream>
#include <string>
#include <vector>

#include "kri/ksl/builtin_modules.h"
#include "kri/ksl/cpp.h"
#include "kri/ksl/lex.h"
#include "kri/ksl/parser.h"
#include "kri/ksl/registry.h"
#include "kri/ksl/reporter.h"
#include "kri/ksl/source.h"

namespace ksl_test {

struct Stage {
    std::pmr::monotonic_buffer_resource memory;
    ksl::Source source;
    ksl::Reporter reporter;
    ksl::Token* tokens = nullptr;

    explicit Stage(std::string_view text, bool borrowed = false) {
        source = ksl::source_read_string(text, "test", borrowed, &memory);
        ksl::reporter_reset(reporter, &source);
        tokens = ksl::tokenize(&source, reporter, &memory);
    }
    ksl::Token* preprocess(ksl::Program_Kind kind = ksl::Program_Kind::FRAGMENT) {
        return ksl::preprocess(tokens, reporter, &memory, kind);
    }
    // "line:column: message" for every diagnostic of the base frame.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const ksl::Diagnostic& d : reporter.frames.front().diagnostics)
            out.push_back(std::to_string(d.line) + ":" + std::to_string(d.column) + ": " + d.message);
        return out;
    }
    // The same without the suggestions: what a program must be free of.
    std::vector<std::string> problems() const {
        std::vector<std::string> out;
        for (const ksl::Diagnostic& d : reporter.frames.front().diagnostics)
            if (d.severity != ksl::Diagnostic_Severity::SUGGESTION)
                out.push_back(std::to_string(d.line) + ":" + std::to_string(d.column) + ": " + d.message);
        return out;
    }
};

// A compile of one text through lexer, preprocessor and parser against the
// built-in types, or, given a compiler, against its stage's built-in module.
struct Parse : Stage {
    ksl::Registry registry;
    ksl::Compilation compilation;
    ksl::Parser parser;
    bool ok = false;

    explicit Parse(std::string_view text, ksl::Program_Kind kind = ksl::Program_Kind::FRAGMENT,
                   ksl::Compiler* compiler = nullptr)
        : Stage(text) {
        compilation.program_kind = kind;
        compilation.user_program = true;
        compilation.reporter = &reporter;
        compilation.memory = &memory;
        ksl::Symbol_Table* parent = nullptr;
        if (compiler) {
            compilation.registry = &compiler->registry;
            parent = ksl::compiler_stage_module(*compiler, kind)->symbol_table;
        } else {
            ksl::registry_init(registry, &memory);
            compilation.registry = &registry;
            parent = ksl::registry_type_scope(registry, &memory);
        }
        compilation.scope = ksl::symbol_table_make(parent, false, &memory);
        ksl::Token* first = preprocess(kind);
        parser = ksl::parser_make(compilation, first);
        ok = ksl::parse_translation_unit(parser);
    }
    ksl::Symbol* lookup(std::string_view name) { return ksl::symbol_table_lookup(compilation.scope, name); }
};

// One compiler with its built-in modules for every test of a program.
inline ksl::Compiler& shared_compiler() {
    static ksl::Compiler compiler;
    static const bool built = ksl::compiler_init(compiler);
    (void)built;
    return compiler;
}

// A fixture's bytes from the tests' data folder, empty when it is missing.
inline std::string read_fixture(const std::string& name) {
    std::ifstream in(std::string(CINDROVA_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A module of the built-in shader package as its technique compiles it: the
// declarations the render interface writes for the technique's uniforms and
// buffers, then the module.
inline std::string read_package_module(const std::string& name) {
    const std::string module = read_fixture("../../../package/modules/" + name);
    return module.empty() ? module : read_fixture("kui_technique_declarations.ksl") + module;
}

// A program of the tests' corpus: a fixture, or a package module when the
// name is one ("../../../package/modules/" and its file name).
inline std::string read_corpus(const std::string& name) {
    const std::string package = "../../../package/modules/";
    return name.rfind(package, 0) == 0 ? read_package_module(name.substr(package.size())) : read_fixture(name);
}

// Lines, each ended by a newline.
inline std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// The spellings of a list's significant tokens, joined by blanks.
inline std::string spellings(const ksl::Token* t) {
    std::string out;
    for (; t && t->kind != ksl::Token_Kind::EOF_; t = t->next) {
        if (ksl::token_is_trivia(t->kind)) continue;
        if (!out.empty()) out += ' ';
        out += t->text;
    }
    return out;
}

}  // namespace ksl_test
