// The field layer against files written by independent tools: block trees
// read, written back and compared.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <cstring>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <string>
#include <vector>

#include "fbxsdk/fileio/fbxio.h"

using namespace fbxsdk;

namespace {
std::string Data(const char* name) { return std::string(CINDROVA_TEST_DATA) + "/" + name; }
std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}
const FbxIORecord* Find(const std::vector<FbxIORecord>& records, const char* name) {
    for (const auto& r : records)
        if (r.name == name) return &r;
    return nullptr;
}
// Writes a tree (binary or ASCII) into a growing memory file and answers its bytes.
std::vector<uint8_t> Write(const FbxIOTree& tree, bool binary) {
    FbxGrowingMemoryFile file;
    file.Open(FbxMalloc(1), 0);
    FbxFileLayer layer;
    layer.AttachFile(&file);
    EXPECT_TRUE(binary ? FbxWriteBinaryTree(layer, tree) : FbxWriteAsciiTree(layer, tree));
    void* data = nullptr;
    size_t size = 0;
    file.GetMemoryFileInfo(&data, size);
    std::vector<uint8_t> out((uint8_t*)data, (uint8_t*)data + size);
    file.Close();
    FbxFree(data);
    return out;
}
}  // namespace

// A growing memory file answers the bytes written, however its block grew:
// many one-byte writes, an overwrite after a seek back, a write past the end.
TEST(GrowingMemoryFile, AnswersTheBytesWritten) {
    FbxGrowingMemoryFile file;
    ASSERT_TRUE(file.Open(FbxMalloc(1), 0));
    std::string expected;
    for (int i = 0; i < 5000; i++) {
        const char c = char('a' + i % 26);
        ASSERT_EQ(file.Write(&c, 1), 1u);
        expected += c;
    }
    file.Seek(2);
    ASSERT_EQ(file.Write("XY", 2), 2u);
    expected.replace(2, 2, "XY");
    EXPECT_EQ(file.GetSize(), 5000);
    file.Seek(0, FbxFile::eEnd);
    ASSERT_EQ(file.Write("end", 3), 3u);
    expected += "end";
    void* data = nullptr;
    size_t size = 0;
    file.GetMemoryFileInfo(&data, size);
    EXPECT_EQ(std::string((const char*)data, size), expected);
    file.Close();
    FbxFree(data);
}

struct TreeFile {
    const char* file;
    bool binary;
    int version;
};

class IndependentFiles : public ::testing::TestWithParam<TreeFile> {};

TEST_P(IndependentFiles, ReadsTheBlockTree) {
    FbxIO io;
    FbxStatus status;
    ASSERT_TRUE(io.ProjectOpenFile(Data(GetParam().file).c_str(), &status)) << status.GetErrorString();
    EXPECT_EQ(io.IsBinary(), GetParam().binary);
    EXPECT_EQ(io.GetFileVersionNumber(), GetParam().version);
    FbxIOTree tree;
    ASSERT_TRUE(FbxReadTree(io, tree, &status)) << status.GetErrorString();
    for (const char* top : {"FBXHeaderExtension", "GlobalSettings", "Documents", "Definitions", "Objects", "Connections"})
        EXPECT_NE(Find(tree.records, top), nullptr) << top;
    // The field layer's own path: header extension, then the first model's
    // vertices through the typed array read.
    ASSERT_TRUE(io.FieldReadBegin("FBXHeaderExtension"));
    ASSERT_TRUE(io.FieldReadBlockBegin());
    EXPECT_EQ(io.FieldReadI("FBXVersion", 0), GetParam().version);
    io.FieldReadBlockEnd();
    io.FieldReadEnd();
    ASSERT_TRUE(io.FieldReadBegin("Objects"));
    ASSERT_TRUE(io.FieldReadBlockBegin());
    ASSERT_TRUE(io.FieldReadBegin("Geometry"));
    EXPECT_STREQ(io.FieldGetCurrentInstance()->GetValueType(0) == 'L' || !io.IsBinary() ? "ok" : "", "ok");
    ASSERT_TRUE(io.FieldReadBlockBegin());
    ASSERT_TRUE(io.FieldReadBegin("Vertices"));
    const FbxIOArray<double> v = io.FieldReadArrayD();
    // Both tools' cubes lie within the unit cube around the origin.
    ASSERT_GT(v.count, 0);
    EXPECT_EQ(v.count % 3, 0);
    for (int i = 0; i < v.count; i++) EXPECT_LE(std::fabs(v.data[i]), 1.0) << i;
    io.FieldReadEnd();
    ASSERT_TRUE(io.FieldReadBegin("PolygonVertexIndex"));
    const FbxIOArray<int32_t> idx = io.FieldReadArrayI();
    ASSERT_GT(idx.count, 0);
    EXPECT_LT(idx.data[idx.count - 1], 0);  // the last index of a polygon is stored complemented
    io.FieldReadEnd();
    io.FieldReadBlockEnd();
    io.FieldReadEnd();
    io.FieldReadBlockEnd();
    io.FieldReadEnd();
}

