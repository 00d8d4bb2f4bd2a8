// The field machinery on small inputs built in the test: file layers,
// memory files, the CRC and cipher layers, array compression, the value
// store and the block parser, with the inputs it must refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fbxsdk/fileio/fbxio.h"

using namespace fbxsdk;

namespace {
std::vector<uint8_t> Hex(const char* h) {
    std::vector<uint8_t> r;
    for (size_t i = 0; h[i] && h[i + 1]; i += 2) r.push_back((uint8_t)std::stoi(std::string(h + i, 2), nullptr, 16));
    return r;
}

// A growing memory file under a plain layer, with its bytes taken at the end.
struct MemoryOut {
    FbxGrowingMemoryFile file;
    MemoryOut() { file.Open(FbxMalloc(1), 0); }
    std::vector<uint8_t> Take() {
        void* data = nullptr;
        size_t size = 0;
        file.GetMemoryFileInfo(&data, size);
        std::vector<uint8_t> out((uint8_t*)data, (uint8_t*)data + size);
        file.Close();
        FbxFree(data);
        return out;
    }
};

// Binary records with 32-bit headers, built by hand.
struct Records {
    std::vector<uint8_t> bytes;
    explicit Records(int64_t start) : bytes((size_t)start, 0) {}
    size_t Begin(const char* name, uint32_t nprops, const std::vector<uint8_t>& values) {
        const size_t at = bytes.size();
        Put32(0);
        Put32(nprops);
        Put32((uint32_t)values.size());
        bytes.push_back((uint8_t)std::strlen(name));
        bytes.insert(bytes.end(), name, name + std::strlen(name));
        bytes.insert(bytes.end(), values.begin(), values.end());
        return at;
    }
    void End(size_t at) { Patch(at, (uint32_t)bytes.size()); }
    void Null() { bytes.insert(bytes.end(), 13, 0); }
    void Put32(uint32_t v) {
        for (int i = 0; i < 4; i++) bytes.push_back((uint8_t)(v >> (8 * i)));
    }
    void Patch(size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) bytes[at + i] = (uint8_t)(v >> (8 * i));
    }
};
std::vector<uint8_t> IntValue(int32_t v) {
    std::vector<uint8_t> r = {'I'};
    for (int i = 0; i < 4; i++) r.push_back((uint8_t)(v >> (8 * i)));
    return r;
}

struct Parsed {
    FbxMemoryFile file;
    FbxFileLayer layer;
    std::unique_ptr<FbxIOBlock> block;
    bool ok;
    Parsed(const std::vector<uint8_t>& bytes, int64_t start, bool binary = true, int width = FbxIOBlock::eHeader32)
        : file(bytes.data(), bytes.size()) {
        layer.AttachFile(&file);
        block = std::make_unique<FbxIOBlock>(&layer, start, binary, false, width);
        ok = block->Parse();
    }
};
}  // namespace

TEST(FileLayers, CrcTrailerAndValidity) {
    MemoryOut out;
    {
        FbxCrcFileLayer crc;
        crc.AttachFile(&out.file);
        crc.Write("abc", 3);
        EXPECT_EQ(crc.GetLayerMode(), FbxFileLayer::eWrite);
        EXPECT_FALSE(crc.IsValid());  // not in read mode
        // Closing appends the trailer; keep the growing block open for Take.
        crc.Seek(0, FbxFile::eEnd);
        const uint32_t c = ~crc.ComputeCrc();
        const uint8_t t[4] = {(uint8_t)(c >> 24), (uint8_t)(c >> 16), (uint8_t)(c >> 8), (uint8_t)c};
        crc.Write(t, 4);
    }
    const std::vector<uint8_t> bytes = out.Take();
    EXPECT_EQ(bytes, (std::vector<uint8_t>{'a', 'b', 'c', 0x64, 0x8C, 0xBB, 0x73}));
    auto valid = [](std::vector<uint8_t> b) {
        FbxMemoryFile f(b.data(), b.size());
        FbxCrcFileLayer crc;
        crc.AttachFile(&f);
        return crc.IsValid();
    };
    EXPECT_TRUE(valid(bytes));
    for (size_t i = 0; i < bytes.size(); i++) {
        std::vector<uint8_t> b = bytes;
        b[i] ^= 0x10;
        EXPECT_FALSE(valid(b)) << i;
    }
    EXPECT_FALSE(valid({1, 2, 3}));
}

TEST(FileLayers, CrcLayerClosedInWriteModeAppendsTheTrailer) {
    const std::string path = testing::TempDir() + "crc_layer.bin";
    {
        FbxCrcFileLayer crc;
        ASSERT_TRUE(crc.Open(path.c_str(), FbxFile::eCreateReadWrite, true));
        EXPECT_EQ(crc.GetLayerMode(), FbxFileLayer::eWrite);  // mode 4 gives layer mode 3
        crc.Write("abc", 3);
        crc.Close();
    }
    FbxCrcFileLayer check;
    ASSERT_TRUE(check.Open(path.c_str(), FbxFile::eReadOnly, true));
    EXPECT_EQ(check.GetSize(), 7);
    EXPECT_TRUE(check.IsValid());
    std::remove(path.c_str());
}

