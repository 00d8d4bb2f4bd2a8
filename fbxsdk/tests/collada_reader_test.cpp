// The Collada reader over documents exported by Blender and assimp and over
// small hand-written and hostile documents.
#include <gtest/gtest.h>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/collada/fbxcolladaanimation.h"
#include "fbxsdk/fileio/collada/fbxcolladautils.h"
#include "fbxsdk/fileio/collada/fbxreadercollada.h"
#include "fbxsdk/fileio/collada/fbxwritercollada.h"
#include "fbxsdk/scene/fbxdisplaylayer.h"
#include "format_test_helpers.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace fbxsdk;

namespace {
std::string Data(const char* name) { return std::string(CINDROVA_TEST_DATA) + "/collada/" + name; }

struct Read {
    FbxManager* manager = FbxManager::Create();
    FbxReaderCollada reader{*manager, 0};
    FbxScene* scene = FbxScene::Create(manager, "read");
    bool ok = false;
    ~Read() { manager->Destroy(); }
    Read(const Read&) = delete;
    Read& operator=(const Read&) = delete;
    explicit Read(const std::string& path) { ok = reader.FileOpen(path.c_str()) && reader.Read(scene); }
    Read(const char* text, size_t size) { ok = reader.FileOpenMemory(text, size) && reader.Read(scene); }
    FbxNode* Node(const char* name) const {
        for (int i = 0; i < scene->GetNodeCount(); i++)
            if (std::string(scene->GetNode(i)->GetName()) == name) return scene->GetNode(i);
        return nullptr;
    }
    std::string Error() const { return reader.GetStatus().GetErrorString(); }
    bool HasMessage(const std::string& part) const {
        for (const std::string& m : reader.GetMessages())
            if (m.find(part) != std::string::npos) return true;
        return false;
    }
};

Read ReadText(const std::string& text) { return Read(text.data(), text.size()); }

// A Collada document around a visual scene and libraries.
std::string Document(const std::string& libraries, const std::string& nodes) {
    return "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
           "version=\"1.4.1\"><asset><unit meter=\"1\"/><up_axis>Y_UP</up_axis></asset>" +
           libraries + "<library_visual_scenes><visual_scene id=\"s\">" + nodes +
           "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#s\"/></scene></COLLADA>";
}

std::string Triangle(const std::string& p, const std::string& positions = "0 0 0 1 0 0 0 1 0") {
    return "<library_geometries><geometry id=\"g\" name=\"tri\"><mesh>"
           "<source id=\"pos\"><float_array id=\"pa\" count=\"9\">" +
           positions +
           "</float_array><technique_common><accessor source=\"#pa\" count=\"3\" stride=\"3\"/>"
           "</technique_common></source>"
           "<source id=\"n\"><float_array id=\"na\" count=\"3\">0 0 1</float_array><technique_common>"
           "<accessor source=\"#na\" count=\"1\" stride=\"3\"/></technique_common></source>"
           "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#pos\"/></vertices>"
           "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
           "<input semantic=\"NORMAL\" source=\"#n\" offset=\"1\"/><p>" +
           p + "</p></triangles></mesh></geometry></library_geometries>";
}

void ExpectNear3(const FbxDouble3& v, double x, double y, double z, double tolerance = 1e-4) {
    EXPECT_NEAR(v[0], x, tolerance);
    EXPECT_NEAR(v[1], y, tolerance);
    EXPECT_NEAR(v[2], z, tolerance);
}

// The node's local matrix from its translation, rotation (with its post-
// rotation) and scaling, against Collada's row-major 16 numbers.
void ExpectLocalMatrix(FbxNode* node, const std::vector<double>& row_major) {
    const FbxDouble3 t = node->LclTranslation.Get(), r = node->LclRotation.Get(), s = node->LclScaling.Get();
    const FbxAMatrix m(FbxVector4(t[0], t[1], t[2]), FbxVector4(r[0], r[1], r[2]), FbxVector4(s[0], s[1], s[2]));
    for (int row = 0; row < 4; row++)
        for (int col = 0; col < 4; col++)
            EXPECT_NEAR(m.mData[col][row], row_major[row * 4 + col], 1e-5) << node->GetName() << " " << row << col;
}
}  // namespace

// The start-up scene exported by Blender 3.4: what `assimp info` reports
// (one mesh of 12 triangles over 24 corners, one material, one camera, one
// light) and the nodes' matrices as the file holds them.
TEST(ColladaReader, BlenderDefaultScene) {
    Read r(Data("blender_default.dae"));
    ASSERT_TRUE(r.ok) << r.Error();
    FbxGlobalSettings& gs = r.scene->GetGlobalSettings();
    EXPECT_EQ(gs.GetAxisSystem(),
              FbxAxisSystem(FbxAxisSystem::eZAxis, FbxAxisSystem::eParityOdd, FbxAxisSystem::eRightHanded));
    EXPECT_DOUBLE_EQ(gs.GetSystemUnit().GetScaleFactor(), 100.0);
    EXPECT_EQ(r.scene->GetRootNode()->GetChildCount(), 3);

    FbxNode* cube = r.Node("Cube");
    ASSERT_NE(cube, nullptr);
    FbxMesh* mesh = FbxCast<FbxMesh>(cube->GetNodeAttribute());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetControlPointsCount(), 8);
    EXPECT_EQ(mesh->GetPolygonCount(), 12);
    EXPECT_EQ(mesh->GetPolygonVertexCount(), 24 + 12);
    for (int p = 0; p < mesh->GetPolygonCount(); p++) EXPECT_EQ(mesh->GetPolygonSize(p), 3);
    FbxLayerElementNormal* normals = mesh->GetElementNormal();
    ASSERT_NE(normals, nullptr);
    EXPECT_EQ(normals->GetMappingMode(), FbxLayerElement::eByPolygonVertex);
    EXPECT_EQ(normals->GetDirectArray().GetCount(), 6);
    EXPECT_EQ(normals->GetIndexArray().GetCount(), 36);
    FbxLayerElementUV* uv = mesh->GetElementUV(0);
    ASSERT_NE(uv, nullptr);
    EXPECT_EQ(uv->GetIndexArray().GetCount(), 36);
    FbxVector4 lo(1e9, 1e9, 1e9), hi(-1e9, -1e9, -1e9);
    for (int i = 0; i < 8; i++) {
        const FbxVector4 p = mesh->GetControlPointAt(i);
        for (int k = 0; k < 3; k++) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
    }
    ExpectNear3(FbxDouble3(lo[0], lo[1], lo[2]), -1, -1, -1);
    ExpectNear3(FbxDouble3(hi[0], hi[1], hi[2]), 1, 1, 1);

    ASSERT_EQ(cube->GetSrcObjectCount<FbxSurfaceMaterial>(), 1);
    auto* material = FbxCast<FbxSurfaceLambert>(cube->GetSrcObject<FbxSurfaceMaterial>(0));
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->GetName(), "Material");
    ExpectNear3(material->Diffuse.Get(), 0.8, 0.8, 0.8);
    ASSERT_NE(mesh->GetElementMaterial(), nullptr);
    EXPECT_EQ(mesh->GetElementMaterial()->GetMappingMode(), FbxLayerElement::eAllSame);

    FbxNode* camera_node = r.Node("Camera");
    ASSERT_NE(camera_node, nullptr);
    FbxCamera* camera = FbxCast<FbxCamera>(camera_node->GetNodeAttribute());
    ASSERT_NE(camera, nullptr);
    EXPECT_NEAR(camera->FindProperty("FieldOfView").Get<double>(), 39.59775, 1e-5);
    EXPECT_NEAR(camera->FindProperty("NearPlane").Get<double>(), 0.1, 1e-9);
    EXPECT_NEAR(camera->FindProperty("FarPlane").Get<double>(), 100.0, 1e-9);
    ExpectLocalMatrix(camera_node, {0.6859207, -0.3240135, 0.6515582, 7.358891, 0.7276763, 0.3054208, -0.6141704,
                                    -6.925791, 0, 0.8953956, 0.4452714, 4.958309, 0, 0, 0, 1});
    // Set after the node's transform: the source pivot set holds it, the
    // property follows when the set is written out.
    const FbxVector4 post = camera_node->GetPostRotation(FbxNode::eSourcePivot);
    ExpectNear3(FbxDouble3(post[0], post[1], post[2]), 0, -90, 0);

    FbxNode* light_node = r.Node("Light");
    ASSERT_NE(light_node, nullptr);
    FbxLight* light = FbxCast<FbxLight>(light_node->GetNodeAttribute());
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->LightType.Get(), FbxLight::ePoint);
    ExpectNear3(light->FindProperty("Color").Get<FbxDouble3>(), 1000, 1000, 1000);
    ExpectLocalMatrix(light_node, {-0.2908646, -0.7711008, 0.5663932, 4.076245, 0.9551712, -0.1998834, 0.2183912,
                                   1.005454, -0.05518906, 0.6045247, 0.7946723, 5.903862, 0, 0, 0, 1});
    EXPECT_TRUE(r.HasMessage("is not compatible with FBX, so it is baked into TRS."));
}

// assimp's export of a two-material cube: one node instancing two
// geometries of three quads each (`assimp info`: 2 meshes, 6 triangles each).
TEST(ColladaReader, AssimpTwoGeometriesOfOneNode) {
    Read r(Data("assimp_cube.dae"));
    ASSERT_TRUE(r.ok) << r.Error();
    FbxNode* cube = r.Node("Cube");
    ASSERT_NE(cube, nullptr);
    std::vector<FbxMesh*> meshes;
    for (int i = 0; i < r.scene->GetNodeCount(); i++)
        if (FbxMesh* m = FbxCast<FbxMesh>(r.scene->GetNode(i)->GetNodeAttribute())) meshes.push_back(m);
    ASSERT_EQ(meshes.size(), 2u);
    int triangles = 0;
    for (FbxMesh* m : meshes) {
        EXPECT_EQ(m->GetPolygonCount(), 3);
        for (int p = 0; p < m->GetPolygonCount(); p++) triangles += m->GetPolygonSize(p) - 2;
    }
    EXPECT_EQ(triangles, 12);
    auto diffuse = [&](const char* name) {
        for (int i = 0; i < r.scene->GetSrcObjectCount<FbxSurfaceMaterial>(); i++) {
            auto* m = FbxCast<FbxSurfaceLambert>(r.scene->GetSrcObject<FbxSurfaceMaterial>(i));
            if (m && std::string(m->GetName()) == name) return m->Diffuse.Get();
        }
        return FbxDouble3(-1, -1, -1);
    };
    ExpectNear3(diffuse("red"), 1, 0, 0);
    ExpectNear3(diffuse("blue"), 0, 0, 1);
}

// Blender's armature export: joints become skeleton nodes, the skin a
// cluster per bone with one weight per control point, and the bone's pose
// matrix channel translation, rotation and scaling curves (`assimp info`:
// 2 bones, 1 animation channel).
TEST(ColladaReader, BlenderSkinAndMatrixAnimation) {
    Read r(Data("blender_skinned.dae"));
    ASSERT_TRUE(r.ok) << r.Error();
    FbxNode* bone = r.Node("Bone");
    FbxNode* bone1 = r.Node("Bone.001");
    ASSERT_NE(bone, nullptr);
    ASSERT_NE(bone1, nullptr);
    EXPECT_EQ(bone1->GetParent(), bone);
    ASSERT_NE(FbxCast<FbxSkeleton>(bone->GetNodeAttribute()), nullptr);
    FbxNode* cube = r.Node("Cube");
    ASSERT_NE(cube, nullptr);
    FbxMesh* mesh = FbxCast<FbxMesh>(cube->GetNodeAttribute());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetPolygonCount(), 12);
    ASSERT_EQ(mesh->GetDeformerCount(), 1);
    FbxSkin* skin = FbxCast<FbxSkin>(mesh->GetDeformer(0));
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(skin->GetClusterCount(), 2);
    EXPECT_EQ(skin->GetCluster(0)->GetLink(), bone);
    EXPECT_EQ(skin->GetCluster(1)->GetLink(), bone1);
    std::vector<double> sum(8, 0.0);
    for (int c = 0; c < 2; c++) {
        FbxCluster* cluster = skin->GetCluster(c);
        for (int i = 0; i < cluster->GetControlPointIndicesCount(); i++)
            sum[cluster->GetControlPointIndices()[i]] += cluster->GetControlPointWeights()[i];
    }
    for (double w : sum) EXPECT_NEAR(w, 1.0, 1e-6);
    // Clusters are named after their joints; the bind pose after the
    // skinned node, holding it and both bones.
    EXPECT_STREQ(skin->GetCluster(0)->GetName(), "Bone");
    EXPECT_STREQ(skin->GetCluster(1)->GetName(), "Bone_001");
    ASSERT_EQ(r.scene->GetPoseCount(), 1);
    FbxPose* pose = r.scene->GetPose(0);
    EXPECT_TRUE(pose->IsBindPose());
    EXPECT_STREQ(pose->GetName(), "Cube");
    EXPECT_EQ(pose->GetCount(), 3);
    for (FbxNode* held : {cube, bone, bone1}) EXPECT_GE(pose->Find(held), 0) << held->GetName();
    const FbxAMatrix placed = pose->GetMatrix(pose->Find(cube)), global = cube->EvaluateGlobalTransform();
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 4; k++) EXPECT_NEAR(placed.mData[i][k], global.mData[i][k], 1e-9);

    FbxAnimStack* stack = r.scene->GetCurrentAnimationStack();
    ASSERT_NE(stack, nullptr);
    FbxAnimLayer* layer = stack->GetLayer(0);
    FbxAnimCurveNode* rotation = bone1->LclRotation.GetCurveNode(layer);
    ASSERT_NE(rotation, nullptr);
    FbxAnimCurve* rx = rotation->GetCurve(0);
    ASSERT_NE(rx, nullptr);
    ASSERT_EQ(rx->KeyGetCount(), 10);
    EXPECT_NEAR(rx->KeyGetValue(9), 0.8 * 180 / M_PI, 1e-2);
    EXPECT_NEAR(rx->KeyGetTime(9).GetSecondDouble(), 0.4166666, 1e-4);
    FbxAnimCurve* ty = bone1->LclTranslation.GetCurveNode(layer)->GetCurve(1);
    ASSERT_NE(ty, nullptr);
    EXPECT_NEAR(ty->KeyGetValue(0), 1.0, 1e-6);
}