TEST_P(IndependentFiles, WritesBack) {
    FbxIO io;
    ASSERT_TRUE(io.ProjectOpenFile(Data(GetParam().file).c_str()));
    FbxIOTree tree;
    ASSERT_TRUE(FbxReadTree(io, tree));
    if (GetParam().binary) {
        // Byte for byte.
        EXPECT_EQ(Write(tree, true), Bytes(Data(GetParam().file)));
        return;
    }
    // ASCII text: written again and read again, the same tree.
    const std::vector<uint8_t> text = Write(tree, false);
    FbxIO again;
    ASSERT_TRUE(again.ProjectOpenMemory(text.data(), text.size()));
    FbxIOTree tree2;
    ASSERT_TRUE(FbxReadTree(again, tree2));
    std::function<void(const std::vector<FbxIORecord>&, const std::vector<FbxIORecord>&)> same =
        [&](const std::vector<FbxIORecord>& a, const std::vector<FbxIORecord>& b) {
            ASSERT_EQ(a.size(), b.size());
            for (size_t i = 0; i < a.size(); i++) {
                EXPECT_EQ(a[i].name, b[i].name);
                EXPECT_EQ(a[i].tokens, b[i].tokens) << a[i].name;
                EXPECT_EQ(a[i].array_tokens, b[i].array_tokens) << a[i].name;
                same(a[i].children, b[i].children);
            }
        };
    same(tree.records, tree2.records);
}

INSTANTIATE_TEST_SUITE_P(Tools, IndependentFiles,
                         ::testing::Values(TreeFile{"assimp_box_binary.fbx", true, 7500},
                                           TreeFile{"assimp_box_ascii.fbx", false, 7500},
                                           TreeFile{"blender_scene_binary.fbx", true, 7400}));

// Blender's scene as the field layer reads it: the models, with the child's
// rotation order and the object names as "Class::Name".
TEST(IndependentFiles, BlenderModels) {
    FbxIO io;
    ASSERT_TRUE(io.ProjectOpenFile(Data("blender_scene_binary.fbx").c_str()));
    EXPECT_EQ(io.GetHeaderWidth(), FbxIOBlock::eHeader32);
    ASSERT_TRUE(io.FieldReadBegin("Objects"));
    ASSERT_TRUE(io.FieldReadBlockBegin());
    std::vector<std::string> names;
    const int models = io.FieldGetInstanceCount("Model");
    for (int m = 0; m < models; m++) {
        ASSERT_TRUE(io.FieldReadBegin("Model"));
        io.FieldReadLL();
        names.push_back(io.FieldReadC());
        io.FieldReadEnd();
    }
    io.FieldReadBlockEnd();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Model::Camera", "Model::Cube", "Model::Light", "Model::Pivot"}));
}