namespace {
// A layer that tells which bottom file Open made.
struct CountingLayer : FbxFileLayer {
    int buffered = 0, plain = 0;
    int64_t bytes = 0;
    FbxFile* NewBufferedFile(int64_t buffer_bytes) override {
        buffered++;
        bytes = buffer_bytes;
        return FbxFileLayer::NewBufferedFile(buffer_bytes);
    }
    FbxFile* NewPlainFile() override {
        plain++;
        return FbxFileLayer::NewPlainFile();
    }
};
}  // namespace

TEST(FileLayers, OpenMakesABufferedOrPlainBottomFile) {
    const std::string path = testing::TempDir() + "buffered_layer.bin";
    std::string text(5000, 'x');
    text[4321] = 'y';
    {
        CountingLayer out;
        ASSERT_TRUE(out.Open(path.c_str(), FbxFile::eCreateReadWrite, true, 2));
        EXPECT_EQ(out.buffered, 1);
        EXPECT_EQ(out.bytes, 2048);
        EXPECT_EQ(out.Write(text.data(), text.size()), text.size());
        out.Close();
    }
    CountingLayer in;
    ASSERT_TRUE(in.Open(path.c_str(), FbxFile::eReadOnly, true));
    EXPECT_EQ(in.plain, 1);
    std::string back(text.size(), '\0');
    EXPECT_EQ(in.Read(back.data(), back.size()), text.size());
    EXPECT_EQ(back, text);
    in.Close();
    std::remove(path.c_str());
}

