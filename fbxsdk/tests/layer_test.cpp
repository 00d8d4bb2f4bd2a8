// Layer-element arrays, layer elements by mapping and reference mode, and
// layers of a layer container.
#include <gtest/gtest.h>

#include "fbxsdk/fbxsdk.h"

using namespace fbxsdk;

TEST(LayerArray, GrowthStatusAndLocks) {
    FbxLayerElementArrayTemplate<int> a;
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.GetStatus(), FbxLayerElementArray::Ok);
    EXPECT_EQ(a.LockItems(FbxLayerElementArray::eReadLock, eFbxInt), nullptr);
    EXPECT_EQ(a.GetReadLockCount(), 0);
    for (int i = 0; i < 5; i++) {
        a.Add(i * 10);
        EXPECT_EQ(a.GetCapacity(), i < 4 ? 4 : 8) << i;
    }
    EXPECT_EQ(a.GetCount(), 5);
    EXPECT_EQ(a.InsertAt(5, 50), 5);
    EXPECT_EQ(a.InsertAt(7, 70), -1);
    EXPECT_EQ(a.GetStatus(), FbxLayerElementArray::NoData);
    int v = 99;
    a.FbxLayerElementArray::SetAt(0, (void**)&v, eFbxDouble);
    EXPECT_EQ(a.GetStatus(), FbxLayerElementArray::TypeMismatch);
    EXPECT_EQ(a.GetAt(0), 0);
    int out = 123;
    EXPECT_FALSE(a.FbxLayerElementArray::GetAt(-1, (void**)&out));
    EXPECT_EQ(out, 0);
    EXPECT_EQ(a.Find(30), 3);
    EXPECT_EQ(a.FindAfter(a.GetCount(), (void**)&v), -1);
    a.RemoveAt(1, (void**)&out);
    EXPECT_EQ(out, 10);
    EXPECT_EQ(a.GetAt(1), 20);

    FbxLayerElementArrayTemplate<int> r;
    for (int i = 0; i < 10; i++) r.Add(i + 1);
    r.Resize(3);
    r.Resize(10);
    for (int i = 3; i < 10; i++) EXPECT_EQ(r.GetAt(i), 0) << i;
    r.SetCount(0);
    EXPECT_EQ(r.GetCount(), 0);
    EXPECT_EQ(r.GetCapacity(), 4);

    // Pointer access: read locks count up and keep writers out.
    void* p1 = r.LockItems(FbxLayerElementArray::eReadLock, eFbxInt);
    EXPECT_EQ(p1, nullptr);  // no items
    r.Add(7);
    p1 = r.LockItems(FbxLayerElementArray::eReadLock, eFbxInt);
    ASSERT_NE(p1, nullptr);
    void* p2 = r.LockItems(FbxLayerElementArray::eReadLock, eFbxInt);
    EXPECT_EQ(r.GetReadLockCount(), 2);
    EXPECT_FALSE(r.WriteLock());
    int foreign = 0;
    void* f = &foreign;
    r.ReleaseItems(&f);
    EXPECT_EQ(r.GetStatus(), FbxLayerElementArray::NotOwned);
    EXPECT_EQ(f, &foreign);
    r.ReleaseItems(&p1);
    r.ReleaseItems(&p2);
    EXPECT_EQ(p1, nullptr);
    EXPECT_EQ(r.GetReadLockCount(), 0);
    EXPECT_TRUE(r.WriteLock());
    EXPECT_EQ(r.LockItems(FbxLayerElementArray::eReadLock, eFbxInt), nullptr);
    EXPECT_EQ(r.GetStatus(), FbxLayerElementArray::LockConflict);
    r.WriteUnlock();
}

TEST(LayerArray, ConvertedAccessAndCopyBack) {
    FbxLayerElementArrayTemplate<double> d;
    d.Add(1.5);
    d.Add(-2.25);
    void* p = d.LockItems(FbxLayerElementArray::eReadLock, eFbxFloat);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(d.GetAccessStride(), 4u);
    EXPECT_EQ(((float*)p)[1], -2.25f);
    ((float*)p)[0] = 8;
    d.ReleaseItems(&p, eFbxFloat);
    EXPECT_EQ(d.GetAt(0), 1.5);  // a read access leaves the items alone
    EXPECT_EQ(d.GetAccessStride(), 8u);
    p = d.LockItems(FbxLayerElementArray::eReadWriteLock, eFbxFloat);
    ((float*)p)[0] = 8;
    d.ReleaseItems(&p, eFbxFloat);
    EXPECT_EQ(d.GetAt(0), 8.0);  // written back
    EXPECT_EQ(d.GetAt(1), -2.25);
    EXPECT_FALSE(d.IsWriteLocked());
    FbxLayerElementArrayTemplate<double> copy;
    copy.CopyFrom(d);
    EXPECT_EQ(copy.GetCount(), 2);
    EXPECT_EQ(copy.GetAt(1), -2.25);
}

