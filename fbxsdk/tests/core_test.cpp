#include "fbxsdk/fbxsdk.h"
#include <gtest/gtest.h>
using namespace fbxsdk;
TEST(FbxCore, Builds) { FbxManager* m = FbxManager::Create(); FbxScene* s = FbxScene::Create(m, "s"); ASSERT_TRUE(s); m->Destroy(); }
