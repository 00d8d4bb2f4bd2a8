// A camera animated in Blender (under an animated, rotated and scaled
// parent), read through the field layer into nodes, curve nodes and curves,
// evaluates to Blender's own world positions at every frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

namespace {
using fbx_file_test::Data;

struct Property {
    std::string type;
    std::vector<double> values;
};

struct ObjectRecord {
    std::string kind, name;
    std::map<std::string, Property> properties;
    std::unique_ptr<KFCurve, void (*)(KFCurve*)> curve{nullptr, [](KFCurve* c) { c->Destroy(); }};
};

struct Link {
    std::string type;
    int64_t src, dst;
    std::string property;
};

// Reads the "P" records of an open "Properties70" block.
void ReadProperties(FbxIO& io, std::map<std::string, Property>& out) {
    const int n = io.FieldGetInstanceCount("P");
    for (int i = 0; i < n && io.FieldReadBegin("P"); i++) {
        const std::string name = io.FieldReadC();
        Property p;
        p.type = io.FieldReadC();
        io.FieldReadC();  // label
        io.FieldReadC();  // flags
        const FbxIOFieldInstance* inst = io.FieldGetCurrentInstance();
        while (inst->value_cursor < inst->GetValueCount()) {
            const char t = inst->GetValueType(inst->value_cursor);
            if (t == 'S') {
                io.FieldReadC();
                continue;
            }
            p.values.push_back(t == 'I' ? io.FieldReadI() : t == 'L' ? (double)io.FieldReadLL() : io.FieldReadD());
        }
        out[name] = p;
        io.FieldReadEnd();
    }
}

bool ReadObjects(FbxIO& io, std::map<int64_t, ObjectRecord>& objects, FbxStatus& status) {
    if (!io.FieldReadBegin("Objects") || !io.FieldReadBlockBegin()) return false;
    for (const char* kind : {"Model", "AnimationStack", "AnimationLayer", "AnimationCurveNode", "AnimationCurve"}) {
        const int n = io.FieldGetInstanceCount(kind);
        for (int i = 0; i < n && io.FieldReadBegin(kind); i++) {
            const int64_t id = io.FieldReadLL();
            ObjectRecord& o = objects[id];
            o.kind = kind;
            o.name = io.FieldReadC();
            if (io.FieldReadBlockBegin()) {
                if (io.FieldReadBegin("Properties70")) {
                    if (io.FieldReadBlockBegin()) {
                        ReadProperties(io, o.properties);
                        io.FieldReadBlockEnd();
                    }
                    io.FieldReadEnd();
                }
                if (!std::strcmp(kind, "AnimationCurve")) o.curve.reset(KFCurveRetrieveNew(io, false, false, &status));
                io.FieldReadBlockEnd();
            }
            io.FieldReadEnd();
        }
    }
    io.FieldReadBlockEnd();
    io.FieldReadEnd();
    return true;
}

std::vector<Link> ReadConnections(FbxIO& io) {
    std::vector<Link> links;
    if (!io.FieldReadBegin("Connections") || !io.FieldReadBlockBegin()) return links;
    const int n = io.FieldGetInstanceCount("C");
    for (int i = 0; i < n && io.FieldReadBegin("C"); i++) {
        Link l;
        l.type = io.FieldReadC();
        l.src = io.FieldReadLL();
        l.dst = io.FieldReadLL();
        if (l.type == "OP") l.property = io.FieldReadC();
        links.push_back(l);
        io.FieldReadEnd();
    }
    io.FieldReadBlockEnd();
    io.FieldReadEnd();
    return links;
}

FbxDouble3 D3(const Property& p) { return FbxDouble3(p.values[0], p.values[1], p.values[2]); }
}  // namespace

TEST(BlenderCamera, EvaluatesToBlendersPositionsAtEveryFrame) {
    FbxIO io;
    FbxStatus status;
    ASSERT_TRUE(io.ProjectOpenFile(Data("blender_camera_anim.fbx").c_str(), &status)) << status.GetErrorString();
    ASSERT_TRUE(io.UsesLegacyTicks());
    std::map<int64_t, ObjectRecord> objects;
    ASSERT_TRUE(ReadObjects(io, objects, status));
    EXPECT_FALSE(status.Error()) << status.GetErrorString();
    const std::vector<Link> links = ReadConnections(io);

    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "blender");
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Scene");
    FbxAnimLayer* layer = FbxAnimLayer::Create(stack, "Scene");
    std::map<int64_t, FbxNode*> nodes;
    std::map<int64_t, FbxAnimCurveNode*> curve_nodes;
    FbxNode* camera = nullptr;
    for (auto& [id, o] : objects) {
        if (o.kind != "Model") continue;
        FbxNode* n = FbxNode::Create(scene, o.name.c_str());
        for (auto& [name, p] : o.properties) {
            FbxProperty prop = n->FindProperty(name.c_str());
            if (!prop.IsValid() || p.values.empty()) continue;
            if (p.values.size() >= 3)
                prop.Set(D3(p));
            else
                prop.Set((int)p.values[0]);
        }
        nodes[id] = n;
        if (o.name == "Model::Shot") camera = n;
    }
    ASSERT_NE(camera, nullptr);
    int curves_used = 0;
    for (const Link& l : links) {
        if (l.type == "OO" && nodes.count(l.src)) {
            (l.dst == 0 ? scene->GetRootNode() : nodes[l.dst])->AddChild(nodes[l.src]);
        } else if (l.type == "OP" && nodes.count(l.dst) && objects[l.src].kind == "AnimationCurveNode") {
            FbxProperty p = nodes[l.dst]->FindProperty(l.property.c_str());
            ASSERT_TRUE(p.IsValid()) << l.property;
            curve_nodes[l.src] = p.GetCurveNode(layer, true);
        }
    }
    for (const Link& l : links) {
        if (l.type != "OP" || !curve_nodes.count(l.dst) || objects[l.src].kind != "AnimationCurve") continue;
        FbxAnimCurveNode* cn = curve_nodes[l.dst];
        auto* curve = FbxCast<FbxAnimCurveKFCurve>(FbxAnimCurve::Create(scene, ""));
        ASSERT_NE(curve, nullptr);
        ASSERT_NE(objects[l.src].curve, nullptr);
        curve->GetKFCurve()->CopyFrom(*objects[l.src].curve);
        const std::string channel = l.property.substr(2);  // "d|X"
        ASSERT_TRUE(cn->ConnectToChannel(curve, channel.c_str())) << l.property;
        curves_used++;
    }
    EXPECT_EQ(curves_used, 18);
    scene->SetCurrentAnimationStack(stack);
    FbxAnimEvaluator* eval = scene->GetAnimationEvaluator();

    fbx_file_test::ExpectBlenderCameraPositions(eval, camera);
    manager->Destroy();
}
