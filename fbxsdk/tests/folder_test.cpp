// Path normalisation and the folder iterator.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>

#include "fbxsdk/fileio/fbxfolder.h"
#include "fbxsdk/tests/scene_roundtrip_test_helpers.h"

using namespace fbxsdk;

TEST(Folder, PathsNormalise) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"C:/a/./b/../c", "C:\\a\\c"},
        {"a/../../b", "..\\b"},
        {"C:/..", ""},
        {"\\\\server\\share\\x", "\\\\server\\share\\x"},
        {"a//b/", "a\\b"},
        {"C:", "C:\\"},
        {"\\\\", "\\\\"},
        {"./x/.", "x"},
        {"", ""},
        {"fonts/*.*", "fonts\\*.*"},
    };
    for (const Case& c : cases) EXPECT_EQ(FbxNormalisePath(c.in), c.out) << c.in;
    EXPECT_EQ(FbxNormalisePath("/tmp//a/../b", '/'), "/tmp/b");
    EXPECT_EQ(FbxNormalisePath("/", '/'), "/");
    EXPECT_EQ(FbxNormalisePath(nullptr), "");
    EXPECT_EQ(FbxCountPathTokens("//a/b\\\\c/"), 3);
    EXPECT_EQ(FbxCountPathTokens(""), 0);
    EXPECT_EQ(FbxGetPathToken(1, "/a/bb/c"), "bb");
    EXPECT_EQ(FbxGetPathToken(3, "/a/bb/c"), "");
    EXPECT_EQ(FbxGetPathToken(-1, "/a/bb/c"), "");
}

TEST(Folder, IteratesEntries) {
    const std::string dir = scene_test::TempPath("folder_test");
    ::mkdir(dir.c_str(), 0755);
    ::mkdir((dir + "/sub").c_str(), 0755);
    for (const char* f : {"archive.tar.gz", "README", "fr-fr.xlf"}) std::ofstream(dir + "/" + f) << "x";

    FbxDirectoryIterator it;
    ASSERT_TRUE(it.Open(dir.c_str()));
    EXPECT_EQ(it.GetPattern(), FbxNormalisePath((dir + "/*.*").c_str(), '/'));
    std::set<std::string> names, folders;
    std::string gz_extension, readme_extension = "?";
    do {
        FbxString name;
        it.GetName(name);
        names.insert(name.Buffer());
        if (it.IsDirectory()) folders.insert(name.Buffer());
        if (name == "archive.tar.gz") gz_extension = it.GetExtension();
        if (name == "README") readme_extension = it.GetExtension();
    } while (it.Next());
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "sub", "archive.tar.gz", "README", "fr-fr.xlf"}));
    EXPECT_EQ(folders, (std::set<std::string>{".", "..", "sub"}));
    EXPECT_EQ(gz_extension, "gz");
    EXPECT_EQ(readme_extension, "");
    it.Close();
    EXPECT_FALSE(it.Next());

    // A pattern of its own names fewer entries.
    ASSERT_TRUE(it.Open((dir + "/*.xlf").c_str()));
    EXPECT_STREQ(it.GetName(), "fr-fr.xlf");
    EXPECT_FALSE(it.Next());
    EXPECT_FALSE(it.Open((dir + "/missing").c_str()));
    EXPECT_FALSE(it.IsValid());
    EXPECT_FALSE(it.Open(nullptr));
}

TEST(Folder, WidePathsNormalise) {
    struct Case {
        const char16_t* in;
        const char16_t* out;
    };
    const Case cases[] = {
        {u"C:/a/./b/../c", u"C:\\a\\c"},
        {u"a/../../b", u"..\\b"},
        {u"C:/..", u""},
        {u"\\\\server\\share\\x", u"\\\\server\\share\\x"},
        {u"a//b/", u"a\\b"},
        {u"C:", u"C:\\"},
        {u"\\\\", u"\\\\"},
        {u"d\u00e9j\u00e0/./x", u"d\u00e9j\u00e0\\x"},
    };
    for (const Case& c : cases) {
        char16_t out[64];
        NormaliseWidePath(out, 64, c.in);
        EXPECT_EQ(std::u16string(out), std::u16string(c.out));
    }
    // The result is cut to the room given, always terminated.
    char16_t small[5] = {u'x', u'x', u'x', u'x', u'x'};
    NormaliseWidePath(small, 5, u"abc/def");
    EXPECT_EQ(std::u16string(small), u"abc\\");
    NormaliseWidePath(small, 1, u"abc");
    EXPECT_EQ(small[0], 0);

    const char16_t seps[] = u"\\/";
    EXPECT_EQ(CountPathTokens(u"//a/b\\\\c/", seps), 3);
    EXPECT_EQ(CountPathTokens(u"", seps), 0);
    EXPECT_EQ(CountPathTokens(nullptr, seps), 0);
    EXPECT_TRUE(IsPathSeparator(u'/', seps));
    EXPECT_FALSE(IsPathSeparator(u':', seps));
    char16_t token[kPathTokenCapacity];
    GetPathToken(token, 1, u"/a/bb/c", seps);
    EXPECT_EQ(std::u16string(token), u"bb");
    for (int index : {-1, 3}) {
        GetPathToken(token, index, u"/a/bb/c", seps);
        EXPECT_EQ(token[0], 0) << index;
    }
    // A component longer than the token buffer is cut to fit it.
    const std::u16string longer(300, u'z');
    GetPathToken(token, 0, longer.c_str(), seps);
    EXPECT_EQ(std::u16string(token).size(), (size_t)kPathTokenCapacity - 1);

    char16_t* wide = AllocWideBuffer(10);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(GetWideBufferCapacity(wide), 10);
    EXPECT_EQ(wide[0], 0);
    FreeWideBuffer(wide);
    FreeWideBuffer(nullptr);
}

TEST(Folder, HeapIteratorsAreCreatedAndDestroyed) {
    const std::string dir = scene_test::TempPath("folder_heap_test");
    ::mkdir(dir.c_str(), 0755);
    std::ofstream(dir + "/only.txt") << "x";
    FbxDirectoryIterator* it = nullptr;
    FbxDirectoryIterator::Create(&it);
    ASSERT_NE(it, nullptr);
    EXPECT_FALSE(it->IsValid());
    ASSERT_TRUE(it->Open((dir + "/*.txt").c_str()));
    EXPECT_STREQ(it->GetName(), "only.txt");
    // Destroyed with its search still open.
    FbxDirectoryIterator::Destroy(&it);
    EXPECT_EQ(it, nullptr);
    FbxDirectoryIterator::Destroy(&it);
}
