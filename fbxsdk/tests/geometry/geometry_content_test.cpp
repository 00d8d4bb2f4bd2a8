// A geometry's content written to a stream and read back; short and
// malformed records are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbxfile.h"
#include "fbxsdk/tests/shading/shading_test_helpers.h"

using namespace fbxsdk;

namespace {
// A stream over a byte vector; reads stop at its end.
class BytesStream : public FbxStream {
public:
    std::vector<uint8_t> bytes;
    mutable size_t at = 0;
    EState GetState() override { return eOpen; }
    bool Open(void*) override { return true; }
    bool Close() override { return true; }
    bool Flush() override { return true; }
    size_t Write(const void* data, size_t size) override {
        bytes.insert(bytes.end(), (const uint8_t*)data, (const uint8_t*)data + size);
        return size;
    }
    size_t Read(void* data, size_t size) const override {
        const size_t n = std::min(size, bytes.size() - at);
        if (n) std::memcpy(data, bytes.data() + at, n);
        at += n;
        return n;
    }
    int GetReaderID() const override { return -1; }
    int GetWriterID() const override { return -1; }
    void Seek(int64_t offset, int) override { at = (size_t)offset; }
    int64_t GetPosition() const override { return (int64_t)at; }
    void SetPosition(int64_t p) override { at = (size_t)p; }
    int GetError() const override { return 0; }
    void ClearError() override {}
};

// A stream whose writes stop after a number of bytes.
class FullStream : public BytesStream {
public:
    size_t room = 0;
    size_t Write(const void* data, size_t size) override {
        const size_t n = std::min(size, room);
        room -= n;
        return BytesStream::Write(data, n);
    }
};

FbxMesh* MakeMesh(FbxManager* m) {
    FbxMesh* mesh = FbxMesh::Create(m, "source");
    mesh->InitControlPoints(3);
    for (int i = 0; i < 3; i++) mesh->SetControlPointAt(FbxVector4(i, i * 2.5, -i, 1), i);
    using E = FbxLayerElement;
    FbxLayer* l0 = mesh->GetLayer(mesh->CreateLayer());
    auto* n = (FbxLayerElementNormal*)l0->CreateLayerElementOfType(E::eNormal);
    n->SetName("normals");
    n->SetMappingMode(E::eByPolygonVertex);
    n->SetReferenceMode(E::eIndexToDirect);
    n->GetDirectArray().Add(FbxVector4(0, 0, 1, 0));
    n->GetDirectArray().Add(FbxVector4(0, 1, 0, 0));
    for (int i : {0, 1, 1}) n->GetIndexArray().Add(i);
    auto* c = (FbxLayerElementVertexColor*)l0->CreateLayerElementOfType(E::eVertexColor);
    c->SetMappingMode(E::eByControlPoint);
    for (int i = 0; i < 3; i++) c->GetDirectArray().Add(FbxColor(0.25 * i, 0.5, 1, 0.75));
    auto* mat = (FbxLayerElementMaterial*)l0->CreateLayerElementOfType(E::eMaterial);
    mat->SetMappingMode(E::eAllSame);
    mat->SetReferenceMode(E::eIndexToDirect);
    mat->GetIndexArray().Add(2);
    FbxLayer* l1 = mesh->GetLayer(mesh->CreateLayer());
    auto* uv = (FbxLayerElementUV*)l1->CreateLayerElementOfType(E::eTextureBump, true);
    uv->SetName("bumpUV");
    uv->GetDirectArray().Add(FbxVector2(0.5, 0.125));
    auto* tex = (FbxLayerElementTexture*)l1->CreateLayerElementOfType(E::eTextureBump);
    tex->SetBlendMode(FbxLayerElementTexture::eModulate);
    tex->SetAlpha(0.5);
    auto* s = (FbxLayerElementSmoothing*)l1->CreateLayerElementOfType(E::eSmoothing);
    for (int i : {1, 0, 3}) s->GetDirectArray().Add(i);
    auto* h = (FbxLayerElementHole*)l1->CreateLayerElementOfType(E::eHole);
    h->GetDirectArray().Add(true);
    auto* k = (FbxLayerElementCrease*)l1->CreateLayerElementOfType(E::eEdgeCrease);
    k->GetDirectArray().Add(0.75);
    return mesh;
}
}  // namespace

