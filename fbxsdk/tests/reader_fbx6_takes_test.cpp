// Takes of FBX 6 files: what a take's block says of itself beyond its
// channels, read into the take's record while the take is read.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx6.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;
using fbx_file_test::Fbx61BoxFileHead;
using fbx_file_test::Manager;

namespace {

// The layer names of a take come from its block, once, whatever the take
// list the caller edited held.
TEST(ReaderFbx6Takes, TheTakeBlockNamesItsLayers) {
    Manager m;
    const std::string path = testing::TempDir() + "/six_take_layers.fbx";
    std::ofstream(path, std::ios::binary)
        << Fbx61BoxFileHead() +
               "Takes:  {\n\tCurrent: \"Walk\"\n\tTake: \"Walk\" {\n\t\tLocalTime: 0,46186158000\n"
               "\t\tReferenceTime: 0,46186158000\n\t\tLayerNames:  {\n\t\t\tVersion: 100\n"
               "\t\t\tLN: 0, \"Base\"\n\t\t\tLN: 1, \"Stride\"\n\t\t\tCurrentLayer: 1\n\t\t}\n\t}\n}\n";
    FbxStatus status;
    FbxReaderFbx6 reader(*m.m, nullptr, 0, status);
    ASSERT_TRUE(reader.FileOpen(path.c_str())) << status.GetErrorString();
    FbxArray<FbxTakeInfo*>* takes = reader.GetTakeInfo();
    ASSERT_TRUE(takes && takes->GetCount() == 1);
    FbxTakeInfo& take = *takes->GetAt(0);
    take.CopyLayers(FbxTakeInfo());
    FbxScene* scene = FbxScene::Create(m.m, "");
    ASSERT_TRUE(reader.Read(scene)) << status.GetErrorString();
    ASSERT_EQ(take.mLayerInfoList.GetCount(), 2);
    EXPECT_EQ(take.mLayerInfoList[0]->mId, 0);
    EXPECT_STREQ(take.mLayerInfoList[0]->mName.Buffer(), "Base");
    EXPECT_EQ(take.mLayerInfoList[1]->mId, 1);
    EXPECT_STREQ(take.mLayerInfoList[1]->mName.Buffer(), "Stride");
    EXPECT_EQ(take.mCurrentLayer, 1);
}

}  // namespace