TEST(FileLayers, MemoryFiles) {
    const char text[] = {'a', 'b', '\n', 'c', 'd'};
    FbxMemoryFile f(text, sizeof text);
    char buf[16];
    EXPECT_EQ(f.ReadString(buf, 1), nullptr);
    ASSERT_NE(f.ReadString(buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "ab\n");
    ASSERT_NE(f.ReadString(buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "cd");
    f.Seek(f.GetSize() + 10);
    EXPECT_EQ(f.Tell(), 5);
    EXPECT_EQ(f.Read(buf, 4), 0u);
    EXPECT_TRUE(f.EndOfFile());
    EXPECT_EQ(f.Write("x", 1), 0u);
    EXPECT_FALSE(FbxMemoryFile().Open(nullptr, 3));

    MemoryOut g;
    EXPECT_EQ(g.file.Write("0123456789", 10), 10u);
    g.file.Seek(8);
    EXPECT_EQ(g.file.Write("abcd", 4), 4u);
    EXPECT_TRUE(g.file.WriteFormat("%d", 5));
    const std::vector<uint8_t> bytes = g.Take();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "01234567abcd5");
}

TEST(Cipher, PublishedTestVectors) {
    // The published order of the cipher against its published vectors: each
    // ciphertext is the next plaintext, the previous plaintext the next key.
    const char* ct[] = {"9F589F5CF6122C32B6BFEC2F2AE8C35A", "D491DB16E7B1C39E86CB086B789F5419",
                        "019F9809DE1711858FAAC3A3BA20FBC3"};
    std::vector<uint8_t> key(16, 0), pt(16, 0);
    for (const char* want : ct) {
        Twofish* t = FbxTwofishCreate(key.data(), false);
        std::vector<uint8_t> out(16);
        FbxTwofishEncrypt(t, pt.data(), out.data());
        EXPECT_EQ(out, Hex(want));
        std::vector<uint8_t> back(16);
        FbxTwofishDecrypt(t, out.data(), back.data());
        EXPECT_EQ(back, pt);
        FbxTwofishDestroy(t);
        key = pt;
        pt = out;
    }
}

TEST(Cipher, FileOrderIsItsOwnAndInvertible) {
    uint8_t key[16];
    for (int i = 0; i < 16; i++) key[i] = (uint8_t)(i * 7 + 1);
    Twofish* file = FbxTwofishCreate(key, true);
    Twofish* pub = FbxTwofishCreate(key, false);
    uint8_t in[16], a[16], b[16], back[16];
    for (int i = 0; i < 16; i++) in[i] = (uint8_t)(255 - i);
    FbxTwofishEncrypt(file, in, a);
    FbxTwofishEncrypt(pub, in, b);
    EXPECT_NE(std::memcmp(a, b, 16), 0);
    FbxTwofishDecrypt(file, a, back);
    EXPECT_EQ(std::memcmp(back, in, 16), 0);
    FbxTwofishDestroy(file);
    FbxTwofishDestroy(pub);
}

TEST(Cipher, LayerBlocksPaddingRewritesAndSeeks) {
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const int64_t H = 5;
    const std::string path = testing::TempDir() + "cipher_layer.bin";
    {
        FbxCipherFileLayer c(key, H, nullptr, FbxFileLayer::eClosed);
        ASSERT_TRUE(c.Open(path.c_str(), FbxFile::eCreateReadWrite));
        // A file that ends at H has no blocks.
        c.Seek(H);
        uint8_t none[4];
        EXPECT_EQ(c.Read(none, 4), 0u);
        const char data[] = "0123456789ABCDEFGHIJ";  // 20 bytes: two blocks
        c.Seek(H);
        EXPECT_EQ(c.Write(data, 20), 20u);
        // Bytes 3 to 5 of block 0 again: the block's other bytes stay.
        c.Seek(H + 3);
        c.Write("xyz", 3);
        c.Close();
    }
    {
        FbxFileLayer plain;
        ASSERT_TRUE(plain.Open(path.c_str(), FbxFile::eReadOnly));
        EXPECT_EQ(plain.GetSize(), H + 32);
        uint8_t raw[16];
        plain.Seek(H);
        plain.Read(raw, 16);
        EXPECT_NE(std::memcmp(raw, "012xyz6789ABCDEF", 16), 0);  // encrypted
    }
    FbxCipherFileLayer c(key, H, nullptr, FbxFileLayer::eClosed);
    ASSERT_TRUE(c.Open(path.c_str(), FbxFile::eReadOnly));
    c.Seek(H);
    const int seeks = c.GetInnerSeekCount();
    uint8_t all[40] = {};
    EXPECT_EQ(c.Read(all, 40), 32u);
    EXPECT_EQ(c.GetInnerSeekCount(), seeks + 1);  // sequential blocks seek once
    EXPECT_EQ(std::memcmp(all, "012xyz6789ABCDEFGHIJ", 20), 0);
    for (int i = 20; i < 32; i++) EXPECT_EQ(all[i], 0) << i;
    c.Seek(-16, FbxFile::eEnd);
    EXPECT_EQ(c.Tell(), H + 16);
    c.Close();
    std::remove(path.c_str());
}

TEST(Compression, WorthItSinksAndStreams) {
    EXPECT_FALSE(FbxArrayCompressor::WorthCompressing(10, 8, 1));
    EXPECT_TRUE(FbxArrayCompressor::WorthCompressing(128, 8, 1));
    FbxArrayCompressor level;
    level.SetLevel(12);
    EXPECT_EQ(level.GetLevel(), 3);

    std::vector<double> values(500);
    for (size_t i = 0; i < values.size(); i++) values[i] = std::sin((double)i) * 10;
    FbxCompressorVectorSink a, b;
    FbxArrayCompressor c1, c2;
    ASSERT_GT(c1.CompressArray(a, values.data(), 500, 1, 0, 8), 0);
    ASSERT_GT(c2.CompressArray(b, values.data(), 500, 1, 8, 8), 0);
    EXPECT_EQ(a.bytes, b.bytes);  // stride 0 and the item size give one stream

    std::vector<double> back(500);
    FbxArrayCompressor d;
    FbxCompressorMemorySink sink(back.data(), 500 * 8);
    EXPECT_EQ(d.Decompress(sink, a.bytes.data(), (int64_t)a.bytes.size()), (int64_t)a.bytes.size());
    EXPECT_EQ(back, values);
    // A sink too small for the data fails.
    FbxArrayCompressor e;
    FbxCompressorMemorySink small(back.data(), 100);
    EXPECT_EQ(e.Decompress(small, a.bytes.data(), (int64_t)a.bytes.size()), -1);
    // Extra bytes after the stream: it inflates, consuming fewer than given.
    std::vector<uint8_t> padded = a.bytes;
    padded.insert(padded.end(), 7, 0xAB);
    FbxArrayCompressor f;
    FbxCompressorMemorySink full(back.data(), 500 * 8);
    EXPECT_EQ(f.Decompress(full, padded.data(), (int64_t)padded.size()), (int64_t)a.bytes.size());
    // Strided 12-byte items out of 16-byte records: only the items go in.
    std::vector<float> rec(4 * 400), packed;
    for (size_t i = 0; i < rec.size(); i++) rec[i] = (float)i;
    for (int i = 0; i < 400; i++)
        for (int k = 0; k < 3; k++) packed.push_back(rec[i * 4 + k]);
    FbxCompressorVectorSink s1, s2;
    FbxArrayCompressor g1, g2;
    ASSERT_GT(g1.CompressArray(s1, rec.data(), 400, 3, 16, 4), 0);
    ASSERT_GT(g2.CompressArray(s2, packed.data(), 1200, 1, 0, 4), 0);
    std::vector<float> out1(1200);
    FbxArrayCompressor h;
    FbxCompressorMemorySink m1(out1.data(), 1200 * 4);
    h.Decompress(m1, s1.bytes.data(), (int64_t)s1.bytes.size());
    EXPECT_EQ(out1, packed);
    FbxArrayCompressor nothing;
    EXPECT_EQ(nothing.CompressArray(s1, nullptr, 5, 1, 0, 4), 0);
    // Strided items of no bytes hold nothing.
    FbxArrayCompressor empty_items;
    EXPECT_EQ(empty_items.CompressArray(s1, rec.data(), 5, 0, 16, 4), 0);
    EXPECT_EQ(FbxNarrowToInt(1LL << 40), 0);
}

TEST(Values, BinaryOffsetsTypesAndReads) {
    std::vector<uint8_t> list = IntValue(-7);
    list.insert(list.end(), {'S', 2, 0, 0, 0, 'h', 'i', 'D'});
    double d = 2.5;
    const uint8_t* dp = (const uint8_t*)&d;
    list.insert(list.end(), dp, dp + 8);
    FbxIOFieldInstance inst;
    ASSERT_TRUE(inst.store.SetBinaryValues(3, (int)list.size(), list.data(), false, false));
    EXPECT_EQ(inst.GetValueCount(), 3);
    EXPECT_EQ(inst.store.GetValueOffset(0), 1);
    EXPECT_EQ(inst.store.GetValueOffset(1), 6);
    EXPECT_EQ(inst.store.GetValueOffset(2), 13);
    EXPECT_EQ(inst.GetInt(0), -7);
    EXPECT_STREQ(inst.GetString(1), "hi");
    EXPECT_EQ(inst.GetDouble(2), 2.5);
    EXPECT_EQ(inst.GetDouble(0), -7.0);  // an 'I' reads as its ASCII spelling would
    EXPECT_EQ(inst.GetInt(5), 0);
    EXPECT_STREQ(inst.GetString(-1), "");
    const uint8_t bad[] = {'X', 0, 0, 0, 0};
    FbxIOFieldInstance b;
    EXPECT_FALSE(b.store.SetBinaryValues(1, 5, bad, false, false));
    // A value that runs past its list is refused too.
    const uint8_t cut[] = {'S', 9, 0, 0, 0, 'a'};
    FbxIOFieldInstance c;
    EXPECT_FALSE(c.store.SetBinaryValues(1, 6, cut, false, false));
    // Object names: "Name", NUL, 0x01, "Class" read as "Class::Name".
    const uint8_t name[] = {'S', 11, 0, 0, 0, 'C', 'u', 'b', 'e', 0, 1, 'M', 'o', 'd', 'e', 'l'};
    FbxIOFieldInstance n;
    ASSERT_TRUE(n.store.SetBinaryValues(1, sizeof name, name, false, false));
    EXPECT_STREQ(n.GetString(0), "Model::Cube");
    // Swapped (big-endian) values.
    const uint8_t be[] = {'I', 0, 0, 1, 2};
    FbxIOFieldInstance s;
    ASSERT_TRUE(s.store.SetBinaryValues(1, 5, be, true, false));
    EXPECT_EQ(s.GetInt(0, true), 258);
}

TEST(Values, BinaryArrays) {
    std::vector<int32_t> ints(300);
    for (int i = 0; i < 300; i++) ints[i] = i * i - 50;
    for (int encoding : {0, 1}) {
        std::vector<uint8_t> payload;
        if (encoding) {
            FbxCompressorVectorSink sink;
            FbxArrayCompressor c;
            ASSERT_GT(c.CompressArray(sink, ints.data(), 300, 1, 0, 4), 0);
            payload = sink.bytes;
        } else {
            payload.assign((uint8_t*)ints.data(), (uint8_t*)ints.data() + 1200);
        }
        std::vector<uint8_t> list = {'i'};
        auto put32 = [&](uint32_t v) {
            for (int k = 0; k < 4; k++) list.push_back((uint8_t)(v >> (8 * k)));
        };
        put32(300);
        list.push_back((uint8_t)encoding);
        list.insert(list.end(), {0, 0, 0});
        put32((uint32_t)payload.size());
        list.insert(list.end(), payload.begin(), payload.end());
        list.push_back('C');
        list.push_back('T');
        FbxIOFieldInstance inst;
        ASSERT_TRUE(inst.store.SetBinaryValues(2, (int)list.size(), list.data(), false, false));
        const FbxIOArray<int32_t> a = inst.GetIntArray(0, false);
        ASSERT_EQ(a.count, 300) << encoding;
        EXPECT_EQ(std::vector<int32_t>(a.data, a.data + 300), ints);
        EXPECT_EQ(inst.GetChar(1), 'T');
        // A count that does not match the stored bytes gives an empty array.
        std::vector<uint8_t> wrong = list;
        wrong[1] = 45;
        FbxIOFieldInstance w;
        ASSERT_TRUE(w.store.SetBinaryValues(2, (int)wrong.size(), wrong.data(), false, false));
        EXPECT_EQ(w.GetIntArray(0, false).count, 0) << encoding;
        // Corrupt compressed bytes give an empty array, never a crash.
        if (encoding) {
            std::vector<uint8_t> junk = list;
            for (size_t k = 14; k < 30; k++) junk[k] ^= 0x5A;
            FbxIOFieldInstance j;
            ASSERT_TRUE(j.store.SetBinaryValues(2, (int)junk.size(), junk.data(), false, false));
            EXPECT_EQ(j.GetIntArray(0, false).count, 0);
        }
    }
}

// Binary integers read as reals give their value (as the same field in an
// ASCII file does), byte-swapped like any payload; other codes stay 0.
TEST(Values, BinaryIntegersReadAsReals) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool swap;
        double expect;
    };
    const Case cases[] = {
        {{'I', 0xF9, 0xFF, 0xFF, 0xFF}, false, -7.0},
        {{'I', 0x00, 0x00, 0x01, 0x00}, true, 256.0},
        {{'L', 0, 0, 0, 0, 0, 1, 0, 0}, false, 1099511627776.0},
        {{'Y', 0xFD, 0xFF}, false, -3.0},
        {{'C', 'T'}, false, 0.0},
    };
    for (const Case& c : cases) {
        FbxIOFieldInstance inst;
        ASSERT_TRUE(inst.store.SetBinaryValues(1, (int)c.bytes.size(), c.bytes.data(), false, false)) << c.bytes[0];
        EXPECT_EQ(inst.GetDouble(0, c.swap), c.expect) << c.bytes[0];
        EXPECT_EQ(inst.GetFloat(0, c.swap), (float)c.expect) << c.bytes[0];
    }
}

