// The FBX 6 writer's models and node attributes (inside their models or as
// blocks of their own), the attribute bodies, the blend-shape targets it
// keeps inside their mesh, and skins, skeletons, subdivisions, trimmed
// surfaces and vertex cache deformers read back as written.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fbx_file_test_helpers.h"
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx6.h"
#include "fbxsdk/scene/geometry/fbxsubdiv.h"

using namespace fbxsdk;

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The scene as an FBX 6 ASCII file, in memory.
std::string AsciiOf(FbxManager& m, FbxScene* scene, FbxIOSettings* settings = nullptr,
                    const char* version = "FBX201000") {
    FbxStatus status;
    FbxWriterFbx6 writer(m, nullptr, FbxWriterFbx6::eASCII, 0, status);
    writer.SetExportVersionString(version);
    if (settings) writer.SetIOSettings(settings);
    if (!writer.FileCreateInMemory() || !writer.Write(scene) || !writer.FileClose()) {
        ADD_FAILURE() << status.GetErrorString();
        return {};
    }
    const std::vector<uint8_t> bytes = writer.TakeMemoryFile();
    return std::string(bytes.begin(), bytes.end());
}

// The block whose first line starts with the indentation and the header,
// up to its closing brace at the same indentation; empty when there is
// none.
std::string Block(const std::string& text, const std::string& header, int indent = 1) {
    const std::string tabs(indent, '\t');
    const size_t at = text.find("\n" + tabs + header);
    if (at == std::string::npos) return {};
    const size_t end = text.find("\n" + tabs + "}", at + 1);
    return text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at);
}

std::string ModelBlock(const std::string& text, const char* model) {
    return Block(text, std::string("Model: \"Model::") + model + "\"");
}

// The values of the first field of that name in the text, as numbers.
std::vector<double> Numbers(const std::string& text, const std::string& field) {
    std::vector<double> values;
    const size_t at = text.find("\t" + field + ": ");
    if (at == std::string::npos) return values;
    const size_t from = at + field.size() + 3;
    std::string line = text.substr(from, text.find('\n', from) - from);
    for (char& c : line)
        if (c == ',') c = ' ';
    std::istringstream in(line);
    for (double v; in >> v;) values.push_back(v);
    return values;
}

FbxNode* AddNode(FbxScene* scene, const char* name, FbxNodeAttribute* attribute) {
    FbxNode* node = FbxNode::Create(scene, name);
    scene->GetRootNode()->AddChild(node);
    if (attribute) node->SetNodeAttribute(attribute);
    return node;
}

// A 3 x 3 grid of control points in two rows of two quads, points at
// (x, y, 0).
FbxMesh* GridMesh(FbxScene* scene, const char* name) {
    FbxMesh* mesh = FbxMesh::Create(scene, name);
    mesh->InitControlPoints(9);
    for (int i = 0; i < 9; i++) mesh->SetControlPointAt(FbxVector4(i % 3, i / 3, 0), i);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 2; x++) {
            mesh->BeginPolygon();
            for (int c : {y * 3 + x, y * 3 + x + 1, (y + 1) * 3 + x + 1, (y + 1) * 3 + x}) mesh->AddPolygon(c);
            mesh->EndPolygon();
        }
    return mesh;
}

FbxNurbsCurve* Curve(FbxScene* scene, const char* name) {
    FbxNurbsCurve* curve = FbxNurbsCurve::Create(scene, name);
    curve->SetOrder(2);
    curve->InitControlPoints(2, FbxNurbsCurve::eOpen);
    curve->SetControlPointAt(FbxVector4(0, 0, 0, 1), 0);
    curve->SetControlPointAt(FbxVector4(1, 0, 0, 1), 1);
    double* knots = curve->GetKnotVector();
    for (int k = 0; k < curve->GetKnotCount(); k++) knots[k] = k < 2 ? 0.0 : 1.0;
    return curve;
}

TEST(WriterFbx6Models, AMeshSitsInItsModelAndACurveBesideIt) {
    fbx_file_test::Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    AddNode(scene, "Plane", GridMesh(scene, "PlaneMesh"));
    AddNode(scene, "Rail", Curve(scene, "RailCurve"));
    const std::string text = AsciiOf(*m.m, scene);
    const std::string plane = ModelBlock(text, "Plane");
    ASSERT_FALSE(plane.empty()) << text;
    EXPECT_TRUE(Has(plane, "\t\tVertices: 0,0,0,1,0,0") || Has(plane, "\t\tVertices: 0, 0, 0, 1, 0, 0")) << plane;
    EXPECT_TRUE(Has(plane, "NodeAttributeName: \"Geometry::PlaneMesh\""));
    EXPECT_FALSE(Has(text, "Geometry: \"Geometry::PlaneMesh\""));
    const std::string rail = ModelBlock(text, "Rail");
    ASSERT_FALSE(rail.empty());
    EXPECT_FALSE(Has(rail, "NurbsCurveVersion"));
    EXPECT_FALSE(Has(rail, "NodeAttributeName"));
    const std::string curve = Block(text, "Geometry: \"Geometry::RailCurve\", \"NurbsCurve\"");
    ASSERT_FALSE(curve.empty()) << text;
    EXPECT_TRUE(Has(curve, "NurbsCurveVersion: 100"));
    EXPECT_TRUE(Has(curve, "NodeAttributeName: \"Geometry::RailCurve\""));
}

