// Technique files: the argument parsers, the preprocessor, predicates,
// source resolution, technique compilation and package loading.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kio/kind.h"
#include "kio/kio.h"
#include "kri/module.h"
#include "kri/package.h"
#include "kri/tests/log_capture.h"
#include "kts/kts.h"

namespace {

using namespace kri;
using kri_test::Log_Capture;

TEST(Parsers, UniformTypes) {
    struct Case {
        const char* field;
        bool ok;
        Value_Kind kind;
        bool has_format;
        Texture_Format format;
        uint8_t access, memory;
    };
    const Case cases[] = {
        {"int", true, Value_Kind::INT, false, {}, 0, 0},
        {"int(rgba_unorm8)", false, {}, false, {}, 0, 0},
        {"sampler2D", false, {}, false, {}, 0, 0},
        {"sampler2D(rgba_unorm8)", true, Value_Kind::SAMPLER2D, true, Texture_Format::RGBA_UNORM8, 0, 0},
        {"sampler2D(rgba_unorm8))", false, {}, false, {}, 0, 0},
        {"sampler2D(rgba_unorm8:r)", false, {}, false, {}, 0, 0},
        {"image2D(r_f32:rw(volatile+mayalias))", true, Value_Kind::IMAGE2D, true, Texture_Format::R_F32, 3, 1},
        {"image3D(rgba_u32:w)", true, Value_Kind::IMAGE3D, true, Texture_Format::RGBA_U32, 2, 2},
        {"image2D(r_f32:rw())", true, Value_Kind::IMAGE2D, true, Texture_Format::R_F32, 3, 2},
        {"image2D(r_f32:r(mayalias+mayalias))", false, {}, false, {}, 0, 0},
        {"image2D(r_f32:x)", false, {}, false, {}, 0, 0},
        {"image2D(r_f32)", false, {}, false, {}, 0, 0},
        {"vec3", true, Value_Kind::VEC3, false, {}, 0, 0},
        {"Vec3", false, {}, false, {}, 0, 0},
        {"vec3(", false, {}, false, {}, 0, 0},
    };
    for (const Case& c : cases) {
        Technique_Uniform_Type t;
        EXPECT_EQ(parse_uniform_type(c.field, t), c.ok) << c.field;
        if (!c.ok) continue;
        EXPECT_EQ(t.kind, c.kind) << c.field;
        EXPECT_EQ(t.has_format, c.has_format) << c.field;
        if (c.has_format) {
            EXPECT_EQ(t.format, c.format) << c.field;
        }
        EXPECT_EQ(t.access, c.access) << c.field;
        EXPECT_EQ(t.memory, c.memory) << c.field;
    }
}

TEST(Parsers, BufferInOutAndInitialValues) {
    const std::tuple<const char*, bool, Storage_Buffer_Kind, int64_t> buffers[] = {
        {"vec4", true, Storage_Buffer_Kind::VEC4, 0},
        {"vec4[]", true, Storage_Buffer_Kind::VEC4, -1},
        {"vec4[0]", false, {}, 0},
        {"float[12]", true, Storage_Buffer_Kind::FLOAT, 12},
        {"float[x]", false, {}, 0},
        {"float]", false, {}, 0},
        {"mat4x4[0x10]", true, Storage_Buffer_Kind::MAT4, 16},
        {"draw_indirect", true, Storage_Buffer_Kind::DRAW_INDIRECT, 0}};
    for (const auto& [field, ok, kind, count] : buffers) {
        Storage_Buffer_Kind k{};
        int64_t n = 0;
        EXPECT_EQ(parse_buffer_type(field, k, n), ok) << field;
        if (ok) {
            EXPECT_EQ(k, kind) << field;
            EXPECT_EQ(n, count) << field;
        }
    }
    Shader_InOut_Kind kind{};
    bool has = false;
    Shader_InOut_Interpolant_Kind interpolant{};
    EXPECT_TRUE(parse_inout_type("vec2(flat)", kind, has, interpolant));
    EXPECT_EQ(kind, Shader_InOut_Kind::VEC2);
    EXPECT_TRUE(has);
    EXPECT_EQ(interpolant, Shader_InOut_Interpolant_Kind::FLAT);
    EXPECT_FALSE(parse_inout_type("vec2(Flat)", kind, has, interpolant));
    EXPECT_TRUE(parse_inout_type("uvec3", kind, has, interpolant));
    EXPECT_FALSE(has);
    const std::tuple<const char*, Value_Kind, bool, uint32_t> initials[] = {
        {"1.5", Value_Kind::INT, false, 0},   {"-7", Value_Kind::INT, true, 1},
        {"0x10", Value_Kind::UINT, true, 2},  {"2.5", Value_Kind::FLOAT, true, 3},
        {"1e3", Value_Kind::FLOAT, true, 3},  {"true", Value_Kind::BOOL, true, 4},
        {"True", Value_Kind::BOOL, false, 0}, {"1", Value_Kind::VEC2, false, 0},
        {"3", Value_Kind::SAMPLER2D, true, 1}};
    for (const auto& [field, k, ok, tag] : initials) {
        Technique_Uniform_Variant v;
        EXPECT_EQ(parse_uniform_variant(field, k, v), ok) << field;
        EXPECT_EQ(v.tag, tag) << field;
    }
    Technique_Uniform_Variant v;
    ASSERT_TRUE(parse_uniform_variant("0x10", Value_Kind::UINT, v));
    EXPECT_EQ(v.value.u, 16u);
    ASSERT_TRUE(parse_uniform_variant("-7", Value_Kind::INT, v));
    EXPECT_EQ(v.value.i, -7);
}

File file_of(const std::string& text, const std::string& path = "techniques/t.ksl") {
    File f;
    f.info.mount = "pkg";
    f.info.path = path;
    f.contents = text;
    return f;
}

TEST(Preprocessor, TechniqueStagesCollectTheirTextAndDirectivesAsComments) {
    const std::string text =
        "#pragma KVX name t\n"
        "#pragma KVX configuration variant FOR_A // the only one\n"
        "#pragma KVX specialize FOR_A USE_X\n"
        "#pragma KVX uniform sampler2D(rgba_unorm8) u_tex\n"
        "#pragma KVX uniform float u_gain when USE_X && FOR_A\n"
        "#pragma KVX initial u_gain 0.5\n"
        "#pragma KVX nopack u_gain\n"
        "#pragma KVX buffer vec4[] b_points\n"
        "#pragma once\n"
        "// before any stage\n"
        "\t#pragma KVX shader vertex\n"
        "\n"
        "#pragma KVX output vec2 vs_uv\n"
        "  #pragma KVX import common when USE_X\n"
        "x = 1; #pragma KVX name other\n"
        "void main() {}\r\n"
        "#pragma KVX shader fragment\n"
        "#pragma KVX input vec2(smooth) vs_uv\n"
        "#pragma KVX output vec4 fs_color\n"
        "void main() {}";
    std::unique_ptr<Technique> t = preprocess_technique(file_of(text));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->symbol.name, "t");
    EXPECT_EQ(t->symbol.file.path, "techniques/t.ksl");
    Technique_Configuration* c = technique_find_configuration(*t, "FOR_A");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, Technique_Configuration_Kind::VARIANT);
    EXPECT_EQ(c->specializations, std::vector<std::string>{"USE_X"});
    const Technique_Uniform_Definition* tex = t->uniforms.find("u_tex");
    const Technique_Uniform_Definition* gain = t->uniforms.find("v_gain");  // the prefix is not compared
    ASSERT_TRUE(tex && gain);
    EXPECT_EQ(tex->index, 0);
    EXPECT_EQ(tex->initial.tag, 1u);
    EXPECT_EQ(gain->index, 1);
    EXPECT_EQ(gain->predicate, "USE_X && FOR_A");
    EXPECT_EQ(gain->initial.tag, 3u);
    EXPECT_FLOAT_EQ(gain->initial.value.f, 0.5f);
    EXPECT_TRUE(gain->type.nopack);
    ASSERT_NE(t->buffers.find("b_points"), nullptr);
    EXPECT_EQ(t->buffers.find("b_points")->count, -1);
    ASSERT_TRUE(t->shaders[1] && t->shaders[2]);
    const Technique_Shader_Definition& vs = *t->shaders[1];
    EXPECT_EQ(vs.line, 11);
    EXPECT_EQ(vs.source.contents,
              "// before any stage\n"
              "\t// #pragma KVX shader vertex\n"
              "// #pragma KVX output vec2 vs_uv\n"
              "  // #pragma KVX import common when USE_X\n"
              "x = 1; #pragma KVX name other\n"
              "void main() {}\n");
    EXPECT_EQ(vs.source.lines, 6);
    ASSERT_EQ(vs.dependencies.size(), 1u);
    EXPECT_EQ(vs.dependencies[0].predicate, "USE_X");
    EXPECT_EQ(vs.outputs.at("vs_uv").kind, Shader_InOut_Kind::VEC2);
    const Technique_Shader_Definition& fs = *t->shaders[2];
    EXPECT_EQ(fs.line, 17);
    EXPECT_TRUE(fs.inputs.at("vs_uv").has_interpolant);
    EXPECT_EQ(fs.outputs.at("fs_color").index, 0);
    EXPECT_EQ(fs.source.contents.substr(fs.source.contents.size() - 15), "void main() {}\n");
}

