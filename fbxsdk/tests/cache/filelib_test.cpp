// The file library's child processes (argument vectors, no shell), filter
// pipes for compressed chunk files, search lists and temporary files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fbxsdk/components/filelib/awfilepath.h"
#include "fbxsdk/components/filelib/awfileresource.h"
#include "fbxsdk/components/filelib/filelib.h"
#include "fbxsdk/components/iff/awiff.h"
#include "fbxsdk/tests/cache/cache_test_helpers.h"

using cache_test::TempDir;

namespace {

std::string ReadAll(FILE* f) {
    std::string s;
    int c;
    while ((c = std::fgetc(f)) != EOF) s += char(c);
    return s;
}

TEST(FileLib, ChildArgumentsAreNeverReadByAShell) {
    TempDir dir;
    const std::string marker = dir / "injected";
    const std::string hostile = "a; touch " + marker + " | cat > " + marker + " $(touch " + marker + ")";
    filelib::Pipe p = filelib::CfOpenPipe({"printf", "%s", hostile}, "r", -1);
    ASSERT_NE(p.stream, nullptr);
    EXPECT_EQ(ReadAll(p.stream), hostile);
    EXPECT_EQ(filelib::CfClosePipe(p), 0);
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_EQ(filelib::CfStartProcess({"/no/such/program"}, -1, -1), -1);
    EXPECT_EQ(filelib::CfStartProcess({}, -1, -1), -1);
}

TEST(FileLib, PipesFeedAndDrainAChild) {
    TempDir dir;
    std::ofstream(dir / "in") << "shout";
    const int in = ::open((dir / "in").c_str(), O_RDONLY);
    filelib::Pipe r = filelib::CfOpenPipe({"tr", "a-z", "A-Z"}, "r", in);
    ::close(in);
    ASSERT_NE(r.stream, nullptr);
    EXPECT_EQ(ReadAll(r.stream), "SHOUT");
    filelib::CfClosePipe(r);

    const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    filelib::Pipe w = filelib::CfOpenPipe({"tr", "a-z", "A-Z"}, "w", out);
    ::close(out);
    ASSERT_NE(w.stream, nullptr);
    std::fputs("quiet", w.stream);
    EXPECT_EQ(filelib::CfClosePipe(w), 0);
    std::ifstream back(dir / "out");
    std::string text;
    back >> text;
    EXPECT_EQ(text, "QUIET");
}

// Stand-ins for "compress" and "zcat" on PATH: a 1F 9D header, then the
// bytes unchanged.
struct FilterPrograms {
    TempDir bin;
    std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    FilterPrograms() {
        std::ofstream(bin / "compress") << "#!/bin/sh\nprintf '\\037\\235'\nexec cat\n";
        std::ofstream(bin / "zcat") << "#!/bin/sh\nexec tail -c +3\n";
        std::filesystem::permissions(bin / "compress", std::filesystem::perms::owner_all);
        std::filesystem::permissions(bin / "zcat", std::filesystem::perms::owner_all);
        setenv("PATH", (bin.path + ":" + old_path).c_str(), 1);
    }
    ~FilterPrograms() { setenv("PATH", old_path.c_str(), 1); }
};

TEST(FileLib, CompressedChunkFilesGoThroughFilterPrograms) {
    TempDir dir;
    FilterPrograms programs;
    const std::string path = dir / "cache.mc.Z";
    {
        awIffFile4 f;
        ASSERT_TRUE(f.Open(path.c_str(), "w"));
        const awIffTag form = iff::MakeTag('F', 'O', 'R', '4'), type = iff::MakeTag('C', 'A', 'C', 'H'),
                       chunk = iff::MakeTag('D', 'A', 'T', 'A');
        ASSERT_EQ(f.BeginGroup(&form, &type), 0);
        ASSERT_EQ(f.WriteChunk(&chunk, 5, "bytes"), 0);
        ASSERT_EQ(f.EndGroup(), 0);
        ASSERT_EQ(f.Close(), 0);
    }
    std::ifstream raw(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(bytes.substr(0, 6), std::string("\x1f\x9d"
                                              "FOR4",
                                              6));
    // Written to a pipe the sizes stay open: read back through "zcat".
    awIffFile4 r;
    ASSERT_TRUE(r.Open(path.c_str(), "r"));
    awIffTag tag = 0, type = 0;
    ASSERT_EQ(r.OpenGroup(&tag, &type), 0);
    EXPECT_EQ(type, iff::MakeTag('C', 'A', 'C', 'H'));
    uint32_t size = 0;
    const char* data = static_cast<const char*>(r.ReadChunk(&tag, &size));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data, 5), "bytes");
    EXPECT_EQ(r.Close(), 0);
}

