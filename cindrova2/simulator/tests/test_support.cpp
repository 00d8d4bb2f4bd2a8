#include "test_support.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include "base/gl/gl.h"
#include "cindrova2/simulator/program_table_data.h"
#include "cindrova2/simulator/shader_preprocess.h"
#include "testing/headless_gl.h"

extern const base::Embedded_File cindrova_test_shaders_files[];
extern const size_t cindrova_test_shaders_file_count;

namespace sim_test {

using namespace cindrova_simulator;

bool have_gl() { return cindrova_testing::shared_gl() != nullptr; }

Source_Table& Source_Table::add(std::string name, std::string text) {
    const std::string& n = strings_.emplace_back(std::move(name));
    const std::string& t = strings_.emplace_back(std::move(text));
    rows_.push_back({n.c_str(), reinterpret_cast<const unsigned char*>(t.data()), t.size()});
    return *this;
}

Source_Table& Source_Table::add_test_files() {
    for (size_t i = 0; i < cindrova_test_shaders_file_count; i++) rows_.push_back(cindrova_test_shaders_files[i]);
    return *this;
}

Source_Table& Source_Table::add_builtin() {
    for (const base::Embedded_File& f : builtin_shader_sources()) rows_.push_back(f);
    return *this;
}

namespace {
const uint32_t local_sizes[PROGRAM_TYPE_COUNT][3] = {
#include "program_local_sizes.inc"
};
}  // namespace

const uint32_t* expected_local_size(Program_Type type) { return local_sizes[size_t(type)]; }

Source_Table& Source_Table::add_program_stubs() {
    std::vector<std::string> seen;
    for (int i = 0; i < PROGRAM_TYPE_COUNT; i++) {
        const Program_Row& row = program_rows[i];
        if (row.tag == 1) {
            if (std::find(seen.begin(), seen.end(), row.file0) != seen.end()) continue;
            seen.push_back(row.file0);
            const uint32_t* ls = local_sizes[i];
            add(row.file0, base::format("#version 440 core\n"
                                        "layout(local_size_x = %u, local_size_y = %u, local_size_z = %u) in;\n"
                                        "void main() {}\n",
                                        ls[0], ls[1], ls[2]));
        } else if (row.tag == 2) {
            add(row.file0, "#version 440 core\nvoid main() { gl_Position = vec4(0.0); }\n");
            add(row.file1, "#version 440 core\nout vec4 color;\nvoid main() { color = vec4(1.0); }\n");
        }
    }
    return *this;
}

void Source_Table::install() { set_shader_sources(rows_); }

Source_Table::~Source_Table() { set_shader_sources({}); }

namespace {
void capture_log(void* data, base::Log_Level level, std::string_view message, const base::Source_Location&) {
    static_cast<Log_Capture*>(data)->lines.push_back({level, std::string(message)});
}
}  // namespace

Log_Capture::Log_Capture() {
    base::Logger logger;
    logger.procedure = capture_log;
    logger.data = this;
    previous_ = base::set_context_logger(logger);
}

Log_Capture::~Log_Capture() { base::set_context_logger(previous_); }

bool Log_Capture::contains(base::Log_Level level, std::string_view text) const {
    for (const Line& l : lines)
        if (l.level == level && l.text == text) return true;
    return false;
}

Temp_Cwd::Temp_Cwd() {
    previous_ = std::filesystem::current_path().string();
    std::random_device rd;
    dir_ = (std::filesystem::temp_directory_path() / ("cindrova_sim_" + std::to_string(rd()) + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
}

Temp_Cwd::~Temp_Cwd() {
    std::filesystem::current_path(previous_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void Temp_Cwd::write(const std::string& relative, const std::string& bytes) {
    std::filesystem::path p = std::filesystem::path(dir_) / relative;
    std::filesystem::create_directories(p.parent_path());
    std::FILE* f = std::fopen(p.string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::unique_ptr<Context> make_context() { return std::make_unique<Context>(); }

std::vector<uint8_t> read_buffer(uint32_t buffer, size_t size) {
    std::vector<uint8_t> out(size);
    gl::glGetNamedBufferSubData(buffer, 0, GLsizeiptr(size), out.data());
    return out;
}

std::vector<float> read_texture_floats(uint32_t target, uint32_t texture, uint32_t format, size_t count) {
    // Read without binding: the simulator's bind caches stay true.
    (void)target;
    std::vector<float> out(count);
    gl::glGetTextureImage(texture, 0, format, GL_FLOAT, GLsizei(count * sizeof(float)), out.data());
    return out;
}

}  // namespace sim_test

namespace {
// Every test should leave no GL error behind; the ones that do are listed
// as a failure when the run ends.
std::vector<std::string> tests_with_gl_errors;

class Gl_Error_Listener : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& info) override {
        if (!gl::loaded() || !sim_test::have_gl()) return;
        GLenum e = gl::glGetError();
        if (e != GL_NO_ERROR)
            tests_with_gl_errors.push_back(base::format("%s.%s (0x%x)", info.test_suite_name(), info.name(), e));
    }
};

class Gl_Error_Check : public ::testing::Environment {
    void TearDown() override {
        for (const std::string& t : tests_with_gl_errors) ADD_FAILURE() << "GL error left by " << t;
    }
};

const bool listener_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new Gl_Error_Listener);
    ::testing::AddGlobalTestEnvironment(new Gl_Error_Check);
    return true;
}();
}  // namespace
