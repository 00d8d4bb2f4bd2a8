#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/gl/gl.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/textures.h"
#include "test_support.h"

using namespace cindrova_simulator;
using base::Log_Level;
using TN = Texture_Name;
using IF = Internal_Texture_Format;
using AM = Texture_Addressing_Mode;

namespace {

Texture_Swap_Chain fake_chain(std::initializer_list<Handle> handles, int64_t current_index) {
    Texture_Swap_Chain c;
    c.handle_storage_variant.tag = handles.size();
    int i = 0;
    for (Handle h : handles) c.handle_storage_variant.array[i++] = h;
    c.current_index = current_index;
    c.current_handle = c.handle_storage_variant.array[current_index];
    return c;
}

GLint level0(GLenum target, GLuint texture, GLenum what) {
    GLint v = 0;
    gl::glBindTexture(target, texture);
    gl::glGetTexLevelParameteriv(target, 0, what, &v);
    gl::glBindTexture(target, 0);
    return v;
}

GLint parameter(GLenum target, GLuint texture, GLenum what) {
    GLint v = 0;
    gl::glBindTexture(target, texture);
    gl::glGetTexParameteriv(target, what, &v);
    gl::glBindTexture(target, 0);
    return v;
}

}  // namespace

TEST(TextureChain, SlotsAndRotation) {
    Texture_Swap_Chain c = fake_chain({10, 20, 30}, 2);
    EXPECT_EQ(get_texture_chain_handle(c, 0), 30u);
    EXPECT_EQ(get_texture_chain_handle(c, 1), 10u);
    EXPECT_EQ(get_texture_chain_handle(c, 2), 20u);
    EXPECT_EQ(get_texture_chain_handle(c, 4), 10u);
    rotate_texture_chain(c);
    EXPECT_EQ(c.current_index, 0);
    EXPECT_EQ(c.current_handle, 10u);

    Texture_Swap_Chain one = fake_chain({7}, 0);
    rotate_texture_chain(one);
    EXPECT_EQ(one.current_index, 0);
    EXPECT_EQ(get_texture_chain_handle(one, 0), get_texture_chain_handle(one, 1));

    // Slice storage is addressed the same way.
    Handle external[2] = {5, 6};
    Texture_Swap_Chain s;
    s.handle_storage_variant.tag = SWAP_CHAIN_SLICE_TAG;
    s.handle_storage_variant.slice = {external, 2};
    EXPECT_EQ(get_texture_chain_handle(s, 1), 6u);
    EXPECT_EQ(get_texture_chain_storage(s).size(), 2u);
}

TEST(TextureChain, SwapHandles) {
    Texture_Swap_Chain a = fake_chain({1, 2}, 1);
    Texture_Swap_Chain b = fake_chain({3, 4, 5}, 0);
    swap_texture_chain_handles(a, b, 2);   // a's position 0 with b's position 2
    EXPECT_EQ(get_texture_chain_storage(a)[0], 5u);
    EXPECT_EQ(get_texture_chain_storage(b)[2], 1u);
    EXPECT_EQ(a.current_handle, 2u);   // a's current position is 1
    EXPECT_EQ(b.current_handle, 3u);
    swap_texture_chain_handles(b, b, 1);
    EXPECT_EQ(get_texture_chain_storage(b)[0], 4u);
    EXPECT_EQ(get_texture_chain_storage(b)[1], 3u);
    EXPECT_EQ(b.current_handle, 4u);
}

TEST(TextureChainDeath, BrokenStorageTagStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Texture_Swap_Chain c;
    c.handle_storage_variant.tag = 9;
    EXPECT_DEATH(get_texture_chain_handle(c, 0), "Incorrect type! Texture_Swap_Chain.handle_storage_variant must be");
}

TEST(TextureChain, FormatTables) {
    EXPECT_EQ(internal_format_to_format(IF::R16UI), Texture_Format::RI);
    EXPECT_EQ(internal_format_to_type(IF::R16UI), Texture_Type::Unsigned_Short);
    EXPECT_EQ(internal_format_to_format(IF::RGB16_SNORM), Texture_Format::RGB);
    EXPECT_EQ(internal_format_to_type(IF::RGB16_SNORM), Texture_Type::Short);
    EXPECT_EQ(internal_format_to_type(IF::RG8_SNORM), Texture_Type::Byte);
    EXPECT_EQ(gl_internal_format(IF::RGBA16F), uint32_t(GL_RGBA16F));
    EXPECT_EQ(format_to_components(Texture_Format::RGB), 3);
    EXPECT_EQ(type_to_size(Texture_Type::Half_Float), 2);
    EXPECT_EQ(gl_wrap_mode(AM::Border), uint32_t(GL_CLAMP_TO_BORDER));
}