TEST(FileLib, SuffixesOfFilteredNames) {
    const std::pair<const char*, bool> cases[] = {{"a.Z", true},  {"a.Z,1", true},     {"a.Z.b", true}, {"a.Zb", false},
                                                  {"a.z", false}, {"pipe:a.Z", false}, {"|a.Z", false}, {"aZ", false}};
    for (const auto& [name, filtered] : cases) EXPECT_EQ(filelib::CfHasSuffix(name, "Z"), filtered) << name;
}

TEST(FileLib, SearchListsFindFiles) {
    TempDir dir;
    std::filesystem::create_directories(dir / "b");
    std::ofstream(dir / "b/found.txt") << "x";
    filelib::SearchList* list = filelib::CfNewSearchList((dir / "a;" + dir.path + "/b//;" + dir.path + "/c").c_str());
    ASSERT_EQ(list->directories.size(), 3u);
    EXPECT_EQ(list->directories[1], dir / "b/");
    filelib::SearchList* previous = filelib::CfSetSearchList(list);
    const char* found = filelib::CfFindFile("found.txt", "r");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::string(found), dir / "b/");
    EXPECT_EQ(filelib::CfFindFile("missing.txt", "r"), nullptr);
    EXPECT_EQ(filelib::CfFindFile("found.txt", "w"), nullptr);
    EXPECT_EQ(iff::fileLibError, filelib::kNotReadMode);
    EXPECT_EQ(filelib::CfFindFile("", "r"), nullptr);
    EXPECT_EQ(iff::fileLibError, filelib::kNoName);
    // An absolute name is taken as it is.
    const char* direct = filelib::CfFindFile((dir / "b/found.txt").c_str(), "r");
    ASSERT_NE(direct, nullptr);
    EXPECT_STREQ(direct, "");
    filelib::CfSetSearchList(previous);
    filelib::CfFreeSearchList(list);
    filelib::SearchList* long_entry = filelib::CfNewSearchList(std::string(300, 'x').c_str());
    EXPECT_TRUE(long_entry->directories.empty());
    EXPECT_EQ(iff::fileLibError, filelib::kEntryTooLong);
    filelib::CfFreeSearchList(long_entry);
    const std::string text = filelib::CfDefaultSearchText("drivers");
    EXPECT_EQ(text.rfind(". ", 0), 0u);
    EXPECT_NE(text.find("/.flib/drivers /"), std::string::npos);
    EXPECT_NE(text.find("/usr/local/spi/lib/drivers"), std::string::npos);
    EXPECT_EQ(filelib::CfFindDriver("no-such-host"), "");
}

TEST(FileLib, TemporaryNamesAndAnonymousFiles) {
    TempDir dir;
    setenv("FLTMPDIR", dir.path.c_str(), 1);
    setenv("TMPDIR", "/nowhere", 1);
    const std::string a = filelib::CfTempName("x"), b = filelib::CfTempName("x");
    EXPECT_EQ(a.rfind(dir.path + "/x", 0), 0u);
    EXPECT_NE(a, b);
    const int fd = filelib::CfTempFile();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(filelib::CfWriteAll(fd, "spool", 5), 5u);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));  // already removed from the folder
    ::close(fd);
    unsetenv("FLTMPDIR");
    unsetenv("TMPDIR");
}

}  // namespace

namespace {

TEST(FilePath, NormalisesAndSplits) {
    struct Case {
        const char* text;
        const char* path;
        const char* directory;
        const char* file;
        const char* base;
        const char* extension;
        bool absolute;
    } cases[] = {
        {"C:/dir//sub/", "C:\\dir\\sub", "C:\\dir", "sub", "sub", "", true},
        {"C:\\", "C:\\", "C:\\", "", "", "", true},
        {"\\\\server\\share\\dir\\file.txt", "\\\\server\\share\\dir\\file.txt", "\\\\server\\share\\dir", "file.txt",
         "file", "txt", true},
        {"a\\b\\..\\c", "a\\c", "a", "c", "c", "", false},
        {".\\..\\c", "..\\c", "..", "c", "c", "", false},
        {"..\\..\\c", "..\\..\\c", "..\\..", "c", "c", "", false},
        {".hidden", ".hidden", "", ".hidden", "", "hidden", false},
        {"a.", "a.", "", "a.", "a", "", false},
        {"a.b.c", "a.b.c", "", "a.b.c", "a.b", "c", false},
        {"relative\\file", "relative\\file", "relative", "file", "file", "", false},
        {"C:file", "C:file", "C:", "file", "file", "", false},
        {"C:\\file", "C:\\file", "C:\\", "file", "file", "", true},
    };
    for (const Case& c : cases) {
        const awFilePath p(c.text);
        EXPECT_EQ(p.GetPath(), c.path) << c.text;
        EXPECT_EQ(p.GetDirectory(), c.directory) << c.text;
        EXPECT_EQ(p.GetFileName(), c.file) << c.text;
        EXPECT_EQ(p.GetBaseName(), c.base) << c.text;
        EXPECT_EQ(p.GetExtension(), c.extension) << c.text;
        EXPECT_EQ(p.IsAbsolute(), c.absolute) << c.text;
    }
    EXPECT_EQ(awFilePath("\\\\server\\share\\x").GetDrive(), "\\\\server\\share");
    EXPECT_EQ(awFilePath("cacheFrame10Tick125.mc", '/').GetBaseName(), "cacheFrame10Tick125");
}

TEST(FilePath, StatusValues) {
    const awFileStatus empty;
    EXPECT_EQ(empty.GetCode(), 0);
    EXPECT_EQ(empty.GetMessage(), "");
    const std::string long_text(1000, 'q');
    awFileStatus s(5, "%s: %d", long_text.c_str(), 42);
    EXPECT_EQ(s.GetMessage(), long_text + ": 42");
    awFileStatus copy;
    copy = s;
    EXPECT_EQ(copy.GetCode(), 5);
    EXPECT_EQ(copy.GetMessage(), s.GetMessage());
}

}  // namespace

