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

TEST(Layers, TypedSlotsAndUVSetQueries) {
    FbxManager* m = FbxManager::Create();
    FbxLayerContainer* mesh = FbxLayerContainer::Create(m, "mesh");
    FbxLayer* l = mesh->GetLayer(mesh->CreateLayer());
    using E = FbxLayerElement;
    for (int t = 0; t <= 31; t++) {
        EXPECT_EQ(l->GetLayerElementOfType((E::EType)t, false), nullptr) << t;
        EXPECT_EQ(l->GetLayerElementOfType((E::EType)t, true), nullptr) << t;
    }
    EXPECT_EQ(l->GetUVSetCount(), 0);
    EXPECT_EQ(l->GetUVSetChannels().GetCount(), 0);

    // Each plain type: the element made for it is what its typed getter
    // answers, and the typed setter fills the same slot.
    struct Slot {
        E::EType type;
        FbxLayerElement* (*get)(FbxLayer*);
    };
    const Slot slots[] = {
        {E::eNormal, [](FbxLayer* x) -> FbxLayerElement* { return x->GetNormals(); }},
        {E::eBiNormal, [](FbxLayer* x) -> FbxLayerElement* { return x->GetBinormals(); }},
        {E::eTangent, [](FbxLayer* x) -> FbxLayerElement* { return x->GetTangents(); }},
        {E::eMaterial, [](FbxLayer* x) -> FbxLayerElement* { return x->GetMaterials(); }},
        {E::ePolygonGroup, [](FbxLayer* x) -> FbxLayerElement* { return x->GetPolygonGroups(); }},
        {E::eVertexColor, [](FbxLayer* x) -> FbxLayerElement* { return x->GetVertexColors(); }},
        {E::eSmoothing, [](FbxLayer* x) -> FbxLayerElement* { return x->GetSmoothing(); }},
        {E::eVertexCrease, [](FbxLayer* x) -> FbxLayerElement* { return x->GetVertexCrease(); }},
        {E::eEdgeCrease, [](FbxLayer* x) -> FbxLayerElement* { return x->GetEdgeCrease(); }},
        {E::eHole, [](FbxLayer* x) -> FbxLayerElement* { return x->GetHole(); }},
        {E::eVisibility, [](FbxLayer* x) -> FbxLayerElement* { return x->GetVisibility(); }},
    };
    for (const Slot& s : slots) {
        FbxLayerElement* e = l->CreateLayerElementOfType(s.type);
        ASSERT_NE(e, nullptr) << s.type;
        EXPECT_EQ(s.get(l), e) << s.type;
        EXPECT_EQ(l->GetLayerElementOfType(s.type, true), e) << s.type;
    }
    // The two crease slots hold different elements.
    EXPECT_NE(l->GetVertexCrease(), l->GetEdgeCrease());
    FbxLayerElementCrease* crease = FbxLayerElementCrease::Create(mesh, "edge");
    l->SetEdgeCrease(crease);
    EXPECT_EQ(l->GetLayerElementOfType(E::eEdgeCrease), crease);
    FbxLayerElementUserData* user = FbxLayerElementUserData::Create(mesh, "u", 3, {eFbxInt}, {"weight"});
    l->SetUserData(user);
    EXPECT_EQ(l->GetUserData(), user);
    EXPECT_EQ(l->CreateLayerElementOfType(E::eUserData), user);

    // A normal-map UV set counts as a UV set without touching the plain slot;
    // the plain UVs are the diffuse UV set.
    FbxLayerElement* nm = l->CreateLayerElementOfType(E::eTextureNormalMap, true);
    EXPECT_EQ(l->GetUVs(E::eTextureNormalMap), nm);
    EXPECT_EQ(l->GetLayerElementOfType(E::eUV), nullptr);
    EXPECT_EQ(l->GetUVSetCount(), 1);
    FbxArray<int> channels = l->GetUVSetChannels();
    ASSERT_EQ(channels.GetCount(), 1);
    EXPECT_EQ(channels[0], E::eTextureNormalMap);
    FbxLayerElement* uv = l->CreateLayerElementOfType(E::eUV);
    EXPECT_EQ(l->GetUVs(E::eTextureDiffuse), uv);
    FbxLayerElementUV* bump = FbxLayerElementUV::Create(mesh, "bump");
    l->SetUVs(bump, E::eTextureBump);
    l->SetUVs(bump, E::eUV);  // not a channel: nothing changes
    EXPECT_EQ(l->GetLayerElementOfType(E::eUV), uv);
    EXPECT_EQ(l->GetUVSetCount(), 3);
    channels = l->GetUVSetChannels();
    ASSERT_EQ(channels.GetCount(), 3);
    EXPECT_EQ(channels[0], E::eTextureDiffuse);
    EXPECT_EQ(channels[1], E::eTextureNormalMap);
    EXPECT_EQ(channels[2], E::eTextureBump);
    m->Destroy();
}