TEST(LayerElements, ValuesByMappingAndReferenceMode) {
    FbxManager* m = FbxManager::Create();
    FbxLayerContainer* mesh = FbxLayerContainer::Create(m, "mesh");
    mesh->InitControlPoints(4);
    // A quad split into two triangles: polygon vertices (corner counter) 0..5
    // over control points 0 1 2 / 0 2 3.
    const int corners[6] = {0, 1, 2, 0, 2, 3};
    const int polygon_of[6] = {0, 0, 0, 1, 1, 1};
    struct Case {
        FbxLayerElement::EMappingMode mapping;
        FbxLayerElement::EReferenceMode reference;
        std::vector<int> index;
        int want[6];  // direct item of each corner, -1 for none
    };
    const Case cases[] = {
        {FbxLayerElement::eByControlPoint, FbxLayerElement::eDirect, {}, {0, 1, 2, 0, 2, 3}},
        {FbxLayerElement::eByPolygonVertex, FbxLayerElement::eDirect, {}, {0, 1, 2, 3, 4, 5}},
        {FbxLayerElement::eByPolygonVertex, FbxLayerElement::eIndexToDirect, {5, 4, 3, 3, 2, 1}, {5, 4, 3, 3, 2, 1}},
        {FbxLayerElement::eByPolygon, FbxLayerElement::eDirect, {}, {0, 0, 0, 1, 1, 1}},
        {FbxLayerElement::eByPolygon, FbxLayerElement::eIndexToDirect, {2}, {2, 2, 2, -1, -1, -1}},
        {FbxLayerElement::eAllSame, FbxLayerElement::eDirect, {}, {0, 0, 0, 0, 0, 0}},
        {FbxLayerElement::eNone, FbxLayerElement::eDirect, {}, {-1, -1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        FbxLayerElementNormal* n = FbxLayerElementNormal::Create(mesh, "");
        n->SetMappingMode(c.mapping);
        n->SetReferenceMode(c.reference);
        for (int i = 0; i < 6; i++) n->GetDirectArray().Add(FbxVector4(i, 0, 0, 0));
        for (int i : c.index) n->GetIndexArray().Add(i);
        for (int k = 0; k < 6; k++) {
            FbxVector4 v;
            const bool ok = n->GetValue(corners[k], k, polygon_of[k], v);
            EXPECT_EQ(ok, c.want[k] >= 0) << FbxLayerElement::MappingKeyword(c.mapping) << " corner " << k;
            if (ok) {
                EXPECT_EQ(v[0], c.want[k]) << FbxLayerElement::MappingKeyword(c.mapping) << " corner " << k;
            }
        }
    }
    EXPECT_EQ(mesh->GetLayerElementCount(), 7);
    FbxLayerElement::EMappingMode mm;
    EXPECT_TRUE(FbxLayerElement::ParseMappingKeyword("ByPolygonVertex", mm));
    EXPECT_EQ(mm, FbxLayerElement::eByPolygonVertex);
    FbxLayerElement::EReferenceMode rm;
    EXPECT_TRUE(FbxLayerElement::ParseReferenceKeyword("IndexToDirect", rm));
    EXPECT_FALSE(FbxLayerElement::ParseReferenceKeyword("Indirect", rm));
    EXPECT_STREQ(FbxLayerElement::ReferenceKeyword(FbxLayerElement::eIndex), "Index");
    m->Destroy();
}

TEST(Layers, SlotsOfAContainer) {
    FbxManager* m = FbxManager::Create();
    FbxLayerContainer* mesh = FbxLayerContainer::Create(m, "mesh");
    ASSERT_EQ(mesh->CreateLayer(), 0);
    ASSERT_EQ(mesh->CreateLayer(), 1);
    FbxLayer* l0 = mesh->GetLayer(0);
    FbxLayer* l1 = mesh->GetLayer(1);
    EXPECT_EQ(mesh->GetLayer(2), nullptr);
    // UVs: the plain slot and the diffuse UV set are one.
    FbxLayerElement* uv = l0->CreateLayerElementOfType(FbxLayerElement::eUV);
    EXPECT_EQ(l0->GetUVs(FbxLayerElement::eTextureDiffuse), uv);
    FbxLayerElement* bump_uv = l1->CreateLayerElementOfType(FbxLayerElement::eTextureBump, true);
    EXPECT_EQ(l1->GetLayerElementOfType(FbxLayerElement::eTextureBump, true), bump_uv);
    EXPECT_EQ(l1->GetLayerElementOfType(FbxLayerElement::eTextureBump, false), nullptr);
    FbxLayerElementTexture* tex = FbxLayerElementTexture::Create(mesh, "tex");
    EXPECT_EQ(tex->GetReferenceMode(), FbxLayerElement::eIndexToDirect);
    EXPECT_EQ(tex->GetAlpha(), 1.0);
    l1->SetTextures(FbxLayerElement::eTextureSpecular, tex);
    EXPECT_EQ(tex->GetReferenceCount(), 1);
    EXPECT_STREQ(tex->GetDataTypeName(), "Specular");
    EXPECT_EQ(l0->CreateLayerElementOfType(FbxLayerElement::eUserData), nullptr);
    EXPECT_EQ(l0->CreateLayerElementOfType((FbxLayerElement::EType)31), nullptr);
    l1->CreateLayerElementOfType(FbxLayerElement::eNormal);
    l0->CreateLayerElementOfType(FbxLayerElement::eNormal);
    EXPECT_EQ(mesh->GetLayerCount(FbxLayerElement::eNormal), 2);
    EXPECT_EQ(mesh->GetLayer(0, FbxLayerElement::eUV), l0);
    EXPECT_EQ(mesh->GetLayer(0, FbxLayerElement::eTextureBump, true), l1);
    // Released elements leave their owner's list.
    FbxLayerElementSmoothing* s = FbxLayerElementSmoothing::Create(mesh, "s");
    const int before = mesh->GetLayerElementCount();
    s->Release();
    EXPECT_EQ(mesh->GetLayerElementCount(), before - 1);
    m->Destroy();
}
