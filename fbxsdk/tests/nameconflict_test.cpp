// Repeated names in node trees and the name-clash renaming of scenes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbxrenaming.h"
#include "fbxsdk/utils/fbxnameconflict.h"

using namespace fbxsdk;

namespace {
struct Tree {
    FbxManager* m = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(m, "s");
    ~Tree() { m->Destroy(); }
    FbxNode* Add(FbxNode* parent, const char* name) {
        FbxNode* n = FbxNode::Create(scene, name);
        (parent ? parent : scene->GetRootNode())->AddChild(n);
        return n;
    }
};
}  // namespace

TEST(NameConflicts, RepeatedNodeNames) {
    Tree t;
    FbxNode* body = t.Add(nullptr, "Body");
    FbxNode* a1 = t.Add(body, "Arm");
    FbxNode* a2 = t.Add(body, "Arm");
    FbxNode* a3 = t.Add(a2, "Arm");
    t.Add(body, "Leg");
    FbxNameConflictCollector c;
    c.Visit(t.scene->GetRootNode());
    ASSERT_EQ(c.GetClashingNodes().size(), 2u);
    EXPECT_EQ(c.GetClashingNodes()[0], a2);
    EXPECT_EQ(c.GetClashingNodes()[1], a3);
    EXPECT_EQ(c.GetFlaggedNodes().size(), 2u);
    (void)a1;
    const std::vector<FbxString> names = FbxFindDuplicateNodeNames(t.scene->GetRootNode());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_STREQ(names[0].Buffer(), "Arm");

    // With the node check off everything is collected, nothing flagged.
    FbxNameConflictCollector off;
    off.SetOption(FbxNameConflictCollector::eNodes, false);
    off.Visit(t.scene->GetRootNode());
    EXPECT_TRUE(off.GetClashingNodes().empty());
    EXPECT_TRUE(off.GetFlaggedNodes().empty());
    EXPECT_EQ(off.GetNodes().size(), 6u);  // the root too

    // Against a scene that already has a "Leg", the unique Leg clashes.
    Tree other;
    other.Add(other.Add(nullptr, "Hip"), "Leg");
    FbxNameConflictCollector merge(other.scene);
    merge.Visit(body);
    ASSERT_EQ(merge.GetClashingNodes().size(), 3u);
    EXPECT_STREQ(merge.GetClashingNodes()[2]->GetName(), "Leg");
}

TEST(NameConflicts, MaterialsAndTextures) {
    Tree t;
    FbxNode* a = t.Add(nullptr, "A");
    FbxNode* b = t.Add(nullptr, "B");
    FbxMesh* ma = FbxMesh::Create(t.scene, "ma");
    FbxMesh* mb = FbxMesh::Create(t.scene, "mb");
    a->SetNodeAttribute(ma);
    b->SetNodeAttribute(mb);
    a->ConnectSrcObject(FbxSurfaceLambert::Create(t.scene, "Skin"));
    b->ConnectSrcObject(FbxSurfaceLambert::Create(t.scene, "Skin"));
    ma->CreateElementMaterial()->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    mb->CreateElementMaterial()->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    // Textures: b's element is in index mode and is skipped.
    auto texture = [&](FbxMesh* mesh, const char* name, FbxLayerElement::EReferenceMode mode) {
        FbxLayerElementTexture* e = FbxLayerElementTexture::Create(mesh, "");
        mesh->GetLayer(0)->SetTextures(FbxLayerElement::eTextureDiffuse, e);
        e->SetReferenceMode(mode);
        e->GetDirectArray().Add(FbxFileTexture::Create(t.scene, name));
    };
    texture(ma, "Wood", FbxLayerElement::eDirect);
    texture(mb, "Wood", FbxLayerElement::eIndex);

    FbxNameConflictCollector c;
    c.SetOption(FbxNameConflictCollector::eNodes, false);
    c.SetOption(FbxNameConflictCollector::eMaterials, true);
    c.SetOption(FbxNameConflictCollector::eTextures, true);
    c.Visit(t.scene->GetRootNode());
    ASSERT_EQ(c.GetClashingMaterials().size(), 1u);
    EXPECT_EQ(c.GetClashingMaterials()[0], b->GetSrcObject<FbxSurfaceMaterial>(0));
    EXPECT_TRUE(c.GetClashingTextures().empty());
    EXPECT_EQ(c.GetTextures().size(), 1u);
    ASSERT_EQ(c.GetFlaggedNodes().size(), 1u);
    EXPECT_EQ(c.GetFlaggedNodes()[0], b);
    c.Clear();
    EXPECT_TRUE(c.GetMaterials().empty());
}