// A document that is no scene writes each of its savable nodes, with the
// attribute each holds.
TEST(WriterFbx6Models, ADocumentsNodesAreModels) {
    fbx_file_test::Manager m;
    FbxDocument* document = FbxDocument::Create(m.m, "Library");
    FbxNode* kept = FbxNode::Create(document, "Kept");
    kept->SetNodeAttribute(FbxNull::Create(document, "KeptNull"));
    FbxNode::Create(document, "Unsaved")->SetObjectFlags(FbxObject::eSavable, false);
    FbxStatus status;
    FbxWriterFbx6 writer(*m.m, nullptr, FbxWriterFbx6::eASCII, 0, status);
    ASSERT_TRUE(writer.FileCreateInMemory() && writer.Write(document) && writer.FileClose()) << status.GetErrorString();
    const std::vector<uint8_t> bytes = writer.TakeMemoryFile();
    const std::string text(bytes.begin(), bytes.end());
    const std::string model = ModelBlock(text, "Kept");
    ASSERT_FALSE(model.empty()) << text;
    EXPECT_TRUE(Has(model, "\t\tTypeFlags: \"Null\"\n\t\tNodeAttributeName: \"NodeAttribute::KeptNull\"\n"));
    EXPECT_FALSE(Has(text, "Model::Unsaved"));
}

TEST(WriterFbx6Models, ShadingAndCullingByTheNodesModes) {
    const struct {
        FbxNode::EShadingMode shading;
        const char* letter;
        FbxNode::ECullingType culling;
        const char* culling_name;
    } cases[] = {{FbxNode::eHardShading, nullptr, FbxNode::eCullingOff, "CullingOff"},
                 {FbxNode::eWireFrame, "W", FbxNode::eCullingOnCCW, "CullingOnCCW"},
                 {FbxNode::eFlatShading, "F", FbxNode::eCullingOnCW, "CullingOnCW"},
                 {FbxNode::eLightShading, "Y", FbxNode::eCullingOff, "CullingOff"},
                 {FbxNode::eTextureShading, "T", FbxNode::eCullingOff, "CullingOff"},
                 {FbxNode::eFullShading, "U", FbxNode::eCullingOff, "CullingOff"}};
    for (const auto& c : cases) {
        SCOPED_TRACE((int)c.shading);
        fbx_file_test::Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        FbxNode* node = AddNode(scene, "N", FbxNull::Create(scene, "NullAttr"));
        node->SetShadingMode(c.shading);
        node->mCullingType = c.culling;
        const std::string model = ModelBlock(AsciiOf(*m.m, scene), "N");
        ASSERT_FALSE(model.empty());
        if (c.letter)
            EXPECT_TRUE(Has(model, std::string("\t\tShading: ") + c.letter + "\n")) << model;
        else
            EXPECT_FALSE(Has(model, "Shading:")) << model;
        EXPECT_TRUE(Has(model, std::string("\t\tCulling: \"") + c.culling_name + "\"\n"));
        EXPECT_TRUE(Has(model, "\t\tMultiTake: 0\n"));
    }
}

