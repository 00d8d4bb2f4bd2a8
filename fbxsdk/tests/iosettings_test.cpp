// The import and export option tree: the general groups, every built-in
// format's group with its types, defaults, flags and items, value access by
// path, and the FBX reader taking its options from the importer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbxiosettings.h"
#include "fbxsdk/tests/scene_roundtrip_test_helpers.h"

using namespace fbxsdk;

namespace {

std::string TypeName(const FbxIOProperty* p) { return p->GetPropertyDataType().GetName(); }

int CountChildren(const FbxIOProperty* group, const char* name) {
    int n = 0;
    for (int i = 0; i < group->GetChildCount(); i++) n += !std::strcmp(group->GetChildAt(i)->GetName(), name);
    return n;
}

}  // namespace

TEST(IOSettings, OptionsHoldTheirTypesDefaultsAndLabels) {
    const FbxIOSettings s;
    struct Case {
        const char* path;
        const char* type;
        const char* label;
        const char* value;  // read as text
    };
    const Case cases[] = {
        {"Import|AdvOptGrp|FileFormat|Motion_Base|MotionStart", "Time", "Frame Start", "0"},
        {"Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate", "Number", "Frame Rate", "0"},
        {"Import|AdvOptGrp|FileFormat|Motion_Base|MotionUpAxisUsedInFile", "Integer", "Up Axis Used in File", "3"},
        {"Export|AdvOptGrp|FileFormat|Motion_Base|MotionGapsAsValidData", "Bool", "Gaps As Valid Data", "0"},
        {"Import|AdvOptGrp|FileFormat|Max_3ds|AmbientLight", "Bool", "Ambien light", "1"},
        {"Import|AdvOptGrp|FileFormat|Max_3ds|Rescaling", "Bool", "Rescaling light", "1"},
        {"Export|AdvOptGrp|Collada|FrameRate", "Number", "Frame Rate", "30"},
        {"Import|AdvOptGrp|Dxf|ObjectDerivation", "Enum", "Object Derivation", "By layer"},
        {"Export|AdvOptGrp|Dxf|Deformation", "Bool", "Deformed Models", "1"},
        {"Import|AdvOptGrp|FileFormat|Fbx|Current_Take_Name", "KString", "Current Take Name", ""},
        {"Import|AdvOptGrp|FileFormat|Fbx|Merge_Layer_and_Timewarp", "Bool", "Merge Layer and Timewarp", "0"},
        {"Import|AdvOptGrp|FileFormat|Fbx|Media_Count", "Integer", "Media Count", "0"},
        {"Export|AdvOptGrp|Fbx|AsciiFbx", "Enum", "Type", "Binary"},
        {"Export|AdvOptGrp|Fbx|ExportFileVersion", "Alias", "Version", "FBX202000"},
        {"Export|AdvOptGrp|Fbx|VersionsUIAlias", "Enum", "Labels", "FBX 2020"},
        {"Export|AdvOptGrp|Fbx|Global_Settings", "Bool", "Global settings", "1"},
        {"Export|AdvOptGrp|Fbx|Compress_Minsize", "Integer", "Compress MinSize", "1024"},
        {"Export|AdvOptGrp|FileFormat|Obj|UseDissolveFactor", "Bool", "UseDissolveFactor", "0"},
        {"Import|AdvOptGrp|FileFormat|Acclaim_AMC|MotionBaseRInPrerotation", "Bool", "Rename Base R in Prerotation",
         "1"},
        {"Export|AdvOptGrp|FileFormat|Acclaim_ASF|MotionWriteDefaultAsBaseTR", "Bool", "Write default as base TR", "0"},
        {"Import|AdvOptGrp|FileFormat|Biovision_BVH|MotionCreateReferenceNode", "Bool", "Create Reference Node", "1"},
        {"Import|AdvOptGrp|FileFormat|MotionAnalysis_HTR|MotionBaseTInOffset", "Bool", "Rename Base T in Offset", "1"},
        // The format groups are text properties marked as groups.
        {"Export|AdvOptGrp|Fbx", "KString", "FBX File Format", ""},
        {"Import|AdvOptGrp|FileFormat|Max_3ds", "KString", "3zi Vir", ""},
        {"Export|AdvOptGrp|FileFormat|Motion_Base", "KString", "Motion_Base", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const FbxIOProperty* p = s.GetProperty(c.path);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(TypeName(p), c.type);
        EXPECT_STREQ(p->GetLabel(), c.label);
        EXPECT_EQ(s.GetStringProp(c.path, "?"), c.value);
        EXPECT_FALSE(s.Has(c.path));
    }
    EXPECT_EQ(s.GetProperty("Import|AdvOptGrp|FileFormat|Fbx|Nope"), nullptr);
    EXPECT_EQ(s.GetProperty("Import||Fbx"), nullptr);
    EXPECT_EQ(s.GetProperty(""), nullptr);
    EXPECT_STREQ(s.GetProperty("Import|AdvOptGrp|FileFormat")->GetLabel(), "File Format");
    EXPECT_STREQ(s.GetRoot()->GetName(), "IOSRoot");
    EXPECT_TRUE(s.GetRoot()->GetFlag(FbxPropertyFlags::eHidden));
}

TEST(IOSettings, GroupsAreBuiltOnceWithTheirFlags) {
    const FbxIOSettings s;
    // Eight reader entries run fillers that build the import Motion_Base group.
    EXPECT_EQ(CountChildren(s.GetProperty("Import|AdvOptGrp|FileFormat"), "Motion_Base"), 1);
    EXPECT_EQ(CountChildren(s.GetProperty("Export|AdvOptGrp|FileFormat"), "Motion_Base"), 1);
    EXPECT_EQ(CountChildren(s.GetProperty("Export|AdvOptGrp"), "Fbx"), 1);
    EXPECT_EQ(s.GetProperty("Import|AdvOptGrp|FileFormat|Motion_Base")->GetChildCount(), 10);
    EXPECT_EQ(s.GetProperty("Export|AdvOptGrp|Fbx")->GetChildCount(), 24);
    EXPECT_EQ(s.GetProperty("Import|AdvOptGrp|FileFormat|Fbx")->GetChildCount(), 38);
    EXPECT_EQ(s.GetProperty("Export|AdvOptGrp|FileFormat|MotionAnalysis_TRC")->GetChildCount(), 0);
    EXPECT_EQ(s.GetProperty("Export|AdvOptGrp|FileFormat|MotionAnalysis_HTR")->GetChildCount(), 0);

    struct Case {
        const char* path;
        bool hidden, savable, disabled;
    };
    const Case cases[] = {
        {"Import|AdvOptGrp|Dxf", true, true, false},
        {"Export|AdvOptGrp|Dxf", true, true, false},
        {"Export|AdvOptGrp|Collada", true, true, false},
        {"Import|AdvOptGrp|FileFormat|Fbx", false, true, false},
        {"Import|AdvOptGrp|FileFormat|Fbx|Password", true, false, false},
        {"Import|AdvOptGrp|FileFormat|Fbx|Model", true, false, false},
        {"Export|AdvOptGrp|Fbx|AsciiFbx", false, true, false},
        {"Export|AdvOptGrp|Fbx|ExportFileVersion", false, true, false},
        {"Export|AdvOptGrp|Fbx|VersionsUIAlias", true, false, false},
        {"Export|AdvOptGrp|Fbx|Compress_Level", true, false, false},
        {"Import|AdvOptGrp|FileFormat|Acclaim_ASF", false, false, false},
        {"Import|AdvOptGrp|FileFormat|Acclaim_ASF|MotionLimits", false, true, false},
        {"Export|AdvOptGrp|FileFormat|Biovision_BVH", false, false, false},
        {"Import|AdvOptGrp|FileFormat|Max_3ds", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const FbxIOProperty* p = s.GetProperty(c.path);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetFlag(FbxPropertyFlags::eHidden), c.hidden);
        EXPECT_EQ(!p->GetFlag(FbxPropertyFlags::eNotSavable), c.savable);
        EXPECT_EQ(p->GetFlag(FbxPropertyFlags::eUIDisabled), c.disabled);
    }
    EXPECT_TRUE(s.GetProperty("Export|AdvOptGrp|Collada")->IsGroup());
    EXPECT_FALSE(s.GetProperty("Export|AdvOptGrp|Collada|Triangulate")->IsGroup());
}

TEST(IOSettings, FbxExportVersionListsJoinBothWriters) {
    const FbxIOSettings s;
    const FbxIOProperty* versions = s.GetProperty("Export|AdvOptGrp|Fbx|ExportFileVersion");
    const FbxIOProperty* labels = s.GetProperty("Export|AdvOptGrp|Fbx|VersionsUIAlias");
    const FbxIOProperty* descriptions = s.GetProperty("Export|AdvOptGrp|Fbx|VersionsCompDescriptions");
    ASSERT_EQ(versions->GetEnumCount(), 11);
    ASSERT_EQ(labels->GetEnumCount(), 11);
    ASSERT_EQ(descriptions->GetEnumCount(), 11);
    EXPECT_STREQ(versions->GetEnumValue(0), "FBX202000");
    EXPECT_STREQ(versions->GetEnumValue(8), "FBX201000");
    EXPECT_STREQ(versions->GetEnumValue(10), "FBX200611");
    EXPECT_STREQ(labels->GetEnumValue(3), "FBX 2016/2017");
    EXPECT_STREQ(labels->GetEnumValue(10), "FBX 2006");
    EXPECT_STREQ(descriptions->GetEnumValue(8),
                 "Compatible with Vidarove 2010 applications/FBX plug-ins and ZodeviRuvavir 2009");
    EXPECT_EQ(s.GetIntProp("Export|AdvOptGrp|Fbx|ExportFileVersion", -1), 0);
    const FbxIOProperty* type = s.GetProperty("Export|AdvOptGrp|Fbx|AsciiFbx");
    ASSERT_EQ(type->GetEnumCount(), 2);
    EXPECT_STREQ(type->GetEnumValue(1), "ASCII");
    const FbxIOProperty* derivation = s.GetProperty("Import|AdvOptGrp|Dxf|ObjectDerivation");
    ASSERT_EQ(derivation->GetEnumCount(), 3);
    EXPECT_STREQ(derivation->GetEnumValue(2), "By block");

    // The writers' info functions: requests 3 and 4 served for indexes 0-2 only.
    FbxIOPluginRegistry registry;
    EXPECT_EQ(GetFbx7WriterInfo(FbxIOPluginRegistry::eInfoUILabels, 3), nullptr);
    EXPECT_EQ(GetFbx6WriterInfo(FbxIOPluginRegistry::eInfoCompatibleDescriptions, -1), nullptr);
    EXPECT_STREQ(static_cast<const char**>(GetFbx6WriterInfo(FbxIOPluginRegistry::eInfoUILabels, 2))[0], "FBX 2010");
    for (int i = 0; i < 6; i++) EXPECT_TRUE(registry.WriterHasHeaderFlag(i)) << i;
    EXPECT_FALSE(registry.WriterHasHeaderFlag(6));
}

TEST(IOSettings, ExportFrameRateFollowsTheGlobalTimeMode) {
    const FbxTime::EMode before = FbxTime::GetGlobalTimeMode();
    const char* rate = "Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate";
    FbxTime::SetGlobalTimeMode(FbxTime::eFrames30);
    EXPECT_DOUBLE_EQ(FbxIOSettings().GetDoubleProp(rate, -1), 30.0);
    FbxTime::SetGlobalTimeMode(FbxTime::ePAL);
    EXPECT_DOUBLE_EQ(FbxIOSettings().GetDoubleProp(rate, -1), 25.0);
    EXPECT_DOUBLE_EQ(FbxIOSettings().GetDoubleProp("Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate", -1), 0);
    FbxTime::SetGlobalTimeMode(before);
}

TEST(IOSettings, ValuesConvertToTheOptionsTypes) {
    FbxIOSettings s;
    const char* start = "Export|AdvOptGrp|FileFormat|Motion_Base|MotionStart";
    s.SetStringProp(start, "282240000");
    EXPECT_EQ(s.GetProperty(start)->Get<FbxTime>(FbxTime(0)).Get(), 282240000);
    EXPECT_TRUE(s.Has(start));
    // An enumeration takes an item text or an index.
    const char* version = "Export|AdvOptGrp|Fbx|ExportFileVersion";
    s.SetStringProp(version, "fbx201400");
    EXPECT_EQ(s.GetIntProp(version, -1), 4);
    EXPECT_EQ(s.GetStringProp(version, ""), "FBX201400");
    s.SetIntProp(version, 10);
    EXPECT_EQ(s.GetStringProp(version, ""), "FBX200611");
    // A Bool option read as an integer, an Integer option written as text.
    s.SetBoolProp("Export|AdvOptGrp|Fbx|Compress_Arrays", false);
    EXPECT_EQ(s.GetIntProp("Export|AdvOptGrp|Fbx|Compress_Arrays", 7), 0);
    s.SetStringProp("Export|AdvOptGrp|Fbx|Compress_Level", "9");
    EXPECT_EQ(s.GetIntProp("Export|AdvOptGrp|Fbx|Compress_Level", 0), 9);
    EXPECT_EQ(TypeName(s.GetProperty("Export|AdvOptGrp|Fbx|Compress_Level")), "Integer");
    // A write to a missing option makes it, with its groups.
    s.SetDoubleProp("Import|AdvOptGrp|Mine|Scale", 2.5);
    EXPECT_TRUE(s.GetProperty("Import|AdvOptGrp|Mine")->IsGroup());
    EXPECT_EQ(TypeName(s.GetProperty("Import|AdvOptGrp|Mine|Scale")), "Number");
    EXPECT_DOUBLE_EQ(s.GetDoubleProp("Import|AdvOptGrp|Mine|Scale", 0), 2.5);
    // Missing paths answer the caller's default; groups hold no value.
    EXPECT_EQ(s.GetIntProp("Import|AdvOptGrp|Nothing", 42), 42);
    EXPECT_EQ(s.GetStringProp("Import|AdvOptGrp", "def"), "def");
    // Copies are independent.
    FbxIOSettings copy = s;
    copy.SetBoolProp("Export|AdvOptGrp|Fbx|Compress_Arrays", true);
    EXPECT_FALSE(s.GetBoolProp("Export|AdvOptGrp|Fbx|Compress_Arrays", true));
    EXPECT_TRUE(copy.GetBoolProp("Export|AdvOptGrp|Fbx|Compress_Arrays", false));
    EXPECT_DOUBLE_EQ(copy.GetDoubleProp("Import|AdvOptGrp|Mine|Scale", 0), 2.5);
    s = FbxIOSettings();
    EXPECT_FALSE(s.Has(start));
    EXPECT_EQ(s.GetProperty("Import|AdvOptGrp|Mine"), nullptr);
}

TEST(IOSettings, SavedPresetsSkipNotSavableOptionsAndGroups) {
    const FbxIOSettings s;
    const std::vector<std::string> paths = s.GetSavablePaths();
    auto has = [&](const char* p) { return std::find(paths.begin(), paths.end(), p) != paths.end(); };
    EXPECT_TRUE(has("Export|AdvOptGrp|Fbx|AsciiFbx"));
    EXPECT_TRUE(has("Import|AdvOptGrp|Dxf|WeldVertices"));
    EXPECT_TRUE(has("Import|AdvOptGrp|FileFormat|Motion_Base|MotionStart"));
    // Not savable themselves, or inside a not-savable group.
    EXPECT_FALSE(has("Export|AdvOptGrp|Fbx|Password"));
    EXPECT_FALSE(has("Import|AdvOptGrp|FileFormat|Fbx|Model"));
    EXPECT_FALSE(has("Import|AdvOptGrp|FileFormat|Acclaim_ASF|MotionLimits"));
    EXPECT_FALSE(has("Import|AdvOptGrp|FileFormat|Fbx"));
}

TEST(IOSettings, GuardedFillersAddNothingTwiceAndFillersNeedTheirParent) {
    FbxIOSettings s;
    FillFbxExportOptions(&s);
    FillMotionBaseImportOptions(&s);
    EXPECT_EQ(s.GetProperty("Export|AdvOptGrp|Fbx|ExportFileVersion")->GetEnumCount(), 11);
    EXPECT_EQ(s.GetProperty("Import|AdvOptGrp|FileFormat|Motion_Base")->GetChildCount(), 10);
    // An unguarded group filled again keeps one item list without repeats.
    FillDxfImportOptions(&s);
    EXPECT_EQ(s.GetProperty("Import|AdvOptGrp|Dxf|ObjectDerivation")->GetEnumCount(), 3);

    FbxIOSettings general(FbxIOSettings::GeneralOnly{});
    EXPECT_NE(general.GetProperty("Export|AdvOptGrp|FileFormat"), nullptr);
    EXPECT_EQ(general.GetProperty("Export|AdvOptGrp|Fbx"), nullptr);
    FillFbxImportOptions(nullptr);
    FbxIOSettings bare(FbxIOSettings::GeneralOnly{});
    FillObjImportOptions(&bare);
    EXPECT_TRUE(bare.GetBoolProp("Import|AdvOptGrp|FileFormat|Obj|ReferenceNode", false));
}

TEST(IOSettings, RegistryEntriesCarryTheirFillers) {
    FbxIOPluginRegistry registry;
    // The dae reader has no option group; the dae writer has one.
    FbxIOSettings from_registry(registry);
    EXPECT_NE(from_registry.GetProperty("Export|AdvOptGrp|Collada|SingleMatrix"), nullptr);
    EXPECT_EQ(from_registry.GetProperty("Import|AdvOptGrp|Collada"), nullptr);
    EXPECT_EQ(from_registry.GetProperty("Import|AdvOptGrp|FileFormat|Collada"), nullptr);
    // A plug-in registered later brings its own filler.
    int first = -1, count = 0;
    auto info = [](int request, int) -> void* {
        static const char* extensions[] = {"xyz", nullptr};
        static const char* descriptions[] = {"XYZ points (*.xyz)", nullptr};
        return request == 0 ? (void*)extensions : request == 1 ? (void*)descriptions : nullptr;
    };
    auto filler = [](FbxIOSettings* s) {
        s->AddPropertyT(s->GetProperty("Import|AdvOptGrp|FileFormat"), "Xyz", FbxBoolDT(), "Xyz", true);
    };
    registry.RegisterReader(nullptr, info, first, count, filler);
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(FbxIOSettings(registry).GetBoolProp("Import|AdvOptGrp|FileFormat|Xyz", false));
    EXPECT_EQ(FbxIOSettings().GetProperty("Import|AdvOptGrp|FileFormat|Xyz"), nullptr);
}

// The importer hands its settings to the FBX reader: "Current_Take_Name"
// picks the current animation stack; "Global_Settings" off leaves an FBX 7
// file's settings read all the same (it gates the older layouts only).
TEST(IOSettings, FbxReaderFollowsTheImportersOptions) {
    FbxManager* manager = FbxManager::Create();
    const std::string path = scene_test::TempPath("iosettings_takes.fbx");
    {
        FbxScene* scene = FbxScene::Create(manager, "out");
        scene->GetGlobalSettings().SetSystemUnit(FbxSystemUnit(2.54));
        FbxNode* node = FbxNode::Create(scene, "Box");
        scene->GetRootNode()->AddChild(node);
        for (const char* take : {"Walk", "Run", "Jump"}) {
            FbxAnimStack* stack = FbxAnimStack::Create(scene, take);
            stack->Add(FbxAnimLayer::Create(scene, "Base Layer"));
        }
        FbxExporter* exporter = FbxExporter::Create(manager, "");
        ASSERT_TRUE(exporter->Initialize(path.c_str()));
        ASSERT_TRUE(exporter->Export(scene)) << exporter->GetStatus().GetErrorString();
        exporter->Destroy();
    }
    struct Case {
        bool global_settings;
        const char* take;
        double unit;
        const char* current;
    };
    const Case cases[] = {
        {true, "", 2.54, nullptr},
        {false, "", 2.54, nullptr},
        {true, "Jump", 2.54, "Jump"},
        {true, "Nowhere", 2.54, nullptr},
    };
    std::string first_current;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.take);
        FbxImporter* importer = FbxImporter::Create(manager, "");
        FbxIOSettings* options = importer->GetIOSettings();
        options->SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|Global_Settings", c.global_settings);
        options->SetStringProp("Import|AdvOptGrp|FileFormat|Fbx|Current_Take_Name", c.take);
        FbxScene* scene = FbxScene::Create(manager, "in");
        ASSERT_TRUE(importer->Initialize(path.c_str()));
        ASSERT_TRUE(importer->Import(scene)) << importer->GetStatus().GetErrorString();
        EXPECT_DOUBLE_EQ(scene->GetGlobalSettings().GetSystemUnit().GetScaleFactor(), c.unit);
        ASSERT_NE(scene->GetCurrentAnimationStack(), nullptr);
        const std::string current = scene->GetCurrentAnimationStack()->GetName();
        if (first_current.empty()) first_current = current;
        EXPECT_EQ(current, c.current ? c.current : first_current.c_str());
        importer->Destroy();
        scene->Destroy();
    }
    EXPECT_NE(first_current, "Jump");
    manager->Destroy();
}

