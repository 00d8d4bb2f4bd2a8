// Takes through the FBX 7, 6 and 5 writers and the FBX 6 and 5 readers: the
// take infos a write follows, the caller's take list a read follows (with
// its import offsets), and the old layouts' geometry links and scene
// information.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"
#include "fbxsdk/tests/fbx_layouts_test_helpers.h"

using namespace fbxsdk;
using fbx_file_test::Manager;
using fbx_file_test::ReadScene;

namespace {

using fbx_layouts_test::Layout;

// The layouts whose readers read takes from the take list of the file.
const Layout kOld[] = {
    {"fbx6_binary", 6, true}, {"fbx6_ascii", 6, false}, {"fbx5_binary", 5, true}, {"fbx5_ascii", 5, false}};
const Layout kSixAscii = {"fbx6_ascii", 6, false};

FbxTime Sec(double s) {
    FbxTime t;
    t.SetSecondDouble(s);
    return t;
}

std::string Write(FbxManager* m, FbxScene* scene, const Layout& layout, const char* stem) {
    const std::string path = testing::TempDir() + "/" + stem + "_" + layout.name + ".fbx";
    EXPECT_EQ(fbx_layouts_test::Write(m, scene, layout, path), "");
    return path;
}

// A node standing on a triangle.
FbxNode* AddTriangle(FbxScene* scene, const char* name) {
    FbxNode* node = FbxNode::Create(scene, name);
    FbxMesh* mesh = FbxMesh::Create(scene, name);
    mesh->InitControlPoints(4);
    for (int i = 0; i < 4; i++) mesh->SetControlPointAt(FbxVector4(i, i * i, 1, 1), i);
    mesh->BeginPolygon();
    for (int i : {0, 1, 2}) mesh->AddPolygon(i);
    mesh->EndPolygon();
    node->SetNodeAttribute(mesh);
    scene->GetRootNode()->AddChild(node);
    return node;
}

// A take moving the node along X with keys at the two times.
FbxAnimStack* AddTake(FbxScene* scene, FbxNode* node, const char* name, double from, double to) {
    FbxAnimStack* stack = FbxAnimStack::Create(scene, name);
    FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Base Layer");
    stack->Add(layer);
    FbxAnimCurveNode* cn = node->LclTranslation.GetCurveNode(layer, true);
    FbxAnimCurve* x = cn->CreateCurve(cn->GetName(), 0U);
    x->KeyAdd(Sec(from));
    x->KeySet(0, Sec(from), 1, FbxAnimCurveDef::eInterpolationLinear);
    x->KeyAdd(Sec(to));
    x->KeySet(1, Sec(to), 5, FbxAnimCurveDef::eInterpolationLinear);
    return stack;
}

FbxAnimStack* StackNamed(FbxScene* scene, const char* name) {
    for (int i = 0; i < scene->GetSrcObjectCount<FbxAnimStack>(); i++)
        if (std::string(scene->GetSrcObject<FbxAnimStack>(i)->GetName()) == name)
            return scene->GetSrcObject<FbxAnimStack>(i);
    return nullptr;
}

// The key times of the X curve of the node named in the stack's first layer.
std::vector<double> KeyTimes(FbxScene* scene, const char* stack_name, const char* node_name) {
    std::vector<double> times;
    FbxAnimStack* stack = StackNamed(scene, stack_name);
    FbxNode* node = scene->FindNodeByName(node_name);
    if (!stack || !node || stack->GetLayerCount() == 0) return times;
    FbxAnimCurveNode* cn = node->LclTranslation.GetCurveNode(stack->GetLayer(0), false);
    if (!cn || cn->GetCurveCount(0) == 0) return times;
    FbxAnimCurve* x = cn->GetCurve(0);
    for (int k = 0; k < x->KeyGetCount(); k++) times.push_back(x->KeyGetTime(k).GetSecondDouble());
    return times;
}

// A triangle "Plane" moved by the takes "Puff" (0.5 to 2 s) and "Drift"
// (1 to 3 s), written in the layout.
std::string WriteTwoTakes(FbxManager* m, const Layout& layout, const char* stem) {
    FbxScene* scene = FbxScene::Create(m, stem);
    FbxNode* plane = AddTriangle(scene, "Plane");
    AddTake(scene, plane, "Puff", 0.5, 2.0);
    AddTake(scene, plane, "Drift", 1.0, 3.0);
    return Write(m, scene, layout, stem);
}

// The reader of the registry for the file, with the file open; none when
// that fails.
std::unique_ptr<FbxReader> OpenReader(FbxManager* m, const std::string& path) {
    FbxIOPluginRegistry* registry = m->GetIOPluginRegistry();
    FbxRegisterFbx7Reader(*registry);
    int id = -1;
    if (!registry->FindReaderIDByExtension(path.c_str(), id)) return nullptr;
    // The reader an importer of the file gets (its generation's); the
    // importer lives as long as the manager.
    FbxImporter* importer = FbxImporter::Create(m, "");
    const FbxImporter::ScopedFileName file(importer, path.c_str());
    std::unique_ptr<FbxReader> reader(registry->CreateReader(*m, importer, id));
    if (!reader || !reader->FileOpen(path.c_str())) return nullptr;
    return reader;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

}  // namespace

// A take the scene's take info deselects is left out of the older layouts;
// a stack without take info gets one there, which the scene keeps, whose
// spans are its keys' when unset. FBX 7 writes every stack, with the
// stack's own spans where set, and leaves the take infos as they are.
TEST(FbxTakesWrite, TakeInfosChooseTheTakesAndKeepTheirSpans) {
    for (const Layout& layout : fbx_layouts_test::kLayouts) {
        SCOPED_TRACE(layout.name);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "takes");
        FbxNode* plane = AddTriangle(scene, "Plane");
        AddTake(scene, plane, "Puff", 0.5, 2.0);
        FbxAnimStack* drift = AddTake(scene, plane, "Drift", 1.0, 3.0);
        drift->SetLocalTimeSpan(FbxTimeSpan(Sec(1), Sec(3)));
        FbxTakeInfo off;
        off.mName = "Drift";
        off.mSelect = false;
        off.mLocalTimeSpan = FbxTimeSpan(Sec(1), Sec(3));
        ASSERT_TRUE(scene->SetTakeInfo(off));
        ASSERT_EQ(scene->GetTakeInfo("Puff"), nullptr);

        const std::string path = Write(m.m, scene, layout, "takeinfo");
        if (layout.writer == 7) {
            EXPECT_EQ(scene->GetTakeInfo("Puff"), nullptr);
            EXPECT_EQ(scene->GetTakeInfoCount(), 1);
        } else {
            const FbxTakeInfo* added = scene->GetTakeInfo("Puff");
            ASSERT_NE(added, nullptr);
            EXPECT_TRUE(added->mSelect);
            EXPECT_DOUBLE_EQ(added->mLocalTimeSpan.GetStart().GetSecondDouble(), 0.5);
            EXPECT_DOUBLE_EQ(added->mReferenceTimeSpan.GetStop().GetSecondDouble(), 2.0);
            EXPECT_EQ(scene->GetTakeInfoCount(), 2);
        }

        std::string error;
        FbxScene* back = ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        ASSERT_NE(StackNamed(back, "Puff"), nullptr);
        EXPECT_DOUBLE_EQ(StackNamed(back, "Puff")->GetLocalTimeSpan().GetStart().GetSecondDouble(), 0.5);
        EXPECT_DOUBLE_EQ(StackNamed(back, "Puff")->GetLocalTimeSpan().GetStop().GetSecondDouble(), 2.0);
        EXPECT_EQ(KeyTimes(back, "Puff", "Plane"), (std::vector<double>{0.5, 2.0}));
        if (layout.writer != 7) {
            // The take was written with its keys' spans.
            const FbxTakeInfo* read = back->GetTakeInfo("Puff");
            ASSERT_NE(read, nullptr);
            EXPECT_DOUBLE_EQ(read->mReferenceTimeSpan.GetStart().GetSecondDouble(), 0.5);
            EXPECT_DOUBLE_EQ(read->mReferenceTimeSpan.GetStop().GetSecondDouble(), 2.0);
            EXPECT_EQ(StackNamed(back, "Drift"), nullptr);
        } else {
            // Its object and its take agree: it is there with the span set.
            ASSERT_NE(StackNamed(back, "Drift"), nullptr);
            EXPECT_DOUBLE_EQ(StackNamed(back, "Drift")->GetLocalTimeSpan().GetStart().GetSecondDouble(), 1.0);
            EXPECT_DOUBLE_EQ(StackNamed(back, "Drift")->GetLocalTimeSpan().GetStop().GetSecondDouble(), 3.0);
            EXPECT_EQ(KeyTimes(back, "Drift", "Plane"), (std::vector<double>{1.0, 3.0}));
        }
    }
}

