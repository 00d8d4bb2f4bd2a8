// The FBX 6 reader's take records beyond their channels: the names of a
// take's animation layers.
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx6.h"
#include "fbxsdk/fileio/fbx/fbxsceneextrasio.h"
#include "fbxsdk/fileio/fbxio.h"

namespace fbxsdk {

// The take's "LayerNames" block: one record per "LN" (id, name) and the
// current layer. The list gathered with the read options lists the same
// layers: it is replaced, not added to.
void FbxReaderFbx6::ReadTakeLayerNames(FbxIO& fbx, FbxTakeInfo& take) {
    if (fbx.FieldGetInstanceCount("LayerNames") == 0) return;
    FbxTakeInfo read;
    FbxReadTakeLayerNames(fbx, read);
    take.CopyLayers(read);
}

// The parameters of a plug-in, from the "PluginParameters" record of its
// name read with the objects.
void FbxReaderFbx6::ReadPluginParameters(FbxObject& parameters) { mSections->ApplyPluginParameters(parameters); }

}  // namespace fbxsdk