// Transform elements with FBX's own sids map onto the node's properties;
// the rotation order follows the order of the rotations.
TEST(ColladaReader, TransformStackOntoProperties) {
    Read r = ReadText(Document("",
                               "<node id=\"a\" name=\"a\"><translate sid=\"translate\">1 2 3</translate>"
                               "<rotate sid=\"rotateZ\">0 0 1 30</rotate><rotate sid=\"rotateY\">0 1 0 20</rotate>"
                               "<rotate sid=\"rotateX\">1 0 0 10</rotate><scale sid=\"scale\">2 3 4</scale></node>"));
    ASSERT_TRUE(r.ok) << r.Error();
    FbxNode* a = r.Node("a");
    ASSERT_NE(a, nullptr);
    ExpectNear3(a->LclTranslation.Get(), 1, 2, 3);
    ExpectNear3(a->LclRotation.Get(), 10, 20, 30);
    ExpectNear3(a->LclScaling.Get(), 2, 3, 4);
    EXPECT_EQ(a->RotationOrder.Get(), 0);
    EXPECT_FALSE(r.HasMessage("baked"));
    EXPECT_EQ(a->FindProperty("COLLADA_ID").Get<FbxString>(), FbxString("a"));
}

// A rotation about an oblique axis becomes XYZ Euler angles of the same
// rotation.
TEST(ColladaReader, ObliqueRotateAxisKeepsTheRotation) {
    Read r = ReadText(Document("", "<node id=\"a\" name=\"a\"><rotate>0 0.6 0.8 75</rotate></node>"));
    ASSERT_TRUE(r.ok) << r.Error();
    FbxNode* a = r.Node("a");
    ASSERT_NE(a, nullptr);
    const double h = 75 * 0.5 * 0.017453292519943295;
    FbxAMatrix expected;
    expected.SetQ(FbxQuaternion(0, 0.6 * std::sin(h), 0.8 * std::sin(h), std::cos(h)));
    const FbxDouble3 e = a->LclRotation.Get();
    const FbxAMatrix got(FbxVector4(0, 0, 0), FbxVector4(e[0], e[1], e[2]), FbxVector4(1, 1, 1));
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 3; x++) EXPECT_NEAR(got.Get(y, x), expected.Get(y, x), 1e-9) << y << x;
}

// Nodes join the display layer their "layer" attribute or a MAYA layer of
// the visual scene names (the first that names them), aim at the target of their FBX technique, and a
// visual scene in metres within a document in centimetres is scaled to it.
TEST(ColladaReader, VisualSceneLayersTargetsAndUnit) {
    Read r =
        ReadText(Document("",
                          "<node id=\"a\" name=\"a\" layer=\"props\"><translate>1 0 0</translate>"
                          "<extra><technique profile=\"FBX\"><target>#b</target><other/></technique></extra></node>"
                          "<node id=\"b\" name=\"b\" layer=\"props\"/><node id=\"c\" name=\"c\"/>"
                          "<extra><technique profile=\"MAYA\"><layer name=\"lights\">c a missing</layer>"
                          "<layer name=\"\">a</layer><odd/></technique></extra>"));
    ASSERT_TRUE(r.ok) << r.Error();
    FbxNode *a = r.Node("a"), *b = r.Node("b"), *c = r.Node("c");
    ASSERT_TRUE(a && b && c);
    ASSERT_EQ(r.scene->GetSrcObjectCount<FbxDisplayLayer>(), 2);
    FbxDisplayLayer* props = FbxDisplayLayer::Of(b);
    ASSERT_NE(props, nullptr);
    EXPECT_STREQ(props->GetName(), "props");
    EXPECT_TRUE(props->Contains(a));
    EXPECT_EQ(props->GetMemberCount(), 2);
    FbxDisplayLayer* lights = FbxDisplayLayer::Of(c);
    ASSERT_NE(lights, nullptr);
    EXPECT_STREQ(lights->GetName(), "lights");
    // "missing" is no node, and a stays in the layer its attribute named.
    EXPECT_EQ(lights->GetMemberCount(), 1);
    EXPECT_FALSE(lights->Contains(a));
    EXPECT_EQ(FbxDisplayLayer::Of(a), props);
    EXPECT_EQ(a->GetDstObjectCount<FbxDisplayLayer>(), 1);
    EXPECT_EQ(FbxNodeGetTarget(a), b);
    EXPECT_EQ(FbxNodeGetTarget(b), nullptr);
    EXPECT_TRUE(r.HasMessage("The unsupported element in node FBX extension: \"other\""));
    EXPECT_TRUE(r.HasMessage("The unsupported element in visual_scene MAYA extension: \"odd\""));
    ExpectNear3(a->LclTranslation.Get(), 1, 0, 0);

    std::string metres = Document("",
                                  "<asset><unit meter=\"1\"/></asset><node id=\"a\" name=\"a\">"
                                  "<translate sid=\"translate\">1 2 3</translate></node>");
    metres.replace(metres.find("<unit meter=\"1\"/>"), 17, "<unit meter=\"0.01\"/>");
    Read m = ReadText(metres);
    ASSERT_TRUE(m.ok) << m.Error();
    ASSERT_NE(m.Node("a"), nullptr);
    ExpectNear3(m.Node("a")->LclTranslation.Get(), 100, 200, 300);
}

// Blender's files with a visual scene in centimetres inside a document in
// metres: every length below the root comes out in metres, the meshes'
// and morph targets' points and the skins' matrices as well as the nodes'
// places and the cameras' clipping planes, so the scene keeps its shape.
TEST(ColladaReader, AVisualSceneInAUnitOfItsOwnIsGivenTheDocumentsLengths) {
    for (const char* file : {"blender_default.dae", "blender_skinned.dae", "blender_morph.dae"}) {
        SCOPED_TRACE(file);
        std::ifstream in(Data(file), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string open = "<visual_scene id=\"Scene\" name=\"Scene\">";
        ASSERT_NE(text.find(open), std::string::npos);
        Read plain = ReadText(text);
        text.insert(text.find(open) + open.size(), "<asset><unit meter=\"0.01\"/></asset>");
        Read scaled = ReadText(text);
        ASSERT_TRUE(plain.ok && scaled.ok) << scaled.Error();
        ASSERT_EQ(plain.scene->GetNodeCount(), scaled.scene->GetNodeCount());
        int points = 0, matrices = 0, planes = 0;
        for (int i = 1; i < plain.scene->GetNodeCount(); i++) {
            FbxNode *a = plain.scene->GetNode(i), *b = scaled.Node(a->GetName());
            ASSERT_NE(b, nullptr) << a->GetName();
            const FbxDouble3 t = a->LclTranslation.Get();
            ExpectNear3(b->LclTranslation.Get(), t[0] / 100, t[1] / 100, t[2] / 100, 1e-9);
            ExpectNear3(b->LclRotation.Get(), a->LclRotation.Get()[0], a->LclRotation.Get()[1], a->LclRotation.Get()[2],
                        1e-9);
            if (auto* ca = FbxCast<FbxCamera>(a->GetNodeAttribute())) {
                auto* cb = FbxCast<FbxCamera>(b->GetNodeAttribute());
                ASSERT_NE(cb, nullptr);
                EXPECT_NEAR(cb->GetNearPlane(), ca->GetNearPlane() / 100, 1e-12);
                EXPECT_NEAR(cb->GetFarPlane(), ca->GetFarPlane() / 100, 1e-9);
                planes++;
            }
            auto* ma = FbxCast<FbxMesh>(a->GetNodeAttribute());
            if (!ma) continue;
            auto* mb = FbxCast<FbxMesh>(b->GetNodeAttribute());
            ASSERT_NE(mb, nullptr);
            std::vector<std::pair<FbxGeometryBase*, FbxGeometryBase*>> pairs = {{ma, mb}};
            ASSERT_EQ(ma->GetShapeCount(), mb->GetShapeCount());
            for (int s = 0; s < ma->GetShapeCount(); s++) pairs.push_back({ma->GetShape(s), mb->GetShape(s)});
            for (auto [ga, gb] : pairs) {
                ASSERT_EQ(ga->GetControlPointsCount(), gb->GetControlPointsCount());
                for (int k = 0; k < ga->GetControlPointsCount(); k++, points++)
                    for (int c = 0; c < 3; c++)
                        EXPECT_NEAR(gb->GetControlPointAt(k)[c], ga->GetControlPointAt(k)[c] / 100, 1e-9);
            }
            ASSERT_EQ(ma->GetDeformerCount(FbxDeformer::eSkin), mb->GetDeformerCount(FbxDeformer::eSkin));
            for (int d = 0; d < ma->GetDeformerCount(FbxDeformer::eSkin); d++) {
                auto* sa = FbxCast<FbxSkin>(ma->GetDeformer(d, FbxDeformer::eSkin));
                auto* sb = FbxCast<FbxSkin>(mb->GetDeformer(d, FbxDeformer::eSkin));
                ASSERT_EQ(sa->GetClusterCount(), sb->GetClusterCount());
                for (int c = 0; c < sa->GetClusterCount(); c++, matrices++) {
                    FbxAMatrix la, lb, ta, tb;
                    sa->GetCluster(c)->GetTransformLinkMatrix(la);
                    sb->GetCluster(c)->GetTransformLinkMatrix(lb);
                    sa->GetCluster(c)->GetTransformMatrix(ta);
                    sb->GetCluster(c)->GetTransformMatrix(tb);
                    for (int row = 0; row < 4; row++)
                        for (int col = 0; col < 4; col++) {
                            const double by = row == 3 && col < 3 ? 100.0 : 1.0;
                            EXPECT_NEAR(lb.mData[row][col], la.mData[row][col] / by, 1e-9) << row << col;
                            EXPECT_NEAR(tb.mData[row][col], ta.mData[row][col] / by, 1e-9) << row << col;
                        }
                }
            }
        }
        EXPECT_GT(points, 0);
        if (std::string(file) == "blender_default.dae") {
            EXPECT_EQ(planes, 1);
        }
        if (std::string(file) == "blender_skinned.dae") {
            EXPECT_GT(matrices, 0);
        }
    }
}

// An FX Composer effect: a material drawn by a CGFX shader file whose
// parameters the material's <setparam> elements give; the writer gives the
// shader file out again.
TEST(ColladaReader, FxComposerEffectsBecomeCgfxImplementations) {
    const std::string libraries =
        "<library_images><image id=\"img\" name=\"img\"><init_from>noise.png</init_from></image></library_images>"
        "<library_effects><effect id=\"fx\" name=\"fx\"><profile_COMMON><technique sid=\"t\"><lambert/></technique>"
        "</profile_COMMON><extra type=\"import\"><technique profile=\"OTHER\"/><technique "
        "profile=\"NVIDIA_FXCOMPOSER\">"
        "<import url=\"shaders/glow.cgfx\" compiler_options=\"\" profile=\"cgfx\"/></technique></extra></effect>"
        "</library_effects><library_materials><material id=\"glow\" name=\"glow\"><instance_effect url=\"#fx\">"
        "<setparam ref=\"Strength\"><float>0.5</float></setparam><setparam ref=\"Tint\"><float3>1 0.5 0.25</float3>"
        "</setparam><setparam ref=\"Steps\"><int>4</int></setparam><setparam ref=\"Mode\"><string>additive more"
        "</string></setparam><setparam ref=\"Noise\"><surface type=\"2D\"><init_from>img</init_from></surface>"
        "</setparam><setparam ref=\"Odd\"><bool>true</bool></setparam></instance_effect></material>"
        "</library_materials>" +
        Triangle("0 0 1 0 2 0");
    Read r = ReadText(Document(libraries,
                               "<node id=\"n\" name=\"n\"><instance_geometry url=\"#g\"><bind_material>"
                               "<technique_common><instance_material symbol=\"m\" target=\"#glow\"/>"
                               "</technique_common></bind_material></instance_geometry></node>"));
    ASSERT_TRUE(r.ok) << r.Error();
    FbxNode* n = r.Node("n");
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(n->GetSrcObjectCount<FbxSurfaceMaterial>(), 1);
    FbxSurfaceMaterial* m = n->GetSrcObject<FbxSurfaceMaterial>(0);
    EXPECT_EQ(FbxCast<FbxSurfaceLambert>(m), nullptr);
    EXPECT_STREQ(m->GetName(), "glow");
    FbxImplementation* impl = FbxGetDefaultImplementation(m);
    ASSERT_NE(impl, nullptr);
    EXPECT_STREQ(impl->GetName(), "glow_Implementation");
    EXPECT_EQ(impl->Language.Get(), FbxString("CGFX"));
    EXPECT_EQ(impl->RenderAPI.Get(), FbxString("OpenGL"));
    FbxBindingTable* table = impl->GetRootTable();
    ASSERT_NE(table, nullptr);
    const std::string url = table->DescRelativeURL.Get().Buffer();
    EXPECT_EQ(url.substr(url.size() - 17), "shaders/glow.cgfx");
    EXPECT_EQ(table->GetEntryCount(), 6);
    EXPECT_STREQ(table->GetEntry(0)->source.Buffer(), "Strength");
    EXPECT_STREQ(table->GetEntry(0)->GetEntryType(true), "FbxPropertyEntry");
    EXPECT_STREQ(table->GetEntry(0)->destination_type.Buffer(), "FbxSemanticEntry");
    EXPECT_FLOAT_EQ(m->FindProperty("Strength").Get<float>(), 0.5f);
    ExpectNear3(m->FindProperty("Tint").Get<FbxDouble3>(), 1, 0.5, 0.25);
    EXPECT_EQ(m->FindProperty("Steps").Get<int>(), 4);
    EXPECT_EQ(m->FindProperty("Mode").Get<FbxString>(), FbxString("additive"));
    FbxProperty noise = m->FindProperty("Noise");
    ASSERT_TRUE(noise.IsValid());
    ASSERT_EQ(noise.GetSrcObjectCount(), 1);
    EXPECT_NE(FbxCast<FbxFileTexture>(noise.GetSrcObject(0)), nullptr);
    EXPECT_FALSE(m->FindProperty("Odd").IsValid());

    const std::string path = testing::TempDir() + "fxcomposer.dae";
    FbxWriterCollada writer(*r.manager, 0);
    ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(r.scene)) << writer.GetStatus().GetErrorString();
    writer.FileClose();
    Read back(path);
    ASSERT_TRUE(back.ok) << back.Error();
    ASSERT_NE(back.Node("n"), nullptr);
    ASSERT_EQ(back.Node("n")->GetSrcObjectCount<FbxSurfaceMaterial>(), 1);
    FbxImplementation* again = FbxGetDefaultImplementation(back.Node("n")->GetSrcObject<FbxSurfaceMaterial>(0));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Language.Get(), FbxString("CGFX"));
    ASSERT_NE(again->GetRootTable(), nullptr);
    const std::string url2 = again->GetRootTable()->DescAbsoluteURL.Get().Buffer() +
                             std::string(again->GetRootTable()->DescRelativeURL.Get().Buffer());
    EXPECT_NE(url2.find("shaders/glow.cgfx"), std::string::npos) << url2;
    // The shader's parameters come back through the material's overrides.
    FbxSurfaceMaterial* glow = back.Node("n")->GetSrcObject<FbxSurfaceMaterial>(0);
    EXPECT_FLOAT_EQ(glow->FindProperty("Strength").Get<float>(), 0.5f);
    ExpectNear3(glow->FindProperty("Tint").Get<FbxDouble3>(), 1, 0.5, 0.25);
    EXPECT_EQ(glow->FindProperty("Steps").Get<int>(), 4);
    EXPECT_EQ(glow->FindProperty("Mode").Get<FbxString>(), FbxString("additive"));
    ASSERT_EQ(glow->FindProperty("Noise").GetSrcObjectCount(), 1);
    EXPECT_NE(FbxCast<FbxFileTexture>(glow->FindProperty("Noise").GetSrcObject(0)), nullptr);
    EXPECT_EQ(again->GetRootTable()->GetEntryCount(), 6);
    std::remove(path.c_str());
}

