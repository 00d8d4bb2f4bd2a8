// The FBX 7 writer's object type table and collectors, its shading records
// (implementations, binding tables and operators), collections, camera
// switchers, blobs and compressed arrays, written and read back.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxblobchunksource.h"
#include "fbxsdk/fileio/fbx/fbxobjecttypetable.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx6.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;
using fbx_file_test::FileText;
using fbx_file_test::Manager;
using fbx_file_test::ReadScene;

// A class registered without a writer of its own.
class SectionsGadget : public FbxObject {
    FBXSDK_OBJECT_DECLARE(SectionsGadget, FbxObject)
};
FBXSDK_OBJECT_IMPLEMENT(SectionsGadget)

namespace {

std::string Temp(const std::string& name) { return testing::TempDir() + "/" + name; }

// Writes the document with the writer's mode and options; false with the
// writer's error.
bool WriteFile(FbxManager* m, FbxDocument* doc, const std::string& path, int mode, FbxIOSettings* settings = nullptr,
               std::string* error = nullptr) {
    FbxStatus status;
    FbxWriterFbx7 writer(*m, nullptr, mode, 0, status);
    if (settings) writer.SetIOSettings(settings);
    writer.SetExportVersionString("FBX202000");
    const bool ok = writer.FileCreate(path.c_str()) && writer.Write(doc) && writer.FileClose();
    if (!ok && error) *error = status.GetErrorString();
    return ok;
}

// Writes the scene in the mode and reads it back (null with the error);
// the text of an ASCII file is kept.
FbxScene* WriteAndRead(FbxManager* m, FbxScene* scene, const std::string& name, int mode, std::string& text,
                       std::string& error) {
    const std::string path = Temp(name + "_" + std::to_string(mode) + ".fbx");
    if (!WriteFile(m, scene, path, mode, nullptr, &error)) return nullptr;
    text = mode == FbxWriterFbx7::eASCII ? FileText(path) : std::string();
    return ReadScene(m, path, &error);
}

const int kModes[] = {FbxWriterFbx7::eBINARY, FbxWriterFbx7::eASCII};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

template <class T> T* Named(FbxScene* scene, const char* name) {
    for (int i = 0; i < scene->GetSrcObjectCount<T>(); i++)
        if (!std::strcmp(scene->GetSrcObject<T>(i)->GetName(), name)) return scene->GetSrcObject<T>(i);
    return nullptr;
}

struct EntryText {
    std::string source, source_type, destination, destination_type;
};

std::vector<EntryText> Entries(FbxBindingTableBase* table) {
    std::vector<EntryText> out;
    for (int i = 0; table && i < table->GetEntryCount(); i++) {
        const FbxBindingTableEntry* e = table->GetEntry(i);
        out.push_back({e->GetSource(), e->GetEntryType(true), e->GetDestination(), e->GetEntryType(false)});
    }
    return out;
}

bool operator==(const EntryText& a, const EntryText& b) {
    return a.source == b.source && a.source_type == b.source_type && a.destination == b.destination &&
           a.destination_type == b.destination_type;
}

void AddEntry(FbxBindingTableBase& table, const char* source, const char* source_type, const char* destination,
              const char* destination_type) {
    FbxBindingTableEntry& e = table.AddNewEntry();
    e.SetSource(source);
    e.SetEntryType(source_type, true);
    e.SetDestination(destination);
    e.SetEntryType(destination_type, false);
}

}  // namespace

// A material's shading implementation, its binding table and an operator
// come back with their settings and every entry, in order.
TEST(WriterFbx7Shading, ImplementationsAndBindingTablesReadBackEqual) {
    for (int mode : kModes) {
        SCOPED_TRACE(mode);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        FbxSurfacePhong* material = FbxSurfacePhong::Create(scene, "Shiny");
        FbxImplementation* implementation = FbxImplementation::Create(scene, "ShinyHLSL");
        implementation->Language.Set("HLSL");
        implementation->RenderAPI.Set("DirectX");
        material->ConnectSrcObject(implementation);
        FbxBindingTable* table = implementation->AddNewTable("root", "shader");
        ASSERT_NE(table, nullptr);
        implementation->RootBindingName.Set("root");
        AddEntry(*table, "DiffuseColor", "FbxPropertyEntry", "diffuse", "FbxSemanticEntry");
        AddEntry(*table, "Mixer", "FbxOperatorEntry", "specular", "FbxSemanticEntry");
        AddEntry(*table, "", "FbxUnknownEntry", "empty source", "FbxUnknownEntry");
        FbxBindingOperator* op = FbxBindingOperator::Create(scene, "Mixer");
        op->FindProperty("FunctionName").Set(FbxString("FbxMultiplyDistBOF"));
        AddEntry(*op, "X", "FbxPropertyEntry", "X", "FbxSemanticEntry");
        implementation->ConnectSrcObject(op);
        const std::vector<EntryText> table_entries = Entries(table), op_entries = Entries(op);

        std::string text, error;
        FbxScene* back = WriteAndRead(m.m, scene, "shading", mode, text, error);
        ASSERT_NE(back, nullptr) << error;
        if (mode == FbxWriterFbx7::eASCII) {
            EXPECT_TRUE(Has(text, "Entry: \"DiffuseColor\", \"FbxPropertyEntry\", \"diffuse\", \"FbxSemanticEntry\""));
            EXPECT_TRUE(Has(text, "Implementation: "));
            EXPECT_TRUE(Has(text, "BindingOperator: "));
        }
        FbxImplementation* read = Named<FbxImplementation>(back, "ShinyHLSL");
        ASSERT_NE(read, nullptr);
        EXPECT_STREQ(read->Language.Get().Buffer(), "HLSL");
        EXPECT_STREQ(read->RenderAPI.Get().Buffer(), "DirectX");
        FbxSurfaceMaterial* read_material = Named<FbxSurfaceMaterial>(back, "Shiny");
        ASSERT_NE(read_material, nullptr);
        EXPECT_EQ(read_material->GetSrcObjectCount<FbxImplementation>(), 1);
        FbxBindingTable* read_table = read->GetRootTable();
        ASSERT_NE(read_table, nullptr);
        EXPECT_EQ(Entries(read_table), table_entries);
        FbxBindingOperator* read_op = read->GetOperatorByTargetName("Mixer");
        if (!read_op) read_op = Named<FbxBindingOperator>(back, "Mixer");
        ASSERT_NE(read_op, nullptr);
        EXPECT_EQ(Entries(read_op), op_entries);
        EXPECT_EQ(read->GetSrcObjectCount<FbxBindingOperator>(), 1);
    }
}

// A switcher keeps the camera it shows and the names it picks from.
TEST(WriterFbx7Cameras, SwitcherCameraNamesReadBack) {
    for (int mode : kModes) {
        SCOPED_TRACE(mode);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        fbx_file_test::AddCameraSwitcher(scene);
        std::string text, error;
        FbxScene* back = WriteAndRead(m.m, scene, "switcher", mode, text, error);
        ASSERT_NE(back, nullptr) << error;
        if (mode == FbxWriterFbx7::eASCII) {
            EXPECT_TRUE(Has(text, "CameraIndexName: \"Front\", \"Side view\", \"Top\""));
        }
        ASSERT_EQ(back->GetSrcObjectCount<FbxCameraSwitcher>(), 1);
        const FbxCameraSwitcher* read = back->GetSrcObject<FbxCameraSwitcher>(0);
        EXPECT_EQ(read->GetDefaultCameraIndex(), 2);
        ASSERT_EQ(read->GetCameraNameCount(), 3);
        EXPECT_STREQ(read->GetCameraName(0), "Front");
        EXPECT_STREQ(read->GetCameraName(1), "Side view");
        EXPECT_STREQ(read->GetCameraName(2), "Top");
    }
}

TEST(ObjectTypeTable, CountsByTypeNameInFirstSeenOrder) {
    FbxObjectTypeTable table;
    EXPECT_FALSE(table.AddType("", FbxMesh::ClassId, true));
    EXPECT_FALSE(table.AddType(nullptr, FbxMesh::ClassId, true));
    EXPECT_TRUE(table.AddType("Model", FbxNode::ClassId, true));
    EXPECT_TRUE(table.AddType("Geometry", FbxMesh::ClassId, true));
    // Another class under a name met before joins its entry, which keeps
    // the first class.
    EXPECT_TRUE(table.AddType("Geometry", FbxNurbs::ClassId, false));
    EXPECT_EQ(table.GetTotalCount(), 3);
    ASSERT_EQ(table.GetTypeCount(), 2);
    EXPECT_EQ(table.GetType(0).name, "Model");
    const FbxObjectTypeTable::Entry* geometry = table.Find("Geometry");
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(geometry->count, 2);
    EXPECT_TRUE(geometry->class_id == FbxMesh::ClassId);
    EXPECT_TRUE(geometry->built_in);
    EXPECT_EQ(table.Find("Material"), nullptr);
    table.MoveType("Geometry", 0);
    EXPECT_EQ(table.GetType(0).name, "Geometry");
    EXPECT_EQ(table.Find("Model")->count, 1);
}

// Which types the generic writer writes and which get a template.
TEST(ObjectTypeTable, MarksGenericAndTemplateTypes) {
    Manager m;
    const FbxClassId custom =
        m.m->RegisterFbxClass("SectionsTestThing", FbxObject::ClassId, nullptr, "SectionsTestThing", nullptr);
    const struct {
        const char* name;
        FbxClassId class_id;
        bool generic, use_template;
    } rows[] = {
        {"Geometry", FbxMesh::ClassId, false, true},
        {"Material", FbxSurfacePhong::ClassId, false, true},
        {"Implementation", FbxImplementation::ClassId, false, true},
        {"DisplayLayer", FbxDisplayLayer::ClassId, true, true},
        {"SectionsTestThing", custom, true, true},
        {"GlobalSettings", FbxGlobalSettings::ClassId, false, false},
        {"SceneInfo", FbxDocumentInfo::ClassId, false, false},
        {"Document", FbxDocument::ClassId, false, false},
    };
    FbxObjectTypeTable table;
    for (const auto& r : rows) table.AddType(r.name, r.class_id, true);
    table.MarkTemplateTypes();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(table.Find(r.name)->generic, r.generic);
        EXPECT_EQ(table.Find(r.name)->use_template, r.use_template);
    }
}

