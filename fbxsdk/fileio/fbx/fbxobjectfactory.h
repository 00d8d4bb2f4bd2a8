#pragma once
// The file readers' object factory: the class of an object record found or
// registered from its FBX type and sub-type names, and the object of a
// class found, cloned from the record's reference or created; plus the item
// counts the readers expect of layer elements.
#include "fbxsdk/core/fbxobject.h"
#include "fbxsdk/fileio/fbx/fbxreaderhelpers.h"
#include "fbxsdk/scene/fbxlayer.h"

namespace fbxsdk {

// The class for records of an FBX type and sub-type: the one registered for
// the pair or named after the sub-type or the type, else a new class
// "type_subtype" derived from Base (FbxConstraint, FbxDeformer, FbxGeometry
// or FbxObject) and registered for the pair. Invalid only when even the
// registration failed.
template <class T>
FbxClassId FindOrRegisterFileClass(const char* type_name, const char* sub_type_name, FbxManager* manager);

// An object of class T for a record: a clone of the reference object when it
// is a T (named after the record, `cloned` set), else a new object of the
// class named `class_name` when that is a T (null when it is not), else a new
// T. The template of the result's class is applied to it.
template <class T> T* FindOrCreateObject(FbxManager* manager, const char* name, FbxObject* reference,
                                         const FbxTemplateMap* templates, bool* cloned, const char* class_name);

// -1 without a geometry; `count` for index-to-direct, no mapping and all
// same; else the count the mapping asks on the geometry.
int GetExpectedCountForMapping(const FbxObject* geometry, int count, int mapping_mode, int reference_mode);

// -1 without a geometry or element; the direct array's count for
// index-to-direct elements; else the count the mapping asks on the geometry
// (1 for no mapping and for all same).
int GetMappingModeExpectedCount(const FbxObject* geometry, int mapping_mode);
template <class T> int GetLayerElementExpectedCount(const FbxObject* geometry, FbxLayerElementTemplate<T>* element) {
    if (!element) return -1;
    if (element->GetReferenceMode() == FbxLayerElement::eIndexToDirect)
        return GetExpectedCountForMapping(geometry, element->GetDirectArray().GetCount(), element->GetMappingMode(),
                                          element->GetReferenceMode());
    return GetMappingModeExpectedCount(geometry, element->GetMappingMode());
}

}  // namespace fbxsdk