TEST(Preprocessor, MalformedFilesFail) {
    const std::string head = "#pragma KVX name t\n#pragma KVX configuration general FOR_A\n";
    const std::string stages =
        "#pragma KVX shader vertex\nvoid main() {}\n#pragma KVX shader fragment\nvoid main() {}\n";
    const std::pair<const char*, std::string> cases[] = {
        {"unknown directive", head + "#pragma KVX colour red\n" + stages},
        {"name twice", head + "#pragma KVX name u\n" + stages},
        {"directive before the name", "#pragma KVX configuration general FOR_A\n#pragma KVX name t\n" + stages},
        {"a when at the end", head + "#pragma KVX uniform float u_a when\n" + stages},
        {"a when where none is allowed", head + "#pragma KVX shader vertex when FOR_A\n"},
        {"comment glued to a word", "#pragma KVX name t //x\n#pragma KVX configuration general FOR_A\n" + stages},
        {"a sampler without format", head + "#pragma KVX uniform sampler2D u_tex\n" + stages},
        {"an unprefixed uniform", head + "#pragma KVX uniform float alpha\n" + stages},
        {"a uniform twice", head + "#pragma KVX uniform float u_a\n#pragma KVX uniform int v_a\n" + stages},
        {"a zero-sized buffer", head + "#pragma KVX buffer vec4[0] b_x\n" + stages},
        {"a vertex stage alone", head + "#pragma KVX shader vertex\nvoid main() {}\n"},
        {"compute without a local size", head + "#pragma KVX shader compute\nvoid main() {}\n"},
        {"compute beside graphics", head + stages + "#pragma KVX shader compute\n#pragma KVX local_size 1 1 1\n"},
        {"no configuration", "#pragma KVX name t\n" + stages},
        {"no stage", head},
        {"a general configuration specialized", head + "#pragma KVX specialize FOR_A USE_X\n" + stages},
        {"an unprefixed output", head + "#pragma KVX shader vertex\n#pragma KVX output vec2 uv\n"
                                        "#pragma KVX shader fragment\n"},
        {"an interpolated vertex input", head + "#pragma KVX shader vertex\n#pragma KVX input vec2(flat) a\n"
                                                "#pragma KVX shader fragment\n"},
        {"a stage directive outside a stage", head + "#pragma KVX input vec2 a\n" + stages},
        {"a local size of zero", head + "#pragma KVX shader compute\n#pragma KVX local_size 8 0 1\n"},
    };
    for (const auto& [what, text] : cases) EXPECT_FALSE(preprocess_technique(file_of(text))) << what;
    // Pragmas of others vanish without an error; a compute stage with its size is whole.
    std::unique_ptr<Technique> compute = preprocess_technique(file_of(
        head +
        "#pragma omp parallel\n#pragma\n#pragma KVX shader compute\n#pragma KVX local_size 8 4 0x2\nvoid main() {}\n"));
    ASSERT_TRUE(compute);
    EXPECT_EQ(compute->shaders[3]->local_size[2], 2u);
    EXPECT_EQ(compute->shaders[3]->source.contents.find("parallel"), std::string::npos);
}