TEST(Layers, ClearReleasesEveryElementOnce) {
    FbxManager* m = FbxManager::Create();
    FbxLayerContainer* mesh = FbxLayerContainer::Create(m, "mesh");
    FbxLayer* l = mesh->GetLayer(mesh->CreateLayer());
    using E = FbxLayerElement;
    auto* n = static_cast<FbxLayerElementNormal*>(l->CreateLayerElementOfType(E::eNormal));
    n->GetDirectArray().Add(FbxVector4(0, 0, 1, 0));
    l->CreateLayerElementOfType(E::eUV);  // plain and diffuse slot: one element
    FbxLayerElementTexture* tex = FbxLayerElementTexture::Create(mesh, "t");
    l->SetTextures(E::eTextureDiffuse, tex);
    l->SetTextures(E::eTextureSpecular, tex);  // one element in two slots, two references
    // One UV set for two channels, without a reference of its own.
    auto* bump = static_cast<FbxLayerElementUV*>(l->CreateLayerElementOfType(E::eTextureBump, true));
    l->SetUVs(bump, E::eTextureNormalMap);
    FbxLayerElementSmoothing* kept = FbxLayerElementSmoothing::Create(mesh, "kept");
    ASSERT_EQ(mesh->GetLayerElementCount(), 5);
    l->Clear();
    EXPECT_EQ(mesh->GetLayerElementCount(), 1);
    for (int t = E::eNormal; t <= E::eTextureDisplacementVector; t++) {
        EXPECT_EQ(l->GetLayerElementOfType((E::EType)t, false), nullptr) << t;
        EXPECT_EQ(l->GetLayerElementOfType((E::EType)t, true), nullptr) << t;
    }
    EXPECT_EQ(l->GetUVSetCount(), 0);
    EXPECT_EQ(kept->GetOwner(), mesh);
    m->Destroy();
}