// Hostile documents are refused with a status, never expanded or fetched.
// How a <source> is cut: counts and strides from its accessor (or its
// array), the corrupted mark, and which array each kind of source reads.
TEST(ColladaSources, AccessorsCountsAndArrays) {
    struct Case {
        const char* what;
        const char* body;
        bool names;
        int count, stride;
        bool corrupted;
        const char* text;  // null: no array read
    } cases[] = {
        {"9 values, 3 by 3",
         "<float_array count='9'>1 2 3 4 5 6 7 8 9</float_array>"
         "<technique_common><accessor count='3' stride='3'/></technique_common>",
         false, 3, 3, false, "1 2 3 4 5 6 7 8 9"},
        {"10 values, 3 by 3",
         "<float_array count='10'>x</float_array>"
         "<technique_common><accessor count='3' stride='3'/></technique_common>",
         false, 3, 3, false, "x"},
        {"8 values, 4 by 3",
         "<float_array count='8'>x</float_array>"
         "<technique_common><accessor count='4' stride='3'/></technique_common>",
         false, 4, 3, true, "x"},
        {"no technique", "<float_array count='5'>x</float_array>", false, 5, 1, false, "x"},
        {"technique, no accessor", "<float_array count='5'>x</float_array><technique_common/>", false, 0, 1, false,
         "x"},
        {"float source of IDREFs", "<IDREF_array count='1'>a</IDREF_array>", false, 0, 1, false, nullptr},
        {"names from IDREFs", "<IDREF_array count='2'>a b</IDREF_array>", true, 2, 1, false, "a b"},
        {"names first", "<IDREF_array count='1'>a</IDREF_array><Name_array count='1'>n</Name_array>", true, 1, 1, false,
         "n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string xml = std::string("<source id='s'>") + c.body + "</source>";
        std::string reason;
        xmlDoc* doc = ColladaParseDocument(xml.data(), xml.size(), reason);
        ASSERT_NE(doc, nullptr) << reason;
        const xmlNode* source = xmlDocGetRootElement(doc);
        const ColladaSourceView v = c.names ? ColladaReadNameSource(source) : ColladaReadFloatSource(source);
        EXPECT_EQ(v.count, c.count);
        EXPECT_EQ(v.stride, c.stride);
        EXPECT_EQ(v.corrupted, c.corrupted);
        EXPECT_EQ(v.array != nullptr, c.text != nullptr);
        if (c.text) {
            EXPECT_EQ(v.content, c.text);
        }
        xmlFreeDoc(doc);
    }
}

// Numbers are decimal: words such as "nan" and "inf" end a list; a Collada
// matrix (row-major, translation in its last column) lands in FBX rows.
TEST(ColladaSources, ParsersTakeDecimalNumbersOnly) {
    double v3[3] = {}, v4[4] = {};
    const char* end = nullptr;
    EXPECT_TRUE(ColladaParseDouble3(v3, " 1 -2.5 3e2 rest", &end));
    EXPECT_EQ(v3[2], 300.0);
    EXPECT_STREQ(end, " rest");
    EXPECT_FALSE(ColladaParseDouble4(v4, "1 2 nan 4"));
    EXPECT_FALSE(ColladaParseDouble3(v3, "1 inf 2"));
    FbxVector4 v;
    EXPECT_TRUE(ColladaParseVector3(v, "4 5 6"));
    EXPECT_EQ(v, FbxVector4(4, 5, 6, 1));
    FbxAMatrix m;
    ASSERT_TRUE(ColladaParseMatrix(m, "1 0 0 7  0 1 0 8  0 0 1 9  0 0 0 1"));
    EXPECT_EQ(m.GetT(), FbxVector4(7, 8, 9, 0));
    EXPECT_FALSE(ColladaParseMatrix(m, "1 0 0 7"));
    FbxString word = "kept";
    EXPECT_FALSE(ColladaParseToken(word, "  \n "));
    EXPECT_STREQ(word.Buffer(), "kept");
    EXPECT_TRUE(ColladaParseToken(word, " \tjoint_1 joint_2", &end));
    EXPECT_STREQ(word.Buffer(), "joint_1");
    const std::string xml = "<float_array>1 2 nan 4</float_array>";
    std::string reason;
    xmlDoc* doc = ColladaParseDocument(xml.data(), xml.size(), reason);
    ASSERT_NE(doc, nullptr) << reason;
    EXPECT_EQ(ColladaReadDoubles(xmlDocGetRootElement(doc)), (std::vector<double>{1, 2}));
    xmlFreeDoc(doc);
}

// The unit's "meter" is a decimal number like every other: hexadecimal and
// the words "inf" and "nan" are no numbers and read as 0.
TEST(ColladaSources, UnitMeterIsDecimal) {
    const struct {
        const char* meter;
        double scale;
    } cases[] = {{"0.01", 1.0}, {"2.5e-1", 25.0}, {"inf", 0.0}, {"nan", 0.0}, {"0x1p3", 0.0}, {"metre", 0.0}};
    for (const auto& c : cases) {
        const std::string xml = std::string("<unit meter=\"") + c.meter + "\"/>";
        std::string reason;
        xmlDoc* doc = ColladaParseDocument(xml.data(), xml.size(), reason);
        ASSERT_NE(doc, nullptr) << reason;
        double meter = -1.0;
        EXPECT_TRUE(ColladaGetDoubleAttribute(xmlDocGetRootElement(doc), "meter", meter)) << c.meter;
        EXPECT_DOUBLE_EQ(ColladaGetUnit(xmlDocGetRootElement(doc)).GetScaleFactor(), c.scale) << c.meter;
        xmlFreeDoc(doc);
    }
}

// Numbers and words through a window: which positions of a group are kept,
// how items are padded, and an overflow of the capacity keeping nothing.
TEST(ColladaSources, WindowedParsing) {
    const struct {
        const char* text;
        int capacity, first, taken, group, lead, item_values, item_width;
        double fill;
        int result;
        std::vector<double> values;
    } numbers[] = {
        {"1 2 3", 3, 0, 1, 1, 0, 1, 1, 0, 3, {1, 2, 3}},
        {"1 2 3 4", 3, 0, 1, 1, 0, 1, 1, 0, 0, {}},  // one more than the capacity
        {" 1 2 ", 3, 0, 1, 1, 0, 1, 1, 0, 2, {1, 2}},
        {"1 2 3 4 5 6", 2, 1, 1, 3, 0, 1, 1, 0, 2, {2, 5}},  // the second of every triple
        {"1 2 3 4 5 6", 4, 1, 2, 3, 0, 1, 1, 0, 4, {2, 3, 5, 6}},
        {"1 2 3 4", 4, 0, 1, 1, 0, 2, 4, 1.0, 4, {1, 2, 1, 1, 3, 4, 1, 1}},  // pairs padded to four
        {"5 6", 2, 0, 1, 1, 1, 1, 3, 0, 2, {0, 5, 0, 0, 6, 0}},              // a lead and a tail
        {"1 2 x 3", 5, 0, 1, 1, 0, 1, 1, 0, 2, {1, 2}},                      // a word ends the numbers
        {"1 nan 3", 5, 0, 1, 1, 0, 1, 1, 0, 1, {1}},
        {"", 5, 0, 1, 1, 0, 1, 1, 0, 0, {}},
    };
    for (const auto& c : numbers) {
        std::vector<double> out{-7};  // values already there stay
        EXPECT_EQ(ColladaParseDoubles(c.text, out, c.capacity, c.first, c.taken, c.group, c.lead, c.item_values,
                                      c.item_width, c.fill),
                  c.result)
            << c.text;
        std::vector<double> want{-7};
        want.insert(want.end(), c.values.begin(), c.values.end());
        EXPECT_EQ(out, want) << c.text;
    }
    const struct {
        const char* text;
        int capacity, first, taken, group;
        int result;
        std::vector<std::string> words;
    } words[] = {
        {"LINEAR STEP\nBEZIER", 3, 0, 1, 1, 3, {"LINEAR", "STEP", "BEZIER"}},
        {"a b c d", 3, 0, 1, 1, 0, {}},
        {"j0 w0 j1 w1", 2, 1, 1, 2, 2, {"w0", "w1"}},
    };
    // Words go into a block of strings; one that overflows keeps what it held.
    auto texts = [](const ColladaStringArray& a, size_t n) {
        std::vector<std::string> t = a.Texts();
        t.resize(std::min(n, t.size()));
        return t;
    };
    for (const auto& c : words) {
        ColladaStringArray out((size_t)c.capacity);
        for (size_t i = 0; i < out.size(); i++) out[i] = "old";
        const int stored = ColladaParseTokens(c.text, out.data(), c.capacity, c.first, c.taken, c.group);
        EXPECT_EQ(stored, c.result) << c.text;
        if (stored > 0)
            EXPECT_EQ(texts(out, (size_t)stored), c.words) << c.text;
        else
            EXPECT_EQ(out.Texts(), std::vector<std::string>((size_t)c.capacity, "old")) << c.text;
    }
    ColladaStringArray padded(4);
    EXPECT_EQ(ColladaParseTokens("a b", padded.data(), 2, 0, 1, 1, 0, 1, 2, "-"), 2);
    EXPECT_EQ(padded.Texts(), (std::vector<std::string>{"a", "-", "b", "-"}));
}

TEST(ColladaReader, HostileXmlIsRefused) {
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE COLLADA [<!ENTITY a \"aaaaaaaaaa\">";
    for (int i = 1; i < 10; i++)
        laughs += "<!ENTITY " + std::string(1, char('a' + i)) + " \"" + [&] {
            std::string s;
            for (int k = 0; k < 10; k++) s += "&" + std::string(1, char('a' + i - 1)) + ";";
            return s;
        }() + "\">";
    laughs += "]><COLLADA version=\"1.4.1\"><asset><title>&j;</title></asset></COLLADA>";
    const std::string external =
        "<?xml version=\"1.0\"?><!DOCTYPE COLLADA [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
        "<COLLADA version=\"1.4.1\"><asset><title>&x;</title></asset></COLLADA>";
    const std::string network =
        "<?xml version=\"1.0\"?><!DOCTYPE COLLADA SYSTEM \"http://127.0.0.1:9/collada.dtd\"><COLLADA/>";
    std::string deep = "<?xml version=\"1.0\"?><COLLADA version=\"1.4.1\"><library_nodes>";
    for (int i = 0; i < 20000; i++) deep += "<node>";
    for (int i = 0; i < 20000; i++) deep += "</node>";
    deep += "</library_nodes></COLLADA>";
    const std::string unclosed = "<?xml version=\"1.0\"?><COLLADA version=\"1.4.1\"><asset></COLLADA>";
    for (const std::string* text : std::vector<const std::string*>{&laughs, &external, &network, &deep, &unclosed}) {
        Read r = ReadText(*text);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.Error(), "Unable to parse xml/dae file");
        EXPECT_EQ(r.scene->GetRootNode()->GetChildCount(), 0);
        // The failure is the one message, whatever libxml2 found.
        EXPECT_EQ(r.reader.GetMessages(), std::vector<std::string>{"ERROR: Unable to parse xml/dae file\n"});
    }
}

// Indices beyond the sources, and counts beyond the arrays, are refused.
TEST(ColladaReader, BadIndicesAndCountsAreCorrupted) {
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"vertex index", Document(Triangle("0 0 1 0 3 0"), "<node id=\"n\"><instance_geometry url=\"#g\"/></node>")},
        {"normal index", Document(Triangle("0 0 1 5 2 0"), "<node id=\"n\"><instance_geometry url=\"#g\"/></node>")},
        {"negative index", Document(Triangle("0 0 -1 0 2 0"), "<node id=\"n\"><instance_geometry url=\"#g\"/></node>")},
        {"index no int holds",
         Document(Triangle("0 0 1e300 0 2 0"), "<node id=\"n\"><instance_geometry url=\"#g\"/></node>")},
        {"short positions",
         Document(Triangle("0 0 1 0 2 0", "0 0 0 1 0"), "<node id=\"n\"><instance_geometry url=\"#g\"/></node>")},
        {"more positions than declared", Document(Triangle("0 0 1 0 2 0", "0 0 0 1 0 0 0 1 0 7"),
                                                  "<node id=\"n\"><instance_geometry url=\"#g\"/></node>")},
    };
    for (const auto& c : cases) {
        Read r = ReadText(c.text);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.Error(), "Corrupted data structure") << c.what;
    }
    Read good = ReadText(Document(Triangle("0 0 1 0 2 0"), "<node id=\"n\"><instance_geometry url=\"#g\"/></node>"));
    ASSERT_TRUE(good.ok) << good.Error();
    FbxMesh* mesh = FbxCast<FbxMesh>(good.Node("n")->GetNodeAttribute());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetPolygonCount(), 1);
}

