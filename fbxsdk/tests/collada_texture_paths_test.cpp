// The image references the Collada writer makes: textures read from files
// opened by relative names, and textures named relative to the current
// folder, must be found from the written document wherever it lies.
// Blender's importer's view of these files is in
// data/collada/written_figures.txt.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/collada/fbxcolladautils.h"
#include "fbxsdk/fileio/collada/fbxreadercollada.h"
#include "format_test_helpers.h"

using namespace fbxsdk;
using namespace format_test;
namespace fs = std::filesystem;

namespace {

std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs in another current folder and goes back when it ends.
struct InFolder {
    fs::path previous = fs::current_path();
    explicit InFolder(const fs::path& folder) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(previous); }
};

// Read with the embedded files extracted, or with them left in the file.
FbxScene* Import(FbxManager* m, const std::string& path, bool extract, std::string& error) {
    FbxIOSettings settings;
    settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|ExtractEmbeddedData", extract);
    FbxImporter* importer = FbxImporter::Create(m, "");
    importer->SetIOSettings(&settings);
    FbxScene* scene = FbxScene::Create(m, "imported");
    const bool ok = importer->Initialize(path.c_str()) && importer->Import(scene);
    error = importer->GetStatus().GetErrorString();
    importer->Destroy();
    return ok ? scene : nullptr;
}

bool Export(FbxManager* m, FbxScene* scene, const std::string& path, std::string& error) {
    FbxExporter* exporter = FbxExporter::Create(m, "");
    const bool ok = exporter->Initialize(path.c_str(), m->GetIOPluginRegistry()->FindWriterByExtension("dae")) &&
                    exporter->Export(scene);
    error = exporter->GetStatus().GetErrorString();
    exporter->Destroy();
    return ok;
}

// The <init_from> texts of the document's images.
std::vector<std::string> ImageReferences(const fs::path& document) {
    std::vector<std::string> out;
    xmlDoc* doc = xmlReadFile(document.c_str(), nullptr, XML_PARSE_NONET);
    if (!doc) return out;
    xmlNode* lib = ColladaFindChildElement(xmlDocGetRootElement(doc), "library_images");
    for (xmlNode* image = ColladaFindChildElement(lib, "image"); image;
         image = ColladaFindChildElement(lib, "image", image))
        out.push_back(ColladaReadToken(ColladaFindChildElement(image, "init_from")).Std());
    xmlFreeDoc(doc);
    return out;
}

// A URI reference resolved the way a Collada consumer resolves it against
// the document: "file://" and an absolute path, or a path relative to the
// document's folder with no scheme; empty for anything else.
fs::path Resolve(const fs::path& document, const std::string& reference) {
    const size_t colon = reference.find(':'), slash = reference.find('/');
    if (reference.rfind("file://", 0) == 0) {
        const std::string path = ColladaDecodeUrl(reference.substr(7));
        return !path.empty() && path[0] == '/' ? fs::path(path) : fs::path();
    }
    if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) return {};
    const std::string path = ColladaDecodeUrl(reference);
    return path.empty() || path[0] == '/' ? fs::path() : fs::absolute(document).parent_path() / path;
}

// A plane whose material's diffuse colour shows a file texture.
FbxScene* TexturedPlane(FbxManager* m, const std::string& file_name) {
    FbxScene* scene = FbxScene::Create(m, "plane");
    FbxNode* node = FbxNode::Create(scene, "Plane");
    scene->GetRootNode()->AddChild(node);
    FbxMesh* mesh = FbxMesh::Create(scene, "");
    node->SetNodeAttribute(mesh);
    mesh->InitControlPoints(4);
    for (int i = 0; i < 4; i++) mesh->SetControlPointAt(FbxVector4(i & 1, i >> 1, 0), i);
    mesh->BeginPolygon();
    for (int i : {0, 1, 3, 2}) mesh->AddPolygon(i);
    mesh->EndPolygon();
    FbxLayerElementMaterial* by_node = mesh->CreateElementMaterial();
    by_node->SetMappingMode(FbxLayerElement::eAllSame);
    by_node->GetIndexArray().Add(0);
    FbxSurfaceLambert* material = FbxSurfaceLambert::Create(scene, "Painted");
    node->AddMaterial(material);
    FbxFileTexture* texture = FbxFileTexture::Create(scene, "paint");
    texture->SetFileName(file_name.c_str());
    material->Diffuse.ConnectSrcObject(texture);
    return scene;
}

struct PathCase {
    const char* name;
    const char* input;    // read by this relative name; none: a plane made here
    bool extract;         // the embedded files of an FBX input extracted
    const char* texture;  // the plane's texture's file name
    const char* output;   // relative to the root, or absolute below it
    const char* image;    // the file the image must name, below the root
};

