#include "fbxsdk/scene/shading/fbxbindingtable.h"

#include "fbxsdk/fileio/common/fbxentryview.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/fbxscene_internal.h"

#include <atomic>

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxBindingTableBase)
FBXSDK_OBJECT_IMPLEMENT(FbxBindingTable)
FBXSDK_OBJECT_IMPLEMENT(FbxImplementation)

FbxObject& FbxBindingTableBase::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    FbxObject::Copy(object);
    entries_ = static_cast<const FbxBindingTableBase&>(object).entries_;
    return *this;
}

FbxBindingTableEntry& FbxBindingTableBase::AddNewEntry() {
    entries_.emplace_back();
    FbxBindingTableEntry& entry = entries_.back();
    // Both sides start as entries of unknown type.
    FbxEntryView(&entry, true, true);
    FbxEntryView(&entry, false, true);
    return entry;
}

FbxBindingTableEntry* FbxBindingTableBase::GetEntryByDestination(const char* name) {
    for (FbxBindingTableEntry& e : entries_)
        if (e.destination == name) return &e;
    return nullptr;
}

void FbxBindingTable::ConstructProperties(bool force) {
    FbxBindingTableBase::ConstructProperties(force);
    // References to external files are strings of their own type.
    FbxDataType::Create("XRefUrl", eFbxString);
    TargetName = FbxDeclareProperty(this, "KString", "TargetName", FbxString(), force);
    TargetType = FbxDeclareProperty(this, "KString", "TargetType", FbxString(), force);
    CodeAbsoluteURL = FbxDeclareProperty(this, "XRefUrl", "CodeAbsoluteURL", FbxString(), force);
    CodeRelativeURL = FbxDeclareProperty(this, "XRefUrl", "CodeRelativeURL", FbxString(), force);
    CodeTAG = FbxDeclareProperty(this, "KString", "CodeTAG", FbxString("shader"), force);
    DescAbsoluteURL = FbxDeclareProperty(this, "XRefUrl", "DescAbsoluteURL", FbxString(), force);
    DescRelativeURL = FbxDeclareProperty(this, "XRefUrl", "DescRelativeURL", FbxString(), force);
    DescTAG = FbxDeclareProperty(this, "KString", "DescTAG", FbxString("shader"), force);
}

void FbxImplementation::ConstructProperties(bool force) {
    FbxObject::ConstructProperties(force);
    Language = FbxDeclareProperty(this, "KString", "ShaderLanguage", FbxString("MentalRaySL"), force);
    LanguageVersion = FbxDeclareProperty(this, "KString", "ShaderLanguageVersion", FbxString(), force);
    RenderAPI = FbxDeclareProperty(this, "KString", "RenderAPI", FbxString("MentalRay"), force);
    RenderAPIVersion = FbxDeclareProperty(this, "KString", "RenderAPIVersion", FbxString(), force);
    RootBindingName = FbxDeclareProperty(this, "KString", "RootBindingName", FbxString(), force);
    FbxProperty::Create(this, FbxCompoundDT(), "Constants", "");
}

FbxBindingTable* FbxImplementation::AddNewTable(const char* target_name, const char* target_type) {
    static std::atomic<int> counter{1};  // process-wide, never reset
    const FbxString name = FbxString(target_name ? target_name : "") + " " + FbxString(std::to_string(counter++));
    FbxBindingTable* t = GetDocument() ? FbxBindingTable::Create(GetDocument(), name.Buffer())
                                       : FbxBindingTable::Create(GetFbxManager(), name.Buffer());
    if (!t) return nullptr;
    t->TargetName.Set(FbxString(target_name ? target_name : ""));
    t->TargetType.Set(FbxString(target_type ? target_type : ""));
    ConnectSrcObject(t);
    return t;
}

FbxBindingTable* FbxImplementation::GetTableByTargetName(const char* name) const {
    if (!name) return nullptr;
    for (int i = 0; i < GetSrcObjectCount<FbxBindingTable>(); i++) {
        FbxBindingTable* t = GetSrcObject<FbxBindingTable>(i);
        if (t->TargetName.Get() == name) return t;
    }
    return nullptr;
}

FbxBindingTable* FbxImplementation::GetRootTable() const {
    return GetTableByTargetName(RootBindingName.Get().Buffer());
}

}  // namespace fbxsdk