TEST(TextureChain, MakeChoosesTargetAndDescribesTextures) {
    REQUIRE_GL();
    struct Case {
        uint32_t w, h, d;
        bool layered;
        Texture_Target target;
        GLenum gl_target;
        GLint gl_h, gl_d;
    };
    const Case cases[] = {
        {256, 1, 0, false, Texture_Target::Texture_2D, GL_TEXTURE_2D, 1, 1},
        {256, 64, 0, true, Texture_Target::Texture_1D_Array, GL_TEXTURE_1D_ARRAY, 64, 1},
        {8, 4, 2, false, Texture_Target::Texture_3D, GL_TEXTURE_3D, 4, 2},
        {4, 4, 3, true, Texture_Target::Texture_2D_Array, GL_TEXTURE_2D_ARRAY, 4, 3},
        {1, 0, 0, false, Texture_Target::Texture_1D, GL_TEXTURE_1D, 1, 1},
    };
    for (const Case& c : cases) {
        Texture_Swap_Chain chain = make_texture_chain(TN::Debug, IF::R32F, c.w, c.h, c.d, true, AM::Clamp, c.layered, 2);
        EXPECT_EQ(chain.target, c.target);
        for (Handle h : get_texture_chain_storage(chain)) {
            EXPECT_EQ(level0(c.gl_target, GLuint(h), GL_TEXTURE_WIDTH), GLint(c.w));
            EXPECT_EQ(level0(c.gl_target, GLuint(h), GL_TEXTURE_HEIGHT), c.gl_h);
            EXPECT_EQ(level0(c.gl_target, GLuint(h), GL_TEXTURE_DEPTH), c.gl_d);
        }
        delete_texture_chain(chain);
    }

    Texture_Swap_Chain v = make_texture_chain(TN::Velocity, IF::RGBA16F, 8, 8, 8, true, AM::Border, false, 2);
    EXPECT_EQ(v.data_size, 8192);
    EXPECT_EQ(v.format, Texture_Format::RGBA);
    EXPECT_EQ(v.type, Texture_Type::Half_Float);
    EXPECT_EQ(v.handle_storage_variant.tag, 2u);
    EXPECT_EQ(v.current_handle, get_texture_chain_storage(v)[0]);
    GLuint t1 = GLuint(get_texture_chain_storage(v)[1]);
    EXPECT_EQ(parameter(GL_TEXTURE_3D, t1, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(parameter(GL_TEXTURE_3D, t1, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    for (GLenum wrap : {GL_TEXTURE_WRAP_R, GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T})
        EXPECT_EQ(parameter(GL_TEXTURE_3D, t1, wrap), GL_CLAMP_TO_BORDER);
    char label[64] = {};
    gl::glGetObjectLabel(GL_TEXTURE, t1, sizeof label, nullptr, label);
    EXPECT_STREQ(label, "CNS Texture: \"Velocity\" 1");
    delete_texture_chain(v);

    Texture_Swap_Chain r = make_texture_chain(TN::Render, IF::RGBA32F, 4, 4, 0, false, AM::Mirrored, false, 1);
    EXPECT_EQ(r.data_size, 256);   // the missing depth counts as 1
    EXPECT_EQ(parameter(GL_TEXTURE_2D, GLuint(r.current_handle), GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(parameter(GL_TEXTURE_2D, GLuint(r.current_handle), GL_TEXTURE_WRAP_T), GL_MIRRORED_REPEAT);
    delete_texture_chain(r);
}

TEST(TextureChain, UploadClearCopyAndDelete) {
    REQUIRE_GL();
    auto ctx = sim_test::make_context();
    Texture_Swap_Chain& a = ctx->textures[size_t(TN::Pressure)];
    Texture_Swap_Chain& b = ctx->textures[size_t(TN::X1)];
    a = make_texture_chain(TN::Pressure, IF::R32F, 4, 4, 2, false, AM::Clamp, false, 2);
    b = make_texture_chain(TN::X1, IF::R32F, 4, 4, 2, false, AM::Clamp, false, 2);
    float data[32];
    for (int i = 0; i < 32; i++) data[i] = float(i) + 0.5f;
    upload_texture_chain(*ctx, a, 0, 4, 4, 2, data);
    auto read = [](const Texture_Swap_Chain& c, int64_t slot) {
        return sim_test::read_texture_floats(GL_TEXTURE_3D, GLuint(get_texture_chain_handle(c, slot)), GL_RED, 32);
    };
    EXPECT_EQ(read(a, 0), std::vector<float>(data, data + 32));

    copy_texture_chain(*ctx, TN::Pressure, 0, TN::X1, 1);
    EXPECT_EQ(read(b, 1), std::vector<float>(data, data + 32));

    clear_texture_chain(a, 0);
    EXPECT_EQ(read(a, 0), std::vector<float>(32, 0.0f));
    EXPECT_EQ(read(b, 1), std::vector<float>(data, data + 32));

    // Replacing one row (layer) of a 1D array texture.
    Texture_Swap_Chain rows = make_texture_chain(TN::Curve_Array_Texture, IF::R32F, 4, 3, 0, true, AM::Clamp, true, 1);
    clear_texture_chain(rows, 0);
    float row[4] = {1, 2, 3, 4};
    upload_texture_chain(*ctx, rows, 1, 4, 1, 0, row);
    auto all = sim_test::read_texture_floats(GL_TEXTURE_1D_ARRAY, GLuint(rows.current_handle), GL_RED, 12);
    EXPECT_EQ(all, (std::vector<float>{0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0}));
    delete_texture_chain(rows);

    GLuint first = GLuint(get_texture_chain_storage(a)[0]);
    delete_texture_chain(a);
    EXPECT_FALSE(gl::glIsTexture(first));
    EXPECT_EQ(a.current_handle, 0u);
    EXPECT_EQ(a.w, 0u);
    EXPECT_EQ(get_texture_chain_storage(a)[0], first);   // the names stay in the storage
    delete_texture_chain(a);                              // a second delete does nothing
    delete_texture_chain(b);
}

// A clear zeros every texel of the level whatever the texture's format, shape
// and odd row sizes, and leaves the unpack state it was given as it was.
TEST(TextureChain, ClearZerosEveryTexelAndKeepsTheUnpackState) {
    REQUIRE_GL();
    auto ctx = sim_test::make_context();
    struct Case {
        const char* name;
        IF internal;
        uint32_t w, h, d;
        bool layered;
        GLenum target;
    };
    const Case cases[] = {{"RGBA32F 2D, 5 x 3", IF::RGBA32F, 5, 3, 0, false, GL_TEXTURE_2D},
                          {"RGB8 2D, rows of 9 bytes", IF::RGB8, 3, 3, 0, false, GL_TEXTURE_2D},
                          {"R8UI 3D", IF::R8UI, 3, 2, 2, false, GL_TEXTURE_3D},
                          {"RGBA16F 2D array", IF::RGBA16F, 2, 2, 3, true, GL_TEXTURE_2D_ARRAY},
                          {"R32F 1D array", IF::R32F, 7, 3, 0, true, GL_TEXTURE_1D_ARRAY}};
    GLuint unpack = 0;
    gl::glCreateBuffers(1, &unpack);
    gl::glNamedBufferData(unpack, 64, nullptr, GL_STATIC_DRAW);
    for (const Case& c : cases) {
        Texture_Swap_Chain t = make_texture_chain(TN::X1, c.internal, c.w, c.h, c.d, false, AM::Clamp, c.layered, 1);
        ASSERT_EQ(gl_target(t.target), c.target) << c.name;
        const GLuint handle = GLuint(t.current_handle);
        const unsigned char ones[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
        gl::glClearTexImage(handle, 0, gl_format(t.format), gl_type(t.type), ones);
        // Unpack state a clear must neither use nor change.
        gl::glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpack);
        gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
        gl::glPixelStorei(GL_UNPACK_ROW_LENGTH, 2);
        gl::glPixelStorei(GL_UNPACK_SKIP_PIXELS, 1);
        clear_texture_chain(t, 0);
        GLint binding = 0, alignment = 0, row_length = 0, skip = 0;
        gl::glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &binding);
        gl::glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        gl::glGetIntegerv(GL_UNPACK_ROW_LENGTH, &row_length);
        gl::glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &skip);
        EXPECT_EQ(binding, GLint(unpack)) << c.name;
        EXPECT_EQ(alignment, 8) << c.name;
        EXPECT_EQ(row_length, 2) << c.name;
        EXPECT_EQ(skip, 1) << c.name;
        gl::glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl::glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        gl::glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);

        const size_t bytes =
            size_t(format_to_components(t.format) * type_to_size(t.type)) * c.w * c.h * std::max<uint32_t>(c.d, 1);
        std::vector<unsigned char> out(bytes + 64, 9);
        gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
        gl::glGetTextureImage(handle, 0, gl_format(t.format), gl_type(t.type), GLsizei(out.size()), out.data());
        gl::glPixelStorei(GL_PACK_ALIGNMENT, 4);
        EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + ptrdiff_t(bytes)),
                  std::vector<unsigned char>(bytes, 0))
            << c.name;
        delete_texture_chain(t);
    }
    gl::glDeleteBuffers(1, &unpack);
}

TEST(TextureChain, BindingAsTextureAndImage) {
    REQUIRE_GL();
    auto ctx = sim_test::make_context();
    Texture_Swap_Chain& v = ctx->textures[size_t(TN::Divergence)];
    v = make_texture_chain(TN::Divergence, IF::R32F, 4, 4, 4, false, AM::Clamp, false, 2);

    bind_texture(*ctx, TN::Divergence, 5, 1);
    GLint active = 0, bound = 0;
    gl::glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    gl::glGetIntegerv(GL_TEXTURE_BINDING_3D, &bound);
    EXPECT_EQ(active, GL_TEXTURE0 + 5);
    EXPECT_EQ(GLuint(bound), GLuint(get_texture_chain_handle(v, 1)));

    // Invalid binds nothing.
    gl::glActiveTexture(GL_TEXTURE0 + 2);
    bind_texture(*ctx, TN::Invalid, 7, 0);
    gl::glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0 + 2);

    bind_image(*ctx, TN::Divergence, 3, 1);
    GLint image = 0, layered = 0, access = 0, format = 0;
    gl::glGetIntegeri_v(GL_IMAGE_BINDING_NAME, 3, &image);
    gl::glGetIntegeri_v(GL_IMAGE_BINDING_LAYERED, 3, &layered);
    gl::glGetIntegeri_v(GL_IMAGE_BINDING_ACCESS, 3, &access);
    gl::glGetIntegeri_v(GL_IMAGE_BINDING_FORMAT, 3, &format);
    EXPECT_EQ(GLuint(image), GLuint(get_texture_chain_handle(v, 1)));
    EXPECT_EQ(layered, GL_TRUE);
    EXPECT_EQ(access, GL_READ_WRITE);  // passes load what they store, too
    EXPECT_EQ(format, GL_R32F);

    // A compute pass writes slot 1 through the image; the chain then advances.
    sim_test::Source_Table t;
    t.add("shaders/Tests/cs_fill.glsl",
          "#version 440 core\nlayout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;\n"
          "layout(r32f, binding = 3) writeonly uniform image3D dst;\nuniform float value;\n"
          "void main() { ivec3 p = ivec3(gl_GlobalInvocationID);"
          " imageStore(dst, p, vec4(value + float(p.x + 4 * p.y + 16 * p.z))); }\n")
        .install();
    Program_Compute fill;
    fill.filename_compute = "shaders/Tests/cs_fill.glsl";
    ctx->programs[size_t(Program_Type::Init)] = fill;
    init_programs(*ctx, false);
    use_program(*ctx, Program_Type::Init);
    gl::glUniform1f(std::get<Program_Compute>(ctx->programs[size_t(Program_Type::Init)]).uniforms.at("value").location, 0.25f);
    dispatch_compute(std::get<Program_Compute>(ctx->programs[size_t(Program_Type::Init)]), v.w, v.h, v.d);
    gl::glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    rotate_texture_chain(v);
    auto values = sim_test::read_texture_floats(GL_TEXTURE_3D, GLuint(v.current_handle), GL_RED, 64);
    for (int i = 0; i < 64; i++) EXPECT_FLOAT_EQ(values[size_t(i)], 0.25f + float(i)) << i;
    fini_programs(*ctx);
    delete_texture_chain(v);
}

