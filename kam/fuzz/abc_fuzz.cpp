// libFuzzer target: an Alembic archive held in memory is imported as a
// model, every polygon mesh converted and the scene released. Any crash,
// leak or endless walk is a finding.
#include <cstddef>
#include <cstdint>

#include "kam/format_abc.h"
#include "testing/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    alembic::set_diagnostic_stream(nullptr);
    cindrova_testing::drop_log_messages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kam::FBX_Scene* scene = nullptr;
    if (kam::abc_read_data({data, size}, &scene)) kam::abc_free(nullptr, scene);
    return 0;
}
