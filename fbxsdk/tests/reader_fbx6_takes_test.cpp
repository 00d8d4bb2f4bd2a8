// Takes of FBX 6 files: what a take's block says of itself beyond its
// channels, read into the take's record while the take is read.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx6.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;
using fbx_file_test::Fbx61BoxFileHead;
using fbx_file_test::Manager;

namespace {

// The FBX 6.1 box file with one take "Walk" of a second, holding `records`.
std::string WalkTakeFile(const std::string& records) {
    return Fbx61BoxFileHead() + "Takes:  {\n\tCurrent: \"Walk\"\n\tTake: \"Walk\" {\n" +
           "\t\tLocalTime: 0,46186158000\n\t\tReferenceTime: 0,46186158000\n" + records + "\t}\n}\n";
}

// The scene the FBX 6 reader reads from the file; null when it fails.
FbxScene* ReadBySixReader(Manager& m, const std::string& path) {
    FbxStatus status;
    FbxReaderFbx6 reader(*m.m, nullptr, 0, status);
    FbxScene* scene = FbxScene::Create(m.m, "");
    if (reader.FileOpen(path.c_str()) && reader.Read(scene)) return scene;
    ADD_FAILURE() << status.GetErrorString();
    return nullptr;
}

// The layer names of a take come from its block, once, whatever the take
// list the caller edited held.
TEST(ReaderFbx6Takes, TheTakeBlockNamesItsLayers) {
    Manager m;
    const std::string path = testing::TempDir() + "/six_take_layers.fbx";
    std::ofstream(path, std::ios::binary)
        << Fbx61BoxFileHead() +
               "Takes:  {\n\tCurrent: \"Walk\"\n\tTake: \"Walk\" {\n\t\tLocalTime: 0,46186158000\n"
               "\t\tReferenceTime: 0,46186158000\n\t\tLayerNames:  {\n\t\t\tVersion: 100\n"
               "\t\t\tLN: 0, \"Base\"\n\t\t\tLN: 1, \"Stride\"\n\t\t\tCurrentLayer: 1\n\t\t}\n\t}\n}\n";
    FbxStatus status;
    FbxReaderFbx6 reader(*m.m, nullptr, 0, status);
    ASSERT_TRUE(reader.FileOpen(path.c_str())) << status.GetErrorString();
    FbxArray<FbxTakeInfo*>* takes = reader.GetTakeInfo();
    ASSERT_TRUE(takes && takes->GetCount() == 1);
    FbxTakeInfo& take = *takes->GetAt(0);
    take.CopyLayers(FbxTakeInfo());
    FbxScene* scene = FbxScene::Create(m.m, "");
    ASSERT_TRUE(reader.Read(scene)) << status.GetErrorString();
    ASSERT_EQ(take.mLayerInfoList.GetCount(), 2);
    EXPECT_EQ(take.mLayerInfoList[0]->mId, 0);
    EXPECT_STREQ(take.mLayerInfoList[0]->mName.Buffer(), "Base");
    EXPECT_EQ(take.mLayerInfoList[1]->mId, 1);
    EXPECT_STREQ(take.mLayerInfoList[1]->mName.Buffer(), "Stride");
    EXPECT_EQ(take.mCurrentLayer, 1);
    // The scene learns the take as it was read, layers and all.
    const FbxTakeInfo* recorded = scene->GetTakeInfo("Walk");
    ASSERT_NE(recorded, nullptr);
    ASSERT_EQ(recorded->mLayerInfoList.GetCount(), 2);
    EXPECT_STREQ(recorded->mLayerInfoList[1]->mName.Buffer(), "Stride");
    EXPECT_EQ(recorded->mCurrentLayer, 1);
}

// A channel's further layers go to layers of the take's stack, made as
// the layer ids ask and shared by every channel of the take; a layer that
// runs through a time warp of the take gets the warp's curve.
TEST(ReaderFbx6Takes, ChannelLayersBecomeLayersOfTheTake) {
    auto axis = [](const char* name, int value) {
        return std::string("\t\t\t\t\t\tChannel: \"") + name + "\" {\n\t\t\t\t\t\t\tDefault: 0\n" +
               "\t\t\t\t\t\t\tKeyVer: 4005\n\t\t\t\t\t\t\tKeyCount: 2\n" + "\t\t\t\t\t\t\tKey: 0,0,L,46186158000," +
               std::to_string(value) + ",L\n\t\t\t\t\t\t}\n";
    };
    auto group = [&](const char* name, int base, int layered, const char* warp) {
        return std::string("\t\t\t\tChannel: \"") + name + "\" {\n" + axis("X", base).substr(2) +
               "\t\t\t\t\tLayerType: 1\n\t\t\t\t\tLayerChannel:  {\n\t\t\t\t\t\tLayerID: 1\n" + axis("X", layered) +
               warp + "\t\t\t\t\t}\n\t\t\t\t}\n";
    };
    Manager m;
    const std::string path = testing::TempDir() + "/six_channel_layers.fbx";
    std::ofstream(path, std::ios::binary)
        << Fbx61BoxFileHead() + "Takes:  {\n\tCurrent: \"Walk\"\n\tTake: \"Walk\" {\n" +
               "\t\tLocalTime: 0,46186158000\n\t\tReferenceTime: 0,46186158000\n" +
               "\t\tTimeWarps:  {\n\t\t\tVersion: 100\n\t\t\tTW: 3 {\n\t\t\t\tChannel: \"Warp\" {\n" +
               "\t\t\t\t\tDefault: 0\n\t\t\t\t\tKeyVer: 4005\n\t\t\t\t\tKeyCount: 2\n" +
               "\t\t\t\t\tKey: 0,0,L,46186158000,2,L\n\t\t\t\t}\n\t\t\t}\n\t\t}\n" +
               "\t\tModel: \"Model::Box\" {\n\t\t\tVersion: 1.1\n\t\t\tChannel: \"Transform\" {\n" +
               group("T", 10, 5, "\t\t\t\t\t\tTimeWarpID: 3\n") + group("S", 2, 3, "") + "\t\t\t}\n\t\t}\n\t}\n}\n";
    FbxScene* scene = ReadBySixReader(m, path);
    ASSERT_NE(scene, nullptr);
    FbxAnimStack* walk = scene->GetSrcObject<FbxAnimStack>(0);
    ASSERT_NE(walk, nullptr);
    ASSERT_EQ(walk->GetSrcObjectCount<FbxAnimLayer>(), 2);
    FbxAnimLayer* layer = walk->GetSrcObject<FbxAnimLayer>(1);
    EXPECT_STREQ(layer->GetName(), "Layer1");
    FbxNode* box = scene->FindNodeByName("Box");
    ASSERT_NE(box, nullptr);
    const std::pair<FbxProperty*, float> moved[] = {{&box->LclTranslation, 5.0f}, {&box->LclScaling, 3.0f}};
    for (const auto& [property, value] : moved) {
        FbxAnimCurveNode* node = property->GetCurveNode(layer);
        ASSERT_NE(node, nullptr);
        FbxAnimCurve* x = node->GetCurve(0);
        ASSERT_NE(x, nullptr);
        ASSERT_EQ(x->KeyGetCount(), 2);
        EXPECT_FLOAT_EQ(x->KeyGetValue(1), value);
        FbxAnimCurve* warp = node->GetSrcObject<FbxAnimCurve>();
        if (property == &box->LclTranslation) {
            ASSERT_NE(warp, nullptr);
            ASSERT_EQ(warp->KeyGetCount(), 2);
            EXPECT_FLOAT_EQ(warp->KeyGetValue(1), 2.0f);
        } else {
            EXPECT_EQ(warp, nullptr);
        }
        // The base layer keeps the channel's own keys.
        FbxAnimCurve* base = property->GetCurveNode(walk->GetSrcObject<FbxAnimLayer>(0))->GetCurve(0);
        ASSERT_NE(base, nullptr);
        EXPECT_FLOAT_EQ(base->KeyGetValue(1), value == 5.0f ? 10.0f : 2.0f);
    }
}

// A property's channel is read by the property's curve node in the take's
// first layer: each axis channel gives its keys and default to the channel
// of its name, in whatever order the file lists them, a channel the curve
// node does not have is passed over, and a warp the channel runs through
// becomes a source of the curve node. The curve node keeps no channel tree
// once read.
TEST(ReaderFbx6Takes, ThePropertysCurveNodeReadsItsChannel) {
    auto axis = [](const char* name, int value) {
        return std::string("Channel: \"") + name + "\" {\nDefault: " + std::to_string(value) +
               "\nKeyVer: 4005\nKeyCount: 2\nKey: 0,0,L,46186158000," + std::to_string(value) + ",L\n}\n";
    };
    Manager m;
    const std::string path = testing::TempDir() + "/six_base_channel.fbx";
    std::ofstream(path, std::ios::binary)
        << WalkTakeFile(std::string("TimeWarps:  {\nVersion: 100\nTW: 3 {\nChannel: \"Warp\" {\nDefault: 0\n") +
                        "KeyVer: 4005\nKeyCount: 2\nKey: 0,0,L,46186158000,2,L\n}\n}\n}\n" +
                        "Model: \"Model::Box\" {\nVersion: 1.1\nChannel: \"Transform\" {\nChannel: \"T\" {\n" +
                        axis("Z", 30) + axis("W", 99) + axis("X", 10) + "TimeWarpID: 3\nLayerType: 1\n}\n}\n}\n");
    FbxScene* scene = ReadBySixReader(m, path);
    ASSERT_NE(scene, nullptr);
    FbxAnimStack* walk = scene->GetSrcObject<FbxAnimStack>(0);
    ASSERT_NE(walk, nullptr);
    ASSERT_EQ(walk->GetSrcObjectCount<FbxAnimLayer>(), 1);
    FbxNode* box = scene->FindNodeByName("Box");
    ASSERT_NE(box, nullptr);
    FbxAnimCurveNode* node = box->LclTranslation.GetCurveNode(walk->GetSrcObject<FbxAnimLayer>(0));
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->GetChannelsCount(), 3u);
    const struct {
        unsigned channel;
        float value;  // 0: no curve
    } expects[] = {{0, 10}, {1, 0}, {2, 30}};
    for (const auto& e : expects) {
        SCOPED_TRACE(testing::Message() << "channel " << e.channel);
        FbxAnimCurve* curve = node->GetCurve(e.channel);
        EXPECT_FLOAT_EQ(node->GetChannelValue<float>(e.channel, -1), e.value);
        if (e.value == 0) {
            EXPECT_EQ(curve, nullptr);
            continue;
        }
        ASSERT_NE(curve, nullptr);
        ASSERT_EQ(curve->KeyGetCount(), 2);
        EXPECT_FLOAT_EQ(curve->KeyGetValue(1), e.value);
    }
    FbxAnimCurve* warp = node->GetSrcObject<FbxAnimCurve>();
    ASSERT_NE(warp, nullptr);
    EXPECT_FLOAT_EQ(warp->KeyGetValue(1), 2.0f);
    EXPECT_EQ(node->GetKFCurveNode(true), nullptr);
}

