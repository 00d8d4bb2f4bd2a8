#pragma once
// Plug-ins registered with a manager: each has a definition (name and
// version), hooks the readers call around their work, and the items it
// registered; the manager unloads every plug-in before it goes.
#include <memory>
#include <vector>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

class FbxObject;
class FbxScene;

// Something a plug-in registered: active until unloaded, it may own an
// object, destroyed when the item unloads.
class FbxPlugInItem {
public:
    virtual ~FbxPlugInItem() = default;
    // Inactive: false. Otherwise the item's own unloading, its object
    // destroyed and forgotten, and the item inactive; the unloading's result.
    bool Unload();
    bool IsActive() const { return active_; }
    void SetActive(bool on) { active_ = on; }
    // The object the item owns (null for none).
    void SetObject(FbxObject* object) { object_ = object; }
    FbxObject* GetObject() const { return object_; }

protected:
    // The item's own unloading; true when it went well.
    virtual bool UnloadItem() { return true; }

private:
    bool active_ = true;
    FbxObject* object_ = nullptr;
};

class FbxPlugIn {
public:
    struct Definition {
        FbxString name, version;
    };
    explicit FbxPlugIn(const Definition& definition) : definition_(definition) {}
    virtual ~FbxPlugIn() = default;
    FbxPlugIn(const FbxPlugIn&) = delete;
    FbxPlugIn& operator=(const FbxPlugIn&) = delete;

    // Hooks the readers call: before and after reading a scene, and with
    // the parameters object a file gives the plug-in.
    virtual void ReadBegin(FbxScene& scene) { (void)scene; }
    virtual void ReadParameters(FbxObject& parameters) { (void)parameters; }
    virtual void ReadEnd(FbxScene& scene) { (void)scene; }
    // The same around a write: the parameters object is filled with what
    // the file should keep for the plug-in.
    virtual void WriteBegin(FbxScene& scene) { (void)scene; }
    virtual void WriteParameters(FbxObject& parameters) { (void)parameters; }
    virtual void WriteEnd(FbxScene& scene) { (void)scene; }

    const Definition& GetDefinition() const { return definition_; }
    // The plug-in's item list is made by its first item.
    void AddItem(std::unique_ptr<FbxPlugInItem> item);
    int GetItemCount() const { return items_ ? (int)items_->size() : 0; }
    FbxPlugInItem* GetItem(int i) const;
    // Unloads the items in order, then the plug-in's own termination; a
    // plug-in that never had items is left alone.
    void Unload();
    bool IsUnloaded() const { return unloaded_ != 0; }

protected:
    // The plug-in's own termination, given its definition.
    virtual bool SpecificTerminate(Definition& definition) {
        (void)definition;
        return true;
    }

private:
    Definition definition_;
    std::unique_ptr<std::vector<std::unique_ptr<FbxPlugInItem>>> items_;
    int unloaded_ = 0;
};

}  // namespace fbxsdk
