// Thumbnails (size codes, formats, byte sizes, copies) and the document
// information (its properties, texts, thumbnail link, clearing, copying and
// its way through FBX files), with the scene-reference classes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"
#include "fbxsdk/tests/scene_roundtrip_test_helpers.h"

using namespace fbxsdk;

namespace {
using fbx_file_test::Manager;
}  // namespace

TEST(Thumbnail, SizesFormatsAndBuffers) {
    Manager m;
    FbxThumbnail* t = FbxThumbnail::Create(m.m, "t");
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(FbxThumbnail::ClassId.GetFbxFileTypeName(), "Thumbnail");
    EXPECT_EQ(t->GetDataFormat(), FbxThumbnail::eRGB_24);
    EXPECT_EQ(t->GetSize(), FbxThumbnail::eNotSet);
    EXPECT_EQ(t->GetThumbnailImage(), nullptr);
    EXPECT_EQ(t->GetSizeInBytes(), 0);
    EXPECT_EQ(t->CustomHeight.Get(), 100);
    EXPECT_EQ(t->CustomWidth.Get(), 100);
    EXPECT_FALSE(t->SetThumbnailImage(nullptr));

    struct Case {
        FbxThumbnail::EDataFormat format;
        int size;
        int bytes;
    };
    t->CustomHeight.Set(30);
    t->CustomWidth.Set(40);
    const Case cases[] = {
        {FbxThumbnail::eRGB_24, 64, 12288},   {FbxThumbnail::eRGBA_32, 64, 16384}, {FbxThumbnail::eRGB_24, 128, 49152},
        {FbxThumbnail::eRGBA_32, 128, 65536}, {FbxThumbnail::eRGB_24, -1, 3600},   {FbxThumbnail::eRGBA_32, -1, 4800},
        {FbxThumbnail::eRGBA_32, 100, 0},     {FbxThumbnail::eRGB_24, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.size);
        t->SetDataFormat(c.format);
        t->SetSize((FbxThumbnail::EImageSize)c.size);
        EXPECT_EQ(t->GetSizeInBytes(), c.bytes);
        EXPECT_EQ(t->GetThumbnailImage() != nullptr, c.bytes > 0);
        EXPECT_EQ(t->GetSize(), c.bytes ? (FbxThumbnail::EImageSize)c.size : FbxThumbnail::eNotSet);
    }
    // Other format codes change nothing; the custom size is taken when set.
    t->SetDataFormat((FbxThumbnail::EDataFormat)7);
    EXPECT_EQ(t->GetDataFormat(), FbxThumbnail::eRGB_24);
    t->SetSize(FbxThumbnail::eCustomSize);
    t->CustomWidth.Set(400);
    EXPECT_EQ(t->GetSizeInBytes(), 3600);
    // A size of 0 x 0: no buffer, the pixels set copy nothing.
    t->CustomWidth.Set(0);
    t->SetSize(FbxThumbnail::eCustomSize);
    EXPECT_EQ(t->GetSize(), FbxThumbnail::eCustomSize);
    EXPECT_EQ(t->GetThumbnailImage(), nullptr);
    EXPECT_TRUE(t->SetThumbnailImage(nullptr));
}

TEST(Thumbnail, CopiesKeepTheirOwnPixels) {
    Manager m;
    FbxThumbnail* a = FbxThumbnail::Create(m.m, "a");
    a->SetDataFormat(FbxThumbnail::eRGBA_32);
    a->SetSize(FbxThumbnail::e64x64);
    std::vector<unsigned char> pixels(16384);
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = (unsigned char)(i * 7);
    ASSERT_TRUE(a->SetThumbnailImage(pixels.data()));
    FbxThumbnail* b = FbxThumbnail::Create(m.m, "b");
    b->Copy(*a);
    ASSERT_EQ(b->GetSizeInBytes(), 16384);
    ASSERT_NE(b->GetThumbnailImage(), a->GetThumbnailImage());
    EXPECT_EQ(std::memcmp(b->GetThumbnailImage(), pixels.data(), pixels.size()), 0);
    a->GetThumbnailImage()[0] = 99;
    EXPECT_EQ(b->GetThumbnailImage()[0], 0);
    // A buffer made for RGB that is then told RGBA copies no more than it holds.
    FbxThumbnail* c = FbxThumbnail::Create(m.m, "c");
    c->SetSize(FbxThumbnail::e64x64);
    c->SetDataFormat(FbxThumbnail::eRGBA_32);
    EXPECT_TRUE(c->SetThumbnailImage(pixels.data()));
}