namespace {

GLuint bound_3d(int unit) {
    GLint previous = 0, bound = 0;
    gl::glGetIntegerv(GL_ACTIVE_TEXTURE, &previous);
    gl::glActiveTexture(GL_TEXTURE0 + unsigned(unit));
    gl::glGetIntegerv(GL_TEXTURE_BINDING_3D, &bound);
    gl::glActiveTexture(GLenum(previous));
    return GLuint(bound);
}

GLuint image_name(int unit) {
    GLint name = 0;
    gl::glGetIntegeri_v(GL_IMAGE_BINDING_NAME, GLuint(unit), &name);
    return GLuint(name);
}

}  // namespace

// The caches skip a bind of the handle a unit already holds, so a binding
// changed behind them stays as it is until they are emptied; the writes that
// work on the texture bound to unit 0 bind it whatever the caches hold.
TEST(TextureChain, BindCachesSkipRepeatedBindsButNeverAWrite) {
    REQUIRE_GL();
    auto ctx = sim_test::make_context();
    Texture_Swap_Chain& v = ctx->textures[size_t(TN::Divergence)];
    v = make_texture_chain(TN::Divergence, IF::R32F, 4, 4, 4, false, AM::Clamp, false, 2);
    const GLuint slot0 = GLuint(get_texture_chain_handle(v, 0)), slot1 = GLuint(get_texture_chain_handle(v, 1));

    bind_texture(*ctx, TN::Divergence, 5, 0);
    EXPECT_EQ(bound_3d(5), slot0);
    gl::glActiveTexture(GL_TEXTURE5);
    gl::glBindTexture(GL_TEXTURE_3D, 0);   // behind the cache
    gl::glActiveTexture(GL_TEXTURE1);
    bind_texture(*ctx, TN::Divergence, 5, 0);
    GLint active = 0;
    gl::glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE1);        // skipped: nothing was touched
    EXPECT_EQ(bound_3d(5), 0u);
    bind_texture(*ctx, TN::Divergence, 5, 1);
    EXPECT_EQ(bound_3d(5), slot1);
    forget_bound_textures(*ctx);
    gl::glActiveTexture(GL_TEXTURE5);
    gl::glBindTexture(GL_TEXTURE_3D, 0);
    bind_texture(*ctx, TN::Divergence, 5, 1);
    EXPECT_EQ(bound_3d(5), slot1);

    bind_image(*ctx, TN::Divergence, 3, 0);
    EXPECT_EQ(image_name(3), slot0);
    gl::glBindImageTexture(3, 0, 0, GL_TRUE, 0, GL_WRITE_ONLY, GL_R32F);
    bind_image(*ctx, TN::Divergence, 3, 0);
    EXPECT_EQ(image_name(3), 0u);
    forget_bound_textures(*ctx);
    bind_image(*ctx, TN::Divergence, 3, 0);
    EXPECT_EQ(image_name(3), slot0);

    // Slot 0 is on unit 0 as far as the cache knows, another unit is active:
    // the upload still lands in slot 0 and leaves that unit's texture alone.
    bind_texture(*ctx, TN::Divergence, 0, 0);
    bind_texture(*ctx, TN::Divergence, 4, 1);
    float data[64];
    for (int i = 0; i < 64; i++) data[i] = float(i) * 0.5f;
    upload_texture_chain(*ctx, v, 0, 4, 4, 4, data);
    EXPECT_EQ(sim_test::read_texture_floats(GL_TEXTURE_3D, slot0, GL_RED, 64), std::vector<float>(data, data + 64));
    EXPECT_EQ(sim_test::read_texture_floats(GL_TEXTURE_3D, slot1, GL_RED, 64), std::vector<float>(64, 0.0f));
    EXPECT_EQ(bound_3d(4), slot1);
    delete_texture_chain(v);
}

