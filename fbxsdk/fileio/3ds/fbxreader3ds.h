#pragma once
// The reader of 3D Studio ".3ds" scenes: loads the file through the 3D
// Studio toolkit and builds meshes, materials, textures, lights, cameras,
// the keyframe hierarchy and its animation.
#include <vector>

#include "fbxsdk/core/fbxobject.h"
#include "fbxsdk/fileio/3ds/3dsftk/ftk3ds.h"
#include "fbxsdk/fileio/fbxreader.h"

namespace fbxsdk {

class FbxIOPluginRegistry;
class FbxIOSettings;
class FbxScene;
class FbxNode;
class FbxMesh;
class FbxAnimLayer;
class FbxFileTexture;

class FbxReader3ds : public FbxReader {
public:
    FbxReader3ds(FbxManager& manager, int id, FbxStatus& status);
    FbxReader3ds(FbxManager& manager, int id);
    ~FbxReader3ds() override;

    void GetVersion(int& major, int& minor, int& revision) override {
        major = 1;
        minor = revision = 0;
    }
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
    bool Fail();
    bool BuildScene();
    bool ConvertMaterials();
    bool ConvertMesh(const Mesh3ds& m, FbxMesh* mesh, std::vector<FbxObject*>& materials);
    void CreateNodes();
    void Attach(FbxNode* node, const std::string& parent, FbxNode* root);
    bool Animate();
    void Release();

    FbxIOSettings* settings_ = nullptr;
    File3ds* file_ = nullptr;
    Database3ds* database_ = nullptr;
    MeshSet3ds* meshSettings_ = nullptr;
    FbxScene* scene_ = nullptr;
    FbxNode* referenceNode_ = nullptr;
    FbxAnimLayer* animLayer_ = nullptr;
    double scaleFactor_ = 1.0;
    std::string fileName_;
    std::vector<Mesh3ds*> meshes_;
    std::vector<FbxMesh*> meshAttributes_;
    std::vector<std::vector<FbxObject*>> meshMaterials_;
    std::vector<Material3ds*> materials_;
    std::vector<TexturePair> texturePairs_;
    std::vector<FbxObject*> phongs_;
    std::vector<Light3ds*> omniLights_, spotLights_;
    std::vector<Camera3ds*> cameras_;
    std::vector<ObjectMotion3ds*> objectMotions_;
    std::vector<OmnilightMotion3ds*> omniMotions_;
    std::vector<SpotlightMotion3ds*> spotMotions_;
    std::vector<CameraMotion3ds*> cameraMotions_;
    std::vector<FbxNode*> objectNodes_, omniNodes_, spotNodes_, spotTargetNodes_, cameraNodes_, cameraTargetNodes_;
    bool optionTexture_ = true, optionMaterial_ = true, optionAnimation_ = true, optionMesh_ = true,
         optionLight_ = true, optionCamera_ = true, optionFilter_ = false, optionAmbientLight_ = true,
         optionSmoothGroup_ = true, optionReferenceNode_ = false, optionRescaling_ = true;
};

// Registers the reader for the extension "3ds".
void FbxRegister3dsReader(FbxIOPluginRegistry& registry);

}  // namespace fbxsdk