TEST(ColladaReader, OpenAndDocumentErrors) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"not xml at all", "Unable to parse xml/dae file"},
        {"<?xml version=\"1.0\"?><scene/>", "Unable to parse xml/dae file"},
    };
    for (const auto& c : cases) {
        Read r = ReadText(c.text);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.Error(), c.error) << c.text;
    }
    Read missing(Data("no-such-file.dae"));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.Error(), "File not opened");
    Read old = ReadText("<COLLADA version=\"1.3.0\"><scene/></COLLADA>");
    EXPECT_TRUE(old.HasMessage("Old Collada format (1.3.0)"));
    EXPECT_TRUE(old.HasMessage("There is no <instance_visual_scene>"));
}

// Library nodes that each instance the next one twice would double the
// scene at every level: the copies are bounded and the read fails.
TEST(ColladaReader, InstanceDoublingIsBounded) {
    std::string nodes;
    for (int i = 0; i < 40; i++)
        nodes += "<node id=\"n" + std::to_string(i) + "\"><instance_node url=\"#n" + std::to_string(i + 1) +
                 "\"/><instance_node url=\"#n" + std::to_string(i + 1) + "\"/></node>";
    nodes += "<node id=\"n40\"/>";
    Read r = ReadText(Document("<library_nodes>" + nodes + "</library_nodes>",
                               "<node id=\"start\"><instance_node url=\"#n0\"/></node>"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.Error(), "Corrupted data structure");
    EXPECT_TRUE(r.HasMessage("copies of library nodes are instanced"));
    EXPECT_LE(r.scene->GetNodeCount(), (1 << 12) + 64);
}

// A node that instances itself through the node library ends, refused.
TEST(ColladaReader, SelfInstancingLibraryNodeEnds) {
    Read r = ReadText(Document("<library_nodes><node id=\"loop\"><instance_node url=\"#loop\"/></node></library_nodes>",
                               "<node id=\"start\"><instance_node url=\"#loop\"/></node>"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.Error(), "Corrupted data structure");
}

// The importer's road: the registry finds the reader by the extension and
// the reader it makes reads the file.
TEST(ColladaReader, ThroughTheRegistry) {
    FbxManager* manager = FbxManager::Create();
    FbxIOPluginRegistry* registry = manager->GetIOPluginRegistry();
    FbxRegisterColladaReader(*registry);
    FbxRegisterColladaReader(*registry);
    int id = -1;
    ASSERT_TRUE(registry->FindReaderIDByExtension("scene.DAE", id));
    EXPECT_STREQ(registry->GetReaderFormatDescription(id), "Collada DAE (*.dae)");
    {
        std::unique_ptr<FbxReader> reader(registry->CreateReader(*manager, nullptr, id));
        ASSERT_NE(reader, nullptr);
        FbxScene* scene = FbxScene::Create(manager, "read");
        ASSERT_TRUE(reader->FileOpen(Data("blender_default.dae").c_str()));
        EXPECT_TRUE(reader->Read(scene));
        EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 3);
        EXPECT_TRUE(reader->FileClose());
    }
    manager->Destroy();
}

// Blender's textured material: the diffuse colour's texture is found
// through the effect's sampler and surface parameters, its file beside the
// document.
TEST(ColladaReader, BlenderTextureThroughSamplerAndSurface) {
    Read r(Data("blender_textured.dae"));
    ASSERT_TRUE(r.ok) << r.Error();
    FbxNode* plane = r.Node("Plane");
    ASSERT_NE(plane, nullptr);
    ASSERT_EQ(plane->GetSrcObjectCount<FbxSurfaceMaterial>(), 1);
    FbxSurfaceMaterial* material = plane->GetSrcObject<FbxSurfaceMaterial>(0);
    EXPECT_STREQ(material->GetName(), "Painted");
    FbxProperty diffuse = material->FindProperty("DiffuseColor");
    ASSERT_EQ(diffuse.GetSrcObjectCount(), 1);
    FbxFileTexture* texture = FbxCast<FbxFileTexture>(diffuse.GetSrcObject(0));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(std::string(texture->GetFileName()), format_test::Absolute(Data("red.png")));
    EXPECT_STREQ(texture->GetRelativeFileName(), "red.png");
}

namespace {
// An <animation> of one channel: times, values of the given width and
// linear interpolation.
std::string Animation(const std::string& id, const std::string& target, const std::string& times,
                      const std::string& values, int count, int stride) {
    const std::string n = std::to_string(count);
    return "<animation id=\"" + id + "\"><source id=\"" + id + "-in\"><float_array id=\"" + id + "-ia\" count=\"" + n +
           "\">" + times + "</float_array><technique_common><accessor source=\"#" + id + "-ia\" count=\"" + n +
           "\" stride=\"1\"/></technique_common></source><source id=\"" + id + "-out\"><float_array id=\"" + id +
           "-oa\" count=\"" + std::to_string(count * stride) + "\">" + values +
           "</float_array><technique_common><accessor source=\"#" + id + "-oa\" count=\"" + n + "\" stride=\"" +
           std::to_string(stride) + "\"/></technique_common></source><sampler id=\"" + id +
           "-s\"><input semantic=\"INPUT\" source=\"#" + id + "-in\"/><input semantic=\"OUTPUT\" source=\"#" + id +
           "-out\"/></sampler><channel source=\"#" + id + "-s\" target=\"" + target + "\"/></animation>";
}
}  // namespace

// Channels that target a node's translation component, a camera's field
// of view and a light's colour become curves on those properties; a MAX3D
// frame rate sets the scene's time mode.
TEST(ColladaReader, PropertyAnimationsAndFrameRate) {
    const std::string libraries =
        "<library_cameras><camera id=\"cam\"><optics><technique_common><perspective><xfov sid=\"xfov\">40</xfov>"
        "</perspective></technique_common></optics></camera></library_cameras>"
        "<library_lights><light id=\"sun\"><technique_common><point><color sid=\"color\">1 1 1</color></point>"
        "</technique_common></light></library_lights><library_animations>" +
        Animation("a1", "box/translate.X", "0 1", "0 5", 2, 1) + Animation("a2", "cam/xfov", "0 2", "40 60", 2, 1) +
        Animation("a3", "sun/color", "0 1", "1 1 1 0 0.5 1", 2, 3) + "</library_animations>";
    const std::string nodes =
        "<node id=\"box\"><translate sid=\"translate\">1 2 3</translate></node>"
        "<node id=\"c\"><instance_camera url=\"#cam\"/></node><node id=\"l\"><instance_light url=\"#sun\"/></node>"
        "<extra><technique profile=\"MAX3D\"><frame_rate>24</frame_rate></technique></extra>";
    Read r = ReadText(Document(libraries, nodes));
    ASSERT_TRUE(r.ok) << r.Error();
    FbxAnimLayer* layer = r.scene->GetCurrentAnimationStack()->GetLayer(0);
    FbxNode* box = r.Node("box");
    ASSERT_NE(box, nullptr);
    FbxAnimCurve* x = box->LclTranslation.GetCurveNode(layer)->GetCurve(0);
    ASSERT_NE(x, nullptr);
    EXPECT_FLOAT_EQ(x->KeyGetValue(1), 5.0f);
    FbxCamera* camera = FbxCast<FbxCamera>(r.Node("c")->GetNodeAttribute());
    ASSERT_NE(camera, nullptr);
    FbxProperty fov = camera->FindProperty("FieldOfView");
    FbxAnimCurveNode* fov_node = fov.GetCurveNode(layer);
    ASSERT_NE(fov_node, nullptr);
    ASSERT_NE(fov_node->GetCurve(0), nullptr);
    EXPECT_FLOAT_EQ(fov_node->GetCurve(0)->KeyGetValue(1), 60.0f);
    FbxLight* light = FbxCast<FbxLight>(r.Node("l")->GetNodeAttribute());
    ASSERT_NE(light, nullptr);
    FbxAnimCurveNode* colour = light->FindProperty("Color").GetCurveNode(layer);
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(colour->GetCurve(1), nullptr);
    EXPECT_FLOAT_EQ(colour->GetCurve(1)->KeyGetValue(1), 0.5f);
    EXPECT_EQ(r.scene->GetGlobalSettings().GetTimeMode(), FbxTime::eFrames24);

    // An origin moves the translation keys bound before it (later in the
    // document: the transforms are read from the last).
    Read origin = ReadText(Document(
        "<library_animations>" + Animation("o", "box/translate.X", "0 1", "0 5", 2, 1) + "</library_animations>",
        "<node id=\"box\"><translate sid=\"origin\">10 20 30</translate><translate sid=\"translate\">1 2 3"
        "</translate></node>"));
    ASSERT_TRUE(origin.ok) << origin.Error();
    FbxNode* moved = origin.Node("box");
    ASSERT_NE(moved, nullptr);
    ExpectNear3(moved->LclTranslation.Get(), 11, 22, 33);
    FbxAnimCurve* ox =
        moved->LclTranslation.GetCurveNode(origin.scene->GetCurrentAnimationStack()->GetLayer(0))->GetCurve(0);
    ASSERT_NE(ox, nullptr);
    EXPECT_FLOAT_EQ(ox->KeyGetValue(0), 10.0f);
    EXPECT_FLOAT_EQ(ox->KeyGetValue(1), 15.0f);

    // A key beyond a float's range is clamped.
    Read huge = ReadText(Document(
        "<library_animations>" + Animation("h", "box/translate.Y", "0 1", "0 1e300", 2, 1) + "</library_animations>",
        "<node id=\"box\"><translate sid=\"translate\">0 0 0</translate></node>"));
    ASSERT_TRUE(huge.ok) << huge.Error();
    FbxAnimCurve* y =
        huge.Node("box")->LclTranslation.GetCurveNode(huge.scene->GetCurrentAnimationStack()->GetLayer(0))->GetCurve(1);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->KeyGetValue(1), FLT_MAX);
}

