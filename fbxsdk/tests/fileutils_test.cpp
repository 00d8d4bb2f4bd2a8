// Files: opening rules, line and token reading, and the file-system
// utilities.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "fbxsdk/fileio/fbxfile.h"
#include "fbxsdk/fileio/fbxfileutils.h"
#include "fbxsdk/utils/fbxpathutils.h"

using namespace fbxsdk;

namespace {
std::string TempPath(const char* name) { return testing::TempDir() + name; }

std::string Write(const char* name, const std::string& bytes) {
    const std::string p = TempPath(name);
    FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return p;
}
}  // namespace

TEST(FileObject, OpeningRules) {
    FbxFile f;
    const std::string missing = TempPath("fileutils-missing.bin");
    std::remove(missing.c_str());
    EXPECT_FALSE(f.Open(missing.c_str(), FbxFile::eReadOnly));
    EXPECT_FALSE(FbxFileUtils::Exist(missing.c_str()));
    // A folder opens in no mode.
    const std::string folder = testing::TempDir();
    for (int mode = 1; mode <= 5; mode++) EXPECT_FALSE(f.Open(folder.c_str(), mode)) << mode;
    EXPECT_FALSE(f.Open(missing.c_str(), 9));
    // Creating for writing makes the file.
    ASSERT_TRUE(f.Open(missing.c_str(), FbxFile::eCreateWriteOnly));
    EXPECT_FALSE(f.IsStream());
    EXPECT_EQ(f.Write("hello", 5), 5u);
    f.Seek(2);
    EXPECT_EQ(f.GetSize(), 5);
    EXPECT_EQ(f.Tell(), 2);  // the size leaves the position alone
    EXPECT_TRUE(f.Close());
    EXPECT_TRUE(FbxFileUtils::Exist(missing.c_str()));
    EXPECT_EQ(FbxFileUtils::Size(missing.c_str()), 5);
    EXPECT_TRUE(FbxFileUtils::Delete(missing.c_str()));
    EXPECT_FALSE(FbxFileUtils::Delete(missing.c_str()));
}

TEST(FileObject, LinesAndTokens) {
    struct Row {
        std::string bytes;
        size_t capacity;
        bool token;
        std::vector<std::string> reads;  // "<null>" for a null result
    } rows[] = {
        {"ab\r\ncd", 16, false, {"ab\r\n", "cd", "<null>"}},
        {"ab\r\ncd", 4, false, {"ab\r", "\n", "cd"}},
        {"ab\rcd\n", 16, false, {"ab\r", "cd\n", "<null>"}},
        {"  abc def", 16, true, {"abc", "def", "<null>"}},
        {"abcdef", 4, true, {"abc", "def", "<null>"}},
        {"\t\n abc\n", 16, true, {"abc", "<null>"}},
        {"   ", 16, true, {"<null>"}},
    };
    int k = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(k);
        const std::string p = Write(("fileutils-lines" + std::to_string(k++)).c_str(), row.bytes);
        FbxFile f;
        ASSERT_TRUE(f.Open(p.c_str(), FbxFile::eReadOnly));
        for (const std::string& want : row.reads) {
            char buffer[32];
            const char* got = f.ReadString(buffer, row.capacity, row.token);
            EXPECT_EQ(got ? std::string(got) : std::string("<null>"), want);
        }
        f.Close();
    }
}

TEST(FileUtils, CopyTimesAndPaths) {
    const std::string empty = Write("fileutils-empty.bin", "");
    const std::string copy = TempPath("fileutils-copy.bin");
    EXPECT_TRUE(FbxFileUtils::Copy(copy.c_str(), empty.c_str()));
    EXPECT_TRUE(FbxFileUtils::Exist(copy.c_str()));
    EXPECT_EQ(FbxFileUtils::Size(copy.c_str()), 0);
    const std::string data = Write("fileutils-data.bin", std::string(3000000, 'x') + "end");
    EXPECT_TRUE(FbxFileUtils::Copy(copy.c_str(), data.c_str()));
    EXPECT_EQ(FbxFileUtils::Size(copy.c_str()), 3000003);
    EXPECT_FALSE(FbxFileUtils::Copy(copy.c_str(), TempPath("fileutils-none").c_str()));

    EXPECT_TRUE(FbxFileUtils::SetModified(copy.c_str(), 1000000000));
    EXPECT_EQ(FbxFileUtils::Modified(copy.c_str()), 1000000000u);
    EXPECT_EQ(FbxFileUtils::Modified(TempPath("fileutils-none").c_str()), 0u);
    EXPECT_FALSE(FbxFileUtils::SetModified(TempPath("fileutils-none").c_str(), 5));

    EXPECT_TRUE(FbxPathUtils::Exist(testing::TempDir().c_str()));
    EXPECT_TRUE(FbxPathIsFolder(testing::TempDir().c_str()));
    EXPECT_FALSE(FbxPathIsFolder(copy.c_str()));
    EXPECT_STREQ(FbxPathUtils::GetFullPath("/a/b/../c/./d").Buffer(), "/a/c/d");
    EXPECT_STREQ(FbxPathUtils::GetFullPath("/..").Buffer(), "/");
    const FbxString relative = FbxPathUtils::GetFullPath("x/y");
    EXPECT_EQ(relative.Buffer()[0], '/');
    EXPECT_NE(std::string(relative.Buffer()).find("/x/y"), std::string::npos);
}