// The case's scene read (or made) with the current folder at the root of
// the tree, written, and its image looked for from the written document,
// then by the Collada reader from yet another folder.
void WriteAndResolve(const PathCase& c, const fs::path& root) {
    Manager m;
    std::string error;
    fs::path output = c.output[0] == '/' ? root.string() + c.output : c.output;
    {
        InFolder in(root);
        FbxScene* scene = nullptr;
        if (c.input) {
            scene = Import(m.m, c.input, c.extract, error);
        } else {
            const std::string name = c.texture[0] == '/' ? root.string() + c.texture : c.texture;
            scene = TexturedPlane(m.m, name);
        }
        ASSERT_NE(scene, nullptr) << error;
        ASSERT_TRUE(Export(m.m, scene, output.string(), error)) << error;
        output = fs::absolute(output);
    }
    const std::vector<std::string> references = ImageReferences(output);
    ASSERT_EQ(references.size(), 1u);
    const fs::path file = Resolve(output, references[0]);
    ASSERT_FALSE(file.empty()) << references[0];
    EXPECT_TRUE(fs::equivalent(file, root / c.image)) << references[0];

    InFolder in(root / "elsewhere");
    FbxReaderCollada reader(*m.m, 0);
    FbxScene* back = FbxScene::Create(m.m, "back");
    ASSERT_TRUE(reader.FileOpen(output.c_str()) && reader.Read(back)) << reader.GetStatus().GetErrorString();
    ASSERT_EQ(back->GetSrcObjectCount<FbxFileTexture>(), 1);
    const fs::path read = back->GetSrcObject<FbxFileTexture>(0)->GetFileName();
    EXPECT_EQ(Bytes(read), Bytes(root / c.image)) << read;
}

}  // namespace

// Scenes read from files opened by relative names, or holding textures
// named relative to the current folder, written into another folder: every
// image of the written document must name the texture's file.
TEST(ColladaTexturePaths, ImagesResolveFromTheWrittenDocument) {
    // The test's folder goes when the program ends; Blender's figures are
    // taken of a tree made where the environment says (see
    // data/collada/README.md).
    const char* keep = std::getenv("COLLADA_TEXTURE_PATHS_TREE");
    const fs::path root = keep && *keep ? fs::absolute(keep) : fs::path(testing::TempDir()) / "collada_texture_paths";
    fs::remove_all(root);
    for (const char* folder : {"src", "out", "elsewhere"}) fs::create_directories(root / folder);
    const std::string data = fs::absolute(CINDROVA_TEST_DATA).string();
    fs::copy_file(data + "/blender_texture_embedded.fbx", root / "src/textured.fbx");
    fs::copy_file(data + "/corpus/blender_anim_textured.dae", root / "src/anim_textured.dae");
    fs::copy_file(data + "/corpus/red.png", root / "src/red.png");
    // The FBX file's texture at its relative name beside a copy of it.
    fs::create_directories(root / "src/external/blender_texture_embedded.fbm");
    fs::copy_file(data + "/blender_texture_embedded.fbx", root / "src/external/textured.fbx");
    fs::copy_file(root / "src/red.png", root / "src/external/blender_texture_embedded.fbm/checker.png");
    fs::copy_file(root / "src/red.png", root / "src/red copy.png");
    fs::copy_file(root / "src/red.png", root / "c:red.png");
    // "link/.." is "src", where the link leads up from, not the root.
    fs::create_directories(root / "src/deep");
    fs::create_directory_symlink("src/deep", root / "link");
    const PathCase cases[] = {
        {"FBX with an embedded texture", "src/textured.fbx", true, nullptr, "out/from_fbx.dae",
         "src/textured.fbm/checker.png"},
        {"FBX whose texture lies beside it", "src/external/textured.fbx", false, nullptr, "out/from_fbx_beside.dae",
         "src/external/blender_texture_embedded.fbm/checker.png"},
        {"Blender's Collada file", "src/anim_textured.dae", false, nullptr, "out/from_dae.dae", "src/red.png"},
        {"a name relative to the current folder", nullptr, false, "src/red.png", "out/by hand.dae", "src/red.png"},
        {"the same written by an absolute name", nullptr, false, "./src/../src/red.png", "/out/by_absolute.dae",
         "src/red.png"},
        {"an absolute name with a space", nullptr, false, "/src/red copy.png", "out/absolute.dae", "src/red copy.png"},
        {"a name whose first part holds a colon", nullptr, false, "c:red.png", "colon.dae", "c:red.png"},
        {"a name that climbs out of a link", nullptr, false, "link/../red.png", "out/link.dae", "src/red.png"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAndResolve(c, root);
    }
}
