// Files: opening rules, line and token reading, and the file-system
// utilities.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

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
    struct stat st {};
    ASSERT_EQ(stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_atime, 1000000000);  // the access time too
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

namespace {
// A stream over a string, counting its closes; its error is settable.
class TextStream : public FbxStream {
public:
    explicit TextStream(std::string text) : text_(std::move(text)) {}
    EState GetState() override { return state_; }
    bool Open(void*) override {
        opens++;
        state_ = eOpen;
        return true;
    }
    bool Close() override {
        closes++;
        state_ = eClosed;
        return close_result;
    }
    bool Flush() override { return true; }
    size_t Write(const void*, size_t) override { return 0; }
    size_t Read(void* data, size_t size) const override {
        const size_t n = std::min(size, text_.size() - (size_t)pos_);
        std::memcpy(data, text_.data() + pos_, n);
        pos_ += (int64_t)n;
        return n;
    }
    int GetReaderID() const override { return -1; }
    int GetWriterID() const override { return -1; }
    void Seek(int64_t offset, int origin) override {
        pos_ = origin == 0 ? offset : origin == 2 ? (int64_t)text_.size() + offset : pos_ + offset;
    }
    int64_t GetPosition() const override { return pos_; }
    void SetPosition(int64_t position) override { pos_ = position; }
    int GetError() const override { return error; }
    void ClearError() override { error = 0; }
    int opens = 0, closes = 0;
    bool close_result = true;
    int error = 0;

private:
    std::string text_;
    mutable int64_t pos_ = 0;
    EState state_ = eClosed;
};
}  // namespace

// Folders exist, missing entries have no size; closing a closed file is
// fine; a stream's file says what its stream says and stays a stream's.
TEST(FileUtils, FoldersMissingEntriesAndClosing) {
    const std::string folder = testing::TempDir();
    EXPECT_TRUE(FbxFileUtils::Exist(folder.c_str()));
    EXPECT_EQ(FbxFileUtils::Size(TempPath("fileutils-nothing-here").c_str()), 0);
    EXPECT_EQ(FbxFileUtils::Modified(TempPath("fileutils-nothing-here").c_str()), 0u);
    EXPECT_FALSE(FbxFileUtils::Delete(folder.c_str()));
    EXPECT_TRUE(FbxFileUtils::Exist(folder.c_str()));

    FbxFile closed;
    EXPECT_TRUE(closed.Close());
    EXPECT_EQ(closed.GetError(), 0);
    EXPECT_FALSE(closed.Print("%d", 1));

    TextStream stream("abc");
    FbxFile f;
    ASSERT_TRUE(f.Open(&stream, nullptr));
    EXPECT_TRUE(f.IsStream());
    // A stream's file has no mode of its own: a layer it is attached to
    // takes it as closed, and a layer that opens it takes its direction
    // from its own mode text.
    EXPECT_EQ(f.GetFileMode(), FbxFile::eNone);
    {
        FbxFileLayer attached;
        attached.AttachFile(&f);
        EXPECT_EQ(attached.GetLayerMode(), FbxFileLayer::eClosed);
        TextStream other("xyz");
        FbxFileLayer reading, writing;
        ASSERT_TRUE(reading.Open(&other, nullptr, "rb"));
        EXPECT_EQ(reading.GetLayerMode(), FbxFileLayer::eRead);
        ASSERT_TRUE(writing.Open(&other, nullptr, "w+b"));
        EXPECT_EQ(writing.GetLayerMode(), FbxFileLayer::eWriteStream);
    }
    EXPECT_FALSE(f.Print("x"));  // no C file behind a stream
    stream.error = 7;
    EXPECT_EQ(f.GetError(), 7);
    f.ClearError();
    EXPECT_EQ(stream.error, 0);
    f.Seek(0, FbxFile::eEnd);
    EXPECT_FALSE(f.EndOfFile());
    stream.close_result = false;
    EXPECT_FALSE(f.Close());
    EXPECT_EQ(stream.closes, 1);
    EXPECT_TRUE(f.IsStream());
    EXPECT_FALSE(f.IsOpen());
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(stream.closes, 1);
    // Closed, it neither moves its stream nor tells where it is.
    stream.SetPosition(2);
    f.Seek(0, FbxFile::eBegin);
    EXPECT_EQ(stream.GetPosition(), 2);
    EXPECT_EQ(f.Tell(), 0);
    // Opening asks the stream even when it says it is open; a file going
    // away closes its stream.
    stream.close_result = true;
    {
        FbxFile again;
        ASSERT_TRUE(again.Open(&stream, nullptr));
        ASSERT_TRUE(again.Open(&stream, nullptr));
        EXPECT_EQ(stream.opens, 3);
    }
    EXPECT_EQ(stream.closes, 2);

    // Printing into a plain file.
    const std::string p = TempPath("fileutils-print.txt");
    FbxFile out;
    ASSERT_TRUE(out.Open(p.c_str(), FbxFile::eCreateWriteOnly, false));
    EXPECT_TRUE(out.Print("%s=%d\n", "count", 3));
    EXPECT_EQ(out.GetError(), 0);
    EXPECT_TRUE(out.Close());
    EXPECT_EQ(FbxFileUtils::Size(p.c_str()), 8);
}
