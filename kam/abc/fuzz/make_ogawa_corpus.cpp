// Writes the Ogawa fuzz target's seed corpus: point caches of one and of
// several frames, with and without the optional properties.
#include <cmath>
#include <string>

#include "kam/abc/particles.h"
#include "kio/kio.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    kio::Context ctx;
    kio::Init_Options options;
    if (!kio::init(&ctx, options)) return 1;
    const std::string folder = argv[1];
    int written = 0;
    for (int variant = 0; variant < 3; ++variant) {
        alembic::Particles_Writer w;
        alembic::Particles_Writer_Info info;
        info.name = variant == 2 ? "particles" : "Smoke";
        info.properties = variant == 0 ? 0 : 0x0F;
        const uint64_t frames = variant == 1 ? 3 : 1;
        if (!alembic::particles_open_writer(&w, &ctx, folder + "/seed" + std::to_string(variant) + ".abc", 24.0, frames,
                                            {&info, 1}))
            continue;
        for (uint64_t f = 0; f < frames; ++f) {
            alembic::Particles_Sample s;
            s.properties = info.properties;
            alembic::particles_resize_sample(&s, size_t(f * 2));
            for (size_t i = 0; i < s.positions.size(); ++i) s.positions[i] = {float(i), 1.0f, -float(f)};
            alembic::particles_write_sample(&w, info.name, &s, f);
        }
        alembic::particles_close_writer(&w);
        ++written;
    }
    kio::fini(&ctx);
    return written == 3 ? 0 : 1;
}