TEST(Values, AsciiConversionsSaturateAndFlush) {
    FbxIOFieldInstance inst;
    for (const char* t : {"-32768", "99999", "-2147483648", "4294967296", "-9223372036854775808", "1e-310", "1e-39", "2.5", "*3"})
        inst.AddAsciiValue(t, std::strlen(t));
    EXPECT_EQ(inst.GetShort(0), 32767);
    EXPECT_EQ(inst.GetShort(1), 32767);
    EXPECT_EQ(inst.GetInt(2), 2147483647);
    EXPECT_EQ(inst.GetUInt(3), 4294967295u);
    EXPECT_EQ(inst.GetLong(4), 9223372036854775807LL);
    EXPECT_EQ(inst.GetDouble(5), 0.0);
    EXPECT_EQ(inst.GetFloat(6), 0.0f);
    EXPECT_EQ(inst.GetDouble(7), 2.5);
    EXPECT_EQ(inst.GetValueType(8), 'a');
    EXPECT_EQ(inst.GetValueType(7), 'S');
    // Numbers past the signed range read as its largest value, even those an
    // unsigned value of the same width would hold.
    const struct {
        const char* token;
        int16_t short_value;
        int32_t int_value;
        int64_t long_value;
    } past[] = {
        {"40000", 32767, 40000, 40000},
        {"65535", 32767, 65535, 65535},
        {"3000000000", 32767, 2147483647, 3000000000LL},
        {"4294967295", 32767, 2147483647, 4294967295LL},
        {"9223372036854775808", 32767, 2147483647, 9223372036854775807LL},
        {"18446744073709551615", 32767, 2147483647, 9223372036854775807LL},
        {"-40000", 32767, -40000, -40000},
        {"-32767", -32767, -32767, -32767},
    };
    for (const auto& c : past) {
        FbxIOFieldInstance one;
        one.AddAsciiValue(c.token, std::strlen(c.token));
        EXPECT_EQ(one.GetShort(0), c.short_value) << c.token;
        EXPECT_EQ(one.GetInt(0), c.int_value) << c.token;
        EXPECT_EQ(one.GetLong(0), c.long_value) << c.token;
    }
    char text[] = "a&quot;b&lf;c&cr;&amp;";
    const size_t n = FbxUnescapeAscii(text, std::strlen(text));
    EXPECT_EQ(std::string(text, n), "a\"b\nc\r&amp;");
}