TEST(Preprocessor, EntriesBeyondAFullTableAreDroppedAndTheFileLoads) {
    const std::string stages =
        "#pragma KVX shader vertex\nvoid main() {}\n#pragma KVX shader fragment\nvoid main() {}\n";
    struct Case {
        const char* directive;
        const char* prefix;
        int capacity;
    };
    const Case cases[] = {
        {"configuration general", "FOR_C", 256},
        {"uniform float", "u_c", 256},
        {"buffer vec4[]", "b_c", 32},
    };
    for (const Case& c : cases) {
        std::string text = "#pragma KVX name t\n#pragma KVX configuration general FOR_BASE\n";
        for (int i = 0; i < c.capacity + 1; ++i)
            text += std::string("#pragma KVX ") + c.directive + " " + c.prefix + std::to_string(i) + "\n";
        std::unique_ptr<Technique> t = preprocess_technique(file_of(text + stages));
        ASSERT_TRUE(t) << c.directive;
        const bool configurations = c.prefix[0] == 'F';
        const int64_t count = configurations       ? t->configurations.count
                              : c.prefix[0] == 'u' ? t->uniforms.count
                                                   : t->buffers.count;
        EXPECT_EQ(count, c.capacity) << c.directive;
        const std::string last = c.prefix + std::to_string(c.capacity);
        const bool kept = configurations       ? technique_find_configuration(*t, last) != nullptr
                          : c.prefix[0] == 'u' ? t->uniforms.find(last) != nullptr
                                               : t->buffers.find(last) != nullptr;
        EXPECT_FALSE(kept) << c.directive;
    }
}

