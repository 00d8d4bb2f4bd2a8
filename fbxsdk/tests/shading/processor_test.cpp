// Processors: gathering the files that external-reference properties name
// into one folder and pointing the properties at the copies.
#include <gtest/gtest.h>

#include <filesystem>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/shading/shading_test_helpers.h"

using namespace fbxsdk;

namespace {
struct Collector : FbxMessageListener {
    std::vector<std::map<std::string, std::string>> messages;
    void HandleMessage(FbxMessage* m) override {
        std::map<std::string, std::string> fields;
        for (const char* key : {"FbxMessageClass", "FbxLogMsgRawMessage", "object", "property", "source", "dest"}) {
            FbxString v;
            if (m->GetField(key, v)) fields[key] = v.Buffer();
        }
        messages.push_back(fields);
    }
};

struct CopyScene {
    ScratchFolder dir;
    TestManager M;
    FbxScene* scene = FbxScene::Create(M.m, "scene");
    FbxBindingTable* table = FbxBindingTable::Create(scene, "table");
    FbxProcessorXRefCopy* copy = FbxProcessorXRefCopy::Create(M.m, "copy");
    CopyScene() {
        scene->GetDocumentInfo()->FindProperty("DocumentUrl").Set(FbxString((dir / "work/scene.fbx").c_str()));
        copy->OutputDirectory.Set(FbxString((dir / "out").c_str()));
    }
    bool Run() {
        return copy->ProcessCollectionBegin(scene) && copy->ProcessCollection(scene) &&
               copy->ProcessCollectionEnd(scene);
    }
};
}  // namespace

TEST(ProcessorXRefCopy, CopiesAndRewrites) {
    struct Case {
        const char* value;     // the property as written ({dir} for the folder)
        const char* expected;  // the property afterwards
        const char* copied;    // a file under out/, or ""
    };
    const Case cases[] = {
        {"{dir}/fx/shade.cgfx", "shade.cgfx", "shade.cgfx"},
        {"maps/wood.png", "maps/wood.png", "maps/wood.png"},
        {"{dir}/fx/shade.cgfx|missing/x.fx", "shade.cgfx|missing/x.fx", "shade.cgfx"},
        // Climbing out of the output folder is not followed.
        {"deep/../../evil.fx", "evil.fx", "evil.fx"},
    };
    for (const Case& c : cases) {
        CopyScene s;
        s.dir.Write("fx/shade.cgfx", "shader");
        s.dir.Write("work/maps/wood.png", "wood");
        s.dir.Write("evil.fx", "evil");
        std::string value = c.value;
        for (size_t at; (at = value.find("{dir}")) != std::string::npos;) value.replace(at, 5, s.dir.path);
        s.table->CodeAbsoluteURL.Set(FbxString(value));
        ASSERT_TRUE(s.Run()) << c.value;
        EXPECT_STREQ(s.table->CodeAbsoluteURL.Get().Buffer(), c.expected) << c.value;
        EXPECT_TRUE(std::filesystem::is_regular_file(s.dir / (std::string("out/") + c.copied))) << c.value;
    }
}

TEST(ProcessorXRefCopy, ForceCopyAndTracking) {
    CopyScene s;
    const std::string source = s.dir.Write("fx/shade.cgfx", "shader");
    s.table->CodeAbsoluteURL.Set(FbxString(source));
    s.copy->ForceCopy.Set(false);
    s.copy->TrackUpdatedProperties.Set(true);
    ASSERT_TRUE(s.Run());
    EXPECT_EQ(s.dir.Read("out/shade.cgfx"), "shader");
    // The copy has the source's time: a same-sized destination is kept.
    s.dir.Write("out/shade.cgfx", "SHADER");
    FbxFileUtils::SetModificationTime((s.dir / "out/shade.cgfx").c_str(),
                                      FbxFileUtils::GetModificationTime(source.c_str()));
    s.table->CodeAbsoluteURL.Set(FbxString(source));
    ASSERT_TRUE(s.Run());
    EXPECT_EQ(s.dir.Read("out/shade.cgfx"), "SHADER");
    // Another size is copied again.
    s.dir.Write("out/shade.cgfx", "old");
    s.table->CodeAbsoluteURL.Set(FbxString(source));
    ASSERT_TRUE(s.Run());
    EXPECT_EQ(s.dir.Read("out/shade.cgfx"), "shader");
    // The first value before a rewrite is what is kept.
    const auto& updated = s.copy->GetUpdatedProperties();
    ASSERT_EQ(updated.count(s.table), 1u);
    const auto& props = updated.at(s.table);
    ASSERT_EQ(props.count("CodeAbsoluteURL"), 1u);
    EXPECT_STREQ(props.at("CodeAbsoluteURL").second.Buffer(), source.c_str());
}