// The fields of each attribute kind inside its model, and what follows them.
TEST(WriterFbx6Models, AttributeBodiesInTheirModels) {
    fbx_file_test::Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    AddNode(scene, "NullNode", FbxNull::Create(scene, "NullAttr"));
    AddNode(scene, "MarkerNode", FbxMarker::Create(scene, "MarkerAttr"));
    AddNode(scene, "LightNode", FbxLight::Create(scene, "LightAttr"));
    FbxSkeleton* limb = FbxSkeleton::Create(scene, "LimbAttr");
    limb->SetSkeletonType(FbxSkeleton::eLimbNode);
    AddNode(scene, "LimbNode", limb);
    FbxCamera* camera = FbxCamera::Create(scene, "CameraAttr");
    camera->FindProperty("Position").Set(FbxDouble3(1, 2, 3));
    camera->FindProperty("OrthoZoom").Set(2.5);
    AddNode(scene, "CameraNode", camera);
    FbxCameraSwitcher* switcher = FbxCameraSwitcher::Create(scene, "SwitcherAttr");
    switcher->SetDefaultCameraIndex(3);
    AddNode(scene, "SwitcherNode", switcher);
    AddNode(scene, "OpticalNode", FbxOpticalReference::Create(scene, "OpticalAttr"));
    const std::string text = AsciiOf(*m.m, scene);
    const struct {
        const char* model;
        std::vector<const char*> fields;
    } cases[] = {
        {"NullNode", {"TypeFlags: \"Null\"", "NodeAttributeName: \"NodeAttribute::NullAttr\""}},
        {"MarkerNode", {"TypeFlags: \"Marker\"", "NodeAttributeName: \"NodeAttribute::MarkerAttr\""}},
        {"LightNode",
         {"TypeFlags: \"Light\"", "GeometryVersion: 124", "NodeAttributeName: \"NodeAttribute::LightAttr\""}},
        {"LimbNode", {"TypeFlags: \"Skeleton\"", "NodeAttributeName: \"NodeAttribute::LimbAttr\""}},
        {"CameraNode",
         {"TypeFlags: \"Camera\"", "GeometryVersion: 124", "Position: 1,2,3", "Up: 0,1,0", "CameraOrthoZoom: 2.5",
          "NodeAttributeName: \"NodeAttribute::CameraAttr\""}},
        {"SwitcherNode",
         {"Version: 101", "Name: \"Model::Camera Switcher\"", "CameraId: 3", "CameraName: 100",
          "NodeAttributeName: \"NodeAttribute::SwitcherAttr\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        std::string model = ModelBlock(text, c.model);
        ASSERT_FALSE(model.empty());
        // Lists with or without blanks after the commas.
        std::string compact;
        for (size_t i = 0; i < model.size(); i++)
            if (!(model[i] == ' ' && i > 0 && model[i - 1] == ',')) compact += model[i];
        size_t at = 0;
        for (const char* field : c.fields) {
            const size_t found = compact.find(std::string("\t\t") + field + "\n", at);
            ASSERT_NE(found, std::string::npos) << field << "\n" << model;
            at = found;
        }
    }
    // An optical reference has no fields at all, not even its name.
    const std::string optical = ModelBlock(text, "OpticalNode");
    ASSERT_FALSE(optical.empty());
    EXPECT_FALSE(Has(optical, "TypeFlags"));
    EXPECT_FALSE(Has(optical, "NodeAttributeName"));
}

TEST(WriterFbx6Models, AttributesWithoutNodeAreBlocksOfTheirOwn) {
    fbx_file_test::Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxCamera::Create(scene, "LooseCamera");
    GridMesh(scene, "LooseMesh");
    FbxSkeleton::Create(scene, "LooseBone");
    const std::string text = AsciiOf(*m.m, scene);
    const std::string camera = Block(text, "NodeAttribute: \"NodeAttribute::LooseCamera\", \"Camera\"");
    ASSERT_FALSE(camera.empty()) << text;
    // A camera without a node writes none of its fields, only its name.
    EXPECT_TRUE(Has(camera, "Properties60:"));
    EXPECT_FALSE(Has(camera, "GeometryVersion"));
    EXPECT_FALSE(Has(camera, "TypeFlags"));
    EXPECT_TRUE(Has(camera, "\t\tNodeAttributeName: \"NodeAttribute::LooseCamera\"\n"));
    // A skeleton without a node likewise.
    const std::string bone = Block(text, "NodeAttribute: \"NodeAttribute::LooseBone\", \"Root\"");
    ASSERT_FALSE(bone.empty()) << text;
    EXPECT_FALSE(Has(bone, "TypeFlags"));
    const std::string mesh = Block(text, "Geometry: \"Geometry::LooseMesh\", \"Mesh\"");
    ASSERT_FALSE(mesh.empty()) << text;
    EXPECT_TRUE(Has(mesh, "PolygonVertexIndex:"));
}

TEST(WriterFbx6Models, WithoutModelBodiesAMeshIsANullAndACameraKeepsItsBody) {
    fbx_file_test::Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    AddNode(scene, "Plane", GridMesh(scene, "PlaneMesh"));
    AddNode(scene, "Eye", FbxCamera::Create(scene, "EyeCamera"));
    FbxIOSettings settings;
    settings.SetBoolProp("Export|AdvOptGrp|Fbx|Model", false);
    const std::string text = AsciiOf(*m.m, scene, &settings);
    const std::string plane = ModelBlock(text, "Plane");
    ASSERT_FALSE(plane.empty());
    EXPECT_TRUE(Has(plane, "\t\tTypeFlags: \"Null\"\n")) << plane;
    EXPECT_FALSE(Has(plane, "NodeAttributeName"));
    EXPECT_FALSE(Has(plane, "Vertices"));
    const std::string eye = ModelBlock(text, "Eye");
    EXPECT_TRUE(Has(eye, "\t\tTypeFlags: \"Camera\"\n")) << eye;
    EXPECT_TRUE(Has(eye, "CameraOrthoZoom"));
    EXPECT_TRUE(Has(eye, "NodeAttributeName: \"NodeAttribute::EyeCamera\""));
}

// A scene of two nodes, "Instance" an instance of "Original" that holds the
// original's place and a scaling of its own; the instance is made first
// when asked.
FbxScene* InstanceScene(FbxManager& manager, bool instance_first) {
    FbxScene* scene = FbxScene::Create(&manager, "s");
    FbxNode* instance = instance_first ? AddNode(scene, "Instance", nullptr) : nullptr;
    FbxNode* original = AddNode(scene, "Original", nullptr);
    if (!instance) instance = AddNode(scene, "Instance", nullptr);
    original->LclTranslation.Set(FbxDouble3(1, 2, 3));
    instance->LclTranslation.Set(FbxDouble3(1, 2, 3));
    instance->LclScaling.Set(FbxDouble3(2, 2, 2));
    EXPECT_TRUE(instance->SetReferenceTo(original));
    return scene;
}

TEST(WriterFbx6Models, AnInstanceLeavesOutWhatItHoldsAsItsOriginal) {
    fbx_file_test::Manager m;
    const std::string text = AsciiOf(*m.m, InstanceScene(*m.m, false));
    const std::string first = ModelBlock(text, "Original");
    const std::string second = ModelBlock(text, "Instance");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_TRUE(Has(first, "Property: \"Lcl Translation\""));
    EXPECT_TRUE(Has(first, "Property: \"Lcl Scaling\""));
    EXPECT_FALSE(Has(second, "Property: \"Lcl Translation\"")) << second;
    EXPECT_FALSE(Has(second, "Property: \"Visibility\""));
    EXPECT_TRUE(Has(second, "Property: \"Lcl Scaling\""));
    // The reader takes what is left out from the original.
    const std::string path = testing::TempDir() + "/fbx6_instance.fbx";
    std::ofstream(path, std::ios::binary) << text;
    std::string error;
    FbxScene* back = fbx_file_test::ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    FbxNode* read = nullptr;
    for (int i = 0; i < back->GetNodeCount(); i++)
        if (!std::strcmp(back->GetNode(i)->GetName(), "Instance")) read = back->GetNode(i);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->LclTranslation.Get(), FbxDouble3(1, 2, 3));
    EXPECT_EQ(read->LclScaling.Get(), FbxDouble3(2, 2, 2));
}

// Models come in the scene's order, an instance before its original when
// the scene has it so; the reader still takes what the instance leaves out
// from the original and links the two.
TEST(WriterFbx6Models, AnInstanceBeforeItsOriginalReadsBackFromIt) {
    fbx_file_test::Manager m;
    const std::string text = AsciiOf(*m.m, InstanceScene(*m.m, true));
    const size_t first = text.find("Model: \"Model::Instance\""), second = text.find("Model: \"Model::Original\"");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_FALSE(Has(ModelBlock(text, "Instance"), "Property: \"Lcl Translation\""));
    const std::string path = testing::TempDir() + "/fbx6_instance_first.fbx";
    std::ofstream(path, std::ios::binary) << text;
    std::string error;
    FbxScene* back = fbx_file_test::ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    FbxNode* read = back->FindNodeByName("Instance");
    FbxNode* read_original = back->FindNodeByName("Original");
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read_original, nullptr);
    EXPECT_EQ(read->GetReferenceTo(), read_original);
    EXPECT_EQ(read->LclTranslation.Get(), FbxDouble3(1, 2, 3));
    EXPECT_EQ(read->LclScaling.Get(), FbxDouble3(2, 2, 2));
    EXPECT_EQ(read_original->LclScaling.Get(), FbxDouble3(1, 1, 1));
}

