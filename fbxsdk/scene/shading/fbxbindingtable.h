#pragma once
// Binding tables, which map a shader's parameters to what feeds them in the
// scene, and the shading implementation that holds them for one renderer.
#include <vector>

#include "fbxsdk/core/fbxobject.h"

namespace fbxsdk {

// One binding: the source that feeds a destination, each with the kind of
// thing it names ("FbxPropertyEntry", "FbxSemanticEntry",
// "FbxConstantEntry", "FbxOperatorEntry", "FbxUnknownEntry").
// A row of a binding table: a source and a destination name, each with the
// type of thing it names ("FbxUnknownEntry" until a view says otherwise). A
// copy shares the user data pointer, not the data.
struct FbxBindingTableEntry {
    FbxString source, destination;
    FbxString source_type{"FbxUnknownEntry"}, destination_type{"FbxUnknownEntry"};
    void* user_data = nullptr;  // not owned

    void SetSource(const char* name) { source = name ? name : ""; }
    void SetDestination(const char* name) { destination = name ? name : ""; }
    const char* GetSource() const { return source.Buffer(); }
    const char* GetDestination() const { return destination.Buffer(); }
    const char* GetEntryType(bool as_source) const { return (as_source ? source_type : destination_type).Buffer(); }
    void SetEntryType(const char* type, bool as_source) { (as_source ? source_type : destination_type) = type; }
};

class FbxBindingTableBase : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxBindingTableBase, FbxObject)
public:
    FbxObject& Copy(const FbxObject& object) override;
    FbxBindingTableEntry& AddNewEntry();
    int GetEntryCount() const { return (int)entries_.size(); }
    FbxBindingTableEntry* GetEntry(int i) { return i >= 0 && i < GetEntryCount() ? &entries_[i] : nullptr; }
    // The first entry with the destination (exact name).
    FbxBindingTableEntry* GetEntryByDestination(const char* name);

private:
    std::vector<FbxBindingTableEntry> entries_;
};

class FbxBindingTable : public FbxBindingTableBase {
    FBXSDK_OBJECT_DECLARE(FbxBindingTable, FbxBindingTableBase)
public:
    void ConstructProperties(bool force_set) override;
    FbxPropertyString TargetName, TargetType, DescRelativeURL, DescAbsoluteURL, DescTAG, CodeRelativeURL,
        CodeAbsoluteURL, CodeTAG;
};

class FbxBindingOperator;

class FbxImplementation : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxImplementation, FbxObject)
public:
    void ConstructProperties(bool force_set) override;
    // A table named after the target with a process-wide number, in the
    // implementation's document when it has one.
    FbxBindingTable* AddNewTable(const char* target_name, const char* target_type);
    FbxBindingTable* GetRootTable() const;
    FbxBindingTable* GetTableByTargetName(const char* name) const;
    // The first source operator whose "TargetName" is the name (exact).
    FbxBindingOperator* GetOperatorByTargetName(const char* name) const;
    FbxProperty GetConstants() const { return FindProperty("Constants"); }
    FbxPropertyString Language, LanguageVersion, RenderAPI, RenderAPIVersion, RootBindingName;
};

}  // namespace fbxsdk
