#include "fbxsdk/fileio/3ds/fbxreader3ds.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>

#include "fbxsdk/fileio/3ds/fbxkeyreducer.h"
#include "fbxsdk/fileio/common/fbxmotioncurves.h"
#include "fbxsdk/fileio/fbximporter.h"
#include "fbxsdk/fileio/fbxiopluginregistry.h"
#include "fbxsdk/fileio/fbxwriter.h"
#include "fbxsdk/fileio/motion/fbxmotionmessages.h"
#include "fbxsdk/scene/animation/fbxanimstack.h"
#include "fbxsdk/scene/fbxcamera.h"
#include "fbxsdk/scene/fbxdisplaylayer.h"
#include "fbxsdk/scene/fbxglobalcamerasettings.h"
#include "fbxsdk/scene/fbxlight.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/geometry/fbxmesh.h"
#include "fbxsdk/scene/shading/fbxsurfacematerial.h"
#include "fbxsdk/utils/fbxmaterialconverter.h"
#include "fbxsdk/utils/fbxpathutils.h"
#include "fbxsdk/utils/fbxusernotification.h"

namespace fbxsdk {

namespace {
const char* const kGroup = "Import|AdvOptGrp|FileFormat|Max_3ds|";

FbxVector4 YUp(const Point3ds& p, double f) { return FbxVector4(p.x * f, p.z * f, -p.y * f, 0); }

template <typename T> void FreeAll(std::vector<T*>& v) {
    for (T* p : v) delete p;
    v.clear();
}

// Fills a record array by index from the database, stopping at an error;
// gives the number of records the array holds.
template <typename T, typename Getter>
uint32_t LoadRecords(Database3ds* db, std::vector<T*>& out, uint32_t count, Getter get) {
    for (uint32_t i = 0; i < count && !ErrorPending3ds(); i++) {
        out.push_back(nullptr);
        get(db, i, out.back());
    }
    return (uint32_t)out.size();
}

// The motions of the keyframe nodes, or one still motion named after each
// record when there are none.
template <typename M, typename R, typename Getter, typename Init>
uint32_t LoadMotionRecords(Database3ds* db, std::vector<M*>& out, uint32_t count, Getter get,
                           const std::vector<R*>& records, Init init) {
    LoadRecords(db, out, count, get);
    if (count != 0) return (uint32_t)out.size();
    for (R* r : records) {
        out.push_back(nullptr);
        init(out.back());
        out.back()->name = r->name;
    }
    return (uint32_t)out.size();
}

}  // namespace

FbxReader3ds::FbxReader3ds(FbxManager& manager, int id, FbxStatus& status) : FbxReader(manager, id, status) {
    SetErrorStatus3ds(nullptr);
}

FbxReader3ds::FbxReader3ds(FbxManager& manager, int id) : FbxReader(manager, id) { SetErrorStatus3ds(nullptr); }

FbxReader3ds::~FbxReader3ds() {
    FileClose();
    SetErrorStatus3ds(nullptr);
    // Everything goes, whatever error the last read left pending.
    ClearErrorList3ds();
    Release();
    ClearErrorList3ds();
}

bool FbxReader3ds::FileOpen(const char* path) {
    if (!path) return false;
    fileName_ = path;
    file_ = OpenFile3ds(path, "rb");
    return true;
}

bool FbxReader3ds::FileClose() {
    CloseFile3ds(file_);
    file_ = nullptr;
    return true;
}

bool FbxReader3ds::Fail() {
    if (GetStatus().GetCode() == FbxStatus::eSuccess)
        GetStatus().SetCode(FbxStatus::eFailure, "%s", GetLastErrorText3ds());
    ClearErrorList3ds();
    return false;
}

bool FbxReader3ds::Release() {
    ReleaseMeshSet3ds(meshSettings_);
    if (!ErrorPending3ds()) ReleaseDatabase3ds(database_);
    if (!ErrorPending3ds()) {
        textureTable_.reset();
        // This reader's file only: the toolkit's table may hold files other
        // readers still read.
        CloseFile3ds(file_);
        file_ = nullptr;
    }
    FreeAll(meshes_);
    FreeAll(materials_);
    FreeAll(omniLights_);
    FreeAll(spotLights_);
    FreeAll(cameras_);
    FreeAll(objectMotions_);
    FreeAll(omniMotions_);
    FreeAll(spotMotions_);
    FreeAll(cameraMotions_);
    meshCount_ = materialCount_ = cameraCount_ = 0;
    objectMotionCount_ = omniCount_ = omniMotionCount_ = spotCount_ = spotMotionCount_ = cameraMotionCount_ = 0;
    return !ErrorPending3ds();
}

bool FbxReader3ds::Read(FbxDocument* document) {
    SetErrorStatus3ds(&GetStatus());
    if (!document) {
        GetStatus().SetCode(FbxStatus::eFailure, "Invalid document handle");
        return false;
    }
    if (!document->GetClassId().Is(FbxScene::ClassId)) {
        scene_ = nullptr;
        GetStatus().SetCode(FbxStatus::eFailure, "Document not supported");
        return false;
    }
    scene_ = static_cast<FbxScene*>(document);
    auto opt = [&](const char* name, bool& flag) {
        flag = settings_ ? settings_->GetBoolProp((std::string(kGroup) + name).c_str(), true) : true;
    };
    opt("Texture", optionTexture_);
    opt("Material", optionMaterial_);
    opt("Animation", optionAnimation_);
    opt("Mesh", optionMesh_);
    opt("Light", optionLight_);
    opt("Camera", optionCamera_);
    opt("Filter", optionFilter_);
    opt("AmbientLight", optionAmbientLight_);
    opt("Smoothgroup", optionSmoothGroup_);
    opt("ReferenceNode", optionReferenceNode_);
    opt("Rescaling", optionRescaling_);
    scaleFactor_ = optionRescaling_ ? 2.54 : 1.0;
    if (!file_) {
        if (!ErrorPending3ds()) PushError3ds(ERR_OPENING_FILE);
        return Fail();
    }

    InitDatabase3ds(database_);
    CreateDatabase3ds(file_, database_);
    if (ErrorPending3ds()) return Fail();
    InitMeshSet3ds(meshSettings_);
    GetMeshSet3ds(database_, meshSettings_);
    if (ErrorPending3ds()) return Fail();
    if (meshSettings_->masterScale > 0) scaleFactor_ *= meshSettings_->masterScale;

    meshCount_ = (int32_t)LoadRecords(database_, meshes_, GetMeshCount3ds(database_), GetMeshByIndex3ds);
    if (optionLight_) {
        omniCount_ = LoadRecords(database_, omniLights_, GetOmnilightCount3ds(database_), GetOmnilightByIndex3ds);
        spotCount_ = LoadRecords(database_, spotLights_, GetSpotlightCount3ds(database_), GetSpotlightByIndex3ds);
    }
    if (optionCamera_)
        cameraCount_ = (int32_t)LoadRecords(database_, cameras_, GetCameraCount3ds(database_), GetCameraByIndex3ds);
    materialCount_ = (int32_t)LoadRecords(database_, materials_, GetMaterialCount3ds(database_), GetMaterialByIndex3ds);
    if (ErrorPending3ds()) return Fail();

    // Motions; a file without a keyframe section gets one still motion per
    // record.
    objectMotionCount_ =
        LoadMotionRecords(database_, objectMotions_, GetObjectNodeCount3ds(database_), GetObjectMotionByIndex3ds,
                          meshes_, [](ObjectMotion3ds*& m) { InitObjectMotion3ds(m, 0, 0, 0, 0, 0); });
    if (optionLight_) {
        omniMotionCount_ = LoadMotionRecords(
            database_, omniMotions_, std::min<uint32_t>(omniCount_, GetOmnilightNodeCount3ds(database_)),
            GetOmnilightMotionByIndex3ds, omniLights_, [](OmnilightMotion3ds*& m) { InitOmnilightMotion3ds(m, 0, 0); });
        spotMotionCount_ = LoadMotionRecords(
            database_, spotMotions_, std::min<uint32_t>(spotCount_, CountNodes3ds(database_, SPOTLIGHT_NODE_TAG)),
            GetSpotlightMotionByIndex3ds, spotLights_,
            [](SpotlightMotion3ds*& m) { InitSpotlightMotion3ds(m, 0, 0, 0, 0, 0, 0); });
    }
    if (optionCamera_)
        cameraMotionCount_ =
            LoadMotionRecords(database_, cameraMotions_, GetCameraNodeCount3ds(database_), GetCameraMotionByIndex3ds,
                              cameras_, [](CameraMotion3ds*& m) { InitCameraMotion3ds(m, 0, 0, 0, 0); });
    if (ErrorPending3ds()) return Fail();

    if (!BuildScene(scene_)) return false;
    // The meshes' texture layers move onto the materials' properties.
    {
        FbxMaterialConverter converter(GetManager());
        converter.ConnectTexturesToMaterials(scene_);
    }
    if (!Release()) return Fail();
    return GetStatus().GetCode() == FbxStatus::eSuccess;
}

bool FbxReader3ds::ConvertMaterials() {
    // Every material is listed by its name, with or without textures.
    textureTable_ = std::make_unique<FbxCharPtrSet>(20);
    textureTable_->mCaseSensitive = true;
    texturePairs_.assign((size_t)materialCount_, TexturePair());
    phongs_.assign((size_t)materialCount_, nullptr);
    // A bare file name lies in the working folder, not at the root.
    FbxString folder = FbxPathUtils::GetFolderName(fileName_.c_str());
    if (folder.IsEmpty()) folder = ".";
    auto make_texture = [&](const TextureMap3ds& map, const std::string& object_name) {
        FbxFileTexture* tex = FbxFileTexture::Create(scene_, object_name.c_str());
        if (!tex) {
            FbxNotifyFileIO(GetManager(), FbxString(("Unable to load texture file: " + map.name + " .\n").c_str()));
            return tex;
        }
        const FbxString path = FbxPathUtils::Clean((std::string(folder.Buffer()) + "/" + map.name).c_str());
        tex->SetFileName(path.Buffer());
        tex->SetRelativeFileName(map.name.c_str());
        tex->SetDefaultAlpha(map.percent);
        tex->SetBlendMode(FbxTexture::eTranslucent);
        const double A = map.uscale, B = map.vscale, C = map.uoffset, D = map.voffset, R = map.rotation;
        if (R == 0) {
            tex->SetTranslation(-A * (0.5 * (1 - 1 / A) + C), -B * (0.5 * (1 - 1 / B) - D));
        } else {
            FbxAMatrix m;
            m.SetR(FbxVector4(0, 0, -R));
            FbxVector4 p = m.MultT(FbxVector4(-A * (C + 0.5), -B * (0.5 - D), 0, 1));
            tex->SetTranslation(p[0] + 0.5, p[1] + 0.5);
            tex->SetRotation(0, 0, -R);
        }
        tex->SetScale(A, B);
        FbxTexture::EWrapMode wrap = map.tiling == 1 ? FbxTexture::eRepeat : FbxTexture::eClamp;
        tex->SetWrapMode(wrap, wrap);
        return tex;
    };
    auto texture_named = [&](const std::string& name) {
        return scene_->RootProperty.FindSrcObject(FbxCriteria::ObjectType(FbxFileTexture::ClassId), name.c_str()) !=
               nullptr;
    };
    for (size_t i = 0; i < (size_t)materialCount_; i++) {
        const Material3ds& mat = *materials_[i];
        FbxSurfacePhong* phong = FbxSurfacePhong::Create(scene_, mat.name.c_str());
        if (!phong) return false;
        phongs_[i] = phong;
        phong->Ambient.Set(FbxDouble3(mat.ambient.r, mat.ambient.g, mat.ambient.b));
        phong->AmbientFactor.Set(1.0);
        phong->Diffuse.Set(FbxDouble3(mat.diffuse.r, mat.diffuse.g, mat.diffuse.b));
        phong->DiffuseFactor.Set(1.0);
        phong->Specular.Set(FbxDouble3(mat.specular.r, mat.specular.g, mat.specular.b));
        phong->SpecularFactor.Set(mat.shinStrength / 0.75);
        // Shininess 0 to 0.5 spans the exponents 1 to 1024.
        phong->Shininess.Set(std::pow(2.0, 10.0 * std::min((double)(2.0f * mat.shininess), 1.0)));
        if (mat.selfIllumPct != 0) {
            phong->Emissive.Set(FbxDouble3(mat.diffuse.r, mat.diffuse.g, mat.diffuse.b));
            phong->EmissiveFactor.Set(mat.selfIllumPct);
        }
        phong->TransparencyFactor.Set(mat.transparency);
        phong->TransparentColor.Set(FbxDouble3(1, 1, 1));
        TexturePair& pair = texturePairs_[i];
        textureTable_->Add(mat.name.c_str(), &pair);
        if (!optionTexture_ || mat.texture.name.empty()) continue;
        std::string name1 = mat.texture.name;
        pair.first = make_texture(mat.texture, texture_named(name1) ? name1 + "-" + std::to_string(i) : name1);
        if (pair.first)
            pair.first->SetMaterialUse(mat.texture.percent < 1.0f ? FbxFileTexture::eModelMaterial
                                                                  : FbxFileTexture::eDefaultMaterial);
        if (!mat.texture2.name.empty()) {
            std::string name2 = mat.texture2.name;
            pair.second =
                make_texture(mat.texture2, texture_named(name2) ? name2 + "-" + std::to_string(i) + ".2" : name2);
        }
    }
    return true;
}

bool FbxReader3ds::ConvertMesh(const Mesh3ds& m, FbxMesh* mesh) {
    auto corrupt = [&]() {
        GetStatus().SetCode(FbxStatus::eIndexOutOfRange, "%s", GetErrorText3ds(ERR_INVALID_DATA));
        return false;
    };
    const size_t vcount = m.vertices.size();
    struct Record {
        int controlPoint, vertex;
        // The smoothing groups that share this control point.
        uint32_t smoothMask;
    };
    std::vector<Record> table(vcount);
    for (size_t i = 0; i < vcount; i++) table[i] = {(int)i, -1, 0xFFFFFFFFu};
    const bool split = optionSmoothGroup_ && !m.smoothingGroups.empty();
    auto matches = [](uint32_t a, uint32_t b) { return (a & b) != 0 || (a == 0 && b == 0); };
    if (split) {
        for (size_t f = 0; f < m.faces.size(); f++) {
            const Face3ds& face = m.faces[f];
            const uint32_t mask = m.smoothingGroups[f];
            for (uint16_t v : {face.v1, face.v2, face.v3}) {
                if (v >= vcount) return corrupt();
                if (table[v].vertex == -1) {
                    table[v].vertex = v;
                    table[v].smoothMask = mask;
                    continue;
                }
                bool found = false;
                for (Record& r : table)
                    if (r.vertex == v && matches(r.smoothMask, mask)) {
                        r.smoothMask |= mask;
                        found = true;
                        break;
                    }
                if (!found) table.push_back({(int)table.size(), v, mask});
            }
        }
    }
    mesh->InitControlPoints((int)table.size());

    // The inverse of the mesh matrix brings the world-space vertices back to
    // the object's own space.
    FbxAMatrix matrix;
    for (int r = 0; r < 4; r++)
        matrix.SetRow(
            r, FbxVector4(m.meshMatrix[r * 3], m.meshMatrix[r * 3 + 1], m.meshMatrix[r * 3 + 2], r == 3 ? 1 : 0));
    {
        FbxVector4 x = matrix.GetRow(0), y = matrix.GetRow(1), z = matrix.GetRow(2);
        double det = x[0] * (y[1] * z[2] - y[2] * z[1]) - x[1] * (y[0] * z[2] - y[2] * z[0]) +
                     x[2] * (y[0] * z[1] - y[1] * z[0]);
        if (std::fabs(det) < 9.999999974752427e-7) matrix.SetIdentity();
    }
    const FbxAMatrix inverse = matrix.Inverse();
    const double f = optionReferenceNode_ ? 1.0 : scaleFactor_;

    // The first layer's UVs, before any second layer exists.
    FbxLayerElementUV* uv = mesh->CreateElementUV("UVChannel_1");
    uv->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    uv->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    for (size_t v = 0; v < vcount; v++)
        uv->GetDirectArray().Add(v < m.texVerts.size() ? FbxVector2(m.texVerts[v].u, m.texVerts[v].v)
                                                       : FbxVector2(0, 0));
    // Material and textures of each face by its material groups: the index
    // of the material in the mesh's list and of each map's texture in the
    // texture element of its layer (-1: no texture).
    std::vector<int> faceMaterial(m.faces.size(), 0), faceTexture(m.faces.size(), -1), faceTexture2(m.faces.size(), -1);
    bool hasTexture = false, hasSecondTexture = false;
    for (const MaterialGroup3ds& g : m.materialGroups) {
        int d = 0, e = -1, e2 = -1;
        size_t j = 0;
        for (; j < (size_t)materialCount_; j++)
            if (materials_[j]->name == g.name) break;
        if (optionMaterial_ && j < (size_t)materialCount_ && phongs_[j]) {
            // The mesh gets its materials when its node is made; until then
            // they wait on the mesh, in the order the faces name them.
            auto* pending = static_cast<PendingMaterials*>(mesh->GetUserDataPointer(mesh->GetUniqueID()));
            if (!pending) {
                pending = new PendingMaterials;
                mesh->SetUserDataPointer(mesh->GetUniqueID(), pending);
            }
            FbxSurfaceMaterial* material = static_cast<FbxSurfaceMaterial*>(phongs_[j]);
            d = pending->Find(material);
            if (d < 0) d = pending->Add(material);
            const TexturePair* pair =
                textureTable_ ? static_cast<const TexturePair*>(textureTable_->Find(g.name.c_str())) : nullptr;
            if (!m.texVerts.empty() && optionTexture_ && pair) {
                if (pair->first) {
                    e = mesh->AddTexture(pair->first, 0, FbxLayerElement::eTextureDiffuse);
                    hasTexture = true;
                }
                if (pair->second) {
                    e2 = mesh->AddTexture(pair->second, 1, FbxLayerElement::eTextureDiffuse);
                    hasSecondTexture = true;
                }
            }
        }
        for (uint16_t face : g.faces)
            if (face < m.faces.size()) {
                faceMaterial[face] = d;
                faceTexture[face] = e;
                faceTexture2[face] = e2;
            }
    }
    if (optionMaterial_) mesh->InitMaterialIndices(FbxLayerElement::eByPolygon);
    if (hasTexture) mesh->InitTextureIndices(FbxLayerElement::eByPolygon);
    // The second maps lie on a layer of their own, over the first, with its
    // material element and a copy of the first layer's UVs.
    FbxLayerElementMaterial* materials2 = nullptr;
    FbxLayerElementTexture* textures2 = nullptr;
    FbxLayerElementUV* uv2 = nullptr;
    if (hasSecondTexture) {
        FbxLayer* layer1 = mesh->GetLayer(1);
        textures2 = layer1->GetTextures(FbxLayerElement::eTextureDiffuse);
        textures2->SetMappingMode(FbxLayerElement::eByPolygon);
        textures2->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        textures2->SetBlendMode(FbxLayerElementTexture::eAdd);
        if (optionMaterial_ && !layer1->GetMaterials()) {
            materials2 = FbxLayerElementMaterial::Create(mesh, "");
            materials2->SetMappingMode(FbxLayerElement::eByPolygon);
            materials2->SetReferenceMode(FbxLayerElement::eIndexToDirect);
            layer1->SetMaterials(materials2);
        }
        if (!layer1->GetUVs(FbxLayerElement::eTextureDiffuse)) {
            uv2 = FbxLayerElementUV::Create(mesh, "UVChannel_2");
            layer1->SetUVs(uv2, FbxLayerElement::eTextureDiffuse);
        }
    }

    FbxVector4* points = mesh->GetControlPoints();
    for (size_t fi = 0; fi < m.faces.size(); fi++) {
        const Face3ds& face = m.faces[fi];
        const int material = optionMaterial_ ? faceMaterial[fi] : 0;
        mesh->BeginPolygon(material, hasTexture ? faceTexture[fi] : -1, -1, true);
        const int polygons = mesh->GetPolygonCount();
        auto set_last = [polygons](FbxLayerElementArrayTemplate<int>& ix, int value) {
            if (ix.GetCount() < polygons) ix.Resize(polygons);
            ix.SetAt(polygons - 1, value);
        };
        if (materials2) set_last(materials2->GetIndexArray(), material);
        if (textures2) set_last(textures2->GetIndexArray(), faceTexture2[fi]);
        const uint32_t mask = split ? m.smoothingGroups[fi] : 0;
        for (uint16_t v : {face.v1, face.v2, face.v3}) {
            if (v >= vcount) return corrupt();
            const Point3ds& p = m.vertices[v];
            FbxVector4 local = inverse.MultT(FbxVector4(p.x, p.y, p.z, 1));
            int c = v;
            if (split)
                for (const Record& r : table)
                    if (r.vertex == v && matches(r.smoothMask, mask)) {
                        c = r.controlPoint;
                        break;
                    }
            points[c] = FbxVector4(local[0] * f, local[2] * f, -local[1] * f, 0);
            uv->GetIndexArray().Add(v);
            mesh->AddPolygon(c, v);
        }
        mesh->EndPolygon();
    }
    if (uv2) *uv2 = *uv;

    // One normal per control point: the normalised sum of its triangles'
    // area-weighted normals.
    FbxLayerElementNormal* normals = mesh->CreateElementNormal();
    normals->SetMappingMode(FbxLayerElement::eByControlPoint);
    normals->SetReferenceMode(FbxLayerElement::eDirect);
    std::vector<FbxVector4> sum(table.size(), FbxVector4(0, 0, 0, 0));
    for (int p = 0; p < mesh->GetPolygonCount(); p++) {
        int a = mesh->GetPolygonVertex(p, 0), b = mesh->GetPolygonVertex(p, 1), c = mesh->GetPolygonVertex(p, 2);
        FbxVector4 u = points[c] - points[b], w = points[a] - points[b];
        FbxVector4 n(u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0], 0);
        for (int k = 0; k < 3; k++) sum[(size_t)mesh->GetPolygonVertex(p, k)] += n;
    }
    for (FbxVector4& n : sum) {
        double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        normals->GetDirectArray().Add(len > 0 ? FbxVector4(n[0] / len, n[1] / len, n[2] / len, 1)
                                              : FbxVector4(0, 0, 0, 1));
    }
    return true;
}

