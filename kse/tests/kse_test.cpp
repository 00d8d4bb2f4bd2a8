#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/platform.h"
#include "base/reflect_define.h"
#include "kio/kio.h"
#include "kse/kse.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes data_of(const kse::Writer& w) { return Bytes(w.data.begin(), w.data.end()); }

enum class Shade : uint8_t { Dark = 0, Light = 3, Very_Light = 7 };
BASE_REFLECT_ENUM(Shade, Dark, Light, Very_Light)
struct Not_An_Enum {
    int value;
};
BASE_REFLECT_RECORD(Not_An_Enum, (value))

}  // namespace

// The worked byte examples of the encoding.
TEST(KseGolden, WrittenBytes) {
    struct Case {
        const char* name;
        void (*write)(kse::Writer&);
        Bytes expected;
    };
    const Case cases[] = {
        {"text twice", [](kse::Writer& w) { kse::write_string(w, "abc"); kse::write_string(w, "abc"); },
         {0x0E, 0x03, 0x00, 0x00, 0x00, 0x61, 0x62, 0x63, 0x0F, 0x01, 0x00, 0x00, 0x00}},
        {"object k=1",
         [](kse::Writer& w) {
             kse::begin_object(w);
             kse::write_string(w, "k");
             kse::write_int(w, 1);
             kse::end_container(w);
         },
         {0x11, 0x0E, 0x01, 0x00, 0x00, 0x00, 0x6B, 0x05, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x12}},
        {"empty text twice", [](kse::Writer& w) { kse::write_string(w, ""); kse::write_string(w, ""); },
         {0x0E, 0, 0, 0, 0, 0x0F, 0x01, 0, 0, 0}},
        {"true", [](kse::Writer& w) { kse::write_bool(w, true); }, {0x01, 0x01}},
        {"three booleans",
         [](kse::Writer& w) {
             const bool b[3] = {true, false, true};
             kse::write(w, kse::Value::bool_n(3, b));
         },
         {0x03, 0x01, 0x00, 0x01}},
        {"empty value", [](kse::Writer& w) { EXPECT_TRUE(kse::write(w, kse::Value())); }, {}},
        {"float 1.0", [](kse::Writer& w) { kse::write_float(w, 1.0); },
         {0x09, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"int -2", [](kse::Writer& w) { kse::write_int(w, -2); },
         {0x05, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"bytes", [](kse::Writer& w) { const uint8_t b[2] = {9, 8}; kse::write_bytes(w, b, 2); },
         {0x0D, 0x02, 0, 0, 0, 0x09, 0x08}},
        {"long int", [](kse::Writer& w) { kse::write(w, kse::Value::long_integer(__int128(1) << 64)); },
         {0x13, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
        // A reference points at the length field of the first String, after
        // other values: position 9 + 1.
        {"reference after an int",
         [](kse::Writer& w) {
             kse::write_int(w, 0);
             kse::write_string(w, "x");
             kse::write_string(w, "x");
         },
         {0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0x0E, 1, 0, 0, 0, 'x', 0x0F, 10, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        kse::Writer w = kse::make_writer();
        c.write(w);
        EXPECT_EQ(data_of(w), c.expected) << c.name;
        kse::destroy_writer(w);
    }
}

TEST(KseGolden, DecodeTextTwice) {
    const Bytes b = {0x0E, 0x03, 0x00, 0x00, 0x00, 0x61, 0x62, 0x63, 0x0F, 0x01, 0x00, 0x00, 0x00};
    kse::Reader r = kse::make_reader(b.data(), b.size());
    kse::Value a = kse::read_value(r);
    ASSERT_TRUE(a.is(kse::Value_Kind::String));
    EXPECT_EQ(a.as_string(), "abc");
    EXPECT_EQ(r.offset, 8);
    kse::Value c = kse::read_value(r);
    ASSERT_TRUE(c.is(kse::Value_Kind::String));
    EXPECT_EQ(c.as_string(), "abc");
    EXPECT_EQ(c.view.data, a.view.data);   // a second view of the same bytes
    EXPECT_EQ(r.offset, 13);
    EXPECT_TRUE(kse::read_value(r).is_error());
    EXPECT_EQ(r.offset, 13);
}

TEST(KseGolden, DecodeObject) {
    const Bytes b = {0x11, 0x0E, 0x01, 0x00, 0x00, 0x00, 0x6B, 0x05, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x12};
    kse::Reader r = kse::make_reader(b.data(), b.size());
    kse::Value o = kse::read_value(r);
    ASSERT_TRUE(o.is(kse::Value_Kind::Object));
    EXPECT_EQ(o.level, 1);
    EXPECT_EQ(r.level, 1);
    kse::Value k = kse::read_value(r);
    ASSERT_TRUE(k.is(kse::Value_Kind::String));
    EXPECT_EQ(k.as_string(), "k");
    kse::Value v = kse::read_value(r);
    ASSERT_TRUE(v.is(kse::Value_Kind::Int));
    EXPECT_EQ(v.ints[0], 1);
    EXPECT_TRUE(kse::read_value(r).is_end());
    EXPECT_EQ(r.level, 0);
    EXPECT_EQ(r.offset, 17);
}

TEST(KseRoundTrip, EveryWritableKind) {
    const bool b4[4] = {true, false, false, true};
    const int64_t i4[4] = {-1, INT64_MIN, INT64_MAX, 42};
    const double f4[4] = {0.5, -1e300, 3.25, -0.0};
    const uint8_t raw[3] = {0, 255, 7};
    const __int128 big = -((__int128(1) << 100) + 5);
    std::vector<kse::Value> values = {
        kse::Value::boolean(false),     kse::Value::bool_n(2, b4),    kse::Value::bool_n(4, b4),
        kse::Value::integer(-7),        kse::Value::int_n(2, i4),     kse::Value::int_n(3, i4),
        kse::Value::int_n(4, i4),       kse::Value::real(-2.5),       kse::Value::float_n(2, f4),
        kse::Value::float_n(3, f4),     kse::Value::float_n(4, f4),   kse::Value::bytes(raw, 3),
        kse::Value::string("hello"),    kse::Value::long_integer(big), kse::Value::string("hello"),
    };
    kse::Writer w = kse::make_writer();
    for (const kse::Value& v : values) ASSERT_TRUE(kse::write(w, v));
    Bytes doc = data_of(w);
    kse::destroy_writer(w);

    kse::Reader r = kse::make_reader(doc.data(), doc.size());
    for (const kse::Value& v : values) {
        kse::Value got = kse::read_value(r);
        ASSERT_EQ(got.kind, v.kind) << kse::kind_name(v.kind);
        switch (v.kind) {
        case kse::Value_Kind::Bytes:
        case kse::Value_Kind::String:
            EXPECT_EQ(Bytes(got.view.data, got.view.data + got.view.size), Bytes(v.view.data, v.view.data + v.view.size));
            break;
        case kse::Value_Kind::LongInt:
            EXPECT_TRUE(got.long_int == v.long_int);
            break;
        default:
            EXPECT_EQ(0, std::memcmp(got.raw, v.raw, 32)) << kse::kind_name(v.kind);
        }
    }
    EXPECT_TRUE(kse::read_value(r).is_error());
    EXPECT_EQ(size_t(r.offset), doc.size());
}

TEST(KseWrite, RefusesStructuralKinds) {
    kse::Writer w = kse::make_writer();
    kse::Value v;
    for (kse::Value_Kind k : {kse::Value_Kind::Error, kse::Value_Kind::Array, kse::Value_Kind::Object, kse::Value_Kind::End}) {
        v.kind = k;
        EXPECT_FALSE(kse::write(w, v)) << kse::kind_name(k);
    }
    EXPECT_TRUE(w.data.empty());
    kse::destroy_writer(w);
}

TEST(KseWrite, NestedDocumentCountsFromItsOwnStart) {
    kse::Writer inner = kse::make_writer();
    kse::write_string(inner, "seed");
    kse::write_string(inner, "seed");
    kse::Writer outer = kse::make_writer();
    kse::write_string(outer, "settings");
    kse::write_bytes(outer, inner.data.data(), inner.data.size());
    Bytes doc = data_of(outer);
    kse::destroy_writer(inner);
    kse::destroy_writer(outer);

    kse::Reader r = kse::make_reader(doc.data(), doc.size());
    EXPECT_EQ(kse::read_value(r).as_string(), "settings");
    kse::Value payload = kse::read_value(r);
    ASSERT_TRUE(payload.is(kse::Value_Kind::Bytes));
    kse::Reader nested = kse::make_reader(payload.as_bytes());
    EXPECT_EQ(kse::read_value(nested).as_string(), "seed");
    EXPECT_EQ(kse::read_value(nested).as_string(), "seed");
}

TEST(KseRead, MalformedInput) {
    struct Case {
        const char* name;
        Bytes bytes;
        kse::Value_Kind first;
        int64_t offset_after;   // -1: not checked
    };
    const Case cases[] = {
        {"empty buffer", {}, kse::Value_Kind::Error, 0},
        {"int with three bytes", {0x05, 1, 2, 3}, kse::Value_Kind::Error, -1},
        {"tag 0", {0x00, 0x05}, kse::Value_Kind::Error, -1},
        {"tag 20", {20, 0x01, 0x01}, kse::Value_Kind::Empty, 1},
        {"tag 255", {255}, kse::Value_Kind::Empty, 1},
        {"string length short", {0x0E, 2, 0, 0}, kse::Value_Kind::Error, -1},
        {"string past the end", {0x0E, 5, 0, 0, 0, 'a', 'b'}, kse::Value_Kind::Error, -1},
        {"huge bytes length", {0x0D, 0xFF, 0xFF, 0xFF, 0xFF, 1}, kse::Value_Kind::Error, -1},
        {"ref past the end", {0x0F, 200, 0, 0, 0}, kse::Value_Kind::Error, -1},
        {"ref at 0xFFFFFFFF", {0x0F, 0xFF, 0xFF, 0xFF, 0xFF}, kse::Value_Kind::Error, -1},
        {"ref short", {0x0F, 1, 0}, kse::Value_Kind::Error, -1},
        {"ref to a length past the end", {0x0F, 2, 0, 0, 0, 9}, kse::Value_Kind::Error, -1},
        // A reference is taken at its word: here R = 1 reads its own payload
        // (01 00 00 00) as a length of 1, then one byte.
        {"ref into itself", {0x0F, 1, 0, 0, 0, 0x41}, kse::Value_Kind::String, 5},
        {"end without container", {0x12}, kse::Value_Kind::End, 1},
    };
    for (const Case& c : cases) {
        kse::Reader r = kse::make_reader(c.bytes.data(), c.bytes.size());
        kse::Value v = kse::read_value(r);
        EXPECT_EQ(v.kind, c.first) << c.name;
        if (c.offset_after >= 0) {
            EXPECT_EQ(r.offset, c.offset_after) << c.name;
        }
    }
    kse::Reader r = kse::make_reader(nullptr, 0);
    kse::read_value(r);
    EXPECT_EQ(r.offset, 0);
    Bytes end = {0x12};
    r = kse::make_reader(end.data(), end.size());
    kse::read_value(r);
    EXPECT_EQ(r.level, -1);
}

// Every prefix of a document and random bytes decode without reading
// outside the buffer: each view lies inside the data.
TEST(KseRead, TruncationsAndNoiseStayInBounds) {
    kse::Writer w = kse::make_writer();
    kse::begin_object(w);
    kse::write_string(w, "name");
    kse::write_string(w, "value");
    kse::write_string(w, "name");
    const double f4[4] = {1, 2, 3, 4};
    kse::write_float4(w, f4);
    kse::end_container(w);
    Bytes doc = data_of(w);
    kse::destroy_writer(w);

    auto decode_all = [](const Bytes& b) {
        kse::Reader r = kse::make_reader(b.data(), b.size());
        for (int guard = 0; guard < 10000; ++guard) {
            int64_t before = r.offset;
            kse::Value v = kse::read_value(r);
            if (v.is_error()) break;
            if (v.is(kse::Value_Kind::String) || v.is(kse::Value_Kind::Bytes)) {
                EXPECT_GE(v.view.data, b.data());
                EXPECT_LE(v.view.data + v.view.size, b.data() + b.size());
            }
            EXPECT_GT(r.offset, before);
            EXPECT_LE(size_t(r.offset), b.size());
        }
    };
    for (size_t n = 0; n <= doc.size(); ++n) decode_all(Bytes(doc.begin(), doc.begin() + n));
    std::mt19937 rng(12345);
    for (int i = 0; i < 500; ++i) {
        Bytes noise(rng() % 64);
        for (auto& b : noise) b = uint8_t(rng() % 24);   // mostly valid tags
        decode_all(noise);
    }
}

TEST(KseRead, SkipToLevel) {
    kse::Writer w = kse::make_writer();
    kse::begin_object(w);
    kse::write_string(w, "a");
    kse::begin_array(w);
    kse::write_int(w, 1);
    kse::begin_object(w);
    kse::end_container(w);
    kse::end_container(w);
    kse::write_string(w, "b");
    kse::end_container(w);
    Bytes doc = data_of(w);
    kse::destroy_writer(w);
    kse::Reader r = kse::make_reader(doc.data(), doc.size());
    ASSERT_TRUE(kse::read_value(r).is(kse::Value_Kind::Object));
    EXPECT_EQ(kse::read_value(r).as_string(), "a");
    EXPECT_TRUE(kse::read_value(r).is(kse::Value_Kind::Array));
    ASSERT_TRUE(kse::skip_to_level(r, 1));
    EXPECT_EQ(kse::read_value(r).as_string(), "b");
    // Past the end, skipping fails.
    kse::Reader t = kse::make_reader(doc.data(), 3);
    kse::read_value(t);
    EXPECT_FALSE(kse::skip_to_level(t, 0));
}

TEST(KseEnum, FromName) {
    struct Case {
        kse::Value value;
        bool ok;
        int64_t out;
    };
    const Case cases[] = {
        {kse::Value::string("Dark"), true, 0},
        {kse::Value::string("Very_Light"), true, 7},
        {kse::Value::string("light"), false, 0},    // letter case differs
        {kse::Value::string("Light "), false, 0},
        {kse::Value::string(""), false, 0},
        {kse::Value::integer(3), false, 0},
    };
    for (const Case& c : cases) {
        int64_t out = -1;
        EXPECT_EQ(kse::enum_from_name_any(base::type_of<Shade>(), c.value, &out), c.ok);
        EXPECT_EQ(out, c.out);
    }
    Shade s = Shade::Dark;
    EXPECT_TRUE(kse::enum_from_name(kse::Value::string("Light"), &s));
    EXPECT_EQ(s, Shade::Light);
    EXPECT_EQ(kse::enum_name(Shade::Very_Light), "Very_Light");
    EXPECT_EQ(kse::enum_name(static_cast<Shade>(5)), "");
    int64_t out = 1;
    // A non-text value answers false before the type is looked at.
    EXPECT_FALSE(kse::enum_from_name_any(base::type_of<Not_An_Enum>(), kse::Value::integer(1), &out));
    EXPECT_EQ(out, 0);
    EXPECT_DEATH(kse::enum_from_name_any(base::type_of<Not_An_Enum>(), kse::Value::string("Dark"), &out),
                 "expected enum type to enum_from_name_any");
    EXPECT_TRUE(kse::Value::integer(0x1234).as_string().empty());   // not a text: no view
}

namespace {

Bytes kim_header(std::string_view key, std::string_view magic) {
    kse::Writer w = kse::make_writer();
    kse::begin_object(w);
    kse::write_string(w, key);
    kse::write_string(w, magic);
    kse::write_string(w, "width");
    kse::write_int(w, 16);
    kse::end_container(w);
    Bytes b = data_of(w);
    kse::destroy_writer(w);
    return b;
}

}  // namespace

TEST(KseKim, Probe) {
    const std::string_view kim("\0KIM", 4);
    Bytes good = kim_header("magic", kim);
    ASSERT_GE(good.size(), 32u);
    EXPECT_TRUE(kse::test_kim_header(good));
    EXPECT_FALSE(kse::test_kim_header(std::span<const uint8_t>(good).first(31)));
    EXPECT_FALSE(kse::test_kim_header(kim_header("magix", kim)));
    EXPECT_FALSE(kse::test_kim_header(kim_header("magic", std::string_view("\0KIMX", 5))));
    EXPECT_FALSE(kse::test_kim_header(kim_header("magic", "XKIM")));
}

namespace {

// A source over memory that records each read.
struct Counting {
    Bytes bytes;
    std::vector<std::pair<int64_t, int64_t>> reads;
    bool fail = false;
};

kse::Read_Source counting_source(Counting* c) {
    kse::Read_Source s;
    s.udata = c;
    s.read_at = [](void* u, int64_t offset, void* out, int64_t size, int64_t* moved) {
        auto* c = static_cast<Counting*>(u);
        c->reads.push_back({offset, size});
        *moved = 0;
        if (c->fail || offset >= int64_t(c->bytes.size())) return false;
        int64_t n = std::min<int64_t>(size, int64_t(c->bytes.size()) - offset);
        std::memcpy(out, c->bytes.data() + offset, size_t(n));
        *moved = n;
        return true;
    };
    s.size = [](void* u) { return int64_t(static_cast<Counting*>(u)->bytes.size()); };
    return s;
}

}  // namespace

TEST(KseLazy, LoadsInChunks) {
    Counting c;
    c.bytes.resize(10000);
    for (size_t i = 0; i < c.bytes.size(); ++i) c.bytes[i] = uint8_t(i * 7);
    kse::Reader r = kse::make_lazy_file_reader(counting_source(&c));
    ASSERT_EQ(r.data.size(), 10000u);
    r.read_hook(r, 10);
    ASSERT_EQ(c.reads.size(), 1u);
    EXPECT_EQ(c.reads[0], (std::pair<int64_t, int64_t>{0, 4096}));
    r.read_hook(r, 100);   // already loaded
    EXPECT_EQ(c.reads.size(), 1u);
    r.read_hook(r, 9000);
    ASSERT_EQ(c.reads.size(), 2u);
    EXPECT_EQ(c.reads[1], (std::pair<int64_t, int64_t>{4096, 4904}));
    r.read_hook(r, 10000);
    ASSERT_EQ(c.reads.size(), 3u);
    EXPECT_EQ(c.reads[2], (std::pair<int64_t, int64_t>{9000, 1000}));
    EXPECT_EQ(0, std::memcmp(r.data.data(), c.bytes.data(), c.bytes.size()));
    kse::destroy_lazy_file_reader(r);
}

TEST(KseLazy, DecodesAndFailsSoftly) {
    kse::Writer w = kse::make_writer();
    kse::begin_object(w);
    std::string long_text(6000, 'q');
    kse::write_string(w, long_text);
    kse::write_string(w, long_text);
    kse::end_container(w);
    Counting c;
    c.bytes = data_of(w);
    kse::destroy_writer(w);

    kse::Reader r = kse::make_lazy_file_reader(counting_source(&c));
    EXPECT_TRUE(kse::read_value(r).is(kse::Value_Kind::Object));
    EXPECT_EQ(kse::read_value(r).as_string(), long_text);
    EXPECT_EQ(kse::read_value(r).as_string(), long_text);
    EXPECT_TRUE(kse::read_value(r).is_end());
    kse::destroy_lazy_file_reader(r);

    // A source that cannot be read leaves zero bytes, which decode as Error.
    c.fail = true;
    kse::Reader f = kse::make_lazy_file_reader(counting_source(&c));
    EXPECT_TRUE(kse::read_value(f).is_error());
    kse::destroy_lazy_file_reader(f);

    // An empty source has no data at all.
    Counting empty;
    kse::Reader e = kse::make_lazy_file_reader(counting_source(&empty));
    EXPECT_TRUE(kse::read_value(e).is_error());
    EXPECT_TRUE(empty.reads.empty());
    kse::destroy_lazy_file_reader(e);
}

TEST(KseLazy, MemoryAndHostFileSources) {
    kse::Writer w = kse::make_writer();
    kse::begin_object(w);
    kse::write_string(w, "format");
    kse::write_int(w, 36385);
    kse::write_string(w, "binary");
    const uint8_t blob[5] = {1, 2, 3, 4, 5};
    kse::write_bytes(w, blob, 5);
    kse::end_container(w);
    Bytes doc = data_of(w);
    kse::destroy_writer(w);

    auto check = [&](kse::Reader& r) {
        EXPECT_TRUE(kse::read_value(r).is(kse::Value_Kind::Object));
        EXPECT_EQ(kse::read_value(r).as_string(), "format");
        EXPECT_EQ(kse::read_value(r).ints[0], 36385);
        EXPECT_EQ(kse::read_value(r).as_string(), "binary");
        kse::Value b = kse::read_value(r);
        EXPECT_EQ(Bytes(b.as_bytes().begin(), b.as_bytes().end()), Bytes(blob, blob + 5));
        EXPECT_TRUE(kse::read_value(r).is_end());
    };
    kse::Reader m = kse::make_lazy_file_reader(kse::memory_source(doc));
    check(m);
    kse::destroy_lazy_file_reader(m);

    std::string path = std::string(base::temp_folder()) + "/kse_lazy_test_" + std::to_string(base::random_u64()) + ".bin";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(doc.data(), 1, doc.size(), f);
    std::fclose(f);
    kse::Read_Source src;
    ASSERT_TRUE(kse::open_host_file_source(path.c_str(), &src));
    kse::Reader h = kse::make_lazy_file_reader(src);
    check(h);
    kse::destroy_lazy_file_reader(h);
    std::remove(path.c_str());
    EXPECT_FALSE(kse::open_host_file_source((path + ".missing").c_str(), &src));
}

// Streams of the virtual file system: the lazy reader reads from the cursor
// on and closes the stream; the probe reads the 32 bytes at the cursor.
TEST(KseLazy, VirtualFileSystemStreams) {
    kio::Context ctx;
    kio::Init_Options options;
    options.flags = kio::Init_Flag::MEM_MOUNT;
    ASSERT_TRUE(kio::init(&ctx, options));

    kse::Writer w = kse::make_writer();
    kse::begin_object(w);
    kse::write_string(w, "k");
    kse::write_int(w, 1);
    kse::end_container(w);
    Bytes doc = data_of(w);
    kse::destroy_writer(w);
    ASSERT_TRUE(kio::write_entire_file(&ctx, "mem://doc", doc.data(), doc.size()));

    kio::Stream_Result s = kio::open_path(&ctx, "mem://doc", kio::File_Flag::READ);
    ASSERT_TRUE(s.ok);
    kse::Reader r = kse::make_lazy_file_reader(s.stream);
    ASSERT_EQ(r.data.size(), doc.size());
    EXPECT_EQ(kse::read_value(r).as_object().level, 1);
    EXPECT_EQ(kse::read_value(r).as_string(), "k");
    EXPECT_EQ(kse::read_value(r).ints[0], 1);
    EXPECT_TRUE(kse::read_value(r).is_end());
    kse::destroy_lazy_file_reader(r);   // closes the stream

    // A stream open for writing only cannot be read: zero bytes, Error.
    kio::Stream_Result wo = kio::open_path(&ctx, "mem://doc", kio::File_Flag::WRITE);
    ASSERT_TRUE(wo.ok);
    kse::Reader z = kse::make_lazy_file_reader(wo.stream);
    EXPECT_TRUE(kse::read_value(z).is_error());
    kse::destroy_lazy_file_reader(z);

    const std::string_view kim("\0KIM", 4);
    Bytes header = kim_header("magic", kim);
    ASSERT_TRUE(kio::write_entire_file(&ctx, "mem://image.kim", header.data(), header.size()));
    kio::Stream_Result k = kio::open_path(&ctx, "mem://image.kim", kio::File_Flag::READ);
    ASSERT_TRUE(k.ok);
    EXPECT_TRUE(kse::test_kim_stream(k.stream));
    EXPECT_EQ(kio::stream_cursor(k.stream), 32u);
    EXPECT_FALSE(kse::test_kim_stream(k.stream));   // nothing left past the header
    kio::stream_close(k.stream);
    ASSERT_TRUE(kio::write_entire_file(&ctx, "mem://short.kim", header.data(), 31));
    kio::Stream_Result sh = kio::open_path(&ctx, "mem://short.kim", kio::File_Flag::READ);
    ASSERT_TRUE(sh.ok);
    EXPECT_FALSE(kse::test_kim_stream(sh.stream));
    kio::stream_close(sh.stream);
    kio::fini(&ctx);
}