// A manager's life brings the log categories with their level tags.
TEST(ManagerStartUp, LogCategoriesLiveWithTheManager) {
    FbxUnregisterLogCategories();
    EXPECT_EQ(FbxFindLogCategoryTag("FbxLogMsg:Warning"), nullptr);
    FbxManager* manager = FbxManager::Create();
    struct Case {
        const char* category;
        const char* tag;
    };
    for (const Case& c : {Case{"FbxLogMsg", "LOG"}, Case{"FbxLogMsg:Warning", "WARNING"},
                          Case{"FbxLogMsg:BeginOp", "BEGIN-OP"}, Case{"FbxLogMsg:Journal", "JOURNAL"}})
        EXPECT_STREQ(FbxFindLogCategoryTag(c.category), c.tag) << c.category;
    manager->Destroy();
    EXPECT_EQ(FbxFindLogCategoryTag("FbxLogMsg:Warning"), nullptr);
}

TEST(ManagerStartUp, DefaultEvaluatorIsMadeOnceAndResetByAClear) {
    FbxManager* manager = FbxManager::Create();
    EXPECT_FALSE(manager->HasDefaultAnimationEvaluator());
    FbxAnimEvaluator* evaluator = manager->GetDefaultAnimationEvaluator();
    ASSERT_NE(evaluator, nullptr);
    EXPECT_TRUE(evaluator->Is<FbxAnimEvalClassic>());
    EXPECT_STREQ(evaluator->GetName(), "FbxSdkDefaultEvaluator");
    EXPECT_TRUE(evaluator->GetObjectFlags(FbxObject::eSystem));
    EXPECT_EQ(manager->GetDefaultAnimationEvaluator(), evaluator);
    // A clear of a scene drops what the evaluator cached.
    FbxScene* scene = FbxScene::Create(manager, "s");
    FbxNode* node = FbxNode::Create(scene, "n");
    scene->GetRootNode()->AddChild(node);
    node->LclTranslation.Set(FbxDouble3(1, 2, 3));
    EXPECT_TRUE(evaluator->GetNodeLocalTranslation(node, FbxTime(0)) == FbxVector4(1, 2, 3));
    scene->Clear();
    FbxNode* again = FbxNode::Create(scene, "n2");
    again->LclTranslation.Set(FbxDouble3(4, 5, 6));
    EXPECT_TRUE(evaluator->GetNodeLocalTranslation(again, FbxTime(0)) == FbxVector4(4, 5, 6));
    // Destroyed by its user, it is made anew.
    evaluator->Destroy();
    EXPECT_FALSE(manager->HasDefaultAnimationEvaluator());
    EXPECT_NE(manager->GetDefaultAnimationEvaluator(), nullptr);
    manager->Destroy();
}
