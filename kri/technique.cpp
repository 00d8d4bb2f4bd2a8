// "when" predicates, the joining of a stage with the modules it imports,
// and the compilation of a technique's configurations into programs.
#include <algorithm>
#include <set>

#include "base/log.h"
#include "kri/module.h"

namespace kri {

namespace {

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return base::escape_controls(out + "\"");
}

Predicate_Error parse_term(std::string_view& rest, const Value_Table& values, bool& value, int depth);

Predicate_Error parse_expression(std::string_view& rest, const Value_Table& values, bool& value, int depth) {
    value = false;
    bool result = false;
    Predicate_Error error = parse_term(rest, values, result, depth);
    if (error != Predicate_Error::NONE) return error;
    for (;;) {
        while (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
        if (rest.size() < 2) break;
        const bool is_and = rest.substr(0, 2) == "&&", is_or = rest.substr(0, 2) == "||";
        if (!is_and && !is_or) break;
        rest.remove_prefix(2);
        bool term = false;
        error = parse_term(rest, values, term, depth);
        if (error != Predicate_Error::NONE) return error;
        result = is_and ? (result && term) : (result || term);
    }
    value = result;
    return Predicate_Error::NONE;
}

Predicate_Error parse_term(std::string_view& rest, const Value_Table& values, bool& value, int depth) {
    value = false;
    while (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
    if (rest.empty()) {
        value = true;
        return Predicate_Error::NONE;
    }
    bool negate = false;
    if (rest[0] == '!') {
        negate = true;
        rest.remove_prefix(1);
        if (rest.empty()) {
            value = true;
            return Predicate_Error::NONE;
        }
    }
    if (rest[0] == '(') {
        // Nesting deeper than this cannot come from a real technique file.
        if (depth > 256) return Predicate_Error::UNMATCHED_PARENTHESIS;
        rest.remove_prefix(1);
        bool inner = false;
        const Predicate_Error error = parse_expression(rest, values, inner, depth + 1);
        if (error != Predicate_Error::NONE) return error;
        if (rest.empty() || rest[0] != ')') return Predicate_Error::UNMATCHED_PARENTHESIS;
        rest.remove_prefix(1);
        value = negate ? !inner : inner;
        return Predicate_Error::NONE;
    }
    size_t length = rest.find_first_of(" )");
    if (length == std::string_view::npos || length == 0) length = rest.size();
    const auto found = values.find(rest.substr(0, length));
    const bool named = found != values.end() && found->second;
    rest.remove_prefix(length);
    value = negate ? !named : named;
    return Predicate_Error::NONE;
}

bool predicate_ok(Predicate_Error e) {
    return e == Predicate_Error::NONE || e == Predicate_Error::UNDECLARED_IDENTIFIER;
}

void log_predicate_failure(std::string_view predicate, Predicate_Error error) {
    log_error("Failed to evaluate predicate: %s %s", quoted(predicate).c_str(), predicate_error_text(error));
}

}  // namespace

const char* predicate_error_text(Predicate_Error error) {
    static const char* const texts[] = {"none", "unmatched parenthesis", "unexpected character",
                                        "unespected end of expression", "undeclared identifier"};
    return texts[std::clamp((int)error, 0, 4)];
}

Predicate_Error parse_predicate_expression(std::string_view& rest, const Value_Table& values, bool& value) {
    return parse_expression(rest, values, value, 0);
}

bool evaluate_predicate(std::string_view predicate, const Value_Table& values) {
    std::string_view rest = predicate;
    bool value = false;
    const Predicate_Error error = parse_predicate_expression(rest, values, value);
    if (!predicate_ok(error)) {
        log_predicate_failure(predicate, error);
        return false;
    }
    return value;
}

bool resolve_source(const Technique_Shader_Definition& stage, const Value_Table& values, const Module_Table& modules,
                    int64_t lines_written, std::string& out) {
    struct Entry {
        std::set<std::string> dependents;
        int64_t pending = 0;
    };
    std::map<std::string, Entry, std::less<>> graph;
    std::set<std::string, std::less<>> collected;
    // Collect a module and, once each, what it needs.
    auto collect = [&](auto& self, const Module& m) -> bool {
        const std::string& name = m.symbol.name;
        graph[name];
        collected.insert(name);
        for (int i = 0; i < 128; ++i) {
            if (!m.dependencies.occupied(i)) continue;
            const std::string& d = m.dependencies.keys[i];
            if (d == name) return false;
            Entry& dependency = graph[d];
            if (dependency.dependents.insert(name).second) ++graph[name].pending;
            const auto found = modules.find(d);
            if (found != modules.end() && !collected.count(d))
                if (!self(self, *found->second)) return false;
        }
        return true;
    };
    for (const Technique_Shader_Dependency& dependency : stage.dependencies) {
        std::string_view rest = dependency.predicate;
        bool selected = false;
        const Predicate_Error error = parse_predicate_expression(rest, values, selected);
        if (!predicate_ok(error)) {
            log_predicate_failure(dependency.predicate, error);
            return false;
        }
        if (!selected) continue;
        const auto found = modules.find(dependency.name);
        if (found == modules.end()) {
            log_error("Dependency %s not found", quoted(dependency.name).c_str());
            return false;
        }
        if (collected.count(dependency.name)) continue;
        if (!collect(collect, *found->second)) {
            log_error("Could not satisfy dependency %s", quoted(dependency.name).c_str());
            return false;
        }
    }
    // Dependencies first; ties in byte-wise order.
    std::vector<std::string> order;
    for (const auto& [name, entry] : graph)
        if (entry.pending == 0) order.push_back(name);
    for (size_t i = 0; i < order.size(); ++i)
        for (const std::string& dependent : graph[order[i]].dependents)
            if (--graph[dependent].pending == 0) order.push_back(dependent);
    bool cycle = false;
    for (const auto& [name, entry] : graph)
        if (entry.pending > 0) {
            log_error("Dependency %s forms a cycle", quoted(name).c_str());
            cycle = true;
        }
    if (cycle) return false;
    int64_t line = lines_written + 1;
    for (const std::string& name : order) {
        const auto found = modules.find(name);
        if (found == modules.end()) {
            log_error("Dependency %s not found", quoted(name).c_str());
            return false;
        }
        const Module& m = *found->second;
        out += base::format("// SECTION %s lines [%lld, %lld)\n", quoted(name).c_str(), (long long)line,
                            (long long)(line + m.source.lines));
        out += m.source.contents;
        line += m.source.lines + 1;
    }
    out += base::format("// SECTION \"main\" lines [%lld, %lld) derived from %s [%lld, %lld)\n", (long long)line,
                        (long long)(line + stage.source.lines), stage.filename.c_str(), (long long)stage.line,
                        (long long)(stage.line + stage.source.lines - 1));
    out += stage.source.contents;
    return true;
}

std::vector<std::string> evaluate_values(const Technique_Configuration& configuration, const Value_Table& values) {
    std::vector<std::string> names;
    for (const auto& [name, value] : values) {
        if (!value) continue;
        if (name == configuration.name ||
            std::find(configuration.specializations.begin(), configuration.specializations.end(), name) !=
                configuration.specializations.end())
            names.push_back(name);
    }
    return names;  // the table is ordered byte-wise
}

namespace {

const char* shader_kind_name(Shader_Kind kind) {
    switch (kind) {
    case Shader_Kind::VERTEX: return "VERTEX";
    case Shader_Kind::FRAGMENT: return "FRAGMENT";
    case Shader_Kind::COMPUTE: return "COMPUTE";
    default: return "NONE";
    }
}

bool build_table(const std::map<std::string, Technique_Shader_InOut>& from, const Value_Table& values,
                 Shader_Table& to) {
    for (const auto& [name, inout] : from) {
        if (!evaluate_predicate(inout.predicate, values)) continue;
        if (to.count >= 16) return false;
        const Shader_InOut v = inout.has_interpolant
                                   ? shader_inout(inout.kind, inout.interpolant, (uint64_t)inout.index)
                                   : shader_inout(inout.kind, (uint64_t)inout.index);
        if (!shader_table_put(to, name, v)) return false;
    }
    return true;
}

std::unique_ptr<Technique_Program> build_program(Technique& technique, const Technique_Configuration& configuration,
                                                 const Module_Table& modules, const Value_Table& values) {
    auto program = std::make_unique<Technique_Program>();
    technique_program_init(*program, configuration, values, technique);
    std::string text;
    for (int k = 0; k < 4; ++k) {
        const auto& stage = technique.shaders[k];
        if (!stage) continue;
        text.clear();
        text += base::format("#define KVX_SHADER_%s 1\n", shader_kind_name(stage->kind));
        const std::vector<std::string> names = evaluate_values(configuration, values);
        for (const std::string& name : names) text += "#define " + name + "\n";
        bool ok = resolve_source(*stage, values, modules, 1 + (int64_t)names.size(), text);
        if (ok && (stage->kind == program->shaders[0].kind || stage->kind == program->shaders[1].kind)) ok = false;
        Shader_Table inputs{}, outputs{};
        ok = ok && build_table(stage->inputs, values, inputs) && build_table(stage->outputs, values, outputs);
        Shader& slot = program->shaders[program->shaders[0].kind == Shader_Kind::NONE ? 0 : 1];
        ok = ok && shader_init(slot, stage->kind, text, &inputs, &outputs,
                               stage->has_local_size ? stage->local_size : nullptr);
        shader_table_fini(inputs);
        shader_table_fini(outputs);
        if (!ok) {
            technique_program_fini(*program, nullptr);
            return nullptr;
        }
    }
    for (int i = 0; i < 256; ++i) {
        if (!technique.uniforms.occupied(i)) continue;
        const Technique_Uniform_Definition& d = technique.uniforms.values[i];
        const bool enabled = evaluate_predicate(d.predicate, values);
        if (d.index < 0 || d.index >= 128) continue;  // beyond the program's table
        program->uniforms[d.index] = Technique_Program_Uniform{d, !enabled};
        ++program->uniform_count;
    }
    for (int i = 0; i < 32; ++i) {
        if (!technique.buffers.occupied(i)) continue;
        const Technique_Storage_Buffer_Definition& d = technique.buffers.values[i];
        const bool enabled = evaluate_predicate(d.predicate, values);
        if (d.index < 0 || d.index >= 16) continue;
        program->storage_buffers[d.index] = Technique_Program_Buffer{d, !enabled};
        ++program->storage_buffer_count;
    }
    return program;
}

// Specializations of a permuted configuration beyond this many would make
// more programs than any technique needs (2^16).
constexpr size_t max_permuted_specializations = 16;

bool technique_configuration_compile_general(Technique& technique, Technique_Configuration& c,
                                             const Module_Table& modules, Value_Table& values) {
    auto program = build_program(technique, c, modules, values);
    if (!program) return false;
    c.programs.push_back(std::move(program));
    return true;
}

bool technique_configuration_compile_variants(Technique& technique, Technique_Configuration& c,
                                              const Module_Table& modules, Value_Table& values) {
    for (const std::string& s : c.specializations) values[s] = false;
    for (const std::string& s : c.specializations) {
        values[s] = true;
        auto program = build_program(technique, c, modules, values);
        values[s] = false;
        if (!program) return false;
        c.programs.push_back(std::move(program));
    }
    return true;
}

bool technique_configuration_compile_permutation(Mask128 x, Technique_Configuration& c, Technique& technique,
                                                 const Module_Table& modules, Value_Table& values) {
    for (size_t i = 0; i < c.specializations.size(); ++i) values[c.specializations[i]] = i < 128 && ((x >> i) & 1);
    auto program = build_program(technique, c, modules, values);
    if (!program) return false;
    c.permutations.push_back(x);
    c.programs.push_back(std::move(program));
    return true;
}

bool technique_configuration_compile(Technique& technique, Technique_Configuration& c, const Module_Table& modules,
                                     Value_Table& values) {
    switch (c.kind) {
    case Technique_Configuration_Kind::GENERAL:
        return technique_configuration_compile_general(technique, c, modules, values);
    case Technique_Configuration_Kind::VARIANT:
        return technique_configuration_compile_variants(technique, c, modules, values);
    case Technique_Configuration_Kind::PERMUTE: {
        const size_t n = c.specializations.size();
        if (n > max_permuted_specializations) {
            log_error("Configuration %s of technique %s permutes %zu specializations; at most %zu are supported",
                      c.name.c_str(), technique.symbol.name.c_str(), n, max_permuted_specializations);
            return false;
        }
        const Mask128 all = n >= 128 ? ~(Mask128)0 : (((Mask128)1 << n) - 1);
        for (Mask128 x = 0;; x = ((x | ~all) + 1) & all) {
            if (!technique_configuration_compile_permutation(x, c, technique, modules, values)) return false;
            if (x == all) break;
        }
        return true;
    }
    }
    return false;
}

}  // namespace

bool technique_compile(Technique& technique, const Module_Table& modules) {
    std::lock_guard<std::mutex> guard(technique.lock);
    if (technique.configurations.count == 0) return false;
    Value_Table values;
    for (int i = 0; i < 256; ++i)
        if (technique.configurations.occupied(i)) values[technique.configurations.values[i].name] = false;
    for (int i = 0; i < 256; ++i) {
        if (!technique.configurations.occupied(i)) continue;
        Technique_Configuration& c = technique.configurations.values[i];
        std::lock_guard<std::mutex> configuration_guard(c.lock);
        values[c.name] = true;
        const bool ok = technique_configuration_compile(technique, c, modules, values);
        values[c.name] = false;
        if (!ok) return false;
    }
    return true;
}

}  // namespace kri