// Through the writer: a scene with one object of several kinds, and one of
// a class without a writer of its own, which is listed under its own type
// name and written with its properties.
TEST(ObjectTypeTable, DefinitionsCountEveryKindOnce) {
    Manager m;
    m.m->RegisterFbxClass<SectionsGadget>("SectionsGadget", "SectionsTestGadget", nullptr);
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxNode* node = fbx_file_test::AddTriangleBox(scene);
    FbxSurfaceLambert* material = FbxSurfaceLambert::Create(scene, "Matte");
    node->AddMaterial(material);
    FbxFileTexture* texture = FbxFileTexture::Create(scene, "Wood");
    material->Diffuse.ConnectSrcObject(texture);
    FbxImplementation::Create(scene, "Impl");
    FbxCollection::Create(scene, "Bag");
    SectionsGadget* gadget = SectionsGadget::Create(scene, "Gadget");
    ASSERT_NE(gadget, nullptr);
    FbxProperty::Create(gadget, FbxIntDT(), "Level", "").Set(7);
    FbxObject* hidden = FbxImplementation::Create(scene, "NotSaved");
    hidden->SetObjectFlags(FbxObject::eSavable, false);

    const std::string path = Temp("definitions.fbx");
    std::string error;
    ASSERT_TRUE(WriteFile(m.m, scene, path, FbxWriterFbx7::eASCII, nullptr, &error)) << error;
    const std::string text = FileText(path);
    const size_t begin = text.find("Definitions:  {"), end = text.find("\n}\n", begin);
    ASSERT_NE(begin, std::string::npos);
    const std::string definitions = text.substr(begin, end - begin);
    for (const char* type : {"GlobalSettings", "Model", "Geometry", "Material", "Texture", "Implementation",
                             "Collection", "SectionsTestGadget"}) {
        SCOPED_TRACE(type);
        EXPECT_TRUE(Has(definitions, "ObjectType: \"" + std::string(type) + "\" {\n\t\tCount: 1\n"));
    }
    EXPECT_TRUE(Has(definitions, "\tCount: 8\n"));
    EXPECT_FALSE(Has(text, "NotSaved"));
    EXPECT_TRUE(Has(text, "SectionsTestGadget: "));
    EXPECT_TRUE(Has(text, "Collection: "));
    // Objects of the generic writer come last, after the collections.
    EXPECT_GT(text.find("SectionsTestGadget: "), text.find("Collection: "));
    EXPECT_GT(text.find("SectionsTestGadget: "), text.find("Implementation: "));
    EXPECT_TRUE(Has(text, "P: \"Level\", \"int\", \"Integer\", \"\", 7\n"));
    // The root node is no object of the file.
    EXPECT_FALSE(Has(text, "\"Model::RootNode\""));
    FbxScene* back = ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(back->GetSrcObjectCount<FbxImplementation>(), 1);
    ASSERT_EQ(back->GetSrcObjectCount<FbxCollection>() - back->GetSrcObjectCount<FbxSelectionSet>() -
                  back->GetSrcObjectCount<FbxDisplayLayer>() - back->GetSrcObjectCount<FbxDocument>(),
              1);
}

// Objects of a class listed by reference depth: an instance after the
// object it was made from, whatever the order they were connected in.
TEST(ObjectCollectors, OrderByReferenceDepthAcrossDocuments) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxSurfaceMaterial* c = FbxSurfaceLambert::Create(scene, "C");
    FbxSurfaceMaterial* b = FbxSurfaceLambert::Create(scene, "B");
    FbxSurfaceMaterial* a = FbxSurfaceLambert::Create(scene, "A");
    FbxSurfaceMaterial* d = FbxSurfaceLambert::Create(scene, "D");
    ASSERT_TRUE(b->SetReferenceTo(a));
    ASSERT_TRUE(c->SetReferenceTo(b));
    FbxDocument* sub = FbxDocument::Create(m.m, "Sub");
    scene->ConnectSrcObject(sub);
    FbxSurfaceMaterial* e = FbxSurfaceLambert::Create(sub, "E");
    FbxNode* sub_node = FbxNode::Create(sub, "SubNode");
    EXPECT_EQ(FbxGetReferenceDepth(c), 2);
    EXPECT_EQ(FbxGetReferenceDepth(nullptr), 0);

    FbxObjectDepthList list;
    FbxCollectObjectsByDepth(FbxSurfaceMaterial::ClassId, scene, list);
    std::vector<FbxObject*> expected{a, d, e, b, c};
    EXPECT_EQ(list.Objects(), expected);

    list.Clear();
    FbxCollectObjectsByDepth(FbxSurfaceMaterial::ClassId, nullptr, list);
    EXPECT_EQ(list.GetCount(), 0);

    FbxNode* root_child = FbxNode::Create(scene, "Child");
    scene->GetRootNode()->AddChild(root_child);
    FbxCollectNodesByDepth(scene, list, scene->GetRootNode());
    expected = {root_child, sub_node};
    EXPECT_EQ(list.Objects(), expected);

    // Generic objects: only savable ones whose type is marked generic.
    FbxObjectTypeTable table;
    table.AddObject(*d);
    FbxDisplayLayer* layer = FbxDisplayLayer::Create(scene, "Layer");
    FbxDisplayLayer* unsaved = FbxDisplayLayer::Create(scene, "Unsaved");
    unsaved->SetObjectFlags(FbxObject::eSavable, false);
    table.AddObject(*layer);
    table.MarkTemplateTypes();
    list.Clear();
    FbxCollectGenericObjectsByDepth(scene, list, &table);
    expected = {layer};
    EXPECT_EQ(list.Objects(), expected);
    list.Clear();
    FbxCollectGenericObjectsByDepth(scene, list, nullptr);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(BlobChunkSource, GivesThePiecesInOrder) {
    FbxBlobChunkSource source(std::string("abcdefghij"));
    EXPECT_EQ(source.GetSize(), 10);
    const void* data = nullptr;
    int length = 0;
    std::string pieces;
    int count = 0;
    while (source.NextChunk(data, length, 4)) {
        pieces.append((const char*)data, (size_t)length);
        count++;
    }
    EXPECT_EQ(pieces, "abcdefghij");
    EXPECT_EQ(count, 3);
    // A null pointer starts again.
    data = nullptr;
    ASSERT_TRUE(source.NextChunk(data, length, 100));
    EXPECT_EQ(length, 10);
    FbxBlobChunkSource empty{std::string()};
    data = nullptr;
    EXPECT_FALSE(empty.NextChunk(data, length, 4));
}

// Blobs of every size travel through both layouts. An empty one has no
// "BinaryData"; the others have one, in pieces as large as the file mode
// takes: the whole blob in a binary file, pieces of 2,688 bytes in a text
// one.
TEST(WriterFbx7BinaryData, BlobsOfEverySizeReadBack) {
    std::string large(2600000, '\0');
    for (size_t i = 0; i < large.size(); i++) large[i] = (char)(i * 31 % 251);
    const std::string sizes[] = {std::string(), std::string("\0\x01\xff", 3), large};
    for (int mode : kModes) {
        SCOPED_TRACE(mode);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        FbxGenericNode* node = FbxGenericNode::Create(scene, "Keeper");
        for (size_t k = 0; k < 3; k++) {
            FbxProperty p =
                FbxProperty::Create(node, FbxGetDataTypeFromName("Blob"), ("Data" + std::to_string(k)).c_str(), "");
            const FbxString value(sizes[k]);
            ASSERT_TRUE(p.Set(&value, eFbxString, false));
        }
        std::string text, error;
        FbxScene* back = WriteAndRead(m.m, scene, "blobs", mode, text, error);
        ASSERT_NE(back, nullptr) << error;
        if (mode == FbxWriterFbx7::eASCII) {
            const size_t empty = text.find("\"Data0\"");
            ASSERT_NE(empty, std::string::npos);
            EXPECT_EQ(text.substr(empty, text.find("\"Data1\"") - empty).find("BinaryData"), std::string::npos);
            const size_t at = text.find("\"Data2\"");
            ASSERT_NE(at, std::string::npos);
            const size_t data = text.find("BinaryData: ", at);
            ASSERT_NE(data, std::string::npos);
            const size_t line_end = text.find('\n', data);
            const std::string line = text.substr(data, line_end - data);
            EXPECT_EQ(std::count(line.begin(), line.end(), '"'), 2 * ((large.size() + 2687) / 2688));
        } else {
            const std::string path = Temp("blobs_binary.fbx");
            ASSERT_TRUE(WriteFile(m.m, scene, path, mode, nullptr, &error)) << error;
            FbxIO io;
            FbxIOTree tree;
            ASSERT_TRUE(io.ProjectOpenFile(path.c_str()) && FbxReadTree(io, tree));
            std::vector<int> pieces;
            std::vector<const FbxIORecord*> pending;
            for (const FbxIORecord& r : tree.records) pending.push_back(&r);
            while (!pending.empty()) {
                const FbxIORecord* r = pending.back();
                pending.pop_back();
                if (r->name == "BinaryData") pieces.push_back(r->value_count);
                for (const FbxIORecord& child : r->children) pending.push_back(&child);
            }
            EXPECT_EQ(pieces, (std::vector<int>{1, 1}));
        }
        FbxGenericNode* read = Named<FbxGenericNode>(back, "Keeper");
        ASSERT_NE(read, nullptr);
        for (size_t k = 0; k < 3; k++) {
            SCOPED_TRACE(k);
            FbxProperty p = read->FindProperty(("Data" + std::to_string(k)).c_str());
            ASSERT_TRUE(p.IsValid());
            FbxString value;
            ASSERT_TRUE(p.Get(&value, eFbxString));
            EXPECT_TRUE(value.Std() == sizes[k]);
        }
    }
}

namespace {

// The array value of the first record of the name in a binary file: its
// encoding (0 plain, 1 zlib) and the bytes of its items (inflated).
struct ArrayValue {
    bool found = false;
    uint32_t count = 0, encoding = 0;
    std::vector<uint8_t> bytes;
};

ArrayValue FindArray(const std::string& file, const std::string& name, char type) {
    ArrayValue out;
    const std::string key = std::string(1, (char)name.size()) + name + type;
    const size_t at = file.find(key);
    if (at == std::string::npos || at + key.size() + 12 > file.size()) return out;
    const uint8_t* p = (const uint8_t*)file.data() + at + key.size();
    uint32_t length = 0;
    std::memcpy(&out.count, p, 4);
    std::memcpy(&out.encoding, p + 4, 4);
    std::memcpy(&length, p + 8, 4);
    p += 12;
    if ((size_t)(p - (const uint8_t*)file.data()) + length > file.size()) return out;
    const size_t item = type == 'd' ? 8 : 4;
    out.bytes.resize(out.count * item);
    if (out.encoding == 0) {
        if (length != out.bytes.size()) return out;
        std::memcpy(out.bytes.data(), p, length);
    } else {
        uLongf size = (uLongf)out.bytes.size();
        if (uncompress(out.bytes.data(), &size, p, length) != Z_OK || size != out.bytes.size()) return out;
    }
    out.found = true;
    return out;
}

}  // namespace

// Large arrays under every compression setting: compressed ones are valid
// zlib streams of the plain values, and every file reads back the same
// points.
TEST(WriterFbx7BinaryData, CompressedArraysRoundTrip) {
    const int n = 3000;
    const struct {
        const char* name;
        bool compress;
        int level, minimum;
        bool compressed;
    } rows[] = {
        {"off", false, 1, 1024, false},   {"level 1", true, 1, 1024, true},           {"level 9", true, 9, 1024, true},
        {"level 0", true, 0, 1024, true}, {"below minimum", true, 6, 1 << 20, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        FbxNode* node = FbxNode::Create(scene, "Cloud");
        scene->GetRootNode()->AddChild(node);
        FbxMesh* mesh = FbxMesh::Create(scene, "CloudMesh");
        mesh->InitControlPoints(n);
        std::vector<double> expected;
        for (int i = 0; i < n; i++) {
            const FbxVector4 v(i * 0.5, std::sin(i * 0.01), -i * 0.25);
            mesh->SetControlPointAt(v, i);
            for (int k = 0; k < 3; k++) expected.push_back(v[k]);
        }
        for (int i = 0; i + 2 < n; i += 3) {
            mesh->BeginPolygon();
            for (int k = 0; k < 3; k++) mesh->AddPolygon(i + k);
            mesh->EndPolygon();
        }
        node->SetNodeAttribute(mesh);
        FbxIOSettings settings;
        settings.SetBoolProp("Export|AdvOptGrp|Fbx|Compress_Arrays", row.compress);
        settings.SetIntProp("Export|AdvOptGrp|Fbx|Compress_Level", row.level);
        settings.SetIntProp("Export|AdvOptGrp|Fbx|Compress_Minsize", row.minimum);
        const std::string path = Temp("arrays.fbx");
        std::string error;
        ASSERT_TRUE(WriteFile(m.m, scene, path, FbxWriterFbx7::eBINARY, &settings, &error)) << error;
        const ArrayValue vertices = FindArray(FileText(path), "Vertices", 'd');
        ASSERT_TRUE(vertices.found);
        EXPECT_EQ(vertices.count, (uint32_t)expected.size());
        EXPECT_EQ(vertices.encoding, row.compressed ? 1u : 0u);
        ASSERT_EQ(vertices.bytes.size(), expected.size() * 8);
        EXPECT_EQ(std::memcmp(vertices.bytes.data(), expected.data(), vertices.bytes.size()), 0);
        FbxScene* back = ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        FbxMesh* read = fbx_file_test::FirstMesh(back);
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->GetControlPointsCount(), n);
        for (int i = 0; i < n; i += 97) {
            const FbxVector4 v = read->GetControlPointAt(i);
            EXPECT_EQ(v[0], expected[(size_t)i * 3]);
            EXPECT_EQ(v[1], expected[(size_t)i * 3 + 1]);
            EXPECT_EQ(v[2], expected[(size_t)i * 3 + 2]);
        }
    }
}