// The take list a reader hands out decides what it reads: a deselected
// take is left out, and a take's import offset moves its keys and span
// (relative: by the offset; absolute: to start at it).
TEST(FbxTakesRead, TheCallersTakeListChoosesAndShiftsTheTakes) {
    const struct {
        const char* name;
        bool select_drift;
        FbxTakeInfo::EImportOffsetType type;
        double offset;
        std::vector<double> puff_keys;
    } cases[] = {
        {"deselected", false, FbxTakeInfo::eRelative, 0.0, {0.5, 2.0}},
        {"relative", true, FbxTakeInfo::eRelative, 2.0, {2.5, 4.0}},
        {"absolute_at_start", true, FbxTakeInfo::eAbsolute, 0.5, {0.5, 2.0}},
        {"absolute", true, FbxTakeInfo::eAbsolute, 5.0, {5.0, 6.5}},
    };
    for (const Layout& layout : kOld) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(layout.name) + " " + c.name);
            Manager m;
            const std::string path = WriteTwoTakes(m.m, layout, "takelist");

            std::unique_ptr<FbxReader> reader = OpenReader(m.m, path);
            ASSERT_TRUE(reader);
            FbxArray<FbxTakeInfo*>* takes = reader->GetTakeInfo();
            ASSERT_NE(takes, nullptr);
            ASSERT_EQ(takes->GetCount(), 2);
            for (FbxTakeInfo* t : *takes) {
                if (t->mName == "Drift") t->mSelect = c.select_drift;
                if (t->mName == "Puff") {
                    t->mImportOffsetType = c.type;
                    t->mImportOffset = Sec(c.offset);
                }
            }
            FbxScene* back = FbxScene::Create(m.m, "read");
            ASSERT_TRUE(reader->GetReadOptions(true) && reader->Read(back)) << reader->GetStatus().GetErrorString();
            EXPECT_EQ(StackNamed(back, "Drift") != nullptr, c.select_drift);
            EXPECT_EQ(KeyTimes(back, "Puff", "Plane"), c.puff_keys);
            ASSERT_NE(StackNamed(back, "Puff"), nullptr);
            EXPECT_DOUBLE_EQ(StackNamed(back, "Puff")->GetLocalTimeSpan().GetStart().GetSecondDouble(),
                             c.puff_keys.front());
            FbxTakeInfo* kept = back->GetTakeInfo("Puff");
            ASSERT_NE(kept, nullptr);
            EXPECT_EQ(kept->mImportOffsetType, c.type);
            if (c.select_drift) {
                EXPECT_EQ(KeyTimes(back, "Drift", "Plane"), (std::vector<double>{1.0, 3.0}));
            }
        }
    }
}