// A pass's own texture bound on a unit the cache holds a chain for: the
// chain's next bind there reaches GL.
TEST(TextureChain, AnOwnTextureBoundOverACachedChainIsReplacedByTheChainsNextBind) {
    REQUIRE_GL();
    auto ctx = sim_test::make_context();
    Texture_Swap_Chain& v = ctx->textures[size_t(TN::Divergence)];
    v = make_texture_chain(TN::Divergence, IF::R32F, 4, 4, 4, false, AM::Clamp, false, 1);
    GLuint own = 0;
    gl::glCreateTextures(GL_TEXTURE_3D, 1, &own);
    gl::glTextureStorage3D(own, 1, GL_R32F, 2, 2, 2);
    bind_texture(*ctx, TN::Divergence, 6, 0);
    bind_texture_handle(*ctx, 6, own);
    EXPECT_EQ(bound_3d(6), own);
    bind_texture(*ctx, TN::Divergence, 6, 0);
    EXPECT_EQ(bound_3d(6), GLuint(v.current_handle));
    // Bound again while the cache holds it: skipped, as a chain's bind is.
    bind_texture_handle(*ctx, 6, own);
    gl::glBindTextureUnit(6, 0);
    bind_texture_handle(*ctx, 6, own);
    EXPECT_EQ(bound_3d(6), 0u);
    gl::glDeleteTextures(1, &own);
    delete_texture_chain(v);
}

