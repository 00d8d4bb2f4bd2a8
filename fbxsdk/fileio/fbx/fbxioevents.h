#pragma once
// The events the FBX readers and writers send through the document's
// manager around each read and write, and the names FBX files give blend,
// mapping and reference modes.
#include "fbxsdk/core/fbxemitter.h"
#include "fbxsdk/fbxsdk.h"

namespace fbxsdk {

// An event about one document (not owned), named by its class.
template <const char* Name> class FbxDocumentEvent : public FbxEvent<FbxDocumentEvent<Name>> {
public:
    explicit FbxDocumentEvent(FbxDocument* document) : mDocument(document) {}
    static int GetStaticTypeId();
    const char* GetEventName() const override { return Name; }
    FbxDocument* mDocument;
};

inline constexpr char kFbxEventPreImportName[] = "FbxEventPreImport";
inline constexpr char kFbxEventPostImportName[] = "FbxEventPostImport";
inline constexpr char kFbxEventPreExportName[] = "FbxEventPreExport";
inline constexpr char kFbxEventPostExportName[] = "FbxEventPostExport";

// A document about to be read (sent for every read of a document), and one
// that was read (only when the read succeeded); one about to be written,
// and one that was written (whatever the write's answer).
using FbxEventPreImport = FbxDocumentEvent<kFbxEventPreImportName>;
using FbxEventPostImport = FbxDocumentEvent<kFbxEventPostImportName>;
using FbxEventPreExport = FbxDocumentEvent<kFbxEventPreExportName>;
using FbxEventPostExport = FbxDocumentEvent<kFbxEventPostExportName>;

// Hands the event to the handlers registered with the document's manager.
template <class Event> void FbxEmitDocumentEvent(FbxDocument* document) {
    if (FbxManager* manager = document ? document->GetFbxManager() : nullptr)
        manager->GetEventEmitter().Emit(Event(document));
}

// The stored names of a layered texture's blend modes ("Normal" for any
// mode out of range; "Screen" and "Hardlight" end in a tab, as files have
// them), of layer-element mapping modes ("NoMappingInformation" out of
// range) and reference modes ("Direct" out of range).
const char* FbxGetBlendModeName(int mode);
const char* FbxGetMappingModeName(int mode);
const char* FbxGetReferenceModeName(int mode);

}  // namespace fbxsdk
