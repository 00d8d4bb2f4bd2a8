#pragma once
// An object with an int key (a reference depth, an order), and the
// comparison that sorts such records by ascending key.

namespace fbxsdk {

class FbxObject;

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
