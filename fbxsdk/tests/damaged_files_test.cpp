// Damaged files through the importer: each is refused with a message, or
// read with the importer's status naming every part that was left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;
using fbx_file_test::Manager;

namespace {

// A folder of this run's own: checkouts testing side by side on one machine
// would otherwise overwrite each other's damaged files between a write and
// its read.
struct Run_Folder {
    std::string path;
    Run_Folder() {
        std::string pattern =
            std::string(std::getenv("TEST_TMPDIR") ? std::getenv("TEST_TMPDIR") : "/tmp") + "/cindrova-damaged-XXXXXX";
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~Run_Folder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

std::string Folder() {
    static const Run_Folder folder;
    return folder.path.empty() ? std::string("/tmp") : folder.path;
}

std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = Folder() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
    return path;
}

// Two models (the mesh A and its child B, which a cluster of A's skin
// follows), one material, one take whose layer moves B.
const char* const kBase = R"(; FBX 7.4.0 project file
FBXHeaderExtension:  {
	FBXHeaderVersion: 1003
	FBXVersion: 7400
}
Objects:  {
	Geometry: 10, "Geometry::Quad", "Mesh" {
		Vertices: *12 {
			a: 0,0,0,1,0,0,1,1,0,0,1,0
		}
		PolygonVertexIndex: *4 {
			a: 0,1,2,-4
		}
		GeometryVersion: 124
		LayerElementMaterial: 0 {
			Version: 101
			Name: ""
			MappingInformationType: "AllSame"
			ReferenceInformationType: "IndexToDirect"
			Materials: *1 {
				a: 0
			}
		}
		Layer: 0 {
			Version: 100
			LayerElement:  {
				Type: "LayerElementMaterial"
				TypedIndex: 0
			}
		}
	}
	Model: 1, "Model::A", "Mesh" {
		Version: 232
	}
	Model: 2, "Model::B", "Null" {
		Version: 232
	}
	Material: 20, "Material::Paint", "" {
		Version: 102
		ShadingModel: "phong"
	}
	Deformer: 40, "Deformer::Skin", "Skin" {
		Version: 101
	}
	Deformer: 41, "SubDeformer::Bone", "Cluster" {
		Version: 100
		Indexes: *2 {
			a: 0,1
		}
		Weights: *2 {
			a: 1,1
		}
		Transform: *16 {
			a: 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1
		}
		TransformLink: *16 {
			a: 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1
		}
	}
	AnimationStack: 30, "AnimStack::Walk", "" {
	}
	AnimationStack: 35, "AnimStack::Run", "" {
	}
	AnimationLayer: 31, "AnimLayer::Base", "" {
	}
	AnimationLayer: 36, "AnimLayer::Fast", "" {
	}
	AnimationCurveNode: 32, "AnimCurveNode::T", "" {
	}
	AnimationCurve: 33, "AnimCurve::", "" {
		Default: 0
		KeyVer: 4008
		KeyTime: *2 {
			a: 0,46186158000
		}
		KeyValueFloat: *2 {
			a: 0,1
		}
		KeyAttrFlags: *1 {
			a: 24836
		}
		KeyAttrDataFloat: *4 {
			a: 0,0,255790911,0
		}
		KeyAttrRefCount: *1 {
			a: 2
		}
	}
}
Connections:  {
	C: "OO",1,0
	C: "OO",2,1
	C: "OO",10,1
	C: "OO",20,1
	C: "OO",40,10
	C: "OO",41,40
	C: "OO",2,41
	C: "OO",31,30
	C: "OO",36,35
	C: "OO",32,31
	C: "OP",32,2,"Lcl Translation"
	C: "OP",33,32,"d|X"
}
)";

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

struct Read {
    Manager m;
    bool ok = false;
    FbxScene* scene = nullptr;
    std::string error;
    std::vector<std::string> notes;
    explicit Read(const std::string& path, bool relaxed = false) {
        FbxImporter* importer = FbxImporter::Create(m.m, "");
        scene = FbxScene::Create(m.m, "imported");
        FbxIOSettings settings;
        settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|RelaxedFbxCheck", relaxed);
        ok = importer->Initialize(path.c_str(), -1, &settings) && importer->Import(scene);
        error = importer->GetStatus().GetErrorString();
        for (const FbxString& s : importer->GetStatus().GetHistory()) notes.push_back(s.Buffer());
        importer->Destroy();
    }
};

int Nodes(FbxNode* node) {
    int n = 0;
    for (int i = 0; i < node->GetChildCount(); i++) n += 1 + Nodes(node->GetChild(i));
    return n;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

}  // namespace

// The file the damaged ones start from reads whole and says nothing.
TEST(DamagedFiles, TheBaseFileReadsWhole) {
    Read r(Write("base.fbx", kBase));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(Nodes(r.scene->GetRootNode()), 2);
    EXPECT_EQ(r.scene->GetSrcObjectCount<FbxAnimStack>(), 2);
    for (int s = 0; s < 2; s++) EXPECT_EQ(r.scene->GetSrcObject<FbxAnimStack>(s)->GetSrcObjectCount<FbxAnimLayer>(), 1);
}

// A text file cut anywhere from a tenth to nine tenths of its length is
// refused as a cut binary file is, not read as the objects before the cut.
TEST(DamagedFiles, ACutTextFileIsRefused) {
    const std::string base = kBase;
    for (int tenth = 1; tenth <= 9; tenth++) {
        SCOPED_TRACE(tenth);
        const std::string path = Write("cut.fbx", base.substr(0, base.size() * tenth / 10));
        Read r(path);
        EXPECT_FALSE(r.ok) << Nodes(r.scene->GetRootNode()) << " nodes";
        EXPECT_EQ(r.error, "File is corrupted: '" + path + "'");
    }
}

// Damage that leaves a file that parses: either refused with a message, or
// read with a note for each part left out or mended.
TEST(DamagedFiles, EveryPartLeftOutIsNamed) {
    struct Case {
        const char* what;
        std::function<std::string(const std::string&)> damage;
        bool refused;
        std::vector<std::string> notes;  // refused: the error; read: the status's notes
        int nodes;                       // read: the nodes under the root
    };
    const std::vector<Case> cases = {
        {"two models each other's parent",
         [](const std::string& t) { return Replace(t, "C: \"OO\",1,0", "C: \"OO\",1,2"); },
         false,
         {"Model 'A' is its own ancestor: it is put under the scene's root"},
         2},
        {"a model also under its own child",
         [](const std::string& t) {
             return Replace(Replace(t, "\tModel: 2, \"Model::B\", \"Null\" {",
                                    "\tModel: 3, \"Model::C\", \"Null\" {\n\t}\n\tModel: 2, \"Model::B\", \"Null\" {"),
                            "C: \"OO\",2,1", "C: \"OO\",2,1\n\tC: \"OO\",3,2\n\tC: \"OO\",2,3");
         },
         false,
         {"Model 'B' is its own ancestor: its connection under Model 'C' is left out"},
         3},
        {"a connection to a missing id",
         [](const std::string& t) { return Replace(t, "C: \"OO\",1,0", "C: \"OO\",1,999"); },
         false,
         {"Model 'A' is connected to object 999, which the file does not hold: it is put under the scene's root"},
         2},
        {"a curve of 2 key times and 1 value",
         [](const std::string& t) {
             return Replace(t, "KeyValueFloat: *2 {\n\t\t\ta: 0,1", "KeyValueFloat: *1 {\n\t\t\ta: 0");
         },
         false,
         {"AnimationCurve 33: its keys do not hold together: the curve is left out"},
         2},
        {"a cluster index of 10^9",
         [](const std::string& t) {
             return Replace(t, "a: 0,1\n\t\t}\n\t\tWeights", "a: 0,1000000000\n\t\t}\n\t\tWeights");
         },
         false,
         {"Cluster 'Bone': control point 1000000000 is past the 4 points of its geometry: it is left out"},
         2},
        {"a material index of 1000",
         [](const std::string& t) {
             return Replace(t, "Materials: *1 {\n\t\t\t\ta: 0", "Materials: *1 {\n\t\t\t\ta: 1000");
         },
         false,
         {"Mesh 'Quad': material index 1000 is past the 1 material of its model: the polygons of the indexes past them "
          "take none"},
         2},
        {"a key time count past its values",
         [](const std::string& t) { return Replace(t, "KeyTime: *2", "KeyTime: *999999999"); },
         true,
         {"File is corrupted: '%s'"},
         0},
        {"two takes of one id",
         [](const std::string& t) {
             return Replace(Replace(t, "AnimationStack: 35,", "AnimationStack: 30,"), "C: \"OO\",36,35",
                            "C: \"OO\",36,30");
         },
         false,
         {"AnimationStack 'Run' has the id 30 of 'Walk': the connections of that id go to the first"},
         2},
        {"two materials of one id",
         [](const std::string& t) {
             return Replace(t, "\tAnimationStack: 30,",
                            "\tMaterial: 20, \"Material::Varnish\", \"\" {\n\t}\n\tAnimationStack: 30,");
         },
         false,
         {"Material 'Varnish' has the id 20 of 'Paint': it is left out"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Write("damaged.fbx", c.damage(kBase));
        Read r(path);
        if (c.refused) {
            EXPECT_FALSE(r.ok);
            std::string expected = c.notes[0];
            if (const size_t at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, path);
            EXPECT_EQ(r.error, expected);
            continue;
        }
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(Joined(r.notes), Joined(c.notes));
        EXPECT_EQ(r.error, c.notes.back());
        EXPECT_EQ(Nodes(r.scene->GetRootNode()), c.nodes);
    }
}

// A corrupted file (here an array that declares more values than it holds)
// fails a strict read; a relaxed one keeps what was read and says what the
// file is.
TEST(DamagedFiles, ARelaxedReadKeepsWhatACorruptedFileHolds) {
    const std::string path = Write("damaged_relaxed.fbx", Replace(kBase, "KeyTime: *2", "KeyTime: *999999999"));
    for (bool relaxed : {false, true}) {
        SCOPED_TRACE(relaxed);
        Read r(path, relaxed);
        EXPECT_EQ(r.ok, relaxed);
        if (!relaxed) {
            EXPECT_EQ(r.error, "File is corrupted: '" + path + "'");
            continue;
        }
        // What the read then left out is said after it.
        EXPECT_EQ(Joined(r.notes), "File is corrupted: '" + path +
                                       "'\nAnimationCurve 33: its keys do not hold together: the curve is left out\n");
        EXPECT_EQ(Nodes(r.scene->GetRootNode()), 2);
    }
}

// FBX 5 (old layout), FBX 6.1 and FBX 7.4 text files whose value lists are
// damaged one at a time (a list cut to one value, or each value made an index far
// past any array) are read or refused, strict or relaxed. Every corner of
// a mesh read finds its normal, UV and colour inside their arrays, except
// in a relaxed read of the newer layouts, which keeps an element's indices
// as the file has them.
TEST(DamagedFiles, ValueListsDamagedOneAtATime) {
    for (const auto& [fixture, newer] :
         {std::pair{"fbx5/handwritten_fbx50.fbx", false}, std::pair{"handwritten_cube_fbx61.fbx", true},
          std::pair{"assimp_box_ascii.fbx", true}}) {
        const std::string base = fbx_file_test::FileText(fbx_file_test::Data(fixture));
        ASSERT_FALSE(base.empty()) << fixture;
        std::vector<std::pair<size_t, size_t>> lists;  // where each value list starts and ends
        for (size_t at = base.find(": "); at != std::string::npos; at = base.find(": ", at + 1)) {
            const size_t end = base.find('\n', at);
            const std::string values = base.substr(at + 2, end - at - 2);
            if (!values.empty() && values.find_first_not_of("-0123456789.,") == std::string::npos)
                lists.emplace_back(at + 2, end);
        }
        ASSERT_GT(lists.size(), 10u) << fixture;
        int read = 0;
        for (const auto& [start, end] : lists)
            for (int kind = 0; kind < 2; kind++)
                for (bool relaxed : {false, true}) {
                    const std::string values = base.substr(start, end - start);
                    std::string damaged = values.substr(0, values.find(','));
                    if (kind == 1) {
                        damaged.clear();
                        for (long k = 0, n = std::count(values.begin(), values.end(), ',') + 1; k < n; k++)
                            damaged += (k ? "," : "") + std::string("999999");
                    }
                    const size_t line = base.rfind('\n', start) + 1;
                    SCOPED_TRACE(std::string(fixture) + ": " + base.substr(line, end - line) +
                                 (kind ? " far indices" : " cut") + (relaxed ? " relaxed" : " strict"));
                    Manager m;
                    FbxIOSettings settings(*m.m->GetIOPluginRegistry());
                    settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|RelaxedFbxCheck", relaxed);
                    FbxImporter* importer = FbxImporter::Create(m.m, "");
                    FbxScene* scene = FbxScene::Create(m.m, "imported");
                    const std::string path =
                        Write("damaged_lists.fbx", base.substr(0, start) + damaged + base.substr(end));
                    const bool ok = importer->Initialize(path.c_str(), -1, &settings) && importer->Import(scene);
                    importer->Destroy();
                    if (!ok) continue;
                    read++;
                    if (newer && relaxed) continue;
                    for (int g = 0; g < scene->GetSrcObjectCount<FbxMesh>(); g++) {
                        FbxMesh* mesh = scene->GetSrcObject<FbxMesh>(g);
                        auto inside = [&](FbxLayerElement* e, int count, auto& index, int point, int corner) {
                            if (!e || e->GetReferenceMode() != FbxLayerElement::eIndexToDirect || index.GetCount() == 0)
                                return;
                            const int at = e->GetMappingMode() == FbxLayerElement::eByControlPoint ? point : corner;
                            ASSERT_LT(at, index.GetCount());
                            EXPECT_LT(index.GetAt(at), count);
                        };
                        FbxLayerElementNormal* normals = mesh->GetElementNormal(0);
                        FbxLayerElementUV* uvs = mesh->GetElementUV(0);
                        FbxLayerElementVertexColor* colours = mesh->GetElementVertexColor(0);
                        int corner = 0;
                        for (int p = 0; p < mesh->GetPolygonCount(); p++)
                            for (int k = 0; k < mesh->GetPolygonSize(p); k++, corner++) {
                                const int point = mesh->GetPolygonVertex(p, k);
                                if (normals && normals->GetReferenceMode() == FbxLayerElement::eDirect &&
                                    normals->GetDirectArray().GetCount() > 0) {
                                    const bool by_point = normals->GetMappingMode() == FbxLayerElement::eByControlPoint;
                                    EXPECT_LT(by_point ? point : corner, normals->GetDirectArray().GetCount());
                                }
                                if (uvs)
                                    inside(uvs, uvs->GetDirectArray().GetCount(), uvs->GetIndexArray(), point, corner);
                                if (colours)
                                    inside(colours, colours->GetDirectArray().GetCount(), colours->GetIndexArray(),
                                           point, corner);
                            }
                    }
                }
        EXPECT_GT(read, 0) << fixture;
    }
}

// OBJ: an empty file is a scene without meshes; a face corner naming a
// vertex the file does not hold is left out without a word, and the face
// keeps the corners it has, fewer than three included.
TEST(DamagedFiles, ObjFilesReadOnPastWhatTheyLeaveOut) {
    const std::string quads = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";
    const struct {
        const char* what;
        std::string text;
        bool refused;
        std::string message;
        int polygons;
    } cases[] = {
        {"an empty file", "", false, "", 0},
        {"a whole file", quads, false, "", 1},
        {"a face of index 10^9", quads + "f 1 2 1000000000\n", false, "", 2},
        {"a corner of index 10^9 in a quad", quads + "f 1 2 1000000000 4\n", false, "", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Read r(Write("damaged.obj", c.text));
        EXPECT_EQ(r.ok, !c.refused);
        EXPECT_EQ(r.error, c.message);
        if (c.refused) continue;
        int polygons = 0;
        for (int i = 0; i < r.scene->GetSrcObjectCount<FbxMesh>(); i++)
            polygons += r.scene->GetSrcObject<FbxMesh>(i)->GetPolygonCount();
        EXPECT_EQ(polygons, c.polygons);
    }
}