TEST(BlockParser, BinaryLevels) {
    // Records B, a, Model, model, an empty record and one with a nested list.
    Records r(0);
    size_t at = r.Begin("B", 1, IntValue(1));
    r.End(at);
    at = r.Begin("a", 1, IntValue(2));
    r.End(at);
    at = r.Begin("Model", 1, IntValue(3));
    r.End(at);
    at = r.Begin("model", 1, IntValue(4));
    r.End(at);
    at = r.Begin("Empty", 0, {});
    r.End(at);
    const size_t outer = r.Begin("Outer", 1, IntValue(5));
    const size_t inner = r.Begin("Inner", 1, IntValue(6));
    r.End(inner);
    r.Null();
    r.End(outer);
    r.Null();
    Parsed p(r.bytes, 0);
    ASSERT_TRUE(p.ok);
    // Case-insensitive name order: a, B, Empty, Model (two instances), Outer.
    ASSERT_EQ(p.block->GetFieldCount(), 5);
    EXPECT_STREQ(p.block->GetField(0)->GetName(), "a");
    EXPECT_STREQ(p.block->GetField(1)->GetName(), "B");
    FbxIOField* model = p.block->FindField("MODEL");
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->GetInstanceCount(), 2);
    EXPECT_EQ(model->GetInstance(1)->GetInt(0), 4);
    FbxIOFieldInstance* empty = p.block->FindField("Empty")->GetInstance(0);
    EXPECT_EQ(empty->GetValueCount(), 0);
    EXPECT_EQ(empty->GetSubBlockPosition(), 0);
    FbxIOFieldInstance* o = p.block->FindField("Outer")->GetInstance(0);
    ASSERT_NE(o->GetSubBlockPosition(), 0);
    FbxIOBlock* child = p.block->OpenChild(o->GetSubBlockPosition());
    ASSERT_TRUE(child->Parse());
    EXPECT_EQ(child->FindField("Inner")->GetInstance(0)->GetInt(0), 6);
    EXPECT_EQ(p.block->Rewind(), 5);
    EXPECT_EQ(p.block->GetChild(), nullptr);
    // File order is kept beside the name order.
    const char* name = nullptr;
    p.block->GetRecord(2, &name);
    EXPECT_STREQ(name, "Model");
    // A level whose first record is the null record is empty.
    Records null_first(0);
    null_first.Null();
    Parsed e(null_first.bytes, 0);
    EXPECT_TRUE(e.ok);
    EXPECT_EQ(e.block->GetFieldCount(), 0);
}

