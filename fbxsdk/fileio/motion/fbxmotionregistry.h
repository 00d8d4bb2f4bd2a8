#pragma once
// Registers every motion-capture reader and writer: BVH, HTR, ASF and AMC,
// and the optical marker formats TRC, C3D, AOA and MCD.

namespace fbxsdk {

class FbxIOPluginRegistry;

void FbxRegisterMotionPlugins(FbxIOPluginRegistry& registry);

}  // namespace fbxsdk
