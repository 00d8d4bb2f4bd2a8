// The motion formats in the plug-in registry: every extension finds its
// reader and writer, with its description, and each creates a plug-in.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/motion/fbxmotionregistry.h"

using namespace fbxsdk;

namespace {

TEST(MotionRegistry, EveryFormatHasItsReaderAndWriter) {
    FbxManager* manager = FbxManager::Create();
    FbxIOPluginRegistry& r = *manager->GetIOPluginRegistry();
    FbxRegisterMotionPlugins(r);
    FbxRegisterMotionPlugins(r);  // registering twice adds nothing
    struct Format {
        const char* extension;
        const char* description;
    } formats[] = {{"bvh", "Biovision BVH (*.bvh)"},       {"htr", "Motion Analysis HTR (*.htr)"},
                   {"asf", "Acclaim ASF (*.asf)"},         {"amc", "Acclaim AMC (*.amc)"},
                   {"trc", "Motion Analysis TRC (*.trc)"}, {"c3d", "Vicon C3D (*.c3d)"},
                   {"aoa", "Adaptive Optics AOA (*.aoa)"}, {"mcd", "Superfluo MCD (*.mcd)"}};
    const int readers = r.GetReaderFormatCount(), writers = r.GetWriterFormatCount();
    for (const Format& f : formats) {
        const std::string file = std::string("take.") + f.extension;
        int id = -1;
        ASSERT_TRUE(r.FindReaderIDByExtension(file.c_str(), id)) << f.extension;
        EXPECT_STREQ(r.GetReaderFormatDescription(id), f.description);
        std::unique_ptr<FbxReader> reader(r.CreateReader(*manager, nullptr, id));
        EXPECT_NE(reader, nullptr) << f.extension;
        ASSERT_TRUE(r.FindWriterIDByExtension(file.c_str(), id)) << f.extension;
        EXPECT_STREQ(r.GetWriterFormatDescription(id), f.description);
        std::unique_ptr<FbxWriter> writer(r.CreateWriter(*manager, nullptr, id));
        EXPECT_NE(writer, nullptr) << f.extension;
    }
    FbxRegisterMotionPlugins(r);
    EXPECT_EQ(r.GetReaderFormatCount(), readers);
    EXPECT_EQ(r.GetWriterFormatCount(), writers);
    manager->Destroy();
}

}  // namespace