TEST(Layers, CopiesAreNewElementsWithTheSourceContent) {
    FbxManager* m = FbxManager::Create();
    FbxLayerContainer* src = FbxLayerContainer::Create(m, "src");
    FbxLayerContainer* dst = FbxLayerContainer::Create(m, "dst");
    using E = FbxLayerElement;
    FbxLayer* s = src->GetLayer(src->CreateLayer());
    auto* normals = static_cast<FbxLayerElementNormal*>(s->CreateLayerElementOfType(E::eNormal));
    normals->SetName("N");
    normals->SetMappingMode(E::eByPolygonVertex);
    normals->SetReferenceMode(E::eIndexToDirect);
    normals->GetDirectArray().Add(FbxVector4(0, 0, 1, 0));
    normals->GetDirectArray().Add(FbxVector4(1, 0, 0, 0));
    for (int i : {1, 0, 1}) normals->GetIndexArray().Add(i);
    auto* tex = static_cast<FbxLayerElementTexture*>(s->CreateLayerElementOfType(E::eTextureDiffuse));
    tex->SetName("T");
    tex->SetBlendMode(FbxLayerElementTexture::eModulate);
    tex->SetAlpha(0.25);
    tex->GetIndexArray().Add(0);
    auto* uv = static_cast<FbxLayerElementUV*>(s->CreateLayerElementOfType(E::eTextureDiffuse, true));
    uv->SetName("UV");
    uv->SetMappingMode(E::eByControlPoint);
    uv->SetReferenceMode(E::eDirect);
    uv->GetDirectArray().Add(FbxVector2(0.5, 0.75));
    uv->GetIndexArray().Add(7);  // direct mode: not copied
    auto* smooth = static_cast<FbxLayerElementSmoothing*>(s->CreateLayerElementOfType(E::eSmoothing));
    smooth->SetReferenceMode(E::eIndex);
    smooth->GetDirectArray().Add(5);  // index mode: not copied
    smooth->GetIndexArray().Add(2);
    FbxLayerElementUserData* user = FbxLayerElementUserData::Create(src, "U", 9, {eFbxDouble}, {"heat"});
    user->ResizeAllDirectArrays(2);
    (*user->GetDirectArray(0))[1] = 3.5;
    s->SetUserData(user);

    dst->CreateLayer();
    dst->GetLayer(0)->CreateLayerElementOfType(E::eHole);  // replaced by the copy
    dst->CopyLayers(*src);
    ASSERT_EQ(dst->GetLayerCount(), 1);
    FbxLayer* d = dst->GetLayer(0);
    EXPECT_EQ(d->GetHole(), nullptr);
    FbxLayerElementNormal* n2 = d->GetNormals();
    ASSERT_NE(n2, nullptr);
    EXPECT_NE(n2, normals);
    EXPECT_EQ(n2->GetOwner(), dst);
    EXPECT_STREQ(n2->GetName(), "N");
    EXPECT_EQ(n2->GetMappingMode(), E::eByPolygonVertex);
    EXPECT_EQ(n2->GetReferenceMode(), E::eIndexToDirect);
    ASSERT_EQ(n2->GetDirectArray().GetCount(), 2);
    EXPECT_EQ(n2->GetDirectArray().GetAt(1), FbxVector4(1, 0, 0, 0));
    ASSERT_EQ(n2->GetIndexArray().GetCount(), 3);
    EXPECT_EQ(n2->GetIndexArray().GetAt(0), 1);
    FbxLayerElementTexture* t2 = d->GetTextures(E::eTextureDiffuse);
    ASSERT_NE(t2, nullptr);
    EXPECT_NE(t2, tex);
    EXPECT_STREQ(t2->GetName(), "T");
    EXPECT_EQ(t2->GetBlendMode(), FbxLayerElementTexture::eModulate);
    EXPECT_EQ(t2->GetAlpha(), 0.25);
    EXPECT_EQ(t2->GetReferenceCount(), 0);
    EXPECT_STREQ(t2->GetDataTypeName(), "LayerElementTexture");
    FbxLayerElementUV* uv2 = d->GetUVs(E::eTextureDiffuse);
    ASSERT_NE(uv2, nullptr);
    EXPECT_NE(uv2, uv);
    EXPECT_EQ(d->GetLayerElementOfType(E::eUV), uv2);
    EXPECT_STREQ(uv2->GetName(), "UV");
    ASSERT_EQ(uv2->GetDirectArray().GetCount(), 1);
    EXPECT_EQ(uv2->GetDirectArray().GetAt(0), FbxVector2(0.5, 0.75));
    EXPECT_EQ(uv2->GetIndexArray().GetCount(), 0);
    FbxLayerElementSmoothing* s2 = d->GetSmoothing();
    ASSERT_NE(s2, nullptr);
    EXPECT_EQ(s2->GetDirectArray().GetCount(), 0);
    ASSERT_EQ(s2->GetIndexArray().GetCount(), 1);
    EXPECT_EQ(s2->GetIndexArray().GetAt(0), 2);
    FbxLayerElementUserData* u2 = d->GetUserData();
    ASSERT_NE(u2, nullptr);
    EXPECT_NE(u2, user);
    EXPECT_EQ(u2->GetOwner(), dst);
    EXPECT_EQ(u2->GetId(), 9);
    EXPECT_STREQ(u2->GetDataName(0), "heat");
    ASSERT_EQ(u2->GetDirectArray(0)->size(), 2u);
    EXPECT_EQ((*u2->GetDirectArray(0))[1], 3.5);
    // Normals, texture, UVs, smoothing and user data, and nothing else.
    EXPECT_EQ(dst->GetLayerElementCount(), 5);
    m->Destroy();
}