std::unique_ptr<FbxReader3ds::PendingMaterials> FbxReader3ds::TakePendingMaterials(FbxMesh* mesh) {
    std::unique_ptr<PendingMaterials> pending(
        static_cast<PendingMaterials*>(mesh->GetUserDataPointer(mesh->GetUniqueID())));
    mesh->SetUserDataPointer(mesh->GetUniqueID(), nullptr);
    return pending;
}

bool FbxReader3ds::AttachToNamedNode(FbxNode* node, const std::string& name) {
    FbxObject* p = scene_->RootProperty.FindSrcObject(FbxCriteria::ObjectType(FbxNode::ClassId), name.c_str());
    return p && p != node && static_cast<FbxNode*>(p)->AddChild(node);
}

void FbxReader3ds::Attach(FbxNode* node, const std::string& parent, FbxNode* root) {
    if (!parent.empty() && AttachToNamedNode(node, parent)) return;
    root->AddChild(node);
}

bool FbxReader3ds::SetupOmniLight(const Light3ds& l, FbxLight* light) {
    light->LightType.Set(FbxLight::ePoint);
    light->Color.Set(FbxDouble3(l.color.r, l.color.g, l.color.b));
    light->Intensity.Set(l.multiplier * 100.0);
    return true;
}

bool FbxReader3ds::SetupSpotLight(const Light3ds& l, FbxLight* light) {
    light->LightType.Set(FbxLight::eSpot);
    if (l.spot && l.spot->projector) light->FileName.Set(l.spot->projectorName.c_str());
    return true;
}

