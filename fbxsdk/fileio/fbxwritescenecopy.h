#pragma once
// A private copy of a scene for a writer that has to change what it
// writes (pivots set up for the target format, textures moved onto layer
// elements, geometry triangulated, names encoded): the writer works on the
// copy and the caller's scene stays exactly as it was.
//
// The copy is a new scene of the same manager holding a copy of every
// object of the source scene: nodes and their attributes, geometry with its
// layers, materials and textures, deformers with their clusters and shapes,
// animation stacks, layers, curve nodes and curves, poses, characters, the
// global, camera and light settings, the document information and the take
// descriptions. Every connection between two objects of the scene (object
// or property ends, in the order both ends list them) is made again between
// their copies; a connection to an object outside the scene is not copied,
// so that nothing outside gains a link to the copy. Layer elements that
// list materials or textures list their copies; pose entries, the current
// animation stack and the camera switcher name copied objects.
//
// Destroying the copy destroys every object made since the copy began that
// the copied scene holds at that time, including what the writer added to
// it, and what those objects draw from outside any document.
#include <map>
#include <set>
#include <vector>

#include "fbxsdk/core/fbxobject.h"

namespace fbxsdk {

class FbxScene;

class FbxWriteSceneCopy {
public:
    // Copies the scene; a null scene (or one without manager) gives no copy.
    explicit FbxWriteSceneCopy(const FbxScene* source);
    ~FbxWriteSceneCopy();
    FbxWriteSceneCopy(const FbxWriteSceneCopy&) = delete;
    FbxWriteSceneCopy& operator=(const FbxWriteSceneCopy&) = delete;

    // The copied scene, or null when there was nothing to copy.
    FbxScene* GetScene() const { return copy_; }
    const FbxScene* GetSource() const { return source_; }
    // The copy of an object of the source scene (the copied scene for the
    // source scene itself); null for null or an object outside the scene.
    FbxObject* GetCopy(const FbxObject* original) const;
    template <class T> T* GetCopy(const T* original) const {
        return static_cast<T*>(GetCopy(static_cast<const FbxObject*>(original)));
    }
    // The object a copy was made from; null for an object the copy did not
    // make (or one the writer added).
    FbxObject* GetOriginal(const FbxObject* copy) const;

private:
    void CopyObjects();
    void DropOutsideConnections();
    void CopyConnections(const FbxObject* original);
    void RemapLayerElements(const FbxObject* original, FbxObject* copy);
    void CopyPoseEntries(const FbxObject* original, FbxObject* copy);
    void CopySceneState();
    // The property of the copy that stands for the original's property.
    FbxProperty CopiedProperty(const FbxProperty& original) const;

    const FbxScene* source_ = nullptr;
    FbxScene* copy_ = nullptr;
    // Originals in the order they were copied (the scene first).
    std::vector<const FbxObject*> order_;
    std::map<const FbxObject*, FbxObject*> copies_;
    std::map<const FbxObject*, const FbxObject*> originals_;
    // What the manager held before the copy was made: never destroyed with it.
    std::set<const FbxObject*> existing_;
};

// The material converter's move of the materials' textures onto the texture
// layer elements of the meshes that use them, for a writer that reads
// textures from the layers (run it on a copy: the move rewrites materials,
// layers and UV sets). A moved texture says it uses the model's material,
// the one it came from; one the move could not place (a mesh that has
// layer textures of its own is not converted) goes back to its material's
// channel, so that the file loses no texture.
void FbxMoveTexturesToLayerElements(FbxScene& scene);

}  // namespace fbxsdk
