// The overlay programs: the source hash, the choice between built-in text
// and files, hot reload and the failure paths, checked by drawing.
#include "cindrova2/shader/render.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "base/gl/gl.h"
#include "base/log.h"
#include "testing/headless_gl.h"

namespace {

namespace fs = std::filesystem;

TEST(Shader_Hash, IsFnv1MultiplyThenXor) {
    const struct {
        const char* text;
        uint64_t hash;
    } cases[] = {
        {"", 0xcbf29ce484222325ull},
        {"a", 0xaf63bd4c8601b7beull},        // FNV-1a would give 0xaf63dc4c8601ec8c
        {"foobar", 0x340d8765a4dda9c2ull},
    };
    for (const auto& c : cases) EXPECT_EQ(shader::fnv1_64(c.text), c.hash) << c.text;
}

const char* vertex_text = R"(#version 450 core
void main() {
    vec2 p = 3.0 * vec2(gl_VertexID % 2, gl_VertexID / 2);
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
})";

std::string fragment_text(const char* color) {
    return std::string("#version 450 core\nout vec4 c;\nuniform float unused_here;\nvoid main() { c = vec4(") + color +
           "); }\n";
}

void write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Draws a full-screen triangle with the program into a 4 x 4 target and
// reads one pixel back; the target is cleared to (0, 0, 0, 0) first.
class Shader_Program : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!cindrova_testing::shared_gl(&why)) GTEST_SKIP() << why;
        dir_ = fs::temp_directory_path() / ("overlay_shader_test_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        vs_ = (dir_ / "t_vs.glsl").string();
        fs_ = (dir_ / "t_fs.glsl").string();
        gl::glGenTextures(1, &texture_);
        gl::glBindTexture(GL_TEXTURE_2D, texture_);
        gl::glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4);
        gl::glGenFramebuffers(1, &framebuffer_);
        gl::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        gl::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        gl::glGenVertexArrays(1, &vao_);
    }
    void TearDown() override {
        if (vao_) gl::glDeleteVertexArrays(1, &vao_);
        if (framebuffer_) gl::glDeleteFramebuffers(1, &framebuffer_);
        if (texture_) gl::glDeleteTextures(1, &texture_);
        gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::array<uint8_t, 4> draw(const shader::Render_Program* p) {
        gl::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        gl::glViewport(0, 0, 4, 4);
        gl::glDisable(GL_BLEND);
        gl::glDisable(GL_DEPTH_TEST);
        gl::glClearColor(0, 0, 0, 0);
        gl::glClear(GL_COLOR_BUFFER_BIT);
        if (p->handle) {
            gl::glUseProgram(p->handle);
            gl::glBindVertexArray(vao_);
            gl::glDrawArrays(GL_TRIANGLES, 0, 3);
            gl::glBindVertexArray(0);
            gl::glUseProgram(0);
        }
        std::array<uint8_t, 4> px{};
        gl::glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return px;
    }
    // Rewrites a file so that its last-write time surely differs.
    void rewrite(const std::string& path, const std::string& text) {
        const auto before = fs::last_write_time(path);
        write(path, text);
        if (fs::last_write_time(path) == before) fs::last_write_time(path, before + std::chrono::seconds(1));
    }
    fs::path dir_;
    std::string vs_, fs_;
    uint32_t texture_ = 0, framebuffer_ = 0, vao_ = 0;
};

using Program_Ptr = std::unique_ptr<shader::Render_Program, void (*)(shader::Render_Program*)>;
Program_Ptr create(std::string_view v, std::string_view f, std::string_view pv, std::string_view pf) {
    return Program_Ptr(shader::render_program_create(v, f, pv, pf), shader::render_program_destroy);
}

std::vector<std::string> warnings, infos;
void keep_warnings(void*, base::Log_Level level, std::string_view message, const base::Source_Location&) {
    if (level >= base::Log_Level::Warning) warnings.emplace_back(message);
    if (level == base::Log_Level::Info) infos.emplace_back(message);
}

