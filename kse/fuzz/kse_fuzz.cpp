// libFuzzer target: the tagged encoding read value by value, as node
// metadata, curves and layered images are read, then skipped level by level.
#include <cstddef>
#include <cstdint>
#include <span>

#include "kse/kse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    {
        kse::Reader reader = kse::make_reader(bytes);
        for (int i = 0; i < 100000; ++i) {
            const kse::Value v = kse::read_value(reader);
            if (v.kind == kse::Value_Kind::Error) break;
        }
    }
    {
        kse::Reader reader = kse::make_reader(bytes);
        kse::skip_to_level(reader, 0);
    }
    kse::test_kim_header(bytes);
    return 0;
}
