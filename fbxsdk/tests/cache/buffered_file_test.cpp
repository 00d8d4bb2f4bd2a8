// The buffered file and the binding-table entry view.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fbxsdk/fileio/common/fbxbufferedfile.h"
#include "fbxsdk/fileio/common/fbxentryview.h"
#include "fbxsdk/tests/cache/cache_test_helpers.h"

using namespace fbxsdk;
using cache_test::TempDir;

namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

TEST(BufferedFile, SmallReadsComeFromTheBufferLargeOnesFromTheFile) {
    TempDir dir;
    std::string bytes(20000, 0);
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = char(i * 7);
    WriteFile(dir / "data", bytes);
    FbxBufferedFile f;
    EXPECT_FALSE(f.Open((dir / "missing").c_str(), FbxFile::eReadOnly));
    EXPECT_FALSE(f.Open((dir / "data").c_str(), 9));
    ASSERT_TRUE(f.Open((dir / "data").c_str(), FbxFile::eReadOnly));
    char b[10];
    ASSERT_EQ(f.Read(b, 5), 5u);
    EXPECT_EQ(f.Tell(), 5);
    EXPECT_EQ(f.FbxFile::Tell(), 8192);  // one buffer's read from the file
    f.Seek(2);                           // inside the buffered block: no file access
    EXPECT_EQ(f.FbxFile::Tell(), 8192);
    ASSERT_EQ(f.Read(b, 10), 10u);
    EXPECT_EQ(std::string(b, 10), bytes.substr(2, 10));
    std::string all;
    size_t n;
    while ((n = f.Read(b, 10)) > 0) all.append(b, n);
    EXPECT_EQ(all, bytes.substr(12));
    EXPECT_TRUE(f.EndOfFile());
    f.Seek(0);
    std::vector<char> big(100000);
    EXPECT_EQ(f.Read(big.data(), big.size()), bytes.size());  // straight from the file
    EXPECT_TRUE(f.Close());
}

TEST(BufferedFile, WritesGoThroughTheBuffer) {
    TempDir dir;
    FbxBufferedFile f;
    ASSERT_TRUE(f.Open((dir / "w").c_str(), FbxFile::eCreateWriteOnly));
    EXPECT_EQ(f.Write("abc", 3), 3u);
    f.Seek(0);
    EXPECT_EQ(f.Write("X", 1), 1u);
    EXPECT_EQ(f.Tell(), 1);
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(std::filesystem::file_size(dir / "w"), 3u);
    FbxBufferedFile r;
    ASSERT_TRUE(r.Open((dir / "w").c_str(), FbxFile::eReadWrite));  // read only
    char b[4] = {};
    EXPECT_EQ(r.Read(b, 3), 3u);
    EXPECT_STREQ(b, "Xbc");
    EXPECT_EQ(r.Write("zz", 2), 0u);

    FbxBufferedFile large;
    large.SetBufferSize(64 << 20);
    ASSERT_TRUE(large.Open((dir / "w").c_str(), FbxFile::eReadOnly));
    EXPECT_EQ(large.GetBufferSize(), 32 << 20);
}

// A file layer asked for a buffer size reads through a buffered file of
// that many KiB; without one it is a plain file.
TEST(BufferedFile, FileLayersAskingForABufferGetOne) {
    TempDir dir;
    WriteFile(dir / "layer", "0123456789");
    for (int kib : {0, 16}) {
        FbxFileLayer layer;
        ASSERT_TRUE(layer.Open((dir / "layer").c_str(), FbxFile::eReadOnly, true, kib));
        auto* buffered = dynamic_cast<FbxBufferedFile*>(layer.GetInnermostFile());
        EXPECT_EQ(buffered != nullptr, kib > 0) << kib;
        if (buffered) {
            EXPECT_EQ(buffered->GetBufferSize(), kib * 1024);
        }
        char b[4] = {};
        EXPECT_EQ(layer.Read(b, 3), 3u) << kib;
        EXPECT_STREQ(b, "012");
        layer.Close();
    }
}

TEST(BufferedFile, LinesAndTokens) {
    TempDir dir;
    WriteFile(dir / "t", std::string("ab\r\ncd") + "ab\rcd" + "\n\nab cd");
    FbxBufferedFile f;
    ASSERT_TRUE(f.Open((dir / "t").c_str(), FbxFile::eReadOnly));
    char s[32];
    const std::vector<std::pair<bool, std::string>> reads = {
        {false, "ab\r\n"}, {false, "cdab\r"}, {false, "cd\n"}, {true, "ab"}, {false, " cd"}};
    for (const auto& [token, want] : reads) {
        ASSERT_NE(f.ReadString(s, sizeof s, token), nullptr) << want;
        EXPECT_EQ(std::string(s), want);
    }
    EXPECT_EQ(f.ReadString(s, sizeof s), nullptr);
    EXPECT_EQ(f.ReadString(nullptr, 4), nullptr);
    ASSERT_NE(f.ReadString(s, 1), nullptr);
    EXPECT_STREQ(s, "");
}

TEST(EntryView, StampsAndChecksOneSide) {
    FbxEntryView none(nullptr, true, true);
    EXPECT_FALSE(none.IsValid());
    EXPECT_FALSE(none.Create());
    FbxBindingTableEntry e;
    EXPECT_STREQ(e.source_type.Buffer(), "FbxUnknownEntry");
    EXPECT_STREQ(e.destination_type.Buffer(), "FbxUnknownEntry");
    e.source_type = "FbxPropertyEntry";
    e.destination_type = "FbxSemanticEntry";
    FbxEntryView source(&e, true);
    EXPECT_FALSE(source.IsValid());
    FbxEntryView destination(&e, false, true);
    EXPECT_STREQ(e.source_type.Buffer(), "FbxPropertyEntry");
    EXPECT_STREQ(e.destination_type.Buffer(), "FbxUnknownEntry");
    EXPECT_TRUE(destination.IsValid());
}

TEST(EntryView, SemanticViewsStampAndNameTheirSide) {
    FbxBindingTableEntry e;
    FbxSemanticEntryView destination(&e, false, true);
    EXPECT_STREQ(e.destination_type.Buffer(), "FbxSemanticEntry");
    EXPECT_STREQ(e.source_type.Buffer(), "FbxUnknownEntry");
    EXPECT_TRUE(destination.IsValid());
    destination.SetSemantic("DIFFUSE");
    EXPECT_STREQ(e.destination.Buffer(), "DIFFUSE");
    EXPECT_STREQ(e.source.Buffer(), "");
    e.destination_type = "Changed";
    FbxSemanticEntryView(&e, false, false);  // without create nothing is stamped
    EXPECT_STREQ(e.destination_type.Buffer(), "Changed");
    e.source_type = "FbxPropertyEntry";
    FbxSemanticEntryView source(&e, true, false);
    EXPECT_FALSE(source.IsValid());
    source.SetSemantic("POSITION");  // written whatever the side's type
    EXPECT_STREQ(e.source.Buffer(), "POSITION");
    source.SetSemantic(nullptr);
    EXPECT_STREQ(e.source.Buffer(), "");
    FbxSemanticEntryView none(nullptr, true, true);
    EXPECT_FALSE(none.IsValid());
    EXPECT_FALSE(none.Create());
    none.SetSemantic("x");
}

}  // namespace
