// libFuzzer target: an Alembic archive held in memory is read whole, every
// object, property and sample. Any crash, leak or endless walk is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "kam/abc/alembic.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    alembic::set_diagnostic_stream(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    alembic::Archive archive;
    alembic::load_ogawa_archive_from_data({data, size}, &archive);
    return 0;
}
