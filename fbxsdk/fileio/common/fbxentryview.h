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
    bool is_source_;
    FbxBindingTableEntry* entry_;
};

}  // namespace fbxsdk