bool FbxReader3ds::SetupCamera(const Camera3ds& c, FbxCamera* camera) {
    camera->SetNearPlane(c.nearRange * scaleFactor_);
    camera->SetFarPlane(c.farRange * scaleFactor_ * 10);
    camera->Get("FocalLength").Set(2400.0 / c.fov);
    camera->SetApertureMode(1);
    camera->Get("BackgroundColor").Set(BackgroundColor());
    return true;
}

FbxDouble3 FbxReader3ds::BackgroundColor() {
    Background3ds* record = nullptr;
    InitBackground3ds(record);
    GetBackground3ds(database_, record);
    const FbxDouble3 color(record->solidColor.r, record->solidColor.g, record->solidColor.b);
    ReleaseBackground3ds(record);
    return color;
}

bool FbxReader3ds::CreateAttributes() {
    meshAttributes_.assign((size_t)meshCount_, nullptr);
    for (size_t i = 0; i < (size_t)meshCount_; i++) {
        meshAttributes_[i] = FbxMesh::Create(scene_, "");
        if (!meshes_[i]->faces.empty()) ConvertMesh(*meshes_[i], meshAttributes_[i]);
    }
    omniAttributes_.clear();
    for (Light3ds* l : omniLights_) {
        omniAttributes_.push_back(FbxLight::Create(scene_, ""));
        SetupOmniLight(*l, omniAttributes_.back());
    }
    spotAttributes_.clear();
    for (Light3ds* l : spotLights_) {
        spotAttributes_.push_back(FbxLight::Create(scene_, ""));
        SetupSpotLight(*l, spotAttributes_.back());
    }
    cameraAttributes_.clear();
    for (Camera3ds* c : cameras_) {
        cameraAttributes_.push_back(FbxCamera::Create(scene_, ""));
        SetupCamera(*c, cameraAttributes_.back());
    }
    return true;
}