TEST(Preprocessor, SpecializingAConfigurationNotYetDeclaredNamesTheExistingOnes) {
    Log_Capture log;
    EXPECT_FALSE(
        preprocess_technique(file_of("#pragma KVX name t\n#pragma KVX configuration permute FOR_B\n"
                                     "#pragma KVX specialize FOR_A HAS_X\n#pragma KVX configuration permute FOR_A\n")));
    EXPECT_EQ(log.at(base::Log_Level::Error),
              (std::vector<std::string>{"Could not find configuration: \"FOR_A\" inside technique: \"t\"",
                                        "  Only the following configurations exist:", "    FOR_B"}));
}

TEST(Preprocessor, ModulesImportEachNameOnce) {
    std::unique_ptr<Module> m =
        preprocess_module(file_of("#pragma KVX name m\n#pragma KVX import a when X\nint f();\n"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->symbol.name, "m");
    EXPECT_NE(m->dependencies.find("a"), nullptr);
    EXPECT_EQ(m->source.contents, "// #pragma KVX name m\n// #pragma KVX import a when X\nint f();\n");
    EXPECT_FALSE(preprocess_module(file_of("#pragma KVX name m\n#pragma KVX import a\n#pragma KVX import a\n")));
    EXPECT_FALSE(preprocess_module(file_of("#pragma KVX name m\n#pragma KVX uniform float u_a\n")));
    std::string many = "#pragma KVX name m\n";
    for (int i = 0; i < 129; ++i) many += "#pragma KVX import d" + std::to_string(i) + "\n";
    EXPECT_FALSE(preprocess_module(file_of(many)));
    std::unique_ptr<Module> unnamed = preprocess_module(file_of(""));
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->symbol.name, "");
}