// A file texture's placement, alpha source and cropping follow its
// properties; "Media" names its clip without the clip's own prefix.
TEST(WriterFbx7Shading, TextureFieldsAndMediaName) {
    const struct {
        const char* media;
        const char* written;
    } rows[] = {
        {"Video::bricks", "Media: \"Video::bricks\""},
        {"Clip::bricks", "Media: \"Video::bricks\""},
        {"bricks", "Media: \"Video::bricks\""},
        // Without one the texture gets a clip of its own for the write.
        {"", "Media: \"Video::Wall\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.media);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        FbxSurfaceLambert* material = FbxSurfaceLambert::Create(scene, "Matte");
        FbxFileTexture* texture = FbxFileTexture::Create(scene, "Wall");
        material->Diffuse.ConnectSrcObject(texture);
        texture->SetFileName("/maps/bricks.png");
        texture->SetMediaName(row.media);
        texture->SetUVTranslation(FbxVector2(0.25, -2));
        texture->SetUVScaling(FbxVector2(3, 4));
        texture->SetAlphaSource(FbxTexture::eBlack);
        texture->SetCropping(1, 2, 3, 4);
        const std::string path = Temp("texture_fields.fbx");
        std::string error;
        ASSERT_TRUE(WriteFile(m.m, scene, path, FbxWriterFbx7::eASCII, nullptr, &error)) << error;
        const std::string text = FileText(path);
        EXPECT_TRUE(Has(text, row.written));
        EXPECT_TRUE(Has(text, "ModelUVTranslation: 0.25, -2\n"));
        EXPECT_TRUE(Has(text, "ModelUVScaling: 3, 4\n"));
        EXPECT_TRUE(Has(text, "Texture_Alpha_Source: \"Alpha_Black\"\n"));
        EXPECT_TRUE(Has(text, "Cropping: 1, 3, 2, 4\n"));
    }
}

// An instance texture or material writes what differs from the object it
// was made from, its version and its properties; nothing else.
TEST(WriterFbx7Shading, InstancesWriteOnlyWhatDiffers) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxSurfacePhong* shiny = FbxSurfacePhong::Create(scene, "Shiny");
    FbxFileTexture* wall = FbxFileTexture::Create(scene, "Wall");
    shiny->Diffuse.ConnectSrcObject(wall);
    wall->SetFileName("/maps/bricks.png");
    wall->SetMediaName("Video::bricks");
    wall->SetUVTranslation(FbxVector2(0.25, -2));
    wall->SetCropping(1, 2, 3, 4);
    auto* copy = FbxCast<FbxFileTexture>(wall->Clone(FbxObject::eReferenceClone, scene));
    auto* look = FbxCast<FbxSurfacePhong>(shiny->Clone(FbxObject::eReferenceClone, scene));
    ASSERT_TRUE(copy && look);
    ASSERT_EQ(copy->GetReferenceTo(), wall);
    copy->SetName("Copy");
    look->SetName("Look");
    look->Diffuse.ConnectSrcObject(copy);
    copy->SetFileName("/maps/stone.png");
    copy->SetRelativeFileName(wall->GetRelativeFileName());
    copy->SetMediaName("Video::bricks");
    copy->SetUVTranslation(wall->GetUVTranslation());
    copy->SetUVScaling(wall->GetUVScaling());
    copy->SetAlphaSource(wall->GetAlphaSource());
    copy->SetCropping(1, 2, 3, 4);
    ASSERT_TRUE(FbxProperty::HasSameValue(look->ShadingModel, shiny->ShadingModel));
    const std::string path = Temp("texture_instances.fbx");
    std::string error;
    ASSERT_TRUE(WriteFile(m.m, scene, path, FbxWriterFbx7::eASCII, nullptr, &error)) << error;
    const std::string text = FileText(path);
    // Each record runs from its header to the next object's.
    auto record = [&](const std::string& header) {
        const size_t at = text.find(header);
        if (at == std::string::npos) return std::string();
        return text.substr(at, text.find("\n\t}", at) - at);
    };
    const std::string original = record("\"Texture::Wall\", \"\" {"), instance = record("\"Texture::Copy\", \"\"");
    ASSERT_FALSE(instance.empty());
    for (const char* field :
         {"Type: ", "ModelUVTranslation: ", "ModelUVScaling: ", "Texture_Alpha_Source: ", "Cropping: ", "Media: "}) {
        EXPECT_TRUE(Has(original, field)) << field;
        EXPECT_FALSE(Has(instance, field)) << field;
    }
    // The relative names follow the files (their videos name them relative
    // to the file written), so the instance's differs too.
    EXPECT_TRUE(Has(instance, "RelativeFilename: ")) << instance;
    for (const char* field : {"Version: 202", "TextureName: \"Texture::Copy\"", "FileName: \"/maps/stone.png\""})
        EXPECT_TRUE(Has(instance, field)) << field;
    const std::string material = record("\"Material::Look\", \"\", \"ReferenceTo\"");
    ASSERT_FALSE(material.empty());
    EXPECT_TRUE(Has(record("\"Material::Shiny\", \"\" {"), "ShadingModel: \"phong\""));
    EXPECT_FALSE(Has(material, "ShadingModel: "));
    EXPECT_FALSE(Has(material, "MultiLayer: "));
    EXPECT_TRUE(Has(material, "Version: 102"));
}

// FBX 2011 files hold blend-shape targets inside their mesh: every channel's
// first target comes back as a target of the read mesh with its points.
namespace {

// Writes the scene as the version given, in the mode given, and reads it
// back (null with the error).
FbxScene* WriteAsAndRead(FbxManager* m, FbxScene* scene, const char* version, int mode, const std::string& name,
                         std::string& error) {
    FbxStatus status;
    FbxWriterFbx7 writer(*m, nullptr, mode, 0, status);
    writer.SetExportVersionString(version);
    const std::string path = Temp(name + "_" + std::to_string(mode) + ".fbx");
    if (!(writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose())) {
        error = status.GetErrorString();
        return nullptr;
    }
    return ReadScene(m, path, &error);
}

}  // namespace

TEST(WriterFbx7Geometry, Fbx2011KeepsShapesInTheirMesh) {
    for (int mode : kModes) {
        SCOPED_TRACE(mode);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        FbxMesh* mesh = FbxCast<FbxMesh>(fbx_file_test::AddTriangleBox(scene)->GetNodeAttribute());
        FbxBlendShape* blend = FbxBlendShape::Create(scene, "Blend");
        mesh->AddDeformer(blend);
        const char* names[] = {"Raise", "Lean"};
        for (int k = 0; k < 2; k++) {
            FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(scene, names[k]);
            blend->AddBlendShapeChannel(channel);
            FbxShape* shape = FbxShape::Create(scene, names[k]);
            shape->InitControlPoints(3);
            for (int i = 0; i < 3; i++) shape->SetControlPointAt(mesh->GetControlPointAt(i), i);
            shape->SetControlPointAt(FbxVector4(k ? 0.5 : 0.0, 0, k ? 0.0 : 2.0), k ? 0 : 2);
            channel->AddTargetShape(shape);
        }
        std::string error;
        FbxScene* back = WriteAsAndRead(m.m, scene, "FBX201100", mode, "shapes2011", error);
        ASSERT_NE(back, nullptr) << error;
        FbxMesh* read = fbx_file_test::FirstMesh(back);
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->GetDeformerCount(FbxDeformer::eBlendShape), 1);
        auto* read_blend = FbxCast<FbxBlendShape>(read->GetDeformer(0, FbxDeformer::eBlendShape));
        ASSERT_EQ(read_blend->GetBlendShapeChannelCount(), 2);
        for (int k = 0; k < 2; k++) {
            SCOPED_TRACE(names[k]);
            const FbxShape* shape = read_blend->GetBlendShapeChannel(k)->GetTargetShape(0);
            ASSERT_NE(shape, nullptr);
            EXPECT_STREQ(shape->GetName(), names[k]);
            const FbxShape* made = blend->GetBlendShapeChannel(k)->GetTargetShape(0);
            ASSERT_EQ(shape->GetControlPointsCount(), 3);
            for (int i = 0; i < 3; i++) EXPECT_EQ(shape->GetControlPointAt(i), made->GetControlPointAt(i)) << i;
        }
        // The scene keeps its shapes as objects after the write.
        EXPECT_TRUE(blend->GetObjectFlags(FbxObject::eSavable));
    }
}

namespace {

// A base triangle with normals by control point and a target of it whose
// normals are the base's with `changed` replaced at item 1.
struct ShapeFixture {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxMesh* mesh = nullptr;
    FbxShape* shape = FbxShape::Create(scene, "Target");
    explicit ShapeFixture(const FbxVector4& changed) {
        mesh = FbxCast<FbxMesh>(fbx_file_test::AddTriangleBox(scene)->GetNodeAttribute());
        shape->LegacyStyle.Set(false);
        shape->InitControlPoints(3);
        for (int i = 0; i < 3; i++) shape->SetControlPointAt(mesh->GetControlPointAt(i), i);
        for (FbxGeometryBase* g : {(FbxGeometryBase*)mesh, (FbxGeometryBase*)shape}) {
            if (g->GetLayerCount() == 0) g->CreateLayer();
            FbxLayerElementNormal* normals = FbxLayerElementNormal::Create(g, "");
            normals->SetMappingMode(FbxLayerElement::eByControlPoint);
            for (int i = 0; i < 3; i++)
                normals->GetDirectArray().Add(g == (FbxGeometryBase*)shape && i == 1 ? changed
                                                                                     : FbxVector4(0, 0, 1, 0));
            g->GetLayer(0)->SetNormals(normals);
        }
    }
    FbxLayerElementNormal* ShapeNormals() const { return shape->GetLayer(0)->GetNormals(); }
};

std::vector<int> IndexOf(FbxLayerElementTemplate<FbxVector4>* e) {
    std::vector<int> out;
    for (int i = 0; i < e->GetIndexArray().GetCount(); i++) out.push_back(e->GetIndexArray().GetAt(i));
    return out;
}

}  // namespace