TEST(BlockParser, RefusesCorruptBinaryInput) {
    Records good(0);
    size_t at = good.Begin("A", 1, IntValue(1));
    good.End(at);
    at = good.Begin("B", 1, IntValue(2));
    good.End(at);
    good.Null();
    ASSERT_TRUE(Parsed(good.bytes, 0).ok);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    for (size_t cut = 1; cut < good.bytes.size(); cut += 3) cases.push_back({"truncated", {good.bytes.begin(), good.bytes.begin() + (long)cut}});
    std::vector<uint8_t> back = good.bytes;
    back[19] = 1;  // second record's EndOffset points back into the first
    back[20] = back[21] = back[22] = 0;
    cases.push_back({"end offset backwards", back});
    std::vector<uint8_t> same = good.bytes;
    same[19] = same[0];  // second EndOffset equal to the first: a cycle
    cases.push_back({"end offset repeated", same});
    std::vector<uint8_t> huge = good.bytes;
    huge[0] = huge[1] = huge[2] = 0xFF;
    huge[3] = 0x7F;
    cases.push_back({"end offset past the file", huge});
    std::vector<uint8_t> type = good.bytes;
    type[14] = 'Q';
    cases.push_back({"unknown type code", type});
    std::vector<uint8_t> list = good.bytes;
    list[8] = 200;  // value list longer than its record
    cases.push_back({"oversized value list", list});
    for (const Case& c : cases) EXPECT_FALSE(Parsed(c.bytes, 0).ok) << c.what << " " << c.bytes.size();
    // A closed layer parses as an empty level.
    FbxFileLayer closed;
    FbxIOBlock b(&closed, 0, true, false, FbxIOBlock::eHeader32);
    EXPECT_TRUE(b.Parse());
    EXPECT_FALSE(FbxIOBlock(&closed, 0, true, false, 7).Parse());
}