// Clips: a node whose textures are unique still clashes through the clip a
// texture shows; against a reference scene its clips count too.
TEST(NameConflicts, VideosOfTextures) {
    Tree t;
    auto textured = [&](const char* node, const char* texture, const char* clip) {
        FbxNode* n = t.Add(nullptr, node);
        FbxMesh* mesh = FbxMesh::Create(t.scene, "");
        n->SetNodeAttribute(mesh);
        FbxLayerElementTexture* e = FbxLayerElementTexture::Create(mesh, "");
        mesh->GetLayer(mesh->CreateLayer())->SetTextures(FbxLayerElement::eTextureDiffuse, e);
        e->SetReferenceMode(FbxLayerElement::eDirect);
        FbxFileTexture* tex = FbxFileTexture::Create(t.scene, texture);
        tex->ConnectSrcObject(FbxVideo::Create(t.scene, clip));
        e->GetDirectArray().Add(tex);
        return n;
    };
    textured("A", "Wood", "Grain");
    FbxNode* b = textured("B", "Oak", "Grain");
    textured("C", "Pine", "Knots");
    FbxNameConflictCollector c;
    c.SetOption(FbxNameConflictCollector::eNodes, false);
    c.SetOption(FbxNameConflictCollector::eTextures, true);
    c.SetOption(FbxNameConflictCollector::eVideos, true);
    c.Visit(t.scene->GetRootNode());
    EXPECT_TRUE(c.GetClashingTextures().empty());
    EXPECT_EQ(c.GetVideos().size(), 3u);
    ASSERT_EQ(c.GetClashingVideos().size(), 1u);
    EXPECT_STREQ(c.GetClashingVideos()[0]->GetName(), "Grain");
    ASSERT_EQ(c.GetFlaggedNodes().size(), 1u);
    EXPECT_EQ(c.GetFlaggedNodes()[0], b);

    // With the clip check off, the clips are only collected.
    FbxNameConflictCollector off;
    off.SetOption(FbxNameConflictCollector::eNodes, false);
    off.Visit(t.scene->GetRootNode());
    EXPECT_TRUE(off.GetFlaggedNodes().empty());
    EXPECT_EQ(off.GetVideos().size(), 3u);

    Tree other;
    FbxVideo::Create(other.scene, "Knots");
    FbxNameConflictCollector merge(other.scene);
    merge.SetOption(FbxNameConflictCollector::eNodes, false);
    merge.SetOption(FbxNameConflictCollector::eVideos, true);
    merge.Visit(t.scene->GetRootNode());
    ASSERT_EQ(merge.GetClashingVideos().size(), 2u);
    EXPECT_STREQ(merge.GetClashingVideos()[1]->GetName(), "Knots");
}

// Against a scene to merge into, a node clashes with the nodes under that
// scene's root, not with the root itself.
TEST(NameConflicts, ReferenceSceneRootIsNotANode) {
    Tree t;
    FbxNode* top = t.Add(nullptr, "Top");
    t.Add(top, "Root");
    Tree other;
    FbxNode* existing = other.Add(nullptr, "Root");
    other.scene->GetRootNode()->SetName("Top");
    FbxNameConflictCollector merge(other.scene);
    merge.Visit(top);
    ASSERT_EQ(merge.GetClashingNodes().size(), 1u);
    EXPECT_STREQ(merge.GetClashingNodes()[0]->GetName(), existing->GetName());
}

