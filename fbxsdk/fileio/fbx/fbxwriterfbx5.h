#pragma once
// The FBX 5 writer: a scene written in the FBX 5 layout (file version 5800,
// export version "FBX53_MB55"), binary or ASCII. Every node below the root
// is a top-level "Model" block holding its attribute (null, skeleton,
// camera, light or mesh with its materials, textures, cluster links and
// shapes in place) and the default values of its transform channels; the
// takes, the poses, the scene information and the global render settings
// follow, and a binary file carries a summary in its header.
#include <cstdint>
#include <memory>
#include <vector>

#include "fbxsdk/core/fbxcore.h"
#include "fbxsdk/fileio/fbxwriter.h"

namespace fbxsdk {

class FbxCamera;
class FbxCharacter;
class FbxCharacterPose;
class FbxControlSet;
class FbxExporter;
class FbxIO;
class FbxIOBinaryWriter;
class FbxPose;
class FbxScene;
class FbxSurfaceMaterial;
struct FbxRecordWriting;
struct FbxWriterFbx5Impl;

// The fields of an FBX 5 camera's view after its optics, each from a
// property of the camera: kind 'i' an int, 'd' a double, '3' three doubles,
// 'f' the back-plate flags (bit 0 fit, 1 centre, 2 keep ratio, 3 crop, from
// the properties kBackPlateFlags names). The FBX 5 reader reads them back.
struct FbxCameraViewField {
    const char* field;
    const char* property;
    char kind;
};
extern const FbxCameraViewField kCameraViewFields[];
extern const int kCameraViewFieldCount;
extern const char* const kBackPlateFlags[4];
// A camera's film backs by index, as the layout names them (0 the custom one).
extern const char* const kApertureFormats[12];

// A texture's alpha source, mapping type, planar mapping normal and use as
// the layout names them, and back (unknown names give the first value of
// each: None, None, X and Standard).
const char* FbxTextureAlphaSourceName(int source);
const char* FbxTextureMappingTypeName(int type);
const char* FbxTexturePlanarNormalName(int normal);
const char* FbxTextureUseName(int use);
int FbxTextureAlphaSourceOfName(const char* name);
int FbxTextureMappingTypeOfName(const char* name);
int FbxTexturePlanarNormalOfName(const char* name);
int FbxTextureUseOfName(const char* name);

class FbxWriterFbx5 : public FbxWriter {
public:
    // Mode 1 binary (the default), 2 binary and encrypted (under the key of
    // the password "Export|AdvOptGrp|Fbx|Password" gives), any other value
    // ASCII.
    FbxWriterFbx5(FbxManager& manager, FbxExporter* exporter, int id, FbxStatus& status, int mode = 1);
    FbxWriterFbx5(FbxManager& manager, FbxExporter* exporter, int id, int mode = 1);
    ~FbxWriterFbx5() override;

    bool CreateFile(const char* path);
    bool CreateFileOnStream(FbxStream* stream, void* stream_data) override;
    bool FileCreate(const char* path) override { return CreateFile(path); }
    // Writes into memory; the bytes are taken with TakeMemoryFile after
    // FileClose.
    bool FileCreateInMemory();
    std::vector<uint8_t> TakeMemoryFile();
    bool CloseFile();
    bool FileClose() override { return CloseFile(); }
    bool IsFileOpen() override;
    bool Write(FbxDocument* document) override;
    // For "FBX53_MB55": the scene put in the layout's form for the write
    // (answers false); RestoreScene gives it back.
    bool PrepareScene(FbxScene& scene);
    bool RestoreScene(FbxScene& scene);
    bool PreprocessScene(FbxScene& scene) override { return PrepareScene(scene); }
    bool PostprocessScene(FbxScene& scene) override { return RestoreScene(scene); }
    bool SupportsStreams() const override { return true; }

    // The section sequence; with a record writer given, into that one (an
    // embedded write: no header, no summary, no file).
    bool WriteSections(FbxDocument* document, FbxIOBinaryWriter* writer = nullptr);
    // The same into a stream another writer has open: the stream's FBX 5
    // mode holds for the channels, and with its nested-export flag set the
    // document owns no file (media names stay as they are).
    bool WriteSections(FbxDocument* document, FbxIO& stream);

