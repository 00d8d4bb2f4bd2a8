// The FBX 6 writer's object blocks: the header field and the properties
// block every object of the "Objects" section is framed with.
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx6.h"
#include "fbxsdk/fileio/fbx/fbxwritersections.h"

namespace fbxsdk {

bool FbxWriterFbx6::WriteObjectHeader(FbxObject* object, const char* block) {
    if (!object || !block) return false;
    return mRecords->WriteObjectHeader(*object, block, object->GetTypeName());
}

FbxNodeAttribute* FbxWriterFbx6::GetInlineAttribute(FbxNode& node) {
    FbxNodeAttribute* attribute = node.GetNodeAttribute();
    if (!attribute || IsWrittenAsObject(attribute)) return nullptr;
    FbxIOSettings* settings = GetIOSettings() ? GetIOSettings() : &mOwnSettings;
    return settings->GetBoolProp("Export|AdvOptGrp|Fbx|Model", true) ? attribute : nullptr;
}

void FbxWriterFbx6::WriteObjectProperties(FbxObject* object) {
    if (!object) return;
    FbxNode* node = FbxCast<FbxNode>(object);
    mRecords->WriteObjectProperties(*object, node ? GetInlineAttribute(*node) : nullptr);
}

}  // namespace fbxsdk
