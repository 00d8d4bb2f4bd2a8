#include "fbxsdk/utils/fbxprocessor.h"

#include <set>

#include "fbxsdk/fileio/fbxmessage.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/fbxscene_internal.h"
#include "fbxsdk/scene/shading/fbxlibrary.h"
#include "fbxsdk/utils/fbxpathutils.h"
#include "fbxsdk/utils/fbxxrefresolver.h"

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxProcessor)
FBXSDK_OBJECT_IMPLEMENT(FbxProcessorXRefCopy)
FBXSDK_OBJECT_IMPLEMENT(FbxProcessorXRefCopyUserLibrary)

bool FbxProcessor::ProcessCollectionBegin(FbxCollection*) { return true; }
bool FbxProcessor::ProcessCollectionEnd(FbxCollection*) { return true; }
bool FbxProcessor::ProcessObject(FbxObject*) { return false; }

bool FbxProcessor::ProcessCollection(FbxCollection* collection) {
    if (!collection) return true;
    for (int i = 0; FbxObject* o = collection->GetSrcObject(i); i++) ProcessObject(o);
    return true;
}

// ---------------------------------------------------------------------------
// External-file copy

void FbxProcessorXRefCopy::Construct(const FbxObject* from) {
    FbxProcessor::Construct(from);
    missing_handler_ = nullptr;
}

void FbxProcessorXRefCopy::ConstructProperties(bool force) {
    FbxProcessor::ConstructProperties(force);
    OutputDirectory = FbxDeclareProperty(this, "KString", "OutputDirectory", FbxString(), force);
    UpdateProperties = FbxDeclareProperty(this, "Bool", "UpdateProperties", true, force);
    TrackUpdatedProperties = FbxDeclareProperty(this, "Bool", "TrackUpdatedProperties", false, force);
    ForceCopy = FbxDeclareProperty(this, "Bool", "ForceCopy", true, force);
    CopyFileTimes = FbxDeclareProperty(this, "Bool", "CopyFileTimes", true, force);
}

bool FbxProcessorXRefCopy::ProcessCollectionBegin(FbxCollection*) {
    return FbxPathUtils::Create(OutputDirectory.Get().Buffer());
}

bool FbxProcessorXRefCopy::ProcessObject(FbxObject* object) {
    if (!object) return true;
    for (FbxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p))
        if (AcceptsProperty(object, p)) CopyProperty(p);
    return true;
}

bool FbxProcessorXRefCopy::AcceptsProperty(FbxObject*, const FbxProperty& property) {
    const char* type = property.GetPropertyDataType().GetName();
    return type && FbxString(type) == "XRefUrl" && !property.Get<FbxString>().IsEmpty();
}

bool FbxProcessorXRefCopy::ShouldCopy(const FbxString& destination, const FbxString& source) const {
    if (ForceCopy.Get() || !FbxFileUtils::Exist(destination)) return true;
    const bool same_time =
        (int32_t)FbxFileUtils::GetModificationTime(destination) == (int32_t)FbxFileUtils::GetModificationTime(source);
    return !(same_time && FbxFileUtils::Size(destination) == FbxFileUtils::Size(source));
}

bool FbxProcessorXRefCopy::CopyProperty(FbxProperty& property) {
    if (!property.IsValid()) return true;
    FbxObject* owner = property.GetFbxObject();
    const FbxXRefResolver& resolver = GetFbxManager()->GetXRefResolver();
    const FbxString before = property.Get<FbxString>();
    FbxString value;
    const int count = FbxXRefResolver::GetUrlCount(property);
    for (int i = 0; i < count; i++) {
        const FbxString path = FbxXRefResolver::GetUrl(property, i);
        // A relative path keeps its folders under the output folder, unless
        // it climbs out of it: such a file is copied by its name alone.
        const bool climbs = path == ".." || path.Find("../") == 0;
        FbxString name = FbxPathUtils::IsRelative(path) && !climbs ? path : FbxPathUtils::GetFileName(path);
        FbxString source;
        if (resolver.ResolveUrl(property, i, source)) {
            const FbxString destination = FbxPathUtils::Clean(FbxPathUtils::Bind(OutputDirectory.Get(), name).Buffer());
            if (destination != FbxPathUtils::Clean(source) && ShouldCopy(destination, source)) {
                FbxPathUtils::Create(FbxPathUtils::GetFolderName(destination));
                if (FbxFileUtils::Copy(destination, source)) {
                    if (CopyFileTimes.Get())
                        FbxFileUtils::SetModificationTime(destination, FbxFileUtils::GetModificationTime(source));
                } else {
                    FbxLogMsg* m = CreateErrorLogMessage(
                        "{object}.{property}: Unable to copy copy \"{source}\" to \"{dest}\".", "");
                    m->SetField("object", owner ? owner->GetName() : "");
                    m->SetField("property", property.GetHierarchicalName());
                    m->SetField("source", source);
                    m->SetField("dest", destination);
                    EmitMessage(m);
                }
            }
        } else {
            name = path;
            if (missing_handler_) missing_handler_->MissingUrl(name, property);
        }
        if (i) value += "|";
        value += name;
    }
    if (UpdateProperties.Get()) {
        if (TrackUpdatedProperties.Get())
            updated_[owner].try_emplace(property.GetName(), std::make_pair(property, before));
        property.Set(value, false);
    }
    return true;
}

// ---------------------------------------------------------------------------
// User-library copy

void FbxProcessorXRefCopyUserLibrary::ConstructProperties(bool force) {
    FbxProcessorXRefCopy::ConstructProperties(force);
    CopyAllAssets = FbxDeclareProperty(this, "Bool", "CopyAllAssets", false, force);
    CopyExternalAssets = FbxDeclareProperty(this, "Bool", "CopyExternalAssets", true, force);
    CopyAbsoluteUrlAssets = FbxDeclareProperty(this, "Bool", "CopyAbsoluteUrlAssets", false, force);
}

bool FbxProcessorXRefCopyUserLibrary::AcceptsProperty(FbxObject* object, const FbxProperty& property) {
    if (!FbxProcessorXRefCopy::AcceptsProperty(object, property)) return false;
    if (CopyAllAssets.Get()) return true;
    const FbxString value = property.Get<FbxString>();
    if (value.IsEmpty()) return false;
    if (!FbxPathUtils::IsRelative(value)) return CopyAbsoluteUrlAssets.Get();
    const FbxDocument* document = object ? object->GetDocument() : nullptr;
    if (!CopyExternalAssets.Get()) {
        // Only what lies in the document's own folders.
        const FbxXRefResolver own_folders;
        FbxString found;
        return own_folders.ResolveUrl(value, document, found);
    }
    // A system library's assets stay where they are, also those an object
    // takes over from a system library's object it refers to.
    auto system_library = [](const FbxDocument* d) {
        const FbxLibrary* library = FbxCast<FbxLibrary>(d);
        return library && library->IsSystemLibrary();
    };
    if (system_library(document)) return false;
    std::set<const FbxObject*> seen{object};
    for (const FbxObject* r = object ? object->GetReferenceTo() : nullptr; r && seen.insert(r).second;
         r = r->GetReferenceTo()) {
        const FbxProperty same = r->FindProperty(property.GetName());
        if (!same.IsValid() || !(same.GetPropertyDataType() == property.GetPropertyDataType())) return true;
        if (system_library(r->GetDocument())) {
            const FbxXRefResolver own_folders;
            FbxString found;
            if (own_folders.ResolveUrl(value, r->GetDocument(), found)) return false;
        }
    }
    return true;
}

}  // namespace fbxsdk