TEST(ProcessorXRefCopy, NoUpdateAndFailures) {
    CopyScene s;
    const std::string source = s.dir.Write("fx/shade.cgfx", "shader");
    s.table->CodeAbsoluteURL.Set(FbxString(source));
    s.copy->UpdateProperties.Set(false);
    s.copy->TrackUpdatedProperties.Set(true);
    ASSERT_TRUE(s.Run());
    EXPECT_STREQ(s.table->CodeAbsoluteURL.Get().Buffer(), source.c_str());
    EXPECT_TRUE(s.copy->GetUpdatedProperties().empty());
    EXPECT_EQ(s.dir.Read("out/shade.cgfx"), "shader");

    // A destination that cannot be written: one message, with its fields.
    std::filesystem::remove(s.dir / "out/shade.cgfx");
    std::filesystem::create_directories(s.dir / "out/shade.cgfx");
    Collector collect;
    s.M.m->GetMessageEmitter().AddListener(&collect);
    s.copy->UpdateProperties.Set(true);
    ASSERT_TRUE(s.Run());
    s.M.m->GetMessageEmitter().RemoveListener(&collect);
    ASSERT_EQ(collect.messages.size(), 1u);
    auto& m = collect.messages[0];
    EXPECT_EQ(m["FbxMessageClass"], "FbxLogMsg:Error");
    EXPECT_EQ(m["FbxLogMsgRawMessage"], "{object}.{property}: Unable to copy copy \"{source}\" to \"{dest}\".");
    EXPECT_EQ(m["object"], "table");
    EXPECT_EQ(m["property"], "CodeAbsoluteURL");
    EXPECT_EQ(m["source"], source);
    EXPECT_EQ(m["dest"], s.dir / "out/shade.cgfx");
    // The property still names the copy.
    EXPECT_STREQ(s.table->CodeAbsoluteURL.Get().Buffer(), "shade.cgfx");

    // The output folder cannot be made.
    s.dir.Write("blocked", "file");
    s.copy->OutputDirectory.Set(FbxString((s.dir / "blocked/out").c_str()));
    EXPECT_FALSE(s.copy->ProcessCollectionBegin(s.scene));
}

TEST(ProcessorXRefCopy, UserLibraryLeavesSystemAssets) {
    ScratchFolder dir;
    dir.Write("lib/maps/wood.png", "wood");
    TestManager M;
    FbxLibrary* system = FbxLibrary::Create(M.m, "system");
    system->GetDocumentInfo()->FindProperty("DocumentUrl").Set(FbxString((dir / "lib/system.fbx").c_str()));
    FbxBindingTable* table = FbxBindingTable::Create(system, "table");
    table->CodeAbsoluteURL.Set(FbxString("maps/wood.png"));
    FbxProcessorXRefCopyUserLibrary* copy = FbxProcessorXRefCopyUserLibrary::Create(M.m, "copy");
    EXPECT_TRUE(copy->AcceptsProperty(table, table->CodeAbsoluteURL));
    system->GetDocumentInfo()->FindProperty("SystemLibrary").Set(true);
    EXPECT_FALSE(copy->AcceptsProperty(table, table->CodeAbsoluteURL));
    copy->CopyAllAssets.Set(true);
    EXPECT_TRUE(copy->AcceptsProperty(table, table->CodeAbsoluteURL));
    copy->CopyAllAssets.Set(false);
    // Only what lies next to the document.
    copy->CopyExternalAssets.Set(false);
    EXPECT_TRUE(copy->AcceptsProperty(table, table->CodeAbsoluteURL));
    table->CodeAbsoluteURL.Set(FbxString("maps/none.png"));
    EXPECT_FALSE(copy->AcceptsProperty(table, table->CodeAbsoluteURL));
    // Absolute paths by their own switch; other data types never.
    table->CodeAbsoluteURL.Set(FbxString((dir / "lib/maps/wood.png").c_str()));
    EXPECT_FALSE(copy->AcceptsProperty(table, table->CodeAbsoluteURL));
    copy->CopyAbsoluteUrlAssets.Set(true);
    EXPECT_TRUE(copy->AcceptsProperty(table, table->CodeAbsoluteURL));
    EXPECT_FALSE(copy->AcceptsProperty(table, table->TargetName));
}

TEST(ProcessorXRefCopy, UserLibraryLeavesAssetsTakenFromASystemLibrary) {
    ScratchFolder dir;
    dir.Write("lib/maps/wood.png", "wood");
    TestManager M;
    FbxLibrary* system = FbxLibrary::Create(M.m, "system");
    system->GetDocumentInfo()->FindProperty("DocumentUrl").Set(FbxString((dir / "lib/system.fbx").c_str()));
    system->GetDocumentInfo()->FindProperty("SystemLibrary").Set(true);
    FbxBindingTable* shared = FbxBindingTable::Create(system, "shared");
    FbxLibrary* user = FbxLibrary::Create(M.m, "user");
    user->GetDocumentInfo()->FindProperty("DocumentUrl").Set(FbxString((dir / "mine/user.fbx").c_str()));
    FbxBindingTable* mine = FbxBindingTable::Create(user, "mine");
    FbxObject* plain = FbxObject::Create(system, "plain");
    FbxProcessorXRefCopyUserLibrary* copy = FbxProcessorXRefCopyUserLibrary::Create(M.m, "copy");
    struct Case {
        const char* name;
        FbxObject* refers_to;
        const char* path;
        bool accepted;
    };
    for (const Case& c : {Case{"no reference", nullptr, "maps/wood.png", true},
                          Case{"the system library's file", shared, "maps/wood.png", false},
                          Case{"a file the system library does not hold", shared, "maps/oak.png", true},
                          Case{"a referred object without the property", plain, "maps/wood.png", true}}) {
        ASSERT_TRUE(mine->SetReferenceTo(c.refers_to)) << c.name;
        mine->CodeAbsoluteURL.Set(FbxString(c.path));
        EXPECT_EQ(copy->AcceptsProperty(mine, mine->CodeAbsoluteURL), c.accepted) << c.name;
    }
    mine->SetReferenceTo(nullptr);
}