// GL names the next texture after one just deleted: a chain deleted and made
// again (an export's capture target, a new backplate) comes back under the
// names the caches still hold, unbound. Its next bind must reach GL, as a
// texture and as an image.
TEST(TextureChain, ChainMadeAgainUnderAReusedNameIsBound) {
    // The drivers of real GPUs give a deleted texture's name to the next one
    // made; Mesa does so when asked before its context is made (each test
    // runs in a process of its own under CTest).
    setenv("force_gl_names_reuse", "true", 0);
    REQUIRE_GL();
    auto ctx = sim_test::make_context();
    Texture_Swap_Chain& v = ctx->textures[size_t(TN::Divergence)];
    v = make_texture_chain(TN::Divergence, IF::R32F, 4, 4, 4, false, AM::Clamp, false, 1);
    const GLuint first = GLuint(v.current_handle);
    bind_texture(*ctx, TN::Divergence, 6, 0);
    bind_image(*ctx, TN::Divergence, 2, 0);
    ASSERT_EQ(bound_3d(6), first);
    ASSERT_EQ(image_name(2), first);

    delete_texture_chain(v);   // GL unbinds a deleted texture everywhere
    EXPECT_EQ(bound_3d(6), 0u);
    EXPECT_EQ(image_name(2), 0u);
    v = make_texture_chain(TN::Divergence, IF::R32F, 4, 4, 4, false, AM::Clamp, false, 1);
    if (GLuint(v.current_handle) != first) GTEST_SKIP() << "the driver does not hand the name out again";
    bind_texture(*ctx, TN::Divergence, 6, 0);
    bind_image(*ctx, TN::Divergence, 2, 0);
    EXPECT_EQ(bound_3d(6), first);
    EXPECT_EQ(image_name(2), first);

    // The caches hold the new texture again: a repeated bind is skipped.
    gl::glActiveTexture(GL_TEXTURE6);
    gl::glBindTexture(GL_TEXTURE_3D, 0);
    gl::glActiveTexture(GL_TEXTURE0);
    bind_texture(*ctx, TN::Divergence, 6, 0);
    EXPECT_EQ(bound_3d(6), 0u);
    delete_texture_chain(v);
}

