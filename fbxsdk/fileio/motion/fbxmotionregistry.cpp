#include "fbxsdk/fileio/motion/fbxmotionregistry.h"

#include "fbxsdk/fileio/motion/fbxacclaim.h"
#include "fbxsdk/fileio/motion/fbxbvh.h"
#include "fbxsdk/fileio/motion/fbxc3d.h"
#include "fbxsdk/fileio/motion/fbxhtr.h"
#include "fbxsdk/fileio/motion/fbxoptical.h"

namespace fbxsdk {

void FbxRegisterMotionPlugins(FbxIOPluginRegistry& registry) {
    FbxRegisterBvhReader(registry);
    FbxRegisterBvhWriter(registry);
    FbxRegisterHtrPlugins(registry);
    FbxRegisterAcclaimPlugins(registry);
    FbxRegisterOpticalPlugins(registry);
    FbxRegisterC3dPlugins(registry);
}

}  // namespace fbxsdk
