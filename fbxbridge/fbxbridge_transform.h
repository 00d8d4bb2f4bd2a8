#pragma once
// The exchange records' transform from a matrix of the FBX SDK, shared by
// the bridge's import and export, and the lock they share.
#include <mutex>

#include "fbxsdk/fbxsdk.h"
#include "kam/model.h"

namespace fbxbridge {

// Imports and exports run one at a time: the SDK keeps process-wide state
// (its pool of animation key attributes, binding-table numbering) that two
// scenes built at once would race on.
std::mutex& sdk_lock();

inline kam::FBX_Transform to_transform(const fbxsdk::FbxAMatrix& m) {
    kam::FBX_Transform t;
    const fbxsdk::FbxVector4 p = m.GetT();
    const fbxsdk::FbxQuaternion q = m.GetQ();
    const fbxsdk::FbxVector4 s = m.GetS();
    t.translation = {{float(p[0]), float(p[1]), float(p[2]), 1}};
    t.rotation = {{float(q[0]), float(q[1]), float(q[2]), float(q[3])}};
    t.scale = {{float(s[0]), float(s[1]), float(s[2]), 1}};
    return t;
}

}  // namespace fbxbridge
