// Layer types that channels read from files get from their names and types,
// and the version 4000 exception.
#include <gtest/gtest.h>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbxfile.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/scene/animation/kfcurvenode.h"
#include "fbxsdk/tests/anim_test_helpers.h"

using namespace fbxsdk;

namespace {

// A binary file of the version whose top level holds one channel "Model"
// with one child channel of the name, which carries the layer type.
std::vector<uint8_t> ChannelFile(int version, const char* child, int layer_type) {
    anim_test::MemoryFile out;
    FbxFileLayer layer;
    layer.AttachFile(&out.file);
    FbxIOBinaryWriter w(layer, version);
    w.WriteHeader();
    w.BeginRecord("Channel");
    w.ValueS("Model");
    w.BeginRecord("Channel");
    w.ValueS(child);
    w.BeginRecord("LayerType");
    w.ValueI(layer_type);
    w.EndRecord(false);
    w.EndRecord(true);
    w.EndRecord(true);
    w.NullRecord();
    return out.Take();
}

}  // namespace

TEST(CurveChannels, ReadLayerTypesFollowNameTypeAndVersion) {
    struct Case {
        int version;
        const char* name;
        const char* type;  // of the channel already in the tree
        int in, out;
    };
    const Case cases[] = {
        {6100, "Translation", "Lcl Translation", 0, KFCL_ADD},
        {4000, "Translation", "Lcl Translation", 1, KFCL_NOLAYER},
        {4000, "T", "Lcl Translation", 0, KFCL_ADD},
        {6100, "Size Scaling", "Number", 0, KFCL_MULT},
        {4000, "Size Scaling", "Number", 0, KFCL_MULT},  // not of the scaling type
        {4000, "Spin", "Lcl Scaling", 3, KFCL_NOLAYER},
        {6100, "Spin", "Lcl Scaling", 0, KFCL_MULT},
        {6100, "Other", "Number", 0, KFCL_NOLAYER},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = ChannelFile(c.version, c.name, c.in);
        KFCurveNode* root = KFCurveNode::Create("Model", "Model", nullptr);
        KFCurveNode* child = KFCurveNode::CreateByTypeName(c.name, c.name, c.type);
        ASSERT_NE(child, nullptr) << c.type;
        root->Add(child);
        FbxIO io;
        ASSERT_TRUE(io.ProjectOpenMemory(bytes.data(), bytes.size()));
        ASSERT_EQ(io.GetFileVersionNumber(), c.version);
        ASSERT_EQ(io.ReadChannel(nullptr, false, false, false), nullptr);  // nothing may be created
        io.ProjectClose();
        ASSERT_TRUE(io.ProjectOpenMemory(bytes.data(), bytes.size()));
        // The take readers tell the layer the version of the section they read.
        io.SetCurrentSectionVersion(c.version);
        ASSERT_TRUE(io.FieldReadBegin("Channel"));
        ASSERT_TRUE(root->Retrieve(io, false, false, false));
        io.FieldReadEnd();
        EXPECT_EQ(child->GetLayerType(), c.out) << c.version << " " << c.name;
        root->Destroy();
    }
}
