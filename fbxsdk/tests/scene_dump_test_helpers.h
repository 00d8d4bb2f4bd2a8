#pragma once
// A scene written out field by field as text: every object the scene holds
// or reaches through its sources, with its class, names, flags, property
// values and limits, the connections of every property (both ends, in
// order), and what the object keeps outside its properties (geometry with
// its layers, deformer weights and matrices, pose entries, curve keys,
// pivots, the scene's takes and settings). Objects are named by their place
// in the walk, so that a scene and a copy of it give the same text; with
// addresses each object's address is written too, so that a scene compared
// with itself later also shows objects replaced by others.
#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "format_test_helpers.h"

namespace format_test {

// The scene, then every object reached through a source connection of any
// property, in the order met.
inline std::vector<const fbxsdk::FbxObject*> SceneObjects(const fbxsdk::FbxScene* scene) {
    using namespace fbxsdk;
    std::vector<const FbxObject*> objects{scene, scene->GetRootNode(), &scene->GetGlobalSettings()};
    if (scene->GetDocumentInfo()) objects.push_back(scene->GetDocumentInfo());
    std::map<const FbxObject*, bool> seen;
    for (const FbxObject* o : objects) seen[o] = true;
    for (size_t next = 0; next < objects.size(); next++) {
        const FbxObject* o = objects[next];
        auto visit = [&](const FbxProperty& p) {
            for (int i = 0; i < p.GetSrcObjectCount(); i++) {
                const FbxObject* s = p.GetSrcObject(i);
                if (s && !seen[s] && !FbxCast<FbxDocument>(s)) {
                    seen[s] = true;
                    objects.push_back(s);
                }
            }
        };
        visit(o->RootProperty);
        for (FbxProperty p = o->GetFirstProperty(); p.IsValid(); p = o->GetNextProperty(p)) visit(p);
    }
    return objects;
}

inline std::string DescribeScene(const fbxsdk::FbxScene* scene, bool with_addresses) {
    using namespace fbxsdk;
    const std::vector<const FbxObject*> objects = SceneObjects(scene);
    std::map<const FbxObject*, size_t> index;
    for (size_t i = 0; i < objects.size(); i++) index[objects[i]] = i;
    std::ostringstream out;
    out.precision(9);
    auto ref = [&](const FbxObject* o) {
        std::ostringstream r;
        if (!o) return std::string("null");
        const auto it = index.find(o);
        if (it == index.end())
            r << "outside:" << o->GetName();
        else
            r << "#" << it->second;
        if (with_addresses) r << "@" << (const void*)o;
        return r.str();
    };
    auto end = [&](const FbxConnectionPoint* point) {
        const FbxProperty p(point->GetData());
        return ref(p.GetFbxObject()) +
               (p.IsRoot() ? std::string() : "." + std::string(p.GetHierarchicalName().Buffer()));
    };
    auto matrix = [&](const FbxAMatrix& m) {
        std::ostringstream r;
        r.precision(9);
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++) r << m.Get(i, j) << " ";
        return r.str();
    };
    auto vector = [&](const FbxVector4& v) {
        std::ostringstream r;
        r.precision(9);
        r << v[0] << "," << v[1] << "," << v[2] << "," << v[3];
        return r.str();
    };
    auto property = [&](const FbxProperty& p) {
        out << "  prop " << (p.IsRoot() ? std::string("<root>") : std::string(p.GetHierarchicalName().Buffer())) << " "
            << p.GetPropertyDataType().GetName() << " flags " << p.GetFlags();
        if (const FbxValue* v = p.RawValue()) {
            out << " value " << v->type << " [";
            for (double d : v->d) out << d << " ";
            out << "] " << v->l << " '" << v->s << "'";
        }
        if (p.HasMinLimit()) out << " min " << p.GetMinLimit();
        if (p.HasMaxLimit()) out << " max " << p.GetMaxLimit();
        out << "\n";
        const FbxConnectionPoint* point = p.GetConnectionPoint();
        for (int i = 0; i < point->GetSrcCount(); i++)
            out << "    src " << end(point->GetSrc(i)) << " type " << point->GetSrcType(i) << "\n";
        for (int i = 0; i < point->GetDstCount(); i++)
            out << "    dst " << end(point->GetDst(i)) << " type " << point->GetDstType(i) << "\n";
    };
    auto items = [&](const char* what, auto* element, auto value) {
        if (!element) return;
        out << "  " << what << " '" << element->GetName() << "' " << element->GetMappingMode() << " "
            << element->GetReferenceMode() << " :";
        auto& direct = element->GetDirectArray();
        for (int i = 0; i < direct.GetCount(); i++) out << " " << value(direct.GetAt(i));
        out << " |";
        auto& indices = element->GetIndexArray();
        for (int i = 0; i < indices.GetCount(); i++) out << " " << indices.GetAt(i);
        out << "\n";
    };
    for (const FbxObject* o : objects) {
        out << ref(o) << " " << o->GetClassId().GetName() << " '" << o->GetName() << "' initial '"
            << o->GetInitialName() << "' flags " << o->GetAllObjectFlags() << " reference " << ref(o->GetReferenceTo())
            << "\n";
        property(o->RootProperty);
        for (FbxProperty p = o->GetFirstProperty(); p.IsValid(); p = o->GetNextProperty(p)) property(p);
        if (const auto* g = FbxCast<FbxGeometryBase>(o)) {
            out << "  points";
            for (int i = 0; i < g->GetControlPointsCount(); i++) out << " " << vector(g->GetControlPointAt(i));
            out << "\n";
            for (int l = 0; l < g->GetLayerCount(); l++) {
                const FbxLayer* layer = g->GetLayer(l);
                out << "  layer " << l << "\n";
                items("normals", layer->GetNormals(), vector);
                items("colors", layer->GetVertexColors(), [](const FbxColor& c) {
                    return std::to_string(c.mRed) + "," + std::to_string(c.mGreen) + "," + std::to_string(c.mBlue) +
                           "," + std::to_string(c.mAlpha);
                });
                items("smoothing", layer->GetSmoothing(), [](int v) { return std::to_string(v); });
                items("materials", layer->GetMaterials(), ref);
                for (int t = FbxLayerElement::eTextureDiffuse; t < FbxLayerElement::eTypeCount; t++) {
                    const auto type = (FbxLayerElement::EType)t;
                    items(("uv" + std::to_string(t)).c_str(), layer->GetUVs(type),
                          [](const FbxVector2& v) { return std::to_string(v[0]) + "," + std::to_string(v[1]); });
                    items(("textures" + std::to_string(t)).c_str(), layer->GetTextures(type), ref);
                }
            }
        }
        if (const auto* mesh = FbxCast<FbxMesh>(o)) {
            out << "  polygons";
            for (int p = 0; p < mesh->GetPolygonCount(); p++) {
                out << " (";
                for (int k = 0; k < mesh->GetPolygonSize(p); k++) out << " " << mesh->GetPolygonVertex(p, k);
                out << " )";
            }
            out << "\n";
        }
        if (const auto* c = FbxCast<FbxCluster>(o)) {
            auto* cluster = const_cast<FbxCluster*>(c);
            FbxAMatrix m;
            out << "  cluster mode " << cluster->GetLinkMode() << " transform "
                << matrix(cluster->GetTransformMatrix(m)) << " link " << matrix(cluster->GetTransformLinkMatrix(m))
                << " weights";
            for (int i = 0; i < cluster->GetControlPointIndicesCount(); i++)
                out << " " << cluster->GetControlPointIndices()[i] << ":" << cluster->GetControlPointWeights()[i];
            out << "\n";
        }
        if (const auto* c = FbxCast<FbxBlendShapeChannel>(o)) {
            auto* channel = const_cast<FbxBlendShapeChannel*>(c);
            out << "  full weights";
            for (int i = 0; i < channel->GetTargetShapeCount(); i++)
                out << " " << (channel->GetTargetShapeFullWeights() ? channel->GetTargetShapeFullWeights()[i] : -1);
            out << "\n";
        }
        if (const auto* character = FbxCast<FbxCharacter>(o)) {
            out << "  links";
            for (int id = 0; id < FbxCharacter::eNodeIdCount; id++) {
                FbxCharacterLink link;
                if (character->GetCharacterLink(id, &link) && link.IsSet())
                    out << " " << id << ":" << ref(link.mNode) << ":" << vector(link.mOffsetT);
            }
            out << "\n";
        }
        if (const auto* pose = FbxCast<FbxPose>(o)) {
            out << "  pose bind " << pose->IsBindPose();
            for (int i = 0; i < pose->GetCount(); i++)
                out << " [" << ref(pose->GetNode(i)) << " " << pose->IsLocalMatrix(i) << " "
                    << matrix(pose->GetMatrix(i)) << "]";
            out << "\n";
        }
        if (const auto* curve = FbxCast<FbxAnimCurve>(o)) {
            out << "  keys";
            for (int i = 0; i < curve->KeyGetCount(); i++)
                out << " " << curve->KeyGetTime(i).Get() << ":" << curve->KeyGetValue(i) << ":"
                    << curve->KeyGetInterpolation(i);
            out << "\n";
        }
        if (const auto* node = FbxCast<FbxNode>(o)) {
            for (auto set : {FbxNode::eSourcePivot, FbxNode::eDestinationPivot}) {
                FbxNode::EPivotState state;
                node->GetPivotState(set, state);
                out << "  pivots " << set << " state " << state << " pre " << vector(node->GetPreRotation(set))
                    << " post " << vector(node->GetPostRotation(set)) << "\n";
            }
        }
        if (const auto* s = FbxCast<FbxScene>(o)) {
            out << "  current stack " << ref(s->GetCurrentAnimationStack()) << " takes";
            for (int i = 0; i < s->GetSrcObjectCount<FbxAnimStack>(); i++)
                if (const FbxTakeInfo* take = s->GetTakeInfo(s->GetSrcObject<FbxAnimStack>(i)->GetName()))
                    out << " '" << take->mName.Buffer() << "' '" << take->mDescription.Buffer() << "'";
            out << " default camera '" << s->GetGlobalCameraSettings().GetDefaultCamera() << "'\n";
        }
    }
    return out.str();
}