TEST(BlockParser, AsciiLevels) {
    const std::string text =
        "; a comment line { with a brace\n"
        "Name: \"a,b\", 2 {\n"
        "\tChild: 7\n"
        "\tDeeper:  {\n"
        "\t\tX: 1\n"
        "\t}\n"
        "}\n"
        "Quoted: \"{not a brace}\"\n"
        "Empty: \"\"\n"
        "One: 1\n"
        "Two: 2\n"
        "Spaced  : 3\n";
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    Parsed p(bytes, 0, false);
    ASSERT_TRUE(p.ok);
    FbxIOFieldInstance* name = p.block->FindField("Name")->GetInstance(0);
    ASSERT_EQ(name->GetValueCount(), 2);
    EXPECT_STREQ(name->GetString(0), "a,b");
    EXPECT_EQ(name->GetInt(1), 2);
    EXPECT_EQ(name->GetSubBlockPosition(), (int64_t)text.find('{', 40) + 1);
    EXPECT_STREQ(p.block->FindField("Quoted")->GetInstance(0)->GetString(0), "{not a brace}");
    FbxIOFieldInstance* empty = p.block->FindField("Empty")->GetInstance(0);
    ASSERT_EQ(empty->GetValueCount(), 1);
    EXPECT_STREQ(empty->GetString(0), "");
    EXPECT_EQ(p.block->FindField("One")->GetInstance(0)->GetInt(0), 1);
    EXPECT_EQ(p.block->FindField("Two")->GetInstance(0)->GetInt(0), 2);
    EXPECT_EQ(p.block->FindField("Spaced")->GetInstance(0)->GetInt(0), 3);
    EXPECT_EQ(p.block->FindField("Child"), nullptr);  // nested records stay below
    FbxIOBlock* child = p.block->OpenChild(name->GetSubBlockPosition());
    ASSERT_TRUE(child->Parse());
    EXPECT_EQ(child->FindField("Child")->GetInstance(0)->GetInt(0), 7);
    EXPECT_NE(child->FindField("Deeper"), nullptr);
    EXPECT_EQ(child->FindField("X"), nullptr);
    // Named-record descent: only the first record's name leads in.
    FbxIOBlock top(&p.layer, 0, false, false, 0);
    EXPECT_FALSE(top.EnterNamedRecord("One", nullptr));
    EXPECT_EQ(top.GetStart(), 0);
    EXPECT_TRUE(top.EnterNamedRecord("Name", nullptr));
    EXPECT_EQ(top.GetStart(), name->GetSubBlockPosition());
}

// A zero byte inside a line (binary junk pasted into a text file) keeps its
// place: the line is not joined to the next one and a nested level's start
// is the position of its brace in the file. Before, such lines lost their
// tail, the next record was glued on and every nested start pointed a few
// bytes early, so that damaged files parsed their levels over and over.
TEST(BlockParser, AsciiLinesKeepTheirZeroBytes) {
    std::string text = "A: 1 J\n";
    text[5] = '\0';
    text += "B: 2 {\n\tC: 3\n}\n";
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    Parsed p(bytes, 0, false);
    ASSERT_TRUE(p.ok);
    ASSERT_NE(p.block->FindField("A"), nullptr);
    EXPECT_EQ(p.block->FindField("A")->GetInstance(0)->GetInt(0), 1);
    ASSERT_NE(p.block->FindField("B"), nullptr);
    FbxIOFieldInstance* b = p.block->FindField("B")->GetInstance(0);
    EXPECT_EQ(b->GetInt(0), 2);
    EXPECT_EQ(b->GetSubBlockPosition(), (int64_t)text.find('{') + 1);
    FbxIOBlock* child = p.block->OpenChild(b->GetSubBlockPosition());
    ASSERT_TRUE(child->Parse());
    ASSERT_NE(child->FindField("C"), nullptr);
    EXPECT_EQ(child->FindField("C")->GetInstance(0)->GetInt(0), 3);
}

TEST(BlockParser, AsciiArraysThroughTheirNestedList) {
    const std::string text = "Vertices: *4 {\n\ta: 1.5,2,-3,4e2\n}\nBad: *5 {\n\ta: 1,2\n}\n";
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    Parsed p(bytes, 0, false);
    FbxIOFieldInstance* v = p.block->FindField("Vertices")->GetInstance(0);
    const FbxIOArray<double> a = v->GetDoubleArray(0, false, p.block.get());
    ASSERT_EQ(a.count, 4);
    EXPECT_EQ(a.data[0], 1.5);
    EXPECT_EQ(a.data[3], 400.0);
    const FbxIOArray<int32_t> i = v->GetIntArray(0, false, p.block.get());
    EXPECT_EQ(i.data[2], -3);
    FbxIOFieldInstance* bad = p.block->FindField("Bad")->GetInstance(0);
    EXPECT_EQ(bad->GetDoubleArray(0, false, p.block.get()).count, 0);
}

// The elements of a text array read as the scalar of their type reads its
// token: a 32-bit integer saturates at its smallest value, a float flushes
// below its own normal range (not only below a double's), a byte keeps its
// low 8 bits.
TEST(BlockParser, AsciiArrayElementsReadAsTheirScalarType) {
    const std::string text = "Values: *4 {\n\ta: -2147483648,1e-39,258,7\n}\n";
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    Parsed p(bytes, 0, false);
    FbxIOFieldInstance* v = p.block->FindField("Values")->GetInstance(0);
    const FbxIOArray<int32_t> i = v->GetIntArray(0, false, p.block.get());
    ASSERT_EQ(i.count, 4);
    EXPECT_EQ(i.data[0], 2147483647);
    const FbxIOArray<float> f = v->GetFloatArray(0, false, p.block.get());
    ASSERT_EQ(f.count, 4);
    EXPECT_EQ(f.data[1], 0.0f);
    EXPECT_EQ(f.data[3], 7.0f);
    const FbxIOArray<double> d = v->GetDoubleArray(0, false, p.block.get());
    ASSERT_EQ(d.count, 4);
    EXPECT_EQ(d.data[1], 1e-39);
    const FbxIOArray<uint8_t> b = v->GetByteArray(0, false, p.block.get());
    ASSERT_EQ(b.count, 4);
    EXPECT_EQ(b.data[2], 2);
    const FbxIOArray<int64_t> l = v->GetLongArray(0, false, p.block.get());
    ASSERT_EQ(l.count, 4);
    EXPECT_EQ(l.data[0], -2147483648LL);
}