// Which curves a channel makes, by its target and the width of its keys:
// a leading '#' of the target is dropped; one value a key keys the named
// component, three key X, Y and Z, and any other width makes no curve.
TEST(ColladaReader, ChannelTargetsAndKeyWidths) {
    struct Case {
        const char* target;
        std::string values;
        int stride;
        std::vector<float> last;  // last key of the X, Y, Z curves; NAN for no curve
    };
    const float none = NAN;
    const std::vector<Case> cases = {
        {"#box/translate.X", "0 5", 1, {5, none, none}},
        {"box/translate.Y", "0 5", 1, {none, 5, none}},
        {"#box/translate", "0 0 0 1 2 3", 3, {1, 2, 3}},
        {"box/translate", "0 0 1 2", 2, {none, none, none}},
        {"box/translate.Z", "0 0 0 0 1 2 3 4", 4, {none, none, none}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        Read r = ReadText(Document(
            "<library_animations>" + Animation("a", c.target, "0 1", c.values, 2, c.stride) + "</library_animations>",
            "<node id=\"box\"><translate sid=\"translate\">0 0 0</translate></node>"));
        ASSERT_TRUE(r.ok) << r.Error();
        FbxNode* box = r.Node("box");
        ASSERT_NE(box, nullptr);
        FbxAnimCurveNode* cn = box->LclTranslation.GetCurveNode(r.scene->GetCurrentAnimationStack()->GetLayer(0));
        for (unsigned k = 0; k < 3; k++) {
            FbxAnimCurve* curve = cn ? cn->GetCurve(k) : nullptr;
            if (std::isnan(c.last[k])) {
                EXPECT_TRUE(!curve || curve->KeyGetCount() == 0) << k;
            } else {
                ASSERT_NE(curve, nullptr) << k;
                ASSERT_EQ(curve->KeyGetCount(), 2) << k;
                EXPECT_FLOAT_EQ(curve->KeyGetValue(1), c.last[k]) << k;
            }
        }
    }
}

// A matrix's animation is bound through the targets "matrix" and
// "transform" of its node, whatever the element's own sid.
TEST(ColladaReader, MatrixChannelsByTheirTwoNames) {
    const std::string identity = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
    const std::string moved = "1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1";
    const struct {
        const char* sid;
        const char* target;
        bool keyed;
    } cases[] = {
        {"transform", "box/transform", true},
        {"xform", "box/matrix", true},
        {"matrix", "box/transform", true},
        {"xform", "box/xform", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sid) + " " + c.target);
        Read r = ReadText(
            Document("<library_animations>" + Animation("a", c.target, "0 1", identity + " " + moved, 2, 16) +
                         "</library_animations>",
                     std::string("<node id=\"box\"><matrix sid=\"") + c.sid + "\">" + identity + "</matrix></node>"));
        ASSERT_TRUE(r.ok) << r.Error();
        FbxNode* box = r.Node("box");
        ASSERT_NE(box, nullptr);
        FbxAnimCurveNode* cn = box->LclTranslation.GetCurveNode(r.scene->GetCurrentAnimationStack()->GetLayer(0));
        FbxAnimCurve* x = cn ? cn->GetCurve(0) : nullptr;
        EXPECT_EQ(x != nullptr && x->KeyGetCount() == 2, c.keyed);
        if (c.keyed && x) {
            EXPECT_FLOAT_EQ(x->KeyGetValue(1), 5.0f);
        }
    }
}

// Normals of the vertices element map by control point when there is one
// per point, else by polygon vertex.
TEST(ColladaReader, VertexNormalsMapByTheirCount) {
    const struct {
        const char* normals;
        int count;
        FbxLayerElement::EMappingMode mapping;
    } cases[] = {{"0 0 1 0 0 1 0 0 1", 3, FbxLayerElement::eByControlPoint},
                 {"0 0 1 0 0 1", 2, FbxLayerElement::eByPolygonVertex}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const std::string n = std::to_string(c.count);
        const std::string geometry =
            "<library_geometries><geometry id=\"g\"><mesh><source id=\"pos\"><float_array id=\"pa\" "
            "count=\"9\">0 0 0 1 0 0 0 1 0</float_array><technique_common><accessor source=\"#pa\" count=\"3\" "
            "stride=\"3\"/></technique_common></source><source id=\"nrm\"><float_array id=\"na\" count=\"" +
            std::to_string(c.count * 3) + "\">" + c.normals +
            "</float_array><technique_common><accessor source=\"#na\" count=\"" + n +
            "\" stride=\"3\"/></technique_common></source><vertices id=\"v\"><input semantic=\"POSITION\" "
            "source=\"#pos\"/><input semantic=\"NORMAL\" source=\"#nrm\"/></vertices><triangles count=\"1\">"
            "<input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p></triangles></mesh></geometry>"
            "</library_geometries>";
        Read r = ReadText(Document(geometry, "<node id=\"n\"><instance_geometry url=\"#g\"/></node>"));
        ASSERT_TRUE(r.ok) << r.Error();
        FbxMesh* mesh = FbxCast<FbxMesh>(r.Node("n")->GetNodeAttribute());
        ASSERT_NE(mesh, nullptr);
        FbxLayerElementNormal* e = mesh->GetElementNormal(0);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->GetMappingMode(), c.mapping);
        EXPECT_EQ(e->GetDirectArray().GetCount(), c.count);
    }
}

// The clips of a document are its takes before it is read: one take info
// per clip, named after it, through the reader's own take list.
TEST(ColladaReader, AnimationClipsAreTheTakeInfos) {
    const std::string text = Document("<library_animations>" + Animation("a", "box/translate.X", "0 1", "0 5", 2, 1) +
                                          Animation("b", "box/translate.Y", "0 1", "0 2", 2, 1) +
                                          "</library_animations><library_animation_clips><animation_clip id=\"walk\">"
                                          "<instance_animation url=\"#a\"/></animation_clip><animation_clip id=\"run\">"
                                          "<instance_animation url=\"#b\"/></animation_clip></library_animation_clips>",
                                      "<node id=\"box\"><translate sid=\"translate\">0 0 0</translate></node>");
    FbxManager* manager = FbxManager::Create();
    {
        FbxReaderCollada reader(*manager, 0);
        FbxReader& base = reader;
        ASSERT_TRUE(reader.FileOpenMemory(text.data(), text.size()));
        FbxArray<FbxTakeInfo*>* takes = base.GetTakeInfo();
        ASSERT_NE(takes, nullptr);
        ASSERT_EQ(takes->GetCount(), 2);
        EXPECT_STREQ(takes->GetAt(0)->mName.Buffer(), "walk");
        EXPECT_STREQ(takes->GetAt(1)->mName.Buffer(), "run");
    }
    manager->Destroy();
}

namespace {
// An animation whose sampler reads the given float or name sources, each
// {semantic, values, stride, count}; names for INTERPOLATION.
struct SamplerInput {
    const char* semantic;
    std::string values;
    int stride;
    int count;
};
std::string SampledAnimation(const std::string& target, const std::vector<SamplerInput>& inputs,
                             const std::string& name = "anim", const std::string& asset = "") {
    std::string sources, sampler;
    for (const SamplerInput& in : inputs) {
        const std::string id = name + "-" + in.semantic, n = std::to_string(in.count * in.stride);
        const bool names = std::string(in.semantic) == "INTERPOLATION";
        const char* array = names ? "Name_array" : "float_array";
        sources += "<source id=\"" + id + "\"><" + array + " id=\"" + id + "-a\" count=\"" + n + "\">" + in.values +
                   "</" + array + "><technique_common><accessor source=\"#" + id + "-a\" count=\"" +
                   std::to_string(in.count) + "\" stride=\"" + std::to_string(in.stride) +
                   "\"/></technique_common></source>";
        sampler += std::string("<input semantic=\"") + in.semantic + "\" source=\"#" + id + "\"/>";
    }
    return "<library_animations><animation id=\"" + name + "\">" + asset + sources + "<sampler id=\"" + name +
           "-smp\">" + sampler + "</sampler><channel source=\"#" + name + "-smp\" target=\"" + target +
           "\"/></animation></library_animations>";
}

FbxAnimCurve* TranslationCurve(const Read& r, const char* node, int channel) {
    FbxNode* n = r.Node(node);
    FbxAnimCurveNode* cn =
        n ? n->LclTranslation.GetCurveNode(r.scene->GetCurrentAnimationStack()->GetLayer(0)) : nullptr;
    return cn ? cn->GetCurve((unsigned)channel) : nullptr;
}
}  // namespace

// Tangents become the keys' slopes: HERMITE tangents scale the rise to the
// next key, BEZIER time/value pairs give slope and weight, a LINEAR key
// after a BEZIER one makes the straight slope, and an interpolation the
// curves cannot hold is read as BEZIER with a warning.
TEST(ColladaReader, SamplerInterpolationsAndTangents) {
    const std::string node = "<node id=\"box\"><translate sid=\"translate\">0 0 0</translate></node>";
    Read hermite = ReadText(Document(SampledAnimation("box/translate.X", {{"INPUT", "0 1", 1, 2},
                                                                          {"OUTPUT", "0 2", 1, 2},
                                                                          {"INTERPOLATION", "HERMITE HERMITE", 1, 2},
                                                                          {"IN_TANGENT", "0 0.5", 1, 2},
                                                                          {"OUT_TANGENT", "3 0", 1, 2}}),
                                     node));
    ASSERT_TRUE(hermite.ok) << hermite.Error();
    FbxAnimCurve* h = TranslationCurve(hermite, "box", 0);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->KeyGetCount(), 2);
    EXPECT_EQ(h->KeyGetInterpolation(0), FbxAnimCurveDef::eInterpolationCubic);
    EXPECT_FLOAT_EQ(h->KeyGetRightDerivative(0), 6.0f);  // rise 2 x out-tangent 3 / 1 s
    EXPECT_FLOAT_EQ(h->KeyGetLeftDerivative(1), 1.0f);   // rise 2 x in-tangent 0.5 / 1 s
    EXPECT_FALSE(hermite.HasMessage("interpolation type is not supported"));

    Read bezier =
        ReadText(Document(SampledAnimation("box/translate.Y", {{"INPUT", "0 3 4", 1, 3},
                                                               {"OUTPUT", "0 3 7", 1, 3},
                                                               {"INTERPOLATION", "BEZIER BEZIER LINEAR", 1, 3},
                                                               {"IN_TANGENT", "0 0 2.5 2 0 0", 2, 3},
                                                               {"OUT_TANGENT", "1 2 3 3 0 0", 2, 3}}),
                          node));
    ASSERT_TRUE(bezier.ok) << bezier.Error();
    FbxAnimCurve* b = TranslationCurve(bezier, "box", 1);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->KeyGetCount(), 3);
    EXPECT_FLOAT_EQ(b->KeyGetRightDerivative(0), 2.0f);            // (2 - 0) / (1 - 0)
    EXPECT_NEAR(b->KeyGetRightTangentWeight(0), 1.0 / 3.0, 1e-4);  // weights are kept to 1e-4
    EXPECT_FLOAT_EQ(b->KeyGetLeftDerivative(1), 2.0f);             // (3 - 2) / (3 - 2.5)
    EXPECT_NEAR(b->KeyGetLeftTangentWeight(1), 0.5 / 3.0, 1e-4);
    EXPECT_FLOAT_EQ(b->KeyGetLeftDerivative(2), 4.0f);  // straight to the LINEAR key: 4 / 1 s
    EXPECT_EQ(b->KeyGetInterpolation(2), FbxAnimCurveDef::eInterpolationLinear);

    Read other = ReadText(Document(
        SampledAnimation("box/translate.Z",
                         {{"INPUT", "0 1", 1, 2}, {"OUTPUT", "0 1", 1, 2}, {"INTERPOLATION", "CARDINAL STEP", 1, 2}}),
        node));
    ASSERT_TRUE(other.ok) << other.Error();
    FbxAnimCurve* o = TranslationCurve(other, "box", 2);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->KeyGetInterpolation(0), FbxAnimCurveDef::eInterpolationCubic);
    EXPECT_EQ(o->KeyGetInterpolation(1), FbxAnimCurveDef::eInterpolationConstant);
    EXPECT_TRUE(other.HasMessage(
        "Warning: This interpolation type is not supported: CARDINAL It will be interpreted as BEZIER."));

    // Without an interpolation source every key is linear.
    Read plain = ReadText(
        Document(SampledAnimation("box/translate.X", {{"INPUT", "0 1", 1, 2}, {"OUTPUT", "0 1", 1, 2}}), node));
    ASSERT_NE(TranslationCurve(plain, "box", 0), nullptr);
    EXPECT_EQ(TranslationCurve(plain, "box", 0)->KeyGetInterpolation(0), FbxAnimCurveDef::eInterpolationLinear);
}

namespace {
std::string Skin(const std::string& joints_array, const std::string& joint, const std::string& v) {
    return "<library_controllers><controller id=\"c\"><skin source=\"#g\"><source id=\"j\"><" + joints_array +
           " id=\"ja\" count=\"1\">" + joint + "</" + joints_array +
           "><technique_common><accessor source=\"#ja\" count=\"1\" stride=\"1\"/></technique_common></source>"
           "<source id=\"w\"><float_array id=\"wa\" count=\"1\">0.5</float_array><technique_common>"
           "<accessor source=\"#wa\" count=\"1\" stride=\"1\"/></technique_common></source>"
           "<joints><input semantic=\"JOINT\" source=\"#j\"/></joints><vertex_weights count=\"3\">"
           "<input semantic=\"JOINT\" source=\"#j\" offset=\"0\"/><input semantic=\"WEIGHT\" source=\"#w\" "
           "offset=\"1\"/><vcount>1 1 1</vcount><v>" +
           v + "</v></vertex_weights></skin></controller></library_controllers>";
}
const char* kSkinnedNodes =
    "<node id=\"bone\" sid=\"bonesid\" type=\"JOINT\"/><node id=\"n\"><instance_controller url=\"#c\">"
    "<skeleton>#bone</skeleton></instance_controller></node>";
std::string Polylist(const std::string& vcount) {
    return "<library_geometries><geometry id=\"g\"><mesh><source id=\"pos\"><float_array id=\"pa\" count=\"12\">"
           "0 0 0 1 0 0 1 1 0 0 1 0</float_array><technique_common><accessor source=\"#pa\" count=\"4\" "
           "stride=\"3\"/></technique_common></source><vertices id=\"v\"><input semantic=\"POSITION\" "
           "source=\"#pos\"/></vertices><polylist count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" "
           "offset=\"0\"/><vcount>" +
           vcount + "</vcount><p>0 1 2 3</p></polylist></mesh></geometry></library_geometries>";
}
std::string TexturedMaterial(const std::string& maya) {
    return "<library_images><image id=\"img\"><init_from>red.png</init_from></image></library_images>"
           "<library_effects><effect id=\"fx\"><profile_COMMON><technique sid=\"t\"><lambert><diffuse>"
           "<texture texture=\"img\" texcoord=\"CHANNEL0\"><extra><technique profile=\"MAYA\">" +
           maya +
           "</technique></extra></texture></diffuse></lambert></technique></profile_COMMON></effect>"
           "</library_effects><library_materials><material id=\"m\"><instance_effect url=\"#fx\"/></material>"
           "</library_materials>";
}
const char* kMaterialNode =
    "<node id=\"n\"><instance_geometry url=\"#g\"><bind_material><technique_common><instance_material "
    "symbol=\"m\" target=\"#m\"/></technique_common></bind_material></instance_geometry></node>";
}  // namespace