TEST(Predicates, EvaluateLeftToRightAgainstTheTable) {
    const Value_Table values = {{"FOR_A", true}, {"FOR_B", false}, {"FOR_C", false}, {"!FOR_D", true}};
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"   ", true},
        {"!", true},
        {"FOR_A", true},
        {"FOR_X", false},
        {"!FOR_X", true},
        {"FOR_A&&FOR_B", false},
        {"FOR_A || FOR_B && FOR_C", false},
        {"FOR_A || (FOR_B && FOR_C)", true},
        {"( FOR_A )", true},
        {"!(FOR_A || FOR_B)", false},
        {"FOR_A )", true},
        {"FOR_A FOR_B", true},
        {"FOR_A &&", true},
        {"! FOR_A", true},
        {"!!FOR_D", false},
        {"\tFOR_A", false},
    };
    for (const auto& [predicate, value] : cases) EXPECT_EQ(evaluate_predicate(predicate, values), value) << predicate;
    Log_Capture log;
    EXPECT_FALSE(evaluate_predicate("(FOR_A", values));
    EXPECT_EQ(log.at(base::Log_Level::Error),
              std::vector<std::string>{"Failed to evaluate predicate: \"(FOR_A\" unmatched parenthesis"});
}

std::unique_ptr<Module> module_of(const std::string& name, const std::vector<std::string>& imports, int lines) {
    std::string text = "#pragma KVX name " + name + "\n";
    for (const std::string& i : imports) text += "#pragma KVX import " + i + "\n";
    for (int i = (int)imports.size() + 1; i < lines; ++i) text += "// " + name + " line\n";
    return preprocess_module(file_of(text, "modules/" + name));
}

struct Modules {
    std::vector<std::unique_ptr<Module>> owned;
    Module_Table table;
    void add(const std::string& name, const std::vector<std::string>& imports, int lines = 2) {
        owned.push_back(module_of(name, imports, lines));
        table[name] = owned.back().get();
    }
};

Technique_Shader_Definition stage_needing(const std::vector<std::pair<std::string, std::string>>& dependencies) {
    Technique_Shader_Definition stage;
    stage.kind = Shader_Kind::FRAGMENT;
    stage.filename = "techniques/t.ksl";
    stage.line = 7;
    stage.source.contents = "void main() {}\n";
    stage.source.lines = 1;
    for (const auto& [name, predicate] : dependencies) stage.dependencies.push_back({name, predicate});
    return stage;
}

std::vector<std::string> sections(const std::string& text) {
    std::vector<std::string> names;
    for (size_t at = text.find("// SECTION \""); at != std::string::npos; at = text.find("// SECTION \"", at + 1)) {
        const size_t start = at + 12;
        names.push_back(text.substr(start, text.find('"', start) - start));
    }
    return names;
}