// A node under the root holding a flat bilinear NURBS of one span over the
// unit square.
inline fbxsdk::FbxNode* AddNurbsSheet(fbxsdk::FbxScene* scene, const char* name) {
    using namespace fbxsdk;
    FbxNode* sheet = FbxNode::Create(scene, name);
    scene->GetRootNode()->AddChild(sheet);
    FbxNurbs* nurbs = FbxNurbs::Create(scene, (std::string(name) + "Surface").c_str());
    nurbs->SetOrder(2, 2);
    nurbs->InitControlPoints(2, FbxNurbs::eOpen, 2, FbxNurbs::eOpen);
    nurbs->SetStep(1, 1);
    for (int i = 0; i < 4; i++) nurbs->SetControlPointAt(FbxVector4(i & 1, i >> 1, 0, 1), i);
    const double knots[4] = {0, 0, 1, 1};
    std::copy(knots, knots + 4, nurbs->GetUKnotVector());
    std::copy(knots, knots + 4, nurbs->GetVKnotVector());
    sheet->SetNodeAttribute(nurbs);
    return sheet;
}

// A skinned, morphed and animated cube of quads with two materials (one textured on
// its colour, one textured through a layer element), a skeleton, a camera
// and a light, a NURBS sheet, a character on the skeleton with a character
// pose, a bind pose, take descriptions and settings off their defaults.
inline fbxsdk::FbxScene* MakeRichScene(fbxsdk::FbxManager* manager) {
    using namespace fbxsdk;
    FbxScene* scene = FbxScene::Create(manager, "rich");
    scene->GetGlobalSettings().SetSystemUnit(FbxSystemUnit::m);
    scene->GetGlobalSettings().SetAxisSystem(
        FbxAxisSystem(FbxAxisSystem::eZAxis, FbxAxisSystem::eParityOdd, FbxAxisSystem::eRightHanded));
    scene->GetDocumentInfo()->Author.Set("someone");
    FbxNode* box = FbxNode::Create(scene, "Box");
    scene->GetRootNode()->AddChild(box);
    FbxMesh* mesh = AddTwoMaterialCube(scene, box);
    FbxLayerElementNormal* normals = mesh->CreateElementNormal();
    normals->SetMappingMode(FbxLayerElement::eByControlPoint);
    for (int i = 0; i < 8; i++) normals->GetDirectArray().Add(FbxVector4(i, 0, 1));
    FbxLayerElementUV* uv = mesh->CreateElementUV("map");
    uv->SetMappingMode(FbxLayerElement::eByControlPoint);
    for (int i = 0; i < 8; i++) uv->GetDirectArray().Add(FbxVector2(i / 8.0, 1 - i / 8.0));
    FbxFileTexture* bricks = FbxFileTexture::Create(scene, "bricks");
    bricks->SetFileName("/textures/bricks.png");
    box->GetSrcObject<FbxSurfaceMaterial>(0)->FindProperty("DiffuseColor").ConnectSrcObject(bricks);
    FbxFileTexture* moss = FbxFileTexture::Create(scene, "moss");
    moss->SetFileName("/textures/moss.png");
    FbxLayerElementTexture* layered = FbxLayerElementTexture::Create(mesh, "moss");
    layered->SetMappingMode(FbxLayerElement::eAllSame);
    layered->GetDirectArray().Add(moss);
    mesh->GetLayer(0)->SetTextures(FbxLayerElement::eTextureDiffuse, layered);
    box->SetPostRotation(FbxNode::eSourcePivot, FbxVector4(0, 0, 15));

    FbxNode* hip = FbxNode::Create(scene, "Hip");
    FbxNode* knee = FbxNode::Create(scene, "Knee");
    scene->GetRootNode()->AddChild(hip);
    hip->AddChild(knee);
    for (FbxNode* n : {hip, knee})
        n->SetNodeAttribute(FbxSkeleton::Create(scene, (std::string(n->GetName()) + "Bone").c_str()));
    knee->LclTranslation.Set(FbxDouble3(0, -2, 0));
    FbxCluster* cluster = AddOneBoneSkin(scene, mesh, knee, FbxCluster::eNormalize);
    FbxAMatrix link;
    link.SetT(FbxVector4(0, -2, 0));
    cluster->SetTransformLinkMatrix(link);
    FbxCharacter* rig = scene->GetCharacter(scene->CreateCharacter("Rig"));
    FbxCharacterLink hips;
    hips.mNode = hip;
    hips.mOffsetT = FbxVector4(0, 1, 0, 1);
    rig->SetCharacterLink(0, hips);
    FbxCharacterLink leg;
    leg.mNode = knee;
    rig->SetCharacterLink(3, leg);
    scene->CreateCharacterPose("RigPose");
    FbxPose* pose = FbxPose::Create(scene, "BindPose");
    pose->SetIsBindPose(true);
    pose->Add(knee, knee->EvaluateGlobalTransform());
    pose->Add(box, box->EvaluateGlobalTransform());

    FbxBlendShape* blend = FbxBlendShape::Create(scene, "Morph");
    mesh->AddDeformer(blend);
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(scene, "Smile");
    blend->AddBlendShapeChannel(channel);
    FbxShape* shape = FbxShape::Create(scene, "SmileShape");
    shape->InitControlPoints(8);
    for (int i = 0; i < 8; i++) shape->SetControlPointAt(FbxVector4(i, i, i), i);
    channel->AddTargetShape(shape, 100.0);

    FbxNode* cam = FbxNode::Create(scene, "Cam");
    scene->GetRootNode()->AddChild(cam);
    cam->SetNodeAttribute(FbxCamera::Create(scene, "CamShape"));
    FbxNode* lamp = FbxNode::Create(scene, "Lamp");
    scene->GetRootNode()->AddChild(lamp);
    FbxLight* light = FbxLight::Create(scene, "LampShape");
    light->LightType.Set(FbxLight::eSpot);
    lamp->SetNodeAttribute(light);

    AddNurbsSheet(scene, "Sheet");

    FbxAnimStack* idle = FbxAnimStack::Create(scene, "Idle");
    FbxAnimLayer::Create(idle, "IdleBase");
    FbxAnimStack* walk = FbxAnimStack::Create(scene, "Walk");
    FbxAnimLayer* layer = FbxAnimLayer::Create(walk, "WalkBase");
    scene->SetCurrentAnimationStack(walk);
    FbxTakeInfo take;
    take.mName = "Walk";
    take.mDescription = "a walk";
    take.mLocalTimeSpan = FbxTimeSpan(FbxTime(0), FbxTime(FbxTime::kTicksPerSecond));
    scene->SetTakeInfo(take);
    auto key = [&](FbxProperty property, unsigned component, std::initializer_list<std::pair<double, float>> keys) {
        FbxAnimCurveNode* node = property.GetCurveNode(layer, true);
        FbxAnimCurve* c = node->CreateCurve(node->GetName(), component);
        for (auto [t, v] : keys) {
            FbxTime time;
            time.SetSecondDouble(t);
            c->KeySet(c->KeyAdd(time), time, v, FbxAnimCurveDef::eInterpolationCubic);
        }
    };
    key(hip->LclRotation, 2, {{0.0, 0.0f}, {0.5, 30.0f}, {1.0, 0.0f}});
    key(box->LclTranslation, 0, {{0.0, 1.0f}, {1.0, 4.0f}});
    key(channel->DeformPercent, 0, {{0.0, 0.0f}, {1.0, 100.0f}});
    return scene;
}