// Image paths: "file:///" goes before a drive (written "C:" or "C|"), and
// "file://" before an absolute path; a relative path is bound to the
// document's folder, both names cleaned.
TEST(ColladaReader, ImagePaths) {
    const std::string folder = testing::TempDir() + "collada_images";
    std::filesystem::create_directories(folder);
    const struct {
        const char* init_from;
        std::string file, relative;
    } cases[] = {
        {"file:///C|/maps/a.png", "C:/maps/a.png", "C:/maps/a.png"},
        {"file:///C:/maps/a.png", "C:/maps/a.png", "C:/maps/a.png"},
        {"file:///srv/maps/a.png", "/srv/maps/a.png", "/srv/maps/a.png"},
        {"maps/./b.png", folder + "/maps/b.png", "maps/b.png"},
        {"maps/../c.png", folder + "/c.png", "c.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.init_from);
        const std::string path = folder + "/image.dae";
        std::string libraries = TexturedMaterial("") + Triangle("0 0 1 0 2 0");
        libraries.replace(libraries.find("red.png"), 7, c.init_from);
        std::ofstream(path) << Document(libraries, kMaterialNode);
        Read r(path);
        ASSERT_TRUE(r.ok) << r.Error();
        FbxFileTexture* texture = nullptr;
        for (int i = 0; i < r.scene->GetSrcObjectCount<FbxFileTexture>() && !texture; i++)
            texture = r.scene->GetSrcObject<FbxFileTexture>(i);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(std::string(texture->GetFileName()), c.file);
        EXPECT_EQ(std::string(texture->GetRelativeFileName()), c.relative);
    }
}

// What the reader reports on joints it cannot find, weights and polygon
// sizes out of range and texture settings it does not know, and what it
// keeps of the file.
TEST(ColladaReader, MessagesOnControllersPolygonsAndTextures) {
    struct Case {
        const char* what;
        std::string document;
        bool ok;
        const char* message;  // in the messages, or the status when not ok
    };
    const std::string triangle = Triangle("0 0 1 0 2 0");
    const Case cases[] = {
        {"joint id", Document(triangle + Skin("IDREF_array", "nobone", "0 0 0 0 0 0"), kSkinnedNodes), true,
         "ERROR: There is no joint element with ID \"nobone\""},
        {"joint sid", Document(triangle + Skin("Name_array", "nosid", "0 0 0 0 0 0"), kSkinnedNodes), true,
         "ERROR: There is no joint element with SID \"nosid\""},
        {"weight index", Document(triangle + Skin("IDREF_array", "bone", "0 0 0 7 0 0"), kSkinnedNodes), false,
         "Bad weight index detected"},
        {"polygon size", Document(Polylist("-4"), "<node id=\"n\"><instance_geometry url=\"#g\"/></node>"), false,
         "Bad polygon size detected."},
        {"blend mode", Document(TexturedMaterial("<blend_mode>MULTIPLY</blend_mode>") + triangle, kMaterialNode), true,
         "Warning: Texture blend mode not recognized: MULTIPLY"},
        {"texture parameter", Document(TexturedMaterial("<mirrorU>1</mirrorU>") + triangle, kMaterialNode), true,
         "Warning: This texture parameter not supported: mirrorU"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Read r = ReadText(c.document);
        EXPECT_EQ(r.ok, c.ok) << r.Error();
        if (c.ok)
            EXPECT_TRUE(r.HasMessage(c.message));
        else
            EXPECT_EQ(r.Error(), c.message);
    }

    // A joint that names no node still has its cluster, with its weights and
    // no link, and no place in the bind pose.
    for (const char* kind : {"IDREF_array", "Name_array"}) {
        SCOPED_TRACE(kind);
        Read lost = ReadText(Document(triangle + Skin(kind, "nobone", "0 0 0 0 0 0"), kSkinnedNodes));
        ASSERT_TRUE(lost.ok) << lost.Error();
        FbxSkin* unlinked =
            FbxCast<FbxSkin>(FbxCast<FbxMesh>(lost.Node("n")->GetNodeAttribute())->GetDeformer(0, FbxDeformer::eSkin));
        ASSERT_NE(unlinked, nullptr);
        ASSERT_EQ(unlinked->GetClusterCount(), 1);
        EXPECT_STREQ(unlinked->GetCluster(0)->GetName(), "nobone");
        EXPECT_EQ(unlinked->GetCluster(0)->GetLink(), nullptr);
        EXPECT_EQ(unlinked->GetCluster(0)->GetControlPointIndicesCount(), 3);
        for (int i = 0; i < lost.scene->GetPoseCount(); i++)
            for (int k = 0; k < lost.scene->GetPose(i)->GetCount(); k++)
                EXPECT_NE(lost.scene->GetPose(i)->GetNode(k), nullptr);
    }

    // Counts left when the <p> has ended still open their (empty) polygons.
    std::string three = Polylist("3 3 4");
    three.replace(three.find("<polylist count=\"1\">"), 20, "<polylist count=\"3\">");
    Read short_p = ReadText(Document(three, "<node id=\"n\"><instance_geometry url=\"#g\"/></node>"));
    ASSERT_TRUE(short_p.ok) << short_p.Error();
    FbxMesh* polylist = FbxCast<FbxMesh>(short_p.Node("n")->GetNodeAttribute());
    ASSERT_NE(polylist, nullptr);
    ASSERT_EQ(polylist->GetPolygonCount(), 3);
    EXPECT_EQ(polylist->GetPolygonSize(0), 3);
    EXPECT_EQ(polylist->GetPolygonSize(1), 1);
    EXPECT_EQ(polylist->GetPolygonSize(2), 0);

    // A joint found by sid links its cluster; the weight of a good index is
    // kept.
    Read linked = ReadText(Document(triangle + Skin("Name_array", "bonesid", "0 0 0 0 0 0"), kSkinnedNodes));
    ASSERT_TRUE(linked.ok) << linked.Error();
    FbxSkin* skin =
        FbxCast<FbxSkin>(FbxCast<FbxMesh>(linked.Node("n")->GetNodeAttribute())->GetDeformer(0, FbxDeformer::eSkin));
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(skin->GetClusterCount(), 1);
    EXPECT_EQ(skin->GetCluster(0)->GetLink(), linked.Node("bone"));
    ASSERT_EQ(skin->GetCluster(0)->GetControlPointIndicesCount(), 3);
    EXPECT_DOUBLE_EQ(skin->GetCluster(0)->GetControlPointWeights()[0], 0.5);

    // The MAYA technique's wrapping and blending reach the texture.
    const struct {
        const char* maya;
        FbxTexture::EWrapMode u, v;
        FbxTexture::EBlendMode blend;
    } settings[] = {
        {"<wrapU>FALSE</wrapU><wrapV>TRUE</wrapV><blend_mode>NONE</blend_mode>", FbxTexture::eClamp,
         FbxTexture::eRepeat, FbxTexture::eTranslucent},
        {"<wrapU>true</wrapU><wrapV>false</wrapV><blend_mode>ADD</blend_mode>", FbxTexture::eRepeat, FbxTexture::eClamp,
         FbxTexture::eAdditive},
    };
    for (const auto& s : settings) {
        SCOPED_TRACE(s.maya);
        Read r = ReadText(Document(TexturedMaterial(s.maya) + triangle, kMaterialNode));
        ASSERT_TRUE(r.ok) << r.Error();
        FbxSurfaceMaterial* m = r.Node("n")->GetSrcObject<FbxSurfaceMaterial>(0);
        ASSERT_NE(m, nullptr);
        auto* t = FbxCast<FbxFileTexture>(m->FindProperty("DiffuseColor").GetSrcObject(0));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetWrapModeU(), s.u);
        EXPECT_EQ(t->GetWrapModeV(), s.v);
        EXPECT_EQ(t->GetBlendMode(), s.blend);
        EXPECT_EQ(t->GetMaterialUse(), FbxFileTexture::eModelMaterial);
        EXPECT_FALSE(r.HasMessage("Warning: Texture"));
    }
}

// Skins as the file gives them: joints of an id list found by id only and
// of a name list by sid only; a skin without joints still a skin; without
// inverse bind matrices no pose and no cluster matrices. Morph targets go
// with their weights in pairs.
TEST(ColladaReader, SkinJointsMatricesAndMorphPairs) {
    const std::string triangle = Triangle("0 0 1 0 2 0");
    auto skin_of = [](const Read& r) {
        return FbxCast<FbxSkin>(FbxCast<FbxMesh>(r.Node("n")->GetNodeAttribute())->GetDeformer(0, FbxDeformer::eSkin));
    };
    const struct {
        const char* array;
        const char* joint;
        bool linked;
    } joints[] = {{"IDREF_array", "bone", true},
                  {"IDREF_array", "bonesid", false},
                  {"Name_array", "bonesid", true},
                  {"Name_array", "bone", false}};
    for (const auto& j : joints) {
        SCOPED_TRACE(std::string(j.array) + " " + j.joint);
        std::string skinned = Skin(j.array, j.joint, "0 0 0 0 0 0");
        skinned.insert(skinned.find("<source id=\"j\">"),
                       "<bind_shape_matrix>1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1</bind_shape_matrix>");
        Read r = ReadText(Document(triangle + skinned, kSkinnedNodes));
        ASSERT_TRUE(r.ok) << r.Error();
        FbxSkin* skin = skin_of(r);
        ASSERT_NE(skin, nullptr);
        ASSERT_EQ(skin->GetClusterCount(), 1);
        EXPECT_EQ(skin->GetCluster(0)->GetLink(), j.linked ? r.Node("bone") : nullptr);
        // No inverse bind matrices: no bind pose, the cluster's matrices
        // untouched though the skin has a bind shape.
        EXPECT_EQ(r.scene->GetPoseCount(), 0);
        FbxAMatrix transform;
        skin->GetCluster(0)->GetTransformMatrix(transform);
        EXPECT_TRUE(transform == FbxAMatrix()) << transform.GetT()[0];
    }

    std::string jointless = Skin("IDREF_array", "bone", "0 0 0 0 0 0");
    jointless.replace(jointless.find("<joints><input semantic=\"JOINT\" source=\"#j\"/></joints>"),
                      std::strlen("<joints><input semantic=\"JOINT\" source=\"#j\"/></joints>"), "<joints/>");
    Read bare = ReadText(Document(triangle + jointless, kSkinnedNodes));
    ASSERT_TRUE(bare.ok) << bare.Error();
    ASSERT_NE(skin_of(bare), nullptr);
    EXPECT_EQ(skin_of(bare)->GetClusterCount(), 0);

    // Three targets, two weights: two channels.
    const std::string targets = Triangle("0 0 1 0 2 0", "0 0 1 1 0 0 0 1 0");
    std::string libraries = triangle;
    for (const char* id : {"t1", "t2", "t3"}) {
        std::string target = targets.substr(targets.find("<geometry"));
        target = target.substr(0, target.find("</library_geometries>"));
        for (const char* name : {"\"g\"", "\"pos\"", "\"#pos\"", "\"pa\"", "\"#pa\"", "\"n\"", "\"#n\"", "\"na\"",
                                 "\"#na\"", "\"v\"", "\"#v\""}) {
            const std::string from(name);
            const std::string to = from.substr(0, from.size() - 1) + id + "\"";
            for (size_t at = target.find(from); at != std::string::npos; at = target.find(from, at + to.size()))
                target.replace(at, from.size(), to);
        }
        libraries.insert(libraries.find("</library_geometries>"), target);
    }
    libraries +=
        "<library_controllers><controller id=\"c\" name=\"Face\"><morph source=\"#g\" method=\"NORMALIZED\">"
        "<source id=\"mt\"><IDREF_array id=\"mta\" count=\"3\">gt1 gt2 gt3</IDREF_array><technique_common>"
        "<accessor source=\"#mta\" count=\"3\" stride=\"1\"/></technique_common></source>"
        "<source id=\"mw\"><float_array id=\"mwa\" count=\"2\">0.5 1</float_array><technique_common>"
        "<accessor source=\"#mwa\" count=\"2\" stride=\"1\"/></technique_common></source>"
        "<targets><input semantic=\"MORPH_TARGET\" source=\"#mt\"/><input semantic=\"MORPH_WEIGHT\" "
        "source=\"#mw\"/></targets></morph></controller></library_controllers>";
    Read morph = ReadText(Document(libraries, "<node id=\"n\"><instance_controller url=\"#c\"/></node>"));
    ASSERT_TRUE(morph.ok) << morph.Error();
    auto* blend = FbxCast<FbxBlendShape>(
        FbxCast<FbxMesh>(morph.Node("n")->GetNodeAttribute())->GetDeformer(0, FbxDeformer::eBlendShape));
    ASSERT_NE(blend, nullptr);
    // The blend shape takes nothing of its controller's name.
    EXPECT_STREQ(blend->GetName(), "");
    ASSERT_EQ(blend->GetBlendShapeChannelCount(), 2);
    EXPECT_DOUBLE_EQ(blend->GetBlendShapeChannel(0)->DeformPercent.Get(), 50.0);
    EXPECT_DOUBLE_EQ(blend->GetBlendShapeChannel(1)->DeformPercent.Get(), 100.0);
}

// Parameters in scope: an inner scope shadows an outer one and a later
// declaration an earlier one; a parameter without its key is never found;
// closing a scope brings the outer parameters back.
TEST(ColladaEffectScopes, InnerAndLaterParametersShadow) {
    const std::string xml =
        "<effect><newparam sid=\"a\"><float>1</float></newparam><newparam><float>9</float></newparam>"
        "<setparam ref=\"s\"><float>5</float></setparam><profile_COMMON><newparam sid=\"a\"><float>2</float>"
        "</newparam><newparam sid=\"a\"><float>3</float></newparam></profile_COMMON></effect>";
    std::string reason;
    xmlDoc* doc = ColladaParseDocument(xml.data(), xml.size(), reason);
    ASSERT_NE(doc, nullptr) << reason;
    xmlNode* effect = xmlDocGetRootElement(doc);
    ColladaEffectParameters parameters;
    parameters.PushScope(effect);
    EXPECT_DOUBLE_EQ(ColladaReadDouble(ColladaFindChildElement(parameters.FindNewParam("a"), "float")), 1.0);
    EXPECT_EQ(parameters.FindNewParam(""), nullptr);
    parameters.PushScope(ColladaFindChildElement(effect, "profile_COMMON"));
    EXPECT_DOUBLE_EQ(ColladaReadDouble(ColladaFindChildElement(parameters.FindNewParam("a"), "float")), 3.0);
    ASSERT_EQ(parameters.GetSetParamCount(), 1);
    EXPECT_EQ(parameters.GetSetParam(0), parameters.FindSetParam("s"));
    parameters.PopScope();
    EXPECT_DOUBLE_EQ(ColladaReadDouble(ColladaFindChildElement(parameters.FindNewParam("a"), "float")), 1.0);
    parameters.PopScope();
    EXPECT_EQ(parameters.FindNewParam("a"), nullptr);
    EXPECT_EQ(parameters.GetSetParamCount(), 0);
    xmlFreeDoc(doc);
}

// An animation in a unit of its own (its <asset>) gives its lengths in the
// document's unit; its angles stay as they are.
TEST(ColladaReader, AnimationUnitsScaleLengthsOnly) {
    const std::string centimetres = "<asset><unit meter=\"0.01\"/></asset>";
    std::string libraries =
        SampledAnimation("box/translate.X", {{"INPUT", "0 1", 1, 2}, {"OUTPUT", "0 250", 1, 2}}, "move", centimetres);
    const std::string turn =
        SampledAnimation("box/rotateZ.ANGLE", {{"INPUT", "0 1", 1, 2}, {"OUTPUT", "0 90", 1, 2}}, "turn", centimetres);
    const std::string inner = "<library_animations>";
    libraries.insert(libraries.find("</library_animations>"),
                     turn.substr(inner.size(), turn.size() - inner.size() - inner.size() - 1));
    Read r = ReadText(Document(libraries,
                               "<node id=\"box\"><translate sid=\"translate\">0 0 0</translate>"
                               "<rotate sid=\"rotateZ\">0 0 1 0</rotate></node>"));
    ASSERT_TRUE(r.ok) << r.Error();
    FbxAnimCurve* x = TranslationCurve(r, "box", 0);
    ASSERT_NE(x, nullptr);
    EXPECT_FLOAT_EQ(x->KeyGetValue(1), 2.5f);  // 250 cm in a document in metres
    FbxAnimCurveNode* rn = r.Node("box")->LclRotation.GetCurveNode(r.scene->GetCurrentAnimationStack()->GetLayer(0));
    ASSERT_NE(rn, nullptr);
    ASSERT_NE(rn->GetCurve(2), nullptr);
    EXPECT_FLOAT_EQ(rn->GetCurve(2)->KeyGetValue(1), 90.0f);
}

// Numbers of a text and of an element: the start of the text only, 0 when
// there is none; an element without text leaves the value alone, so a
// shading parameter that names no number keeps the material's own.
TEST(ColladaSources, NumbersOfTextsAndElements) {
    const struct {
        const char* text;
        int i;
        double d;
    } cases[] = {{" 42", 42, 42.0}, {"-7 9", -7, -7.0}, {"2.75", 2, 2.75},
                 {"x1", 0, 0.0},    {"", 0, 0.0},       {"99999999999", 0, 99999999999.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ColladaStringToInt(c.text), c.i);
        EXPECT_DOUBLE_EQ(ColladaStringToDouble(c.text), c.d);
    }
    int i = 5;
    double d = 5.0;
    EXPECT_FALSE(ColladaReadInt(nullptr, i));
    EXPECT_FALSE(ColladaReadDouble(nullptr, d));
    EXPECT_EQ(i, 5);
    EXPECT_DOUBLE_EQ(d, 5.0);

    const std::string libraries =
        "<library_effects><effect id=\"fx\"><profile_COMMON><newparam sid=\"shine\"><semantic>S</semantic>"
        "</newparam><technique sid=\"t\"><phong><shininess><param ref=\"shine\"/></shininess><reflectivity>"
        "<float>0.25</float></reflectivity></phong></technique></profile_COMMON></effect></library_effects>"
        "<library_materials><material id=\"m\"><instance_effect url=\"#fx\"/></material></library_materials>" +
        Triangle("0 0 1 0 2 0");
    Read r = ReadText(Document(libraries, kMaterialNode));
    ASSERT_TRUE(r.ok) << r.Error();
    auto* phong = FbxCast<FbxSurfacePhong>(r.Node("n")->GetSrcObject<FbxSurfaceMaterial>(0));
    ASSERT_NE(phong, nullptr);
    // A parameter whose value holds no number sets 0.
    EXPECT_DOUBLE_EQ(phong->FindProperty("ShininessExponent").Get<double>(), 0.0);
    EXPECT_DOUBLE_EQ(phong->FindProperty("ReflectionFactor").Get<double>(), 0.25);
}

// Child and descendant collections keep document order and skip what they
// should; element reads store what parses and leave a value alone without
// text.
TEST(ColladaDocument, CollectionsAndElementReads) {
    const std::string xml =
        "<r>t<!--c--><a id='1'><b/><!--x--><a id='2'/></a><c/><a id='3'/><d>1 2</d>"
        "<e>1 2 3 4</e><f/></r>";
    std::string reason;
    std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc(ColladaParseDocument(xml.data(), xml.size(), reason), xmlFreeDoc);
    xmlNode* r = xmlDocGetRootElement(doc.get());
    ASSERT_NE(r, nullptr) << reason;
    auto ids = [](const std::vector<xmlNode*>& nodes) {
        std::string s;
        for (xmlNode* n : nodes) s += ColladaGetElementName(n) + ColladaGetAttribute(n, "id").Std() + " ";
        return s;
    };
    std::vector<xmlNode*> found;
    ColladaCollectDescendants(r, "a", found);
    EXPECT_EQ(ids(found), "a1 a2 a3 ");
    found.clear();
    ColladaCollectDescendants(r, "comment", found);  // node kinds are not filtered
    EXPECT_EQ(found.size(), 2u);
    found.clear();
    ColladaCollectChildrenInSet(r, {"c", "a"}, found);
    EXPECT_EQ(ids(found), "a1 c a3 ");
    found.clear();
    ColladaCollectChildrenInSet(nullptr, {"a"}, found);
    EXPECT_TRUE(found.empty());

    FbxString name("kept");
    ColladaGetElementName(nullptr, name);
    EXPECT_EQ(name, "kept");
    ColladaGetElementName(ColladaFindChildElement(r, "c"), name);
    EXPECT_EQ(name, "c");

    double v[4] = {9, 9, 9, 9};
    EXPECT_FALSE(ColladaReadDouble4(nullptr, v));
    EXPECT_FALSE(ColladaReadDouble4(ColladaFindChildElement(r, "f"), v));
    EXPECT_EQ(v[0], 9.0);
    EXPECT_FALSE(ColladaReadDouble3(ColladaFindChildElement(r, "d"), v));  // two of three numbers
    EXPECT_EQ(v[0], 1.0);
    EXPECT_EQ(v[1], 2.0);
    EXPECT_TRUE(ColladaReadDouble4(ColladaFindChildElement(r, "e"), v));
    EXPECT_EQ(v[3], 4.0);
    FbxVector4 p(0, 0, 0, 0);
    EXPECT_TRUE(ColladaReadVector3(ColladaFindChildElement(r, "e"), p));
    EXPECT_EQ(p, FbxVector4(1, 2, 3, 1));

    ColladaElementText text(ColladaFindChildElement(r, "d"));
    ASSERT_TRUE(text.HasContent());
    const char* end = nullptr;
    EXPECT_DOUBLE_EQ(ColladaStringToDouble(text.GetPosition(), &end), 1.0);
    text.SetPosition(end);
    EXPECT_DOUBLE_EQ(ColladaStringToDouble(text.GetPosition()), 2.0);
    EXPECT_FALSE(ColladaElementText(nullptr).HasContent());
    EXPECT_EQ(ColladaNewStringArray(3)[2], "");
}

// Blender's export of a cube with one shape key ("Up": every point raised by
// 1 at weight 0.5): the node instances the base geometry and the morph
// controller stands in the library, instanced by no node; the mesh gets its
// blend shape all the same (Blender imports the file back with the key). The
// target geometry makes no node of its own.
TEST(ColladaReader, BlenderShapeKeyExport) {
    Read r(Data("blender_morph.dae"));
    ASSERT_TRUE(r.ok) << r.Error();
    FbxNode* cube = r.Node("Cube");
    ASSERT_NE(cube, nullptr);
    auto* mesh = FbxCast<FbxMesh>(cube->GetNodeAttribute());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetControlPointsCount(), 8);
    EXPECT_EQ(mesh->GetPolygonCount(), 12);
    EXPECT_EQ(r.scene->GetNodeCount(), 2);  // the root and the cube
    EXPECT_EQ(mesh->GetControlPointAt(0), FbxVector4(-0.5, -0.5, -0.5, 1));
    ASSERT_EQ(mesh->GetDeformerCount(FbxDeformer::eBlendShape), 1);
    auto* blend = FbxCast<FbxBlendShape>(mesh->GetDeformer(0, FbxDeformer::eBlendShape));
    ASSERT_EQ(blend->GetBlendShapeChannelCount(), 1);
    FbxBlendShapeChannel* channel = blend->GetBlendShapeChannel(0);
    EXPECT_DOUBLE_EQ(channel->DeformPercent.Get(), 50.0);
    ASSERT_EQ(channel->GetTargetShapeCount(), 1);
    FbxShape* shape = channel->GetTargetShape(0);
    ASSERT_EQ(shape->GetControlPointsCount(), 8);
    for (int i = 0; i < 8; i++)
        EXPECT_DOUBLE_EQ(shape->GetControlPointAt(i)[2], mesh->GetControlPointAt(i)[2] + 1.0) << i;
}

