#pragma once
// The create-or-find pattern of the class property set-ups: flags and the
// default value only when forced or new; every class property is static.
#include <initializer_list>

#include "fbxsdk/core/fbxobject.h"
#include "fbxsdk/core/fbxobject_internal.h"

namespace fbxsdk {

template <class T>
FbxProperty FbxDeclareProperty(FbxObject* o, const char* type, const char* name, const T& def, bool force, int flags = 0) {
    bool found = false;
    FbxProperty p = FbxProperty::Create(o, FbxGetDataTypeFromName(type), name, "", true, &found);
    if (force || !found) {
        if (flags) p.ModifyFlag(flags, true);
        p.Set(def, false);
    }
    p.ModifyFlag(FbxPropertyFlags::eStatic, true);
    return p;
}

inline FbxProperty FbxDeclareEnum(FbxObject* o, const char* name, int def, bool force, std::initializer_list<const char*> values) {
    bool found = false;
    FbxProperty p = FbxProperty::Create(o, FbxGetDataTypeFromName("Enum"), name, "", true, &found);
    if (force || !found) {
        FbxPropertySetEnumValues(p, values);
        p.Set(def, false);
    }
    p.ModifyFlag(FbxPropertyFlags::eStatic, true);
    return p;
}

// An object reference: writing its default disconnects every source.
inline FbxProperty FbxDeclareReference(FbxObject* o, const char* name, bool force, int flags = 0) {
    bool found = false;
    FbxProperty p = FbxProperty::Create(o, FbxReferenceDT(), name, "", true, &found);
    if (force || !found) {
        if (flags) p.ModifyFlag(flags, true);
        p.DisconnectAllSrcObject();
    }
    p.ModifyFlag(FbxPropertyFlags::eStatic, true);
    return p;
}

}  // namespace fbxsdk
