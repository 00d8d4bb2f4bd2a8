// Collada cameras and lights: the projection and film back each aperture mode
// writes, the film-back technique and light extras read back, the light
// types Collada has no form for, and the animated field of view, intensity,
// frame rate and timeline of the written document, and the pivots the
// writer prepares for Collada.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/collada/fbxreadercollada.h"
#include "fbxsdk/fileio/collada/fbxwritercollada.h"
#include "format_test_helpers.h"

using namespace fbxsdk;
using namespace format_test;

namespace {
std::string Temp(const std::string& name) { return testing::TempDir() + name; }

// The writer's file as text and its messages.
struct Written {
    bool ok = false;
    std::string text;
    std::vector<std::string> messages;
    bool HasMessage(const std::string& part) const {
        for (const std::string& m : messages)
            if (m.find(part) != std::string::npos) return true;
        return false;
    }
};

Written Write(FbxManager* manager, FbxScene* scene, const std::string& path) {
    Written w;
    FbxWriterCollada writer(*manager, 0);
    w.ok = writer.FileCreate(path.c_str()) && writer.Write(scene);
    w.messages = writer.GetMessages();
    writer.FileClose();
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    w.text = text.str();
    return w;
}

// The text of the first element named tag whose opening tag holds attribute.
std::string Element(const std::string& text, const std::string& tag, const std::string& attribute) {
    for (size_t at = text.find("<" + tag); at != std::string::npos; at = text.find("<" + tag, at + 1)) {
        const size_t open_end = text.find('>', at);
        const char next = text[at + 1 + tag.size()];
        if ((next == ' ' || next == '>') && text.substr(at, open_end - at).find(attribute) != std::string::npos) {
            const size_t end = text.find("</" + tag + ">", at);
            return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        }
    }
    return "";
}

// The tags of the listed names in the order they appear in text.
std::vector<std::string> TagsInOrder(const std::string& text, const std::vector<std::string>& names) {
    std::vector<std::pair<size_t, std::string>> found;
    for (const std::string& n : names)
        for (size_t at = text.find("<" + n); at != std::string::npos; at = text.find("<" + n, at + 1)) {
            const char next = text[at + 1 + n.size()];
            if (next == ' ' || next == '>') found.emplace_back(at, n);
        }
    std::sort(found.begin(), found.end());
    std::vector<std::string> tags;
    for (auto& f : found) tags.push_back(f.second);
    return tags;
}

FbxNode* AddNode(FbxScene* scene, const char* name, FbxNodeAttribute* attribute) {
    FbxNode* node = FbxNode::Create(scene, name);
    scene->GetRootNode()->AddChild(node);
    node->SetNodeAttribute(attribute);
    return node;
}

void Key(FbxAnimLayer* layer, FbxProperty property, std::vector<std::pair<double, float>> keys) {
    FbxAnimCurveNode* node = property.GetCurveNode(layer, true);
    FbxAnimCurve* c = node->CreateCurve(node->GetName(), 0u);
    for (auto [t, v] : keys) {
        FbxTime time;
        time.SetSecondDouble(t);
        c->KeySet(c->KeyAdd(time), time, v, FbxAnimCurveDef::eInterpolationLinear);
    }
}

FbxNode* FindNode(FbxScene* scene, const char* name) {
    for (int i = 0; i < scene->GetNodeCount(); i++)
        if (std::string(scene->GetNode(i)->GetName()) == name) return scene->GetNode(i);
    return nullptr;
}
}  // namespace