TEST(ShapeDeltas, VectorsBecomeSparseAgainstTheBase) {
    {
        // Unchanged everywhere: no value, every item -1.
        ShapeFixture f(FbxVector4(0, 0, 1, 0));
        FbxWriterFbx7::MakeShapeVectorDeltas(nullptr, FbxLayerElement::eNormal, false, f.mesh, f.shape, true, false);
        EXPECT_EQ(f.ShapeNormals()->GetReferenceMode(), FbxLayerElement::eIndexToDirect);
        EXPECT_EQ(IndexOf(f.ShapeNormals()), (std::vector<int>{-1, -1, -1}));
        EXPECT_EQ(f.ShapeNormals()->GetDirectArray().GetCount(), 0);
    }
    {
        // A relative target stores the difference through the base's pivot
        // (here a scale of 2), its w its own.
        ShapeFixture f(FbxVector4(0, 1, 1, 0.5));
        FbxAMatrix pivot;
        pivot.SetS(FbxVector4(2, 2, 2));
        f.mesh->SetPivot(pivot);
        FbxWriterFbx7::MakeShapeVectorDeltas(nullptr, FbxLayerElement::eNormal, false, f.mesh, f.shape, true, false);
        EXPECT_EQ(IndexOf(f.ShapeNormals()), (std::vector<int>{-1, 0, -1}));
        ASSERT_EQ(f.ShapeNormals()->GetDirectArray().GetCount(), 1);
        EXPECT_EQ(f.ShapeNormals()->GetDirectArray().GetAt(0), FbxVector4(0, 2, 0, 0.5));
    }
    {
        // An absolute target stores the value itself.
        ShapeFixture f(FbxVector4(0, 1, 1, 0.5));
        f.shape->AbsoluteMode.Set(true);
        FbxWriterFbx7::MakeShapeVectorDeltas(nullptr, FbxLayerElement::eNormal, false, f.mesh, f.shape, true, false);
        EXPECT_EQ(IndexOf(f.ShapeNormals()), (std::vector<int>{-1, 0, -1}));
        EXPECT_EQ(f.ShapeNormals()->GetDirectArray().GetAt(0), FbxVector4(0, 1, 1, 0.5));
    }
    {
        // A base that is no mesh, or elements mapped differently, leave the
        // target as it was.
        ShapeFixture f(FbxVector4(0, 1, 1, 0));
        FbxWriterFbx7::MakeShapeVectorDeltas(nullptr, FbxLayerElement::eNormal, false, FbxLine::Create(f.scene, "L"),
                                             f.shape, true, false);
        FbxWriterFbx7::MakeShapeVectorDeltas(nullptr, FbxLayerElement::eNormal, false, nullptr, f.shape, true, false);
        EXPECT_EQ(f.ShapeNormals()->GetReferenceMode(), FbxLayerElement::eDirect);
        f.ShapeNormals()->SetMappingMode(FbxLayerElement::eByPolygonVertex);
        FbxWriterFbx7::MakeShapeVectorDeltas(nullptr, FbxLayerElement::eNormal, false, f.mesh, f.shape, true, false);
        EXPECT_EQ(f.ShapeNormals()->GetReferenceMode(), FbxLayerElement::eDirect);
        EXPECT_EQ(f.ShapeNormals()->GetDirectArray().GetCount(), 3);
    }
}

TEST(ShapeDeltas, ColoursSkipZeroAndUVsCompareExactly) {
    ShapeFixture f(FbxVector4(0, 0, 1, 0));
    for (FbxGeometryBase* g : {(FbxGeometryBase*)f.mesh, (FbxGeometryBase*)f.shape}) {
        const bool target = g == (FbxGeometryBase*)f.shape;
        FbxLayerElementVertexColor* colours = FbxLayerElementVertexColor::Create(g, "");
        colours->SetMappingMode(FbxLayerElement::eByControlPoint);
        colours->GetDirectArray().Add(FbxColor(1, 1, 1, 1));
        colours->GetDirectArray().Add(target ? FbxColor(0, 0, 0, 0) : FbxColor(1, 1, 1, 1));
        colours->GetDirectArray().Add(target ? FbxColor(0.5, 1, 1, 1) : FbxColor(1, 1, 1, 1));
        g->GetLayer(0)->SetVertexColors(colours);
        FbxLayerElementUV* uvs = FbxLayerElementUV::Create(g, "");
        uvs->SetMappingMode(FbxLayerElement::eByControlPoint);
        uvs->GetDirectArray().Add(FbxVector2(0, 0));
        uvs->GetDirectArray().Add(FbxVector2(1, target ? 1e-9 : 0));
        uvs->GetDirectArray().Add(FbxVector2(target ? 0.75 : 1, 1));
        g->GetLayer(0)->SetUVs(uvs);
    }
    FbxWriterFbx7::MakeShapeColorDeltas(nullptr, FbxLayerElement::eVertexColor, false, f.mesh, f.shape, false, true);
    FbxLayerElementVertexColor* colours = f.shape->GetLayer(0)->GetVertexColors();
    std::vector<int> index;
    for (int i = 0; i < colours->GetIndexArray().GetCount(); i++) index.push_back(colours->GetIndexArray().GetAt(i));
    EXPECT_EQ(index, (std::vector<int>{-1, -1, 0}));
    ASSERT_EQ(colours->GetDirectArray().GetCount(), 1);
    EXPECT_DOUBLE_EQ(colours->GetDirectArray().GetAt(0).mRed, -0.5);

    FbxWriterFbx7::MakeShapeUVDeltas(nullptr, FbxLayerElement::eUV, false, f.mesh, f.shape, false, false);
    FbxLayerElementUV* uvs = f.shape->GetLayer(0)->GetUVs();
    index.clear();
    for (int i = 0; i < uvs->GetIndexArray().GetCount(); i++) index.push_back(uvs->GetIndexArray().GetAt(i));
    EXPECT_EQ(index, (std::vector<int>{-1, 0, 1}));
    ASSERT_EQ(uvs->GetDirectArray().GetCount(), 2);
    EXPECT_EQ(uvs->GetDirectArray().GetAt(0)[1], 1e-9);
    EXPECT_EQ(uvs->GetDirectArray().GetAt(1)[0], -0.25);
}

// A newer-style target written as an object carries its sparse normals
// and a layer naming them; the scene's own target is left as it was.
TEST(ShapeDeltas, WrittenWithTheTargetRecord) {
    ShapeFixture f(FbxVector4(0, 1, 1, 0));
    FbxBlendShape* blend = FbxBlendShape::Create(f.scene, "Blend");
    f.mesh->AddDeformer(blend);
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(f.scene, "Channel");
    blend->AddBlendShapeChannel(channel);
    channel->AddTargetShape(f.shape);
    f.shape->SetControlPointAt(FbxVector4(0, 0, 3), 2);
    std::string text, error;
    FbxScene* back = WriteAndRead(f.m.m, f.scene, "shape_elements", FbxWriterFbx7::eASCII, text, error);
    ASSERT_NE(back, nullptr) << error;
    const size_t at = text.find("\"Geometry::Target\", \"Shape\"");
    ASSERT_NE(at, std::string::npos);
    const std::string record = text.substr(at, text.find("\n\t}", at) - at);
    EXPECT_TRUE(Has(record, "Version: 101"));
    EXPECT_TRUE(Has(record, "LayerElementNormal: 0"));
    EXPECT_TRUE(Has(record, "ReferenceInformationType: \"IndexToDirect\""));
    EXPECT_TRUE(Has(record, "NormalsIndex: *3 {\n\t\t\t\ta: -1,0,-1"));
    EXPECT_TRUE(Has(record, "Type: \"LayerElementNormal\""));
    EXPECT_EQ(f.ShapeNormals()->GetReferenceMode(), FbxLayerElement::eDirect);
    EXPECT_EQ(f.ShapeNormals()->GetDirectArray().GetCount(), 3);
    EXPECT_EQ(back->GetSrcObjectCount<FbxShape>(), 1);
}

// The older shape forms (the target's own record, and in FBX 2011 the
// "Shape" block inside its mesh) carry, per changed point, how its normal
// differs from the base mesh's (zeros where the two have no normals alike).
TEST(ShapeDeltas, OlderFormsWriteTheNormalsOfTheChangedPoints) {
    const struct {
        const char* version;
        const char* record;
    } forms[] = {{"FBX201800", "\"Geometry::Target\", \"Shape\""}, {"FBX201100", "Shape: \"Target\" {"}};
    for (const auto& form : forms)
        for (const bool alike : {true, false}) {
            SCOPED_TRACE(std::string(form.version) + (alike ? ", normals alike" : ", by polygon vertex on the target"));
            ShapeFixture f(FbxVector4(0, 1, 1, 0));
            if (!alike) f.ShapeNormals()->SetMappingMode(FbxLayerElement::eByPolygonVertex);
            FbxBlendShape* blend = FbxBlendShape::Create(f.scene, "Blend");
            f.mesh->AddDeformer(blend);
            FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(f.scene, "Channel");
            blend->AddBlendShapeChannel(channel);
            channel->AddTargetShape(f.shape);
            f.shape->LegacyStyle.Set(true);
            // The FBX 2011 block is named without the name's prefix.
            if (!std::strcmp(form.version, "FBX201100")) f.shape->SetName("Geometry::Target");
            FbxVector4 moved = f.mesh->GetControlPointAt(1);
            moved[2] += 2;
            f.shape->SetControlPointAt(moved, 1);
            std::string error;
            FbxScene* back =
                WriteAsAndRead(f.m.m, f.scene, form.version, FbxWriterFbx7::eASCII, "shape_normals", error);
            ASSERT_NE(back, nullptr) << error;
            const std::string text = FileText(Temp("shape_normals_" + std::to_string(FbxWriterFbx7::eASCII) + ".fbx"));
            const size_t at = text.find(form.record);
            ASSERT_NE(at, std::string::npos);
            // The values of the record's "Normals": an array's "a:" line,
            // without blanks; the indices an array too.
            size_t values = text.find("Normals: ", at);
            ASSERT_NE(values, std::string::npos);
            values += 9;
            ASSERT_EQ(text[values], '*') << text.substr(at, 400);
            values = text.find("a: ", values) + 3;
            std::string normals = text.substr(values, text.find('\n', values) - values);
            normals.erase(std::remove(normals.begin(), normals.end(), ' '), normals.end());
            EXPECT_EQ(normals, alike ? "0,1,0" : "0,0,0");
            EXPECT_TRUE(Has(text.substr(at, values - at), "Indexes: *1 {"));
            EXPECT_TRUE(Has(text.substr(at, values - at), "Vertices: *3 {"));
        }
}

// "Documents": the written scene's record has no scene information (the
// header holds it); a document inside it carries its own.
TEST(WriterFbx7Documents, InnerDocumentsCarryTheirSceneInformation) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxDocument* library = FbxDocument::Create(m.m, "Library");
    scene->ConnectSrcObject(library);
    FbxDocumentInfo* info = FbxDocumentInfo::Create(m.m, "LibraryInfo");
    info->Title.Set("Spare parts");
    library->SetDocumentInfo(info);
    FbxSurfaceLambert::Create(library, "Part");
    std::string text, error;
    FbxScene* back = WriteAndRead(m.m, scene, "documents", FbxWriterFbx7::eASCII, text, error);
    ASSERT_NE(back, nullptr) << error;
    const size_t begin = text.find("Documents:  {"), end = text.find("\n}\n", begin);
    ASSERT_NE(begin, std::string::npos);
    const std::string documents = text.substr(begin, end - begin);
    EXPECT_TRUE(Has(documents, "Count: 2"));
    const size_t inner = documents.find("\"Library\", \"");
    ASSERT_NE(inner, std::string::npos);
    EXPECT_FALSE(Has(documents.substr(0, inner), "SceneInfo: "));
    EXPECT_TRUE(Has(documents.substr(inner), "SceneInfo: \"SceneInfo::GlobalInfo\", \"UserData\""));
    EXPECT_TRUE(Has(documents.substr(inner), "Title: \"Spare parts\"")) << documents;
    EXPECT_EQ(back->GetSrcObjectCount<FbxDocument>(), 1);
}

