#pragma once
// The FBX 5 reader: binary and ASCII files of versions below 6000 read into
// a scene. Files of the old layout (before 5.8, or 5.8 without a
// "Definitions" section) hold their nodes as top-level "Model" blocks with
// the attribute, geometry, materials, cluster links and shapes in place;
// they are read here with their takes, poses, scene information and render
// settings. Files of the 5.8 layout (objects and connections as in FBX 6)
// are read through the FBX 7 reader's FBX 6 path under the FBX 5 rules:
// twin textures and materials merged before the connections, FBX 5's kinds
// of connection only, then this layout's fix-ups. A reader ends before its
// manager.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fbxsdk/fileio/fbxfileheaderinfo.h"
#include "fbxsdk/fileio/fbxreader.h"
#include "fbxsdk/scene/fbxlayer.h"
#include "fbxsdk/scene/fbxtakeinfo.h"

namespace fbxsdk {

class FbxControlSet;
class FbxGeometry;
class FbxIO;
class FbxImporter;
class FbxIOSettings;
class FbxLayerContainer;
class FbxLight;
class FbxScene;
struct FbxLayerElementLists;
struct FbxReaderFbx5Impl;

class FbxReaderFbx5 : public FbxReader {
public:
    FbxReaderFbx5(FbxManager& manager, FbxImporter* importer, int id, FbxStatus& status);
    // With a status of its own.
    FbxReaderFbx5(FbxManager& manager, FbxImporter* importer, int id);
    ~FbxReaderFbx5() override;

    void GetVersion(int& major, int& minor, int& revision) override;
    bool FileOpen(const char* path) override;
    // A file object (a memory file) opens too.
    using FbxReader::FileOpen;
    // Opens the bytes of a file held in memory (not copied: they must outlive
    // the reading).
    bool FileOpenMemory(const void* data, size_t size);
    // Reads the caller's stream whole (from its start) and opens those bytes.
    bool FileOpen(FbxStream* stream, void* stream_data) override;
    bool SupportsStreams() const override { return true; }
    bool FileClose() override;
    bool IsFileOpen() override;
    bool GetReadOptions(bool parse_file_as_needed) override;
    // The file's "Takes" list: names, comments and spans.
    FbxArray<FbxTakeInfo*>* GetTakeInfo() override;
    // Announces the import, reads the scene and checks it.
    bool Read(FbxDocument* document) override;
    // The FBX 5 layout records no frame rate.
    using FbxReader::GetFrameRate;
    bool GetFrameRate(int& mode) {
        mode = 0;
        return false;
    }
    // Array counts and index bounds are checked unless relaxed.
    void SetStrictCheck(bool on);
    // Options to read with in place of the importer's.
    void SetIOSettings(FbxIOSettings* settings);
    // True for the old layout (no "Definitions" section).
    bool IsBeforeLayout58() const;
    // Reads the FBX 5 document held in the current block of another
    // reader's open field layer (the scene of a character pose); the layer
    // and its other levels are left as they were.
    bool ReadEmbedded(FbxIO& io, FbxScene* scene);
    // The header of the file opened; the importer's record gets a copy.
    const FbxFileHeaderInfo& GetFileHeaderInfo() const;
    // The scene information the read options found ("SceneGenericPersistence"),
    // null when the file has none; it lasts until the next file is looked at.
    FbxDocumentInfo* GetSceneInfo() override;