    // Helpers the layout's sections share (the FBX 6 writer and the FBX 5
    // reader use the same rules).
    //
    // A material's colours in the older colour model: each colour times its
    // factor, the opacity from the transparency. Phong and Lambert materials
    // by their class, any other by its properties' names and data types
    // ("AmbientColor" a "Color", "AmbientFactor" a "Number", ...); what a
    // material lacks keeps black, shininess and reflectivity 0, opacity 1.
    static void GetMaterialColors(const FbxSurfaceMaterial* material, FbxString& shading_model, FbxDouble3& ambient,
                                  FbxDouble3& diffuse, FbxDouble3& specular, FbxDouble3& emissive, double& shininess,
                                  double& opacity, double& reflectivity);
    // The indices of the points of a that differ from those of b in x, y or
    // z (exactly; a NaN differs); points a has beyond b count as changed.
    static void CollectChangedPoints(const std::vector<FbxVector4>& a, const std::vector<FbxVector4>& b,
                                     std::vector<int>& indices);
    // The position of the first string of the list equal to text, or -1.
    static int FindStringIndex(FbxString text, const FbxStringList& list);
    // Bit 0 fit, 1 centre, 2 keep ratio, 3 crop: how a camera lays out its
    // back plate.
    static int GetCameraBackPlateFlags(const FbxCamera& camera);
    // Whether the named channel of the first curve node of an animatable
    // property has a curve with keys.
    static bool HasKeyedChannel(const FbxObject* object, const char* property, const char* channel);
    // Whether a property of that data type has a curve node with a curve on
    // any channel; a and b narrow nothing and must be null (else false).
    static bool HasAnimatedPropertyOfType(const FbxObject* object, const void* a, const void* b,
                                          const FbxDataType& type);
    // Removes one data-type suffix (" (Bool)", " (Number)", " (Color)",
    // " (Integer)", " (Vector)") from the end of a property name.
    static void StripTypeSuffix(FbxString& name);

private:
    friend struct FbxWriterFbx5Impl;

    // Characters: one "CHARACTER" block per character of the scene, with
    // the links of its node ids (single links, then the body-part groups),
    // its solver settings as "PARAM" blocks and its control set.
    void WriteCharacters(FbxScene& scene);
    void WriteCharacter(FbxScene& scene, int character_index);
    // A link's model, template name and offsets; an unset link writes the
    // neutral offsets when asked for defaults, else nothing. With defaults
    // the offsets are written twice, as older files hold them.
    void WriteCharacterLink(FbxCharacter& character, int node_id, FbxScene& scene, bool write_defaults);
    // A "LINK" per set element of a group, and per older element (version
    // up to 4000) even unset when old_elements is given.
    void WriteCharacterLinkGroup(FbxCharacter& character, int group, FbxScene& scene, bool old_elements);
    void WriteCharacterParameters(FbxCharacter& character);
    void WriteControlSet(FbxControlSet& control_set, FbxScene& scene, bool old_elements);
    void WriteControlSetLink(FbxControlSet& control_set, int node_id, FbxScene& scene);
    void WriteControlSetLinkGroup(FbxControlSet& control_set, int group, FbxScene& scene, bool old_elements);
    void WriteControlSetEffector(FbxControlSet& control_set, int effector_index, FbxScene& scene);
    void WriteControlSetAuxEffector(FbxControlSet& control_set, int effector_index, FbxScene& scene);
    // The "Constraints" section naming a character constraint per character.
    void WriteConstraints(FbxScene& scene);
    // The bind and rest poses, and the character poses with their scenes.
    void WritePoses(FbxScene& scene);
    void WritePoseNodes(FbxPose& pose);
    void WriteCharacterPoses(FbxScene& scene);
    void WriteCharacterPoseScene(FbxCharacterPose& pose);

    FbxRecordWriting& Records();

    std::unique_ptr<FbxWriterFbx5Impl> impl_;
};

}  // namespace fbxsdk
