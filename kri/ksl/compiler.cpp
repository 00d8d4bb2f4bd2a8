#include <string>

#include "base/log.h"
#include "kri/ksl/builtin_modules.h"
#include "kri/ksl/cpp.h"
#include "kri/ksl/glsl.h"
#include "kri/ksl/lex.h"
#include "kri/ksl/parser.h"

namespace ksl {

namespace {

struct Module_Text {
    const char* name;
    const char* parent;
    const std::string_view* text;
};

const Module_Text& module_text(Builtin_Module_Kind kind) {
    static const Module_Text texts[] = {
        {"<builtin:base>", "<builtin:type>", &builtin_module_base},
        {"<builtin:vs>", "<builtin:base>", &builtin_module_vs},
        {"<builtin:fs>", "<builtin:base>", &builtin_module_fs},
        {"<builtin:cs>", "<builtin:base>", &builtin_module_cs},
    };
    return texts[static_cast<int>(kind) - 1];
}

Program_Kind program_kind_of(Builtin_Module_Kind kind) {
    switch (kind) {
    case Builtin_Module_Kind::VERTEX: return Program_Kind::VERTEX;
    case Builtin_Module_Kind::COMPUTE: return Program_Kind::COMPUTE;
    default: return Program_Kind::FRAGMENT;
    }
}

}  // namespace

Module* create_builtin_module(Compiler& compiler, Builtin_Module_Kind kind) {
    const Module_Text& m = module_text(kind);
    auto parent = compiler.modules.find(std::string_view(m.parent));
    if (parent == compiler.modules.end()) return nullptr;
    std::pmr::memory_resource* memory = &compiler.persistent_arena;
    // The texts are static, so the source and every token may borrow them.
    auto* source = ir_new<Source>(memory, source_read_string(*m.text, m.name, true, memory));
    Compilation& c = *compiler_reset(compiler, source, true);
    Reporter& reporter = compiler.reporter;
    Token* tokens = tokenize(source, reporter, memory);
    c.program_kind = program_kind_of(kind);
    c.user_program = false;
    c.scope = symbol_table_make(parent->second.symbol_table, true, memory);
    Module* module = nullptr;
    if (tokens) {
        Parser p = parser_make(c, tokens);
        if (parse_translation_unit(p)) {
            std::vector<Element*> elements = merge(parent->second.elements, p.elements);
            module = &compiler.modules[m.name];
            module->symbol_table = c.scope;
            module->elements = std::move(elements);
            if (kind == Builtin_Module_Kind::COMPUTE) {
                compiler.work_group_size = work_group_size_declaration(c.scope);
                if (compiler.work_group_size) compiler.work_group_size_value = compiler.work_group_size->value;
            }
        }
    }
    for (const Diagnostic& d : reporter.frames.front().diagnostics) {
        compiler.messages.push_back(std::string(m.name) + ":" + std::to_string(d.line) + ":" +
                                    std::to_string(d.column) + ": " + d.message);
    }
    return module;
}

Compilation* compiler_reset(Compiler& compiler, const Source* source, bool is_builtin) {
    compiler.compile_arena.release();
    if (compiler.work_group_size) compiler.work_group_size->value = compiler.work_group_size_value;
    reporter_reset(compiler.reporter, source);
    Compilation* c = ir_new<Compilation>(&compiler.compile_arena);
    c->program_kind = Program_Kind::VERTEX;
    c->user_program = false;
    c->registry = &compiler.registry;
    c->reporter = &compiler.reporter;
    c->memory =
        is_builtin ? static_cast<std::pmr::memory_resource*>(&compiler.persistent_arena) : &compiler.compile_arena;
    return c;
}

std::vector<Element*> merge(const std::vector<Element*>& first, const std::vector<Element*>& second) {
    std::vector<Element*> out;
    out.reserve(first.size() + second.size());
    out.insert(out.end(), first.begin(), first.end());
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

Program* compiler_compile_program(Compilation& c, const Module& module, const std::vector<Element*>& elements) {
    auto* program = ir_new<Program>(c.memory, c.memory);
    const std::vector<Element*> merged = merge(module.elements, elements);
    program->elements.assign(merged.begin(), merged.end());
    return program;
}

std::map<std::string, std::string> compiler_default_defines() {
    return {{"GLSL_SUBGROUP_BASIC", "KHR"},
            {"GLSL_SUBGROUP_VOTE", "KHR"},
            {"GLSL_SUBGROUP_ARITHMETIC", "KHR"},
            {"GLSL_SUBGROUP_BALLOT", "KHR"},
            {"GLSL_SUBGROUP_SHUFFLE", "KHR"}};
}

namespace {

bool is_vendor(const std::string& v) {
    Extension_Vendor vendor;
    return parse_extension_vendor(v, vendor);
}

// The GLSL generator's output set-up: the back-end's features (the GLSL_
// defines without that prefix), usable only when every subgroup feature names
// a vendor.
bool glsl_output_init(const std::map<std::string, std::string>& defines, std::map<std::string, std::string>& features) {
    for (const auto& [name, value] : defines) {
        if (name.size() > 3 && name.compare(0, 4, "GLSL") == 0) features[name.size() > 5 ? name.substr(5) : ""] = value;
    }
    for (const char* key :
         {"SUBGROUP_BASIC", "SUBGROUP_VOTE", "SUBGROUP_BALLOT", "SUBGROUP_SHUFFLE", "SUBGROUP_ARITHMETIC"}) {
        auto it = features.find(key);
        if (it == features.end() || !is_vendor(it->second)) return false;
    }
    return true;
}

}  // namespace

void compiler_register_generator(Compiler& compiler, std::string_view generator,
                                 const std::map<std::string, std::string>& defines) {
    std::map<std::string, std::string> output;
    if (generator == "GLSL" && !glsl_output_init(defines, output)) return;
    compiler.generators[std::string(generator)] = std::move(output);
}

bool compiler_codegen_program(Compiler& compiler, std::string_view generator, const Program& program,
                              std::string* text) {
    auto entry = compiler.generators.find(generator);
    if (entry == compiler.generators.end()) {
        const std::string quoted = "\"" + std::string(generator) + "\"";
        base::logf(base::Log_Level::Error, {__FILE__, __LINE__, __func__}, "Could not find code generator: %s",
                   quoted.c_str());
        return false;
    }
    // The MSL generator writes no text.
    text->clear();
    if (entry->first == "GLSL") *text = glsl_codegen({program.elements.begin(), program.elements.end()}, entry->second);
    return true;
}

bool compiler_init(Compiler& compiler, const std::map<std::string, std::string>& defines) {
    compiler_register_generator(compiler, "GLSL", defines);
    compiler_register_generator(compiler, "MSL", defines);
    registry_init(compiler.registry, &compiler.persistent_arena);
    compiler.modules["<builtin:type>"].symbol_table =
        registry_type_scope(compiler.registry, &compiler.persistent_arena);
    for (int k = 1; k <= 4; ++k) {
        if (!create_builtin_module(compiler, static_cast<Builtin_Module_Kind>(k))) return false;
    }
    return true;
}

void compiler_fini(Compiler& compiler) {
    // The generators' outputs go first, then everything the arenas hold.
    compiler.generators.clear();
    compiler.modules.clear();
    compiler.work_group_size = nullptr;
    compiler.work_group_size_value = nullptr;
    compiler.registry = Registry{};
    compiler.reporter = Reporter{};
    compiler.messages.clear();
    compiler.compile_arena.release();
    compiler.persistent_arena.release();
}

Module* compiler_stage_module(Compiler& compiler, Program_Kind kind) {
    const char* name = kind == Program_Kind::VERTEX    ? "<builtin:vs>"
                       : kind == Program_Kind::COMPUTE ? "<builtin:cs>"
                                                       : "<builtin:fs>";
    auto it = compiler.modules.find(std::string_view(name));
    return it == compiler.modules.end() ? nullptr : &it->second;
}

Compile_Result compiler_compile(Compiler& compiler, Program_Kind kind, std::string_view text, std::string_view name,
                                std::string_view generator) {
    Compile_Result result;
    auto gen = compiler.generators.find(generator);
    if (gen == compiler.generators.end()) {
        const std::string quoted = "\"" + std::string(generator) + "\"";
        base::logf(base::Log_Level::Error, {__FILE__, __LINE__, __func__}, "Could not find code generator: %s",
                   quoted.c_str());
        result.messages.push_back("Could not find code generator: " + quoted);
        return result;
    }
    Module* stage = compiler_stage_module(compiler, kind);
    if (!stage) {
        result.messages.push_back(std::string(name) + ": The built-in modules are missing");
        return result;
    }
    Compilation& c = *compiler_reset(compiler, nullptr, false);
    std::pmr::memory_resource* memory = &compiler.compile_arena;
    // Read after the reset, which empties the arena the copy lives in.
    Source* source = ir_new<Source>(memory, source_read_string(text, name, false, memory));
    Reporter& reporter = compiler.reporter;
    reporter.source = source;
    c.program_kind = kind;
    c.user_program = true;
    c.scope = symbol_table_make(stage->symbol_table, false, memory);
    bool parsed = false;
    std::vector<Element*> elements;
    if (Token* tokens = tokenize(source, reporter, memory)) {
        if (Token* first = preprocess(tokens, reporter, memory, kind)) {
            Parser p = parser_make(c, first);
            parsed = parse_translation_unit(p);
            elements = std::move(p.elements);
        }
    }
    static const char* severities[] = {"warning", "error", "suggestion"};
    bool errors = false;
    for (const Reporter_Frame& frame : reporter.frames) {
        for (const Diagnostic& d : frame.diagnostics) {
            const int s = static_cast<int>(d.severity);
            errors |= d.severity == Diagnostic_Severity::ERROR;
            result.messages.push_back(std::string(name) + ":" + std::to_string(d.line) + ":" +
                                      std::to_string(d.column) + ": " + (s >= 0 && s < 3 ? severities[s] : "note") +
                                      ": " + d.message);
        }
    }
    if (!parsed || errors) return result;
    result.ok = true;
    const Program* program = compiler_compile_program(c, *stage, elements);
    result.ok = compiler_codegen_program(compiler, generator, *program, &result.glsl);
    return result;
}

}  // namespace ksl
