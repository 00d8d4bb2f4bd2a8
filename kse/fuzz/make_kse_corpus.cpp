// Writes the seed corpus of the tagged decoder's fuzz target: encodings of
// every kind of value, nested objects and arrays, and repeated strings
// (which the writer turns into references).
//   make_kse_corpus <folder>
#include <cstdio>
#include <fstream>
#include <string>

#include "kse/kse.h"

namespace {

bool save(const std::string& path, const kse::Writer& w) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(w.data.data()), std::streamsize(w.data.size()));
    return bool(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;
    {
        kse::Writer w = kse::make_writer();
        kse::write_bool(w, true);
        kse::write_int(w, -42);
        kse::write_int(w, 1ll << 40);
        kse::write_float(w, 3.25);
        const double f[4] = {1, 2, 3, 4};
        kse::write_float4(w, f);
        kse::write_string(w, "text");
        kse::write_bytes(w, "\x00\x01\x02", 3);
        ok = save(folder + "/scalars.kse", w) && ok;
        kse::destroy_writer(w);
    }
    {
        kse::Writer w = kse::make_writer();
        kse::begin_object(w);
        kse::write_string(w, "name");
        kse::write_string(w, "metadata");
        kse::write_string(w, "keys");
        kse::begin_array(w);
        for (int i = 0; i < 8; ++i) {
            kse::begin_object(w);
            kse::write_string(w, "position");
            kse::write_float(w, i * 0.125);
            kse::write_string(w, "name");
            kse::write_string(w, "metadata");   // a repeated string
            kse::end_container(w);
        }
        kse::end_container(w);
        kse::end_container(w);
        ok = save(folder + "/nested.kse", w) && ok;
        kse::destroy_writer(w);
    }
    {
        kse::Writer w = kse::make_writer();
        for (int depth = 0; depth < 24; ++depth) kse::begin_array(w);
        kse::write_int(w, 7);
        for (int depth = 0; depth < 24; ++depth) kse::end_container(w);
        ok = save(folder + "/deep.kse", w) && ok;
        kse::destroy_writer(w);
    }
    return ok ? 0 : 1;
}
