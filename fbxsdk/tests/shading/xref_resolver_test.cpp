// Path helpers and the resolution of external file references through a
// document's folders and the search projects.
#include <gtest/gtest.h>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/shading/shading_test_helpers.h"

using namespace fbxsdk;

TEST(PathUtils, Table) {
    struct Case {
        const char* path;
        const char* clean;
        const char* folder;
        const char* file;
        const char* fbm;
        bool relative;
    };
    const Case cases[] = {
        {"/work/scene.fbx", "/work/scene.fbx", "/work", "scene.fbx", "/work/scene.fbm", false},
        {"C:\\work\\.\\maps\\..\\scene.fbx", "C:/work/scene.fbx", "C:\\work\\.\\maps\\..", "scene.fbx",
         "C:\\work\\.\\maps\\..\\scene.fbm", false},
        {"maps//wood.png/", "maps/wood.png", "maps//wood.png", "", "maps//wood.png/.fbm", true},
        {"../a/./b", "../a/b", "../a/.", "b", "../a/./b.fbm", true},
        {"/../x.fbx", "/x.fbx", "/..", "x.fbx", "/../x.fbm", false},
        {"plain", "plain", "", "plain", "plain.fbm", true},
        // Only a drive followed by a separator is a root: a ':' of the name's own is not.
        {"a:b.tak", "a:b.tak", "", "a:b.tak", "a:b.fbm", true},
        {"D:a.fbx", "D:a.fbx", "", "D:a.fbx", "D:a.fbm", true},
        {"D:/a.fbx", "D:/a.fbx", "D:", "a.fbx", "D:/a.fbm", false},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(FbxPathUtils::Clean(c.path).Buffer(), c.clean) << c.path;
        EXPECT_STREQ(FbxPathUtils::GetFileName(c.path).Buffer(), c.file) << c.path;
        EXPECT_EQ(FbxPathUtils::IsRelative(c.path), c.relative) << c.path;
        EXPECT_STREQ(FbxPathUtils::ChangeExtension(c.path, ".fbm").Buffer(), c.fbm) << c.path;
        if (*c.folder) {
            EXPECT_STREQ(FbxPathUtils::GetFolderName(c.path).Buffer(), c.folder) << c.path;
        }
    }
    EXPECT_STREQ(FbxPathUtils::Bind("", "a.png").Buffer(), "/a.png");
    EXPECT_STREQ(FbxPathUtils::Bind("/x/", "a.png").Buffer(), "/x/a.png");
    EXPECT_STREQ(FbxPathUtils::Bind("/x", "/abs/a.png").Buffer(), "/abs/a.png");
    EXPECT_STREQ(FbxPathUtils::Bind("/x", "a:b.tak").Buffer(), "/x/a:b.tak");
    struct Join {
        const char* folder;
        const char* path;
        bool clean;
        const char* joined;
    };
    const Join joins[] = {
        {"/work/scenes", "a.fbx", false, "/work/scenes/a.fbx"},
        {"/work/scenes/", "a.fbx", false, "/work/scenes/a.fbx"},
        {"C:\\scenes\\", "a.fbx", false, "C:\\scenes\\a.fbx"},
        {"", "a.fbx", false, "/a.fbx"},
        {"/work/scenes", "./maps/../a.fbx", false, "/work/scenes/./maps/../a.fbx"},
        {"/work/scenes", "./maps/../a.fbx", true, "/work/scenes/a.fbx"},
        {"/work/scenes", "../a.fbx", true, "/work/a.fbx"},
        // Paths that name their own place are taken as they are.
        {"/work", "/tmp/./a.fbx", false, "/tmp/./a.fbx"},
        {"/work", "/tmp/./a.fbx", true, "/tmp/a.fbx"},
        {"/work", "//server/share/a.fbx", false, "//server/share/a.fbx"},
        {"/work", "\\\\server\\a.fbx", false, "\\\\server\\a.fbx"},
        {"/work", "D:/a.fbx", false, "D:/a.fbx"},
        {"/work", "D:\\a.fbx", false, "D:\\a.fbx"},
        // A ':' elsewhere is part of the name.
        {"/work", "file:a.fbx", false, "/work/file:a.fbx"},
        {"/work/scenes", "a:b.fbx", true, "/work/scenes/a:b.fbx"},
        {"/work/scenes", "D:a.fbx", true, "/work/scenes/D:a.fbx"},
        {"/work", "", true, ""},
    };
    for (const Join& j : joins)
        EXPECT_STREQ(FbxPathUtils::JoinPath(j.folder, j.path, j.clean).Buffer(), j.joined)
            << j.folder << " + " << j.path;
    EXPECT_STREQ(FbxPathUtils::JoinPath("/work", nullptr, true).Buffer(), "");
    EXPECT_STREQ(FbxPathUtils::MakeRelative("/old", "/old/maps/wood.png").Buffer(), "maps/wood.png");
    EXPECT_STREQ(FbxPathUtils::GetFileName("shade.fx", false).Buffer(), "shade");
    EXPECT_STREQ(FbxPathUtils::GetExtensionName("/a.b/shade.fx").Buffer(), "fx");
    EXPECT_FALSE(FbxPathUtils::Delete("/"));  // too short to be a folder of ours
}