// Each projection and aperture mode writes its own parameters, in order, and
// the field of view of the mode.
TEST(ColladaCameraLight, ProjectionParametersByApertureMode) {
    struct Case {
        int projection, mode;
        std::vector<std::string> tags;
        const char* value_tag;  // the field-of-view element checked, or none
        double value;
    };
    const Case cases[] = {
        {0, FbxCamera::eHorizAndVert, {"xfov", "yfov", "aspect_ratio", "znear", "zfar"}, "yfov", 20.0},
        {0, FbxCamera::eHorizontal, {"xfov", "aspect_ratio", "znear", "zfar"}, "xfov", 45.0},
        {0, FbxCamera::eVertical, {"yfov", "aspect_ratio", "znear", "zfar"}, "yfov", 45.0},
        {0, FbxCamera::eFocalLength, {"xfov", "aspect_ratio", "znear", "zfar"}, "xfov", -1},
        {0, 7, {"aspect_ratio", "znear", "zfar"}, nullptr, 0},
        {1, FbxCamera::eHorizontal, {"xmag", "aspect_ratio", "znear", "zfar"}, "xmag", 12.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("projection " + std::to_string(c.projection) + " mode " + std::to_string(c.mode));
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "cams");
        FbxCamera* camera = FbxCamera::Create(scene, "");
        camera->FindProperty("CameraProjectionType").Set(c.projection);
        camera->FindProperty("ApertureMode").Set(c.mode);
        camera->FindProperty("FieldOfView").Set(45.0);
        camera->FindProperty("FieldOfViewX").Set(30.0);
        camera->FindProperty("FieldOfViewY").Set(20.0);
        camera->FindProperty("FocalLength").Set(50.0);
        camera->FindProperty("OrthoZoom").Set(12.0);
        AddNode(scene, "Cam1", camera);
        const Written w = Write(m.m, scene, Temp("collada_camera_modes.dae"));
        ASSERT_TRUE(w.ok);
        // The unnamed attribute takes the node's name.
        const std::string element = Element(w.text, "camera", "id=\"Cam1-camera\"");
        ASSERT_FALSE(element.empty()) << w.text;
        EXPECT_EQ(TagsInOrder(element, {"xfov", "yfov", "xmag", "aspect_ratio", "znear", "zfar"}), c.tags);
        if (c.value_tag) {
            const double expected = c.value >= 0 ? c.value : camera->ComputeFieldOfView(50.0);
            char text[64];
            std::snprintf(text, sizeof text, ">%f", expected);
            EXPECT_NE(Element(element, c.value_tag, "").find(text), std::string::npos) << element;
        }
        EXPECT_EQ(w.HasMessage("Warning: Warning: unknown camera aperture mode for camera: Cam1-camera"), c.mode == 7);
    }
}

// The film back is written in centimetres truncated at five decimals with the
// squeeze, and read back as the camera's film in inches.
TEST(ColladaCameraLight, FilmBackRoundTrip) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "film");
    FbxCamera* camera = FbxCamera::Create(scene, "Film");
    camera->SetFilmWidth(0.825);
    camera->SetFilmHeight(0.594);
    camera->SetFilmSqueezeRatio(2.0);
    AddNode(scene, "Cam", camera);
    const std::string path = Temp("collada_film.dae");
    const Written w = Write(m.m, scene, path);
    ASSERT_TRUE(w.ok);
    const std::string element = Element(w.text, "camera", "id=\"Film\"");
    // 0.594 x 2.54 in single precision lies just below 1.50876.
    EXPECT_NE(element.find("<vertical_aperture>1.508750</vertical_aperture>"), std::string::npos) << element;
    // 0.825 x 2.54 = 2.0955 in doubles, but 2.0954999... with the float.
    EXPECT_NE(element.find("<horizontal_aperture>2.095490</horizontal_aperture>"), std::string::npos) << element;
    EXPECT_NE(element.find("<lens_squeeze>2.000000</lens_squeeze>"), std::string::npos) << element;
    EXPECT_NE(element.find("<aspect_ratio>1.388889</aspect_ratio>"), std::string::npos) << element;

    std::string error;
    FbxScene* read = ReadWith<FbxReaderCollada>(m.m, path, &error, [](FbxReaderCollada&) {});
    ASSERT_NE(read, nullptr) << error;
    FbxNode* node = FindNode(read, "Cam");
    ASSERT_NE(node, nullptr);
    FbxCamera* back = FbxCast<FbxCamera>(node->GetNodeAttribute());
    ASSERT_NE(back, nullptr);
    EXPECT_NEAR(back->GetFilmHeight(), 0.594, 1e-5);
    EXPECT_NEAR(back->GetFilmWidth(), 0.825, 1e-5);
    EXPECT_DOUBLE_EQ(back->GetFilmSqueezeRatio(), 2.0);
}