TEST(Resolution, ModulesInDependencyOrderWithLineRanges) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::vector<std::string>>> modules;
        std::vector<std::pair<std::string, std::string>> needs;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"nothing needed", {{"A", {}}}, {}, {"main"}},
        {"false predicates", {{"A", {}}}, {{"A", "FOR_X"}}, {"main"}},
        {"independent, byte-wise", {{"A", {}}, {"B", {}}}, {{"B", ""}, {"A", ""}}, {"A", "B", "main"}},
        {"free names first", {{"A", {"Z"}}, {"B", {}}, {"Z", {}}}, {{"A", ""}, {"B", ""}}, {"B", "Z", "A", "main"}},
        {"a diamond", {{"A", {"C"}}, {"B", {"C"}}, {"C", {}}}, {{"A", ""}, {"B", ""}}, {"C", "A", "B", "main"}},
    };
    for (const Case& c : cases) {
        Modules m;
        for (const auto& [name, imports] : c.modules) m.add(name, imports);
        std::string out;
        ASSERT_TRUE(resolve_source(stage_needing(c.needs), {}, m.table, 0, out)) << c.what;
        EXPECT_EQ(sections(out), c.order) << c.what;
    }
    // Two define lines and a module of ten lines.
    Modules m;
    m.add("ten", {}, 10);
    std::string out = "#define A\n#define B\n";
    ASSERT_TRUE(resolve_source(stage_needing({{"ten", ""}}), {}, m.table, 2, out));
    EXPECT_NE(out.find("// SECTION \"ten\" lines [3, 13)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("// SECTION \"main\" lines [14, 15) derived from techniques/t.ksl [7, 7)\nvoid main() {}\n"),
              std::string::npos)
        << out;
    // The marker of each section is followed by exactly its lines.
    const size_t main_marker = out.find("// SECTION \"main\"");
    EXPECT_EQ(std::count(out.begin(), out.begin() + (std::ptrdiff_t)main_marker, '\n'), 13);
}

TEST(Resolution, FailuresNameTheDependency) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::vector<std::string>>> modules;
        std::vector<std::pair<std::string, std::string>> needs;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"a missing module", {}, {{"A", ""}}, {"Dependency \"A\" not found"}},
        {"a module needing itself", {{"A", {"A"}}}, {{"A", ""}}, {"Could not satisfy dependency \"A\""}},
        {"a cycle",
         {{"A", {"B"}}, {"B", {"A"}}},
         {{"A", ""}},
         {"Dependency \"A\" forms a cycle", "Dependency \"B\" forms a cycle"}},
        {"a module needing no module", {{"A", {"Q"}}}, {{"A", ""}}, {"Dependency \"Q\" not found"}},
        {"a malformed predicate",
         {{"A", {}}},
         {{"A", "(X"}},
         {"Failed to evaluate predicate: \"(X\" unmatched parenthesis"}},
    };
    for (const Case& c : cases) {
        Modules m;
        for (const auto& [name, imports] : c.modules) m.add(name, imports);
        Log_Capture log;
        std::string out;
        EXPECT_FALSE(resolve_source(stage_needing(c.needs), {}, m.table, 0, out)) << c.what;
        EXPECT_EQ(log.at(base::Log_Level::Error), c.errors) << c.what;
        EXPECT_EQ(out.find("SECTION"), std::string::npos) << c.what;
    }
}

const char* const technique_text =
    "#pragma KVX name ui\n"
    "#pragma KVX configuration general FOR_A\n"
    "#pragma KVX configuration variant FOR_V\n"
    "#pragma KVX specialize FOR_V USE_Y\n"
    "#pragma KVX specialize FOR_V USE_X\n"
    "#pragma KVX configuration permute FOR_P\n"
    "#pragma KVX specialize FOR_P HAS_B\n"
    "#pragma KVX specialize FOR_P HAS_A\n"
    "#pragma KVX uniform float u_gain when HAS_A\n"
    "#pragma KVX uniform float u_bad when (HAS_A\n"
    "#pragma KVX buffer vec4 b_data\n"
    "#pragma KVX shader vertex\n"
    "#pragma KVX output vec2 vs_uv\n"
    "#pragma KVX output float vs_extra when HAS_B\n"
    "void main() {}\n"
    "#pragma KVX shader fragment\n"
    "#pragma KVX import common when FOR_P\n"
    "void main() {}\n";

std::string defines(const Shader& shader) {
    std::string text(shader.source, (size_t)shader.source_length);
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        if (line.rfind("#define ", 0) == 0) out += line.substr(8) + ";";
        at = end + 1;
    }
    return out;
}

