// The shader dependency processor: a binding table's shader files and the
// files they include, copied to a temporary folder with their include
// directives rewritten to name the copies.
#include <gtest/gtest.h>

#include <filesystem>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/shading/shading_test_helpers.h"

using namespace fbxsdk;

namespace {
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Split(const std::string& s) {
    std::vector<std::string> out;
    size_t i = 0;
    for (size_t j; (j = s.find('|', i)) != std::string::npos; i = j + 1) out.push_back(s.substr(i, j - i));
    out.push_back(s.substr(i));
    return out;
}
}  // namespace

TEST(ShaderDependency, BucketsOfThePathHash) {
    // Values of the hash worked by hand, signed bytes included.
    EXPECT_EQ(FbxProcessorShaderDependency::BucketOf("abc"), 14u);
    EXPECT_EQ(FbxProcessorShaderDependency::BucketOf("/tmp/shade.fx"), 22u);
    EXPECT_EQ(FbxProcessorShaderDependency::BucketOf(""), 0u);
    EXPECT_EQ(FbxProcessorShaderDependency::BucketOf("\xc3\xa9"), 13u);
}

TEST(ShaderDependency, CopiesIncludesAndRewritesThem) {
    ScratchFolder dir;
    const std::string main = dir.Write("fx/main.fx",
                                       "#include \"common.h\"\n#include <lib/util.h>\nfloat4 main() : COLOR;\n"
                                       "#include \"common.h\"\n");
    const std::string common = dir.Write("fx/common.h", "#include \"main.fx\"\n#include \"util.h\"\n");
    const std::string util = dir.Write("fx/lib/util.h", "float k;\n");
    dir.Write("fx/util.h", "float other;\n");  // a second util.h, next to common.h
    std::string root;
    {
        TestManager M;
        FbxBindingTable* table = FbxBindingTable::Create(M.m, "table");
        table->DescAbsoluteURL.Set(FbxString(main));
        FbxProcessorShaderDependency* p = FbxProcessorShaderDependency::Create(M.m, "deps");
        // Other objects are left alone.
        EXPECT_TRUE(p->ProcessObject(FbxObject::Create(M.m, "plain")));
        EXPECT_TRUE(p->RootProcessPath.Get().IsEmpty());
        ASSERT_TRUE(p->ProcessObject(table));
        root = p->RootProcessPath.Get().Buffer();
        EXPECT_NE(root.find("fbx.shader.temp."), std::string::npos);
        ASSERT_EQ(root.back(), '/');
        // The listed file first, then every include.
        const std::vector<std::string> urls = Split(table->DescAbsoluteURL.Get().Buffer());
        ASSERT_EQ(urls.size(), 4u);
        EXPECT_EQ(urls[0], root + "main.fx");
        // Files are taken depth first: common.h's util.h, the one next to
        // it, is copied first and keeps its name; lib/util.h comes second.
        // Each include names its copy, in double quotes.
        EXPECT_EQ(ReadFile(root + "main.fx"),
                  "#include \"common.h\"\n#include \"util1.h\"\nfloat4 main() : COLOR;\n#include \"common.h\"\n");
        EXPECT_EQ(ReadFile(root + "common.h"), "#include \"main.fx\"\n#include \"util.h\"\n");
        EXPECT_EQ(ReadFile(root + "util.h"), "float other;\n");
        EXPECT_EQ(ReadFile(root + "util1.h"), "float k;\n");
        EXPECT_STREQ(p->GetCopyOf(FbxString(util)), (root + "util1.h").c_str());
        // The originals are untouched.
        EXPECT_EQ(ReadFile(common), "#include \"main.fx\"\n#include \"util.h\"\n");
    }
    // The temporary folder goes with the processor.
    EXPECT_FALSE(std::filesystem::exists(root));
}

// A second file of a name without extension is copied under the name, its
// number and a closing dot.
TEST(ShaderDependency, NumberedCopiesOfANameWithoutExtension) {
    ScratchFolder dir;
    const std::string main = dir.Write("fx/main.fx", "#include \"defs\"\n#include <lib/defs>\n");
    dir.Write("fx/defs", "float a;\n");
    const std::string second = dir.Write("fx/lib/defs", "float b;\n");
    TestManager M;
    FbxBindingTable* table = FbxBindingTable::Create(M.m, "table");
    table->DescAbsoluteURL.Set(FbxString(main));
    FbxProcessorShaderDependency* p = FbxProcessorShaderDependency::Create(M.m, "deps");
    ASSERT_TRUE(p->ProcessObject(table));
    const std::string root = p->RootProcessPath.Get().Buffer();
    EXPECT_EQ(ReadFile(root + "defs"), "float a;\n");
    EXPECT_EQ(ReadFile(root + "defs1."), "float b;\n");
    EXPECT_STREQ(p->GetCopyOf(FbxString(second)), (root + "defs1.").c_str());
}

TEST(ShaderDependency, UnresolvedIncludesAndMissingFiles) {
    ScratchFolder dir;
    const std::string shader = dir.Write("fx/a.fx", "#include \"nowhere.h\"\nfloat a;\n#include");
    TestManager M;
    FbxBindingTable* table = FbxBindingTable::Create(M.m, "table");
    FbxProcessorShaderDependency* p = FbxProcessorShaderDependency::Create(M.m, "deps");
    // Nothing listed: refused.
    EXPECT_FALSE(p->ProcessObject(table));
    // An include that cannot be found leaves a plain copy.
    table->DescAbsoluteURL.Set(FbxString(shader));
    ASSERT_TRUE(p->ProcessObject(table));
    const std::string root = p->RootProcessPath.Get().Buffer();
    EXPECT_EQ(ReadFile(root + "a.fx"), ReadFile(shader));
    // A listed file that does not exist fails the table.
    table->DescAbsoluteURL.Set(FbxString((dir / "fx/gone.fx").c_str()));
    EXPECT_FALSE(p->ProcessObject(table));
    p->CleanupTemporaryFiles();
    EXPECT_FALSE(std::filesystem::exists(root));
    EXPECT_TRUE(p->RootProcessPath.Get().IsEmpty());
}

TEST(ShaderDependency, AFolderNamedByTheCallerIsNotDeleted) {
    ScratchFolder dir;
    const std::string shader = dir.Write("fx/a.fx", "float a;\n");
    dir.Write("keep/other.txt", "mine");
    {
        TestManager M;
        FbxBindingTable* table = FbxBindingTable::Create(M.m, "table");
        table->DescAbsoluteURL.Set(FbxString(shader));
        FbxProcessorShaderDependency* p = FbxProcessorShaderDependency::Create(M.m, "deps");
        p->RootProcessPath.Set(FbxString((dir / "keep/").c_str()));
        ASSERT_TRUE(p->ProcessObject(table));
        EXPECT_EQ(dir.Read("keep/a.fx"), "float a;\n");
    }
    EXPECT_EQ(dir.Read("keep/other.txt"), "mine");
}
