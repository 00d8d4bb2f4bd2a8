#pragma once
// The FBX 7 writer: a document (normally a scene) written as a binary or
// ASCII FBX 7 file of versions 7100 to 7700: header and scene information,
// global settings, documents, references, definitions with property
// templates, objects (models, node attributes, meshes with their layer
// elements, shapes, deformers, poses, materials, textures, animation stacks,
// layers, curve nodes and curves), connections and takes.
#include <cstdint>
#include <memory>
#include <vector>

#include "fbxsdk/fileio/fbxiopluginregistry.h"
#include "fbxsdk/fileio/fbxwriter.h"

namespace fbxsdk {

class FbxExporter;
class FbxGeometry;
class FbxShape;
class FbxVector2;
class FbxIOBinaryWriter;
struct FbxWriterFbx7Impl;

class FbxWriterFbx7 : public FbxWriter {
public:
    enum EFileMode { eASCII = 0, eBINARY = 1, eENCRYPTED = 2 };
    FbxWriterFbx7(FbxManager& manager, FbxExporter* exporter, int mode, int id, FbxStatus& status);
    // With a status of its own (writers made through the registry).
    FbxWriterFbx7(FbxManager& manager, FbxExporter* exporter, int mode, int id);
    ~FbxWriterFbx7() override;

    // The file version is chosen from the export version string first; the
    // file itself is written whole when the write is done.
    bool CreateFile(const char* path);
    bool CreateFileOnStream(FbxStream* stream, void* stream_data) override;
    bool FileCreate(const char* path) override { return CreateFile(path); }
    // Writes into memory; the bytes are taken with TakeMemoryFile after
    // FileClose.
    bool FileCreateInMemory();
    std::vector<uint8_t> TakeMemoryFile();
    // False with "File not opened" when nothing was created.
    bool CloseFile();
    bool FileClose() override { return CloseFile(); }
    bool IsFileOpen() override;
    // Puts this writer's defaults into its export options.
    void InitWriteOptions();
    void GetWriteOptions() override { InitWriteOptions(); }
    bool Write(FbxDocument* document) override;
    // Readies the scene for the file version written (names, layers and
    // properties the older versions lack) and puts it back afterwards.
    bool PrepareScene(FbxScene& scene);
    bool RestoreScene(FbxScene& scene);
    bool PreprocessScene(FbxScene& scene) override { return PrepareScene(scene); }
    bool PostprocessScene(FbxScene& scene) override { return RestoreScene(scene); }
    bool SupportsStreams() const override { return true; }
    // "FBX201100" to "FBX202000" (the file versions 7100 to 7700).
    bool IsKnownExportVersion(const std::string& version) const override;
    // Its total is the number of objects; each object written is one step,
    // and a cancel stops the write after the object being written.
    void SetProgressHandler(FbxProgress* progress) override;
    void SetEmbeddedFileCallback(FbxEmbeddedFileCallback* callback) override;

    // The document write proper; with a record writer given, into that one.
    bool WriteSections(FbxDocument* document, FbxIOBinaryWriter* writer = nullptr);
    // The FBX file version the export version string selects (7100-7700);
    // an unknown string becomes "FBX202000".
    int GetFileVersion() const;
    static int GetFileFormatVersion(const char* version_string);

    // A copy of a blend-shape target made sparse against its base mesh, for
    // one element type: normals, binormals and tangents (differences through
    // the base's pivot with `pivot`), vertex colours (a zero colour taken as
    // unchanged with `zero_test`) and UVs (compared exactly). Nothing when
    // the base is no mesh; the walk over the layers stops where base and
    // shape no longer match.
    static void MakeShapeVectorDeltas(FbxWriterFbx7* writer, int type, bool stop, FbxGeometry* base, FbxShape* shape,
                                      bool pivot, bool zero_test);
    static void MakeShapeColorDeltas(FbxWriterFbx7* writer, int type, bool stop, FbxGeometry* base, FbxShape* shape,
                                     bool pivot, bool zero_test);
    static void MakeShapeUVDeltas(FbxWriterFbx7* writer, int type, bool stop, FbxGeometry* base, FbxShape* shape,
                                  bool pivot, bool zero_test);
    static FbxVector2 SubtractUV(const FbxVector2& a, const FbxVector2& b);

protected:
    // A plug-in's parameters: its object's properties block.
    void WritePluginParameters(FbxObject& parameters) override;

private:
    bool ChooseVersion();
    // The preparation's changes, recorded for the restoration: a property
    // left out of the file, an object left out.
    void HideProperty(FbxObject* object, const char* name);
    void ExcludeObject(FbxObject* object);
    std::unique_ptr<FbxWriterFbx7Impl> impl_;
    int mode_;
};

// Registers the FBX 7 writers (".fbx" binary, then ASCII) in a registry as
// built-in formats, the binary one native when none is set; once per
// registry.
void FbxRegisterFbx7Writer(FbxIOPluginRegistry& registry);

}  // namespace fbxsdk
