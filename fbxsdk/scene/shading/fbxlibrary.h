#pragma once
// An asset library: a document that may be marked as a system library and
// whose assets' texts are translated from the "xlf" files found next to it
// (named after its localisation prefix, "FBXASSET" by default). The mark
// and the prefix are properties of the document information, so they are
// stored with the document.
#include <memory>

#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/utils/fbxlocalization.h"

namespace fbxsdk {

class FbxLibrary : public FbxDocument {
    FBXSDK_OBJECT_DECLARE(FbxLibrary, FbxDocument)
public:
    ~FbxLibrary() override;
    void Construct(const FbxObject* from) override;
    void Destruct(bool recursive) override;
    const char* Localize(const char* id, const char* fallback = nullptr) const override;

    bool IsSystemLibrary() const;
    // "LocalizationPrefix" when set, else "FBXASSET"; "" without document
    // information.
    FbxString GetLocalizationBaseNamePrefix() const;
    // The library's translations, made and loaded on first use.
    FbxLocalizationStore* GetLocalizationManager() const;

private:
    mutable std::unique_ptr<FbxLocalizationStore> store_;
};

}  // namespace fbxsdk