bool FbxReader3ds::CreateNodes() {
    auto name_of = [](const ObjectMotion3ds& om) {
        return om.instance.empty() ? om.name : om.name + "." + om.instance;
    };
    for (ObjectMotion3ds* om : objectMotions_) {
        FbxNode* node = FbxNode::Create(scene_, name_of(*om).c_str());
        objectNodes_.push_back(node);
        if (!optionMesh_) continue;
        for (size_t l = 0; l < (size_t)meshCount_; l++) {
            if (meshes_[l]->name != om->name || !meshAttributes_[l]) continue;
            FbxMesh* mesh = meshAttributes_[l];
            const double f = optionReferenceNode_ ? 1.0 : scaleFactor_;
            FbxVector4* pts = mesh->GetControlPoints();
            for (int i = 0; i < mesh->GetControlPointsCount(); i++) {
                pts[i][0] -= om->pivot.x * f;
                pts[i][1] -= om->pivot.z * f;
                pts[i][2] += om->pivot.y * f;
            }
            node->SetNodeAttribute(mesh);
            // The first node of a shared mesh takes its pending materials.
            if (std::unique_ptr<PendingMaterials> pending = TakePendingMaterials(mesh))
                for (int i = 0; i < pending->GetCount(); i++) mesh->AddMaterial(pending->GetAt(i), 0);
            if (mesh->GetLayerTextureCount(0, FbxLayerElement::eTextureDiffuse) > 0)
                node->SetShadingMode(FbxNode::eTextureShading);
            break;
        }
    }
    for (OmnilightMotion3ds* om : omniMotions_) {
        FbxNode* node = FbxNode::Create(scene_, om->name.c_str());
        omniNodes_.push_back(node);
        for (size_t j = 0; j < omniCount_; j++)
            if (omniLights_[j]->name == om->name) {
                node->SetNodeAttribute(omniAttributes_[j]);
                if (om->pos.keys.empty()) {
                    const FbxVector4 p = YUp(omniLights_[j]->pos, scaleFactor_);
                    node->LclTranslation.Set(FbxDouble3(p[0], p[1], p[2]));
                }
                break;
            }
    }
    for (SpotlightMotion3ds* sm : spotMotions_) {
        FbxNode* node = FbxNode::Create(scene_, sm->name.c_str());
        FbxNode* target = FbxNode::Create(scene_, (sm->name + ".Target").c_str());
        spotNodes_.push_back(node);
        spotTargetNodes_.push_back(target);
        for (size_t j = 0; j < spotCount_; j++)
            if (spotLights_[j]->name == sm->name) {
                node->SetNodeAttribute(spotAttributes_[j]);
                target->SetNodeAttribute(FbxMarker::Create(scene_, ""));
                break;
            }
    }
    for (CameraMotion3ds* cm : cameraMotions_) {
        FbxNode* node = FbxNode::Create(scene_, cm->name.c_str());
        FbxNode* target = FbxNode::Create(scene_, (cm->name + ".Target").c_str());
        cameraNodes_.push_back(node);
        cameraTargetNodes_.push_back(target);
        for (size_t j = 0; j < (size_t)cameraCount_; j++)
            if (cameras_[j]->name == cm->name) {
                node->SetNodeAttribute(cameraAttributes_[j]);
                target->SetNodeAttribute(FbxMarker::Create(scene_, ""));
                if (cm->pos.keys.empty()) {
                    FbxVector4 p = YUp(cameras_[j]->position, scaleFactor_), t = YUp(cameras_[j]->target, scaleFactor_);
                    node->LclTranslation.Set(FbxDouble3(p[0], p[1], p[2]));
                    target->LclTranslation.Set(FbxDouble3(t[0], t[1], t[2]));
                }
                break;
            }
    }
    // Lists of meshes that no node took.
    for (FbxMesh* mesh : meshAttributes_)
        if (mesh) TakePendingMaterials(mesh);
    return true;
}