// A node's matrix animation whose sources do not hold the keys they
// declare, or whose keys are not matrices, fails the read; one that reads
// becomes the node's curves.
TEST(ColladaReader, MatrixAnimationsThatCannotBeReadFailTheRead) {
    const std::string identity = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 ";
    const std::string moved = "1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1 ";
    const std::string node = "<node id=\"box\"><matrix sid=\"transform\">" + identity + "</matrix></node>";
    const struct {
        const char* what;
        std::string animation;
        bool ok;
    } cases[] = {
        {"two matrix keys", Animation("m", "box/transform", "0 1", identity + moved, 2, 16), true},
        {"fewer times than declared", Animation("m", "box/transform", "0", identity + moved, 2, 16), false},
        {"fewer values than declared", Animation("m", "box/transform", "0 1", identity, 2, 16), false},
        {"keys of three values", Animation("m", "box/transform", "0 1", "0 0 0 5 0 0", 2, 3), false},
    };
    for (const auto& c : cases) {
        Read r = ReadText(Document("<library_animations>" + c.animation + "</library_animations>", node));
        EXPECT_EQ(r.ok, c.ok) << c.what << ": " << r.Error();
        if (!c.ok) {
            EXPECT_EQ(r.Error(), "Corrupted data structure") << c.what;
            continue;
        }
        FbxNode* box = r.Node("box");
        ASSERT_NE(box, nullptr);
        FbxAnimCurveNode* t = box->LclTranslation.GetCurveNode(r.scene->GetCurrentAnimationStack()->GetLayer(0));
        ASSERT_NE(t, nullptr) << c.what;
        ASSERT_NE(t->GetCurve(0), nullptr) << c.what;
        EXPECT_FLOAT_EQ(t->GetCurve(0)->KeyGetValue(1), 5.0f) << c.what;
    }
}

