// Every take (animation stack) of a file becomes one animation record, and
// every animated node, camera and skeleton carries one track per take,
// sampled over that take's own span.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bridge_test_helpers.h"

using bridge_test::Fixture;
using bridge_test::Imported;
using bridge_test::ReadBytes;
using namespace fbxsdk;

namespace {

struct Take {
    const char* name;
    double beg, end;  // seconds
    double x_end;     // where the take leaves the node along x, metres
};

FbxTime Sec(double s) {
    FbxTime t;
    t.SetSecondDouble(s);
    return t;
}

// A triangle node moved along x by each take from 0 at its start to x_end
// at its end (file units: centimetres), written by our own exporter.
std::string OwnWriterFile(const std::vector<Take>& takes) {
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "takes");
    scene->GetGlobalSettings().SetTimeMode(FbxTime::eFrames24);
    FbxNode* node = FbxNode::Create(scene, "Mover");
    scene->GetRootNode()->AddChild(node);
    FbxMesh* mesh = FbxMesh::Create(scene, "Tri");
    node->SetNodeAttribute(mesh);
    mesh->InitControlPoints(3);
    mesh->SetControlPointAt(FbxVector4(0, 0, 0), 0);
    mesh->SetControlPointAt(FbxVector4(1, 0, 0), 1);
    mesh->SetControlPointAt(FbxVector4(0, 1, 0), 2);
    mesh->BeginPolygon();
    for (int k = 0; k < 3; k++) mesh->AddPolygon(k);
    mesh->EndPolygon();
    for (const Take& take : takes) {
        FbxAnimStack* stack = FbxAnimStack::Create(scene, take.name);
        FbxAnimLayer* layer = FbxAnimLayer::Create(stack, "Base Layer");
        stack->SetLocalTimeSpan(FbxTimeSpan(Sec(take.beg), Sec(take.end)));
        FbxAnimCurveNode* cn = node->LclTranslation.GetCurveNode(layer, true);
        FbxAnimCurve* x = cn->CreateCurve(cn->GetName(), 0U);
        x->KeySet(x->KeyAdd(Sec(take.beg)), Sec(take.beg), 0.0f, FbxAnimCurveDef::eInterpolationLinear);
        x->KeySet(x->KeyAdd(Sec(take.end)), Sec(take.end), float(100 * take.x_end),
                  FbxAnimCurveDef::eInterpolationLinear);
    }
    scene->SetCurrentAnimationStack(scene->GetSrcObject<FbxAnimStack>(0));
    const std::string path = testing::TempDir() + "own_takes.fbx";
    FbxExporter* exporter = FbxExporter::Create(manager, "");
    const bool written = exporter->Initialize(path.c_str()) && exporter->Export(scene);
    exporter->Destroy();
    manager->Destroy();
    std::string bytes = written ? ReadBytes(path) : std::string();
    std::remove(path.c_str());
    return bytes;
}

// The Blender files' takes (make_blender_takes_fbx.py): take i runs from
// frame 1 to frame 10 + 5 i at 24 frames a second and ends at x = i + 1;
// Blender's exporter puts frame 1 at time 0.
std::vector<Take> BlenderTakes(int count) {
    static const char* names[] = {"Mover|Take0", "Mover|Take1", "Mover|Take2"};
    std::vector<Take> takes;
    for (int i = 0; i < count; i++) takes.push_back({names[i], 0, (9 + 5 * i) / 24.0, i + 1.0});
    return takes;
}

}  // namespace