TEST(TextureChain, ChangeSize) {
    REQUIRE_GL();
    auto ctx = sim_test::make_context();
    Texture_Swap_Chain& v = ctx->textures[size_t(TN::Velocity)];
    v = make_texture_chain(TN::Velocity, IF::RGBA16F, 8, 8, 8, true, AM::Clamp, false, 3);
    rotate_texture_chain(v);
    {
        sim_test::Log_Capture log;
        EXPECT_FALSE(texture_change_size(*ctx, TN::Velocity, 8, 8, 8, CINDROVA_HERE));
        EXPECT_TRUE(log.lines.empty());
    }
    sim_test::Log_Capture log;
    EXPECT_TRUE(texture_change_size(*ctx, TN::Velocity, 16, 12, 4, CINDROVA_HERE));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].level, Log_Level::Debug);
    EXPECT_TRUE(log.lines[0].text.starts_with("Changing Velocity from 8 8 8 to 16 12 4 from ")) << log.lines[0].text;
    EXPECT_EQ(v.data_size, 3 * 16 * 12 * 4 * 4 * 2);
    for (Handle h : get_texture_chain_storage(v)) {
        EXPECT_EQ(level0(GL_TEXTURE_3D, GLuint(h), GL_TEXTURE_WIDTH), 16);
        EXPECT_EQ(level0(GL_TEXTURE_3D, GLuint(h), GL_TEXTURE_HEIGHT), 12);
        EXPECT_EQ(level0(GL_TEXTURE_3D, GLuint(h), GL_TEXTURE_DEPTH), 4);
        EXPECT_EQ(parameter(GL_TEXTURE_3D, GLuint(h), GL_TEXTURE_WRAP_R), GL_CLAMP_TO_EDGE);   // kept
    }
    delete_texture_chain(v);
}

