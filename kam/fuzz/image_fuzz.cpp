// libFuzzer target of the image readers: the stb-backed formats (PNG, JPG,
// HDR, BMP, TGA), EXR, KIM, RAW and the FGA vector fields. The first byte
// picks the reader; for RAW the next eight are its read options (size,
// format, flags); the rest is the file, probed and read whole. Any crash,
// leak or allocation beyond what the input can justify is a finding.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "kam/format_exr.h"
#include "kam/format_fga.h"
#include "kam/format_kim.h"
#include "kam/format_raw.h"
#include "kam/image.h"
#include "kam/image_stb.h"
#include "kio/fuzz/memory_context.h"
#include "kio/kio.h"
#include "testing/fuzz_support.h"

namespace {

struct Reader {
    kam::Test_Proc test;
    kam::Read_Proc read;
    kam::Free_Proc free;
};

const Reader READERS[] = {
    {kam::image_test_png, kam::image_read_stb, kam::image_free_asset},
    {kam::image_test_jpg, kam::image_read_stb, kam::image_free_asset},
    {kam::image_test_hdr, kam::image_read_stb, kam::image_free_asset},
    {kam::image_test_bmp, kam::image_read_stb, kam::image_free_asset},
    {kam::image_test_tga, kam::image_read_stb, kam::image_free_asset},
    {kam::image_test_exr, kam::image_read_exr, kam::image_free_asset},
    {kam::image_test_kim, kam::image_read_kim_kio, kam::image_free_asset},
    {nullptr, kam::image_read_raw, kam::image_free_asset},
    {nullptr, kam::fga_read_asset, kam::fga_free_asset},
};
constexpr size_t RAW = 7;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    cindrova_testing::drop_log_messages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t which = data[0] % (sizeof READERS / sizeof READERS[0]);
    const Reader& reader = READERS[which];
    uint64_t flags = 2;  // three channels widened to four, as the backplates ask
    size_t skip = 1;
    if (which == RAW) {
        if (size < 9) return 0;
        std::memcpy(&flags, data + 1, 8);
        skip = 9;
    }
    kio::Context* ctx = kio_fuzz::memory_context();
    const std::string path = kio::mem_link_bytes(ctx, data + skip, size - skip, false);
    kio::Stream_Result s = kio::open_path(ctx, path, kio::File_Flag::READ);
    if (!s.ok) return 0;
    if (reader.test) {
        reader.test(nullptr, s.stream);
        kio::stream_reset(s.stream);
        kio::stream_seek(s.stream, 0, kio::Seek_From::START);
    }
    kam::Read_Result r = reader.read(nullptr, s.stream, flags);
    if (r.ok) reader.free(nullptr, r.data);
    kio::stream_close(s.stream);
    return 0;
}
