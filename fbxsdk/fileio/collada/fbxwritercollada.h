#pragma once
// The Collada writer: a scene written as a COLLADA 1.4.1 document (".dae"):
// the asset with its axis system and unit, the node hierarchy with its
// transforms (FBX's transform stack as sid'ed elements, or one matrix),
// cameras, lights, meshes with their normals, UVs and colours in one
// primitive per material, phong and lambert effects with their image
// textures, skins and morphs as controllers, and the curves of the nodes'
// translation, rotation and scaling as animation channels.
#include <libxml/tree.h>

#include <map>
#include <string>
#include <vector>

#include "fbxsdk/fileio/fbxiopluginregistry.h"
#include "fbxsdk/fileio/fbxrenaming.h"
#include "fbxsdk/fileio/fbxwriter.h"
#include "fbxsdk/scene/fbxlayer.h"

namespace fbxsdk {

class FbxAnimCurve;
class FbxAnimLayer;
class FbxAnimStack;
class FbxCamera;
class FbxFileTexture;
class FbxGeometry;
class FbxLight;
class FbxMesh;
class FbxScene;
class FbxShape;
class FbxSurfaceMaterial;

// What one write holds: the file, the options, the scene and its
// animation stack, and the libraries made so far (each placed in the
// document once the scene is written).
struct FbxWriterColladaState {
    FbxManager& manager;
    FbxStatus& status;
    std::string path;
    bool open = false;
    bool triangulate = true, single_matrix = true;
    double sampling_period = 1.0 / 30.0;
    std::vector<std::string> messages;
    FbxScene* scene = nullptr;
    FbxAnimStack* anim_stack = nullptr;
    FbxAnimLayer* layer = nullptr;
    xmlNode* root = nullptr;
    xmlNode *images = nullptr, *materials = nullptr, *effects = nullptr, *geometries = nullptr, *controllers = nullptr,
            *animations = nullptr, *lights = nullptr, *cameras = nullptr, *visual_scenes = nullptr;
    bool ok = true;
    bool attribute_skipped = false;  // the last node's camera or light was not written

    // Morph targets to write as geometries once the nodes are written.
    struct PendingGeometry {
        std::string id, name;
        FbxMesh* mesh;
    };
    std::vector<PendingGeometry> pending_geometries;
    FbxRenamingStrategyCollada renaming;
    std::map<const FbxObject*, std::string> encoded;

    FbxWriterColladaState(FbxManager& m, FbxStatus& s) : manager(m), status(s) {}
};

class FbxWriterCollada : public FbxWriter, private FbxWriterColladaState {
public:
    FbxWriterCollada(FbxManager& manager, int id, FbxStatus& status);
    FbxWriterCollada(FbxManager& manager, int id);
    ~FbxWriterCollada() override;

