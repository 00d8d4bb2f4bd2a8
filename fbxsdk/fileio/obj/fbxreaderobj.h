#pragma once
// The OBJ reader: Wavefront OBJ files with their MTL material libraries.
// One mesh per group ("g"), its control points the positions the group's
// faces use, UVs and (when every face has them) normals by polygon vertex,
// smoothing groups by polygon, and one material per "usemtl" with its
// diffuse map as a file texture. Bad indices discard the face; statements
// the reader does not know are reported.
#include <memory>
#include <string>
#include <vector>

#include "fbxsdk/fileio/fbxiopluginregistry.h"
#include "fbxsdk/fileio/fbxreader.h"

namespace fbxsdk {

class FbxSurfaceLambert;
struct FbxReaderObjImpl;

class FbxReaderObj : public FbxReader {
public:
    FbxReaderObj(FbxManager& manager, int id, FbxStatus& status);
    FbxReaderObj(FbxManager& manager, int id);
    ~FbxReaderObj() override;

    void GetVersion(int& major, int& minor, int& revision) override;
    bool FileOpen(const char* path) override;
    bool FileClose() override;
    bool IsFileOpen() override;
    // The OBJ file being read (cached by "Import|AdvOptGrp|Cache|CacheSize"),
    // null when none is open.
    const FbxFile* GetOpenFile() const;
    bool GetReadOptions(bool parse_file_as_needed) override;
    bool Read(FbxDocument* document) override;
    // "Import|AdvOptGrp|FileFormat|Obj|ReferenceNode" is read from here.
    void SetIOSettings(FbxIOSettings* settings);
    // The problems that did not end the read, in the order met.
    const std::vector<std::string>& GetMessages() const;

private:
    std::unique_ptr<FbxReaderObjImpl> impl_;
};

// A material's transparency from its library entry's "d" (dissolve, 1
// opaque), "Tr" (transparency) and "Tf" (filter colour) statements: "d"
// wins and is inverted; "Tr" is taken as it is, with the "Tf" colour or
// white; "Tf" alone is the colour at factor 1. Nothing read changes
// nothing.
void ApplyMtlTransparency(FbxSurfaceLambert* material, bool has_dissolve, const double* dissolve, bool has_transparency,
                          const double* transparency, bool has_filter, const double* filter_color);
// The library reader's step that sets a loaded material's transparency
// (through ApplyMtlTransparency).
void SetTransparency(FbxSurfaceLambert* material, bool has_dissolve, const double* dissolve, bool has_transparency,
                     const double* transparency, bool has_filter, const double* filter_color);

void FbxRegisterObjReader(FbxIOPluginRegistry& registry);

}  // namespace fbxsdk