TEST(XRefResolver, Projects) {
    FbxXRefResolver r;
    EXPECT_TRUE(r.AddProject("maps", "png", "/one/./maps/"));
    EXPECT_TRUE(r.AddProject("other", "/two"));
    EXPECT_EQ(r.GetProjectCount(), 2);
    EXPECT_STREQ(r.GetProjectUrl(0), "/one/maps");
    EXPECT_STREQ(r.GetProjectUrl("other"), "/two");
    EXPECT_EQ(r.GetProjectUrl(2), nullptr);
    EXPECT_EQ(r.GetProjectUrl("Other"), nullptr);
    // The same name updates the record.
    EXPECT_TRUE(r.AddProject("maps", "jpg", "/three"));
    EXPECT_EQ(r.GetProjectCount(), 2);
    EXPECT_STREQ(r.GetProjectUrl("maps"), "/three");
    EXPECT_STREQ(r.GetProjectExtension(0), "jpg");
    EXPECT_TRUE(r.RemoveProject("maps"));
    EXPECT_FALSE(r.RemoveProject("maps"));
    EXPECT_TRUE(r.RemoveAllProjects());
    EXPECT_EQ(r.GetProjectCount(), 0);
}

TEST(XRefResolver, PropertyPaths) {
    TestManager M;
    FbxBindingTable* t = FbxBindingTable::Create(M.m, "table");
    t->DescAbsoluteURL.Set(FbxString("a.png||sub/./b.png|"));
    EXPECT_EQ(FbxXRefResolver::GetUrlCount(t->DescAbsoluteURL), 2);
    EXPECT_STREQ(FbxXRefResolver::GetUrl(t->DescAbsoluteURL, 1).Buffer(), "sub/b.png");
    EXPECT_TRUE(FbxXRefResolver::IsRelativeUrl(t->DescAbsoluteURL, 0));
    t->DescAbsoluteURL.Set(FbxString("/abs/x.fx"));
    EXPECT_FALSE(FbxXRefResolver::IsRelativeUrl(t->DescAbsoluteURL, 0));
    EXPECT_STREQ(FbxXRefResolver::GetUrl(t->DescAbsoluteURL, 3).Buffer(), "");
}

TEST(XRefResolver, DocumentFoldersThenProjects) {
    ScratchFolder dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string media = dir.Write("work/scene.fbm/wood.png");
    const std::string in_project = dir.Write("library/stone.png");
    TestManager M;
    FbxScene* scene = FbxScene::Create(M.m, "scene");
    scene->GetDocumentInfo()->FindProperty("DocumentUrl").Set(FbxString((dir / "work/scene.fbx").c_str()));
    FbxXRefResolver& r = M.m->GetXRefResolver();
    r.AddProject("library", (dir / "library").c_str());

    FbxString found;
    EXPECT_TRUE(r.ResolveUrl("wood.png", scene, found));
    EXPECT_STREQ(FbxPathUtils::Clean(found).Buffer(), media.c_str());
    // Not next to the document: the projects, also by bare file name.
    EXPECT_TRUE(r.ResolveUrl("maps/stone.png", scene, found));
    EXPECT_STREQ(found.Buffer(), in_project.c_str());
    EXPECT_FALSE(r.ResolveUrl("maps/none.png", scene, found));
    EXPECT_STREQ(found.Buffer(), "none.png");
    EXPECT_FALSE(r.ResolveUrl("", scene, found));
    EXPECT_STREQ(found.Buffer(), "");
    // An absolute path that is gone is looked for by its place under the
    // document's folder.
    scene->GetDocumentInfo()->FindProperty("DocumentUrl").Set(FbxString("/gone/old/scene.fbx"));
    EXPECT_TRUE(r.ResolveUrl("/gone/old/maps/stone.png", scene, found));
    EXPECT_STREQ(found.Buffer(), in_project.c_str());
    EXPECT_FALSE(r.ResolveUrl("/gone/old/maps/none.png", scene, found));
    EXPECT_STREQ(found.Buffer(), "/gone/old/maps/none.png");
    // An existing absolute path is itself.
    EXPECT_TRUE(r.ResolveUrl(media.c_str(), scene, found));
    EXPECT_STREQ(found.Buffer(), media.c_str());

    // The property form takes the owner's document.
    FbxBindingTable* t = FbxBindingTable::Create(scene, "table");
    scene->GetDocumentInfo()->FindProperty("DocumentUrl").Set(FbxString((dir / "work/scene.fbx").c_str()));
    t->DescAbsoluteURL.Set(FbxString("none.png|wood.png"));
    EXPECT_TRUE(r.ResolveUrl(t->DescAbsoluteURL, 1, found));
    EXPECT_FALSE(r.ResolveUrl(t->DescAbsoluteURL, 0, found));
}

TEST(XRefResolver, FirstMatchingFileIgnoresCase) {
    ScratchFolder dir;
    dir.Write("lib/FBXASSET-en.txt");
    const std::string xlf = dir.Write("lib/fbxasset-en.XLF");
    FbxXRefResolver r;
    r.AddProject("lib", (dir / "lib").c_str());
    FbxString found;
    EXPECT_TRUE(r.FindFirstMatchingUrl("FBXASSET-", ".xlf", nullptr, found));
    EXPECT_STREQ(found.Buffer(), xlf.c_str());
    EXPECT_FALSE(r.FindFirstMatchingUrl("OTHER-", "xlf", nullptr, found));
    EXPECT_TRUE(r.FindFirstMatchingUrl((dir / "lib/fbxasset").c_str(), "txt", nullptr, found));
    EXPECT_FALSE(r.FindFirstMatchingUrl(nullptr, "txt", nullptr, found));
}
