// The helpers the FBX 5 sections share: material colours in the older
// colour model, changed shape points, the camera back-plate flags, the
// animated-channel tests and the data-type suffixes of property names.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

namespace {

using fbx_file_test::Manager;

struct Colors {
    FbxString model;
    FbxDouble3 ambient, diffuse, specular, emissive;
    double shininess = -1, opacity = -1, reflectivity = -1;
};

Colors ColorsOf(const FbxSurfaceMaterial* m) {
    Colors c;
    FbxWriterFbx5::GetMaterialColors(m, c.model, c.ambient, c.diffuse, c.specular, c.emissive, c.shininess, c.opacity,
                                     c.reflectivity);
    return c;
}

void AddProperty(FbxObject* o, const char* type, const char* name, const FbxDouble3& value) {
    FbxProperty p = FbxProperty::Create(o, FbxGetDataTypeFromName(type), name);
    ASSERT_TRUE(p.IsValid()) << name;
    p.Set(value);
}

void AddProperty(FbxObject* o, const char* type, const char* name, double value) {
    FbxProperty p = FbxProperty::Create(o, FbxGetDataTypeFromName(type), name);
    ASSERT_TRUE(p.IsValid()) << name;
    p.Set(value);
}

}  // namespace

TEST(Fbx5Helpers, MaterialColorsFollowTheClassOrThePropertyNames) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");

    FbxSurfacePhong* phong = FbxSurfacePhong::Create(scene, "phong");
    phong->Diffuse.Set(FbxDouble3(1, 0.5, 0));
    phong->DiffuseFactor.Set(0.5);
    phong->Specular.Set(FbxDouble3(1, 1, 1));
    phong->SpecularFactor.Set(0.25);
    phong->TransparentColor.Set(FbxDouble3(0.5, 0.5, 0.5));
    phong->TransparencyFactor.Set(0.5);
    phong->Shininess.Set(12.0);
    phong->ReflectionFactor.Set(0.3);
    const Colors p = ColorsOf(phong);
    EXPECT_EQ(p.diffuse, FbxDouble3(0.5, 0.25, 0));
    EXPECT_EQ(p.specular, FbxDouble3(0.25, 0.25, 0.25));
    EXPECT_DOUBLE_EQ(p.opacity, 0.75);
    EXPECT_EQ(p.shininess, 12.0);
    EXPECT_EQ(p.reflectivity, 0.3);
    EXPECT_STREQ(p.model.Buffer(), phong->ShadingModel.Get().Buffer());

    // A Lambert material has no specular part, whatever it holds.
    FbxSurfaceLambert* lambert = FbxSurfaceLambert::Create(scene, "lambert");
    lambert->Emissive.Set(FbxDouble3(1, 1, 0));
    lambert->EmissiveFactor.Set(2.0);
    AddProperty(lambert, "Number", "ShininessExponent", 40.0);
    const Colors l = ColorsOf(lambert);
    EXPECT_EQ(l.emissive, FbxDouble3(2, 2, 0));
    EXPECT_EQ(l.specular, FbxDouble3(0, 0, 0));
    EXPECT_EQ(l.shininess, 0.0);
    EXPECT_EQ(l.reflectivity, 0.0);

    // Any other material by its properties: a colour without its factor is
    // taken whole, one whose data type is not a colour is not taken.
    FbxSurfaceMaterial* plain = FbxSurfaceMaterial::Create(scene, "plain");
    AddProperty(plain, "Color", "DiffuseColor", FbxDouble3(1, 0, 0));
    AddProperty(plain, "Vector", "AmbientColor", FbxDouble3(1, 1, 1));
    AddProperty(plain, "Color", "EmissiveColor", FbxDouble3(1, 1, 1));
    AddProperty(plain, "Number", "EmissiveFactor", 0.5);
    const Colors o = ColorsOf(plain);
    EXPECT_EQ(o.diffuse, FbxDouble3(1, 0, 0));
    EXPECT_EQ(o.ambient, FbxDouble3(0, 0, 0));
    EXPECT_EQ(o.emissive, FbxDouble3(0.5, 0.5, 0.5));
    EXPECT_EQ(o.opacity, 1.0);
    EXPECT_EQ(o.shininess, 0.0);

    // Opacity from the transparency: colour and factor, the factor alone,
    // the colour alone.
    const struct {
        bool color, factor;
        double opacity;
    } transparency[] = {{true, true, 0.8}, {false, true, 0.5}, {true, false, 0.6}};
    for (const auto& t : transparency) {
        FbxSurfaceMaterial* mat = FbxSurfaceMaterial::Create(scene, "t");
        if (t.color) AddProperty(mat, "Color", "TransparentColor", FbxDouble3(0.2, 0.4, 0.6));
        if (t.factor) AddProperty(mat, "Number", "TransparencyFactor", 0.5);
        EXPECT_NEAR(ColorsOf(mat).opacity, t.opacity, 1e-12) << t.color << t.factor;
    }
    const Colors none = ColorsOf(nullptr);
    EXPECT_EQ(none.opacity, 1.0);
    EXPECT_EQ(none.diffuse, FbxDouble3(0, 0, 0));
}