TEST_F(Shader_Program, FilesThatDifferReplaceTheBuiltInTexts) {
    const std::string red = fragment_text("1, 0, 0, 1"), green = fragment_text("0, 1, 0, 1");
    struct Case {
        const char* name;
        bool files;
        std::string file_fragment;
        std::array<uint8_t, 4> drawn;
        bool hot_reload;
        const char* said;  // the info line of the comparison, empty when none
    } cases[] = {
        {"no files: built-in text, no reload", false, "", {255, 0, 0, 255}, false, ""},
        {"same content: built-in text, reload on", true, red, {255, 0, 0, 255}, true, "changed, but content the same."},
        {"other content: the files win", true, green, {0, 255, 0, 255}, true, "changed, and content changed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(vs_);
        fs::remove(fs_);
        if (c.files) {
            write(vs_, vertex_text);
            write(fs_, c.file_fragment);
        }
        // Files missing (a run away from the source tree) are nothing to warn about.
        warnings.clear();
        infos.clear();
        const base::Logger previous = base::set_context_logger({keep_warnings, nullptr});
        Program_Ptr p = create(vertex_text, red, vs_, fs_);
        base::set_context_logger(previous);
        EXPECT_EQ(warnings, std::vector<std::string>{});
        const std::vector<std::string> said =
            *c.said ? std::vector<std::string>{"Timestamp [" + vs_ + ", " + fs_ + "] " + c.said}
                    : std::vector<std::string>{};
        EXPECT_EQ(infos, said);
        ASSERT_NE(p->handle, 0u);
        EXPECT_EQ(draw(p.get()), c.drawn);
        EXPECT_EQ(p->timestamps_valid, c.hot_reload);
        EXPECT_EQ(p->hash_fragment, shader::fnv1_64(p->source_fragment));
        EXPECT_EQ(p->filename_vertex, vs_);
    }
    // Empty paths: no file handling at all.
    Program_Ptr p = create(vertex_text, red, "", "");
    EXPECT_FALSE(p->timestamps_valid);
    EXPECT_EQ(draw(p.get()), (std::array<uint8_t, 4>{255, 0, 0, 255}));
}

TEST_F(Shader_Program, AChangedFileIsRecompiledAndABrokenOneKeepsTheLastGoodProgram) {
    const std::string red = fragment_text("1, 0, 0, 1");
    write(vs_, vertex_text);
    write(fs_, red);
    Program_Ptr p = create(vertex_text, red, vs_, fs_);
    ASSERT_TRUE(p->timestamps_valid);
    const uint32_t first = p->handle;
    // Nothing changed: no recompile.
    shader::render_program_update(p.get());
    EXPECT_EQ(p->handle, first);
    // A new time with the same content: still no recompile.
    rewrite(fs_, red);
    shader::render_program_update(p.get());
    EXPECT_EQ(p->handle, first);
    // Only the fragment file edited: recompiled, and it draws the new colour.
    rewrite(fs_, fragment_text("0, 0, 1, 1"));
    shader::render_program_update(p.get());
    EXPECT_NE(p->handle, 0u);
    EXPECT_EQ(draw(p.get()), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    const uint32_t good = p->handle;
    // A syntax error: the broken text is held, the last good program draws on.
    rewrite(fs_, "#version 450 core\nvoid main() { this is not glsl }\n");
    shader::render_program_update(p.get());
    EXPECT_EQ(p->handle, good);
    EXPECT_EQ(p->hash_fragment, shader::fnv1_64(p->source_fragment));
    EXPECT_FALSE(shader::last_compile_log().empty());
    EXPECT_EQ(draw(p.get()), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    // The file goes away: polling stops for good, the program stays usable.
    fs::remove(fs_);
    shader::render_program_update(p.get());
    EXPECT_FALSE(p->timestamps_valid);
    write(fs_, fragment_text("0, 1, 0, 1"));
    shader::render_program_update(p.get());
    EXPECT_EQ(draw(p.get()), (std::array<uint8_t, 4>{0, 0, 255, 255}));
}

// One text compiled for one of its uses: the lines go after "#version" (a
// line before it would not compile), and a reload of the edited file keeps them.
TEST_F(Shader_Program, FragmentDefinesFollowTheVersionLineAndOutliveAReload) {
    const auto chosen = [](const char* first, const char* second) {
        return std::string("  #version 450 core\nout vec4 c;\nvoid main() {\n#if USE == 2\n    c = vec4(") + second +
               ");\n#else\n    c = vec4(" + first + ");\n#endif\n}\n";
    };
    const std::string text = chosen("1, 0, 0, 1", "0, 1, 0, 1");
    write(vs_, vertex_text);
    write(fs_, text);
    const struct {
        const char* defines;
        std::array<uint8_t, 4> drawn, reloaded;
    } cases[] = {
        {"", {255, 0, 0, 255}, {0, 0, 255, 255}},
        {"#define USE 2", {0, 255, 0, 255}, {255, 255, 255, 255}},
        {"#define A 1\n#define USE 2\n", {0, 255, 0, 255}, {255, 255, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.defines);
        rewrite(fs_, text);
        Program_Ptr p(shader::render_program_create(vertex_text, text, vs_, fs_, {}, c.defines),
                      shader::render_program_destroy);
        ASSERT_NE(p->handle, 0u);
        EXPECT_EQ(draw(p.get()), c.drawn);
        rewrite(fs_, chosen("0, 0, 1, 1", "1, 1, 1, 1"));
        shader::render_program_update(p.get());
        ASSERT_NE(p->handle, 0u);
        EXPECT_EQ(draw(p.get()), c.reloaded);
    }
    // A text without a version line gets the lines first.
    Program_Ptr p(shader::render_program_create(vertex_text, "out vec4 c;\nvoid main() { c = vec4(1); }\n", "", "", {},
                                                "#version 450 core\n"),
                  shader::render_program_destroy);
    ASSERT_NE(p->handle, 0u);
    EXPECT_EQ(draw(p.get()), (std::array<uint8_t, 4>{255, 255, 255, 255}));
}

TEST_F(Shader_Program, AFailedCompileLeavesHandleZeroAndDrawsNothing) {
    const struct {
        const char* name;
        std::string vertex, fragment;
    } cases[] = {
        {"vertex stage", "#version 450 core\nvoid main() { gl_Position = nope; }\n", fragment_text("1, 1, 1, 1")},
        {"fragment stage", vertex_text, "#version 450 core\nout vec4 c;\nvoid main() { c = vec3(1); }\n"},
        {"link", vertex_text, "#version 450 core\nout vec4 c;\nvec4 f();\nvoid main() { c = f(); }\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Program_Ptr p = create(c.vertex, c.fragment, (dir_ / "missing_vs.glsl").string(), (dir_ / "missing_fs.glsl").string());
        EXPECT_EQ(p->handle, 0u);
        EXPECT_FALSE(p->timestamps_valid);  // missing files: hot reload off
        EXPECT_EQ(shader::get_loc(p.get(), "unused_here"), -1);
        EXPECT_EQ(draw(p.get()), (std::array<uint8_t, 4>{0, 0, 0, 0}));
    }
    EXPECT_FALSE(shader::last_link_log().empty());
}

TEST_F(Shader_Program, UniformLocationsAreCachedMissesIncluded) {
    const std::string text = "#version 450 core\nout vec4 c;\nuniform vec4 tint;\nvoid main() { c = tint; }\n";
    Program_Ptr p = create(vertex_text, text, "", "");
    ASSERT_NE(p->handle, 0u);
    const int32_t tint = shader::get_loc(p.get(), "tint");
    EXPECT_GE(tint, 0);
    EXPECT_EQ(shader::get_loc(p.get(), "no_such_uniform"), -1);
    EXPECT_EQ(p->uniforms.size(), 2u);
    EXPECT_EQ(p->uniforms.at("no_such_uniform"), -1);
    EXPECT_EQ(shader::get_loc(p.get(), "tint"), tint);
    gl::glProgramUniform4f(p->handle, tint, 0, 1, 0, 1);
    EXPECT_EQ(draw(p.get()), (std::array<uint8_t, 4>{0, 255, 0, 255}));
}

// A fragment text whose colour comes from an included helper, which itself
// includes the shared constant; the constant is included by both, and a
// second definition of it would not compile.
TEST_F(Shader_Program, IncludesComeFromTheLibraryOrTheirFileAndAnEditedIncludeRecompiles) {
    const std::string helper = (dir_ / "helper.glinc").string(), shared = (dir_ / "shared.glinc").string();
    const std::string helper_text = "#version 450 core\n#include \"" + shared + "\"\nvec4 tint() { return vec4(RED, 0, 0, 1); }\n";
    const std::string shared_text = "const float RED = 1.0;\n";
    const base::Embedded_File library[] = {
        {helper.c_str(), reinterpret_cast<const unsigned char*>(helper_text.c_str()), helper_text.size()},
        {shared.c_str(), reinterpret_cast<const unsigned char*>(shared_text.c_str()), shared_text.size()},
    };
    const std::string fragment = "#version 450 core\n#include \"" + shared + "\"\n#include \"" + helper +
                                 "\"\nout vec4 c;\nvoid main() { c = tint(); }\n";
    write(vs_, vertex_text);
    write(fs_, fragment);
    {
        SCOPED_TRACE("no include files, no library: nothing to compile");
        Program_Ptr p = create(vertex_text, fragment, vs_, fs_);
        EXPECT_EQ(p->handle, 0u);
    }
    // Built-in includes: drawn red; the includes are polled once their files exist.
    Program_Ptr p(shader::render_program_create(vertex_text, fragment, vs_, fs_, library), shader::render_program_destroy);
    ASSERT_NE(p->handle, 0u);
    EXPECT_EQ(draw(p.get()), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    ASSERT_EQ(p->includes.size(), 2u);
    EXPECT_EQ(p->includes[0].filename, shared);
    EXPECT_EQ(p->includes[1].filename, helper);
    const uint32_t first = p->handle;
    shader::render_program_update(p.get());
    EXPECT_EQ(p->handle, first);
    struct Step {
        const char* name;
        std::string shared_file;   // written to the shared include's path; empty: removed
        bool recompiled;
        std::array<uint8_t, 4> drawn;
    } steps[] = {
        {"the file appears with the built-in text: no recompile", shared_text, false, {255, 0, 0, 255}},
        {"the nested include edited: recompiled", "const float RED = 0.0;\n", true, {0, 0, 0, 255}},
        {"a broken include keeps the last good program", "const float RED = ;\n", false, {0, 0, 0, 255}},
        {"mended again", "const float RED = 0.5;\n", true, {128, 0, 0, 255}},
        {"the file goes: the library's text again", "", true, {255, 0, 0, 255}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const uint32_t before = p->handle;
        if (s.shared_file.empty()) fs::remove(shared);
        else if (fs::exists(shared)) rewrite(shared, s.shared_file);
        else write(shared, s.shared_file);
        shader::render_program_update(p.get());
        EXPECT_EQ(p->handle != before, s.recompiled);
        EXPECT_EQ(draw(p.get()), s.drawn);
        EXPECT_TRUE(p->timestamps_valid);
    }
    // The program files themselves are still polled.
    rewrite(fs_, "#version 450 core\nout vec4 c;\nvoid main() { c = vec4(0, 1, 0, 1); }\n");
    shader::render_program_update(p.get());
    EXPECT_EQ(draw(p.get()), (std::array<uint8_t, 4>{0, 255, 0, 255}));
    EXPECT_TRUE(p->includes.empty());
}

}  // namespace