namespace {

TEST(FileResources, CopyListAndRemoveTrees) {
    TempDir dir;
    std::filesystem::create_directories(dir / "src/sub");
    std::ofstream(dir / "src/a.mc") << "aaaa";
    std::ofstream(dir / "src/sub/b.mc") << std::string(10000, 'b');  // more than one copy block
    std::filesystem::create_directories(dir / "dst");                // an existing destination is entered
    awFileSystem& fs = awFileSystem::Get();
    auto src = fs.CreateHandle(dir / "src");
    auto dst = fs.CreateHandle(dir / "dst");
    ASSERT_EQ(src->CopyTo(*dst).GetCode(), 0);
    EXPECT_EQ(std::filesystem::file_size(dir / "dst/sub/b.mc"), 10000u);
    std::ifstream a(dir / "dst/a.mc");
    std::string text;
    a >> text;
    EXPECT_EQ(text, "aaaa");
    std::vector<std::string> names;
    ASSERT_EQ(src->List(names, true).GetCode(), 0);
    EXPECT_NE(std::find(names.begin(), names.end(), dir / "src/."), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), dir / "src/a.mc"), names.end());
    auto file = fs.CreateHandle(dir / "src/a.mc");
    EXPECT_EQ(file->List(names, false).GetCode(), kAwNotDirectory);
    auto same = fs.CreateHandle(dir / "src/a.mc");
    const awFileStatus onto_itself = file->CopyTo(*same);
    EXPECT_EQ(onto_itself.GetCode(), kAwNoOverwrite);
    EXPECT_EQ(onto_itself.GetMessage(), "No Overwrite permission");
    ASSERT_EQ(file->Resource().Open(kAwRead).GetCode(), 0);
    EXPECT_EQ(file->CopyTo(*dst).GetCode(), kAwIsOpen);
    file->Resource().Close();
    EXPECT_EQ(dst->Resource().Remove().GetCode(), kAwDirectoryNotEmpty);
    EXPECT_EQ(dst->Remove().GetCode(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "dst"));
    awFileInfo info;
    ASSERT_EQ(fs.CreateResource(dir / "dst")->GetInfo(info).GetCode(), 0);
    EXPECT_FALSE(info.exists);
    ASSERT_EQ(fs.CreateResource("file://" + dir.path + "/src/a.mc")->GetInfo(info).GetCode(), 0);
    EXPECT_TRUE(info.is_file);
    EXPECT_EQ(info.size, 4);
    auto missing = fs.CreateResource(dir / "none.mc");
    EXPECT_EQ(missing->Open(kAwRead).GetCode(), kAwDoesNotExist);
    auto deep = fs.CreateResource(dir / "x/y/z");
    EXPECT_EQ(deep->MakeDirectories().GetCode(), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "x/y/z"));
    EXPECT_EQ(deep->GetName(), "z");
    EXPECT_EQ(deep->GetDirectory(), dir / "x/y/");
    auto temp = fs.CreateResource(dir / "tmp");
    ASSERT_EQ(temp->OpenTemporary(kAwWrite).GetCode(), 0);
    EXPECT_EQ(temp->GetPath().rfind(dir / "tmp", 0), 0u);
    size_t written = 0;
    EXPECT_EQ(temp->Write("x", 1, written).GetCode(), 0);
    temp->Close();
    EXPECT_TRUE(std::filesystem::exists(temp->GetPath()));
}

}  // namespace
