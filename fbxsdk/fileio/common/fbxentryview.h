#pragma once
// A typed view of one side (source or destination) of a binding-table
// entry: it stamps the side with its type name and tells whether the side
// is of that type. The base view stands for "FbxUnknownEntry".
#include "fbxsdk/scene/shading/fbxbindingtable.h"

namespace fbxsdk {

class FbxEntryView {
public:
    FbxEntryView(FbxBindingTableEntry* entry, bool is_source, bool create = false);
    virtual ~FbxEntryView() = default;
    virtual bool IsValid() const;
    virtual bool Create();
    virtual const char* GetEntryType() const { return "FbxUnknownEntry"; }

protected:
    // Writes the name into the view's side (null: the empty text).
    void NameSide(const char* name);
    bool is_source_;
    FbxBindingTableEntry* entry_;
};

// A side that names a shader semantic ("FbxSemanticEntry").
class FbxSemanticEntryView : public FbxEntryView {
public:
    // With `create`, stamps the side as a semantic unless it already is one.
    FbxSemanticEntryView(FbxBindingTableEntry* entry, bool is_source, bool create);
    ~FbxSemanticEntryView() override = default;
    const char* GetEntryType() const override { return "FbxSemanticEntry"; }
    // Writes the semantic's name into the side (null: the empty text),
    // whatever the side's type says.
    void SetSemantic(const char* name);
};

// A side that names a property ("FbxPropertyEntry").
class FbxPropertyEntryView : public FbxEntryView {
public:
    // With `create`, stamps the side as a property unless it already is one.
    FbxPropertyEntryView(FbxBindingTableEntry* entry, bool is_source, bool create);
    ~FbxPropertyEntryView() override = default;
    // The entry type of a property side.
    static constexpr const char* EntryType = "FbxPropertyEntry";
    const char* GetEntryType() const override { return EntryType; }
    // Names the property on the view's side, only when the side is one.
    void SetProperty(const char* name);
};

}  // namespace fbxsdk