// Copying a container gives it the source's layers in place of its own:
// two layers over three leave two, each with elements of its own.
TEST(Layers, ACopyOfAContainerTakesTheSourcesLayers) {
    FbxManager* m = FbxManager::Create();
    FbxLayerContainer* src = FbxLayerContainer::Create(m, "src");
    FbxLayerContainer* dst = FbxLayerContainer::Create(m, "dst");
    using E = FbxLayerElement;
    for (int i = 0; i < 2; i++) {
        auto* normals = static_cast<FbxLayerElementNormal*>(
            src->GetLayer(src->CreateLayer())->CreateLayerElementOfType(E::eNormal));
        normals->GetDirectArray().Add(FbxVector4(i, 0, 1, 0));
    }
    for (int i = 0; i < 3; i++) dst->GetLayer(dst->CreateLayer())->CreateLayerElementOfType(E::eHole);
    FbxObject& as_object = *dst;
    as_object.Copy(*src);
    ASSERT_EQ(dst->GetLayerCount(), 2);
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        FbxLayer* layer = dst->GetLayer(i);
        EXPECT_EQ(layer->GetHole(), nullptr);
        FbxLayerElementNormal* normals = layer->GetNormals();
        ASSERT_NE(normals, nullptr);
        EXPECT_NE(normals, src->GetLayer(i)->GetNormals());
        EXPECT_EQ(normals->GetOwner(), dst);
        ASSERT_EQ(normals->GetDirectArray().GetCount(), 1);
        EXPECT_EQ(normals->GetDirectArray().GetAt(0), FbxVector4(i, 0, 1, 0));
    }
    EXPECT_EQ(dst->GetLayerElementCount(), 2);
    m->Destroy();
}

TEST(Layers, MemorySizeCountsEveryVisitedSlot) {
    FbxManager* m = FbxManager::Create();
    FbxLayerContainer* mesh = FbxLayerContainer::Create(m, "mesh");
    FbxLayer* l = mesh->GetLayer(mesh->CreateLayer());
    using E = FbxLayerElement;
    const int empty = l->MemorySize();
    auto* n = static_cast<FbxLayerElementNormal*>(l->CreateLayerElementOfType(E::eNormal));
    for (int i = 0; i < 3; i++) n->GetDirectArray().Add(FbxVector4());
    n->GetIndexArray().Add(0);
    n->GetIndexArray().Add(2);
    EXPECT_EQ(n->MemorySize(), 3 * 32 + 2 * 4);
    auto* uv = static_cast<FbxLayerElementUV*>(l->CreateLayerElementOfType(E::eUV));
    uv->GetDirectArray().Add(FbxVector2());
    auto* tex = static_cast<FbxLayerElementTexture*>(l->CreateLayerElementOfType(E::eTextureBump));
    tex->GetIndexArray().Add(0);
    EXPECT_EQ(tex->MemorySize(), 4 + 12);
    FbxLayerElementUserData* user = FbxLayerElementUserData::Create(mesh, "u", 1, {eFbxInt, eFbxBool}, {"a", "b"});
    user->ResizeAllDirectArrays(2);
    // A reference a column, the id, a type and a name a column.
    EXPECT_EQ(user->MemorySize(), 2 * 8 + 4 + 2 * 16 + 2 * 8);
    l->SetUserData(user);
    // The shared plain and diffuse UV element counts twice.
    EXPECT_EQ(l->MemorySize(), empty + (3 * 32 + 8) + 2 * 16 + 16 + user->MemorySize());
    m->Destroy();
}