TEST(Compilation, EveryConfigurationYieldsItsPrograms) {
    std::unique_ptr<Technique> t = preprocess_technique(file_of(technique_text));
    ASSERT_TRUE(t);
    Modules m;
    m.add("common", {});
    Log_Capture log;
    ASSERT_TRUE(technique_compile(*t, m.table));
    Technique_Configuration& general = *technique_find_configuration(*t, "FOR_A");
    ASSERT_EQ(general.programs.size(), 1u);
    const Technique_Program& g = *general.programs[0];
    EXPECT_EQ(g.label, "ui [FOR_A]");
    EXPECT_EQ(g.shaders[0].kind, Shader_Kind::VERTEX);
    EXPECT_EQ(g.shaders[1].kind, Shader_Kind::FRAGMENT);
    EXPECT_EQ(defines(g.shaders[0]), "KVX_SHADER_VERTEX 1;FOR_A;");
    EXPECT_EQ(g.uniform_count, 2);
    EXPECT_TRUE(g.uniforms[0].disabled);  // HAS_A is false here
    EXPECT_EQ(g.storage_buffer_count, 1);
    EXPECT_FALSE(g.storage_buffers[0].disabled);
    EXPECT_EQ(sections(std::string(g.shaders[1].source, (size_t)g.shaders[1].source_length)),
              std::vector<std::string>{"main"});

    Technique_Configuration& variant = *technique_find_configuration(*t, "FOR_V");
    ASSERT_EQ(variant.programs.size(), 2u);
    EXPECT_EQ(defines(variant.programs[0]->shaders[1]), "KVX_SHADER_FRAGMENT 1;FOR_V;USE_Y;");
    EXPECT_EQ(defines(variant.programs[1]->shaders[1]), "KVX_SHADER_FRAGMENT 1;FOR_V;USE_X;");
    EXPECT_EQ(variant.programs[1]->label, "ui [FOR_V, USE_X]");

    Technique_Configuration& permute = *technique_find_configuration(*t, "FOR_P");
    ASSERT_EQ(permute.programs.size(), 4u);
    ASSERT_EQ(permute.permutations.size(), 4u);
    const char* const expected[] = {"KVX_SHADER_FRAGMENT 1;FOR_P;", "KVX_SHADER_FRAGMENT 1;FOR_P;HAS_B;",
                                    "KVX_SHADER_FRAGMENT 1;FOR_P;HAS_A;", "KVX_SHADER_FRAGMENT 1;FOR_P;HAS_A;HAS_B;"};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(permute.permutations[(size_t)k], (Mask128)k);
        EXPECT_EQ(defines(permute.programs[(size_t)k]->shaders[1]), expected[k]) << k;
        const Shader& vs = permute.programs[(size_t)k]->shaders[0];
        EXPECT_EQ(vs.outputs.count, (k & 1) ? 2 : 1) << k;  // vs_extra only with HAS_B
        EXPECT_EQ(permute.programs[(size_t)k]->uniforms[0].disabled, !(k & 2)) << k;
        EXPECT_TRUE(permute.programs[(size_t)k]->uniforms[1].disabled);
    }
    EXPECT_EQ(permute.programs[0]->label, "ui [FOR_P]");
    EXPECT_EQ(permute.programs[3]->label, "ui [FOR_P, HAS_A, HAS_B]");
    EXPECT_EQ(sections(std::string(permute.programs[0]->shaders[1].source)),
              (std::vector<std::string>{"common", "main"}));
    // The malformed predicate was reported, once per program, and read false.
    size_t reports = 0;
    for (const std::string& e : log.at(base::Log_Level::Error))
        reports += e == "Failed to evaluate predicate: \"(HAS_A\" unmatched parenthesis";
    EXPECT_EQ(reports, 7u);
    for (int i = 0; i < 256; ++i)
        if (t->configurations.occupied(i))
            for (auto& program : t->configurations.values[i].programs) technique_program_fini(*program, nullptr);
}