TEST(GeometryContent, WrittenContentReadsBackTheSame) {
    TestManager M;
    FbxMesh* source = MakeMesh(M.m);
    BytesStream stream;
    ASSERT_TRUE(source->ContentWriteTo(stream));
    FbxMesh* copy = FbxMesh::Create(M.m, "copy");
    ASSERT_TRUE(copy->ContentReadFrom(stream));
    EXPECT_EQ(stream.at, stream.bytes.size());

    ASSERT_EQ(copy->GetControlPointsCount(), 3);
    for (int i = 0; i < 3; i++) EXPECT_EQ(copy->GetControlPointAt(i), source->GetControlPointAt(i)) << i;
    ASSERT_EQ(copy->GetLayerCount(), 2);
    using E = FbxLayerElement;
    struct Slot {
        int layer;
        E::EType type;
        bool uv;
    };
    for (const Slot& s : {Slot{0, E::eNormal, false}, Slot{0, E::eVertexColor, false}, Slot{0, E::eMaterial, false},
                          Slot{1, E::eTextureBump, true}, Slot{1, E::eTextureBump, false},
                          Slot{1, E::eSmoothing, false}, Slot{1, E::eHole, false}, Slot{1, E::eEdgeCrease, false}}) {
        E* a = source->GetLayer(s.layer)->GetLayerElementOfType(s.type, s.uv);
        E* b = copy->GetLayer(s.layer)->GetLayerElementOfType(s.type, s.uv);
        ASSERT_NE(b, nullptr) << s.type;
        EXPECT_STREQ(b->GetName(), a->GetName()) << s.type;
        EXPECT_EQ(b->GetMappingMode(), a->GetMappingMode()) << s.type;
        EXPECT_EQ(b->GetReferenceMode(), a->GetReferenceMode()) << s.type;
        EXPECT_EQ(b->IndexArray()->GetCount(), a->IndexArray()->GetCount()) << s.type;
        for (int i = 0; i < a->IndexArray()->GetCount(); i++)
            EXPECT_EQ(b->IndexArray()->GetAt(i), a->IndexArray()->GetAt(i)) << s.type;
    }
    // No other element appeared.
    EXPECT_EQ(copy->GetLayer(0)->GetLayerElementOfType(E::eUV), nullptr);
    EXPECT_EQ(copy->GetLayer(1)->GetLayerElementOfType(E::eNormal), nullptr);

    auto* n = copy->GetElementNormal(0);
    ASSERT_EQ(n->GetDirectArray().GetCount(), 2);
    EXPECT_EQ(n->GetDirectArray().GetAt(1), FbxVector4(0, 1, 0, 0));
    auto* c = (FbxLayerElementVertexColor*)copy->GetLayer(0)->GetVertexColors();
    ASSERT_EQ(c->GetDirectArray().GetCount(), 3);
    const FbxColor last = c->GetDirectArray().GetAt(2);
    EXPECT_EQ(last.mRed, 0.5);
    EXPECT_EQ(last.mGreen, 0.5);
    EXPECT_EQ(last.mBlue, 1.0);
    EXPECT_EQ(last.mAlpha, 0.75);
    auto* uv = copy->GetLayer(1)->GetUVs(E::eTextureBump);
    ASSERT_EQ(uv->GetDirectArray().GetCount(), 1);
    EXPECT_EQ(uv->GetDirectArray().GetAt(0), FbxVector2(0.5, 0.125));
    // Blend mode and alpha are the texture code's, not the content's: a new
    // element keeps its own.
    auto* tex = copy->GetLayer(1)->GetTextures(E::eTextureBump);
    EXPECT_EQ(tex->GetBlendMode(), FbxLayerElementTexture::eTranslucent);
    EXPECT_EQ(tex->GetAlpha(), 1.0);
    auto* s = copy->GetLayer(1)->GetSmoothing();
    ASSERT_EQ(s->GetDirectArray().GetCount(), 3);
    EXPECT_EQ(s->GetDirectArray().GetAt(2), 3);
    auto* h = (FbxLayerElementHole*)copy->GetLayer(1)->GetLayerElementOfType(E::eHole);
    EXPECT_TRUE(h->GetDirectArray().GetAt(0));
    auto* k = (FbxLayerElementCrease*)copy->GetLayer(1)->GetLayerElementOfType(E::eEdgeCrease);
    EXPECT_EQ(k->GetDirectArray().GetAt(0), 0.75);
}