bool FbxReader3ds::AttachObjectNodes(FbxNode* root) {
    for (size_t i = 0; i < objectMotionCount_; i++) Attach(objectNodes_[i], objectMotions_[i]->parent, root);
    return true;
}

bool FbxReader3ds::AttachOmniNodes(FbxNode* root) {
    for (size_t i = 0; i < omniMotionCount_; i++) Attach(omniNodes_[i], omniMotions_[i]->parent, root);
    return true;
}

void FbxReader3ds::AttachTargeted(FbxNode* node, FbxNode* target, const std::string& parent,
                                  const std::string& target_parent, FbxNode* root) {
    Attach(node, parent, root);
    Attach(target, target_parent.empty() ? parent : target_parent, root);
    FbxNodeSetTarget(node, target);
}

bool FbxReader3ds::AttachSpotNodes(FbxNode* root) {
    for (size_t i = 0; i < spotMotionCount_; i++) {
        AttachTargeted(spotNodes_[i], spotTargetNodes_[i], spotMotions_[i]->parent, spotMotions_[i]->targetParent,
                       root);
        // A spot light shines down its -Y axis, the aim along X.
        FbxNodeSetPostTargetRotation(spotNodes_[i], FbxVector4(0, 0, 90));
    }
    return true;
}

bool FbxReader3ds::AttachCameraNodes(FbxNode* root) {
    for (size_t i = 0; i < cameraMotionCount_; i++)
        AttachTargeted(cameraNodes_[i], cameraTargetNodes_[i], cameraMotions_[i]->parent,
                       cameraMotions_[i]->targetParent, root);
    return true;
}