// Whether a node's transform elements map one by one onto the FBX transform
// properties: by the sids the FBX-minded exporters write and the number of
// each kind, whatever their order; a matrix or an unknown sid does not.
TEST(ColladaTransformStack, KindsAndCountsOfTheElements) {
    const std::string full =
        "<translate/><translate sid='rotatePivotTranslation'/><translate sid='rotatePivot'/>"
        "<rotate sid='jointOrientZ'/><rotate sid='jointOrientY'/><rotate sid='jointOrientX'/>"
        "<rotate sid='rotateZ'/><rotate sid='rotateY'/><rotate sid='rotateX'/>"
        "<rotate sid='rotateAxisZ'/><rotate sid='rotateAxisY'/><rotate sid='rotateAxisX'/>"
        "<translate sid='rotatePivotInverse'/><translate sid='scalePivotTranslation'/>"
        "<translate sid='scalePivot'/><scale sid='scale'/><translate sid='scalePivotInverse'/>";
    const struct {
        const char* what;
        std::string children;
        bool fits;
    } cases[] = {
        {"plain stack", "<translate/><rotate sid='rotateZ'/><rotate sid='rotateY'/><rotate sid='rotateX'/><scale/>",
         true},
        {"the writer's whole stack", full, true},
        {"order is not looked at", "<scale/><rotate sid=''/><translate sid='location'/>", true},
        {"only elements of no kind", "<lookat/><skew/><perspective/><instance_geometry/><node/><extra/>", true},
        {"a matrix", "<translate/><matrix/>", false},
        {"an unknown rotation sid", "<rotate sid='spin'/>", false},
        {"an unknown translation sid", "<translate sid='offset'/>", false},
        {"a fourth plain rotation", "<rotate/><rotate/><rotate/><rotate/>", false},
        {"a second scale", "<scale/><scale sid='other'/>", false},
        {"three translations", "<translate/><translate sid='origin'/><translate sid='translation'/>", false},
        {"a second rotate pivot", "<translate sid='rotatePivot'/><translate sid='rotatePivot'/>", false},
    };
    for (const auto& c : cases) {
        const std::string xml = "<node>" + c.children + "</node>";
        std::string reason;
        xmlDoc* doc = ColladaParseDocument(xml.data(), xml.size(), reason);
        ASSERT_NE(doc, nullptr) << c.what << ": " << reason;
        EXPECT_EQ(ColladaCheckTransformStack(xmlDocGetRootElement(doc)), c.fits) << c.what;
        xmlFreeDoc(doc);
    }
    EXPECT_TRUE(ColladaCheckTransformStack(nullptr));
}

// The offset goes onto every key of the translation curves the node has, on
// every layer of every stack; other curves, key times and a node without
// such curves are left as they are.
TEST(ColladaTransformStack, TranslationCurvesAreOffset) {
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "offset");
    FbxNode* node = FbxNode::Create(scene, "n");
    FbxNode* bare = FbxNode::Create(scene, "bare");
    scene->GetRootNode()->AddChild(node);
    scene->GetRootNode()->AddChild(bare);
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "take");
    FbxAnimLayer* layers[2] = {FbxAnimLayer::Create(scene, "a"), FbxAnimLayer::Create(scene, "b")};
    auto curve_of = [](FbxProperty& p, FbxAnimLayer* layer, unsigned channel) {
        FbxAnimCurveNode* cn = p.GetCurveNode(layer, true);
        return cn->GetCurve(channel) ? cn->GetCurve(channel) : cn->CreateCurve(cn->GetName(), channel);
    };
    std::vector<FbxAnimCurve*> curves;
    for (FbxAnimLayer* layer : layers) {
        stack->Add(layer);
        for (FbxAnimCurve* c : {curve_of(node->LclTranslation, layer, 0), curve_of(node->LclTranslation, layer, 2)}) {
            c->KeyModifyBegin();
            FbxTime t;
            t.SetSecondDouble(1.0);
            c->KeySet(c->KeyAdd(t), t, 2.0f);
            c->KeyModifyEnd();
            curves.push_back(c);
        }
    }
    FbxAnimCurve* rotation = curve_of(node->LclRotation, layers[0], 0);
    FbxTime t;
    t.SetSecondDouble(1.0);
    rotation->KeySet(rotation->KeyAdd(t), t, 2.0f);
    const double offset[3] = {1, 5, -3};
    ColladaOffsetTranslationCurves(node, offset);
    ColladaOffsetTranslationCurves(bare, offset);
    for (size_t i = 0; i < curves.size(); i++) {
        ASSERT_EQ(curves[i]->KeyGetCount(), 1) << i;
        EXPECT_FLOAT_EQ(curves[i]->KeyGetValue(0), i % 2 == 0 ? 3.0f : -1.0f) << i;
        EXPECT_DOUBLE_EQ(curves[i]->KeyGetTime(0).GetSecondDouble(), 1.0) << i;
    }
    EXPECT_FLOAT_EQ(rotation->KeyGetValue(0), 2.0f);
    EXPECT_EQ(node->LclTranslation.GetCurveNode(layers[0])->GetCurve(1), nullptr);
    EXPECT_EQ(bare->LclTranslation.GetCurveNode(layers[0]), nullptr);
    manager->Destroy();
}

// One component of a many-valued output: its values by the output stride,
// its time/value tangent pairs from its own part of each key's tangents; a
// tangent at the next key's very time gives a flat slope and no weight; the
// last key keeps flat slopes. A matrix output fills no single curve, and
// only a matrix output fills a node's transform curves.
TEST(ColladaAnimationData, ComponentsTangentsAndMatrixOutputs) {
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "curves");
    ColladaAnimationCurveData data;
    data.keyCount = 3;
    data.times = {0, 1, 2};
    data.outputStride = 3;
    data.values = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    data.interpolations = ColladaStringArray(3);
    for (int k = 0; k < 3; k++) data.interpolations[(size_t)k] = "BEZIER";
    data.interpolationStride = 1;
    // Pairs per component (time, value): component 1's pair is at 2 and 3.
    data.inTangentStride = data.outTangentStride = 6;
    data.inTangents = {0, 0, 0, 0, 0, 0, /*key 1*/ 0, 0, 0.5, 2, 0, 0, /*key 2*/ 0, 0, 2, 0, 0, 0};
    data.outTangents = {0, 0, 0.25, 2, 0, 0, /*key 1*/ 0, 0, 1.5, 5, 0, 0, /*key 2*/ 0, 0, 9, 9, 0, 0};
    FbxAnimCurve* curve = FbxAnimCurve::Create(scene, "c");
    ASSERT_TRUE(data.FillCurve(curve, 1, 1.0));
    ASSERT_EQ(curve->KeyGetCount(), 3);
    EXPECT_EQ(curve->KeyGetValue(0), 1.0f);
    EXPECT_EQ(curve->KeyGetValue(1), 4.0f);
    EXPECT_EQ(curve->KeyGetValue(2), 7.0f);
    EXPECT_FLOAT_EQ(curve->KeyGetRightDerivative(0), 4.0f);  // (2 - 1) / 0.25
    EXPECT_FLOAT_EQ(curve->KeyGetLeftDerivative(1), 4.0f);   // (4 - 2) / (1 - 0.5)
    EXPECT_FLOAT_EQ(curve->KeyGetRightDerivative(1), 2.0f);  // (5 - 4) / 0.5
    // Key 2's in-tangent stands at its own time: no slope into it.
    EXPECT_FLOAT_EQ(curve->KeyGetLeftDerivative(2), 0.0f);
    // The last key: flat on its right whatever its out-tangent says.
    EXPECT_FLOAT_EQ(curve->KeyGetRightDerivative(2), 0.0f);
    EXPECT_FALSE(data.FillNodeMatrixCurves(FbxNode::Create(scene, "n"), FbxAnimLayer::Create(scene, "l"), 1.0));

    ColladaAnimationCurveData matrix;
    matrix.keyCount = 1;
    matrix.times = {0.5};
    matrix.outputStride = 16;
    matrix.values = {2, 0, 0, 7, 0, 2, 0, 8, 0, 0, 2, 9, 0, 0, 0, 1};
    EXPECT_FALSE(matrix.FillCurve(FbxAnimCurve::Create(scene, "m"), 0, 1.0));
    FbxNode* node = FbxNode::Create(scene, "moved");
    FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "layer");
    ASSERT_TRUE(matrix.FillNodeMatrixCurves(node, layer, 1.0));
    FbxAnimCurveNode* t = node->LclTranslation.GetCurveNode(layer);
    FbxAnimCurveNode* s = node->LclScaling.GetCurveNode(layer);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(t->GetCurve(2)->KeyGetValue(0), 9.0f);
    EXPECT_FLOAT_EQ(s->GetCurve(0)->KeyGetValue(0), 2.0f);
    EXPECT_EQ(t->GetCurve(0)->KeyGetInterpolation(0), FbxAnimCurveDef::eInterpolationLinear);
    manager->Destroy();
}

namespace {
// The file textures that reach the diffuse colour of a node's one material
// whose effect holds the parameters given (on the effect, on its profile)
// and a diffuse <texture> of the name given; image "img" is red.png.
int DiffuseTextures(const std::string& effect_params, const std::string& profile_params, const std::string& name) {
    const std::string libraries =
        "<library_images><image id=\"img\"><init_from>red.png</init_from></image></library_images>"
        "<library_effects><effect id=\"fx\">" +
        effect_params + "<profile_COMMON>" + profile_params +
        "<technique sid=\"t\"><lambert><diffuse><texture texture=\"" + name +
        "\" texcoord=\"CHANNEL0\"/></diffuse></lambert></technique></profile_COMMON></effect></library_effects>"
        "<library_materials><material id=\"m\"><instance_effect url=\"#fx\"/></material></library_materials>" +
        Triangle("0 0 1 0 2 0");
    Read r = ReadText(Document(libraries, kMaterialNode));
    EXPECT_TRUE(r.ok) << r.Error();
    FbxNode* node = r.Node("n");
    if (!node || node->GetSrcObjectCount<FbxSurfaceMaterial>() != 1) {
        ADD_FAILURE() << "no node with one material";
        return -1;
    }
    FbxProperty diffuse = node->GetSrcObject<FbxSurfaceMaterial>(0)->FindProperty("DiffuseColor");
    int textures = 0;
    for (int i = 0; i < diffuse.GetSrcObjectCount(); i++)
        if (auto* t = FbxCast<FbxFileTexture>(diffuse.GetSrcObject(i))) {
            textures++;
            EXPECT_NE(std::string(t->GetFileName()).find("red.png"), std::string::npos) << t->GetFileName();
        }
    return textures;
}
}  // namespace

// An effect's sampler and surface are looked up in its profile_COMMON; ones
// declared on the effect itself are not in scope, and the texture that names
// them is not connected.
TEST(ColladaReader, EffectParametersAreTheProfilesOwn) {
    const std::string params =
        "<newparam sid=\"surf\"><surface type=\"2D\"><init_from>img</init_from></surface></newparam>"
        "<newparam sid=\"samp\"><sampler2D><source>surf</source></sampler2D></newparam>";
    const struct {
        bool on_profile;
        int textures;
    } cases[] = {{true, 1}, {false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.on_profile ? "on the profile" : "on the effect");
        EXPECT_EQ(DiffuseTextures(c.on_profile ? "" : params, c.on_profile ? params : "", "samp"), c.textures);
    }
}

// Only the first animation library of a document is read: the channels of a
// later one animate nothing.
TEST(ColladaReader, OnlyTheFirstAnimationLibraryIsRead) {
    const std::string libraries = "<library_animations>" + Animation("a1", "box/translate.X", "0 1", "0 5", 2, 1) +
                                  "</library_animations><library_animations>" +
                                  Animation("a2", "box/translate.Y", "0 1", "0 7", 2, 1) + "</library_animations>";
    Read r = ReadText(Document(libraries, "<node id=\"box\"><translate sid=\"translate\">1 2 3</translate></node>"));
    ASSERT_TRUE(r.ok) << r.Error();
    FbxAnimLayer* layer = r.scene->GetCurrentAnimationStack()->GetLayer(0);
    FbxNode* box = r.Node("box");
    ASSERT_NE(box, nullptr);
    FbxAnimCurveNode* translation = box->LclTranslation.GetCurveNode(layer);
    ASSERT_NE(translation, nullptr);
    ASSERT_NE(translation->GetCurve(0), nullptr);
    EXPECT_FLOAT_EQ(translation->GetCurve(0)->KeyGetValue(1), 5.0f);
    EXPECT_EQ(translation->GetCurve(1), nullptr);
    EXPECT_DOUBLE_EQ(box->LclTranslation.Get()[1], 2.0);
}

// A texture names its sampler parameter, whose source names the surface
// parameter holding the image; only the image that surface names replaces
// the texture's own name, which names the image itself otherwise.
TEST(ColladaReader, TexturesFindTheirImageThroughSamplerAndSurface) {
    const struct {
        const char* what;
        std::string texture, params;
        int textures;
    } cases[] = {
        {"sampler and surface", "samp",
         "<newparam sid=\"surf\"><surface type=\"2D\"><init_from>img</init_from></surface></newparam>"
         "<newparam sid=\"samp\"><sampler2D><source>surf</source></sampler2D></newparam>",
         1},
        {"a sampler whose surface is not declared, named like the image", "img",
         "<newparam sid=\"img\"><sampler2D><source>nowhere</source></sampler2D></newparam>", 1},
        {"a sampler whose surface is not declared", "samp",
         "<newparam sid=\"samp\"><sampler2D><source>img</source></sampler2D></newparam>", 0},
        {"no sampler: the image itself", "img", "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DiffuseTextures("", c.params, c.texture), c.textures);
    }
}