TEST(GeometryContent, ShortAndMalformedRecordsAreRefused) {
    TestManager M;
    FbxMesh* source = MakeMesh(M.m);
    BytesStream whole;
    ASSERT_TRUE(source->ContentWriteTo(whole));
    // Every cut short of the whole record fails, whatever was read before.
    for (size_t cut = 0; cut < whole.bytes.size(); cut++) {
        BytesStream part;
        part.bytes.assign(whole.bytes.begin(), whole.bytes.begin() + (long)cut);
        FbxMesh* copy = FbxMesh::Create(M.m, "copy");
        EXPECT_FALSE(copy->ContentReadFrom(part)) << cut;
        copy->Destroy();
    }
    // Short writes fail too.
    for (size_t room : {(size_t)0, (size_t)3, (size_t)40, whole.bytes.size() - 1}) {
        FullStream full;
        full.room = room;
        EXPECT_FALSE(source->ContentWriteTo(full)) << room;
    }
    // Counts the stream cannot hold, records out of their place, and values
    // outside their ranges. After the point and layer counts come the
    // layer's records: a type, a flag byte, the element's content.
    struct Case {
        const char* what;
        std::vector<int32_t> words;
        uint8_t flag = 0;
        std::vector<int32_t> content{};
    };
    const Case cases[] = {
        {"huge point count", {0x7fffffff}},
        {"negative point count", {-1}},
        {"negative layer count", {0, -1}},
        {"record out of order", {0, 1, 2}, 0},
        {"flag neither 0 nor 1", {0, 1, 1}, 2},
        {"huge item count", {0, 1, 1}, 1, {0x7fffffff}},
        {"negative item count", {0, 1, 1}, 1, {-1}},
        {"mapping past the list", {0, 1, 1}, 1, {0, 0, 6, 0, 0}},
        {"reference past the list", {0, 1, 1}, 1, {0, 0, 0, 3, 0}},
        {"name too long", {0, 1, 1}, 1, {0, 0, 0, 0, 0x7fffffff}},
    };
    for (const Case& c : cases) {
        BytesStream bad;
        for (int32_t w : c.words) bad.Write(&w, sizeof w);
        if (c.words.size() == 3) bad.Write(&c.flag, 1);
        for (int32_t w : c.content) bad.Write(&w, sizeof w);
        FbxMesh* copy = FbxMesh::Create(M.m, "copy");
        EXPECT_FALSE(copy->ContentReadFrom(bad)) << c.what;
        copy->Destroy();
    }
}

// The content of one element: direct items, index items, modes and name.
TEST(GeometryContent, AnElementsContentHasItsItemsModesAndName) {
    TestManager M;
    FbxMesh* mesh = FbxMesh::Create(M.m, "m");
    FbxLayerElementUV* uv = FbxLayerElementUV::Create(mesh, "uvs1");
    for (int i = 0; i < 3; i++) uv->GetDirectArray().Add(FbxVector2(i, 0.5 * i));
    for (int i : {0, 2, 1}) uv->GetIndexArray().Add(i);
    uv->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    uv->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    BytesStream stream;
    ASSERT_TRUE(uv->ContentWriteTo(stream));
    EXPECT_EQ(stream.bytes.size(), 4u + 48 + 4 + 12 + 4 + 4 + 4 + 4);
    FbxLayerElementUV* back = FbxLayerElementUV::Create(mesh, "");
    ASSERT_TRUE(back->ContentReadFrom(stream));
    EXPECT_STREQ(back->GetName(), "uvs1");
    EXPECT_EQ(back->GetMappingMode(), FbxLayerElement::eByPolygonVertex);
    EXPECT_EQ(back->GetReferenceMode(), FbxLayerElement::eIndexToDirect);
    ASSERT_EQ(back->GetDirectArray().GetCount(), 3);
    EXPECT_EQ(back->GetDirectArray().GetAt(2), FbxVector2(2, 1));
    ASSERT_EQ(back->GetIndexArray().GetCount(), 3);
    EXPECT_EQ(back->GetIndexArray().GetAt(1), 2);

    // A texture's references go as zero bytes: read back into the element
    // they came from, they stay; into a new one they come back null.
    FbxTexture* texture = FbxFileTexture::Create(M.m, "t");
    FbxLayerElementTexture* tex = FbxLayerElementTexture::Create(mesh, "tex");
    tex->GetDirectArray().Add(texture);
    BytesStream refs;
    ASSERT_TRUE(tex->ContentWriteTo(refs));
    FbxObject* written = nullptr;
    std::memcpy(&written, refs.bytes.data() + 4, sizeof written);
    EXPECT_EQ(written, nullptr);
    ASSERT_TRUE(tex->ContentReadFrom(refs));
    EXPECT_EQ(tex->GetDirectArray().GetAt(0), texture);
    refs.at = 0;
    FbxLayerElementTexture* fresh = FbxLayerElementTexture::Create(mesh, "");
    ASSERT_TRUE(fresh->ContentReadFrom(refs));
    ASSERT_EQ(fresh->GetDirectArray().GetCount(), 1);
    EXPECT_EQ(fresh->GetDirectArray().GetAt(0), nullptr);
}

