#pragma once
// A layer element of user data: columns of booleans, integers, floats or
// doubles, each with its name and type, mapped onto the geometry like any
// other element (one value of each column per mapped item, or through the
// index array).
#include <string>
#include <vector>

#include "fbxsdk/scene/fbxlayer.h"

namespace fbxsdk {

class FbxLayerElementUserData : public FbxLayerElement {
public:
    // Null when the names and types do not pair up. Only columns of bool,
    // int, float or double hold values; a column of any other type has none.
    static FbxLayerElementUserData* Create(FbxLayerContainer* owner, const char* name, int id,
                                           const std::vector<EFbxType>& types, const std::vector<std::string>& names);
    // A copy of another element: id, columns with their values, modes, and
    // the index items when the reference mode uses them.
    static FbxLayerElementUserData* Create(FbxLayerContainer* owner, const FbxLayerElementUserData& other);
    int GetId() const { return id_; }
    int GetDirectArrayCount() const { return (int)columns_.size(); }
    EFbxType GetDataType(int column) const;
    const char* GetDataName(int column) const;
    // The values of a column (integers and flags held exactly); null for a
    // column that does not exist or holds no values.
    std::vector<double>* GetDirectArray(int column);
    FbxLayerElementArrayTemplate<int>& GetIndexArray() { return index_; }
    // Every column gets n values (new ones 0).
    void ResizeAllDirectArrays(int n);
    // Drops every column (values, name and type) and the index items.
    bool Clear() override;
    // 8 bytes a column reference, 4 an index, 4 the id, 16 a column type and
    // 8 a column name.
    int MemorySize() const override;
    // One reference per column (as zero bytes), the index items, the modes
    // and the name; reading keeps the columns.
    bool ContentWriteTo(FbxStream& stream) const override;
    bool ContentReadFrom(const FbxStream& stream) override;

protected:
    FbxLayerElementUserData() = default;
    FbxLayerElementArrayTemplate<int>* Indices() override { return &index_; }

private:
    struct Column {
        EFbxType type;
        std::string name;
        std::vector<double> values;
    };
    int id_ = 0;
    std::vector<Column> columns_;
    FbxLayerElementArrayTemplate<int> index_;
};

}  // namespace fbxsdk
