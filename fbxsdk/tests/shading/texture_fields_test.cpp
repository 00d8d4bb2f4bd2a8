// Texture fields beyond the properties: cropping, UV scaling and
// translation, media names and the procedural data block; what equality
// and copies take along.
#include <gtest/gtest.h>

#include <cstring>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/shading/shading_test_helpers.h"

using namespace fbxsdk;

TEST(TextureFields, CroppingScalingAndCopies) {
    TestManager M;
    FbxFileTexture* a = FbxFileTexture::Create(M.m, "wood 12");
    a->SetCropping(1, 2, 3, 4);
    EXPECT_EQ(a->GetCropping0(), 1);
    EXPECT_EQ(a->GetCropping1(), 3);
    EXPECT_EQ(a->GetCropping2(), 2);
    EXPECT_EQ(a->GetCropping3(), 4);
    EXPECT_EQ(a->GetUVScaling(), FbxVector2(1, 1));
    EXPECT_EQ(a->GetUVTranslation(), FbxVector2(0, 0));
    a->SetUVScaling(FbxVector2(2, 3));
    a->SetUVTranslation(FbxVector2(0.5, 0.25));
    a->SetMediaName("clip");
    a->SetFileName("/maps/wood.png");
    a->Translation.Set(FbxDouble3(1, 2, 3));
    FbxVector4 t;
    a->GetDefaultT(t);
    EXPECT_EQ(t[2], 3.0);
    EXPECT_EQ(t[3], 1.0);

    // A copy takes UV scaling, translation and the media name, not the
    // cropping.
    FbxFileTexture* b = FbxFileTexture::Create(M.m, "wood");
    b->Copy(*a);
    EXPECT_EQ(b->GetUVScaling(), FbxVector2(2, 3));
    EXPECT_EQ(b->GetUVTranslation(), FbxVector2(0.5, 0.25));
    EXPECT_STREQ(b->GetMediaName(), "clip");
    EXPECT_EQ(b->GetCropping1(), 0);
    EXPECT_FALSE(*b == *a);
    b->SetCropping(1, 2, 3, 4);
    // "wood 12" equals "wood": the trailing digits and spaces do not count.
    b->SetName("wood");
    EXPECT_TRUE(*b == *a);
    struct Change {
        const char* what;
        void (*apply)(FbxFileTexture*);
    };
    const Change changes[] = {
        {"media", [](FbxFileTexture* x) { x->SetMediaName("other"); }},
        {"uv scaling", [](FbxFileTexture* x) { x->SetUVScaling(FbxVector2(2, 4)); }},
        {"uv translation", [](FbxFileTexture* x) { x->SetUVTranslation(FbxVector2(0, 0)); }},
        {"name", [](FbxFileTexture* x) { x->SetName("stone"); }},
        {"file", [](FbxFileTexture* x) { x->SetFileName("/maps/stone.png"); }},
    };
    for (const Change& c : changes) {
        FbxFileTexture* d = FbxFileTexture::Create(M.m, "wood");
        d->Copy(*a);
        d->SetCropping(1, 2, 3, 4);
        ASSERT_TRUE(*d == *a) << c.what;
        c.apply(d);
        EXPECT_FALSE(*d == *a) << c.what;
    }
    // Reset clears the fields.
    a->Reset();
    EXPECT_EQ(a->GetCropping0(), 0);
    EXPECT_EQ(a->GetUVScaling(), FbxVector2(1, 1));
    EXPECT_STREQ(a->GetMediaName(), "");
}

TEST(TextureFields, ProceduralBlob) {
    TestManager M;
    FbxProceduralTexture* p = FbxProceduralTexture::Create(M.m, "noise");
    EXPECT_TRUE(p->BlobProp.IsValid());
    EXPECT_TRUE(p->GetBlob().IsEmpty());
    const FbxBlob bytes("a\0b", 3);
    p->SetBlob(bytes);
    EXPECT_EQ(p->GetBlob().Size(), 3u);
    EXPECT_EQ(p->GetBlob(), bytes);
    EXPECT_EQ(std::memcmp(p->GetBlob().Access(), "a\0b", 3), 0);
    p->Reset();
    EXPECT_TRUE(p->GetBlob().IsEmpty());
    p->BlobProp.Destroy();
    p->BlobProp = FbxProperty();
    p->SetBlob(bytes);
    EXPECT_TRUE(p->GetBlob().IsEmpty());
}
