// Writes the seed corpus of the tagged decoder's fuzz target: encodings of
// every kind of value, nested objects and arrays, and repeated strings
// (which the writer turns into references).
//   make_kse_corpus <folder>
#include <string>

#include "kse/kse.h"
#include "testing/fuzz_support.h"

int main(int argc, char** argv) {
    std::string folder;
    if (!cindrova_testing::corpus_folder(argc, argv, &folder)) return 2;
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
        ok = cindrova_testing::write_seed(folder + "/scalars.kse", w.data) && ok;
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
        ok = cindrova_testing::write_seed(folder + "/nested.kse", w.data) && ok;
        kse::destroy_writer(w);
    }
    {
        kse::Writer w = kse::make_writer();
        for (int depth = 0; depth < 24; ++depth) kse::begin_array(w);
        kse::write_int(w, 7);
        for (int depth = 0; depth < 24; ++depth) kse::end_container(w);
        ok = cindrova_testing::write_seed(folder + "/deep.kse", w.data) && ok;
        kse::destroy_writer(w);
    }
    return ok ? 0 : 1;
}
