#pragma once
// Registration of a one-extension file-format plug-in (the Collada, DXF and
// OBJ readers and writers): its information answers and a registration that
// happens once per registry, as a built-in format.
#include "fbxsdk/core/fbxobject.h"
#include "fbxsdk/fileio/fbximporter.h"
#include "fbxsdk/fileio/fbxiopluginregistry.h"
#include "fbxsdk/scene/fbxscene.h"

namespace fbxsdk {

struct FbxFormatPlugin {
    const char* extensions[2];
    const char* descriptions[2];
    const char* versions[2];
};

inline void* FbxFormatPluginInfo(FbxFormatPlugin& format, int request) {
    switch (request) {
    case FbxIOPluginRegistry::eInfoExtensions: return format.extensions;
    case FbxIOPluginRegistry::eInfoDescriptions: return format.descriptions;
    case FbxIOPluginRegistry::eInfoVersions: return format.versions;
    default: return nullptr;
    }
}

// The scene a reader fills or a writer writes; null with the status set
// ("Invalid document handle", "Document not supported") otherwise.
inline FbxScene* FbxFormatPluginScene(FbxDocument* document, FbxStatus& status) {
    if (!document) {
        status.SetCode(FbxStatus::eFailure, "Invalid document handle");
        return nullptr;
    }
    FbxScene* scene = FbxCast<FbxScene>(document);
    if (!scene) status.SetCode(FbxStatus::eFailure, "Document not supported");
    return scene;
}

// Reader and Writer are made with (manager, plug-in id).
template <class Reader> void FbxRegisterFormatReader(FbxIOPluginRegistry& registry, FbxIOInfoProc info) {
    if (registry.FindReaderByExtension(static_cast<const char**>(info(FbxIOPluginRegistry::eInfoExtensions, 0))[0]) >=
        0)
        return;
    int first = -1, count = 0;
    registry.SetBuiltIn(true);
    // A reader with options reads with the importer's.
    auto create = [](FbxManager& manager, FbxImporter* importer, int, int plugin_id) -> FbxReader* {
        if constexpr (requires(Reader & r) { r.SetIOSettings(nullptr); })
            return FbxWithImporterSettings(new Reader(manager, plugin_id), importer);
        else
            return new Reader(manager, plugin_id);
    };
    registry.RegisterReader(create, info, first, count);
    registry.SetBuiltIn(false);
}

template <class Writer> void FbxRegisterFormatWriter(FbxIOPluginRegistry& registry, FbxIOInfoProc info) {
    if (registry.FindWriterByExtension(static_cast<const char**>(info(FbxIOPluginRegistry::eInfoExtensions, 0))[0]) >=
        0)
        return;
    int first = -1, count = 0;
    registry.SetBuiltIn(true);
    auto create = [](FbxManager& manager, FbxExporter*, int, int plugin_id) -> FbxWriter* {
        return new Writer(manager, plugin_id);
    };
    registry.RegisterWriter(create, info, first, count);
    registry.SetBuiltIn(false);
}

}  // namespace fbxsdk
