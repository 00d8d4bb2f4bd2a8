#pragma once
// A handle on one property of an object for passes of many finds and
// creations among its children by name: while a pass is open the children
// are looked up by name at once instead of one by one (a block of hundreds
// of properties read from a file finds each in constant time).
#include "fbxsdk/core/fbxobject.h"

namespace fbxsdk {

struct FbxPropertyData;

class FbxPropertyHandle {
public:
    FbxPropertyHandle() = default;
    explicit FbxPropertyHandle(const FbxProperty& property) : data_(property.Data()) {}

    bool Valid() const { return data_ != nullptr; }

    // Opens a pass: finds (case-sensitive) and creations of children of this
    // property go through a lookup by name until the pass ends. Passes nest;
    // each begin needs its end, before the property goes. False for an
    // invalid handle.
    bool BeginCreateOrFindProperty();
    // Ends a pass; the lookup goes with the last open one.
    void EndCreateOrFindProperty();

    // Makes this property hold the source's value (handed back to the class
    // when both read the class's own); false for an invalid handle or a
    // source of another value type.
    bool CopyValue(const FbxPropertyHandle& source);

private:
    FbxPropertyData* data_ = nullptr;
};

}  // namespace fbxsdk
