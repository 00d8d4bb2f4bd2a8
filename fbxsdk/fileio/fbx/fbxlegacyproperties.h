#pragma once
// Properties that files of older versions keep under other names or on
// other objects: copies made for one write and taken away again. The spot
// angles ("HotSpot", "Cone angle") use them, and so do the weights of
// blend-shape channels in FBX 2011 files, which a number property of the
// geometry named after the channel's first target shape holds.
#include <functional>
#include <utility>
#include <vector>

#include "fbxsdk/core/fbxobject.h"

namespace fbxsdk {

class FbxAnimCurveNode;
class FbxBlendShapeChannel;
class FbxGeometry;
class FbxScene;
class FbxShape;

// The first target of every channel of every blend shape of the geometry,
// with its channel, in order: the shapes older files keep in the geometry.
std::vector<std::pair<FbxBlendShapeChannel*, FbxShape*>> FbxFirstTargetShapes(const FbxGeometry& geometry);

class FbxLegacyPropertyCopies {
public:
    FbxLegacyPropertyCopies() = default;
    ~FbxLegacyPropertyCopies() { GiveBack(); }
    FbxLegacyPropertyCopies(const FbxLegacyPropertyCopies&) = delete;
    FbxLegacyPropertyCopies& operator=(const FbxLegacyPropertyCopies&) = delete;

    // The animatable number property `name` of `owner` (made, or the one of
    // that name it has) with the value of `from` and, in every layer of the
    // scene where `from` has a curve node, a curve node of its own sharing
    // its curves. Answers the curve nodes of `from` whose curves it shares;
    // nothing is done for a property of that name and another kind.
    std::vector<FbxAnimCurveNode*> Copy(FbxScene& scene, FbxObject& owner, const char* name, FbxProperty from);
    // Destroys the properties and curve nodes made; a property the object
    // had already gets its own value back.
    void GiveBack();

private:
    struct Made {
        FbxObject* owner;
        FbxString name;
        bool property_made;
        double value;
        std::vector<FbxAnimCurveNode*> curve_nodes;
    };
    std::vector<Made> made_;
};

class FbxLegacyShapeWeights {
public:
    // For every channel with a first target of every blend shape of every
    // geometry of the scene: the geometry's property of the shape's name,
    // with the channel's "DeformPercent" and its curves. The channel's own
    // curve nodes are handed to `exclude` (the file holds the curves once,
    // under the property).
    void Make(FbxScene& scene, const std::function<void(FbxObject*)>& exclude);
    void GiveBack() { copies_.GiveBack(); }

private:
    FbxLegacyPropertyCopies copies_;
};

}  // namespace fbxsdk