// Files before FBX 2013 hold characters in the older form: rolls inverted
// (version 0) and without the newer solver settings; the scene's character
// is as before afterwards, and reads back with the same rolls.
TEST(WriterFbx7Characters, OlderVersionsWriteTheOlderForm) {
    const struct {
        const char* version;
        bool older;
    } rows[] = {{"FBX201100", true}, {"FBX201200", true}, {"FBX201300", false}, {"FBX202000", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.version);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        FbxCharacter* hero = FbxCharacter::Create(scene, "hero");
        hero->FindProperty("LeftLegRoll").Set(30.0);
        hero->FindProperty("RealisticShoulder").Set(40.0);
        const int version = hero->GetVersion();
        FbxStatus status;
        FbxWriterFbx7 writer(*m.m, nullptr, FbxWriterFbx7::eASCII, 0, status);
        writer.SetExportVersionString(row.version);
        const std::string path = Temp("character_" + std::string(row.version) + ".fbx");
        ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose())
            << status.GetErrorString();
        const std::string file = FileText(path);
        // The character's own record (the definitions hold the defaults).
        const size_t at = file.find("\"Constraint::hero\"");
        ASSERT_NE(at, std::string::npos);
        const std::string text = file.substr(at, file.find("\n\t}", at) - at);
        EXPECT_EQ(Has(text, "\"RealisticShoulder\""), !row.older);
        EXPECT_EQ(Has(text, "\"LeftLegRoll\", \"Number\", \"\", \"A\", 70\n"), row.older);
        EXPECT_EQ(hero->GetVersion(), version);
        EXPECT_EQ(hero->FindProperty("LeftLegRoll").Get<double>(), 30.0);
        EXPECT_FALSE(hero->FindProperty("RealisticShoulder").GetFlag(FbxPropertyFlags::eNotSavable));
        std::string error;
        FbxScene* back = ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        ASSERT_EQ(back->GetCharacterCount(), 1);
        EXPECT_EQ(back->GetCharacter(0)->FindProperty("LeftLegRoll").Get<double>(), 30.0);
    }
}

namespace {

// The record names of the top level of a section of an ASCII file, each
// run of equal names once.
std::vector<std::string> SectionRecords(const std::string& text, const std::string& section) {
    std::vector<std::string> names;
    size_t at = text.find("\n" + section + ":  {");
    if (at == std::string::npos) return names;
    const size_t end = text.find("\n}\n", at);
    while ((at = text.find("\n\t", at + 1)) != std::string::npos && at < end) {
        const std::string line = text.substr(at + 2, text.find('\n', at + 1) - at - 2);
        const size_t colon = line.find(": ");
        const std::string name = line.substr(0, colon);
        if (colon == std::string::npos || name.empty() ||
            name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") != std::string::npos)
            continue;
        if (names.empty() || names.back() != name) names.push_back(name);
    }
    return names;
}

// The "ObjectType" names of "Definitions" with their counts.
std::vector<std::pair<std::string, int>> DefinedTypes(const std::string& text) {
    std::vector<std::pair<std::string, int>> types;
    const size_t end = text.find("\n}\n", text.find("Definitions:  {"));
    for (size_t at = text.find("ObjectType: \""); at < end; at = text.find("ObjectType: \"", at + 1)) {
        const size_t quote = text.find('"', at + 13);
        const size_t count = text.find("Count: ", quote);
        types.emplace_back(text.substr(at + 13, quote - at - 13), std::stoi(text.substr(count + 7)));
    }
    return types;
}

}  // namespace

// The objects section writes kind after kind in its own order whatever
// order the scene holds them in; "Definitions" lists the types in the
// scene's order, each counted as often as it has records.
TEST(WriterFbx7Objects, KindsComeInTheSectionOrder) {
    Manager m;
    m.m->RegisterFbxClass<SectionsGadget>("SectionsGadget", "SectionsTestGadget", nullptr);
    FbxScene* scene = FbxScene::Create(m.m, "s");
    // Made last-kind first.
    SectionsGadget::Create(scene, "Gadget");
    FbxCollection::Create(scene, "Bag");
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
    FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Layer");
    stack->Add(layer);
    FbxConstraintParent::Create(scene, "Parent");
    FbxContainer::Create(scene, "Rig");
    FbxLayeredTexture::Create(scene, "Layers");
    FbxImplementation::Create(scene, "Impl");
    FbxCache::Create(scene, "Cache");
    FbxFileTexture* texture = FbxFileTexture::Create(scene, "Wood");
    texture->SetFileName("wood.png");
    FbxSurfaceLambert* material = FbxSurfaceLambert::Create(scene, "Matte");
    material->Diffuse.ConnectSrcObject(texture);
    FbxPose* pose = FbxPose::Create(scene, "Bind");
    pose->SetIsBindPose(true);
    FbxGenericNode::Create(scene, "Notes");
    FbxNode* node = fbx_file_test::AddTriangleBox(scene);
    node->AddMaterial(material);
    pose->Add(node, FbxAMatrix());
    FbxSkin* skin = FbxSkin::Create(scene, "Skin");
    FbxCluster* cluster = FbxCluster::Create(scene, "Bone");
    cluster->SetLink(node);
    skin->AddCluster(cluster);
    FbxCast<FbxGeometry>(node->GetNodeAttribute())->AddDeformer(skin);
    FbxAnimCurveNode* curve_node = node->LclTranslation.GetCurveNode(layer, true);
    ASSERT_NE(curve_node, nullptr);
    FbxAnimCurve* curve = FbxAnimCurve::Create(scene, "X");
    curve->GetKFCurve()->KeyAppendFast(FbxTime(0), 1);
    ASSERT_TRUE(curve_node->ConnectToChannel(curve, "X"));

    const std::string path = Temp("section_order.fbx");
    std::string error;
    ASSERT_TRUE(WriteFile(m.m, scene, path, FbxWriterFbx7::eASCII, nullptr, &error)) << error;
    const std::string text = FileText(path);
    const std::vector<std::string> expected = {"Geometry",
                                               "Model",
                                               "GenericNode",
                                               "Pose",
                                               "Material",
                                               "Deformer",
                                               "Video",
                                               "Texture",
                                               "Cache",
                                               "Implementation",
                                               "LayeredTexture",
                                               "Container",
                                               "Constraint",
                                               "AnimationStack",
                                               "AnimationCurve",
                                               "AnimationCurveNode",
                                               "AnimationLayer",
                                               "Collection",
                                               "SectionsTestGadget"};
    EXPECT_EQ(SectionRecords(text, "Objects"), expected);

    // Each defined type counted as often as the section has its records.
    const std::vector<std::pair<std::string, int>> types = DefinedTypes(text);
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.front().first, "GlobalSettings");
    auto place = [&](const std::string& name) {
        for (size_t i = 0; i < types.size(); i++)
            if (types[i].first == name) return (int)i;
        return -1;
    };
    for (const auto& [name, count] : types) {
        if (name == "GlobalSettings") continue;
        SCOPED_TRACE(name);
        size_t records = 0;
        for (size_t at = text.find("\n\t" + name + ": "); at != std::string::npos;
             at = text.find("\n\t" + name + ": ", at + 1))
            records++;
        EXPECT_EQ((int)records, count);
    }
    // In the order the scene met their first objects.
    EXPECT_LT(place("SectionsTestGadget"), place("Collection"));
    EXPECT_LT(place("Collection"), place("AnimationStack"));
    EXPECT_LT(place("Constraint"), place("Material"));
    EXPECT_LT(place("Material"), place("Model"));

    // Without models the attributes are not written, but "Definitions"
    // still counts every savable object of the scene.
    FbxIOSettings settings;
    settings.SetBoolProp("Export|AdvOptGrp|Fbx|Model", false);
    const std::string no_models = Temp("section_order_no_models.fbx");
    ASSERT_TRUE(WriteFile(m.m, scene, no_models, FbxWriterFbx7::eASCII, &settings, &error)) << error;
    const std::string plain = FileText(no_models);
    EXPECT_FALSE(Has(plain, "\n\tGeometry: "));
    EXPECT_GE(place("Geometry"), 0);
    int geometries = 0;
    for (const auto& [name, count] : DefinedTypes(plain))
        if (name == "Geometry") geometries = count;
    EXPECT_EQ(geometries, 1);
}

// A document that is no scene writes its own kinds first; the kinds only
// a scene lists (poses, deformers ...) still follow, so that they are kept.
TEST(WriterFbx7Objects, PlainDocumentsWriteTheirKindsFirstAndKeepTheRest) {
    Manager m;
    FbxDocument* doc = FbxDocument::Create(m.m, "Library");
    // Made in the reverse order of the section's.
    FbxPose::Create(doc, "Rest");
    FbxNode::Create(doc, "Holder")->SetNodeAttribute(FbxNull::Create(doc, "Marker"));
    for (FbxObject* o :
         {(FbxObject*)FbxImplementation::Create(doc, "Impl"), (FbxObject*)FbxSurfacePhong::Create(doc, "Shiny")})
        ASSERT_NE(o, nullptr);

    const std::string path = Temp("document_order.fbx");
    std::string error;
    ASSERT_TRUE(WriteFile(m.m, doc, path, FbxWriterFbx7::eASCII, nullptr, &error)) << error;
    const std::vector<std::string> expected = {"Material", "Implementation", "NodeAttribute", "Model", "Pose"};
    EXPECT_EQ(SectionRecords(FileText(path), "Objects"), expected);
}

// The document write itself gives the nodes the materials their geometry's
// elements name (and the textures their videos) for the file, and gives the
// caller's scene back as it was.
TEST(WriterFbx7Sections, TheDocumentWriteConnectsTheElementsMaterialsForTheFileOnly) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxNode* node = fbx_file_test::AddTriangleBox(scene);
    FbxMesh* mesh = fbx_file_test::FirstMesh(scene);
    FbxSurfaceLambert* matte = FbxSurfaceLambert::Create(scene, "Matte");
    FbxFileTexture* wood = FbxFileTexture::Create(scene, "Wood");
    wood->SetFileName("wood.png");
    matte->Diffuse.ConnectSrcObject(wood);
    if (!mesh->GetLayer(0)) mesh->CreateLayer();
    // Listed before the element has its geometry, as a file read leaves it,
    // so that the node is not given the material.
    FbxLayerElementMaterial* element = FbxLayerElementMaterial::Create(nullptr, "");
    element->SetMappingMode(FbxLayerElement::eByPolygon);
    element->SetReferenceMode(FbxLayerElement::eDirect);
    element->GetDirectArray().Add(matte);
    element->SetOwner(mesh);
    mesh->GetLayer(0)->SetMaterials(element);
    ASSERT_EQ(node->GetMaterialCount(), 0);

    for (int mode : kModes) {
        SCOPED_TRACE(mode);
        const std::string path = Temp("sections_only_" + std::to_string(mode) + ".fbx");
        FbxStatus status;
        FbxWriterFbx7 writer(*m.m, nullptr, mode, 0, status);
        writer.SetExportVersionString("FBX202000");
        ASSERT_TRUE(writer.FileCreate(path.c_str()));
        ASSERT_TRUE(writer.WriteSections(scene)) << status.GetErrorString();
        ASSERT_TRUE(writer.FileClose());
        // The caller's scene: no material on the node, the element as it was,
        // no video made.
        EXPECT_EQ(node->GetMaterialCount(), 0);
        EXPECT_EQ(element->GetReferenceMode(), FbxLayerElement::eDirect);
        EXPECT_EQ(element->GetDirectArray().GetCount(), 1);
        EXPECT_EQ(scene->GetSrcObjectCount<FbxVideo>(), 0);

        std::string error;
        FbxScene* back = ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        FbxNode* read_node = nullptr;
        ASSERT_NE(fbx_file_test::FirstMesh(back, &read_node), nullptr);
        ASSERT_EQ(read_node->GetMaterialCount(), 1);
        EXPECT_STREQ(read_node->GetMaterial(0)->GetName(), "Matte");
        EXPECT_EQ(back->GetSrcObjectCount<FbxVideo>(), 1);
    }
}