// The film technique of another tool's file, under any profile, with the
// parameters the reader does not know reported; and the light attributes it
// has no property for reported on the light.
TEST(ColladaCameraLight, ReaderTechniquesAndUnsupportedAttributes) {
    const std::string text =
        "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
        "version=\"1.4.1\"><asset><unit meter=\"1\"/><up_axis>Y_UP</up_axis></asset>"
        "<library_cameras><camera id=\"cam\"><optics><technique_common><perspective><yfov>30</yfov>"
        "<aspect_ratio>2</aspect_ratio></perspective></technique_common>"
        "<technique profile=\"MAYA\"><vertical_aperture>2.54</vertical_aperture>"
        "<horizontal_aperture>0</horizontal_aperture><film_fit>1</film_fit></technique>"
        "<technique profile=\"FCOLLADA\"><lens_squeeze>1.5</lens_squeeze></technique></optics></camera>"
        "</library_cameras><library_lights><light id=\"bulb\"><technique_common><point>"
        "<color>1 1 1</color><constant_attenuation>1</constant_attenuation>"
        "<quadratic_attenuation>0.5</quadratic_attenuation></point></technique_common></light></library_lights>"
        "<library_visual_scenes><visual_scene id=\"s\"><node id=\"c\"><instance_camera url=\"#cam\"/></node>"
        "<node id=\"l\"><instance_light url=\"#bulb\"/></node></visual_scene></library_visual_scenes>"
        "<scene><instance_visual_scene url=\"#s\"/></scene></COLLADA>";
    Manager m;
    FbxReaderCollada reader(*m.m, 0);
    FbxScene* scene = FbxScene::Create(m.m, "read");
    ASSERT_TRUE(reader.FileOpenMemory(text.data(), text.size()) && reader.Read(scene))
        << reader.GetStatus().GetErrorString();
    auto has = [&](const std::string& part) {
        for (const std::string& message : reader.GetMessages())
            if (message.find(part) != std::string::npos) return true;
        return false;
    };
    ASSERT_EQ(scene->GetSrcObjectCount<FbxCamera>(), 1);
    FbxCamera* camera = scene->GetSrcObject<FbxCamera>(0);
    EXPECT_DOUBLE_EQ(camera->GetFilmHeight(), 1.0);
    // A zero width is raised to the smallest film the camera keeps.
    EXPECT_DOUBLE_EQ(camera->GetFilmWidth(), 0.0001);
    EXPECT_DOUBLE_EQ(camera->GetFilmSqueezeRatio(), 1.5);
    EXPECT_EQ(camera->GetApertureMode(), FbxCamera::eVertical);
    EXPECT_DOUBLE_EQ(camera->FindProperty("FieldOfView").Get<double>(), 30.0);
    EXPECT_TRUE(has("Unrecognized camera technique parameter: film_fit"));
    EXPECT_FALSE(has("Unrecognized camera technique parameter: lens_squeeze"));
    EXPECT_TRUE(has("Unsupported light attribute <constant_attenuation> on light \"bulb\""));
    EXPECT_TRUE(has("Unsupported light attribute <quadratic_attenuation> on light \"bulb\""));
    EXPECT_EQ(scene->GetSrcObjectCount<FbxLight>(), 1);
}

