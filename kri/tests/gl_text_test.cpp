// The GL back-end's work that needs no GL context: the driver's strings,
// options, capability choices, program keys, preludes and barrier ranges.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kri/backend_gl_internal.h"
#include "kri/tests/log_capture.h"

namespace {

using namespace kri;

TEST(GL_Device, VendorFromTheVendorString) {
    const std::pair<const char*, Device_Vendor> cases[] = {
        {"NVIDIA Corporation", Device_Vendor::NVIDIA},
        {"nouveau", Device_Vendor::NVIDIA},
        {"ATI Technologies Inc.", Device_Vendor::AMD},
        {"AMD", Device_Vendor::AMD},
        {"Intel", Device_Vendor::INTEL},
        {"Intel Open Source Technology Center", Device_Vendor::INTEL},
        {"NVIDIAX", Device_Vendor::UNKNOWN},
        {"", Device_Vendor::UNKNOWN},
        {"Mesa", Device_Vendor::UNKNOWN},
        {"\xC9NVIDIA", Device_Vendor::UNKNOWN},
        {"(NVIDIA)", Device_Vendor::NVIDIA}};
    for (const auto& [text, vendor] : cases) EXPECT_EQ(detect_vendor(text), vendor) << text;
    const std::pair<const char*, bool> renderers[] = {{"llvmpipe (LLVM 15.0.6, 256 bits)", true},
                                                      {"softpipe", true},
                                                      {"Mesa DRI swrast", true},
                                                      {"NVIDIA GeForce RTX 3080/PCIe/SSE2", false},
                                                      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
                                                      {"llvmpipeX", false},
                                                      {"", false}};
    for (const auto& [text, software] : renderers) EXPECT_EQ(software_renderer(text), software) << text;
    // Only the first occurrence counts.
    EXPECT_FALSE(contains_word("NVIDIAX NVIDIA", "NVIDIA"));
}

TEST(GL_Device, ModelFromTheRendererString) {
    struct Case {
        Device_Vendor vendor;
        const char* renderer;
        const char* model;
    };
    const Case cases[] = {
        {Device_Vendor::NVIDIA, "NVIDIA GeForce RTX 4070 Super/PCIe/SSE2", "GeForce RTX 4070 SUPER"},
        {Device_Vendor::NVIDIA, "NVIDIA GeForce GTX 1080 with Max-Q Design/PCIe/SSE2", "GeForce GTX 1080 Max-Q"},
        {Device_Vendor::NVIDIA, "NVIDIA GeForce RTX 3060 Laptop GPU/PCIe/SSE2", "GeForce RTX 3060"},
        {Device_Vendor::AMD, "AMD Radeon(TM) RX580 Series", "Radeon RX 580"},
        {Device_Vendor::AMD, "AMD Radeon RX 7900 XTX", "Radeon RX 7900 XTX"},
        {Device_Vendor::AMD, "AMD Radeon(TM) Graphics", "Radeon"},
        {Device_Vendor::AMD, "AMD Radeon RX", "Radeon RX"},
        {Device_Vendor::INTEL, "Intel(R) UHD Graphics 630", "UHD Graphics 630"},
        {Device_Vendor::INTEL, "Mesa Intel(R) Xe Graphics (TGL GT2)", "Xe Graphics"},
        {Device_Vendor::UNKNOWN, "Designer Card", "er Card"},
        {Device_Vendor::UNKNOWN, "llvmpipe (LLVM 15.0.6, 256 bits)", "llvmpipe"},
        {Device_Vendor::UNKNOWN, "Card (unclosed", "Card (unclosed"},
        {Device_Vendor::UNKNOWN, "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_model(c.vendor, c.renderer), c.model) << c.renderer;
}

TEST(GL_Device, DriverFromTheVersionString) {
    struct Case {
        const char* version;
        int length;
        uint32_t digits[4];
    };
    const Case cases[] = {
        {"4.6.0 NVIDIA 565.90", 2, {565, 90, 0, 0}},
        {"4.6.0 Compatibility Profile Context 23.10.2.9", 4, {23, 10, 2, 9}},
        {"4.6 (Core Profile) Mesa 23.2.1-1ubuntu3", 3, {23, 2, 1, 0}},
        {"4.6", 0, {0, 0, 0, 0}},
        {"4.6 Core", 0, {0, 0, 0, 0}},
        {"4.5 (Core Profile) Mesa 22.3.6", 3, {22, 3, 6, 0}},
    };
    for (const Case& c : cases) {
        const Driver d = parse_driver(c.version);
        EXPECT_EQ(d.length, c.length) << c.version;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(d.digits[i], c.digits[i]) << c.version << " digit " << i;
    }
}

TEST(GL_Device, ShadingLanguageVersionFromItsString) {
    const std::pair<const char*, int> cases[] = {
        {"4.50", 450}, {"4.60", 460},  {"4.6", 460}, {"4.70 NVIDIA", 460}, {"4.50 - Build 31.0", 450},
        {"", 0},       {"version", 0}, {"4.", 0},    {"123.4", 0}};
    for (const auto& [text, version] : cases) EXPECT_EQ(glsl_version_of(text), version) << text;
}

void frame_end() {}
void* finds_it(const char* name) {
    return std::string(name) == "glFrameTerminatorGREMEDY" ? reinterpret_cast<void*>(&frame_end) : nullptr;
}
void* finds_nothing(const char*) { return nullptr; }

// The frame terminator is taken only when the driver lists its extension,
// saying so, and its absence despite the listing is an error line.
TEST(GL_Device, FrameTerminatorWhenItsExtensionIsListed) {
    const struct {
        Extension_Set extensions;
        void* (*lookup)(const char*);
        bool found;
        std::vector<std::string> infos, errors;
    } cases[] = {
        {{"GL_KHR_debug"}, finds_it, false, {}, {}},
        {{"GL_KHR_debug", "GL_GREMEDY_frame_terminator"}, finds_it, true, {"Using GL_GREMEDY_frame_terminator"}, {}},
        {{"GL_GREMEDY_frame_terminator"},
         finds_nothing,
         false,
         {},
         {"Could not find OpenGL procedure: 'glFrameTerminatorGREMEDY'"}},
    };
    for (const auto& c : cases) {
        kri_test::Log_Capture log;
        void (*terminator)() = find_frame_terminator(c.extensions, c.lookup);
        EXPECT_EQ(terminator, c.found ? &frame_end : nullptr);
        EXPECT_EQ(log.at(base::Log_Level::Info), c.infos);
        EXPECT_EQ(log.at(base::Log_Level::Error), c.errors);
    }
}

TEST(GL_Device, OptionsAsNumbers) {
    const std::pair<const char*, uint64_t> cases[] = {
        {"8", 8},        {"100", 100}, {"0x20", 32}, {"abc", 7},   {"+5", 5},  {"-5", 7}, {"", 7},
        {"1_000", 1000}, {"0b101", 5}, {"0o17", 15}, {"0z10", 12}, {"0d9", 9}, {"0x", 7}, {"12a", 7}};
    for (const auto& [text, value] : cases) {
        const std::map<std::string, std::string> options = {{"N", text}};
        EXPECT_EQ(option_int(options, "N", 7), value) << text;
    }
    EXPECT_EQ(option_int({}, "N", 7), 7u);
}

TEST(GL_Capabilities, DebuggersFromTheEnvironmentAndExtensions) {
    Extension_Set apitrace = {"GL_GREMEDY_string_marker",
                              "GL_GREMEDY_frame_terminator",
                              "GL_ARB_debug_output",
                              "GL_AMD_debug_output",
                              "GL_KHR_debug",
                              "GL_EXT_debug_marker",
                              "GL_EXT_debug_label",
                              "GL_VMWX_map_buffer_debug"};
    EXPECT_EQ(detect_debugger(apitrace, false), GL_Debugger::APITRACE);
    apitrace.erase("GL_EXT_debug_label");
    EXPECT_EQ(detect_debugger(apitrace, false), GL_Debugger::NONE);
    EXPECT_EQ(detect_debugger({"GL_EXT_debug_tool"}, false), GL_Debugger::RENDERDOC);
    EXPECT_EQ(detect_debugger({"GL_EXT_debug_tool"}, true), GL_Debugger::NSIGHT);
    EXPECT_STREQ(debugger_name(GL_Debugger::NONE), "NONE");
}

struct Driver_Accepts {
    std::set<std::string> extensions;
    std::vector<std::string> asked;
};
bool accepts(void* user, const char* extension) {
    auto& d = *static_cast<Driver_Accepts*>(user);
    d.asked.push_back(extension);
    return d.extensions.count(extension) > 0;
}

using Defines = std::vector<std::pair<std::string, std::string>>;

TEST(GL_Capabilities, DefinesFromExtensionsThatCompile) {
    struct Case {
        const char* what;
        GL_Debugger debugger;
        Device_Vendor vendor;
        const char* model;
        Extension_Set listed;
        std::set<std::string> compiling;
        Defines defines;
    };
    const Case cases[] = {
        {"nothing", GL_Debugger::NONE, Device_Vendor::UNKNOWN, "", {}, {}, {}},
        {"shuffle rejected falls back to ARB ballot",
         GL_Debugger::NONE,
         Device_Vendor::AMD,
         "",
         {"GL_KHR_shader_subgroup", "GL_ARB_shader_ballot"},
         {"GL_KHR_shader_subgroup_basic", "GL_KHR_shader_subgroup_vote", "GL_KHR_shader_subgroup_arithmetic",
          "GL_KHR_shader_subgroup_ballot", "GL_ARB_shader_ballot"},
         {{"GLSL_SUBGROUP_BASIC", "KHR"},
          {"GLSL_SUBGROUP_VOTE", "KHR"},
          {"GLSL_SUBGROUP_ARITHMETIC", "KHR"},
          {"GLSL_SUBGROUP_BALLOT", "KHR"},
          {"GLSL_SUBGROUP_SHUFFLE", "ARB"}}},
        {"listed but not compiling counts for nothing",
         GL_Debugger::NONE,
         Device_Vendor::NVIDIA,
         "",
         {"GL_NV_gpu_shader5"},
         {},
         {}},
        {"NV and ARB without KHR",
         GL_Debugger::NONE,
         Device_Vendor::NVIDIA,
         "",
         {"GL_NV_shader_thread_group", "GL_NV_shader_thread_shuffle", "GL_NV_gpu_shader5", "GL_ARB_shader_ballot",
          "GL_ARB_shader_group_vote"},
         {"GL_NV_shader_thread_group", "GL_NV_shader_thread_shuffle", "GL_NV_gpu_shader5", "GL_ARB_shader_ballot",
          "GL_ARB_shader_group_vote"},
         {{"GLSL_SUBGROUP_BASIC", "NV"},
          {"GLSL_SUBGROUP_VOTE", "NV"},
          {"GLSL_SUBGROUP_ARITHMETIC", "NV"},
          {"GLSL_SUBGROUP_BALLOT", "NV"},
          {"GLSL_SUBGROUP_SHUFFLE", "ARB"},
          {"GLSL_F16", "NV"}}},
        {"RenderDoc on a GTX 970",
         GL_Debugger::RENDERDOC,
         Device_Vendor::NVIDIA,
         "GeForce GTX 970",
         {},
         {},
         {{"GLSL_SUBGROUP_BASIC", "NV"},
          {"GLSL_SUBGROUP_VOTE", "NV"},
          {"GLSL_SUBGROUP_ARITHMETIC", "NV"},
          {"GLSL_SUBGROUP_BALLOT", "NV"},
          {"GLSL_SUBGROUP_SHUFFLE", "ARB"},
          {"GLSL_F16", "NV"}}},
        {"RenderDoc on an RX 580",
         GL_Debugger::RENDERDOC,
         Device_Vendor::AMD,
         "Radeon RX 580",
         {"GL_AMD_gpu_shader_half_float"},
         {"GL_AMD_gpu_shader_half_float"},
         {{"GLSL_SUBGROUP_BASIC", "KHR"},
          {"GLSL_SUBGROUP_VOTE", "KHR"},
          {"GLSL_SUBGROUP_ARITHMETIC", "KHR"},
          {"GLSL_SUBGROUP_BALLOT", "KHR"},
          {"GLSL_SUBGROUP_SHUFFLE", "KHR"},
          {"GLSL_F16", "AMD"}}},
    };
    for (const Case& c : cases) {
        Driver_Accepts driver{c.compiling, {}};
        bool flags[CAP_COUNT];
        probe_capabilities(flags, c.debugger, c.vendor, c.model, c.listed, accepts, &driver);
        EXPECT_EQ(feature_defines(flags), c.defines) << c.what;
    }
}

TEST(GL_Programs, KeysHashEveryTextInItsPlace) {
    const Program_Key empty = text_hash("");
    EXPECT_EQ(empty.low, 5381u | (5381ull << 32));
    EXPECT_EQ(empty.high, 5381u | (5381ull << 32));
    EXPECT_EQ(key_text(Program_Key{0x1f, 0}), "1f");
    EXPECT_EQ(key_text(Program_Key{0x1f, 0x2}), "2000000000000001f");
    const Program_Key key = program_key("driver 1", "prelude", "void main() { a(); }", "void main() { b(); }");
    EXPECT_EQ(key, program_key("driver 1", "prelude", "void main() { a(); }", "void main() { b(); }"));
    // Swapped stages, another driver, or a changed source: another key.
    EXPECT_FALSE(key == program_key("driver 1", "prelude", "void main() { b(); }", "void main() { a(); }"));
    EXPECT_FALSE(key == program_key("driver 2", "prelude", "void main() { a(); }", "void main() { b(); }"));
    EXPECT_FALSE(key == program_key("driver 1", "prelude", "void main() { a(); } ", "void main() { b(); }"));
    EXPECT_FALSE(key == program_key("driver 1", "prelud", "evoid main() { a(); }", "void main() { b(); }"));
}

char* owned(const char* text) {
    char* copy = static_cast<char*>(std::malloc(std::strlen(text) + 1));
    std::strcpy(copy, text);
    return copy;
}

TEST(GL_Programs, IntegerFormatsDeclareUnsignedSamplersAndImages) {
    struct Case {
        Value_Kind kind;
        Texture_Format format;
        const char* line;
    };
    const Case cases[] = {
        {Value_Kind::SAMPLER2D, Texture_Format::R_U32, "layout(location = 0) uniform usampler2D u_reg0;\n"},
        {Value_Kind::SAMPLER3D, Texture_Format::RGBA_U8, "layout(location = 0) uniform usampler3D u_reg0;\n"},
        {Value_Kind::SAMPLER2D, Texture_Format::RGBA_UNORM8, "layout(location = 0) uniform sampler2D u_reg0;\n"},
        {Value_Kind::SAMPLER2D, Texture_Format::R_F32, "layout(location = 0) uniform sampler2D u_reg0;\n"},
        {Value_Kind::IMAGE3D, Texture_Format::RG_U16,
         "layout(location = 0, rg16ui) readonly uniform uimage3D u_reg0;\n"},
        {Value_Kind::IMAGE2D, Texture_Format::RGBA_F16,
         "layout(location = 0, rgba16f) readonly uniform image2D u_reg0;\n"},
    };
    for (const Case& c : cases) {
        Program_Record program{};
        Register_Record r{};
        r.kind = c.kind;
        r.has_format = 1;
        r.format = c.format;
        if (c.kind >= Value_Kind::IMAGE1D) {
            r.has_access = 1;
            r.access = 1;
        }
        program.registers.push(r);
        EXPECT_EQ(program_prelude(program), c.line) << c.line;
        program_fini(program);
    }
}

TEST(GL_Programs, PreludeDeclaresRegistersUniformsAndBuffers) {
    Program_Record program{};
    auto reg = [&](Value_Kind kind) {
        Register_Record r{};
        r.kind = kind;
        program.registers.push(r);
    };
    reg(Value_Kind::UVEC4);  // 0
    reg(Value_Kind::UINT);   // 1
    reg(Value_Kind::UVEC4);  // 2
    Register_Record image{};
    image.kind = Value_Kind::IMAGE2D;
    image.has_format = 1;
    image.format = Texture_Format::RGBA_U32;
    image.has_access = 1;
    image.access = 2;
    image.memory = 2;
    program.registers.push(image);  // 3
    auto uniform = [&](const char* name, int reg, uint32_t offset, Value_Kind kind, bool direct) {
        Uniform_Record u{};
        u.name = owned(name);
        u.reg = reg;
        u.offset = offset;
        u.kind = (uint8_t)kind;
        u.direct = direct;
        program.uniforms.push(u);
    };
    uniform("u_time", 2, 32, Value_Kind::FLOAT, false);
    uniform("u_scale", 2, 64, Value_Kind::VEC2, false);
    uniform("u_flag", 1, 37, Value_Kind::BOOL, false);
    uniform("u_bit", 0, 37, Value_Kind::BOOL, false);
    uniform("u_all", 0, 0, Value_Kind::UVEC4, true);
    uniform("u_unpacked", -1, 0, Value_Kind::FLOAT, false);
    Storage_Buffer_Record buffer{};
    buffer.name = owned("points");
    buffer.kind = (uint8_t)Storage_Buffer_Kind::VEC4;
    buffer.length = -1;
    buffer.binding = 3;
    program.storage_buffers.push(buffer);
    Storage_Buffer_Record args{};
    args.name = owned("args");
    args.kind = (uint8_t)Storage_Buffer_Kind::COMPUTE_INDIRECT;
    args.binding = 4;
    program.storage_buffers.push(args);
    EXPECT_EQ(program_prelude(program),
              "layout(location = 0) uniform uvec4 u_reg0;\n"
              "layout(location = 1) uniform uint u_reg1;\n"
              "layout(location = 2) uniform uvec4 u_reg2;\n"
              "layout(location = 3, rgba32ui) restrict writeonly uniform uimage2D u_reg3;\n"
              "#define u_time uintBitsToFloat(u_reg2.y)\n"
              "#define u_scale uintBitsToFloat(u_reg2.zw)\n"
              "#define u_flag ((u_reg1 & (1u << 5u)) != 0)\n"
              "#define u_bit ((u_reg0.y & (1u << 5u)) != 0)\n"
              "#define u_all (u_reg0)\n"
              "layout(std430, binding = 3) buffer buffer_3 { vec4[] b_reg3; };\n"
              "layout(std430, binding = 4) buffer buffer_4 { uvec4 b_reg4; };\n"
              "#define points(index) b_reg3[(index)]\n"
              "#define args b_reg4.xyz\n");
    program_fini(program);
}

TEST(GL_Programs, StageTextDeclaresInOutsByLocation) {
    Shader shader{};
    Shader_Table outputs{};
    shader_table_put(outputs, "v_c", shader_inout(Shader_InOut_Kind::VEC4, 3));
    shader_table_put(outputs, "v_a", shader_inout(Shader_InOut_Kind::VEC2, 0));
    shader_table_put(outputs, "v_id", shader_inout(Shader_InOut_Kind::IVEC2, Shader_InOut_Interpolant_Kind::FLAT, 1));
    ASSERT_TRUE(shader_init(shader, Shader_Kind::VERTEX, "void main() {}\n", nullptr, &outputs, nullptr));
    EXPECT_EQ(stage_text(shader, "#define X 1\n"),
              "#version 460 core\n#define X 1\n"
              "layout(location = 0) out vec2 v_a;\n"
              "layout(location = 1) out flat ivec2 v_id;\n"
              "layout(location = 3) out vec4 v_c;\n"
              "void main() {}\n");
    Shader compute{};
    ASSERT_TRUE(shader_init(compute, Shader_Kind::COMPUTE, "void main() {}\n", nullptr, nullptr, nullptr));
    EXPECT_EQ(stage_text(compute, ""),
              "#version 460 core\nlayout(local_size_x = 0, local_size_y = 0, local_size_z = 0) in;\nvoid main() {}\n");
    shader_fini(shader);
    shader_fini(compute);
    shader_table_fini(outputs);
}

TEST(GL_Barriers, RangesMergeAndOverlapOnlyWhenTheyShareBytes) {
    Barrier_List list;
    barrier_list_insert(list, 100, 200);
    barrier_list_insert(list, 300, 400);
    barrier_list_insert(list, 0, 50);
    ASSERT_EQ(list.ranges.length, 3);
    EXPECT_EQ(list.ranges[0].start, 0u);
    EXPECT_EQ(list.ranges[2].start, 300u);
    barrier_list_insert(list, 200, 300);  // touches both neighbours
    ASSERT_EQ(list.ranges.length, 2);
    EXPECT_EQ(list.ranges[1].start, 100u);
    EXPECT_EQ(list.ranges[1].end, 400u);
    const std::tuple<uint64_t, uint64_t, bool> queries[] = {{50, 100, false},  {49, 51, true},  {399, 500, true},
                                                            {400, 500, false}, {60, 99, false}, {0, 1000, true}};
    for (const auto& [start, end, overlaps] : queries)
        EXPECT_EQ(barrier_list_overlaps(list, start, end), overlaps) << start << ".." << end;
    list.ranges.release();
}

// A texture stored by one pass and loaded or fetched by the next: the
// barrier between them covers the kind of read the second pass makes.
TEST(GL_Barriers, AReadAfterAStoreGetsTheBitOfItsKindOfRead) {
    struct Case {
        const char* what;
        bool image_read;
    };
    for (const Case c : {Case{"an image load", true}, Case{"a texel fetch", false}}) {
        alignas(16) static uint8_t memory[texture_core_size + sizeof(GL_Texture)];
        std::memset(memory, 0, sizeof memory);
        auto* texture = reinterpret_cast<Texture_Record*>(memory);
        GL_Backend gl;
        Program_Binding store{};
        store.image_count = 1;
        store.images[0] = Image_Binding{texture, 0, 2, 0, {}};
        EXPECT_EQ(apply_texture_barriers(gl, store), 0u) << c.what;
        Program_Binding read{};
        if (c.image_read) {
            read.image_count = 1;
            read.images[0] = Image_Binding{texture, 0, 1, 0, {}};
        } else {
            read.texture_count = 1;
            read.textures[0].texture = texture;
        }
        const GLbitfield bits = apply_texture_barriers(gl, read);
        EXPECT_TRUE(bits & (c.image_read ? GL_SHADER_IMAGE_ACCESS_BARRIER_BIT : GL_TEXTURE_FETCH_BARRIER_BIT))
            << c.what << ": " << bits;
        // Covered now: a second read asks for nothing.
        EXPECT_EQ(apply_texture_barriers(gl, read), 0u) << c.what;
    }
}

}  // namespace