// A layer's content: a record per element type, two per texture channel,
// each a type and a flag byte, with the element's content after a set one.
TEST(GeometryContent, ALayerWritesARecordForEverySlot) {
    TestManager M;
    FbxMesh* mesh = FbxMesh::Create(M.m, "m");
    FbxLayer* layer = mesh->GetLayer(mesh->CreateLayer());
    auto* n = (FbxLayerElementNormal*)layer->CreateLayerElementOfType(FbxLayerElement::eNormal);
    n->GetDirectArray().Add(FbxVector4(0, 0, 1, 0));
    BytesStream normal;
    ASSERT_TRUE(n->ContentWriteTo(normal));
    BytesStream stream;
    ASSERT_TRUE(layer->ContentWriteTo(stream));
    ASSERT_EQ(stream.bytes.size(), (13 + 34) * 5 + normal.bytes.size());
    int32_t type = 0;
    std::memcpy(&type, stream.bytes.data(), 4);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(stream.bytes[4], 1);
    std::memcpy(&type, stream.bytes.data() + 5 + normal.bytes.size(), 4);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(stream.bytes[9 + normal.bytes.size()], 0);
    // The last record: the UV set of the vector displacement channel.
    std::memcpy(&type, stream.bytes.data() + stream.bytes.size() - 5, 4);
    EXPECT_EQ(type, 30);

    // The plain UV slot goes as type 6 and again as the diffuse UV set; it
    // reads back as one element in both slots.
    auto* uv = (FbxLayerElementUV*)layer->CreateLayerElementOfType(FbxLayerElement::eUV);
    uv->GetDirectArray().Add(FbxVector2(0.25, 0.75));
    BytesStream both;
    ASSERT_TRUE(layer->ContentWriteTo(both));
    FbxMesh* copy = FbxMesh::Create(M.m, "copy");
    FbxLayer* read = copy->GetLayer(copy->CreateLayer());
    ASSERT_TRUE(read->ContentReadFrom(both));
    EXPECT_EQ(both.at, both.bytes.size());
    FbxLayerElement* plain = read->GetLayerElementOfType(FbxLayerElement::eUV);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain, read->GetUVs(FbxLayerElement::eTextureDiffuse));
    EXPECT_EQ(((FbxLayerElementUV*)plain)->GetDirectArray().GetAt(0), FbxVector2(0.25, 0.75));
}

TEST(GeometryContent, PatchFieldsTravelWithThePoints) {
    TestManager M;
    FbxPatch* p = FbxPatch::Create(M.m, "patch");
    p->InitControlPoints(2, FbxPatch::eBSpline, 3, FbxPatch::eCardinal);
    for (int i = 0; i < 6; i++) p->SetControlPointAt(FbxVector4(i, -i, 0.5 * i, 1), i);
    p->SetStep(7, 9);
    p->SetClosed(true, false);
    p->SetUCapped(false, true);
    p->SetVCapped(true, false);
    p->SetSurfaceMode(2);
    BytesStream stream;
    ASSERT_TRUE(p->ContentWriteTo(stream));
    FbxPatch* q = FbxPatch::Create(M.m, "copy");
    ASSERT_TRUE(q->ContentReadFrom(stream));
    EXPECT_EQ(q->GetPatchUType(), FbxPatch::eBSpline);
    EXPECT_EQ(q->GetPatchVType(), FbxPatch::eCardinal);
    EXPECT_EQ(q->GetUCount(), 2);
    EXPECT_EQ(q->GetVCount(), 3);
    EXPECT_EQ(q->GetUStep(), 7);
    EXPECT_EQ(q->GetVStep(), 9);
    EXPECT_TRUE(q->GetUClosed());
    EXPECT_FALSE(q->GetVClosed());
    EXPECT_FALSE(q->GetUCappedBottom());
    EXPECT_TRUE(q->GetUCappedTop());
    EXPECT_TRUE(q->GetVCappedBottom());
    EXPECT_FALSE(q->GetVCappedTop());
    EXPECT_EQ(q->GetSurfaceMode(), 2);
    ASSERT_EQ(q->GetControlPointsCount(), 6);
    EXPECT_EQ(q->GetControlPointAt(5), p->GetControlPointAt(5));

    // A grid the points do not fill, a bad type and a cut record are refused.
    struct Case {
        const char* what;
        size_t offset;  // byte to overwrite
        int32_t value;
        size_t cut;  // bytes kept (0: all)
    };
    for (const Case& c : {Case{"grid larger than the points", 8, 5, 0}, Case{"unknown type", 0, 9, 0},
                          Case{"negative count", 12, -3, 0}, Case{"cut in the fields", 0, 0, 20},
                          Case{"cut in the points", 0, 0, 60}}) {
        BytesStream bad;
        bad.bytes = stream.bytes;
        if (c.cut) bad.bytes.resize(c.cut);
        if (c.offset || c.value) std::memcpy(bad.bytes.data() + c.offset, &c.value, sizeof c.value);
        FbxPatch* r = FbxPatch::Create(M.m, "bad");
        EXPECT_FALSE(r->ContentReadFrom(bad)) << c.what;
        r->Destroy();
    }
}