// A binary file holds the rig's precomputed file, read back beside it; a
// text file names it only.
TEST(WriterFbx6Models, AStereoRigEmbedsItsPrecomputedFileInBinaryFiles) {
    namespace fs = std::filesystem;
    for (const fbx_file_test::File_Layout& l :
         {fbx_file_test::File_Layout{"binary", 0, "FBX201000", true}, {"ascii", 1, "FBX201000", true}}) {
        SCOPED_TRACE(l.name);
        const fs::path dir = fs::path(testing::TempDir()) / (std::string("stereo6_") + l.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string precomp = (dir / "rig.precomp").string();
        std::ofstream(precomp, std::ios::binary) << "precomputed rig";
        fbx_file_test::Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        FbxCameraStereo* rig = FbxCameraStereo::Create(scene, "Rig");
        rig->PrecompFileName.Set(FbxString(precomp.c_str()));
        rig->RelativePrecompFileName.Set(FbxString("rig.precomp"));
        AddNode(scene, "RigNode", rig);
        FbxIOSettings settings;
        settings.SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", true);
        const std::string file = (dir / "scene.fbx").string();
        FbxStatus status;
        FbxWriterFbx6 writer(*m.m, nullptr, l.format ? FbxWriterFbx6::eASCII : FbxWriterFbx6::eBINARY, 0, status);
        writer.SetExportVersionString(l.version);
        writer.SetIOSettings(&settings);
        ASSERT_TRUE(writer.FileCreate(file.c_str()) && writer.Write(scene) && writer.FileClose())
            << status.GetErrorString();
        fs::remove(precomp);
        if (l.format) {
            const std::string text = fbx_file_test::FileText(file);
            EXPECT_FALSE(Has(text, "PrecompFileContent"));
            EXPECT_TRUE(Has(ModelBlock(text, "RigNode"), "\t\tTypeFlags: \"CameraStereo\"\n\t\tVersion: 100\n"));
            continue;
        }
        std::string error;
        FbxScene* back = fbx_file_test::ReadScene(m.m, file, &error);
        ASSERT_NE(back, nullptr) << error;
        EXPECT_EQ(fbx_file_test::FileText((dir / "scene.fbm" / "rig.precomp").string()), "precomputed rig");
    }
}

// --- blend-shape targets -----------------------------------------------------------

// A mesh with normals (0, 0, 1) at each control point (or each polygon
// vertex), a pivot scaling by 2 and moving by (10, 0, 0), and one target.
struct ShapeScene {
    FbxScene* scene;
    FbxMesh* mesh;
    FbxShape* shape;
};

ShapeScene MakeShapeScene(FbxManager* m, FbxLayerElement::EMappingMode mapping, int shape_points,
                          bool normals_on_mesh = true) {
    FbxScene* scene = FbxScene::Create(m, "s");
    FbxMesh* mesh = GridMesh(scene, "Face");
    FbxAMatrix pivot;
    pivot.SetTRS(FbxVector4(10, 0, 0), FbxVector4(0, 0, 0), FbxVector4(2, 2, 2));
    mesh->SetPivot(pivot);
    if (normals_on_mesh) {
        FbxLayerElementNormal* normals = mesh->CreateElementNormal();
        normals->SetMappingMode(mapping);
        const int items = mapping == FbxLayerElement::eByControlPoint ? 9 : mesh->GetPolygonVertexCount();
        for (int i = 0; i < items; i++) normals->GetDirectArray().Add(FbxVector4(0, 0, 1));
    }
    AddNode(scene, "FaceNode", mesh);
    FbxBlendShape* blend = FbxBlendShape::Create(scene, "Blend");
    mesh->AddDeformer(blend);
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(scene, "Channel");
    blend->AddBlendShapeChannel(channel);
    FbxShape* shape = FbxShape::Create(scene, "Smile");
    shape->InitControlPoints(shape_points);
    for (int i = 0; i < shape_points; i++) shape->SetControlPointAt(mesh->GetControlPointAt(i % 9), i);
    channel->AddTargetShape(shape);
    return {scene, mesh, shape};
}

// Normals on the shape as on its base, one item changed.
void GiveShapeNormals(FbxShape* shape, FbxLayerElement::EMappingMode mapping, int items, int changed,
                      FbxLayerElement::EReferenceMode reference = FbxLayerElement::eDirect) {
    FbxLayerElementNormal* normals = shape->CreateElementNormal();
    normals->SetMappingMode(mapping);
    normals->SetReferenceMode(reference);
    normals->GetDirectArray().Clear();
    for (int i = 0; i < items; i++)
        normals->GetDirectArray().Add(i == changed ? FbxVector4(0, 1, 1) : FbxVector4(0, 0, 1));
    if (reference != FbxLayerElement::eDirect)
        for (int i = 0; i < items; i++) normals->GetIndexArray().Add(i);
}

std::string ShapeBlock(FbxManager* m, FbxScene* scene) {
    const std::string text = AsciiOf(*m, scene);
    return Block(text, "Shape: \"Smile\"", 2);
}

TEST(WriterFbx6Shapes, AnUnchangedShapeListsPointZeroWithItsNormalDifference) {
    fbx_file_test::Manager m;
    ShapeScene s = MakeShapeScene(m.m, FbxLayerElement::eByControlPoint, 9);
    GiveShapeNormals(s.shape, FbxLayerElement::eByControlPoint, 9, 0);
    const std::string shape = ShapeBlock(m.m, s.scene);
    ASSERT_FALSE(shape.empty());
    EXPECT_EQ(Numbers(shape, "Indexes"), std::vector<double>({0}));
    EXPECT_EQ(Numbers(shape, "Vertices"), std::vector<double>({0, 0, 0}));
    // Through the pivot's scaling by 2.
    EXPECT_EQ(Numbers(shape, "Normals"), std::vector<double>({0, 2, 0}));
}

TEST(WriterFbx6Shapes, MovedPointsGiveTheirOffsetsThroughThePivot) {
    fbx_file_test::Manager m;
    ShapeScene s = MakeShapeScene(m.m, FbxLayerElement::eByControlPoint, 9);
    s.shape->SetControlPointAt(FbxVector4(0, 1, 1), 3);
    s.shape->SetControlPointAt(FbxVector4(1, 3, 0), 7);
    GiveShapeNormals(s.shape, FbxLayerElement::eByControlPoint, 9, 7);
    const std::string shape = ShapeBlock(m.m, s.scene);
    EXPECT_EQ(Numbers(shape, "Indexes"), std::vector<double>({3, 7}));
    EXPECT_EQ(Numbers(shape, "Vertices"), std::vector<double>({0, 0, 2, 0, 2, 0}));
    EXPECT_EQ(Numbers(shape, "Normals"), std::vector<double>({0, 0, 0, 0, 2, 0}));
    // Written again, the same block: the shape is as it was.
    EXPECT_EQ(ShapeBlock(m.m, s.scene), shape);
    EXPECT_EQ(s.shape->GetControlPointAt(7), FbxVector4(1, 3, 0));
    EXPECT_EQ(s.shape->GetLayer(0)->GetNormals()->GetDirectArray().GetAt(7), FbxVector4(0, 1, 1));
}

TEST(WriterFbx6Shapes, NormalsComparedOnlyWhenBothKeepThemAlike) {
    const struct {
        const char* name;
        FbxLayerElement::EMappingMode base_mapping, shape_mapping;
        FbxLayerElement::EReferenceMode shape_reference;
        int shape_items;
        std::vector<double> normals;
    } cases[] = {
        // By polygon vertex: point 4 is first used by polygon vertex 2.
        {"by polygon vertex",
         FbxLayerElement::eByPolygonVertex,
         FbxLayerElement::eByPolygonVertex,
         FbxLayerElement::eDirect,
         16,
         {0, 2, 0}},
        {"other mapping",
         FbxLayerElement::eByControlPoint,
         FbxLayerElement::eByPolygonVertex,
         FbxLayerElement::eDirect,
         9,
         {0, 0, 0}},
        {"other reference",
         FbxLayerElement::eByControlPoint,
         FbxLayerElement::eByControlPoint,
         FbxLayerElement::eIndexToDirect,
         9,
         {0, 0, 0}},
        {"other count",
         FbxLayerElement::eByControlPoint,
         FbxLayerElement::eByControlPoint,
         FbxLayerElement::eDirect,
         8,
         {0, 0, 0}},
        {"by polygon",
         FbxLayerElement::eByPolygon,
         FbxLayerElement::eByPolygon,
         FbxLayerElement::eDirect,
         4,
         {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fbx_file_test::Manager m;
        ShapeScene s = MakeShapeScene(m.m, c.base_mapping, 9);
        if (c.base_mapping == FbxLayerElement::eByPolygon) {
            FbxLayerElementNormal* base = s.mesh->GetLayer(0)->GetNormals();
            base->GetDirectArray().Clear();
            for (int i = 0; i < 4; i++) base->GetDirectArray().Add(FbxVector4(0, 0, 1));
        }
        s.shape->SetControlPointAt(FbxVector4(1, 1, 5), 4);
        GiveShapeNormals(s.shape, c.shape_mapping, c.shape_items, 2, c.shape_reference);
        const std::string shape = ShapeBlock(m.m, s.scene);
        EXPECT_EQ(Numbers(shape, "Indexes"), std::vector<double>({4}));
        EXPECT_EQ(Numbers(shape, "Normals"), c.normals);
    }
}

TEST(WriterFbx6Shapes, AShapeOfAnotherPointCountListsPointZero) {
    fbx_file_test::Manager m;
    ShapeScene s = MakeShapeScene(m.m, FbxLayerElement::eByControlPoint, 5);
    s.shape->SetControlPointAt(FbxVector4(7, 7, 7), 2);
    const std::string shape = ShapeBlock(m.m, s.scene);
    ASSERT_FALSE(shape.empty());
    EXPECT_EQ(Numbers(shape, "Indexes"), std::vector<double>({0}));
    EXPECT_EQ(Numbers(shape, "Vertices"), std::vector<double>({0, 0, 0}));
    EXPECT_EQ(Numbers(shape, "Normals"), std::vector<double>({0, 0, 0}));
}

TEST(WriterFbx6Shapes, AMeshWithoutNormalsGivesNoNormals) {
    fbx_file_test::Manager m;
    ShapeScene s = MakeShapeScene(m.m, FbxLayerElement::eByControlPoint, 9, false);
    s.shape->SetControlPointAt(FbxVector4(0, 0, 1), 0);
    const std::string shape = ShapeBlock(m.m, s.scene);
    ASSERT_FALSE(shape.empty());
    EXPECT_EQ(Numbers(shape, "Vertices"), std::vector<double>({0, 0, 2}));
    EXPECT_FALSE(Has(shape, "Normals"));
}

// --- read back -----------------------------------------------------------------------

FbxNode* FindNode(FbxScene* scene, const char* name) {
    for (int i = 0; i < scene->GetNodeCount(); i++)
        if (std::string(scene->GetNode(i)->GetName()) == name) return scene->GetNode(i);
    return nullptr;
}

TEST(WriterFbx6Models, SkinsShapesSkeletonsSubdivisionsAndTrimsReadBack) {
    const fbx_file_test::File_Layout layouts[] = {
        {"ascii", 1, "FBX201000", true}, {"binary", 0, "FBX201000", true}, {"ascii_v7", 1, "FBX200900v7", true}};
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.name);
        fbx_file_test::Manager m;
        ShapeScene s = MakeShapeScene(m.m, FbxLayerElement::eByControlPoint, 9);
        FbxScene* scene = s.scene;
        s.shape->SetControlPointAt(FbxVector4(2, 2, 4), 8);
        FbxSkeleton* bone = FbxSkeleton::Create(scene, "Bone");
        bone->SetSkeletonType(FbxSkeleton::eLimbNode);
        FbxNode* bone_node = AddNode(scene, "BoneNode", bone);
        FbxSkin* skin = FbxSkin::Create(scene, "Skin");
        skin->SetDeformAccuracy(42.5);
        FbxCluster* cluster = FbxCluster::Create(scene, "Cluster");
        cluster->SetLink(bone_node);
        cluster->AddControlPointIndex(4, 0.75);
        skin->AddCluster(cluster);
        s.mesh->AddDeformer(skin);
        FbxCache* cache = FbxCache::Create(scene, "Cache");
        cache->SetCacheFileName("c.pc2", "/nowhere/c.pc2");
        FbxVertexCacheDeformer* deformer = FbxVertexCacheDeformer::Create(scene, "CacheDeformer");
        deformer->Channel.Set("points");
        deformer->SetCache(cache);
        s.mesh->AddDeformer(deformer);
        FbxSubDiv* subdiv = FbxSubDiv::Create(scene, "Subdiv");
        subdiv->InitSubdivLevel(2);
        subdiv->SetCurrentLevel(1);
        subdiv->SetSmoothness(2);
        FbxNode* cage = AddNode(scene, "Cage", subdiv);
        FbxMesh* base = GridMesh(scene, "CageBase");
        FbxMesh* finest = GridMesh(scene, "CageFinest");
        cage->AddNodeAttribute(base);
        cage->AddNodeAttribute(finest);
        subdiv->SetBaseMesh(base);
        subdiv->SetFinestMesh(finest);
        FbxTrimNurbsSurface* trim = FbxTrimNurbsSurface::Create(scene, "Trim");
        FbxNurbsSurface* surface = FbxNurbsSurface::Create(scene, "Surface");
        surface->SetOrder(2, 2);
        surface->InitControlPoints(2, FbxNurbsSurface::eOpen, 2, FbxNurbsSurface::eOpen);
        for (int i = 0; i < 4; i++) surface->SetControlPointAt(FbxVector4(i % 2, i / 2, 0, 1), i);
        for (double* knots : {surface->GetUKnotVector(), surface->GetVKnotVector()})
            for (int k = 0; k < 4; k++) knots[k] = k < 2 ? 0.0 : 1.0;
        trim->SetNurbsSurface(surface);
        trim->SetFlipNormals(true);
        FbxBoundary* boundary = FbxBoundary::Create(scene, "Boundary");
        boundary->AddCurve(Curve(scene, "BoundaryCurve"));
        trim->AddBoundary(boundary);
        trim->RebuildRegions();
        AddNode(scene, "TrimNode", trim);

        const std::string path = testing::TempDir() + "/fbx6_models_" + l.name + ".fbx";
        std::string error;
        FbxScene* back = fbx_file_test::WriteAndReadBack(m.m, scene, l, path, &error);
        ASSERT_NE(back, nullptr) << error;

        FbxNode* face = FindNode(back, "FaceNode");
        ASSERT_NE(face, nullptr);
        auto* mesh = FbxCast<FbxMesh>(face->GetNodeAttribute());
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetControlPointsCount(), 9);
        ASSERT_EQ(mesh->GetDeformerCount(FbxDeformer::eBlendShape), 1);
        auto* blend = FbxCast<FbxBlendShape>(mesh->GetDeformer(0, FbxDeformer::eBlendShape));
        ASSERT_EQ(blend->GetBlendShapeChannelCount(), 1);
        FbxShape* shape = blend->GetBlendShapeChannel(0)->GetTargetShape(0);
        ASSERT_NE(shape, nullptr);
        ASSERT_EQ(shape->GetControlPointsCount(), 9);
        // The pivot is the file's: the offset read is the one written.
        const FbxVector4 moved = shape->GetControlPointAt(8) - mesh->GetControlPointAt(8);
        EXPECT_EQ(moved, FbxVector4(0, 0, 8, 0));
        EXPECT_EQ(shape->GetControlPointAt(0), mesh->GetControlPointAt(0));

        ASSERT_EQ(mesh->GetDeformerCount(FbxDeformer::eSkin), 1);
        auto* skin_back = FbxCast<FbxSkin>(mesh->GetDeformer(0, FbxDeformer::eSkin));
        EXPECT_DOUBLE_EQ(skin_back->GetDeformAccuracy(), 42.5);
        ASSERT_EQ(skin_back->GetClusterCount(), 1);
        FbxCluster* cluster_back = skin_back->GetCluster(0);
        ASSERT_EQ(cluster_back->GetControlPointIndicesCount(), 1);
        EXPECT_EQ(cluster_back->GetControlPointIndices()[0], 4);
        ASSERT_NE(cluster_back->GetLink(), nullptr);
        EXPECT_STREQ(cluster_back->GetLink()->GetName(), "BoneNode");
        ASSERT_EQ(mesh->GetDeformerCount(FbxDeformer::eVertexCache), 1);
        auto* deformer_back = FbxCast<FbxVertexCacheDeformer>(mesh->GetDeformer(0, FbxDeformer::eVertexCache));
        EXPECT_STREQ(deformer_back->Channel.Get().Buffer(), "points");
        EXPECT_NE(deformer_back->GetCache(), nullptr);

        auto* bone_back = FbxCast<FbxSkeleton>(FindNode(back, "BoneNode")->GetNodeAttribute());
        ASSERT_NE(bone_back, nullptr);
        EXPECT_EQ(bone_back->GetSkeletonType(), FbxSkeleton::eLimbNode);
        EXPECT_STREQ(bone_back->GetName(), "Bone");

        FbxNode* cage_back = FindNode(back, "Cage");
        ASSERT_NE(cage_back, nullptr);
        FbxSubDiv* subdiv_back = cage_back->GetSubdiv();
        ASSERT_NE(subdiv_back, nullptr);
        EXPECT_EQ(subdiv_back->GetLevelCount(), 2);
        EXPECT_EQ(subdiv_back->GetCurrentLevel(), 1);
        EXPECT_EQ(subdiv_back->GetSmoothness(), 2);
        ASSERT_NE(subdiv_back->GetBaseMesh(), nullptr);
        EXPECT_STREQ(subdiv_back->GetBaseMesh()->GetName(), "CageBase");

        auto* trim_back = FbxCast<FbxTrimNurbsSurface>(FindNode(back, "TrimNode")->GetNodeAttribute());
        ASSERT_NE(trim_back, nullptr);
        EXPECT_TRUE(trim_back->GetFlipNormals());
        ASSERT_NE(trim_back->GetNurbsSurface(), nullptr);
        EXPECT_EQ(trim_back->GetNurbsSurface()->GetControlPointsCount(), 4);
        ASSERT_EQ(trim_back->GetBoundaryCount(0), 1);
        EXPECT_EQ(trim_back->GetBoundary(0, 0)->GetCurveCount(), 1);
    }
}