TEST(Compilation, AFailingStageFailsTheTechnique) {
    std::unique_ptr<Technique> t = preprocess_technique(file_of(technique_text));
    ASSERT_TRUE(t);
    Log_Capture log;
    EXPECT_FALSE(technique_compile(*t, {}));  // "common" is missing for FOR_P
    EXPECT_EQ(log.at(base::Log_Level::Error).back(), "Dependency \"common\" not found");
    for (int i = 0; i < 256; ++i)
        if (t->configurations.occupied(i))
            for (auto& program : t->configurations.values[i].programs) technique_program_fini(*program, nullptr);
}

// Worker pool and file system, stopped however the test ends.
struct Services {
    kio::Context files;
    kts::Context jobs;
    bool files_ok = false, jobs_ok = false;
    Services() {
        files_ok = kio::init(&files, kio::Init_Options{});
        jobs_ok = kts::init(jobs, 2);
    }
    ~Services() {
        if (jobs_ok) kts::fini(jobs);
        if (files_ok) kio::fini(&files);
    }
};

TEST(Packages, LoadOnWorkersReportingDuplicatesAndBrokenFiles) {
    // Made before the pool, so that its workers log into it too: which thread
    // reads a file depends on the load of the machine.
    Log_Capture log;
    Services services;
    ASSERT_TRUE(services.files_ok && services.jobs_ok);
    kio::Context& files = services.files;
    kts::Context& jobs = services.jobs;
    kio::Mount_Request request;
    request.flags = kio::File_Flag::READ;
    request.source_kind = kio::Source_Kind::TEXT;
    const std::string folder = std::string(CINDROVA_TEST_DATA) + "/package";
    request.text = folder;
    ASSERT_TRUE(kio::mount(&files, "pkg", kio::Mount_Flag::READ, &kio::path_operations, request).ok);
    {
        Context ctx;
        ctx.files = &files;
        ctx.jobs = &jobs;
        ASSERT_TRUE(add_package(ctx, "pkg"));
        // A duplicate and a broken file: the package ends in error, and what
        // it read is still taken over.
        packages_load(ctx);
        ASSERT_EQ(ctx.packages.length, 1);
        EXPECT_EQ(ctx.packages[0]->status.load(), (int64_t)Package_Status::ERRORED);
        const std::vector<std::string> errors = log.at(base::Log_Level::Error);
        EXPECT_NE(std::find(errors.begin(), errors.end(), "Error while reading technique: \"techniques/broken.ksl\""),
                  errors.end());
        EXPECT_NE(
            std::find(errors.begin(), errors.end(), "Detected duplicate module \"colors\" within package \"pkg\":"),
            errors.end());
        ASSERT_EQ(ctx.modules->size(), 2u);
        ASSERT_EQ(ctx.techniques->size(), 1u);
        EXPECT_EQ(ctx.modules->at("common")->symbol.file.mount, "pkg");
        EXPECT_NE(ctx.modules->at("common")->symbol.file.hash[0], 0u);
        // Compiled with the modules of the package.
        ASSERT_TRUE(techniques_compile(ctx));
        Technique& ui = *ctx.techniques->at("ui");
        EXPECT_EQ(technique_find_configuration(ui, "FOR_TEXT")->programs.size(), 2u);
        const Shader& fs = technique_find_configuration(ui, "FOR_MAIN")->programs[0]->shaders[1];
        std::vector<std::string> order = sections(std::string(fs.source, (size_t)fs.source_length));
        // The module kept under "colors" is the one listed first; only the nested one imports "common".
        if (ctx.modules->at("colors")->symbol.file.path == "modules/nested/colors.ksl") {
            EXPECT_EQ(order, (std::vector<std::string>{"common", "colors", "main"}));
        } else {
            EXPECT_EQ(order, (std::vector<std::string>{"colors", "main"}));
        }
        packages_fini(ctx);
    }
}

}  // namespace
