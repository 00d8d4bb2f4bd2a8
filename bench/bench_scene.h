#pragma once
// What the benchmarks share: a headless GL context, the built-in default
// project at a cubic grid of the caller's choice, the simulator context made
// by the real start-up, and the GPU timing of the step's debug groups.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cindrova2/project/project.h"
#include "cindrova2/simulator/context.h"

namespace bench {

// Creates the headless context (EGL, surfaceless); false with the reason
// printed when none can be made.
bool open_gl();

// The default project with its grid set to n x n x n voxels over the
// project's own width (the voxel size grows as n falls), or at its own grid
// when n is 0; null on failure.
cindrova2::Project* default_project_at(int n);

// The simulator context through init_simulator (the whole program table
// compiled from the built-in sources). The project is set playing.
std::unique_ptr<cindrova_simulator::Context> start_simulator(cindrova2::Project* project);

// One frame of the application's loop: the set-up, then the step.
void simulate_frame(cindrova2::Project* project, cindrova_simulator::Context* ctx, double time);
// The same with `adjust` applied to the context between the set-up and the step.
void simulate_frame(cindrova2::Project* project, cindrova_simulator::Context* ctx, double time,
                    const std::function<void(cindrova_simulator::Context*)>& adjust);

// The step's debug groups timed with GPU timestamp queries: while active,
// every group the simulator pushes gets a timestamp at its start and end,
// and every compute dispatch is counted.
// Groups are named by their path ("Projection/Level 1").
class Zone_Timer {
public:
    bool install();   // false when the driver has no timestamp queries
    void uninstall();
    void begin_step();
    // Waits for the step's queries; the GPU milliseconds of each group in
    // the step (a group entered more than once is summed).
    std::map<std::string, double> end_step();
    // The processor milliseconds of the whole process (the driver's worker
    // threads included) within each group of the step just ended: the
    // rasteriser runs a dispatch before it returns, so on a shared machine
    // this moves less with the load than the GPU time does.
    const std::map<std::string, double>& step_processor_ms() const { return processor_ms_; }
    // The compute dispatches since begin_step: in all, and within each group
    // (a group counts those of the groups inside it).
    int step_dispatches() const { return steps_dispatches_; }
    const std::map<std::string, int>& group_dispatches() const { return dispatches_; }

    // Called in place of the driver's push and pop while installed.
    void push(const std::string& name);
    void pop();
    void dispatched();

private:
    struct Open { std::string path; unsigned query; double processor_ms; };
    struct Closed { std::string path; unsigned begin, end; };
    std::vector<Open> stack_;
    std::vector<Closed> closed_;
    std::vector<unsigned> free_;
    std::map<std::string, int> dispatches_;
    std::map<std::string, double> processor_ms_;
    int steps_dispatches_ = 0;
    unsigned take_query();
};

// The median GPU milliseconds of every debug group over the runs (a table
// indented by the groups' depth), with the median processor milliseconds
// within it and the compute dispatches of the last run; `runs` is the count
// of runs, named by `what` ("steps", "frames").
void print_group_table(const std::map<std::string, std::vector<double>>& gpu_ms,
                       const std::map<std::string, std::vector<double>>& processor_ms,
                       const std::map<std::string, int>& dispatches, int runs, const char* what);

// The processor time of the whole process in milliseconds.
double process_cpu_ms();

// The p-th percentile (0..100) of the values, by linear interpolation.
double percentile(std::vector<double> values, double p);

}  // namespace bench
