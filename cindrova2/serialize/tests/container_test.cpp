// The container: exact layout of an empty graph, the header check, the text
// cache, the pass agreement check and the home-screen readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "cindrova2/serialize/serialize.h"
#include "graph/test_kinds/kinds_world.h"
#include "kio/kio.h"

namespace {

using namespace serialize;
using Buf = std::vector<u8>;

void put32(Buf& b, size_t at, u32 v) { std::memcpy(b.data() + at, &v, 4); }
u32 get32(std::span<const u8> b, size_t at) {
    u32 v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// FNV-1a 32 written out from its definition, independent of the package.
u32 fnv(std::span<const u8> b, size_t from, size_t to) {
    u32 h = 2166136261u;
    for (size_t i = from; i < to; ++i) {
        h ^= b[i];
        h *= 16777619u;
    }
    return h;
}

// The 516 bytes of an empty graph, laid down field by field.
Buf expected_empty_graph() {
    Buf b(516, 0);
    std::memcpy(b.data(), "Cindrova", 8);
    b[12] = 1;
    put32(b, 16, 516);
    put32(b, 20, 128);
    const u32 arrays[][2] = {{128, 1}, {184, 1}, {232, 1}, {304, 1}, {376, 1}, {408, 1}, {464, 1}};
    for (size_t i = 0; i < 7; ++i) {
        put32(b, 28 + 8 * i, arrays[i][0]);
        put32(b, 32 + 8 * i, arrays[i][1]);
    }
    // metadata {0, 0} at 84; assets {468, 1} at 92; preview {0, 0} at 100
    put32(b, 92, 468);
    put32(b, 96, 1);
    put32(b, 108, 512);            // extension
    // tags {0, 0} at 112; notes {508, 2} at 120
    put32(b, 120, 508);
    put32(b, 124, 2);
    b[508] = 16;                   // Array marker
    b[509] = 18;                   // End marker
    put32(b, 512, 4);              // the extension record
    put32(b, 24, fnv(b, 128, 516));
    return b;
}

TEST(Container, EmptyGraphBytesAreExact) {
    test_world::World w{test_world::MODULATOR_KINDS | test_world::STORED_KINDS};
    Bytes made = graph_context_to_bytes(w.root, true, base::heap_allocator());
    const Buf expected = expected_empty_graph();
    ASSERT_EQ(made.size(), expected.size());
    EXPECT_TRUE(std::equal(made.begin(), made.end(), expected.begin()));
    // The fixture holds the same bytes, so a change of layout shows in review.
    std::ifstream in(std::string(CINDROVA_TEST_DATA) + "/empty_graph.cindr", std::ios::binary);
    Buf fixture((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(fixture, expected);
    Reader r;
    EXPECT_EQ(reader_init_from_bytes(r, made), Reader_Error::None);
}

TEST(Container, HeaderCheck) {
    const Buf good = expected_empty_graph();
    Buf minimal(28, 0);
    std::memcpy(minimal.data(), "Cindrova", 8);
    minimal[12] = 1;
    put32(minimal, 16, 28);
    put32(minimal, 20, 28);

    struct Case {
        const char* name;
        Buf bytes;
        Reader_Error expected;
    };
    auto changed = [&](auto edit) {
        Buf b = good;
        edit(b);
        return b;
    };
    const Case cases[] = {
        {"27 bytes", Buf(good.begin(), good.begin() + 27), Reader_Error::Short_Read},
        {"minimal 28 bytes", minimal, Reader_Error::None},
        {"wrong magic", changed([](Buf& b) { b[0] = 'c'; }), Reader_Error::Invalid_Header},
        {"truncated", Buf(good.begin(), good.end() - 1), Reader_Error::Short_Read},
        {"payload byte changed", changed([](Buf& b) { b[200] ^= 1; }), Reader_Error::Hash_Corruption},
        {"payload changed, hash 0", changed([](Buf& b) { b[200] ^= 1; put32(b, 24, 0); }), Reader_Error::None},
        {"older version form", changed([](Buf& b) { b[12] = 0; b[13] = 7; b[14] = 5; }), Reader_Error::None},
        {"version 2,0,0,0", changed([](Buf& b) { b[12] = 2; }), Reader_Error::Old_Format},
        {"version 1,0,0,1", changed([](Buf& b) { b[15] = 1; }), Reader_Error::Old_Format},
        {"bytes after size", changed([](Buf& b) { b.insert(b.end(), {9, 9, 9}); }), Reader_Error::None},
        {"size larger than file", changed([](Buf& b) { put32(b, 16, 9999); }), Reader_Error::Short_Read},
    };
    for (const Case& c : cases) {
        Reader r;
        EXPECT_EQ(reader_init_from_bytes(r, c.bytes), c.expected) << c.name;
    }
    Reader r;
    ASSERT_EQ(reader_init_from_bytes(r, minimal), Reader_Error::None);
    EXPECT_EQ(r.header.nodes.length, 0u);
    EXPECT_EQ(r.header.notes.length, 0u);
    EXPECT_EQ(r.data.size(), 28u);
}

// Runs a body through both passes, as every buffer producer does.
template <class F> Bytes build(bool skip_cache, F body, bool* agree = nullptr) {
    Writer w(base::heap_allocator());
    writer_prepare(w);
    w.skip_string_cache = skip_cache;
    body(w);
    writer_start_writing(w, base::heap_allocator());
    body(w);
    const bool ok = writer_finish(w);
    if (agree) *agree = ok;
    writer_destroy_cache(w);
    return std::move(w.data);
}

TEST(Container, TextCacheStoresRepeatedTextsOnce) {
    for (bool skip : {false, true}) {
        String s[3];
        build(skip, [&](Writer& w) {
            for (String& one : s) one = write_string(w, "parameter_name");
        });
        if (skip) {
            EXPECT_NE(s[0].offset, s[1].offset);
            EXPECT_NE(s[1].offset, s[2].offset);
        } else {
            EXPECT_EQ(s[0].offset, s[1].offset);
            EXPECT_EQ(s[1].offset, s[2].offset);
        }
        EXPECT_EQ(s[2].length, 14u);
    }
}

TEST(Container, DisagreeingPassesAreDetected) {
    int pass = 0;
    bool agree = true;
    Bytes b = build(true, [&](Writer& w) {
        write_string(w, "always");
        if (pass++ == 1) {
            write_string(w, "only while writing, and longer than the padding");
            Group g{};
            append_record(w, w.groups, GROUP_RECORD_SIZE, &g);
        }
    }, &agree);
    EXPECT_FALSE(agree);
    // Nothing was written past the buffer: the extension record is still the last 4 bytes.
    EXPECT_EQ(get32(b, b.size() - 4), 4u);
    pass = 0;
    build(true, [&](Writer& w) { write_string(w, "same both times"); }, &agree);
    EXPECT_TRUE(agree);
}

struct Kio_Fixture : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(kio::init(&ctx, kio::Init_Options{"", kio::Init_Flag::MEM_MOUNT, nullptr}));
        dir = std::filesystem::temp_directory_path() / ("serialize_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        kio::fini(&ctx);
        std::filesystem::remove_all(dir);
    }
    std::string write(const std::string& name, std::span<const u8> bytes) {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    kio::Context ctx;
    std::filesystem::path dir;
};

// A file with tags and a preview record, as the project writer lays them out.
Bytes file_with_tags_and_preview(std::string_view tags, bool with_preview) {
    const u8 image[] = {0xff, 0xd8, 1, 2, 3, 0xff, 0xd9};
    return build(false, [&](Writer& w) {
        const String t = write_string(w, tags);
        if (Header* h = writer_header(w)) h->tags = t;
        if (!with_preview) return;
        const u32 at = append_bytes(w, image, sizeof image, 1);
        Preview p{};
        p.version = 1;
        p.frame_count = 4;
        p.frame_rate = 12;
        p.columns = 2;
        p.rows = 2;
        p.image = Array{at, sizeof image};
        p.flags = 1;
        const u32 rec = append_bytes(w, &p, sizeof p, 8);
        if (Header* h = writer_header(w)) h->preview = Array{rec, 1};
    });
}

TEST_F(Kio_Fixture, TagsAndThumbnailPreview) {
    const std::string tagged = write("tagged.cindr", file_with_tags_and_preview("smoke fire", true));
    const std::string plain = write("plain.cindr", file_with_tags_and_preview("", false));
    EXPECT_EQ(read_tags_from_file(&ctx, tagged), (std::vector<std::string>{"smoke", "fire"}));
    EXPECT_TRUE(read_tags_from_file(&ctx, plain).empty());
    EXPECT_TRUE(read_tags_from_file(&ctx, (dir / "missing.cindr").string()).empty());

    Thumbnail_Slot slot;
    slot.path = tagged;
    thumbnail_preview_read_from_file(&ctx, slot);
    EXPECT_EQ(slot.loading.load(), 0);
    EXPECT_EQ(slot.preview.frame_count, 4u);
    EXPECT_EQ(slot.preview.columns, 2u);
    EXPECT_EQ(slot.preview.flags, 1);
    ASSERT_EQ(slot.preview.image.size(), 7u);
    EXPECT_EQ(slot.preview.image[0], 0xff);
    thumbnail_preview_destroy(slot.preview);
    EXPECT_TRUE(slot.preview.image.empty());

    Thumbnail_Slot none;
    none.path = plain;
    thumbnail_preview_read_from_file(&ctx, none);
    EXPECT_EQ(none.loading.load(), 0);
    EXPECT_TRUE(none.preview.image.empty());
}

TEST_F(Kio_Fixture, PreviewAndTagsBeyondTheFileAreRefusedBeforeAllocating) {
    Bytes b = file_with_tags_and_preview("smoke fire", true);
    Header h;
    std::memcpy(&h, b.data(), sizeof h);
    Buf huge_tags(b.begin(), b.end());
    put32(huge_tags, offsetof(Header, tags) + 4, 0xfffffff0u);
    Buf huge_image(b.begin(), b.end());
    put32(huge_image, h.preview.offset + offsetof(Preview, image) + 4, 0xfffffff0u);
    Buf far_preview(b.begin(), b.end());
    put32(far_preview, offsetof(Header, preview), 0x7ffffff0u);

    EXPECT_TRUE(read_tags_from_file(&ctx, write("t.cindr", huge_tags)).empty());
    for (const Buf* bad : {&huge_image, &far_preview}) {
        Thumbnail_Slot slot;
        slot.path = write("p.cindr", *bad);
        thumbnail_preview_read_from_file(&ctx, slot);
        EXPECT_EQ(slot.loading.load(), 0);
        EXPECT_TRUE(slot.preview.image.empty());
        EXPECT_EQ(slot.preview.frame_count, 0u);
    }
}

}  // namespace
