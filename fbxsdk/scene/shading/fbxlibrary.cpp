#include "fbxsdk/scene/shading/fbxlibrary.h"

#include "fbxsdk/utils/fbxlocalization.h"
#include "fbxsdk/utils/fbxpathutils.h"
#include "fbxsdk/utils/fbxxrefresolver.h"

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxLibrary)

FbxLibrary::~FbxLibrary() = default;

void FbxLibrary::Construct(const FbxObject* from) {
    FbxDocument::Construct(from);
    if (FbxDocumentInfo* info = GetDocumentInfo()) {
        bool found = false;
        FbxProperty system = FbxProperty::Create(info, FbxBoolDT(), "SystemLibrary", "", true, &found);
        system.Set(false, false);
        FbxProperty prefix = FbxProperty::Create(info, FbxStringDT(), "LocalizationPrefix", "", true, &found);
        prefix.Set(FbxString(), false);
    }
}

void FbxLibrary::Destruct(bool recursive) {
    if (store_ && GetFbxManager()) FbxLocalizationStore::Unregister(GetFbxManager(), store_.get());
    store_.reset();
    FbxDocument::Destruct(recursive);
}

bool FbxLibrary::IsSystemLibrary() const {
    const FbxDocumentInfo* info = GetDocumentInfo();
    const FbxProperty p = info ? info->FindProperty("SystemLibrary") : FbxProperty();
    return p.IsValid() && p.Get<bool>();
}

FbxString FbxLibrary::GetLocalizationBaseNamePrefix() const {
    const FbxDocumentInfo* info = GetDocumentInfo();
    if (!info) return FbxString();
    const FbxProperty p = info->FindProperty("LocalizationPrefix");
    if (p.IsValid() && !p.Get<FbxString>().IsEmpty()) return p.Get<FbxString>();
    return FbxString("FBXASSET");
}

FbxLocalizationStore* FbxLibrary::GetLocalizationManager() const {
    if (!store_) {
        store_ = std::make_unique<FbxLocalizationStore>();
        if (GetFbxManager()) FbxLocalizationStore::Register(GetFbxManager(), store_.get());
    }
    const FbxString prefix = GetLocalizationBaseNamePrefix();
    if (!prefix.IsEmpty() && !*store_->GetPrefix()) {
        store_->SetPrefix(FbxPathUtils::GetFileName(prefix));
        // The translation files lie next to the first file named like them:
        // the prefix, '-' (unless it ends in one), a language and ".xlf".
        FbxString first = prefix;
        if (first.Buffer()[first.GetLen() - 1] != '-') first += "-";
        FbxString found;
        FbxString folder;
        if (GetFbxManager() && GetFbxManager()->GetXRefResolver().FindFirstMatchingUrl(first, "xlf", this, found))
            folder = FbxPathUtils::GetFolderName(found);
        store_->SetFolder(folder);
        store_->Load();
    }
    return store_.get();
}

const char* FbxLibrary::Localize(const char* id, const char* fallback) const {
    if (const FbxLanguageDictionary* t = GetLocalizationManager()->GetTranslator(); t && id && *id && t->Contains(id))
        return t->Lookup(id);
    return FbxDocument::Localize(id, fallback);
}

}  // namespace fbxsdk