TEST(NameClashStrategy, EncodeAndDecode) {
    FbxRenamingStrategyFbx s;
    EXPECT_EQ(s.GetSeparator(), ':');
    const char* want[] = {"Cube", "Cube_ncl1_1", "Cube_ncl1_2"};
    for (const char* w : want) {
        FbxName r("Cube");
        EXPECT_EQ(s.EncodeName(r), std::strcmp(w, "Cube") != 0);
        EXPECT_STREQ(r.GetCurrentName(), w);
    }
    FbxName ns("ns:Cube");
    s.EncodeName(ns);
    EXPECT_STREQ(ns.GetNameSpace(), "ns");
    FbxName other_case("cube");
    EXPECT_FALSE(s.EncodeName(other_case));
    s.Clear();
    s.Clear();
    EXPECT_EQ(s.GetNameCount(), 0);

    struct Row {
        const char* in;
        const char* out;
        bool changed;
    } rows[] = {{"Cube_ncl1_2", "Cube", true}, {"Cube(3)", "Cube", true}, {"Cube(x)", "Cube(x)", false}};
    for (const Row& row : rows) {
        FbxName r(row.in);
        EXPECT_EQ(s.DecodeName(r), row.changed) << row.in;
        EXPECT_STREQ(r.GetCurrentName(), row.out);
    }

    // A scene: clashing nodes renamed and back; curve nodes untouched.
    Tree t;
    t.Add(nullptr, "Cube");
    t.Add(nullptr, "Cube");
    FbxAnimCurveNode* cn = FbxAnimCurveNode::Create(t.scene, "Cube");
    FbxRenamingStrategyFbx enc;
    EXPECT_TRUE(enc.EncodeScene(t.scene));
    EXPECT_STREQ(t.scene->GetRootNode()->GetChild(1)->GetName(), "Cube_ncl1_1");
    EXPECT_STREQ(cn->GetName(), "Cube");
    FbxRenamingStrategyFbx dec;
    EXPECT_TRUE(dec.DecodeScene(t.scene));
    EXPECT_STREQ(t.scene->GetRootNode()->GetChild(1)->GetName(), "Cube");

    // Video clips are renamed too; an encoded name's name space goes to its
    // object.
    FbxVideo* first = FbxVideo::Create(t.scene, "clip");
    FbxVideo* second = FbxVideo::Create(t.scene, "clip");
    t.Add(nullptr, "rig:Hips");
    FbxRenamingStrategyFbx enc_clips;
    EXPECT_TRUE(enc_clips.EncodeScene(t.scene));
    EXPECT_STREQ(first->GetName(), "clip");
    EXPECT_STREQ(second->GetName(), "clip_ncl1_1");
    FbxNode* hips = t.scene->FindNodeByName("rig:Hips");
    ASSERT_NE(hips, nullptr);
    EXPECT_STREQ(hips->GetNameSpace(), "rig");
    FbxRenamingStrategyFbx dec_clips;
    EXPECT_TRUE(dec_clips.DecodeScene(t.scene));
    EXPECT_STREQ(second->GetName(), "clip");
}

// The strategies of the FBX and Collada files do their work through the
// base they share: a scene's clashing node names encoded and decoded again,
// a name record alike, with the name-space separator ':' and a clear that
// may run any number of times.
TEST(RenamingStrategyBase, EveryStrategyRenamesThroughTheBase) {
    FbxRenamingStrategyFbx fbx_encoder, fbx_decoder;
    FbxRenamingStrategyCollada collada_encoder, collada_decoder;
    const struct {
        const char* what;
        FbxRenamingStrategyBase* encoder;
        FbxRenamingStrategyBase* decoder;
    } strategies[] = {{"fbx", &fbx_encoder, &fbx_decoder}, {"collada", &collada_encoder, &collada_decoder}};
    for (const auto& s : strategies) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(s.encoder->GetSeparator(), ':');
        Tree t;
        t.Add(nullptr, "Cube");
        FbxNode* second = t.Add(nullptr, "Cube");
        EXPECT_TRUE(s.encoder->EncodeScene(t.scene));
        EXPECT_STREQ(second->GetName(), "Cube_ncl1_1");
        EXPECT_TRUE(s.decoder->DecodeScene(t.scene));
        EXPECT_STREQ(second->GetName(), "Cube");
        FbxName record("Cube");
        EXPECT_TRUE(s.encoder->EncodeName(record));
        EXPECT_STREQ(record.GetCurrentName(), "Cube_ncl1_2");
        EXPECT_TRUE(s.decoder->DecodeName(record));
        EXPECT_STREQ(record.GetCurrentName(), "Cube");
        s.encoder->Clear();
        s.encoder->Clear();
        EXPECT_EQ(s.encoder->GetNameCount(), 0);
        FbxName again("Cube");
        EXPECT_FALSE(s.encoder->EncodeName(again));
    }
}

// "Scene" names the scene itself in the files: an object of that name (in
// any case) gets a number that grows across the whole process, a property
// of that name keeps it.
TEST(NameClashStrategy, SceneNamedObjectsGetAProcessWideNumber) {
    FbxRenamingStrategyFbx first;
    FbxName a("Scene");
    ASSERT_TRUE(first.EncodeName(a));
    const std::string prefix = "Scene_ncl1_";
    const std::string got = a.GetCurrentName();
    ASSERT_EQ(got.compare(0, prefix.size(), prefix), 0) << got;
    const int n = std::atoi(got.c_str() + prefix.size());
    EXPECT_GT(n, 0);
    // Another strategy (another write) goes on counting.
    FbxRenamingStrategyFbx second;
    FbxName b("SCENE");
    EXPECT_TRUE(second.EncodeName(b));
    EXPECT_EQ(std::string(b.GetCurrentName()), "SCENE_ncl1_" + std::to_string(n + 1));
    FbxName property("Scene");
    EXPECT_FALSE(second.EncodeName(property, true));
    EXPECT_STREQ(property.GetCurrentName(), "Scene");
    // Decoding takes the number off again.
    EXPECT_TRUE(second.DecodeName(a));
    EXPECT_STREQ(a.GetCurrentName(), "Scene");
}