// An FBX 6 ASCII file keeps its scene information among its objects.
TEST(FbxTakesRead, Fbx6AsciiFilesKeepTheirSceneInformation) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "described");
    AddTriangle(scene, "Plane");
    scene->GetDocumentInfo()->Title.Set(FbxString("Smoke"));
    scene->GetDocumentInfo()->Author.Set(FbxString("Ana"));
    const std::string path = Write(m.m, scene, kSixAscii, "sceneinfo");
    EXPECT_NE(ReadText(path).find("SceneInfo: \"SceneInfo::GlobalInfo\", \"UserData\""), std::string::npos);
    std::string error;
    FbxScene* back = ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    ASSERT_NE(back->GetDocumentInfo(), nullptr);
    EXPECT_EQ(back->GetDocumentInfo()->Title.Get(), FbxString("Smoke"));
    EXPECT_EQ(back->GetDocumentInfo()->Author.Get(), FbxString("Ana"));
}

// Skin links an FBX 6 model keeps in place ("Link" fields) become clusters
// linked to their models; the Link option leaves them out.
TEST(FbxTakesRead, Fbx6ModelLinksBecomeClusters) {
    for (bool links : {true, false}) {
        SCOPED_TRACE(links ? "links" : "no links");
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "linked");
        AddTriangle(scene, "Plane");
        FbxNode* bone = FbxNode::Create(scene, "Bone");
        scene->GetRootNode()->AddChild(bone);
        const std::string path = Write(m.m, scene, kSixAscii, links ? "links" : "nolinks");
        std::string text = ReadText(path);
        const std::string model = "Model: \"Model::Plane\", \"Mesh\" {";
        const size_t at = text.find(model);
        ASSERT_NE(at, std::string::npos);
        text.insert(at + model.size(),
                    "\n\t\tLink: \"Model::Bone\" {\n\t\t\tIndexes: 1,3\n\t\t\tWeights: 0.25,1\n"
                    "\t\t\tTransform: 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1\n"
                    "\t\t\tTransformLink: 1,0,0,0,0,1,0,0,0,0,1,0,2,0,0,1\n\t\t}");
        WriteText(path, text);

        FbxIOSettings settings;
        settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|Link", links);
        FbxStatus status;
        fbx_file_test::ProbedFbxReader reader(m.m, status);
        reader.SetIOSettings(&settings);
        FbxScene* back = FbxScene::Create(m.m, "read");
        ASSERT_TRUE(reader.FileOpen(path.c_str()) && reader.GetReadOptions(true) && reader.Read(back))
            << status.GetErrorString();
        FbxNode* plane = back->FindNodeByName("Plane");
        ASSERT_NE(plane, nullptr);
        FbxMesh* mesh = FbxCast<FbxMesh>(plane->GetNodeAttribute());
        ASSERT_NE(mesh, nullptr);
        if (!links) {
            EXPECT_EQ(mesh->GetDeformerCount(FbxDeformer::eSkin), 0);
            continue;
        }
        ASSERT_EQ(mesh->GetDeformerCount(FbxDeformer::eSkin), 1);
        FbxSkin* skin = FbxCast<FbxSkin>(mesh->GetDeformer(0, FbxDeformer::eSkin));
        ASSERT_EQ(skin->GetClusterCount(), 1);
        FbxCluster* cluster = skin->GetCluster(0);
        ASSERT_NE(cluster->GetLink(), nullptr);
        EXPECT_STREQ(cluster->GetLink()->GetName(), "Bone");
        ASSERT_EQ(cluster->GetControlPointIndicesCount(), 2);
        EXPECT_EQ(cluster->GetControlPointIndices()[1], 3);
        EXPECT_DOUBLE_EQ(cluster->GetControlPointWeights()[0], 0.25);
        FbxAMatrix link;
        cluster->GetTransformLinkMatrix(link);
        EXPECT_DOUBLE_EQ(link.GetT()[0], 2.0);
    }
}