// Pivots given through the node's setters live in its pivot set, not yet in
// its properties: the file still carries them.
TEST(WriterFbx6Models, PivotsGivenThroughTheSettersReadBack) {
    const fbx_file_test::File_Layout layouts[] = {{"ascii", 1, "FBX201000", true},
                                                  {"binary", 0, "FBX201000", true},
                                                  {"v7_ascii", 1, "FBX201100", false},
                                                  {"v7_binary", 0, "FBX201100", false}};
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.name);
        fbx_file_test::Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "Scene");
        FbxNode* node = AddNode(scene, "Pivoted", FbxNull::Create(scene, "PivotedNull"));
        node->SetRotationPivot(FbxNode::eSourcePivot, FbxVector4(1, 2, 3));
        node->SetScalingOffset(FbxNode::eSourcePivot, FbxVector4(-4, 5, 0));
        node->SetPreRotation(FbxNode::eSourcePivot, FbxVector4(0, 30, 0));
        node->SetRotationOrder(FbxNode::eSourcePivot, eEulerZYX);
        node->SetGeometricTranslation(FbxNode::eSourcePivot, FbxVector4(0, 0, 7));

        const std::string path = testing::TempDir() + "/fbx6_pivots_" + l.name + ".fbx";
        std::string error;
        FbxScene* back = fbx_file_test::WriteAndReadBack(m.m, scene, l, path, &error);
        ASSERT_NE(back, nullptr) << error;
        FbxNode* read = FindNode(back, "Pivoted");
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->RotationPivot.Get(), FbxDouble3(1, 2, 3));
        EXPECT_EQ(read->ScalingOffset.Get(), FbxDouble3(-4, 5, 0));
        EXPECT_EQ(read->PreRotation.Get(), FbxDouble3(0, 30, 0));
        EXPECT_EQ(read->RotationOrder.Get(), (int)eEulerZYX);
        EXPECT_EQ(read->GeometricTranslation.Get(), FbxDouble3(0, 0, 7));
        EXPECT_EQ(read->GetRotationPivot(FbxNode::eSourcePivot), FbxVector4(1, 2, 3));
        // No limit was given: the scaling maximum keeps its default.
        EXPECT_EQ(read->ScalingMax.Get(), FbxDouble3(1, 1, 1));
    }
}