TEST(DocumentInfo, PropertiesTextsAndThumbnailLink) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxDocumentInfo* info = scene->GetDocumentInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(FbxDocumentInfo::ClassId.GetFbxFileTypeName(), "SceneInfo");
    struct Case {
        const char* path;
        const char* type;
        bool savable;
    };
    const Case cases[] = {
        {"DocumentUrl", "Url", true},
        {"SrcDocumentUrl", "Url", true},
        {"Original|ApplicationVendor", "KString", true},
        {"Original|ApplicationName", "KString", true},
        {"Original|ApplicationVersion", "KString", true},
        {"Original|DateTime_GMT", "DateTime", true},
        {"Original|FileName", "KString", true},
        {"LastSaved|ApplicationName", "KString", true},
        {"LastSaved|DateTime_GMT", "DateTime", true},
        {"DocumentEmbeddedUrl", "Url", false},
        {"SceneThumbnail", "object", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        FbxProperty p = info->FindPropertyHierarchical(c.path);
        ASSERT_TRUE(p.IsValid());
        EXPECT_STREQ(p.GetPropertyDataType().GetName(), c.type);
        EXPECT_EQ(!p.GetFlag(FbxPropertyFlags::eNotSavable), c.savable);
    }
    EXPECT_FALSE(info->FindPropertyHierarchical("LastSaved|FileName").IsValid());
    EXPECT_FALSE(info->FindProperty("Title").IsValid());

    FbxThumbnail* thumbnail = FbxThumbnail::Create(scene, "thumb");
    EXPECT_EQ(info->GetSceneThumbnail(), nullptr);
    info->SetSceneThumbnail(thumbnail);
    EXPECT_EQ(info->GetSceneThumbnail(), thumbnail);
    // A source of another class is not a thumbnail.
    info->SceneThumbnail.DisconnectAllSrcObject();
    info->SceneThumbnail.ConnectSrcObject(FbxNode::Create(scene, "n"));
    EXPECT_EQ(info->GetSceneThumbnail(), nullptr);
    info->SetSceneThumbnail(thumbnail);

    info->Title.Set("Lift");
    info->Comment.Set("two pumps");
    info->Url.Set("/tmp/a.fbx");
    info->Original_ApplicationName.Set("Cindrova");
    info->EmbeddedUrl.Set("x");
    FbxDocumentInfo* copy = FbxDocumentInfo::Create(m.m, "copy");
    copy->Copy(*info);
    EXPECT_EQ(copy->Title.Get(), FbxString("Lift"));
    EXPECT_EQ(copy->Original_ApplicationName.Get(), FbxString("Cindrova"));
    EXPECT_EQ(copy->GetSceneThumbnail(), nullptr);

    info->Clear();
    EXPECT_EQ(info->Title.Get(), FbxString());
    EXPECT_EQ(info->Comment.Get(), FbxString());
    EXPECT_EQ(info->GetSceneThumbnail(), nullptr);
    EXPECT_EQ(info->Original_ApplicationName.Get(), FbxString());
    EXPECT_EQ(info->EmbeddedUrl.Get(), FbxString());
    EXPECT_EQ(info->Url.Get(), FbxString("/tmp/a.fbx"));
}