    bool FileCreate(const char* path) override;
    bool FileClose() override;
    bool IsFileOpen() override;
    bool Write(FbxDocument* document) override;
    // Whether an animatable property of the object has a keyed curve, in
    // any stack or layer.
    static bool IsObjectAnimated(FbxObject* object);
    // Encodes the scene's names, prepares the pivots, moves the materials'
    // textures onto the meshes' texture layer elements, picks the stack to
    // write and names an unnamed scene. Write runs it on its own copy of
    // the scene, so the post-process has nothing to undo.
    bool PreprocessScene(FbxScene& scene) override;
    bool PostprocessScene(FbxScene& scene) override;
    // Both pivot sets of every node under the root active, and a quarter
    // turn more in the source post-rotation of cameras (about Y) and spot
    // and directional lights (about X), which Collada aims down -Z.
    static void PrepareNodePivots(FbxNode* root);
    // The problems that did not end the write, "ERROR: " or "Warning: "
    // first, in the order met.
    const std::vector<std::string>& GetMessages() const;

private:
    // The steps of a write, in the order the document is built.
    void Error(const std::string& m);
    void Warning(const std::string& m);
    xmlNode* Library(xmlNode*& library, const char* name);
    std::string Name(const FbxObject* object);
    std::string NodeId(FbxNode* node);
    // ---- document ------------------------------------------------------
    bool WriteScene(FbxScene* s);
    // The stack the scene names active, else its current one, else its
    // first; a scene without any gets an empty "dummy" stack, so that every
    // animation query has a layer to look at.
    void PickAnimation();
    // An unnamed scene is named after the file it came from, else "dummy".
    std::string SceneNameFromFile();
    xmlNode* ExportAsset();
    xmlNode* ExportVisualScene();
    // The scene's frame rate and timeline, as the reader takes them back.
    void ExportFrameRateExtra(xmlNode* extra);
    void ExportTimeRangeExtra(xmlNode* extra);
    void ExportAmbientLight(xmlNode* vs);
    // ---- nodes -------------------------------------------------------------
    void ExportNodeRecursive(xmlNode* parent, FbxNode* node, int depth);
    xmlNode* ExportNode(xmlNode* parent, FbxNode* node);
    static int ClusterCount(FbxGeometry* g);
    bool ExportNodeAttribute(xmlNode* target, xmlNode* node_element, FbxNode* node);
    void ExportTransform(xmlNode* e, FbxNode* node);
    // Whether a channel of the property has keys in the written layer.
    bool Animated(FbxProperty p);
    bool IsTranslationAnimated(FbxNode* node);
    bool IsRotationAnimated(FbxNode* node);
    // Whether the rotation's curve of one axis (0 X, 1 Y, 2 Z) has keys.
    bool IsRotationChannelAnimated(FbxNode* node, int channel);
    bool IsScalingAnimated(FbxNode* node);
    // ---- cameras and lights -------------------------------------------------
    std::string CameraId(FbxNode* node, FbxCamera* camera);
    std::string LightId(FbxNode* node, FbxLight* light);
    // The camera's element in the cameras library, one for each node; "" when the
    // camera cannot be written.
    std::string CreateCameraElement(FbxNode* node, FbxCamera* camera);
    // The light's element in the lights library, one for each node; "" for a light
    // Collada has no form for (area and volume lights).
    std::string CreateLightElement(FbxNode* node, FbxLight* light);
    // ---- geometry ------------------------------------------------------------
    std::string ExportNodeGeometry(FbxNode* node, FbxMesh* mesh);
    bool ExportMesh(FbxNode* node, FbxMesh* mesh, xmlNode* mesh_element, const std::string& base);
    xmlNode* ExportPositionSource(xmlNode* mesh_element, FbxMesh* mesh, const std::string& base);
    void ExportLayerSources(xmlNode* mesh_element, FbxMesh* mesh, const std::string& base);
    xmlNode* ExportNormalSource(xmlNode* mesh_element, FbxMesh* mesh, const std::string& base, int layer);
    xmlNode* ExportUVSource(xmlNode* mesh_element, FbxMesh* mesh, const std::string& base, int layer);
    xmlNode* ExportVertexColorSource(xmlNode* mesh_element, FbxMesh* mesh, const std::string& base, int layer);
    xmlNode* ExportVertices(xmlNode* mesh_element, FbxMesh* mesh, const std::string& base);
    bool InsertLibraries(xmlNode* asset);
    bool ExportPendingGeometries();
    xmlNode* ExportMeshGeometry(FbxMesh* mesh, const std::string& id, const std::string& name);
    static void CopyMesh(FbxMesh* destination, FbxMesh* source);
    static void SetTargetPoints(FbxMesh* target, FbxShape* shape);
    // One value per polygon vertex of a layer element, as an index into its
    // direct array; -1 when the element cannot say.
    static int ElementIndex(FbxLayerElement* e, FbxLayerElementArrayTemplate<int>& indices, int cp, int k, int polygon);
    bool ExportPolygons(xmlNode* m, FbxMesh* mesh, const std::string& material, int material_index,
                        const std::string& base, bool by_material);
    // ---- materials -------------------------------------------------------------
    std::string ExportImage(FbxFileTexture* texture);
    // The material and its effect, once per name; a CGFX material's
    // instance sets the shader's parameters from the material's
    // properties.
    xmlNode* ExportMaterial(FbxSurfaceMaterial* material);
    // The value element of a shader parameter: a texture's surface, or the
    // property's value by its type (other types leave the parent empty).
    void ExportParamValue(FbxProperty property, xmlNode* parent);
    // A texture in an effect: its image through a surface and a sampler
    // parameter (declared before the technique once), and the <texture>
    // with the texture's wrapping and blending.
    xmlNode* ExportTextureElement(xmlNode* technique, FbxFileTexture* texture, const std::string& image, int layer);
    xmlNode* ExportEffect(FbxSurfaceMaterial* material, const std::string& id);
    // "constant", "blinn" or otherwise phong shading from the properties a
    // material of no shading class holds: colours and numbers found by
    // name and type.
    void ExportModelShading(xmlNode* technique, FbxSurfaceMaterial* material, const std::string& model);
    // The channel names of the texture layer elements, in the order a
    // layer's textures are written.
    static const char* GetChannelName(int index);
    // Textures the mesh's layers hold (rather than its materials' colours):
    // each goes onto the channel of the materials its polygons use, or of a
    // material made for it when it ignores the model's materials.
    bool ExportMeshTextures(FbxMesh* mesh);
    std::vector<std::string> DefaultMaterialNames(FbxMesh* mesh);
    // Whether a property of one of the node's materials holds the texture.
    static bool OnNodeMaterial(FbxNode* node, FbxFileTexture* texture);
    // The node's material a polygon's material index names.
    static FbxSurfaceMaterial* NodeMaterial(FbxNode* node, FbxLayerElementMaterial* me, int polygon);
    // The plain material made for a texture that ignores the model's
    // materials, connected to the node.
    FbxSurfaceMaterial* TextureMaterial(FbxNode* node, const std::string& name);
    bool ExportTexture(xmlNode* material, FbxFileTexture* texture, const std::string& image, int layer_index,
                       int channel);
    // ---- controllers -------------------------------------------------------
    bool ExportSkin(FbxNode* node, FbxMesh* mesh, const std::string& geometry_id);
    bool ExportMorph(FbxNode* node, FbxMesh* mesh, const std::string& geometry_id);
    // ---- animation ---------------------------------------------------------
    void ExportAnimations(FbxNode* node);
    // The node's local matrix sampled at the frame rate over its animation
    // interval, as one matrix channel in the node's <animation>.
    void ExportMatrixAnimation(FbxNode* node, xmlNode* animation);
    std::vector<FbxAMatrix> EvaluatedLocal(FbxNode* node, const std::vector<double>& times);
    // A focal-length curve as the field of view it gives the camera, key by
    // key; user tangents are carried through the same mapping over the span
    // the tangent covers.
    static void ConvertFocalLengthCurve(FbxAnimCurve* destination, FbxAnimCurve* source, FbxCamera* camera);
    // One property's curve as an animation of its own in the node's: times,
    // values, slope tangents and interpolations. Morph weights and
    // percentages are written as fractions; a morph weight's target is
    // entry `morph_index` of the weights source, addressed through the
    // morph controller ("<controller id>/<source id>(<index>)").
    void ExportPropertyAnimation(xmlNode* parent, FbxAnimCurve* c, const std::string& target,
                                 const std::string& component, bool morph, bool percent = false, bool attribute = false,
                                 const std::string& element = "", int morph_index = 0);
    // The node's curves in the stack written: the matrix or transform
    // channels and the property animations in its <animation>.
    void ExportNodeAnimation(FbxNode* node, xmlNode* animation);
};

// Registers the Collada writer (".dae") in a registry; once per registry.
void FbxRegisterColladaWriter(FbxIOPluginRegistry& registry);

}  // namespace fbxsdk
