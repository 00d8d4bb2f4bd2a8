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