// The animation layers an FBX 6 or 5 take names ("LayerNames": "LN" id and name,
// "CurrentLayer") are listed with the take, before the read and in the
// scene's take info after it; a take without them lists none.
TEST(FbxTakesRead, OlderTakesListTheirLayerNames) {
    for (const Layout& layout : {kSixAscii, Layout{"fbx5_ascii", 5, false}}) {
        SCOPED_TRACE(layout.name);
        Manager m;
        const std::string path = WriteTwoTakes(m.m, layout, "layernames");
        std::string text = ReadText(path);
        const size_t take = text.find("Take: \"Puff\" {");
        ASSERT_NE(take, std::string::npos);
        text.insert(text.find('\n', take) + 1,
                    "\t\tLayerNames:  {\n\t\t\tVersion: 100\n\t\t\tLN: 0, \"Base\"\n\t\t\tLN: 1, \"Walk\"\n"
                    "\t\t\tCurrentLayer: 1\n\t\t}\n");
        WriteText(path, text);

        auto layers = [](const FbxTakeInfo* t) {
            std::string s;
            for (const FbxTakeLayerInfo* l : t->mLayerInfoList)
                s += std::to_string(l->mId) + ":" + l->mName.Buffer() + " ";
            return s + "current " + std::to_string(t->mCurrentLayer);
        };
        std::unique_ptr<FbxReader> reader = OpenReader(m.m, path);
        ASSERT_TRUE(reader);
        FbxArray<FbxTakeInfo*>* takes = reader->GetTakeInfo();
        ASSERT_NE(takes, nullptr);
        ASSERT_EQ(takes->GetCount(), 2);
        for (FbxTakeInfo* t : *takes)
            EXPECT_EQ(layers(t), t->mName == "Puff" ? "0:Base 1:Walk current 1" : "current -1") << t->mName.Buffer();
        FbxScene* back = FbxScene::Create(m.m, "read");
        ASSERT_TRUE(reader->GetReadOptions(true) && reader->Read(back)) << reader->GetStatus().GetErrorString();
        ASSERT_NE(back->GetTakeInfo("Puff"), nullptr);
        EXPECT_EQ(layers(back->GetTakeInfo("Puff")), "0:Base 1:Walk current 1");
        EXPECT_EQ(KeyTimes(back, "Puff", "Plane"), (std::vector<double>{0.5, 2.0}));
    }
}

