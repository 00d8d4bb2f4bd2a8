// FBX 6 takes carry the animation of materials, textures and generic nodes
// besides the models', each under its own kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/anim_test_helpers.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"
#include "fbxsdk/tests/fbx_layouts_test_helpers.h"

using namespace fbxsdk;
using anim_test::Sec;

namespace {

// Two linear keys on the property's channel of the layer.
void Animate(FbxProperty p, FbxAnimLayer* layer, const char* channel, float from, float to) {
    p.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
    FbxAnimCurveNode* node = p.GetCurveNode(layer, true);
    ASSERT_NE(node, nullptr);
    FbxAnimCurve* curve = node->CreateCurve(node->GetName(), channel);
    ASSERT_NE(curve, nullptr);
    curve->KeySet(curve->KeyAdd(Sec(0)), Sec(0), from, FbxAnimCurveDef::eInterpolationLinear);
    curve->KeySet(curve->KeyAdd(Sec(2)), Sec(2), to, FbxAnimCurveDef::eInterpolationLinear);
}

// The keys of the property's channel in the stack's first layer.
std::vector<float> Keys(FbxScene* scene, FbxObject* o, const char* property, unsigned channel) {
    std::vector<float> keys;
    FbxAnimStack* stack = scene->GetSrcObject<FbxAnimStack>();
    FbxProperty p = o ? o->FindProperty(property) : FbxProperty();
    FbxAnimCurveNode* node = stack && p.IsValid() ? p.GetCurveNode(stack->GetLayer(0), false) : nullptr;
    FbxAnimCurve* curve = node ? node->GetCurve(channel) : nullptr;
    for (int k = 0; curve && k < curve->KeyGetCount(); k++) keys.push_back(curve->KeyGetValue(k));
    return keys;
}

template <class T> T* Named(FbxScene* scene, const char* name) {
    for (int i = 0; i < scene->GetSrcObjectCount<T>(); i++)
        if (std::string(scene->GetSrcObject<T>(i)->GetName()) == name) return scene->GetSrcObject<T>(i);
    return nullptr;
}

TEST(FbxObjectTakes, MaterialsTexturesAndGenericNodesKeepTheirAnimation) {
    for (const fbx_layouts_test::Layout l :
         {fbx_layouts_test::Layout{"fbx6_ascii", 6, false}, fbx_layouts_test::Layout{"fbx6_binary", 6, true}}) {
        SCOPED_TRACE(l.name);
        fbx_file_test::Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "anim");
        FbxNode* node = FbxNode::Create(scene, "Plate");
        scene->GetRootNode()->AddChild(node);
        FbxSurfacePhong* paint = FbxSurfacePhong::Create(scene, "Paint");
        node->AddMaterial(paint);
        FbxFileTexture* dirt = FbxFileTexture::Create(scene, "Dirt");
        dirt->SetFileName("dirt.png");
        paint->Diffuse.ConnectSrcObject(dirt);
        FbxGenericNode* knob = FbxGenericNode::Create(scene, "Knob");
        FbxProperty turn = FbxProperty::Create(knob, FbxDoubleDT(), "Turn");
        turn.ModifyFlag(FbxPropertyFlags::eUserDefined, true);
        FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take 001");
        FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Base Layer");
        stack->Add(layer);
        Animate(paint->Diffuse, layer, "X", 0.1f, 0.9f);
        Animate(dirt->Alpha, layer, nullptr, 1.0f, 0.5f);
        Animate(turn, layer, nullptr, 0.0f, 90.0f);
        const std::string path = testing::TempDir() + "/object_takes_" + l.name + ".fbx";
        ASSERT_EQ(fbx_layouts_test::Write(m.m, scene, l, path), "");
        if (!l.binary) {
            const std::string text = fbx_file_test::FileText(path);
            const size_t takes = text.find("Takes:  {");
            ASSERT_NE(takes, std::string::npos);
            for (const char* part :
                 {";Materials animation", "Material: \"Material::Paint\"", ";Textures animation",
                  "Texture: \"Texture::Dirt\"", ";Generic nodes animation", ";Constraints animation"})
                EXPECT_NE(text.find(part, takes), std::string::npos) << part;
        }
        std::string error;
        FbxScene* back = fbx_file_test::ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        EXPECT_EQ(Keys(back, Named<FbxSurfacePhong>(back, "Paint"), "DiffuseColor", 0),
                  (std::vector<float>{0.1f, 0.9f}));
        EXPECT_EQ(Keys(back, Named<FbxFileTexture>(back, "Dirt"), "Texture alpha", 0),
                  (std::vector<float>{1.0f, 0.5f}));
        EXPECT_EQ(Keys(back, Named<FbxGenericNode>(back, "Knob"), "Turn", 0), (std::vector<float>{0.0f, 90.0f}));
    }
}

}  // namespace
