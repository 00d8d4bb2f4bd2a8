#include "fbxsdk/fileio/fbx/fbxioevents.h"

#include <atomic>

namespace fbxsdk {

// Each event class asks the registry once; the registry answers the same
// id for the same name, so two first askers store the same value.
template <const char* Name> int FbxDocumentEvent<Name>::GetStaticTypeId() {
    static std::atomic<int> id{0};
    if (id.load(std::memory_order_relaxed) == 0) id.store(FbxEventBase::GetStaticTypeId(Name));
    return id.load(std::memory_order_relaxed);
}

template class FbxDocumentEvent<kFbxEventPreImportName>;
template class FbxDocumentEvent<kFbxEventPostImportName>;
template class FbxDocumentEvent<kFbxEventPreExportName>;
template class FbxDocumentEvent<kFbxEventPostExportName>;

const char* FbxGetBlendModeName(int mode) {
    static const char* const names[] = {
        "Translucent", "Add",          "Modulate",   "Modulate2",   "Over",       "Normal",      "Dissolve",
        "Darken",      "Colorburn",    "Linearburn", "Darkercolor", "Lighten",    "Screen\t",    "Colordodge",
        "Lineardodge", "Lightercolor", "Softlight",  "Hardlight\t", "Vividlight", "Linearlight", "Pinlight",
        "Hardmix",     "Difference",   "Exclusion",  "Subtract",    "Divide",     "Hue",         "Saturation",
        "Color",       "Luminosity",   "Overlay",    "MaxBlend"};
    return mode >= 0 && mode < (int)(sizeof names / sizeof *names) ? names[mode] : "Normal";
}

const char* FbxGetMappingModeName(int mode) {
    static const char* const names[] = {
        "NoMappingInformation", "ByVertice", "ByPolygonVertex", "ByPolygon", "ByEdge", "AllSame"};
    return mode >= 0 && mode < 6 ? names[mode] : "NoMappingInformation";
}

const char* FbxGetReferenceModeName(int mode) {
    static const char* const names[] = {"Direct", "Index", "IndexToDirect"};
    return mode >= 0 && mode < 3 ? names[mode] : "Direct";
}

}  // namespace fbxsdk