TEST(TextureChain, BloomAndTranslucencyTargets) {
    REQUIRE_GL();
    auto ctx = sim_test::make_context();
    for (int k = 0; k < 6; k++) {
        TN name = TN(int(TN::Render_Bloom0) + k);
        ctx->textures[size_t(name)] = make_texture_chain(name, IF::RGBA32F, 4, 4, 0, true, AM::Clamp, false, 2);
    }
    struct Case {
        int64_t w, h;
        uint32_t sizes[6][2];
    };
    const Case cases[] = {
        {1920, 1080, {{960, 540}, {480, 270}, {240, 135}, {120, 67}, {60, 33}, {30, 16}}},
        {100, 60, {{50, 30}, {25, 15}, {12, 7}, {6, 4}, {4, 4}, {4, 4}}},
    };
    for (const Case& c : cases) {
        ctx->sim_ctx.render_size[0] = c.w;
        ctx->sim_ctx.render_size[1] = c.h;
        resize_bloom_textures(*ctx);
        for (int k = 0; k < 6; k++) {
            const Texture_Swap_Chain& b = ctx->textures[size_t(int(TN::Render_Bloom0) + k)];
            EXPECT_EQ(b.w, c.sizes[k][0]) << c.w << " level " << k;
            EXPECT_EQ(b.h, c.sizes[k][1]) << c.w << " level " << k;
            EXPECT_EQ(level0(GL_TEXTURE_2D, GLuint(get_texture_chain_handle(b, 1)), GL_TEXTURE_WIDTH), GLint(c.sizes[k][0]));
        }
    }

    ctx->textures[size_t(TN::Render_Particles)] =
        make_texture_chain(TN::Render_Particles, IF::RGBA32F, 4, 4, 0, false, AM::Clamp, false, 2);
    ctx->textures[size_t(TN::Render_Particles_Occl)] =
        make_texture_chain(TN::Render_Particles_Occl, IF::RGBA16F, 4, 4, 0, false, AM::Clamp, false, 4);
    ctx->sim_ctx.ssbo_soit_volume = create_storage_buffer(64);
    auto buffer_size = [&] {
        GLint64 size = 0;
        gl::glGetNamedBufferParameteri64v(ctx->sim_ctx.ssbo_soit_volume, GL_BUFFER_SIZE, &size);
        return size;
    };
    resize_SOIT_textures(*ctx, 64, 32);   // no particles: stays 4 x 4
    EXPECT_EQ(ctx->textures[size_t(TN::Render_Particles)].w, 4u);
    ctx->textures[size_t(TN::Render_Particles)].w = 5;   // force the buffer to be made again
    resize_SOIT_textures(*ctx, 64, 32);
    EXPECT_EQ(buffer_size(), 544);

    ctx->sim_ctx.particles_data.has_particles = true;
    ctx->sim_ctx.particles_data.main_rendering_mode = Main_Rendering_Mode::Hybrid_Experimental;
    ctx->gpu_particles_ctx.compact_particle_count = 10;
    resize_SOIT_textures(*ctx, 64, 32);
    EXPECT_EQ(ctx->textures[size_t(TN::Render_Particles)].w, 64u);
    EXPECT_EQ(ctx->textures[size_t(TN::Render_Particles_Occl)].h, 32u);
    EXPECT_EQ(buffer_size(), (64 * 32 * 32) / 64 * 68);
    EXPECT_EQ(sim_test::read_buffer(ctx->sim_ctx.ssbo_soit_volume, 64), std::vector<uint8_t>(64, 0));

    for (auto& chain : ctx->textures) delete_texture_chain(chain);
    gl::glDeleteBuffers(1, &ctx->sim_ctx.ssbo_soit_volume);
}
