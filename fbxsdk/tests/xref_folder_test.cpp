// The search of a folder for the first file a reference prefix names goes
// through the folder iterator: sub-folders are passed over.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/utils/fbxxrefresolver.h"

using namespace fbxsdk;

TEST(XRefFolders, SubFoldersNamedLikeTheFileArePassedOver) {
    char pattern[] = "/tmp/fbx57-xref-XXXXXX";
    const char* made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    const std::string dir = made;
    // "asset-a.xlf" is a folder and would come first in the listing order.
    ASSERT_EQ(mkdir((dir + "/asset-a.xlf").c_str(), 0700), 0);
    std::ofstream(dir + "/asset-b.xlf") << "x";
    FbxXRefResolver r;
    r.AddProject("p", dir.c_str());
    FbxString found;
    ASSERT_TRUE(r.FindFirstMatchingUrl("asset-", "xlf", nullptr, found));
    EXPECT_EQ(std::string(found.Buffer()), dir + "/asset-b.xlf");
    EXPECT_FALSE(r.FindFirstMatchingUrl("asset-", "txt", nullptr, found));
    std::remove((dir + "/asset-b.xlf").c_str());
    rmdir((dir + "/asset-a.xlf").c_str());
    rmdir(dir.c_str());
}
