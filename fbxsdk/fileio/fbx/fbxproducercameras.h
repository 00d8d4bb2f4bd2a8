#pragma once
// Older files keep a scene's seven producer cameras ("Producer Perspective",
// "Producer Top", ...) as ordinary top-level models.
// After a read they move into the scene's camera settings: the settings'
// cameras take the file cameras' values and the file's nodes go.
#include <functional>
#include <vector>

namespace fbxsdk {

class FbxNode;
class FbxObject;
class FbxScene;

// Folds the top-level producer camera nodes among
// `nodes` (those of the file, in the order they are to be looked at) into
// the scene's camera settings. With `keep_source_objects` the other objects
// connected to a producer camera's node follow it to the settings' node.
// A top-level camera switcher goes to the settings, which destroy the one
// they held. Each object that is destroyed is first handed to `forget`.
void FbxFoldProducerCameras(FbxScene& scene, const std::vector<FbxNode*>& nodes, bool keep_source_objects,
                            const std::function<void(FbxObject*)>& forget);

// Producer camera nodes without animated translation stand where their
// cameras' "Position" says.
void FbxPlaceProducerCameraNodes(FbxScene& scene);

}  // namespace fbxsdk
