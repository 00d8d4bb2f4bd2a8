#include "bench/bench_scene.h"

#include <algorithm>
#include <cstdio>

#include <time.h>

#include "base/gl/gl.h"
#include "cindrova2/app/app.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/registry/registry.h"
#include "cindrova2/simulator/simulator_run.h"
#include "cindrova2/simulator_setup/simulator_setup.h"
#include "cindrova2/simulator_setup/simulator_setup_run.h"
#include "cindrova2/simulator_setup/simulator_setup_shapes.h"
#include "cindrova2/tools/default_scene.h"
#include "testing/headless_gl.h"

namespace bench {

namespace cs = cindrova_simulator;

bool open_gl() {
    std::string why;
    if (!cindrova_testing::shared_gl(&why)) {
        std::fprintf(stderr, "no OpenGL context: %s\n", why.c_str());
        return false;
    }
    std::printf("renderer: %s\n", cindrova_testing::shared_gl()->renderer().c_str());
    return true;
}

cindrova2::Project* default_project_at(int n) {
    cindrova2::init_graph_registry();
    std::string message;
    cindrova2::Project* project = cindrova2::build_default_project(cindrova2::app().graphs.registry.get(), &message);
    if (!project) {
        std::fprintf(stderr, "the default project could not be built: %s\n", message.c_str());
        return nullptr;
    }
    nodes::Node_Simulation* sim = nullptr;
    for (graph::Node* node : project->graph->nodes)
        if (auto* s = graph::node_as<nodes::Node_Simulation>(node)) sim = s;
    if (!sim) {
        std::fprintf(stderr, "the default project has no simulation node\n");
        cindrova2::delete_project(project);
        return nullptr;
    }
    if (n <= 0) return project;   // the project's own grid
    const double width = sim->voxel_size * double(sim->num_voxels[0].value);
    for (int i = 0; i < 3; i++) sim->requested_num_voxels[size_t(i)].value = n;
    sim->requested_voxel_size = width / n;
    sim->requested_upscaling = sim->upscaling;
    sim->should_apply_new_resolution = true;
    return project;
}

std::unique_ptr<cs::Context> start_simulator(cindrova2::Project* project) {
    auto ctx = std::make_unique<cs::Context>();
    cs::init_simulator(*ctx, nullptr);
    project->playing = true;
    cindrova2::app().setup.run_request = 0;
    cindrova2::app().setup.setup_ready = false;
    cindrova2::app().viewport_rect = {0, 0, 800, 600};
    cindrova2::app().viewport_render_target = {1920, 1080};
    return ctx;
}

void simulate_frame(cindrova2::Project* project, cs::Context* ctx, double time) {
    cindrova2::do_simulation_setup(project, ctx, cs::Draw_Mode::No_Render, time);
    cs::do_simulation(ctx, cs::Draw_Mode::No_Render, time);
}

void simulate_frame(cindrova2::Project* project, cs::Context* ctx, double time,
                    const std::function<void(cs::Context*)>& adjust) {
    cindrova2::do_simulation_setup(project, ctx, cs::Draw_Mode::No_Render, time);
    adjust(ctx);
    cs::do_simulation(ctx, cs::Draw_Mode::No_Render, time);
}

namespace {

Zone_Timer* active = nullptr;
PFNGLPUSHDEBUGGROUPPROC driver_push = nullptr;
PFNGLPOPDEBUGGROUPPROC driver_pop = nullptr;
PFNGLDISPATCHCOMPUTEPROC driver_dispatch = nullptr;
PFNGLDISPATCHCOMPUTEINDIRECTPROC driver_dispatch_indirect = nullptr;

void APIENTRY timed_push(GLenum source, GLuint id, GLsizei length, const GLchar* message) {
    driver_push(source, id, length, message);
    if (active) active->push(length < 0 ? std::string(message) : std::string(message, size_t(length)));
}

void APIENTRY timed_pop() {
    if (active) active->pop();
    driver_pop();
}

void APIENTRY counted_dispatch(GLuint x, GLuint y, GLuint z) {
    if (active) active->dispatched();
    driver_dispatch(x, y, z);
}

void APIENTRY counted_dispatch_indirect(GLintptr offset) {
    if (active) active->dispatched();
    driver_dispatch_indirect(offset);
}

}  // namespace

bool Zone_Timer::install() {
    if (!gl::glQueryCounter || !gl::glGetQueryObjectui64v || !gl::glPushDebugGroup || !gl::glPopDebugGroup)
        return false;
    GLint bits = 0;
    gl::glGetQueryiv(GL_TIMESTAMP, GL_QUERY_COUNTER_BITS, &bits);
    if (bits == 0) return false;
    driver_push = gl::glPushDebugGroup;
    driver_pop = gl::glPopDebugGroup;
    gl::glPushDebugGroup = timed_push;
    gl::glPopDebugGroup = timed_pop;
    driver_dispatch = gl::glDispatchCompute;
    driver_dispatch_indirect = gl::glDispatchComputeIndirect;
    if (driver_dispatch) gl::glDispatchCompute = counted_dispatch;
    if (driver_dispatch_indirect) gl::glDispatchComputeIndirect = counted_dispatch_indirect;
    active = this;
    return true;
}

void Zone_Timer::uninstall() {
    if (active != this) return;
    gl::glPushDebugGroup = driver_push;
    gl::glPopDebugGroup = driver_pop;
    gl::glDispatchCompute = driver_dispatch;
    gl::glDispatchComputeIndirect = driver_dispatch_indirect;
    active = nullptr;
    if (!free_.empty()) gl::glDeleteQueries(GLsizei(free_.size()), free_.data());
    free_.clear();
}

unsigned Zone_Timer::take_query() {
    if (free_.empty()) {
        GLuint q = 0;
        gl::glGenQueries(1, &q);
        return q;
    }
    const unsigned q = free_.back();
    free_.pop_back();
    return q;
}

void Zone_Timer::push(const std::string& name) {
    std::string path = stack_.empty() ? name : stack_.back().path + "/" + name;
    const unsigned q = take_query();
    gl::glQueryCounter(q, GL_TIMESTAMP);
    stack_.push_back({std::move(path), q, process_cpu_ms()});
}

void Zone_Timer::pop() {
    if (stack_.empty()) return;
    const unsigned q = take_query();
    gl::glQueryCounter(q, GL_TIMESTAMP);
    processor_ms_[stack_.back().path] += process_cpu_ms() - stack_.back().processor_ms;
    closed_.push_back({std::move(stack_.back().path), stack_.back().query, q});
    stack_.pop_back();
}

void Zone_Timer::dispatched() {
    steps_dispatches_++;
    for (const Open& o : stack_) dispatches_[o.path]++;
}

void Zone_Timer::begin_step() {
    closed_.clear();
    dispatches_.clear();
    processor_ms_.clear();
    steps_dispatches_ = 0;
}

std::map<std::string, double> Zone_Timer::end_step() {
    std::map<std::string, double> out;
    for (const Closed& c : closed_) {
        GLuint64 t0 = 0, t1 = 0;
        gl::glGetQueryObjectui64v(c.begin, GL_QUERY_RESULT, &t0);
        gl::glGetQueryObjectui64v(c.end, GL_QUERY_RESULT, &t1);
        out[c.path] += double(t1 - t0) * 1e-6;
        free_.push_back(c.begin);
        free_.push_back(c.end);
    }
    closed_.clear();
    return out;
}

void print_group_table(const std::map<std::string, std::vector<double>>& gpu_ms,
                       const std::map<std::string, std::vector<double>>& processor_ms,
                       const std::map<std::string, int>& dispatches, int runs, const char* what) {
    std::printf(
        "median GPU ms per debug group (GL timestamp queries; a group entered more than once in a "
        "step is summed; groups missing from some %s are counted over the %s they ran), the "
        "median processor ms within it (all threads) and the compute dispatches within it in the last "
        "one:\n",
        what, what);
    std::printf("%-64s %9s %9s %6s\n", "  group", "GPU ms", "proc ms", "disp");
    for (const auto& [path, ms] : gpu_ms) {
        // A group under its parent, indented by its depth.
        const int depth = int(std::count(path.begin(), path.end(), '/'));
        const size_t slash = path.rfind('/');
        const std::string name =
            std::string(size_t(2 + 2 * depth), ' ') + (slash == std::string::npos ? path : path.substr(slash + 1));
        const auto count = dispatches.find(path);
        const auto cpu = processor_ms.find(path);
        std::printf("%-64s %9.2f %9.2f %6d", name.c_str(), percentile(ms, 50),
                    cpu == processor_ms.end() ? 0.0 : percentile(cpu->second, 50),
                    count == dispatches.end() ? 0 : count->second);
        if (int(ms.size()) < runs) std::printf("  (in %zu of %d %s)", ms.size(), runs, what);
        std::printf("\n");
    }
}

double process_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const double at = p / 100.0 * double(values.size() - 1);
    const size_t lo = size_t(at);
    const size_t hi = std::min(lo + 1, values.size() - 1);
    return values[lo] + (values[hi] - values[lo]) * (at - double(lo));
}

}  // namespace bench
