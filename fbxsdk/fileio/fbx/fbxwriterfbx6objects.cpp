// The FBX 6 writer's object blocks: the header field and the properties
// block every object of the "Objects" section is framed with.
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxrecordfile.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx6.h"
#include "fbxsdk/fileio/fbx/fbxwritersections.h"

namespace fbxsdk {

bool FbxWriterFbx6::WriteObjectHeader(FbxObject* object, const char* block) {
    if (!object || !block) return false;
    return mRecords->WriteObjectHeader(*object, block, object->GetTypeName());
}

void FbxWriterFbx6::WriteObjectProperties(FbxObject* object) {
    if (!object) return;
    mRecords->AdvanceProgress(*object);
    FbxRecordWriting& r = mRecords->RecordWriting();
    r.Begin(mVersion7Layout ? "Properties70" : "Properties60");
    // An instance leaves out what it holds as the object it was made from,
    // when its header names that object (a reader takes the values from
    // it).
    const FbxObject* original = object->GetReferenceTo();
    if (original && !mRecords->GetReferenceName(original)) original = nullptr;
    auto as_original = [original](const FbxProperty& p) {
        if (!original) return false;
        const FbxProperty q = original->FindProperty(p.GetHierarchicalName().Buffer());
        if (!q.IsValid() || q.GetPropertyDataType().GetType() != p.GetPropertyDataType().GetType()) return false;
        const FbxValue* a = p.RawValue();
        const FbxValue* b = q.RawValue();
        return a && b && FbxValueEqual(*a, *b);
    };
    for (FbxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p)) {
        if (p.GetFlag(FbxPropertyFlags::eNotSavable) || as_original(p)) continue;
        if (mRecords->HoldsTemplateValue(*object, p)) continue;
        mRecords->WritePropertyRecord(p, false);
    }
    // A model carries the properties of the attribute it holds after its
    // own.
    FbxNode* node = FbxCast<FbxNode>(object);
    FbxNodeAttribute* attribute = node ? node->GetNodeAttribute() : nullptr;
    if (attribute && (FbxObject*)attribute != object && !IsSeparateGeometry(attribute))
        for (FbxProperty p = attribute->GetFirstProperty(); p.IsValid(); p = attribute->GetNextProperty(p))
            if (!p.GetFlag(FbxPropertyFlags::eNotSavable) && !as_original(p)) mRecords->WritePropertyRecord(p, true);
    r.End(true);
}

}  // namespace fbxsdk