// Through the importer: a channel with two further layers fills the
// take's layers 1 and 2 (made "Layer1" and "Layer2"), each with its own keys
// and extrapolation; a later channel with one further layer reuses Layer1.
TEST(ReaderFbx6Takes, ImportedChannelLayersKeepTheirKeysAndExtrapolation) {
    auto axis = [](int value, const std::string& extra) {
        return std::string("Channel: \"X\" {\nDefault: 0\nKeyVer: 4005\nKeyCount: 2\n") + "Key: 0,0,L,46186158000," +
               std::to_string(value) + ",L\n" + extra + "}\n";
    };
    const std::string repeat = "Post-Extrapolation:  {\nType: R\nRepetition: 3\n}\n";
    auto layer = [&](int id, int value, const std::string& extra, const std::string& next) {
        return "LayerChannel:  {\nLayerID: " + std::to_string(id) + "\n" + axis(value, extra) + next + "}\n";
    };
    const std::string t =
        "Channel: \"T\" {\n" + axis(1, "") + "LayerType: 1\n" + layer(1, 4, repeat, layer(2, 7, "", "")) + "}\n";
    const std::string s = "Channel: \"S\" {\n" + axis(2, "") + "LayerType: 3\n" + layer(1, 5, "", "") + "}\n";
    Manager m;
    const std::string path = testing::TempDir() + "/six_imported_channel_layers.fbx";
    std::ofstream(path, std::ios::binary) << Fbx61BoxFileHead() + "Takes:  {\nCurrent: \"Walk\"\nTake: \"Walk\" {\n" +
                                                 "LocalTime: 0,46186158000\nReferenceTime: 0,46186158000\n" +
                                                 "Model: \"Model::Box\" {\nVersion: 1.1\nChannel: \"Transform\" {\n" +
                                                 t + s + "}\n}\n}\n}\n";
    FbxImporter* importer = FbxImporter::Create(m.m, "");
    FbxScene* scene = FbxScene::Create(m.m, "");
    ASSERT_TRUE(importer->Initialize(path.c_str()) && importer->Import(scene))
        << importer->GetStatus().GetErrorString();
    FbxAnimStack* walk = scene->GetSrcObject<FbxAnimStack>(0);
    ASSERT_NE(walk, nullptr);
    ASSERT_EQ(walk->GetSrcObjectCount<FbxAnimLayer>(), 3);
    EXPECT_STREQ(walk->GetSrcObject<FbxAnimLayer>(1)->GetName(), "Layer1");
    EXPECT_STREQ(walk->GetSrcObject<FbxAnimLayer>(2)->GetName(), "Layer2");
    FbxNode* box = scene->FindNodeByName("Box");
    ASSERT_NE(box, nullptr);
    struct Expect {
        FbxProperty* property;
        int layer;
        float value;  // -1: no curve node in that layer
        int post_count;
    } expects[] = {
        {&box->LclTranslation, 0, 1, 0}, {&box->LclTranslation, 1, 4, 3}, {&box->LclTranslation, 2, 7, 0},
        {&box->LclScaling, 0, 2, 0},     {&box->LclScaling, 1, 5, 0},     {&box->LclScaling, 2, -1, 0},
    };
    for (const Expect& e : expects) {
        SCOPED_TRACE(testing::Message() << e.property->GetName().Buffer() << " layer " << e.layer);
        FbxAnimCurveNode* node = e.property->GetCurveNode(walk->GetSrcObject<FbxAnimLayer>(e.layer));
        if (e.value < 0) {
            EXPECT_EQ(node, nullptr);
            continue;
        }
        ASSERT_NE(node, nullptr);
        FbxAnimCurve* x = node->GetCurve(0);
        ASSERT_NE(x, nullptr);
        ASSERT_EQ(x->KeyGetCount(), 2);
        EXPECT_FLOAT_EQ(x->KeyGetValue(1), e.value);
        EXPECT_EQ(x->GetPostExtrapolation(), e.post_count ? FbxAnimCurveDef::eRepetition : FbxAnimCurveDef::eConstant);
        EXPECT_EQ((int)x->GetPostExtrapolationCount(), e.post_count);
    }
}

}  // namespace