bool FbxReader3ds::BuildScene(FbxDocument* document) {
    scene_ = FbxCast<FbxScene>(document);
    if (!scene_) return false;
    FbxColor ambient = optionAmbientLight_ ? FbxColor(meshSettings_->ambientLight.r, meshSettings_->ambientLight.g,
                                                      meshSettings_->ambientLight.b)
                                           : FbxColor(0, 0, 0);
    scene_->GetGlobalSettings().AmbientColor.Set(FbxDouble3(ambient.mRed, ambient.mGreen, ambient.mBlue));
    // The file's solid background behind every producer view.
    const FbxDouble3 background = BackgroundColor();
    const FbxGlobalCameraSettings& views = scene_->GetGlobalCameraSettings();
    for (int i = 0; i < FbxGlobalCameraSettings::eProducerCount; i++)
        if (FbxCamera* camera = views.GetCameraProducer((FbxGlobalCameraSettings::EProducer)i))
            camera->Get("BackgroundColor").Set(background);
    if (optionMaterial_ && !ConvertMaterials()) return false;
    if (!optionMaterial_) {
        texturePairs_.assign((size_t)materialCount_, TexturePair());
        phongs_.assign((size_t)materialCount_, nullptr);
    }
    CreateAttributes();
    CreateNodes();
    FbxNode* root = scene_->GetRootNode();
    if (optionReferenceNode_) {
        referenceNode_ = FbxNode::Create(scene_, "Fbx_Root");
        root->AddChild(referenceNode_);
        referenceNode_->LclScaling.Set(FbxDouble3(scaleFactor_, scaleFactor_, scaleFactor_));
        root = referenceNode_;
    }
    AttachObjectNodes(root);
    AttachOmniNodes(root);
    AttachSpotNodes(root);
    AttachCameraNodes(root);
    return Animate();
}