namespace {

// Moves the records of the take `name` of an ASCII file into a take file
// beside it, leaving the take's block with only "FileName" (and its
// comments): what a file whose takes were saved apart looks like.
bool SplitTakeIntoFile(const std::string& path, const char* name, const std::string& tak_name, bool write_tak = true) {
    std::string text = ReadText(path);
    const std::string head = std::string("Take: \"") + name + "\" {";
    const size_t at = text.find(head);
    if (at == std::string::npos) return false;
    const size_t open = at + head.size();
    size_t close = open;
    for (int depth = 1; depth > 0 && ++close < text.size();) {
        if (text[close] == '{') depth++;
        if (text[close] == '}') depth--;
    }
    if (close >= text.size()) return false;
    const std::string records = text.substr(open, close - open);
    if (write_tak) WriteText(testing::TempDir() + "/" + tak_name, records + "\n");
    text.replace(open, close - open, "\n\t\tFileName: \"" + tak_name + "\"\n\t\tComments: \"\"\n\t");
    WriteText(path, text);
    return true;
}

}  // namespace

// A take kept in a take file (".tak") beside the file is read from it: its
// keys and spans. A take file that is missing leaves the take without keys
// and no error behind. FBX 5 files of both layouts: the old one, and 5.8
// (an FBX 6 text stating that version).
TEST(FbxTakesRead, TakeFilesHoldTheirTakesKeys) {
    for (const Layout& layout : {kSixAscii, Layout{"fbx5_ascii", 5, false}, Layout{"fbx58_ascii", 6, false}}) {
        SCOPED_TRACE(layout.name);
        Manager m;
        const std::string path = WriteTwoTakes(m.m, layout, "tak");
        if (std::string(layout.name) == "fbx58_ascii") {
            std::string text = ReadText(path);
            for (const auto& [from, to] : {std::pair<std::string, std::string>{"FBX 6.1.0", "FBX 5.8.0"},
                                           {"FBXVersion: 6100", "FBXVersion: 5800"}}) {
                const size_t at = text.find(from);
                ASSERT_NE(at, std::string::npos) << from;
                text.replace(at, from.size(), to);
            }
            WriteText(path, text);
        }
        const std::string tak = std::string("tak_") + layout.name + "_puff.tak";
        ASSERT_TRUE(SplitTakeIntoFile(path, "Puff", tak));
        std::string error;
        FbxScene* scene = ReadScene(m.m, path, &error);
        ASSERT_NE(scene, nullptr) << error;
        EXPECT_EQ(KeyTimes(scene, "Puff", "Plane"), (std::vector<double>{0.5, 2.0}));
        EXPECT_EQ(KeyTimes(scene, "Drift", "Plane"), (std::vector<double>{1.0, 3.0}));
        FbxAnimStack* puff = StackNamed(scene, "Puff");
        ASSERT_NE(puff, nullptr);
        EXPECT_DOUBLE_EQ(puff->GetLocalTimeSpan().GetStart().GetSecondDouble(), 0.5);
        EXPECT_DOUBLE_EQ(puff->GetLocalTimeSpan().GetStop().GetSecondDouble(), 2.0);
        // The take list read with the options describes the take from its file.
        std::unique_ptr<FbxReader> reader = OpenReader(m.m, path);
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(reader->GetReadOptions(true));
        FbxArray<FbxTakeInfo*>* takes = reader->GetTakeInfo();
        ASSERT_NE(takes, nullptr);
        bool listed = false;
        for (FbxTakeInfo* take : *takes)
            if (take && take->mName == "Puff") {
                listed = true;
                EXPECT_DOUBLE_EQ(take->mLocalTimeSpan.GetStop().GetSecondDouble(), 2.0);
            }
        EXPECT_TRUE(listed);
        reader->FileClose();
        std::remove((testing::TempDir() + "/" + tak).c_str());
    }
    Manager m;
    const std::string path = WriteTwoTakes(m.m, kSixAscii, "tak_missing");
    ASSERT_TRUE(SplitTakeIntoFile(path, "Puff", "tak_missing_puff.tak", false));
    std::unique_ptr<FbxReader> reader = OpenReader(m.m, path);
    ASSERT_NE(reader, nullptr);
    FbxScene* scene = FbxScene::Create(m.m, "read");
    ASSERT_TRUE(reader->GetReadOptions(true) && reader->Read(scene)) << reader->GetStatus().GetErrorString();
    EXPECT_FALSE(reader->GetStatus().Error()) << reader->GetStatus().GetErrorString();
    EXPECT_TRUE(KeyTimes(scene, "Puff", "Plane").empty());
    EXPECT_EQ(KeyTimes(scene, "Drift", "Plane"), (std::vector<double>{1.0, 3.0}));
}