namespace {

// An FBX 6.1 text file whose model "Box" is a quad mesh or a bicubic patch
// with a material "clay" and a texture "wood" that only the geometry's
// texture element names.
std::string Fbx6TexturedBox(bool patch) {
    const std::string geometry =
        patch ? "\tModel: \"Model::Box\", \"Patch\" {\n\t\tVersion: 232\n\t\tPatchVersion: 100\n"
                "\t\tSurfaceDisplay: 4,8,8\n\t\tPatchType: \"Bezier\", \"Bezier\"\n\t\tDimensions: 4,4\n"
                "\t\tStep: 4,4\n\t\tClosed: 0,0\n\t\tUCapped: 0,0\n\t\tVCapped: 0,0\n\t\tPoints: "
                "0,0,0,1,0,0,2,0,0,3,0,0,0,1,0,1,1,0,2,1,0,3,1,0,0,2,0,1,2,0,2,2,0,3,2,0,0,3,0,1,3,0,2,3,0,3,3,0\n"
              : "\tModel: \"Model::Box\", \"Mesh\" {\n\t\tVersion: 232\n\t\tVertices: 0,0,0,1,0,0,1,1,0,0,1,0\n"
                "\t\tPolygonVertexIndex: 0,1,2,-4\n";
    auto element = [](const char* kind, const std::string& data) {
        return std::string("\t\t") + kind +
               ": 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"\"\n\t\t\tMappingInformationType: \"AllSame\"\n"
               "\t\t\tReferenceInformationType: \"IndexToDirect\"\n" +
               data + "\t\t}\n";
    };
    auto entry = [](const char* kind) {
        return std::string("\t\t\tLayerElement:  {\n\t\t\t\tType: \"") + kind + "\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n";
    };
    return fbx_file_test::WithFbx6Definitions(
        "; FBX 6.1.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 6100\n}\n"
        "Objects:  {\n" +
        geometry + "\t\tGeometryVersion: 124\n" + element("LayerElementMaterial", "\t\t\tMaterials: 0\n") +
        element("LayerElementTexture",
                "\t\t\tBlendMode: \"Translucent\"\n\t\t\tTextureAlpha: 1\n\t\t\tTextureId: 0\n") +
        "\t\tLayer: 0 {\n\t\t\tVersion: 100\n" + entry("LayerElementMaterial") + entry("LayerElementTexture") +
        "\t\t}\n\t}\n\tMaterial: \"Material::clay\", \"\" {\n\t\tShadingModel: \"lambert\"\n\t}\n"
        "\tTexture: \"Texture::wood\", \"TextureVideoClip\" {\n\t\tType: \"TextureVideoClip\"\n\t\tVersion: 202\n"
        "\t\tTextureName: \"Texture::wood\"\n\t\tFileName: \"wood.png\"\n\t}\n}\n"
        "Connections:  {\n\tConnect: \"OO\", \"Model::Box\", \"Model::Scene\"\n"
        "\tConnect: \"OO\", \"Material::clay\", \"Model::Box\"\n\tConnect: \"OO\", \"Texture::wood\", "
        "\"Model::Box\"\n}\n");
}

// A triangle box wearing "clay" whose texture "wood" only its diffuse
// texture element names.
FbxScene* TexturedBoxInCode(FbxManager* m) {
    FbxScene* scene = FbxScene::Create(m, "code");
    FbxNode* node = fbx_file_test::AddTriangleBox(scene);
    node->AddMaterial(FbxSurfaceLambert::Create(scene, "clay"));
    FbxFileTexture* wood = FbxFileTexture::Create(scene, "wood");
    wood->SetFileName("wood.png");
    FbxMesh* mesh = fbx_file_test::FirstMesh(scene);
    FbxLayer* layer = mesh->GetLayer(mesh->CreateLayer());
    FbxLayerElementMaterial* materials = FbxLayerElementMaterial::Create(mesh, "");
    materials->SetMappingMode(FbxLayerElement::eAllSame);
    materials->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    materials->GetIndexArray().Add(0);
    layer->SetMaterials(materials);
    FbxLayerElementTexture* textures = FbxLayerElementTexture::Create(mesh, "");
    textures->SetMappingMode(FbxLayerElement::eAllSame);
    textures->SetReferenceMode(FbxLayerElement::eDirect);
    textures->GetDirectArray().Add(wood);
    layer->SetTextures(FbxLayerElement::eTextureDiffuse, textures);
    return scene;
}

// The diffuse texture named "wood" of the node's first material, and of
// its geometry's first layer.
void ExpectWoodOnMaterialAndLayer(FbxNode* node) {
    ASSERT_NE(node, nullptr);
    ASSERT_GE(node->GetMaterialCount(), 1);
    FbxProperty diffuse = node->GetMaterial(0)->FindProperty("DiffuseColor");
    const FbxCriteria textures = FbxCriteria::ObjectType(FbxTexture::ClassId);
    ASSERT_EQ(diffuse.GetSrcObjectCount(textures), 1);
    EXPECT_STREQ(diffuse.GetSrcObject(textures, 0)->GetName(), "wood");
    FbxGeometry* g = node->GetGeometry();
    ASSERT_NE(g, nullptr);
    ASSERT_GE(g->GetLayerCount(), 1);
    FbxLayerElementTexture* element = g->GetLayer(0)->GetTextures(FbxLayerElement::eTextureDiffuse);
    ASSERT_NE(element, nullptr);
    ASSERT_EQ(element->GetDirectArray().GetCount(), 1);
    EXPECT_STREQ(element->GetDirectArray().GetAt(0)->GetName(), "wood");
    // The element finds its texture among those of its node.
    EXPECT_TRUE(node->IsConnectedSrcObject(element->GetDirectArray().GetAt(0)));
}

}  // namespace

// A texture that only a texture element names, in a scene made in code or
// read from an FBX 6 file (where a patch keeps its element), is written on
// its material's channel and read back there and in the element.
TEST(WriterFbx7Sections, TexturesOfTheElementsAreWrittenOnTheMaterialsAndInTheLayers) {
    const struct {
        const char* name;
        std::function<FbxScene*(FbxManager*)> make;
    } cases[] = {
        {"mesh made in code", TexturedBoxInCode},
        {"mesh of an FBX 6 file",
         [](FbxManager* m) {
             return ReadScene(m, fbx_file_test::WriteTempFile("six_mesh.fbx", Fbx6TexturedBox(false)));
         }},
        {"patch of an FBX 6 file",
         [](FbxManager* m) {
             return ReadScene(m, fbx_file_test::WriteTempFile("six_patch.fbx", Fbx6TexturedBox(true)));
         }},
    };
    for (const auto& c : cases)
        for (int mode : kModes) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(mode));
            Manager m;
            FbxScene* scene = c.make(m.m);
            ASSERT_NE(scene, nullptr);
            FbxNode* node = scene->FindNodeByName("Box");
            ASSERT_NE(node, nullptr);
            auto diffuse_element = [&] {
                return node->GetGeometry()->GetLayer(0)->GetTextures(FbxLayerElement::eTextureDiffuse);
            };
            const int clay_textures = node->GetMaterial(0)->FindProperty("DiffuseColor").GetSrcObjectCount();
            FbxLayerElementTexture* element = diffuse_element();
            const int node_textures = node->GetSrcObjectCount<FbxTexture>();
            std::string text, error;
            FbxScene* back = WriteAndRead(m.m, scene, "element_textures", mode, text, error);
            ASSERT_NE(back, nullptr) << error;
            ExpectWoodOnMaterialAndLayer(back->FindNodeByName("Box"));
            // For the file only.
            EXPECT_EQ(node->GetMaterial(0)->FindProperty("DiffuseColor").GetSrcObjectCount(), clay_textures);
            EXPECT_EQ(diffuse_element(), element);
            EXPECT_EQ(node->GetSrcObjectCount<FbxTexture>(), node_textures);
        }
}

// An FBX 5 triangle pair wearing "Blue" with "Bricks" and "Red" with
// "Tiles", each by polygon: each material reads back with its own texture,
// and the geometry's texture element with both.
TEST(WriterFbx7Sections, TexturesByPolygonOfAnFbx5FileStayWithTheirMaterials) {
    for (int mode : kModes) {
        SCOPED_TRACE(mode);
        Manager m;
        std::string error, text;
        FbxScene* scene = ReadScene(m.m, fbx_file_test::Data("fbx5/handwritten_fbx50.fbx"), &error);
        ASSERT_NE(scene, nullptr) << error;
        FbxScene* back = WriteAndRead(m.m, scene, "fbx5_textures", mode, text, error);
        ASSERT_NE(back, nullptr) << error;
        FbxNode* tri = back->FindNodeByName("Tri");
        ASSERT_NE(tri, nullptr);
        std::vector<std::string> worn;
        for (int i = 0; i < tri->GetMaterialCount(); i++) {
            FbxProperty diffuse = tri->GetMaterial(i)->FindProperty("DiffuseColor");
            std::string line = tri->GetMaterial(i)->GetName();
            for (int k = 0; k < diffuse.GetSrcObjectCount(); k++)
                line += std::string(" ") + diffuse.GetSrcObject(k)->GetName();
            worn.push_back(line);
        }
        std::sort(worn.begin(), worn.end());
        EXPECT_EQ(worn, (std::vector<std::string>{"Blue Bricks", "Red Tiles"}));
        FbxGeometry* g = tri->GetGeometry();
        ASSERT_NE(g, nullptr);
        ASSERT_GE(g->GetLayerCount(), 1);
        FbxLayerElementTexture* element = g->GetLayer(0)->GetTextures(FbxLayerElement::eTextureDiffuse);
        ASSERT_NE(element, nullptr);
        std::vector<std::string> listed;
        for (int i = 0; i < element->GetDirectArray().GetCount(); i++)
            listed.push_back(element->GetDirectArray().GetAt(i)->GetName());
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, (std::vector<std::string>{"Bricks", "Tiles"}));
    }
}

// User-data columns name their data types as the types name themselves, and
// read back with their types and values.
TEST(WriterFbx7Geometry, UserDataColumnsAreNamedByTheirDataTypes) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxMesh* mesh = fbx_file_test::AddTriangleBox(scene)->GetMesh();
    const std::vector<EFbxType> types = {eFbxBool, eFbxInt, eFbxFloat, eFbxDouble};
    FbxLayerElementUserData* user =
        FbxLayerElementUserData::Create(mesh, "Paint", 5, types, {"masked", "tag", "gloss", "wetness"});
    ASSERT_NE(user, nullptr);
    user->SetMappingMode(FbxLayerElement::eByControlPoint);
    user->ResizeAllDirectArrays(3);
    for (int c = 0; c < 4; c++)
        for (int i = 0; i < 3; i++)
            (*user->GetDirectArray(c))[(size_t)i] = c == 0 ? i % 2 : 10 * c + i + 0.25 * (c > 1);
    if (!mesh->GetLayer(0)) mesh->CreateLayer();
    mesh->GetLayer(0)->SetLayerElementOfType(user, FbxLayerElement::eUserData);

    std::string text, error;
    FbxScene* back = WriteAndRead(m.m, scene, "user_data", FbxWriterFbx7::eASCII, text, error);
    ASSERT_NE(back, nullptr) << error;
    for (const char* name : {"Bool", "Integer", "Float", "Number"})
        EXPECT_TRUE(Has(text, "UserDataType: \"" + std::string(name) + "\"")) << name;
    EXPECT_FALSE(Has(text, "UserDataType: \"Double\""));
    FbxMesh* read = fbx_file_test::FirstMesh(back);
    ASSERT_NE(read, nullptr);
    auto* e = (FbxLayerElementUserData*)read->GetLayer(0)->GetLayerElementOfType(FbxLayerElement::eUserData);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->GetDirectArrayCount(), 4);
    for (int c = 0; c < 4; c++) {
        SCOPED_TRACE(c);
        EXPECT_EQ(e->GetDataType(c), types[(size_t)c]);
        EXPECT_EQ(*e->GetDirectArray(c), *user->GetDirectArray(c));
    }
    // Binary files keep each column as an array of its own type.
    const std::string path = Temp("user_data_types.fbx");
    ASSERT_TRUE(WriteFile(m.m, scene, path, FbxWriterFbx7::eBINARY, nullptr, &error)) << error;
    FbxIO io;
    FbxIOTree tree;
    ASSERT_TRUE(io.ProjectOpenFile(path.c_str()) && FbxReadTree(io, tree));
    std::string codes;
    std::vector<const FbxIORecord*> pending;
    for (const FbxIORecord& r : tree.records) pending.push_back(&r);
    while (!pending.empty()) {
        const FbxIORecord* r = pending.back();
        pending.pop_back();
        if (r->name == "UserData" && !r->raw.empty()) codes += (char)r->raw[0];
        for (auto it = r->children.rbegin(); it != r->children.rend(); ++it) pending.push_back(&*it);
    }
    EXPECT_EQ(codes, "bifd");
}