TEST(FieldLayer, WritesAndReadsRecordsAndCompressedArrays) {
    std::vector<double> big(400);
    for (int i = 0; i < 400; i++) big[i] = i * 0.25;
    for (int version : {7400, 7500}) {
        MemoryOut out;
        FbxFileLayer layer;
        layer.AttachFile(&out.file);
        FbxIOBinaryWriter w(layer, version);
        w.WriteHeader();
        w.BeginRecord("Objects");
        w.BeginRecord("Model");
        w.ValueL(12345678901LL);
        w.ValueS("Model::Cube");
        w.ValueS("Mesh");
        w.BeginRecord("Vertices");
        ASSERT_TRUE(w.ValueArray('d', big.data(), 400, 8));
        w.EndRecord(false);
        w.BeginRecord("Small");
        const int32_t few[3] = {1, 2, 3};
        w.ValueArray('i', few, 3, 4);
        w.EndRecord(false);
        w.EndRecord(true);
        w.EndRecord(true);
        w.NullRecord();
        ASSERT_TRUE(w.Ok());
        std::vector<uint8_t> bytes = out.Take();
        FbxIO io;
        FbxStatus st;
        ASSERT_TRUE(io.ProjectOpenMemory(bytes.data(), bytes.size(), &st)) << st.GetErrorString();
        EXPECT_EQ(io.GetFileVersionNumber(), version);
        ASSERT_TRUE(io.FieldReadBegin("Objects"));
        ASSERT_TRUE(io.FieldReadBlockBegin());
        ASSERT_TRUE(io.FieldReadBegin("Model"));
        EXPECT_EQ(io.FieldReadLL(), 12345678901LL);
        EXPECT_STREQ(io.FieldReadC(), "Model::Cube");
        ASSERT_TRUE(io.FieldReadBlockBegin());
        ASSERT_TRUE(io.FieldReadBegin("Vertices"));
        EXPECT_EQ(io.FieldGetCurrentInstance()->store.GetList()[5], 1);  // compressed
        const FbxIOArray<double> v = io.FieldReadArrayD();
        ASSERT_EQ(v.count, 400);
        EXPECT_EQ(std::vector<double>(v.data, v.data + 400), big);
        io.FieldReadEnd();
        ASSERT_TRUE(io.FieldReadBegin("Small"));
        EXPECT_EQ(io.FieldGetCurrentInstance()->store.GetList()[5], 0);  // too small to compress
        EXPECT_EQ(io.FieldReadArrayI().data[2], 3);
        io.FieldReadEnd();
        io.FieldReadBlockEnd();
        io.FieldReadEnd();
        io.FieldReadBlockEnd();
        io.FieldReadEnd();
        // Written back from its tree, byte for byte.
        FbxIOTree tree;
        ASSERT_TRUE(FbxReadTree(io, tree));
        MemoryOut again;
        FbxFileLayer l2;
        l2.AttachFile(&again.file);
        ASSERT_TRUE(FbxWriteBinaryTree(l2, tree));
        EXPECT_EQ(again.Take(), bytes);
    }
}

TEST(FieldLayer, CorruptNestedListIsReported) {
    Records r(27);
    std::memcpy(r.bytes.data(), kFbxBinaryMagic, 23);
    r.Patch(23, 7400);
    const size_t outer = r.Begin("Outer", 1, IntValue(5));
    const size_t inner = r.Begin("Inner", 1, IntValue(6));
    r.End(inner);
    r.bytes.push_back(9);  // no null record: the inner level runs off its parent
    r.End(outer);
    r.Null();
    r.bytes.insert(r.bytes.end(), 30, 0);
    r.bytes[inner] = 0xF0;  // inner EndOffset points beyond its parent
    FbxIO io;
    FbxStatus st;
    ASSERT_TRUE(io.ProjectOpenMemory(r.bytes.data(), r.bytes.size(), &st));
    ASSERT_TRUE(io.FieldReadBegin("Outer"));
    EXPECT_FALSE(io.FieldReadBlockBegin(&st));
    EXPECT_STREQ(st.GetErrorString(), "File is corrupted: 'memory'");
    FbxIOTree tree;
    EXPECT_FALSE(FbxReadTree(io, tree));
}
