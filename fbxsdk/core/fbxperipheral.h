#pragma once
// Where objects' content goes while it is out of memory: a document's
// peripheral unloads an object's content (a geometry's arrays, say) and
// loads it back on demand (FbxObject::ContentUnload, ContentLoad).

namespace fbxsdk {

class FbxObject;

class FbxPeripheral {
public:
    virtual ~FbxPeripheral() = default;
    // Forgets every content it holds.
    virtual void Reset() = 0;
    virtual bool UnloadContentOf(FbxObject* object) = 0;
    virtual bool LoadContentOf(FbxObject* object) = 0;
    virtual bool CanBeUnloaded(FbxObject* object) = 0;
};

}  // namespace fbxsdk