TEST(FbxBridgeTakes, EveryTakeBecomesAnAnimationWithItsFrameRange) {
    struct Case {
        const char* label;
        std::string bytes;
        std::vector<Take> takes;
    };
    const std::vector<Take> own2 = {{"Walk", 0, 1, 2}, {"Run", 0.5, 1.5, 3}};
    const std::vector<Take> own3 = {{"Walk", 0, 1, 2}, {"Run", 0.5, 1.5, 3}, {"Jump", 0, 2, -1}};
    const Case cases[] = {
        {"Blender, 2 takes", ReadBytes(Fixture("blender_takes_2.fbx")), BlenderTakes(2)},
        {"Blender, 3 takes", ReadBytes(Fixture("blender_takes_3.fbx")), BlenderTakes(3)},
        {"own writer, 2 takes", OwnWriterFile(own2), own2},
        {"own writer, 3 takes", OwnWriterFile(own3), own3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_FALSE(c.bytes.empty());
        Imported in(c.bytes);
        ASSERT_NE(in.r.scene, nullptr) << in.r.error;
        const kam::FBX_Scene& s = *in.r.scene;
        ASSERT_EQ(s.animations.count, c.takes.size());
        ASSERT_EQ(s.models.count, 1u);
        ASSERT_EQ(s.models.data[0].meshes.count, 1u);
        const kam::FBX_Mesh& mesh = s.models.data[0].meshes.data[0];
        ASSERT_EQ(mesh.keyframe_animations.count, c.takes.size());
        for (size_t k = 0; k < c.takes.size(); k++) {
            SCOPED_TRACE(c.takes[k].name);
            const kam::FBX_Animation& a = s.animations.data[k];
            EXPECT_EQ(std::string(a.name.data, a.name.length), c.takes[k].name);
            EXPECT_FLOAT_EQ(a.frame_rate, 24);
            EXPECT_NEAR(a.time_range.beg, c.takes[k].beg, 1e-5);
            EXPECT_NEAR(a.time_range.end, c.takes[k].end, 1e-5);
            EXPECT_NEAR(a.duration, c.takes[k].end - c.takes[k].beg, 1e-5);
            const uint32_t frames = uint32_t(std::lround((c.takes[k].end - c.takes[k].beg) * 24)) + 1;
            EXPECT_EQ(a.frame_count, frames);
            // The mesh's track of this take: its frames from the start of
            // the take's span to its end.
            const kam::FBX_Keyframe_Animation& track = mesh.keyframe_animations.data[k];
            EXPECT_EQ(track.id, k);
            ASSERT_EQ(track.frames.count, frames);
            EXPECT_NEAR(track.frames.data[0].translation.v[0], 0, 1e-4);
            EXPECT_NEAR(track.frames.data[frames - 1].translation.v[0], c.takes[k].x_end, 1e-4);
            const double half = (c.takes[k].x_end) * double((frames - 1) / 2) / double(frames - 1);
            EXPECT_NEAR(track.frames.data[(frames - 1) / 2].translation.v[0], half, 1e-3);
        }
    }
}

namespace {

// A take of one second whose one curve on the quad's translation has its
// keys at 100 s and 200 s, and a second curve node "Early", its curve's
// keys inside the take, connected as given.
std::string TakeWithASecondCurveNode(const std::string& second_node_links) {
    auto curve = [](int id, const char* times) {
        return "\tAnimationCurve: " + std::to_string(id) +
               ", \"AnimCurve::\", \"\" {\n\t\tDefault: 0\n\t\tKeyVer: 4009\n\t\tKeyTime: *2 {\n\t\t\ta: " + times +
               "\n\t\t}\n\t\tKeyValueFloat: *2 {\n\t\t\ta: 0,1\n\t\t}\n\t\tKeyAttrFlags: *1 {\n\t\t\ta: 8452\n\t\t}\n"
               "\t\tKeyAttrDataFloat: *4 {\n\t\t\ta: 0,0,0,0\n\t\t}\n\t\tKeyAttrRefCount: *1 {\n\t\t\ta: "
               "2\n\t\t}\n\t}\n";
    };
    return "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
           "Objects:  {\n\tGeometry: 10, \"Geometry::Quad\", \"Mesh\" {\n"
           "\t\tVertices: *12 {\n\t\t\ta: 0,0,0,1,0,0,1,1,0,0,1,0\n\t\t}\n"
           "\t\tPolygonVertexIndex: *4 {\n\t\t\ta: 0,1,2,-4\n\t\t}\n\t}\n"
           "\tModel: 20, \"Model::Quad\", \"Mesh\" {\n\t}\n"
           "\tAnimationStack: 30, \"AnimStack::Move\", \"\" {\n\t\tProperties70:  {\n"
           "\t\t\tP: \"LocalStart\", \"KTime\", \"Time\", \"\",0\n"
           "\t\t\tP: \"LocalStop\", \"KTime\", \"Time\", \"\",46186158000\n\t\t}\n\t}\n"
           "\tAnimationLayer: 31, \"AnimLayer::Base\", \"\" {\n\t}\n"
           "\tAnimationCurveNode: 40, \"AnimCurveNode::T\", \"\" {\n\t\tProperties70:  {\n"
           "\t\t\tP: \"d|X\", \"Number\", \"\", \"A\",0\n\t\t}\n\t}\n"
           "\tAnimationCurveNode: 41, \"AnimCurveNode::Late\", \"\" {\n\t\tProperties70:  {\n"
           "\t\t\tP: \"d|X\", \"Number\", \"\", \"A\",0\n\t\t}\n\t}\n" +
           curve(50, "4618615800000,9237231600000") + curve(51, "0,46186158000") +
           "}\nConnections:  {\n\tC: \"OO\",10,20\n\tC: \"OO\",20,0\n\tC: \"OO\",31,30\n\tC: \"OO\",40,31\n"
           "\tC: \"OP\",40,20,\"Lcl Translation\"\n\tC: \"OP\",50,40,\"d|X\"\n\tC: \"OP\",51,41,\"d|X\"\n" +
           second_node_links + "}\n";
}

}  // namespace

// Only keys that play count for the warning that a take's keys all lie
// outside its time: those of a curve node that drives nothing do not.
TEST(FbxBridgeTakes, KeysOfACurveNodeThatDrivesNothingDoNotCountForTheTakesTime) {
    struct Case {
        const char* name;
        const char* links;  // of "Early"
        bool warned;
    } cases[] = {
        {"in the layer, driving nothing", "\tC: \"OO\",41,31\n", true},
        {"driving the rotation", "\tC: \"OO\",41,31\n\tC: \"OP\",41,20,\"Lcl Rotation\"\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Imported in(TakeWithASecondCurveNode(c.links));
        ASSERT_NE(in.r.scene, nullptr) << in.r.error;
        bool warned = false;
        for (const std::string& w : in.r.warnings) warned = warned || w.find("shows no movement") != std::string::npos;
        EXPECT_EQ(warned, c.warned);
    }
}