// The current take is known once the read options are gathered, before
// the import: the take the file names when it lists it, else its first
// take, else none (what the caller had set is replaced). The take the
// option then names, when read, becomes the scene's "ActiveAnimStackName".
TEST(ReaderFbx6Takes, TheReadOptionsNameTheCurrentTake) {
    const char* const kOption = "Import|AdvOptGrp|FileFormat|Fbx|Current_Take_Name";
    auto take = [](const char* name) {
        return std::string("\tTake: \"") + name + "\" {\n\t\tLocalTime: 0,46186158000\n" +
               "\t\tReferenceTime: 0,46186158000\n\t}\n";
    };
    const struct {
        const char* name;
        std::string takes;
        const char* current;  // the option after the read options
        const char* chosen;   // what the caller sets it to then, or null
        const char* active;   // "ActiveAnimStackName" after the read
    } cases[] = {
        {"named", "Takes:  {\n\tCurrent: \"Run\"\n" + take("Walk") + take("Run") + "}\n", "Run", nullptr, "Run"},
        {"unlisted", "Takes:  {\n\tCurrent: \"Swim\"\n" + take("Walk") + take("Run") + "}\n", "Walk", nullptr, "Walk"},
        {"unnamed", "Takes:  {\n" + take("Walk") + take("Run") + "}\n", "Walk", nullptr, "Walk"},
        {"chosen", "Takes:  {\n\tCurrent: \"Run\"\n" + take("Walk") + take("Run") + "}\n", "Run", "Walk", "Walk"},
        {"chosen unlisted", "Takes:  {\n\tCurrent: \"Run\"\n" + take("Run") + "}\n", "Run", "Swim", ""},
        {"no takes", "", "", nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Manager m;
        const std::string path = testing::TempDir() + "/six_current_take.fbx";
        std::ofstream(path, std::ios::binary) << Fbx61BoxFileHead() + c.takes;
        FbxIOSettings settings;
        settings.SetStringProp(kOption, "Stale");
        FbxStatus status;
        FbxReaderFbx6 reader(*m.m, nullptr, 0, status);
        reader.SetIOSettings(&settings);
        ASSERT_TRUE(reader.FileOpen(path.c_str())) << status.GetErrorString();
        ASSERT_TRUE(reader.GetReadOptions(true));
        EXPECT_EQ(settings.GetStringProp(kOption, "-"), c.current);
        if (c.chosen) settings.SetStringProp(kOption, c.chosen);
        FbxScene* scene = FbxScene::Create(m.m, "");
        ASSERT_TRUE(reader.Read(scene)) << status.GetErrorString();
        // Every document has the property; a read naming no take leaves it
        // empty.
        FbxProperty active = scene->FindProperty("ActiveAnimStackName");
        ASSERT_TRUE(active.IsValid());
        EXPECT_STREQ(active.Get<FbxString>().Buffer(), c.active);
    }
}

// Through the importer, which gathers the read options itself: the file's
// current take is the scene's active and current one.
TEST(ReaderFbx6Takes, TheImportedSceneKnowsItsActiveTake) {
    Manager m;
    const std::string path = testing::TempDir() + "/six_active_take.fbx";
    std::ofstream(path, std::ios::binary)
        << Fbx61BoxFileHead() + "Takes:  {\n\tCurrent: \"Run\"\n\tTake: \"Walk\" {\n\t}\n\tTake: \"Run\" {\n\t}\n}\n";
    FbxImporter* importer = FbxImporter::Create(m.m, "");
    importer->GetIOSettings()->SetStringProp("Import|AdvOptGrp|FileFormat|Fbx|Current_Take_Name", "");
    FbxScene* scene = FbxScene::Create(m.m, "");
    ASSERT_TRUE(importer->Initialize(path.c_str()) && importer->Import(scene))
        << importer->GetStatus().GetErrorString();
    FbxProperty active = scene->FindProperty("ActiveAnimStackName");
    ASSERT_TRUE(active.IsValid());
    EXPECT_STREQ(active.Get<FbxString>().Buffer(), "Run");
    ASSERT_NE(scene->GetCurrentAnimationStack(), nullptr);
    EXPECT_STREQ(scene->GetCurrentAnimationStack()->GetName(), "Run");
}

// A "Take" field without a block is a take of the list all the same: the
// file's current take names it, so no other take becomes the current one.
TEST(ReaderFbx6Takes, ATakeWithoutABlockIsListed) {
    Manager m;
    const std::string path = testing::TempDir() + "/six_take_without_block.fbx";
    std::ofstream(path, std::ios::binary)
        << Fbx61BoxFileHead() + "Takes:  {\n\tCurrent: \"Walk\"\n\tTake: \"Walk\"\n\tTake: \"Run\" {\n\t}\n}\n";
    FbxStatus status;
    FbxReaderFbx6 reader(*m.m, nullptr, 0, status);
    ASSERT_TRUE(reader.FileOpen(path.c_str())) << status.GetErrorString();
    FbxArray<FbxTakeInfo*>* takes = reader.GetTakeInfo();
    ASSERT_TRUE(takes && takes->GetCount() == 2);
    EXPECT_STREQ(takes->GetAt(0)->mName.Buffer(), "Walk");
    EXPECT_STREQ(takes->GetAt(1)->mName.Buffer(), "Run");

    FbxImporter* importer = FbxImporter::Create(m.m, "");
    importer->GetIOSettings()->SetStringProp("Import|AdvOptGrp|FileFormat|Fbx|Current_Take_Name", "");
    FbxScene* scene = FbxScene::Create(m.m, "");
    ASSERT_TRUE(importer->Initialize(path.c_str()) && importer->Import(scene))
        << importer->GetStatus().GetErrorString();
    EXPECT_STREQ(
        importer->GetIOSettings()->GetStringProp("Import|AdvOptGrp|FileFormat|Fbx|Current_Take_Name", "").c_str(),
        "Walk");
    const FbxProperty active = scene->FindProperty("ActiveAnimStackName");
    EXPECT_TRUE(!active.IsValid() || active.Get<FbxString>() != "Run");
}

// After the record types a take is known to hold come those of every class
// the manager knows: a "Geometry" record naming a model animates it.
TEST(ReaderFbx6Takes, RecordsOfARegisteredTypeAnimateTheirObjects) {
    Manager m;
    ASSERT_STREQ(FbxMesh::ClassId.GetFbxFileTypeName(true), "Geometry");
    const std::string path = testing::TempDir() + "/six_registered_type_take.fbx";
    std::ofstream(path, std::ios::binary) << WalkTakeFile(
        "\t\tGeometry: \"Model::Box\" {\n\t\t\tVersion: 1.1\n\t\t\tChannel: \"Transform\" {\n"
        "\t\t\t\tChannel: \"T\" {\n\t\t\t\t\tChannel: \"X\" {\n\t\t\t\t\t\tDefault: 0\n"
        "\t\t\t\t\t\tKeyVer: 4005\n\t\t\t\t\t\tKeyCount: 2\n\t\t\t\t\t\tKey: 0,0,L,46186158000,7,L\n"
        "\t\t\t\t\t}\n\t\t\t\t}\n\t\t\t}\n\t\t}\n");
    FbxScene* scene = ReadBySixReader(m, path);
    ASSERT_NE(scene, nullptr);
    FbxAnimStack* walk = scene->GetSrcObject<FbxAnimStack>(0);
    ASSERT_NE(walk, nullptr);
    FbxNode* box = scene->FindNodeByName("Box");
    ASSERT_NE(box, nullptr);
    FbxAnimCurveNode* node = box->LclTranslation.GetCurveNode(walk->GetSrcObject<FbxAnimLayer>(0));
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->GetCurve(0), nullptr);
    EXPECT_FLOAT_EQ(node->GetCurve(0)->KeyGetValue(1), 7.0f);
}

