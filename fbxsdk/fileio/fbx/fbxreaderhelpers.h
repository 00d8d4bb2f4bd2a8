#pragma once
// Small helpers of the FBX readers and writers: objects with an int key
// sorted by it, and the file lists that properties naming files hold.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fbxsdk/core/fbxcore.h"
#include "fbxsdk/core/fbxobject.h"

namespace fbxsdk {

class FbxScene;
class FbxNode;

// The nodes under a node (with it first when `with_top`), each before its
// children, children in order: the order a recursive walk gives, walked
// with a list so that no depth of tree runs out of stack.
std::vector<FbxNode*> FbxNodesInTreeOrder(FbxNode* top, bool with_top);

// The property templates of a read by class: per class one object of it
// ("FbxNode_TemplateObject") holding the template's values, out of the
// manager's lists and owned by the map, which destroys its objects when it
// is cleared and when it goes.
class FbxTemplateMap {
public:
    FbxTemplateMap() = default;
    ~FbxTemplateMap() { Clear(); }
    FbxTemplateMap(const FbxTemplateMap&) = delete;
    FbxTemplateMap& operator=(const FbxTemplateMap&) = delete;
    // The map takes the object. False for a null class id (the object is
    // destroyed); true when the pair was added or the class already has a
    // template, which stays (the object given is then destroyed).
    bool Add(FbxClassId class_id, FbxObject* template_object);
    // The template object of exactly that class; null for none.
    FbxObject* Find(const FbxClassId& class_id) const;
    int GetCount() const { return (int)templates_.size(); }
    void Clear();

    // What applying a template does, worked out once from the template
    // object: its properties that set their value or any low flag
    // themselves, in the order of the template's walk (a parent before its
    // children), each with its hierarchical name and the flag bits it sets.
    struct Step {
        FbxProperty from;
        FbxString path;
        bool value = false;
        int flags = 0;
    };
    // The steps of the class's template (null for none), made at the first
    // ask: a template object is filled before it is added and not changed
    // after.
    const std::vector<Step>* FindSteps(const FbxClassId& class_id) const;

private:
    struct DestroyObject {
        void operator()(FbxObject* object) const { object->Destroy(); }
    };
    struct Held {
        std::unique_ptr<FbxObject, DestroyObject> object;
        mutable std::unique_ptr<std::vector<Step>> steps;
    };
    std::map<FbxClassInfo*, Held> templates_;
};

// Gives a new object the template of its runtime class, as the FBX 6
// reader's class templates do (the readers of both layouts make their
// objects through it). Nothing without a template map.
void ApplyPropertyTemplate(FbxObject* object, const FbxTemplateMap* templates);

// The "|"-separated list of file names `value` with entry `index` (from 0)
// replaced by `path`; the list as it is for an index outside it.
FbxString ReplaceFileReference(const FbxString& value, int index, const FbxString& path);

// A layer element's "MappingInformationType": "ByVertice" (also the older
// "ByVertex") 1, "ByPolygonVertex" 2, "ByPolygon" 3, "ByEdge" 4, "AllSame"
// 5, every other text (null too) 0; names are compared exactly.
int ParseMappingMode(const char* text);
// Its "ReferenceInformationType": "Index" 1, "IndexToDirect" 2, every other
// text ("Direct" too) 0.
int ParseReferenceMode(const char* text);
// A patch type ("Bezier" 0, "BezierQuadric" 1, "Cardinal" 2, "BSpline" 3,
// compared without case); every other text 4 (linear).
int ParsePatchType(const char* text);

// A flag digit: "1" to "9" give 1 to 9, "a" to "e" 10 to 14, every other
// character (also "0" and "f") 15.
inline int HexDigitValue(char c) {
    if (c >= '1' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'e') return c - 'a' + 10;
    return 15;
}

// The camera switcher's animated "Camera Index" made to count through the
// scene's cameras (from 1) instead of the switcher's camera names, in every
// layer of every stack, or in the first layer of each only. A camera
// without a name goes by its node's; values naming no camera stay.
void FbxRemapCameraSwitcherIndices(FbxScene& scene, bool first_layer_only);

// A property by its name, levels split at "|" ("d|X" is a curve node's
// channel).
FbxProperty FbxPropertyNamed(FbxObject& object, const std::string& name);

// The property of the target that a curve node connected to it under that
// name animates (some writers name a model's scaling "Lcl Scale"); invalid
// when it has none.
FbxProperty FbxCurveNodeTarget(FbxObject& target, const std::string& name);

// An object with an int key (a reference depth, an order).
struct FbxKeyedObject {
    FbxObject* object = nullptr;
    int key = 0;
};

// -1, 0 or 1 as a's key is smaller than, equal to or larger than b's; the
// order of equal keys is not fixed by it.
inline int CompareKeyedObjects(const FbxKeyedObject& a, const FbxKeyedObject& b) {
    return a.key < b.key ? -1 : a.key > b.key ? 1 : 0;
}

}  // namespace fbxsdk