    // The scene-wide lighting of the current block ("AmbientRenderSettings",
    // "FogOptions", "ShadowPlanes"), from the light settings' defaults; the
    // ambient colour goes to the global settings too. The FBX 6 layout keeps
    // the same blocks in its "Version5" block.
    static void ReadGlobalLightSettings(FbxIO& io, FbxScene& scene);
    static void ReadAmbientColor(FbxIO& io, FbxScene& scene);
    static void ReadFogOption(FbxIO& io, FbxScene& scene);
    static void ReadShadowPlane(FbxIO& io, FbxScene& scene);
    // A layer element's "ReferenceInformationType": "Index" and
    // "IndexToDirect", anything else (null too) direct.
    static FbxLayerElement::EReferenceMode ConvertReferenceMode(const char* name);
    // A layer element's "MappingInformationType": as the FBX 6 names, but
    // "ByEdge" (which this layout does not know) is no mapping.
    static FbxLayerElement::EMappingMode ConvertMappingMode(const char* name);
    // A texture element's "BlendMode": "Add" 1, "Modulate" 2, "Modulate2" 3,
    // "Over" 4, "MaxBlend" 31, any other name 0.
    static int BlendModeFromName(const char* name);
    // The layer elements of a 5.8-layout geometry record (its block
    // entered), each kind into its list in file order: materials, then
    // normals, vertex colours and polygon groups as the options allow, then
    // the diffuse textures and UVs. Counts and indices are taken as they
    // come.
    static void ReadLayerElements(FbxIO& io, const FbxIOSettings* options, FbxLayerContainer& geometry,
                                  FbxLayerElementLists& lists);
    // The camera switcher's animated "Camera Index" counts through the
    // switcher's camera names as the file lists them: in the first layer of
    // every stack it is made to count through the scene's cameras (from 1)
    // instead; the further layers are left as read. Values naming no camera
    // stay.
    static void RemapCameraSwitcherIndices(FbxScene& scene);

private:
    bool ReadScene(FbxDocument* document);
    friend struct FbxReaderFbx5Impl;
    // Sets the field layer's old-layout flag from the file's version; a
    // 5.8.0 file has the old layout when its main section has no
    // "Definitions" (the section opened for the look when asked).
    void DetectLayout58(bool open_main_section);
    // The read options from the file's summary (its take list and scene
    // information too); false when the file has none.
    bool ReadSummarySection();
    // The take list and scene information of the main section.
    void ReadMainSectionTakesAndSceneInfo();
    // A summary of what the scan found, offered to the file (false when it
    // takes none).
    bool WriteSummarySection(bool overwrite);
    bool ReadProtection(uint8_t salt[16], uint8_t check[16]) const;
    bool PasswordRefused() const;
    // A light's fields ("LightTypeVersion" above 201 carries its colour,
    // intensity, cone and fog).
    bool ReadLight(FbxLight& light);
    // One gobo of the "GoboManager" block, while it is read.
    struct Gobo {
        FbxString mName, mPath;
        bool mDrawGroundProjection = false, mDrawVolumetricLight = false, mDrawFrontFacingVolumetricLight = false;
    };
    // The "GoboManager" block: its gobos, and the lights that project them
    // ("LightGobo": node name, gobo name).
    void ReadGoboSection(FbxScene& scene);
    void ReadGobos(FbxScene& scene);
    bool ReadGobo(Gobo& gobo);
    // The "SceneGenericPersistence" block: its poses (the character poses
    // too when characters are imported) and the scene information.
    void ReadSceneGenericPersistence(FbxScene& scene);
    // The bind and rest poses of its "Pose" fields.
    void ReadBindAndRestPoses(FbxScene& scene);
    // Its scene information alone, for the read options.
    void ReadGenericPersistenceSceneInfo();
    // The "CHARACTER" fields of the old layout: each character with its
    // links, filter set and control set, then the characters' inputs
    // (characters driven by a control set get a plug named after them with
    // "_Ctrl").
    void ReadCharacterSection(FbxScene& scene);
    void ReadControlSet(FbxControlSet& set);
    // A group block of control-set links, by element name or by position.
    void ReadControlSetLinkGroup(FbxControlSet& set, int group);
    // The "EFFECTOR" and "EFFECTOR_AUX1" blocks of a control set.
    void ReadControlSetEffector(FbxControlSet& set);
    void ReadControlSetEffectorAux(FbxControlSet& set);
    // The "Material" fields of the geometry's block, the materials of its
    // node in file order (unless the options leave materials out).
    bool ReadGeometryMaterials(FbxGeometry& geometry);
    // The "Texture" fields of the geometry's block, in file order: the
    // textures its texture ids count in (unless the options leave them out).
    bool ReadGeometryTextures(FbxGeometry& geometry);
    // The textures (materials) of the scene that are twins of an earlier one
    // give way to it wherever they were used, the layers' direct arrays
    // too; `merged` hears of each before it is destroyed.
    void MergeDuplicateTextures(FbxScene& scene, const std::function<void(FbxObject*, FbxObject*)>& merged = {});
    // Each camera whose background names a medium takes the file texture of
    // that name as its "Background Texture".
    bool ConnectCameraBackgroundTextures(FbxScene& scene);
    void MergeDuplicateMaterials(FbxScene& scene, const std::function<void(FbxObject*, FbxObject*)>& merged = {});
    // The names the models of the old layout give (children, skin links,
    // look-at and up-vector targets) resolved once every model is read.
    bool ResolveOldLayoutReferences(FbxNode& root);
    // A clip of the "Media" section (its block current): the file name its
    // textures and camera backgrounds take, and the relative name as read.
    void ReadClipFileName(FbxString& file_name, FbxString& relative_name);
    // A clip's embedded bytes written out for the read: the file written,
    // empty when none was.
    std::string ExtractClip(const std::string& file_name, const std::vector<uint8_t>& bytes);
    // Of a clip's two names, the first naming an existing file once
    // resolved against the file's folder; else the file name (resolved)
    // unless it is empty, else the relative one (resolved), or none.
    FbxString ChooseMediaFileName(const char* file_name, const char* relative_name);
    // The field layer of the read, and the node of a model's name.
    FbxIO& FieldLayer();
    FbxNode* NodeNamed(const std::string& name);

    // The version check after the field layer opened the file; the version
    // read from the file's first bytes stands where the layer found none.
    bool AfterOpen(int sniffed_version);
    // The result of a read once its status is weighed.
    bool FinishRead(bool ok) const;
    std::unique_ptr<FbxReaderFbx5Impl> impl_;
    FbxTakeInfoList take_list_;
    // Whether the list was filled since the file was opened.
    bool take_list_read_ = false;
};

// The version of an FBX file from its first bytes (binary header, ASCII
// "FBXVersion" or the "; FBX a.b.c project file" line), 0 when it is none:
// files below 6000 go to the FBX 5 reader, the others to the FBX 7 reader.
int FbxSniffFileVersion(const void* data, size_t size);
// The same from the first bytes of a file.
int FbxSniffFileVersionAt(const char* path);

// The field layer of a file the FBX readers open, by path or (path null)
// from bytes held in memory, which must outlive it; null with the status
// set when it cannot be opened. A file read from a path goes through a read
// cache of cache_kib kibibytes (0: none). A binary layout other than -1 is
// the only record layout taken (FbxIO::SetBinaryLayout).
std::unique_ptr<FbxIO> FbxOpenReaderIO(const char* path, const void* data, size_t size, FbxStatus* status,
                                       int cache_kib = 0, int binary_layout = -1);

// The read cache the import options ask for ("Import|AdvOptGrp|Cache|CacheSize",
// in kibibytes; 8 when not given).
int FbxReadCacheSize(const FbxIOSettings* options);

}  // namespace fbxsdk