// A channel refused on the way (channels nested past what is read) does not
// fail its take: the take is still moved by its import offset, while the
// file's fault fails a strict read.
TEST(ReaderFbx6Takes, ARefusedChannelDoesNotFailTheTake) {
    std::string deep;
    for (int i = 0; i < 300; i++) deep += "Channel: \"C\" {\n";
    for (int i = 0; i < 300; i++) deep += "}\n";
    Manager m;
    const std::string path = testing::TempDir() + "/six_refused_channel_take.fbx";
    std::ofstream(path, std::ios::binary) << WalkTakeFile(
        "\t\tModel: \"Model::Box\" {\n\t\t\tVersion: 1.1\n\t\t\tChannel: \"Transform\" {\n"
        "\t\t\t\tChannel: \"T\" {\n\t\t\t\t\tChannel: \"X\" {\n\t\t\t\t\t\tDefault: 0\n"
        "\t\t\t\t\t\tKeyVer: 4005\n\t\t\t\t\t\tKeyCount: 2\n\t\t\t\t\t\tKey: 0,0,L,46186158000,7,L\n"
        "\t\t\t\t\t}\n\t\t\t\t}\n\t\t\t\tChannel: \"R\" {\n" +
        deep + "\t\t\t\t}\n\t\t\t}\n\t\t}\n");
    FbxStatus status;
    FbxReaderFbx6 reader(*m.m, nullptr, 0, status);
    reader.SetStrictCheck(true);
    ASSERT_TRUE(reader.FileOpen(path.c_str())) << status.GetErrorString();
    FbxArray<FbxTakeInfo*>* takes = reader.GetTakeInfo();
    ASSERT_TRUE(takes && takes->GetCount() == 1);
    takes->GetAt(0)->mImportOffsetType = FbxTakeInfo::eRelative;
    takes->GetAt(0)->mImportOffset.SetSecondDouble(1.0);
    FbxScene* scene = FbxScene::Create(m.m, "");
    EXPECT_FALSE(reader.Read(scene));
    EXPECT_STREQ(status.GetErrorString(), "Animation channels nest too deeply.");
    FbxAnimStack* walk = scene->GetSrcObject<FbxAnimStack>(0);
    ASSERT_NE(walk, nullptr);
    FbxNode* box = nullptr;
    for (int i = 0; i < scene->GetSrcObjectCount<FbxNode>(); i++)
        if (std::string(scene->GetSrcObject<FbxNode>(i)->GetName()) == "Box") box = scene->GetSrcObject<FbxNode>(i);
    ASSERT_NE(box, nullptr);
    FbxAnimCurveNode* node = box->LclTranslation.GetCurveNode(walk->GetSrcObject<FbxAnimLayer>(0));
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->GetCurve(0), nullptr);
    EXPECT_DOUBLE_EQ(node->GetCurve(0)->KeyGetTime(0).GetSecondDouble(), 1.0);
}