// Lambert and Phong materials carry the older colour and factor properties
// in the file, made for their records alone; a property of such a name the
// material already holds takes the value its sources give, and goes once the
// record is written, as does one an instance leaves to its original. Read
// back, the materials are as they were.
TEST(WriterFbx7Shading, MaterialsCarryTheOlderColourPropertiesForTheFileOnly) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxSurfacePhong* shiny = FbxSurfacePhong::Create(scene, "Shiny");
    const struct {
        FbxPropertyDouble3* colour;
        double grey;
        FbxPropertyDouble* factor;
        double by;
    } colours[] = {{&shiny->Diffuse, 0.5, &shiny->DiffuseFactor, 0.8},
                   {&shiny->TransparentColor, 1, &shiny->TransparencyFactor, 0.25},
                   {&shiny->Reflection, 1, &shiny->ReflectionFactor, 0.5}};
    for (const auto& c : colours) {
        c.colour->Set(FbxDouble3(c.grey, c.grey, c.grey));
        c.factor->Set(c.by);
    }
    shiny->Shininess.Set(12);
    FbxSurfaceLambert* matte = FbxSurfaceLambert::Create(scene, "Matte");
    FbxSurfaceLambert* twin = FbxSurfaceLambert::Create(scene, "Twin");
    ASSERT_TRUE(twin->SetReferenceTo(matte));
    twin->Emissive.Set(FbxDouble3(0.5, 0.5, 0.5));
    fbx_file_test::AddTriangleBox(scene)->AddMaterial(shiny);
    fbx_file_test::AddTriangleBox(scene)->AddMaterial(matte);
    fbx_file_test::AddTriangleBox(scene)->AddMaterial(twin);

    for (int mode : kModes) {
        SCOPED_TRACE(mode);
        // Older colours left on the materials, as a read of an older file
        // leaves them: stale, one of them the user's own.
        FbxProperty stale = FbxProperty::Create(shiny, FbxDouble3DT(), "Diffuse");
        stale.Set(FbxDouble3(9, 9, 9));
        FbxProperty own = FbxProperty::Create(matte, FbxDoubleDT(), "Opacity");
        own.ModifyFlag(FbxPropertyFlags::eUserDefined, true);
        own.Set(0.3);
        FbxProperty left = FbxProperty::Create(twin, FbxDouble3DT(), "Diffuse");
        left.Set(FbxDouble3(7, 7, 7));
        std::string text, error;
        FbxScene* back = WriteAndRead(m.m, scene, "compatibility", mode, text, error);
        ASSERT_NE(back, nullptr) << error;
        if (mode == FbxWriterFbx7::eASCII) {
            const size_t matte_at = text.find("\"Material::Matte\", \"\" {");
            const size_t shiny_at = text.find("\"Material::Shiny\", \"\" {");
            ASSERT_NE(matte_at, std::string::npos);
            ASSERT_NE(shiny_at, std::string::npos);
            const std::string shiny_text = text.substr(shiny_at, text.find("\n\t}", shiny_at) - shiny_at);
            const std::string matte_text = text.substr(matte_at, text.find("\n\t}", matte_at) - matte_at);
            for (const char* p : {"P: \"Emissive\", \"Vector3D\", \"Vector\", \"\", 0, 0, 0\n",
                                  "P: \"Diffuse\", \"Vector3D\", \"Vector\", \"\", 0.4, 0.4, 0.4\n",
                                  "P: \"Shininess\", \"double\", \"Number\", \"\", 12\n",
                                  "P: \"Opacity\", \"double\", \"Number\", \"\", 0.75\n",
                                  "P: \"Reflectivity\", \"double\", \"Number\", \"\", 0.25\n"})
                EXPECT_TRUE(Has(shiny_text, p)) << p;
            EXPECT_TRUE(Has(matte_text, "P: \"Diffuse\", \"Vector3D\""));
            for (const char* p : {"\"Specular\"", "\"Shininess\"", "\"Reflectivity\""})
                EXPECT_FALSE(Has(matte_text, p));
            // The material's own "Opacity", once, with the value its sources
            // give.
            EXPECT_TRUE(Has(matte_text, "P: \"Opacity\", \"double\", \"Number\", \"U\", 1\n")) << matte_text;
            EXPECT_EQ(matte_text.find("\"Opacity\""), matte_text.rfind("\"Opacity\""));
            // The instance writes the one colour that differs from its
            // original's.
            const size_t twin_at = text.find("\"Material::Twin\", \"\"");
            ASSERT_NE(twin_at, std::string::npos);
            const std::string twin_text = text.substr(twin_at, text.find("\n\t}", twin_at) - twin_at);
            EXPECT_TRUE(Has(twin_text, "P: \"Emissive\", \"Vector3D\", \"Vector\", \"\", 0.5, 0.5, 0.5\n"))
                << twin_text;
            for (const char* p : {"\"Diffuse\"", "\"Ambient\"", "\"Opacity\""}) EXPECT_FALSE(Has(twin_text, p)) << p;
        }
        // The caller's materials hold none of those properties afterwards.
        for (const char* p : {"Emissive", "Diffuse", "Opacity"}) {
            EXPECT_FALSE(shiny->FindProperty(p).IsValid()) << p;
            EXPECT_FALSE(matte->FindProperty(p).IsValid()) << p;
            EXPECT_FALSE(twin->FindProperty(p).IsValid()) << p;
        }
        // The materials read back keep what the file carries, with the
        // values written.
        FbxSurfaceMaterial* read_shiny = Named<FbxSurfaceMaterial>(back, "Shiny");
        FbxSurfaceMaterial* read_matte = Named<FbxSurfaceMaterial>(back, "Matte");
        ASSERT_TRUE(read_shiny && read_matte);
        for (const char* p : {"Emissive", "Ambient", "Diffuse", "Specular", "Shininess", "Opacity", "Reflectivity"})
            EXPECT_TRUE(read_shiny->FindProperty(p).IsValid()) << p;
        EXPECT_DOUBLE_EQ(read_shiny->FindProperty("Diffuse").Get<FbxDouble3>()[0], 0.4);
        EXPECT_DOUBLE_EQ(read_shiny->FindProperty("Shininess").Get<double>(), 12);
        EXPECT_DOUBLE_EQ(read_shiny->FindProperty("Opacity").Get<double>(), 0.75);
        EXPECT_TRUE(read_matte->FindProperty("Diffuse").IsValid());
        EXPECT_DOUBLE_EQ(read_matte->FindProperty("Opacity").Get<double>(), 1);
    }
}

// Versions before FBX 2018 hold no sound, and FBX 2011 no image-sequence
// settings of clips: those are left out of the file, and the scene has them
// back afterwards (an object the caller had left out stays out).
TEST(WriterFbx7Scene, OlderVersionsLeaveOutSoundAndSequenceSettings) {
    const struct {
        const char* version;
        bool sound, sequence;
    } cases[] = {{"FBX201100", false, false},
                 {"FBX201200", false, true},
                 {"FBX201600", false, true},
                 {"FBX201800", true, true},
                 {"FBX202000", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        FbxAudio* beep = FbxAudio::Create(scene, "Beep");
        FbxAudioLayer* track = FbxAudioLayer::Create(scene, "Track");
        FbxAudio* muted = FbxAudio::Create(scene, "Muted");
        muted->SetObjectFlags(FbxObject::eSavable, false);
        FbxVideo* frames = FbxVideo::Create(scene, "Frames");
        frames->ImageSequence.Set(true);

        const std::string path = Temp(std::string("older_") + c.version + ".fbx");
        FbxStatus status;
        FbxWriterFbx7 writer(*m.m, nullptr, FbxWriterFbx7::eASCII, 0, status);
        writer.SetExportVersionString(c.version);
        ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose())
            << status.GetErrorString();
        const std::string text = FileText(path);
        EXPECT_EQ(Has(text, "\"Audio::Beep\""), c.sound);
        EXPECT_EQ(Has(text, "\"AudioLayer::Track\""), c.sound);
        EXPECT_FALSE(Has(text, "\"Audio::Muted\""));
        const size_t clip = text.find("\"Video::Frames\"");
        ASSERT_NE(clip, std::string::npos);
        const std::string record = text.substr(clip, text.find("\n\t}", clip) - clip);
        EXPECT_EQ(Has(record, "P: \"ImageSequence\""), c.sequence);

        EXPECT_TRUE(beep->GetObjectFlags(FbxObject::eSavable));
        EXPECT_TRUE(track->GetObjectFlags(FbxObject::eSavable));
        EXPECT_FALSE(muted->GetObjectFlags(FbxObject::eSavable));
        EXPECT_FALSE(frames->ImageSequence.GetFlag(FbxPropertyFlags::eNotSavable));
    }
}

namespace {

FbxNode* NamedBox(FbxScene* scene, const char* name) {
    FbxNode* node = fbx_file_test::AddTriangleBox(scene);
    node->SetName(name);
    return node;
}

}  // namespace

// A property fed by another object's property keeps its link through a file.
TEST(WriterFbx7Connections, PropertyLinksComeBack) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxNode* driver = NamedBox(scene, "Driver");
    FbxNode* driven = FbxNode::Create(scene, "Driven");
    scene->GetRootNode()->AddChild(driven);
    FbxProperty from = FbxProperty::Create(driver, FbxDoubleDT(), "Strength");
    FbxProperty to = FbxProperty::Create(driven, FbxDoubleDT(), "Follows");
    ASSERT_TRUE(from.IsValid() && to.IsValid());
    for (FbxProperty p : {from, to}) p.ModifyFlag(FbxPropertyFlags::eUserDefined, true);
    ASSERT_TRUE(to.ConnectSrcProperty(from));

    for (int mode : kModes) {
        SCOPED_TRACE(mode);
        std::string text, error;
        FbxScene* back = WriteAndRead(m.m, scene, "property_links", mode, text, error);
        ASSERT_NE(back, nullptr) << error;
        if (mode == FbxWriterFbx7::eASCII) {
            EXPECT_TRUE(Has(text, "C: \"PP\"")) << text.substr(text.find("Connections:"));
        }
        FbxNode* read_driver = nullptr;
        FbxNode* read_driven = nullptr;
        for (int i = 0; i < back->GetNodeCount(); i++) {
            if (!std::strcmp(back->GetNode(i)->GetName(), "Driver")) read_driver = back->GetNode(i);
            if (!std::strcmp(back->GetNode(i)->GetName(), "Driven")) read_driven = back->GetNode(i);
        }
        ASSERT_TRUE(read_driver && read_driven);
        FbxProperty follows = read_driven->FindProperty("Follows");
        ASSERT_TRUE(follows.IsValid());
        ASSERT_EQ(follows.GetSrcPropertyCount(), 1);
        EXPECT_EQ(follows.GetSrcProperty(0), read_driver->FindProperty("Strength"));
    }
    // FBX 6 files name the two properties' owners.
    const std::string path = Temp("property_links_6.fbx");
    FbxStatus status;
    FbxWriterFbx6 writer(*m.m, nullptr, FbxWriterFbx6::eASCII, 0, status);
    writer.SetExportVersionString("FBX201000");
    ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose())
        << status.GetErrorString();
    EXPECT_TRUE(
        Has(FileText(path), "Connect: \"PP\", \"Model::Driver\", \"Strength\", \"Model::Driven\", \"Follows\""));
    std::string error;
    FbxScene* back = ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    FbxNode* read_driven = back->FindNodeByName("Driven");
    ASSERT_NE(read_driven, nullptr);
    ASSERT_EQ(read_driven->FindProperty("Follows").GetSrcPropertyCount(), 1);
    EXPECT_EQ(read_driven->FindProperty("Follows").GetSrcProperty(0).GetFbxObject(), back->FindNodeByName("Driver"));
}