TEST(DocumentInfo, TravelsThroughFbxFiles) {
    for (int format : {0, 1}) {
        SCOPED_TRACE(format);
        scene_test::Scene out, in;
        FbxDocumentInfo* info = out.scene->GetDocumentInfo();
        info->Title.Set("Lift");
        info->Author.Set("Ada");
        info->Keywords.Set("pump, water");
        info->Original_ApplicationName.Set("Cindrova");
        info->LastSaved_ApplicationVersion.Set("2.1");
        ASSERT_EQ(scene_test::RoundTrip(out.scene, in.scene, format, "docinfo.fbx"), "");
        FbxDocumentInfo* got = in.scene->GetDocumentInfo();
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->Title.Get(), FbxString("Lift"));
        EXPECT_EQ(got->Author.Get(), FbxString("Ada"));
        EXPECT_EQ(got->Keywords.Get(), FbxString("pump, water"));
        EXPECT_EQ(got->Subject.Get(), FbxString());
        EXPECT_EQ(got->Original_ApplicationName.Get(), FbxString("Cindrova"));
        EXPECT_EQ(got->LastSaved_ApplicationVersion.Get(), FbxString("2.1"));
        EXPECT_FALSE(got->FindProperty("Original|ApplicationName").IsValid());
    }
}

// A document owns the information it is given: the manager no longer lists
// it (its teardown would destroy it before the document does) and a document
// that held it lets it go.
TEST(DocumentInfo, TheDocumentOwnsTheInformationItIsGiven) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxScene* other = FbxScene::Create(m.m, "other");
    const int listed = m.m->GetObjectCount();
    FbxDocumentInfo* info = FbxDocumentInfo::Create(m.m, "given");
    info->Title.Set("Given");
    scene->SetDocumentInfo(info);
    EXPECT_EQ(m.m->GetObjectCount(), listed);
    EXPECT_EQ(scene->GetDocumentInfo(), info);
    other->SetDocumentInfo(info);
    EXPECT_EQ(other->GetDocumentInfo(), info);
    EXPECT_EQ(scene->GetDocumentInfo(), nullptr);
    EXPECT_FALSE(scene->IsConnectedSrcObject(info));
    other->SetDocumentInfo(FbxDocumentInfo::Create(m.m, "replacement"));
    EXPECT_STREQ(other->GetDocumentInfo()->GetName(), "replacement");
}

// The information a document holds is none of its objects: a new scene
// counts its root node, settings and evaluator, not its information, and the
// information has no destination. Destroyed by its own hand, it leaves the
// document without one.
TEST(DocumentInfo, TheInformationIsNoObjectOfItsDocument) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxDocument* doc = FbxDocument::Create(m.m, "doc");
    for (FbxDocument* d : {static_cast<FbxDocument*>(scene), doc}) {
        SCOPED_TRACE(d->GetName());
        FbxDocumentInfo* info = d->GetDocumentInfo();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(d->GetSrcObjectCount<FbxDocumentInfo>(), 0);
        EXPECT_FALSE(d->IsConnectedSrcObject(info));
        EXPECT_EQ(info->GetDstObjectCount(), 0);
        for (int i = 0; i < d->GetSrcObjectCount(); i++) EXPECT_NE(d->GetSrcObject(i), info);
    }
    EXPECT_EQ(doc->GetSrcObjectCount(), 0);
    FbxDocumentInfo* given = FbxDocumentInfo::Create(m.m, "given");
    doc->SetDocumentInfo(given);
    EXPECT_EQ(doc->GetSrcObjectCount(), 0);
    given->Destroy();
    EXPECT_EQ(doc->GetDocumentInfo(), nullptr);
    doc->Destroy();
}

// A file's information replaces what the scene held before the read.
TEST(DocumentInfo, AReadLeavesNothingOfTheOldInformation) {
    for (int format : {0, 1}) {
        SCOPED_TRACE(format);
        scene_test::Scene out, in;
        out.scene->GetDocumentInfo()->Title.Set("New");
        FbxDocumentInfo* old = in.scene->GetDocumentInfo();
        old->Title.Set("Old");
        FbxProperty::Create(old, FbxStringDT(), "Leftover").Set(FbxString("stale"));
        ASSERT_EQ(scene_test::RoundTrip(out.scene, in.scene, format, "docinfo_replaced.fbx"), "");
        FbxDocumentInfo* got = in.scene->GetDocumentInfo();
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->Title.Get(), FbxString("New"));
        EXPECT_FALSE(got->FindProperty("Leftover").IsValid());
    }
}