FbxAnimCurve* FbxReader3ds::GetChannelCurve(FbxProperty& property, FbxAnimLayer* layer, unsigned channel, bool create) {
    if (!layer) return nullptr;
    FbxAnimCurveNode* node = property.GetCurveNode(layer, create);
    if (!node) return nullptr;
    FbxAnimCurve* curve = node->GetCurve(channel);
    if (!curve && create) curve = node->CreateCurve(node->GetName(), channel);
    return curve;
}

FbxAnimCurve* FbxReader3ds::GetPropertyCurve(FbxProperty& property, FbxAnimLayer* layer, bool create) {
    return GetChannelCurve(property, layer, 0, create);
}

// A track onto a property of up to three channels: the first value as the
// still value (the default without keys) and, with animation, one TCB key
// per key of a later frame than the last one written.
bool FbxReader3ds::AnimateTrack(FbxProperty property, int channels, const Track3ds& t,
                                const std::function<FbxVector4(size_t)>& convert, const FbxVector4& def,
                                bool rotation) {
    if (!property.IsValid()) return true;
    const FbxVector4 v0 = t.keys.empty() ? def : convert(0);
    if (channels == 1)
        property.Set(v0[0]);
    else
        property.Set(FbxDouble3(v0[0], v0[1], v0[2]));
    if (t.keys.empty() || !optionAnimation_) return true;
    FbxAnimCurve* curves[3] = {};
    for (int c = 0; c < channels; c++) {
        curves[c] = channels == 1 ? GetPropertyCurve(property, animLayer_, true)
                                  : GetChannelCurve(property, animLayer_, (unsigned)c, true);
        if (!curves[c]) return false;
        curves[c]->ReserveKeys((int)t.keys.size());
        curves[c]->BeginKeyChanges();
    }
    int32_t last = INT32_MIN;
    int written = 0;
    for (size_t k = 0; k < t.keys.size(); k++) {
        const KeyHeader3ds& h = t.keys[k];
        const int32_t n = (int32_t)h.time;
        if (n <= last) continue;
        last = n;
        const FbxVector4 v = convert(k);
        const FbxTime time = FrameTime(n);
        for (int c = 0; c < channels; c++)
            curves[c]->SetTCBKeyAt(written, time, FbxMotionFloat(v[c]), h.rflags & 1 ? h.tension : 0,
                                   h.rflags & 2 ? h.continuity : 0, h.rflags & 4 ? h.bias : 0);
        written++;
    }
    for (int c = 0; c < channels; c++) curves[c]->EndKeyChanges();
    if (rotation) {
        FbxAnimCurveFilterUnroll unroll;
        unroll.SetPathTest(true);
        unroll.SetTolerance(0.25);
        unroll.ApplyToCurves(curves, 3);
    }
    if (optionFilter_) {
        FbxAnimCurveFilterKeyReducer reducer;
        reducer.SetPrecision(1.0);
        reducer.Apply(curves, channels);
    }
    return true;
}

namespace {
std::function<FbxVector4(size_t)> Points(const Track3ds& t, double f) {
    return [&t, f](size_t k) {
        const float* v = t.Value(k);
        return FbxVector4(v[0] * f, v[2] * f, -v[1] * f, 0);
    };
}

std::function<FbxVector4(size_t)> Colors(const Track3ds& t) {
    return [&t](size_t k) {
        const float* v = t.Value(k);
        return FbxVector4(v[0], v[1], v[2], 0);
    };
}

std::function<FbxVector4(size_t)> Floats(const Track3ds& t) {
    return [&t](size_t k) { return FbxVector4(t.Value(k)[0], 0, 0, 0); };
}

const FbxVector4 kZero(0, 0, 0, 0), kOne(1, 1, 1, 0);
}  // namespace

double FbxReader3ds::KeyScale() const { return optionReferenceNode_ ? 1.0 : scaleFactor_; }

bool FbxReader3ds::AnimatePosition(FbxNode* node, const Track3ds& track) {
    // Without keys a node stays where its record placed it (cameras and
    // omni lights at their recorded positions, other nodes at the origin).
    const FbxDouble3 placed = node->LclTranslation.Get();
    return AnimateTrack(node->LclTranslation, 3, track, Points(track, KeyScale()),
                        FbxVector4(placed[0], placed[1], placed[2], 0));
}

bool FbxReader3ds::AnimateRotation(FbxNode* node, const Track3ds& track) {
    // Rotation keys turn relative to the previous written key: the axis
    // becomes Y-up and the angle turns the other way.
    std::vector<FbxVector4> euler;
    FbxQuaternion total(0, 0, 0, 1);
    int32_t last = INT32_MIN;
    for (size_t k = 0; k < track.keys.size(); k++) {
        const float* v = track.Value(k);
        double ax = v[1], ay = v[3], az = -v[2];
        const double len = std::sqrt(ax * ax + ay * ay + az * az);
        if (len > 0) ax /= len, ay /= len, az /= len;
        const double half = -v[0] / 2;
        FbxQuaternion q(ax * std::sin(half), ay * std::sin(half), az * std::sin(half), std::cos(half));
        q.Normalize();
        if ((int32_t)track.keys[k].time > last || k == 0) {
            last = (int32_t)track.keys[k].time;
            total = q * total;
            total.Normalize();
        }
        FbxAMatrix m;
        m.SetQ(k == 0 ? q : total);
        euler.push_back(m.GetR());
    }
    return AnimateTrack(
        node->LclRotation, 3, track, [&euler](size_t k) { return euler[k]; }, kZero, true);
}

