#pragma once
// What a write changes in the scene it writes, so that the file can say what
// the scene means: nodes get the materials and textures their geometry's
// elements name (in the elements' order), the elements' reference modes and
// arrays are put in the file's form, and media files get videos. The state is
// taken before the write and given back after it, so that the caller's scene
// is left as it was: also the layers of the geometry, whose elements a write
// for an older layout may move, add or take from the materials.
#include <set>
#include <vector>

#include "fbxsdk/fbxsdk.h"

namespace fbxsdk {

class FbxSceneWriteState {
public:
    void Take(FbxScene& scene);
    // Gives back what was taken (nothing when nothing was taken) and forgets it.
    void GiveBack();

private:
    struct Link {
        FbxConnectionPoint* point;
        int type;
        const FbxObject* owner;
    };
    struct Point {
        FbxObject* object;
        FbxConnectionPoint* point;
        std::vector<Link> srcs, dsts;
    };
    struct Element {
        FbxGeometry* geometry;
        int layer, channel;  // channel 0: the materials element
        FbxLayerElementTemplate<FbxObject*>* element;
        FbxLayerElement::EReferenceMode mode;
        std::vector<FbxObject*> direct;
        std::vector<int> indices;
    };
    bool Relink(Point& p, bool sources);
    const Point* Saved(const FbxConnectionPoint* point) const;

    FbxScene* mScene = nullptr;
    std::set<const FbxObject*> mObjects;
    std::vector<Point> mPoints;
    std::vector<Element> mElements;
    // Elements of geometry no node uses, which the write would let go of:
    // held aside during the write.
    struct Held {
        FbxGeometry* geometry;
        int layer, channel;
        FbxLayerElement* element;
    };
    std::vector<Held> mHeld;
    // Which element every slot of every layer of a geometry held.
    struct Layout {
        FbxGeometry* geometry;
        std::vector<std::vector<FbxLayerElement*>> layers;
    };
    static std::vector<FbxLayerElement*> SlotsOf(const FbxLayer& layer);
    static void SetSlots(FbxLayer& layer, const std::vector<FbxLayerElement*>& slots);
    void GiveBackLayout(const Layout& layout);
    std::vector<Layout> mLayouts;
};

}  // namespace fbxsdk