TEST(SceneReference, ClassesAndProperties) {
    Manager m;
    FbxSceneReference* r = FbxSceneReference::Create(m.m, "ref");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(FbxSceneReference::ClassId.GetFbxFileTypeName(), "SceneReference");
    EXPECT_STREQ(FbxSceneReference::ClassId.GetObjectTypePrefix(), "SceneReference::");
    EXPECT_EQ(r->ReferenceDepth.Get(), 0);
    EXPECT_FALSE(r->IsLoaded.Get());
    EXPECT_EQ(r->ProxyTag.Get(), FbxString());
    const char* names[] = {
        "ReferenceFilePath", "ReferenceNameSpace", "ReferenceNodeName", "ReferenceDepth",   "IsLoaded",
        "IsLocked",          "IsOriginalProxy",    "IsActiveProxy",     "ProxyManagerName", "ProxyTag"};
    int i = 0;
    for (FbxProperty p = r->GetFirstProperty(); p.IsValid(); p = r->GetNextProperty(p)) {
        if (!p.GetFlag(FbxPropertyFlags::eStatic) || i >= 10) continue;
        EXPECT_EQ(p.GetName(), FbxString(names[i])) << i;
        i++;
    }
    EXPECT_EQ(i, 10);
    EXPECT_EQ(m.m->FindFbxFileClass("ObjectMetaData", "ObjectMetaData"), FbxObjectMetaData::ClassId);
    EXPECT_STREQ(FbxEnvironment::ClassId.GetFbxFileTypeName(), "KFbxEnvironment");
    EXPECT_NE(FbxObjectMetaData::Create(m.m, "meta"), nullptr);
}

namespace {
bool Listed(FbxManager* m, const FbxObject* o) {
    for (int i = 0; i < m->GetObjectCount(); i++)
        if (m->GetObject(i) == o) return true;
    return false;
}
}  // namespace

// A scene's evaluator is an object that files do not hold; clearing a
// document drops its information; a document made from a clone source takes
// the source's information and picture.
TEST(DocumentInfo, ScenesAndDocumentsThroughTheirLife) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxAnimEvaluator* evaluator = scene->GetAnimationEvaluator();
    EXPECT_TRUE(scene->IsConnectedSrcObject(evaluator));
    EXPECT_FALSE(evaluator->GetObjectFlags(FbxObject::eSavable));

    FbxDocument* doc = FbxDocument::Create(m.m, "doc");
    doc->GetDocumentInfo()->Title.Set("Doc");
    FbxThumbnail* picture = FbxThumbnail::Create(m.m, "picture");
    doc->GetDocumentInfo()->SetSceneThumbnail(picture);
    auto* made = FbxCast<FbxDocument>(m.m->CreateNewObjectFromClassId(FbxDocument::ClassId, "made", nullptr, doc));
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made->GetDocumentInfo(), nullptr);
    EXPECT_NE(made->GetDocumentInfo(), doc->GetDocumentInfo());
    EXPECT_EQ(made->GetSrcObjectCount<FbxDocumentInfo>(), 0);
    EXPECT_EQ(made->GetDocumentInfo()->Title.Get(), FbxString("Doc"));
    EXPECT_EQ(made->GetDocumentInfo()->GetSceneThumbnail(), picture);
    doc->Clear();
    EXPECT_EQ(doc->GetDocumentInfo(), nullptr);

    // A picture that only the scene's information holds goes with the scene.
    FbxScene* other = FbxScene::Create(m.m, "other");
    FbxThumbnail* own = FbxThumbnail::Create(m.m, "own");
    other->GetDocumentInfo()->SetSceneThumbnail(own);
    other->Destroy();
    EXPECT_FALSE(Listed(m.m, own));
    EXPECT_TRUE(Listed(m.m, picture));  // still held by the made document
}