TEST(LayerArrays, LastItemsAndItemsInPlace) {
    FbxLayerElementArrayTemplate<int> ints;
    EXPECT_EQ(ints.GetLast(), 0);
    EXPECT_EQ(ints.GetStatus(), FbxLayerElementArray::NoData);
    ints.SetLast(5);
    EXPECT_EQ(ints.GetCount(), 0);
    for (int i : {1, 2, 3}) ints.Add(i);
    ints.SetLast(9);
    EXPECT_EQ(ints.GetLast(), 9);
    EXPECT_EQ(ints.GetAt(1), 2);
    // An item changed in place; out of range the spare item answers.
    ints.ItemRef(0) = 7;
    EXPECT_EQ(ints.GetAt(0), 7);
    EXPECT_EQ(ints.ItemRef(3), 0);
    FbxLayerElementArrayTemplate<FbxColor> colours;
    const FbxColor& spare = colours.ItemRef(0);
    EXPECT_EQ(spare.mRed, 1.0);
    EXPECT_EQ(spare.mAlpha, 1.0);
    colours.Add(FbxColor(0.5, 0, 0, 1));
    colours.ItemRef(0).mGreen = 0.25;
    EXPECT_EQ(colours.GetAt(0).mGreen, 0.25);
    EXPECT_EQ(colours.GetAt(0).mRed, 0.5);
}

// User data: every field has its name and type; only numbers and flags
// hold values. Clearing drops the fields.
TEST(LayerElements, UserDataFieldsOfAnyTypeAndClearDropsThem) {
    FbxManager* m = FbxManager::Create();
    FbxMesh* mesh = FbxMesh::Create(m, "m");
    FbxLayerElementUserData* user =
        FbxLayerElementUserData::Create(mesh, "u", 4, {eFbxBool, eFbxDouble, eFbxString}, {"on", "heat", "label"});
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->GetDirectArrayCount(), 3);
    EXPECT_EQ(user->GetDataType(2), eFbxString);
    EXPECT_STREQ(user->GetDataName(2), "label");
    ASSERT_NE(user->GetDirectArray(0), nullptr);
    ASSERT_NE(user->GetDirectArray(1), nullptr);
    EXPECT_EQ(user->GetDirectArray(2), nullptr);
    user->ResizeAllDirectArrays(3);
    EXPECT_EQ(user->GetDirectArray(1)->size(), 3u);
    user->GetIndexArray().Add(0);
    EXPECT_EQ(user->MemorySize(), 3 * 8 + 4 + 4 + 3 * 16 + 3 * 8);
    EXPECT_EQ(FbxLayerElementUserData::Create(mesh, "bad", 1, {eFbxInt}, {"a", "b"}), nullptr);
    EXPECT_TRUE(user->Clear());
    EXPECT_EQ(user->GetDirectArrayCount(), 0);
    EXPECT_EQ(user->GetIndexArray().GetCount(), 0);
    EXPECT_EQ(user->MemorySize(), 4);
    m->Destroy();
}

// An item's address is handed out only under a write lock; a copy-back that
// cannot convert stops there and leaves zeros from that item on.
TEST(LayerArrays, ReferencesUnderAWriteLockAndAFailedCopyBack) {
    FbxLayerElementArrayTemplate<double> d;
    d.Add(1.5);
    d.Add(2.5);
    void* at = &d;
    d.GetReferenceTo(1, &at);
    EXPECT_EQ(at, nullptr);
    EXPECT_EQ(d.GetStatus(), FbxLayerElementArray::NoWriteLock);
    ASSERT_TRUE(d.WriteLock());
    d.GetReferenceTo(1, &at);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(d.GetStatus(), FbxLayerElementArray::Ok);
    *(double*)at = 4.0;
    d.GetReferenceTo(2, &at);
    EXPECT_EQ(d.GetStatus(), FbxLayerElementArray::NoData);
    d.GetReferenceTo(0, &at, eFbxInt);
    EXPECT_EQ(d.GetStatus(), FbxLayerElementArray::TypeMismatch);
    d.WriteUnlock();
    EXPECT_EQ(d.GetAt(1), 4.0);

    // Released as references, the floats do not convert back.
    void* p = d.LockItems(FbxLayerElementArray::eReadWriteLock, eFbxFloat);
    ASSERT_NE(p, nullptr);
    d.ReleaseItems(&p, eFbxReference);
    EXPECT_EQ(d.GetStatus(), FbxLayerElementArray::CopyBackFailed);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(d.GetCount(), 2);
    EXPECT_EQ(d.GetAt(0), 0.0);
    EXPECT_EQ(d.GetAt(1), 0.0);
    EXPECT_FALSE(d.IsWriteLocked());
}