// The first line where two descriptions differ, with the lines before it
// for context; empty when they are the same.
inline std::string FirstDifference(const std::string& a, const std::string& b) {
    std::istringstream x(a), y(b);
    std::vector<std::string> context;
    std::string l, r;
    while (true) {
        const bool more_a = (bool)std::getline(x, l), more_b = (bool)std::getline(y, r);
        if (!more_a && !more_b) return "";
        if (!more_a || !more_b || l != r) {
            std::string out;
            for (size_t i = context.size() > 6 ? context.size() - 6 : 0; i < context.size(); i++)
                out += "   " + context[i] + "\n";
            return out + " < " + (more_a ? l : "<end>") + "\n > " + (more_b ? r : "<end>") + "\n";
        }
        context.push_back(l);
    }
}

// Gives every stack but "Default" that has no take info the one the older
// layouts' writers add for it (selected, with the stack's description and
// spans), so that a scene compared before and after such a write holds it
// already.
inline void AddMissingTakeInfos(fbxsdk::FbxScene* scene) {
    using namespace fbxsdk;
    for (int i = 0; i < scene->GetSrcObjectCount<FbxAnimStack>(); i++) {
        FbxAnimStack* stack = scene->GetSrcObject<FbxAnimStack>(i);
        if (FbxString(stack->GetName()) == "Default" || scene->GetTakeInfo(stack->GetName())) continue;
        FbxTakeInfo take;
        take.mName = stack->GetName();
        take.mImportName = take.mName;
        take.mDescription = stack->Description.Get();
        take.mLocalTimeSpan = stack->GetLocalTimeSpan();
        take.mReferenceTimeSpan = stack->GetReferenceTimeSpan();
        take.mSelect = true;
        scene->SetTakeInfo(take);
    }
}

}  // namespace format_test
