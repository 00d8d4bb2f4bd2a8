#pragma once
// The records behind property handles and class ids.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fbxsdk/core/fbxobject.h"
#include "fbxsdk/utils/fbxnametable.h"

namespace fbxsdk {

struct FbxDataTypeInfo {
    std::string name;
    EFbxType type;
};

// Guards the process-wide class records (FbxClassInfo) while they change.
std::mutex& FbxClassRegistryLock();

struct FbxClassInfo {
    std::string name;
    FbxClassInfo* parent = nullptr;
    FbxObjectAllocator allocator = nullptr;
    std::string fbx_type, fbx_sub_type, prefix;
    bool has_fbx_type = false, has_fbx_sub_type = false;
    // Objects of the class alive in every manager, of any thread.
    std::atomic<int> instance_count{0};
};

struct FbxPropertyData {
    explicit FbxPropertyData(FbxObject* owner_object) : owner(owner_object), point(this) {}
    std::string name, label;
    // The interned name: properties of equal names hold equal handles.
    FbxNameTable::Handle name_handle = nullptr;
    FbxDataType type;
    int flags = 0;
    int user_tag = 0;
    int inherit_type = FbxPropertyFlags::eInherit;
    FbxValue value;
    std::vector<std::string> enums;
    bool has_min = false, has_max = false;
    double min = 0, max = 0;
    FbxObject* owner;
    FbxPropertyData* parent = nullptr;
    std::vector<std::unique_ptr<FbxPropertyData>> children;
    FbxConnectionPoint point;
};

}  // namespace fbxsdk