// A material element's direct array is the materials of its mesh's node:
// the first lock of the empty array fills it in the node's order, and
// writing it gives the node its items first (then any other material it
// had). An element of no node's geometry is a plain array.
TEST(LayerArrays, TheMaterialArrayMirrorsItsNodesMaterials) {
    FbxManager* m = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(m, "mirror");
    FbxNode* node = FbxNode::Create(scene, "Box");
    FbxMesh* mesh = FbxMesh::Create(scene, "Box");
    node->SetNodeAttribute(mesh);
    FbxSurfaceMaterial* red = FbxSurfaceLambert::Create(scene, "Red");
    FbxSurfaceMaterial* blue = FbxSurfaceLambert::Create(scene, "Blue");
    FbxSurfaceMaterial* green = FbxSurfaceLambert::Create(scene, "Green");
    for (FbxSurfaceMaterial* material : {red, blue, green}) node->AddMaterial(material);
    mesh->CreateLayer();
    FbxLayerElementMaterial* e = FbxLayerElementMaterial::Create(mesh, "");
    mesh->GetLayer(0)->SetMaterials(e);
    auto& direct = e->GetDirectArray();
    ASSERT_EQ(direct.GetCount(), 3);
    EXPECT_EQ(direct.GetAt(0), red);
    EXPECT_EQ(direct.GetAt(2), green);
    // Blue and red change places, green stays after them.
    direct.SetAt(0, blue);
    direct.SetAt(1, red);
    ASSERT_EQ(node->GetMaterialCount(), 3);
    EXPECT_EQ(node->GetMaterial(0), blue);
    EXPECT_EQ(node->GetMaterial(1), red);
    EXPECT_EQ(node->GetMaterial(2), green);
    // A shorter array puts its items first and keeps the rest.
    ASSERT_TRUE(direct.Resize(1));
    direct.SetAt(0, green);
    EXPECT_EQ(node->GetMaterialCount(), 3);
    EXPECT_EQ(node->GetMaterial(0), green);
    EXPECT_EQ(node->GetMaterial(1), blue);
    EXPECT_EQ(node->GetMaterial(2), red);
    // A filled array is left as it is by later locks; an emptied one is
    // filled again.
    EXPECT_EQ(direct.GetCount(), 1);
    direct.Clear();
    EXPECT_EQ(direct.GetCount(), 3);
    EXPECT_EQ(direct.GetAt(0), green);

    FbxMesh* loose = FbxMesh::Create(scene, "Loose");
    FbxLayerElementMaterial* plain = FbxLayerElementMaterial::Create(loose, "");
    EXPECT_EQ(plain->GetDirectArray().GetCount(), 0);
    plain->GetDirectArray().Add(red);
    EXPECT_EQ(plain->GetDirectArray().GetCount(), 1);
    plain->Release();
    m->Destroy();
}