// With characters written, the links into the control-set plugs and then
// into the characters lead the connections, whatever the scene's order.
TEST(WriterFbx7Connections, PlugsAndCharactersComeFirst) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxNode* hips = NamedBox(scene, "Hips");
    FbxConstraintParent* parent = FbxConstraintParent::Create(scene, "Parent");
    parent->FindProperty("Constrained object (Child)").ConnectSrcObject(hips);
    FbxCharacter* hero = FbxCharacter::Create(scene, "Hero");
    FbxCharacterLink link;
    link.mNode = hips;
    hero->SetCharacterLink(0, link);
    FbxControlSetPlug* plug = FbxControlSetPlug::Create(scene, "Plug");
    plug->FindProperty("Hips").ConnectSrcObject(hips);

    for (bool characters : {true, false}) {
        SCOPED_TRACE(characters);
        FbxIOSettings settings;
        settings.SetBoolProp("Export|AdvOptGrp|Fbx|Character", characters);
        const std::string path = Temp(std::string("connection_order_") + (characters ? "1" : "0") + ".fbx");
        std::string error;
        ASSERT_TRUE(WriteFile(m.m, scene, path, FbxWriterFbx7::eASCII, &settings, &error)) << error;
        const std::string text = FileText(path);
        const size_t at = text.find("Connections:  {");
        ASSERT_NE(at, std::string::npos);
        // The comment ahead of each record names its two ends.
        std::vector<std::string> ends;
        const size_t end = text.find("\n}\n", at);
        for (size_t c = text.find("\n;", at); c < end; c = text.find("\n;", c + 1)) {
            const std::string line = text.substr(c + 2, text.find('\n', c + 1) - c - 2);
            if (line.find(", ") != std::string::npos) ends.push_back(line.substr(line.find(", ") + 2));
        }
        ASSERT_FALSE(ends.empty());
        if (characters) {
            ASSERT_GE(ends.size(), 2u);
            EXPECT_EQ(ends[0], "ControlSetPlug::Plug");
            EXPECT_EQ(ends[1], "Constraint::Hero");
        } else {
            EXPECT_EQ(std::find(ends.begin(), ends.end(), "ControlSetPlug::Plug"), ends.end());
            EXPECT_NE(ends[0], "Constraint::Hero");
        }
    }
}

// FBX 2011 files keep a blend-shape channel's weight, and its animation, in a
// property of the geometry named after the shape; read back, the channel has
// both again, and the written scene is as it was.
TEST(WriterFbx7Geometry, Fbx2011KeepsTheChannelsWeightsAndTheirAnimation) {
    for (int mode : kModes) {
        SCOPED_TRACE(mode);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        FbxMesh* mesh = fbx_file_test::AddTriangleBox(scene)->GetMesh();
        // One channel whose target lifts the box, at 40 and keyed 0 to 100.
        FbxShape* shape = FbxShape::Create(scene, "Raise");
        shape->InitControlPoints(3);
        for (int i = 0; i < 3; i++) shape->SetControlPointAt(mesh->GetControlPointAt(i) + FbxVector4(0, 0, 1), i);
        FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(scene, "RaiseChannel");
        channel->AddTargetShape(shape);
        channel->DeformPercent.Set(40.0);
        FbxBlendShape* blend = FbxBlendShape::Create(scene, "Blend");
        blend->AddBlendShapeChannel(channel);
        mesh->AddDeformer(blend);
        FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Base");
        FbxAnimStack::Create(scene, "Take")->Add(layer);
        FbxAnimCurve* curve = FbxAnimCurve::Create(scene, "Weight");
        for (int k = 0; k < 2; k++)
            curve->GetKFCurve()->KeyAppendFast(FbxTime(k * FbxTime::kTicksPerSecond), 100.0f * k);
        FbxAnimCurveNode* node = channel->DeformPercent.GetCurveNode(layer, true);
        ASSERT_TRUE(node && node->ConnectToChannel(curve, 0u));
        const int curve_nodes = scene->GetSrcObjectCount<FbxAnimCurveNode>();

        std::string error;
        FbxScene* back = WriteAsAndRead(m.m, scene, "FBX201100", mode, "weights2011", error);
        ASSERT_NE(back, nullptr) << error;
        EXPECT_FALSE(mesh->FindProperty("Raise").IsValid());
        EXPECT_EQ(scene->GetSrcObjectCount<FbxAnimCurveNode>(), curve_nodes);
        EXPECT_TRUE(node->GetObjectFlags(FbxObject::eSavable));
        EXPECT_EQ(channel->DeformPercent.GetCurveNode(layer), node);

        FbxMesh* read = fbx_file_test::FirstMesh(back);
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->GetDeformerCount(FbxDeformer::eBlendShape), 1);
        FbxBlendShapeChannel* read_channel =
            FbxCast<FbxBlendShape>(read->GetDeformer(0, FbxDeformer::eBlendShape))->GetBlendShapeChannel(0);
        ASSERT_NE(read_channel, nullptr);
        EXPECT_DOUBLE_EQ(read_channel->DeformPercent.Get(), 40.0);
        EXPECT_FALSE(read->FindProperty("Raise").IsValid());
        FbxAnimLayer* read_layer = back->GetSrcObject<FbxAnimStack>(0)->GetLayer(0);
        ASSERT_NE(read_layer, nullptr);
        FbxAnimCurveNode* read_node = read_channel->DeformPercent.GetCurveNode(read_layer);
        ASSERT_NE(read_node, nullptr);
        ASSERT_NE(read_node->GetCurve(0), nullptr);
        EXPECT_EQ(read_node->GetCurve(0)->KeyGetCount(), 2);
        // The file holds the curve once.
        EXPECT_EQ(back->GetSrcObjectCount<FbxAnimCurve>(), 1);
    }
}

namespace {

// The "Definitions" section of a written text file.
std::string DefinitionsOf(const std::string& text) {
    const size_t begin = text.find("Definitions:  {"), end = text.find("\n}\n", begin);
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin);
}

}  // namespace

// "Definitions" counts every savable object of the scene, also those the
// objects section leaves out (a curve without keys); a character counts as
// "Character" while characters are exported, else under its own type.
TEST(ObjectTypeTable, DefinitionsCountEverySavableSource) {
    for (bool characters : {true, false}) {
        SCOPED_TRACE(characters ? "characters exported" : "characters left out");
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        fbx_file_test::AddTriangleBox(scene);
        FbxAnimCurve::Create(scene, "Keyless");
        FbxCharacter::Create(scene, "Hero");
        FbxImplementation::Create(scene, "NotSaved")->SetObjectFlags(FbxObject::eSavable, false);
        FbxIOSettings settings;
        settings.SetBoolProp("Export|AdvOptGrp|Fbx|Character", characters);
        const std::string path = Temp(std::string("definitions_sources_") + (characters ? "1" : "0") + ".fbx");
        std::string error;
        ASSERT_TRUE(WriteFile(m.m, scene, path, FbxWriterFbx7::eASCII, &settings, &error)) << error;
        const std::string text = FileText(path);
        const std::string definitions = DefinitionsOf(text);
        EXPECT_TRUE(Has(definitions, "ObjectType: \"AnimationCurve\" {\n\t\tCount: 1\n")) << definitions;
        EXPECT_FALSE(Has(text, "AnimationCurve: "));
        EXPECT_FALSE(Has(definitions, "Implementation"));
        EXPECT_EQ(Has(definitions, "ObjectType: \"Character\" {\n\t\tCount: 1\n"), characters) << definitions;
        const std::string own = FbxCharacter::ClassId.GetFbxFileTypeName(true);
        EXPECT_NE(own, "Character");
        EXPECT_EQ(Has(definitions, "ObjectType: \"" + own + "\" {\n\t\tCount: 1\n"), !characters) << definitions;
    }
}

// With embedding asked for, a stereo rig's precomputed file goes into text
// files as into binary ones, and comes back beside the file read.
TEST(WriterFbx7Cameras, AStereoRigEmbedsItsPrecomputedFileInEveryMode) {
    namespace fs = std::filesystem;
    for (int mode : kModes) {
        SCOPED_TRACE(mode);
        const fs::path dir = fs::path(testing::TempDir()) / ("stereo7_" + std::to_string(mode));
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string precomp = (dir / "rig.precomp").string();
        std::ofstream(precomp, std::ios::binary) << "precomputed rig";
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        FbxCameraStereo* rig = FbxCameraStereo::Create(scene, "Rig");
        rig->PrecompFileName.Set(FbxString(precomp.c_str()));
        rig->RelativePrecompFileName.Set(FbxString("rig.precomp"));
        FbxNode* node = FbxNode::Create(scene, "RigNode");
        node->SetNodeAttribute(rig);
        scene->GetRootNode()->AddChild(node);
        FbxIOSettings settings;
        settings.SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", true);
        const std::string file = (dir / "scene.fbx").string();
        std::string error;
        ASSERT_TRUE(WriteFile(m.m, scene, file, mode, &settings, &error)) << error;
        fs::remove(precomp);
        if (mode == FbxWriterFbx7::eASCII) {
            EXPECT_TRUE(Has(FileText(file), "PrecompFileContent: "));
        }
        ASSERT_NE(ReadScene(m.m, file, &error), nullptr) << error;
        EXPECT_EQ(FileText((dir / "scene.fbm" / "rig.precomp").string()), "precomputed rig");
    }
}

// A weighted map is written whether or not it is marked savable.
TEST(WriterFbx7Objects, WeightedMapsAreWrittenWithoutTheSavableMark) {
    for (bool savable : {true, false}) {
        SCOPED_TRACE(savable);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        FbxGeometryWeightedMap* map = FbxGeometryWeightedMap::Create(scene, "Weights");
        map->SetObjectFlags(FbxObject::eSavable, savable);
        const std::string path = Temp(std::string("weighted_map_") + (savable ? "1" : "0") + ".fbx");
        std::string error;
        ASSERT_TRUE(WriteFile(m.m, scene, path, FbxWriterFbx7::eASCII, nullptr, &error)) << error;
        const std::string text = FileText(path);
        const size_t at = text.find("GeometryWeightedMap: ");
        ASSERT_NE(at, std::string::npos) << text.substr(text.find("Objects:  {"));
        EXPECT_NE(text.find("\"GeometryWeightedMap::Weights\"", at), std::string::npos);
    }
}