// Light types: point, directional and spot are written with colour, cone and
// intensity and read back; area and volume lights are reported and leave no
// element and no instance.
TEST(ColladaCameraLight, LightTypesRoundTrip) {
    struct Case {
        int type;
        const char* tag;  // none: not written
    };
    const Case cases[] = {{FbxLight::ePoint, "point"},
                          {FbxLight::eDirectional, "directional"},
                          {FbxLight::eSpot, "spot"},
                          {FbxLight::eArea, nullptr},
                          {FbxLight::eVolume, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "lights");
        FbxLight* light = FbxLight::Create(scene, "");
        light->LightType.Set(c.type);
        light->FindProperty("Color").Set(FbxDouble3(1, 0.5, 0.25));
        light->Intensity.Set(100.0);
        light->OuterAngle.Set(40.0);
        AddNode(scene, "Lamp", light);
        const std::string path = Temp("collada_light_types.dae");
        const Written w = Write(m.m, scene, path);
        ASSERT_TRUE(w.ok);
        const std::string element = Element(w.text, "light", "id=\"Lamp-light\"");
        if (!c.tag) {
            EXPECT_TRUE(element.empty()) << element;
            EXPECT_EQ(w.text.find("instance_light"), std::string::npos);
            // The node stays, with its transform and without extras.
            const std::string node = Element(w.text, "node", "name=\"Lamp\"");
            EXPECT_NE(node.find("<matrix"), std::string::npos) << w.text;
            EXPECT_EQ(node.find("<extra>"), std::string::npos) << node;
            EXPECT_TRUE(w.HasMessage("ERROR: Unknown light type: " + std::to_string(c.type)));
            continue;
        }
        ASSERT_FALSE(element.empty()) << w.text;
        EXPECT_NE(element.find(std::string("<") + c.tag + ">"), std::string::npos);
        EXPECT_EQ(element.find("falloff_angle") != std::string::npos, c.type == FbxLight::eSpot);
        EXPECT_NE(element.find("<technique profile=\"MAYA\">"), std::string::npos);
        EXPECT_NE(element.find("<intensity sid=\"intensity\">1.000000</intensity>"), std::string::npos);

        std::string error;
        FbxScene* read = ReadWith<FbxReaderCollada>(m.m, path, &error, [](FbxReaderCollada&) {});
        ASSERT_NE(read, nullptr) << error;
        FbxNode* node = FindNode(read, "Lamp");
        ASSERT_NE(node, nullptr);
        FbxLight* back = FbxCast<FbxLight>(node->GetNodeAttribute());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->LightType.Get(), c.type);
        EXPECT_DOUBLE_EQ(back->Intensity.Get(), 100.0);
        const FbxDouble3 colour = back->FindProperty("Color").Get<FbxDouble3>();
        EXPECT_DOUBLE_EQ(colour[1], 0.5);
        if (c.type == FbxLight::eSpot) {
            EXPECT_DOUBLE_EQ(back->OuterAngle.Get(), 40.0);
        }
    }
}