bool FbxReader3ds::AnimateScaling(FbxNode* node, const Track3ds& track) {
    return AnimateTrack(
        node->LclScaling, 3, track,
        [&track](size_t k) {
            const float* v = track.Value(k);
            return FbxVector4(v[0], v[2], v[1], 0);
        },
        kOne);
}

bool FbxReader3ds::AnimateLightColor(FbxNode* node, const Track3ds& track) {
    FbxProperty color;
    if (FbxLight* l = node->GetLight())
        color = l->Color;
    else if (FbxMarker* m = node->GetMarker())
        color = m->Color;
    return AnimateTrack(color, 3, track, Colors(track), kOne);
}

bool FbxReader3ds::AnimateHotspot(FbxNode* node, const Track3ds& track) {
    FbxLight* l = node->GetLight();
    return !l || AnimateTrack(FbxProperty(l->OuterAngle), 1, track, Floats(track), FbxVector4(45, 0, 0, 0));
}

bool FbxReader3ds::AnimateFieldOfView(FbxNode* node, const Track3ds& track) {
    FbxCamera* c = node->GetCamera();
    return !c || AnimateTrack(c->Get("FieldOfView"), 1, track, Floats(track), FbxVector4(45, 0, 0, 0));
}

bool FbxReader3ds::AnimateRoll(FbxNode* node, const Track3ds& track) {
    FbxCamera* c = node->GetCamera();
    return !c || AnimateTrack(c->Get("Roll"), 1, track, Floats(track), kZero);
}

bool FbxReader3ds::AnimateObjects() {
    for (size_t i = 0; i < objectMotionCount_; i++) {
        ObjectMotion3ds& om = *objectMotions_[i];
        FbxNode* node = objectNodes_[i];
        if (!AnimatePosition(node, om.pos) || !AnimateRotation(node, om.rot) || !AnimateScaling(node, om.scale))
            return false;
    }
    return true;
}

bool FbxReader3ds::AnimateOmniLights() {
    for (size_t i = 0; i < omniMotionCount_; i++) {
        FbxNode* node = omniNodes_[i];
        AnimatePosition(node, omniMotions_[i]->pos);
        AnimateLightColor(node, omniMotions_[i]->color);
        if (FbxLight* l = node->GetLight(); l && i < omniCount_) l->Intensity.Set(100.0 * omniLights_[i]->multiplier);
    }
    return true;
}

bool FbxReader3ds::AnimateSpotLights() {
    for (size_t i = 0; i < spotMotionCount_; i++) {
        FbxNode* node = spotNodes_[i];
        SpotlightMotion3ds& sm = *spotMotions_[i];
        AnimatePosition(node, sm.pos);
        AnimateLightColor(node, sm.color);
        AnimateHotspot(node, sm.hotspot);
        if (FbxLight* l = node->GetLight(); l && i < spotCount_) l->Intensity.Set(100.0 * spotLights_[i]->multiplier);
        AnimatePosition(spotTargetNodes_[i], sm.target);
    }
    return true;
}

bool FbxReader3ds::AnimateCameras() {
    for (size_t i = 0; i < cameraMotionCount_; i++) {
        FbxNode* node = cameraNodes_[i];
        CameraMotion3ds& cm = *cameraMotions_[i];
        AnimatePosition(node, cm.pos);
        AnimateFieldOfView(node, cm.fov);
        AnimateRoll(node, cm.roll);
        AnimatePosition(cameraTargetNodes_[i], cm.target);
    }
    return true;
}

bool FbxReader3ds::Animate() {
    FbxAnimStack* stack = nullptr;
    if (optionAnimation_) {
        stack = FbxAnimStack::Create(scene_, "Take 001");
        animLayer_ = stack ? FbxAnimLayer::Create(stack, "Base Layer") : nullptr;
        if (!stack || !animLayer_)
            optionAnimation_ = false;
        else
            scene_->SetCurrentAnimationStack(stack);
    }
    if (!AnimateObjects() || !AnimateOmniLights() || !AnimateSpotLights() || !AnimateCameras()) return false;
    if (stack) {
        // The keys' interval, or five seconds when nothing is keyed.
        FbxTimeSpan span;
        if (!scene_->GetRootNode()->GetAnimationInterval(span, stack) || span.GetStart() > span.GetStop())
            span = FbxTimeSpan(FbxTime(0), FrameTime(150));
        stack->SetLocalTimeSpan(span);
        stack->SetReferenceTimeSpan(span);
        FbxMotionRecordTake(*scene_, stack->GetName(), span);
    }
    return true;
}

namespace {
FbxReader* Create3dsReader(FbxManager& manager, FbxImporter* importer, int, int plugin_id) {
    return FbxWithImporterSettings(new FbxReader3ds(manager, plugin_id), importer);
}

void* Info3ds(int request, int) {
    static const char* extensions[] = {"3ds", nullptr};
    static const char* descriptions[] = {"3D Studio 3DS (*.3ds)", nullptr};
    switch (request) {
    case FbxIOPluginRegistry::eInfoExtensions: return extensions;
    case FbxIOPluginRegistry::eInfoDescriptions: return descriptions;
    default: return nullptr;
    }
}
}  // namespace

void FbxRegister3dsReader(FbxIOPluginRegistry& registry) {
    if (registry.FindReaderByExtension("3ds") >= 0) return;
    int first = -1, count = 0;
    registry.RegisterReader(Create3dsReader, Info3ds, first, count);
}

}  // namespace fbxsdk
