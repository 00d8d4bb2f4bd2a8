// The device-information sampler. Its one back-end, "null", samples zeros;
// a sample is taken on a worker job at most ten times a second.
#include "kts/kts.h"
#include "base/log.h"
#include "kri/kri.h"

namespace kri {

namespace {

bool null_init(void*& instance, Context&) {
    instance = nullptr;
    return true;
}
void null_fini(void*, Context&) {}
void null_sample(Device_Info_Sample& out, void*) { std::memset(&out, 0, sizeof(out)); }

const Device_Info_Backend null_device_info{"null", null_init, null_fini, null_sample};

void sample_job(void* data, int64_t) {
    auto& info = *static_cast<Device_Info*>(data);
    Device_Info_Sample sample;
    info.backend->sample(sample, info.instance);
    {
        Lock_Guard guard(info.lock);
        info.latest = sample;
        info.busy.store(0);
    }
    info.wake.fetch_add(1);
    info.wake.notify_all();
}

uint64_t precise_time_ns() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

}  // namespace

bool device_info_init(Device_Info& info, kts::Context* jobs, Context& ctx) {
    info.jobs = jobs;
    info.busy.store(0);
    void* instance = nullptr;
    if (null_device_info.init(instance, ctx)) {
        log_debug("Loaded device info backend: %s", null_device_info.name);
        info.instance = instance;
        info.backend = &null_device_info;
        return true;
    }
    log_warn("Could not load device info backend: %s", null_device_info.name);
    info.instance = nullptr;
    info.backend = nullptr;
    return false;
}

void device_info_request(Context& ctx) {
    Device_Info& info = ctx.device_info;
    if (!info.backend || info.backend == &null_device_info || !info.jobs) return;
    const uint64_t now = precise_time_ns();
    if (now - ctx.last_sample_ns <= 100000000ull) return;
    if (info.busy.exchange(1)) return;
    ctx.last_sample_ns = now;
    kts::queue(*info.jobs, sample_job, &info);
}

void device_info_fini(Device_Info& info, Context& ctx) {
    for (;;) {
        const uint32_t seen = info.wake.load();
        if (!info.busy.load()) break;
        info.wake.wait(seen);
    }
    if (info.backend) info.backend->fini(info.instance, ctx);
    info.backend = nullptr;
    info.instance = nullptr;
    info.jobs = nullptr;
}

}  // namespace kri