// The instance picks which of the nodes sharing the mesh the array mirrors;
// an instance no node has, or no owner at all, leaves a plain array. A null
// item connects nothing.
TEST(LayerArrays, TheMaterialArrayMirrorsTheNodeOfItsInstance) {
    FbxManager* m = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(m, "instances");
    FbxMesh* mesh = FbxMesh::Create(scene, "Shared");
    FbxNode* first = FbxNode::Create(scene, "First");
    FbxNode* second = FbxNode::Create(scene, "Second");
    first->SetNodeAttribute(mesh);
    second->SetNodeAttribute(mesh);
    FbxSurfaceMaterial* red = FbxSurfaceLambert::Create(scene, "Red");
    FbxSurfaceMaterial* blue = FbxSurfaceLambert::Create(scene, "Blue");
    first->AddMaterial(red);
    second->AddMaterial(blue);
    second->AddMaterial(red);
    mesh->CreateLayer();
    FbxLayerElementMaterial* e = FbxLayerElementMaterial::Create(mesh, "");
    mesh->GetLayer(0)->SetMaterials(e);
    auto& direct = e->GetDirectArray();
    e->SetInstance(1);
    ASSERT_EQ(direct.GetCount(), 2);
    EXPECT_EQ(direct.GetAt(0), blue);
    EXPECT_EQ(direct.GetAt(1), red);
    FbxObject* none = nullptr;
    direct.SetAt(0, none);
    ASSERT_EQ(second->GetMaterialCount(), 2);
    EXPECT_EQ(second->GetMaterial(0), red);
    EXPECT_EQ(second->GetMaterial(1), blue);
    ASSERT_EQ(first->GetMaterialCount(), 1);

    // Emptied, the array follows the node of its new instance.
    direct.Clear();
    e->SetInstance(0);
    ASSERT_EQ(direct.GetCount(), 1);
    EXPECT_EQ(direct.GetAt(0), red);

    // No third node: the array is plain.
    e->SetInstance(2);
    direct.Clear();
    EXPECT_EQ(direct.GetCount(), 0);
    direct.Add(blue);
    EXPECT_EQ(direct.GetCount(), 1);
    EXPECT_EQ(first->GetMaterialCount(), 1);
    EXPECT_EQ(second->GetMaterialCount(), 2);

    FbxLayerElementMaterial* loose = FbxLayerElementMaterial::Create(nullptr, "");
    EXPECT_EQ(loose->GetDirectArray().GetCount(), 0);
    loose->GetDirectArray().Add(red);
    EXPECT_EQ(loose->GetDirectArray().GetCount(), 1);
    loose->Release();
    m->Destroy();
}

namespace {
FbxLayerElementArrayTemplate<FbxObject*>* g_watched = nullptr;
int g_count_in_teardown = -1;
}  // namespace

// Reads a material array when its manager's teardown disconnects it. A
// registered class of the SDK's kind, declared outside the file's anonymous
// namespace as the SDK's own classes are (both its creators are kept).
class TeardownReader : public FbxObject {
    FBXSDK_OBJECT_DECLARE(TeardownReader, FbxObject)
public:
    bool ConnectNotify(const FbxConnectEvent& e) override {
        if (g_watched && FbxManager::IsDestroying() && g_count_in_teardown < 0)
            g_count_in_teardown = g_watched->GetCount();
        return FbxObject::ConnectNotify(e);
    }
};
FBXSDK_OBJECT_IMPLEMENT(TeardownReader)

// While a manager tears down, no material array fills from its node, of
// that manager or any other.
TEST(LayerArrays, TheMaterialArrayDoesNothingDuringATeardown) {
    FbxManager* kept = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(kept, "kept");
    FbxNode* node = FbxNode::Create(scene, "Box");
    FbxMesh* mesh = FbxMesh::Create(scene, "Box");
    node->SetNodeAttribute(mesh);
    for (const char* name : {"Red", "Blue"}) node->AddMaterial(FbxSurfaceLambert::Create(scene, name));
    mesh->CreateLayer();
    FbxLayerElementMaterial* e = FbxLayerElementMaterial::Create(mesh, "");
    mesh->GetLayer(0)->SetMaterials(e);
    g_watched = &e->GetDirectArray();
    g_count_in_teardown = -1;

    FbxManager* going = FbxManager::Create();
    going->RegisterFbxClass<TeardownReader>("TeardownReader");
    TeardownReader::Create(FbxScene::Create(going, "going"), "reader");
    going->Destroy();
    EXPECT_EQ(g_count_in_teardown, 0);
    g_watched = nullptr;
    EXPECT_EQ(e->GetDirectArray().GetCount(), 2);
    kept->Destroy();
}