// A keyed focal length is written as the field of view it gives; a keyed
// intensity in the file's unit; a keyed visibility; the frame rate and
// timeline as extras that the reader takes back.
TEST(ColladaCameraLight, AnimatedFocalLengthIntensityAndTimeline) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "anim");
    FbxCamera* camera = FbxCamera::Create(scene, "Lens");
    camera->SetApertureMode(FbxCamera::eFocalLength);
    camera->FindProperty("FocalLength").Set(35.0);
    AddNode(scene, "Cam", camera);
    FbxLight* light = FbxLight::Create(scene, "Bulb");
    AddNode(scene, "Lamp", light);
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
    FbxAnimLayer* layer = FbxAnimLayer::Create(stack, "Base");
    scene->SetCurrentAnimationStack(stack);
    Key(layer, camera->FindProperty("FocalLength"), {{0.0, 35.0f}, {1.0, 70.0f}});
    Key(layer, light->Intensity, {{0.0, 50.0f}, {2.0, 150.0f}});
    FbxNode* lamp = FindNode(scene, "Lamp");
    Key(layer, lamp->Visibility, {{0.0, 1.0f}, {1.0, 0.0f}});
    FbxGlobalSettings& gs = scene->GetGlobalSettings();
    gs.SetTimeMode(FbxTime::eCustom);
    gs.CustomFrameRate.Set(47.0);
    FbxTime start, stop;
    start.SetSecondDouble(0.5);
    stop.SetSecondDouble(3.0);
    gs.SetTimelineDefaultTimeSpan(FbxTimeSpan(start, stop));

    const std::string path = Temp("collada_animated_camera.dae");
    const Written w = Write(m.m, scene, path);
    ASSERT_TRUE(w.ok);
    EXPECT_TRUE(w.HasMessage("Camera Focal Length converted to Field Of View"));
    EXPECT_NE(w.text.find("<frame_rate>47.000000</frame_rate>"), std::string::npos);
    EXPECT_NE(w.text.find("<start_time>0.500000</start_time>"), std::string::npos);
    EXPECT_NE(w.text.find("<end_time>3.000000</end_time>"), std::string::npos);
    EXPECT_NE(w.text.find("target=\"Bulb/intensity\""), std::string::npos);
    // The temporary curve does not stay in the scene.
    for (int i = 0; i < scene->GetSrcObjectCount<FbxAnimCurve>(); i++)
        EXPECT_STRNE(scene->GetSrcObject<FbxAnimCurve>(i)->GetName(), "tmpFOV");

    std::string error;
    FbxScene* read = ReadWith<FbxReaderCollada>(m.m, path, &error, [](FbxReaderCollada&) {});
    ASSERT_NE(read, nullptr) << error;
    FbxAnimLayer* back_layer = read->GetCurrentAnimationStack()->GetLayer(0);
    FbxCamera* lens = FbxCast<FbxCamera>(FindNode(read, "Cam")->GetNodeAttribute());
    ASSERT_NE(lens, nullptr);
    FbxAnimCurveNode* fov = lens->FindProperty("FieldOfView").GetCurveNode(back_layer);
    ASSERT_NE(fov, nullptr);
    FbxAnimCurve* fov_curve = fov->GetCurve(0);
    ASSERT_NE(fov_curve, nullptr);
    ASSERT_EQ(fov_curve->KeyGetCount(), 2);
    EXPECT_NEAR(fov_curve->KeyGetValue(0), camera->ComputeFieldOfView(35.0), 1e-3);
    EXPECT_NEAR(fov_curve->KeyGetValue(1), camera->ComputeFieldOfView(70.0), 1e-3);
    FbxLight* bulb = FbxCast<FbxLight>(FindNode(read, "Lamp")->GetNodeAttribute());
    ASSERT_NE(bulb, nullptr);
    FbxAnimCurveNode* intensity = bulb->Intensity.GetCurveNode(back_layer);
    ASSERT_NE(intensity, nullptr);
    ASSERT_NE(intensity->GetCurve(0), nullptr);
    EXPECT_NEAR(intensity->GetCurve(0)->KeyGetValue(0), 50.0f, 1e-3);
    EXPECT_NEAR(intensity->GetCurve(0)->KeyGetValue(1), 150.0f, 1e-3);
    FbxAnimCurveNode* visibility = FindNode(read, "Lamp")->Visibility.GetCurveNode(back_layer);
    ASSERT_NE(visibility, nullptr);
    ASSERT_NE(visibility->GetCurve(0), nullptr);
    ASSERT_EQ(visibility->GetCurve(0)->KeyGetCount(), 2);
    EXPECT_FLOAT_EQ(visibility->GetCurve(0)->KeyGetValue(1), 0.0f);
    const FbxGlobalSettings& back = read->GetGlobalSettings();
    EXPECT_EQ(back.GetTimeMode(), FbxTime::eCustom);
    EXPECT_DOUBLE_EQ(back.CustomFrameRate.Get(), 47.0);
    FbxTimeSpan span;
    back.GetTimelineDefaultTimeSpan(span);
    EXPECT_DOUBLE_EQ(span.GetStart().GetSecondDouble(), 0.5);
    EXPECT_DOUBLE_EQ(span.GetStop().GetSecondDouble(), 3.0);
}