// A geometry of a kind the writer has no body for is a "Geometry" block
// holding its properties: it reads back with them on its node.
TEST(WriterFbx6Models, AGeometryOfNoKnownKindReadsBackWithItsProperties) {
    for (const int format : {1, 0}) {
        SCOPED_TRACE(format ? "ascii" : "binary");
        fbx_file_test::Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "Scene");
        FbxProceduralGeometry* procedural = FbxProceduralGeometry::Create(scene, "Proc");
        FbxProperty density = FbxProperty::Create(procedural, FbxDoubleDT(), "Density");
        density.ModifyFlag(FbxPropertyFlags::eUserDefined, true);
        density.Set(4.5);
        AddNode(scene, "ProcNode", procedural);
        if (format) {
            EXPECT_TRUE(Has(AsciiOf(*m.m, scene), "\tGeometry: \"Geometry::Proc\""));
        }

        const fbx_file_test::File_Layout l = {"fbx6", format, "FBX201000", true};
        const std::string path = testing::TempDir() + "/fbx6_procedural_" + std::to_string(format) + ".fbx";
        std::string error;
        FbxScene* back = fbx_file_test::WriteAndReadBack(m.m, scene, l, path, &error);
        ASSERT_NE(back, nullptr) << error;
        FbxNode* node = FindNode(back, "ProcNode");
        ASSERT_NE(node, nullptr);
        FbxNodeAttribute* attribute = node->GetNodeAttribute();
        ASSERT_NE(attribute, nullptr);
        EXPECT_STREQ(attribute->GetName(), "Proc");
        const FbxProperty read = attribute->FindProperty("Density");
        ASSERT_TRUE(read.IsValid());
        EXPECT_DOUBLE_EQ(read.Get<double>(), 4.5);
    }
}

}  // namespace
