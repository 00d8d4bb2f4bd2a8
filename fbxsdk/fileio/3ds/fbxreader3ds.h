#pragma once
// The reader of 3D Studio ".3ds" scenes: loads the file through the 3D
// Studio toolkit and builds meshes, materials, textures, lights, cameras,
// the keyframe hierarchy and its animation.
#include <functional>
#include <memory>
#include <vector>

#include "fbxsdk/core/fbxobject.h"
#include "fbxsdk/fileio/3ds/3dsftk/ftk3ds.h"
#include "fbxsdk/fileio/fbxreader.h"
#include "fbxsdk/utils/fbxcharptrset.h"

namespace fbxsdk {

class FbxIOPluginRegistry;
class FbxIOSettings;
class FbxScene;
class FbxNode;
class FbxMesh;
class FbxAnimLayer;
class FbxFileTexture;
class FbxSurfaceMaterial;
class FbxLight;
class FbxCamera;
class FbxAnimCurve;

class FbxReader3ds : public FbxReader {
public:
    FbxReader3ds(FbxManager& manager, int id, FbxStatus& status);
    FbxReader3ds(FbxManager& manager, int id);
    ~FbxReader3ds() override;

    bool FileOpen(const char* path) override;
    bool FileClose() override;
    bool IsFileOpen() override { return true; }
    bool GetReadOptions(bool) override { return true; }
    bool Read(FbxDocument* document) override;
    void SetIOSettings(FbxIOSettings* settings) { settings_ = settings; }

private:
    struct TexturePair {
        FbxFileTexture* first = nullptr;
        FbxFileTexture* second = nullptr;
    };

protected:
    // Materials, attributes, nodes, hierarchy and animation into the scene
    // the document is; false stops the import.
    virtual bool BuildScene(FbxDocument* document);
    // The node attributes of the records, their meshes converted; always true.
    virtual bool CreateAttributes();

private:
    bool Fail();
    bool ConvertMaterials();
    // The materials a mesh's faces use wait on the mesh, as user data under
    // its own unique id, until its node is made.
    using PendingMaterials = FbxArray<FbxSurfaceMaterial*>;
    bool ConvertMesh(const Mesh3ds& m, FbxMesh* mesh);
    // The mesh's pending list taken off it (null when it has none).
    static std::unique_ptr<PendingMaterials> TakePendingMaterials(FbxMesh* mesh);
    bool SetupOmniLight(const Light3ds& record, FbxLight* light);
    bool SetupSpotLight(const Light3ds& record, FbxLight* light);
    bool SetupCamera(const Camera3ds& record, FbxCamera* camera);
    // The solid colour of the file's background (black without one).
    FbxDouble3 BackgroundColor();
    bool CreateNodes();
    // Each node below its named parent, or below the root without one.
    bool AttachObjectNodes(FbxNode* root);
    bool AttachOmniNodes(FbxNode* root);
    bool AttachSpotNodes(FbxNode* root);
    bool AttachCameraNodes(FbxNode* root);
    bool AttachToNamedNode(FbxNode* node, const std::string& name);
    void Attach(FbxNode* node, const std::string& parent, FbxNode* root);
    void AttachTargeted(FbxNode* node, FbxNode* target, const std::string& parent, const std::string& target_parent,
                        FbxNode* root);
    // The take and the key tracks of every motion record.
    bool Animate();
    bool AnimateObjects();
    bool AnimateOmniLights();
    bool AnimateSpotLights();
    bool AnimateCameras();
    bool AnimatePosition(FbxNode* node, const Track3ds& track);
    bool AnimateRotation(FbxNode* node, const Track3ds& track);
    bool AnimateScaling(FbxNode* node, const Track3ds& track);
    bool AnimateLightColor(FbxNode* node, const Track3ds& track);
    bool AnimateHotspot(FbxNode* node, const Track3ds& track);
    bool AnimateFieldOfView(FbxNode* node, const Track3ds& track);
    bool AnimateRoll(FbxNode* node, const Track3ds& track);
    bool AnimateTrack(FbxProperty property, int channels, const Track3ds& track,
                      const std::function<FbxVector4(size_t)>& convert, const FbxVector4& def, bool rotation = false);
    static FbxAnimCurve* GetChannelCurve(FbxProperty& property, FbxAnimLayer* layer, unsigned channel, bool create);
    static FbxAnimCurve* GetPropertyCurve(FbxProperty& property, FbxAnimLayer* layer, bool create);
    // A key's frame number at the 30 frames a second of the format.
    static FbxTime FrameTime(int32_t frame) { return FbxTime((int64_t)frame * 4704000); }
    // The scale of key positions: none below a rescaling reference node.
    double KeyScale() const;
    bool Release();

    FbxIOSettings* settings_ = nullptr;
    File3ds* file_ = nullptr;
    Database3ds* database_ = nullptr;
    MeshSet3ds* meshSettings_ = nullptr;
    FbxScene* scene_ = nullptr;
    FbxNode* referenceNode_ = nullptr;
    FbxAnimLayer* animLayer_ = nullptr;
    double scaleFactor_ = 1.0;
    std::string fileName_;
    // The records loaded from the database; each count is the number of its
    // records, which the arrays of attributes and nodes parallel.
    int32_t meshCount_ = 0, materialCount_ = 0, cameraCount_ = 0;
    uint32_t objectMotionCount_ = 0, omniCount_ = 0, omniMotionCount_ = 0, spotCount_ = 0, spotMotionCount_ = 0,
             cameraMotionCount_ = 0;
    std::vector<Mesh3ds*> meshes_;
    std::vector<FbxMesh*> meshAttributes_;
    std::vector<Material3ds*> materials_;
    std::vector<TexturePair> texturePairs_;
    // Material name to its item of texturePairs_, made by ConvertMaterials.
    std::unique_ptr<FbxCharPtrSet> textureTable_;
    std::vector<FbxObject*> phongs_;
    std::vector<Light3ds*> omniLights_, spotLights_;
    std::vector<Camera3ds*> cameras_;
    std::vector<ObjectMotion3ds*> objectMotions_;
    std::vector<OmnilightMotion3ds*> omniMotions_;
    std::vector<SpotlightMotion3ds*> spotMotions_;
    std::vector<CameraMotion3ds*> cameraMotions_;
    std::vector<FbxLight*> omniAttributes_, spotAttributes_;
    std::vector<FbxCamera*> cameraAttributes_;
    std::vector<FbxNode*> objectNodes_, omniNodes_, spotNodes_, spotTargetNodes_, cameraNodes_, cameraTargetNodes_;
    bool optionTexture_ = true, optionMaterial_ = true, optionAnimation_ = true, optionMesh_ = true,
         optionLight_ = true, optionCamera_ = true, optionFilter_ = false, optionAmbientLight_ = true,
         optionSmoothGroup_ = true, optionReferenceNode_ = false, optionRescaling_ = true;
};

// Registers the reader for the extension "3ds".
void FbxRegister3dsReader(FbxIOPluginRegistry& registry);

}  // namespace fbxsdk