// The quarter turns that point cameras and lights down -Z are made in the
// writer's copy of the scene: the scene keeps its post-rotations, so
// writing it again gives the same nodes.
TEST(ColladaCameraLight, WritingTwiceTurnsNothingTwice) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "turns");
    FbxLight* light = FbxLight::Create(scene, "");
    light->LightType.Set(FbxLight::eSpot);
    FbxNode* lamp = AddNode(scene, "Lamp", light);
    FbxNode* cam = AddNode(scene, "Cam", FbxCamera::Create(scene, ""));
    const std::string path = Temp("collada_twice.dae");
    const Written first = Write(m.m, scene, path);
    const Written second = Write(m.m, scene, path);
    ASSERT_TRUE(first.ok && second.ok);
    for (const char* name : {"name=\"Lamp\"", "name=\"Cam\""}) {
        SCOPED_TRACE(name);
        const std::string node = Element(first.text, "node", name);
        EXPECT_NE(node.find("<matrix"), std::string::npos);
        EXPECT_EQ(node, Element(second.text, "node", name));
    }
    EXPECT_EQ(lamp->GetPostRotation(FbxNode::eSourcePivot), FbxVector4(0, 0, 0, 0));
    EXPECT_EQ(cam->GetPostRotation(FbxNode::eSourcePivot), FbxVector4(0, 0, 0, 0));
    std::remove(path.c_str());
}

// The pivots the writer prepares in its copy: both sets active everywhere,
// and a quarter turn more in the source post-rotation of what Collada aims
// down -Z (spot and directional lights about X, cameras about Y); the other
// components and other nodes keep theirs.
TEST(ColladaCameraLight, PreparedPivotsTurnCamerasAndAimedLights) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "pivots");
    auto light = [&](FbxLight::EType type) {
        FbxLight* l = FbxLight::Create(scene, "");
        l->LightType.Set(type);
        return l;
    };
    const struct {
        const char* name;
        FbxNodeAttribute* attribute;
        FbxVector4 post;
    } cases[] = {
        {"Spot", light(FbxLight::eSpot), FbxVector4(100, 20, 30)},
        {"Sun", light(FbxLight::eDirectional), FbxVector4(100, 20, 30)},
        {"Bulb", light(FbxLight::ePoint), FbxVector4(10, 20, 30)},
        {"Cam", FbxCamera::Create(scene, ""), FbxVector4(10, 110, 30)},
        {"Empty", nullptr, FbxVector4(10, 20, 30)},
    };
    FbxNode* parent = scene->GetRootNode();
    for (const auto& c : cases) {
        FbxNode* node = FbxNode::Create(scene, c.name);
        if (c.attribute) node->SetNodeAttribute(c.attribute);
        node->SetPostRotation(FbxNode::eSourcePivot, FbxVector4(10, 20, 30));
        node->SetPivotState(FbxNode::eSourcePivot, FbxNode::ePivotReference);
        node->SetPivotState(FbxNode::eDestinationPivot, FbxNode::ePivotReference);
        parent->AddChild(node);
        parent = node;  // a chain: every depth is reached
    }
    FbxWriterCollada::PrepareNodePivots(scene->GetRootNode());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FbxNode* node = scene->FindNodeByName(c.name);
        EXPECT_EQ(node->GetPostRotation(FbxNode::eSourcePivot), c.post);
        EXPECT_EQ(node->GetPostRotation(FbxNode::eDestinationPivot), FbxVector4(0, 0, 0, 0));
        for (auto set : {FbxNode::eSourcePivot, FbxNode::eDestinationPivot}) {
            FbxNode::EPivotState state;
            node->GetPivotState(set, state);
            EXPECT_EQ(state, FbxNode::ePivotActive);
        }
    }
}