// An FBX 7 file's take list describes a take kept in a take file by that
// file: its spans come from there, over those of the animation stack.
TEST(FbxTakesRead, AnFbx7TakeListReadsItsTakeFiles) {
    Manager m;
    const std::string path = WriteTwoTakes(m.m, Layout{"fbx7_ascii", 7, false}, "tak7");
    const std::string tak = "tak7_puff.tak";
    ASSERT_TRUE(SplitTakeIntoFile(path, "Puff", tak));
    // The take file says the take runs twice as long as its keys.
    std::string text = ReadText(testing::TempDir() + "/" + tak);
    const size_t at = text.find("LocalTime: ");
    ASSERT_NE(at, std::string::npos);
    const size_t comma = text.find(',', at), end = text.find('\n', at);
    const long long stop = std::stoll(text.substr(comma + 1, end - comma - 1));
    text.replace(comma + 1, end - comma - 1, std::to_string(2 * stop));
    WriteText(testing::TempDir() + "/" + tak, text);
    std::string error;
    FbxScene* scene = ReadScene(m.m, path, &error);
    ASSERT_NE(scene, nullptr) << error;
    FbxAnimStack* puff = StackNamed(scene, "Puff");
    ASSERT_NE(puff, nullptr);
    EXPECT_DOUBLE_EQ(puff->GetLocalTimeSpan().GetStop().GetSecondDouble(), 4.0);
    ASSERT_NE(scene->GetTakeInfo("Puff"), nullptr);
    EXPECT_DOUBLE_EQ(scene->GetTakeInfo("Puff")->mLocalTimeSpan.GetStop().GetSecondDouble(), 4.0);
    EXPECT_EQ(KeyTimes(scene, "Puff", "Plane"), (std::vector<double>{0.5, 2.0}));
    FbxAnimStack* drift = StackNamed(scene, "Drift");
    ASSERT_NE(drift, nullptr);
    EXPECT_DOUBLE_EQ(drift->GetLocalTimeSpan().GetStop().GetSecondDouble(), 3.0);
    std::remove((testing::TempDir() + "/" + tak).c_str());
}