TEST(Fbx5Helpers, ChangedPointsCompareXYZExactly) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<FbxVector4> base = {{0, 0, 0, 1}, {1, 1, 1, 1}, {2, 2, 2, 1}, {nan, 0, 0, 1}};
    const struct {
        std::vector<FbxVector4> shape;
        std::vector<int> changed;
    } cases[] = {
        {{{0, 0, 0, 0}, {1, 1, 1, 5}, {2, 2, 2, 1}, {0, 0, 0, 1}}, {3}},  // w ignored; a NaN differs
        {{{0, 0, 1e-300, 1}, {1, 1, 1, 1}, {2, 3, 2, 1}, {nan, 0, 0, 1}}, {0, 2, 3}},
        {{{0, 0, 0, 1}, {1, 1, 1, 1}, {2, 2, 2, 1}, {0, 0, 0, 1}, {4, 4, 4, 1}}, {3, 4}},  // beyond the base
        {{}, {}},
    };
    for (const auto& c : cases) {
        std::vector<int> changed;
        FbxWriterFbx5::CollectChangedPoints(c.shape, base, changed);
        EXPECT_EQ(changed, c.changed);
    }
}

TEST(Fbx5Helpers, StringIndexBackPlateFlagsAndTypeSuffixes) {
    FbxStringList list;
    for (const char* s : {"a", "b", "a", ""}) list.Add(s);
    EXPECT_EQ(FbxWriterFbx5::FindStringIndex("a", list), 0);
    EXPECT_EQ(FbxWriterFbx5::FindStringIndex("", list), 3);
    EXPECT_EQ(FbxWriterFbx5::FindStringIndex("A", list), -1);

    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    const struct {
        const char* on[4];
        int flags;
    } plates[] = {{{"BackPlateCrop"}, 8},
                  {{"BackPlateFitImage", "BackPlateKeepRatio"}, 5},
                  {{"BackPlateFitImage", "BackPlateCenter", "BackPlateKeepRatio", "BackPlateCrop"}, 15},
                  {{}, 0}};
    for (const auto& p : plates) {
        FbxCamera* camera = FbxCamera::Create(scene, "camera");
        for (const char* name : kBackPlateFlags) camera->FindProperty(name).Set(false);
        for (const char* name : p.on)
            if (name) camera->FindProperty(name).Set(true);
        EXPECT_EQ(FbxWriterFbx5::GetCameraBackPlateFlags(*camera), p.flags);
    }

    const struct {
        const char* name;
        const char* stripped;
    } names[] = {{"Tint (Color)", "Tint"},
                 {"Tint (Color) (Bool)", "Tint (Color)"},
                 {"Count (Integer)", "Count"},
                 {"Speed (Number)", "Speed"},
                 {"Dir (Vector)", "Dir"},
                 {"Flag (Bool)", "Flag"},
                 {"Flag(Bool)", "Flag(Bool)"},
                 {"Name (Text)", "Name (Text)"},
                 {" (Number)", ""},
                 {"Plain", "Plain"}};
    for (const auto& n : names) {
        FbxString name(n.name);
        FbxWriterFbx5::StripTypeSuffix(name);
        EXPECT_STREQ(name.Buffer(), n.stripped) << n.name;
    }
}

TEST(Fbx5Helpers, AnimatedChannelTests) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
    FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Base");
    stack->Add(layer);
    FbxLight* light = FbxLight::Create(scene, "light");
    FbxProperty color = light->FindProperty("Color");
    ASSERT_TRUE(color.IsValid());
    FbxAnimCurveNode* node = color.GetCurveNode(layer, true);
    ASSERT_NE(node, nullptr);
    FbxAnimCurve* x = FbxAnimCurve::Create(scene, "x");
    ASSERT_TRUE(node->ConnectToChannel(x, "X"));

    // A curve without keys is animated, but not keyed.
    EXPECT_FALSE(FbxWriterFbx5::HasKeyedChannel(light, "Color", "X"));
    EXPECT_TRUE(FbxWriterFbx5::HasAnimatedPropertyOfType(light, nullptr, nullptr, FbxGetDataTypeFromName("Color")));
    x->KeySet(x->KeyAdd(FbxTime(0)), FbxTime(0), 1.0f);
    EXPECT_TRUE(FbxWriterFbx5::HasKeyedChannel(light, "Color", "X"));
    EXPECT_FALSE(FbxWriterFbx5::HasKeyedChannel(light, "Color", "Y"));  // no curve there
    EXPECT_FALSE(FbxWriterFbx5::HasKeyedChannel(light, "Color", "W"));  // no such channel
    EXPECT_FALSE(FbxWriterFbx5::HasKeyedChannel(light, nullptr, "X"));
    EXPECT_FALSE(FbxWriterFbx5::HasKeyedChannel(light, "color", "X"));  // exact case
    EXPECT_FALSE(FbxWriterFbx5::HasKeyedChannel(light, "Intensity", "X"));
    // Not animatable: not looked at, whatever animates it.
    color.ModifyFlag(FbxPropertyFlags::eAnimatable, false);
    EXPECT_FALSE(FbxWriterFbx5::HasKeyedChannel(light, "Color", "X"));

    int dummy = 0;
    const FbxDataType color_type = FbxGetDataTypeFromName("Color");
    EXPECT_FALSE(FbxWriterFbx5::HasAnimatedPropertyOfType(light, &dummy, nullptr, color_type));
    EXPECT_FALSE(FbxWriterFbx5::HasAnimatedPropertyOfType(light, nullptr, &dummy, color_type));
    EXPECT_FALSE(FbxWriterFbx5::HasAnimatedPropertyOfType(light, nullptr, nullptr, FbxGetDataTypeFromName("Number")));
}
