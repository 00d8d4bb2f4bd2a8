#pragma once
// The FBX 6 writer: a document (normally a scene) written as an FBX 6.1
// file (binary, ASCII or binary and encrypted; file version 6100) for the
// export versions "FBX201000", "FBX200900" and "FBX200611" (and the older
// strings the scene preparation knows): objects by name with
// "Properties60" blocks, node attributes inside their models, connections
// by name, takes with the animation channels of their models and the
// version 5 settings. "FBX200900v7" writes the same file with property
// templates and "Properties70" blocks.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fbxsdk/fileio/fbx/fbxconstraintlinks.h"
#include "fbxsdk/fileio/fbx/fbxlightangles.h"
#include "fbxsdk/fileio/fbx/fbxreferenceio.h"
#include "fbxsdk/fileio/fbxiopluginregistry.h"
#include "fbxsdk/fileio/fbxwriter.h"

namespace fbxsdk {

class FbxAnimCurve;
class FbxAnimCurveNode;
class FbxAnimLayer;
class FbxAnimStack;
class FbxBindingOperator;
class FbxBindingTable;
class FbxBoundary;
class FbxCache;
class FbxCamera;
class FbxCameraStereo;
class FbxCameraSwitcher;
class FbxCharacter;
class FbxCharacterLink;
class FbxCharacterPose;
class FbxCluster;
class FbxCollection;
class FbxConstraint;
class FbxDocumentInfo;
class FbxExporter;
class FbxFileTexture;
class FbxGeometry;
class FbxGeometryWeightedMap;
class FbxGlobalLightSettings;
class FbxGlobalSettings;
class FbxIOBinaryWriter;
class FbxImplementation;
class FbxLayerContainer;
class FbxLayeredTexture;
class FbxLayerElementTexture;
class FbxLight;
class FbxMesh;
class FbxNode;
class FbxNodeAttribute;
class FbxNurbs;
class FbxNurbsCurve;
class FbxNurbsSurface;
class FbxPatch;
class FbxPose;
class FbxShape;
class FbxSkeleton;
class FbxSkin;
class FbxSubDiv;
class FbxSurfaceMaterial;
class FbxThumbnail;
class FbxTrimNurbsSurface;
class FbxVertexCacheDeformer;
class FbxVideo;
class FbxWriterSections;

class FbxWriterFbx6 : public FbxWriter {
public:
    enum EFileMode { eASCII = 0, eBINARY = 1, eENCRYPTED = 2 };

    // The object types of the definitions section, with their counts.
    struct DefinitionsEntry {
        FbxString mName;
        FbxClassId mClassId;
        int mCount = 0;
        // Types without a writer of their own: the generic pass of the
        // objects section writes them.
        bool mGeneric = true;
    };
    class DefinitionsList {
    public:
        ~DefinitionsList();
        // Counts the object under the FBX type name of its class.
        void AddObject(const FbxObject& object);
        // Counts one object under the name (nothing for an empty name); a
        // new name gets an entry of its own, generic until marked.
        void AddType(const char* name, const FbxClassId& class_id);
        // Moves the first entry of that name to the index (to the end for a
        // negative index or one past the end); nothing without one.
        void MoveEntry(const char* name, int index);
        int GetCount() const { return (int)mEntries.size(); }
        DefinitionsEntry& GetEntry(int i) { return *mEntries[(size_t)i]; }
        const DefinitionsEntry& GetEntry(int i) const { return *mEntries[(size_t)i]; }
        int GetTotalCount() const { return mTotalCount; }

    private:
        std::vector<DefinitionsEntry*> mEntries;
        int mTotalCount = 0;
    };

    // Objects of sub-documents moved into the written document for one
    // write, with the document each came from and their names.
    class MovedObjectList {
    public:
        MovedObjectList() = default;
        ~MovedObjectList();
        MovedObjectList(const MovedObjectList&) = delete;
        MovedObjectList& operator=(const MovedObjectList&) = delete;
        void Add(FbxObject* object, FbxDocument* document, const FbxString& own_name, const FbxString& file_name);
        // Takes every record of the other list over; the other is left empty.
        void Append(MovedObjectList& other);
        // Forgets the records without destroying them.
        void Clear() { mRecords.clear(); }
        int GetCount() const { return (int)mRecords.size(); }
        FbxObject* GetObject(int i) const { return mRecords[(size_t)i]->mObject; }
        FbxDocument* GetDocument(int i) const { return mRecords[(size_t)i]->mDocument; }
        const FbxString& GetOwnName(int i) const { return mRecords[(size_t)i]->mOwnName; }
        const FbxString& GetFileName(int i) const { return mRecords[(size_t)i]->mFileName; }

    private:
        struct Record {
            FbxObject* mObject;
            FbxDocument* mDocument;
            FbxString mOwnName;
            FbxString mFileName;
        };
        std::vector<Record*> mRecords;
    };

    FbxWriterFbx6(FbxManager& manager, FbxExporter* exporter, int id, FbxStatus& status);
    // With the file mode given at once; without a status the writer keeps
    // its own.
    FbxWriterFbx6(FbxManager& manager, FbxExporter* exporter, int mode, int id, FbxStatus& status);
    FbxWriterFbx6(FbxManager& manager, FbxExporter* exporter, int mode, int id);
    ~FbxWriterFbx6() override;

    void SetFileMode(int mode) { mFileMode = mode; }
    int GetFileMode() const { return mFileMode; }

    bool CreateFileOnStream(FbxStream* stream, void* stream_data) override;
    bool CreateFile(const char* path);
    bool FileCreate(const char* path) override { return CreateFile(path); }
    // Writes into memory; the bytes are taken with TakeMemoryFile after
    // CloseFile.
    bool FileCreateInMemory();
    std::vector<uint8_t> TakeMemoryFile();
    // False with "File not opened" when nothing was created.
    bool CloseFile();
    bool FileClose() override { return CloseFile(); }
    bool IsFileOpen() override;
    // No options of its own.
    void GetWriteOptions() override {}
    bool Write(FbxDocument* document) override;
    // Readies the scene for the FBX 6 layout and puts it back afterwards.
    bool PrepareScene(FbxScene& scene);
    bool RestoreScene(FbxScene& scene);
    bool PreprocessScene(FbxScene& scene) override { return PrepareScene(scene); }
    bool PostprocessScene(FbxScene& scene) override { return RestoreScene(scene); }
    void SetProgressHandler(FbxProgress* progress) override;
    void SetEmbeddedFileCallback(FbxEmbeddedFileCallback* callback) override;
    bool SupportsStreams() const override { return true; }
    // The versions it is registered with, the older ones the scene
    // preparation knows and the "FBX200900v7" layout.
    bool IsKnownExportVersion(const std::string& version) const override;
    // The document write; into the record writer when one is given (left
    // open, no summary), else into the writer's own file.
    bool WriteSections(FbxDocument* document, FbxIOBinaryWriter* writer = nullptr);

    // What the last document write left: the moved objects of its
    // sub-documents and the reference names of its instances.
    const MovedObjectList* GetMovedObjectList() const { return mMovedObjects.get(); }
    const FbxReferenceNameTable* GetReferenceNameTable() const { return mReferenceNames.get(); }
    FbxScene* GetScene() const { return mScene; }
    bool UsesTemplates() const { return mTemplates; }
    bool UsesVersion7Layout() const { return mVersion7Layout; }

    // The definitions of a document: its objects counted by FBX type name,
    // models, materials, textures and videos first.
    void BuildDefinitionsList(FbxDocument* document, DefinitionsList& list);
    void MarkGenericTypes(DefinitionsList& list);
    // Moves the objects of the sub-documents into the document, named by
    // their document path, and puts them back.
    void FlattenDocuments(FbxDocument* document, MovedObjectList& list, bool top_level);
    void RestoreFlattenedDocuments(FbxDocument* document, MovedObjectList& list);

    // The sections, in the order the document write takes them.
    bool WriteDocumentDescription(FbxDocument* document);
    bool WriteDocumentReferences(FbxDocument* document);
    void WriteDefinitionsSection(FbxDocument* document, DefinitionsList& list);
    void WriteObjectsSection(FbxDocument* document, DefinitionsList& list);
    // The blocks of the document's sub-documents, at the head of the objects.
    void WriteDocuments(FbxDocument* document);
    void WriteDocument(FbxDocument* document);
    // The nodes as "Model" blocks: a scene's but for its root (unless asked
    // for), and every node of another document.
    bool WriteSceneModels(FbxScene& scene, bool include_root);
    bool WriteDocumentModels(FbxDocument* document);
    // The scene's bind and rest poses, in its pose order.
    bool WritePoses(FbxScene& scene);
    void WritePassword();
    // The takes section, as the document write asks for it.
    bool WriteTakes(FbxDocument* document);
    // The summary of a binary file's header extension (the header records of
    // a file laid out from memory come first: the summary is written while
    // the header is, from the same scene); false for a file that holds none.
    bool WriteSummary(FbxDocument* document, int media);
    // The scene information block (nothing without document information)
    // and a thumbnail inside another block (nothing without an image).
    void WriteSceneInfo(FbxDocumentInfo* info);
    bool WriteThumbnail(FbxThumbnail* thumbnail);
    // A thumbnail as an object of its own (false when it has no image or
    // the file leaves it out), and those of the document, each after the
    // thumbnails it references.
    bool WriteThumbnailObject(FbxThumbnail* thumbnail);
    bool WriteThumbnails(FbxDocument* document);
    // The document's selection nodes and selection sets, in source order.
    bool WriteSelectionNodes(FbxDocument* document);
    bool WriteSelectionSets(FbxDocument* document);
    // The "ShadowPlanes" block of the version 5 settings (nothing without
    // planes).
    void WriteShadowPlanes(FbxGlobalLightSettings& settings);
    // A take's time warps; false when the document is no scene or there is
    // no stack.
    bool WriteTimeWarps(FbxDocument* document, FbxAnimStack* stack);

    // Object tests the sections share.
    // The frame of every object block: the header field (left open for the
    // caller's sub-block; false and nothing written without a block name)
    // and the properties block, which advances the progress and, for a
    // model, carries the properties of the attribute written inside it.
    bool WriteObjectHeader(FbxObject* object, const char* block);
    void WriteObjectProperties(FbxObject* object);

    static bool IsNodeAttribute(const FbxObject* object);
    static bool IsSeparateGeometry(const FbxObject* object);
    static bool IsWrittenAsObject(const FbxObject* object);
    static int GetReferenceDepth(const FbxObject* object);
    // The first curve of some channel of the curve node has a key.
    static bool HasKeys(FbxAnimCurveNode* curve_node);
    // Some property of the object has a curve node with keys in the layer
    // (none is made).
    static bool IsAnimatedInLayer(FbxObject* object, FbxAnimLayer* layer);

    // Scene preparation pieces.
    // Marks the property not savable, remembering it for the restoration;
    // nothing when it is not savable already.
    void HideProperty(FbxObject* object, FbxProperty property);
    void HideNewCharacterProperties(FbxScene& scene);
    void SetLegacyPropertyFlags(FbxScene& scene, bool hide, int version);
    static bool IsCharacterLeafRollNodeName(const char* name);
    // Blend-shape channel weights as the geometry's shape properties, and
    // the properties taken away again.
    void ConvertBlendShapeChannels(FbxScene& scene);
    void RemoveBlendShapeChannelProperties(FbxScene& scene);

protected:
    // A plug-in's parameters: its object's properties block.
    void WritePluginParameters(FbxObject& parameters) override;

    // Models, node attributes and the bodies of shapes, skins, skeletons,
    // subdivisions, trimmed surfaces and vertex cache deformers.
    // A node's "Model" block, in its steps (nothing for a node that is not
    // savable); the attribute it holds goes into it with the node as the
    // current node.
    bool WriteModel(FbxNode& node);
    void WriteModelHeader(FbxNode& node);
    void WriteModelBody(FbxNode& node);
    void WriteModelVersion();
    void WriteModelProperties(FbxNode& node);
    void WriteModelTakeFlags();
    void WriteModelShading(FbxNode& node);
    void WriteModelCulling(FbxNode& node);
    void WriteModelEnd();
    // An attribute's fields in the open block (always true); a null one
    // writes the null body alone.
    bool WriteNodeAttribute(FbxNodeAttribute* attribute);
    // The document's attributes that are blocks of their own: those without
    // a node, separate geometry and the geometry of a subdivision's node.
    void WriteNodeAttributes(FbxDocument* document);
    void WriteTypeFlags(FbxObject* object);
    void WriteNull(FbxNodeAttribute* attribute);
    void WriteMarker(FbxNode* node);
    void WriteLight(FbxLight& light);
    bool WriteCamera(FbxCamera& camera);
    bool WriteCameraStereo(FbxCameraStereo& stereo);
    bool WriteCameraSwitcher(FbxCameraSwitcher& switcher);
    // False (nothing written) for a boundary without curves.
    bool WriteBoundary(FbxBoundary& boundary);
    // A blend-shape target inside its base's geometry: the control points
    // where it differs from the base, with the differences of their
    // positions and (for a mesh base with normals) of their normals.
    bool WriteShape(FbxShape& shape, const FbxString& name, FbxGeometry& base);
    bool WriteSkeleton(FbxSkeleton& skeleton);
    bool WriteSubdiv(FbxSubDiv& subdiv);
    // False (nothing written) for a surface with nothing to trim.
    bool WriteTrimNurbsSurface(FbxTrimNurbsSurface& surface);
    bool WriteSkin(FbxSkin& skin);
    bool WriteVertexCacheDeformer(FbxVertexCacheDeformer& deformer);

public:
    // Layers, layer elements, meshes, NURBS and patches.
    // The typed index of every layer element a geometry's write has written,
    // which its "Layer" blocks name.
    using LayerElementIndexTable = std::map<const void*, int>;
    // The layer run of a geometry: its version, its elements (the per-vertex
    // kinds of meshes only), its "Layer" blocks and its blend-shape targets.
    bool WriteGeometry(FbxLayerContainer& geometry);
    // One kind of element of every layer that holds one; each written is
    // recorded in the table under its typed index, its place among the
    // elements of that kind (of that channel) written.
    bool WriteLayerElementNormals(FbxLayerContainer& geometry, LayerElementIndexTable& table);
    bool WriteLayerElementBinormals(FbxLayerContainer& geometry, LayerElementIndexTable& table);
    bool WriteLayerElementTangents(FbxLayerContainer& geometry, LayerElementIndexTable& table);
    bool WriteLayerElementPolygonGroups(FbxLayerContainer& geometry, LayerElementIndexTable& table);
    bool WriteLayerElementColors(FbxLayerContainer& geometry, LayerElementIndexTable& table);
    // The UVs of every texture channel, diffuse first, then of one channel.
    bool WriteLayerElementUVs(FbxLayerContainer& geometry, LayerElementIndexTable& table);
    bool WriteLayerElementUVsOfType(FbxLayerContainer& geometry, LayerElementIndexTable& table, int channel);
    bool WriteLayerElementSmoothing(FbxLayerContainer& geometry, LayerElementIndexTable& table);
    bool WriteLayerElementUserData(FbxLayerContainer& geometry, LayerElementIndexTable& table);
    bool WriteLayerElementVisibility(FbxLayerContainer& geometry, LayerElementIndexTable& table);
    bool WriteLayerElementEdgeCreases(FbxLayerContainer& geometry, LayerElementIndexTable& table);
    bool WriteLayerElementVertexCreases(FbxLayerContainer& geometry, LayerElementIndexTable& table);
    bool WriteLayerElementHoles(FbxLayerContainer& geometry, LayerElementIndexTable& table);
    // Materials and the texture elements of every channel, then of one
    // channel. False (nothing written) without a node to take the materials
    // and textures from: the model being written, else the geometry's first.
    bool WriteLayerElementMaterials(FbxLayerContainer& geometry, LayerElementIndexTable& table);
    bool WriteLayerElementTextures(FbxLayerContainer& geometry, LayerElementIndexTable& table);
    bool WriteLayerElementTexturesOfType(FbxLayerContainer& geometry, LayerElementIndexTable& table, int channel);
    bool WriteLayers(FbxLayerContainer& geometry, LayerElementIndexTable& table);
    // The surfaces' fields, into the open block; nothing for one without
    // control points.
    bool WriteMesh(FbxMesh& mesh);
    bool WriteMeshSmoothness(FbxMesh& mesh);
    bool WriteMeshVertices(FbxMesh& mesh);
    bool WriteMeshPolygonVertexIndex(FbxMesh& mesh);
    bool WriteMeshEdges(FbxMesh& mesh);
    bool WriteNurbs(FbxNurbs& nurbs);
    bool WriteNurbsCurve(FbxNurbsCurve& curve);
    bool WriteNurbsSurface(FbxNurbsSurface& surface);
    bool WritePatch(FbxPatch& patch);
    bool WritePatchType(int type);
    // The body of a mesh, NURBS, NURBS curve, NURBS surface or patch; false
    // for another kind.
    bool WriteGeometryBody(FbxNodeAttribute& attribute);
    // The version being written knows smoothing only as flags of edges.
    bool WritesEdgeSmoothingOnly() const;

    // Global and render settings, takes and connections.
    // The "GlobalSettings" object block, and the blocks of the "Version5"
    // section: ambient light, fog and shadow planes; time settings; the
    // renderer's default camera.
    void WriteGlobalSettings(FbxGlobalSettings& settings);
    void WriteSceneRenderSettings(FbxScene& scene);
    void WriteAmbientRenderSettings(FbxScene& scene);
    void WriteFogOptions(FbxScene& scene);
    void WriteTimeSettings(FbxScene& scene);
    void WriteRendererSetting(FbxScene& scene);
    // One take per animation stack (but "Default" and the unselected ones),
    // with the channels of the stack's first layer; false without a scene,
    // or when a stack has no layer (its take is written without channels).
    bool WriteTakesSection(FbxDocument* document);
    // A "Model" block per node the layer animates (itself or its attribute).
    bool WriteModelsAnimation(FbxScene& scene, FbxAnimLayer* layer);
    // The object's channels in the layer: "Transform" with the animated
    // ones of translation, rotation and scaling, then one per other
    // animated property.
    bool WriteAnimationChannels(FbxObject* object, FbxAnimLayer* layer);
    // The links between the objects the file holds, the root node named
    // "Scene"; those of each object are the ones it is the destination of.
    void WriteConnectionsSection(FbxDocument* document);
    void WriteObjectConnections(FbxDocument* document, FbxObject* object);
    // One "Connect" record each; false when there is nothing to link.
    bool WriteConnectionOO(FbxObject* source, FbxObject* destination);
    bool WriteConnectionPP(const FbxProperty& source, const FbxProperty& destination);
    bool WriteConnectionPO(const FbxProperty& source, FbxObject* destination);
    bool WriteConnectionOP(FbxDocument* document, FbxObject* source, const FbxProperty& destination);
    bool WriteConnectionOD(FbxDocument* document, FbxObject* object, FbxDocument* owner);

public:
    // The texture conversion of the older versions: the materials' textures
    // into the geometry's texture elements for the write, and back onto
    // their materials after it.
    struct MaterialTexture {
        FbxProperty property;
        FbxObject* texture;
    };
    void ConvertMaterialTextures(FbxScene& scene);
    void RestoreMaterialTextures();
    // The texture an element's index array names at the item: its position
    // among the object's textures, -1 when it is none of them (or the index
    // is outside the arrays).
    static int GetTextureIndex(FbxObject* object, FbxLayerElementTexture* element, int item);

    // --- characters, constraints, shading objects, deformers and the smaller
    // object blocks of the objects section ---
    // Characters and other constraints, character poses and control-set
    // plugs. A character's block holds its links: the single ones, then
    // those of each body part group.
    bool WriteConstraints(FbxDocument* document);
    bool WriteConstraint(FbxConstraint& constraint, FbxScene* scene);
    void WriteCharacterLinkGroup(FbxCharacter& character, int group, FbxScene* scene);
    void WriteCharacterLink(FbxCharacter& character, int node_id, FbxScene* scene);
    void WriteCharacterLinkRotationSpace(const FbxCharacterLink& link);
    bool WriteCharacterPoses(FbxDocument* document);
    // The pose's own scene in the FBX 5 layout, into this file.
    bool WriteCharacterPoseScene(FbxCharacterPose& pose);
    bool WriteControlSetPlugs(FbxDocument* document);

    // The document's sources of the class (derived classes too), each after
    // the objects it references.
    static std::vector<FbxObject*> GetSourcesByReferenceDepth(FbxDocument* document, const FbxClassId& class_id);
    template <class T> static std::vector<T*> GetSourcesByReferenceDepth(FbxDocument* document) {
        std::vector<T*> objects;
        for (FbxObject* object : GetSourcesByReferenceDepth(document, T::ClassId))
            objects.push_back(FbxCast<T>(object));
        return objects;
    }
    // The smaller object blocks, each loop over the document's objects of
    // one class; materials and implementations after those they reference.
    bool WriteGenericNodes(FbxDocument* document);
    // A template file that cannot be read leaves its "Content" field empty,
    // so that the others keep their places.
    bool WriteContainers(FbxDocument* document);
    bool WriteCaches(FbxDocument* document);
    bool WriteCache(FbxCache& cache);
    // Only objects of the plain collection class, not of those derived.
    bool WriteCollections(FbxDocument* document);
    bool WriteCollection(FbxCollection& collection);
    bool WriteImplementations(FbxDocument* document);
    bool WriteImplementation(FbxImplementation& implementation);
    bool WriteMaterials(FbxDocument* document);
    bool WriteBindingTables(FbxDocument* document);
    // False when a file it names could not be embedded.
    bool WriteBindingTable(FbxBindingTable& table);
    bool WriteBindingOperators(FbxDocument* document);
    bool WriteBindingOperator(FbxBindingOperator& binding_operator);
    // Layered textures are written among the file textures, by
    // WriteTextures.
    bool WriteLayeredTexture(FbxLayeredTexture& texture);
    bool WriteGeometryWeightedMaps(FbxDocument* document);
    bool WriteGeometryWeightedMap(FbxGeometryWeightedMap& map);
    // Skins, then clusters, then vertex-cache deformers.
    bool WriteDeformers(FbxDocument* document);
    bool WriteCluster(FbxCluster& cluster);
    // A pose block's body after its properties.
    void WritePoseNodes(FbxPose& pose);

    // Materials, file textures and videos. An object that references another
    // of its kind writes only what differs from that one.
    bool WriteMaterial(FbxSurfaceMaterial& material);
    // File and layered textures, after those they reference.
    bool WriteTextures(FbxDocument* document);
    bool WriteTexture(FbxFileTexture& texture);
    bool WriteVideos(FbxDocument* document);
    // The body of a video's block, its file name given; false when its file
    // was to be embedded and could not be.
    bool WriteVideo(FbxVideo& video, const FbxString& file_name, bool embed);

private:
    // The blocks of the objects section that this writer writes itself,
    // kind by kind in the section's order (a scene's, or another
    // document's); each kind's loop runs once per write.
    void WriteObjectBlocks(FbxDocument* document);
    void WriteOwnKind(int kind, FbxDocument* document);
    bool GetOption(const char* path, bool default_value);
    // The output file's folder joined with a relative path (the path as
    // given without an output file), and a path relative to that folder
    // (empty without an output file or a path).
    FbxString GetFullFilePath(const char* relative);
    FbxString GetRelativeFilePath(const char* path);
    // A block of a version and the properties.
    bool WriteVersionBlock(FbxObject& object, const char* block);
    // The kinds of the objects section written so far in this write.
    std::vector<int> mOwnKindsWritten;

private:
    bool CreateFileHeader();
    // A non-zero status code after a section becomes "Out of disk space".
    bool CheckSection();
    void FlattenDocuments(FbxDocument* document, MovedObjectList& list, bool top_level,
                          std::vector<FbxDocument*>& path);
    void EncodeNames(FbxScene& scene);
    void NameUnnamedObjects(FbxScene& scene);

    FbxScene* mScene = nullptr;
    // The model whose attribute is being written, if any.
    FbxNode* mCurrentNode = nullptr;
    std::unique_ptr<FbxWriterSections> mRecords;
    FbxExporter* mExporter;
    std::unique_ptr<MovedObjectList> mMovedObjects;
    std::unique_ptr<FbxReferenceNameTable> mReferenceNames;
    bool mTemplates = false;
    bool mVersion7Layout = false;
    int mFileMode = eBINARY;
    struct HiddenProperty {
        FbxObject* mObject;
        FbxString mName;
    };
    std::vector<HiddenProperty> mHiddenProperties;
    FbxProgress* mProgress = nullptr;
    bool mProgressPaused = true;
    FbxIOSettings mOwnSettings;
    // What the preparation changed and the restoration gives back.
    std::vector<std::pair<FbxObject*, unsigned>> mSavedFlags;
    std::vector<std::pair<FbxObject*, FbxString>> mRenamed;
    std::vector<FbxObject*> mUnsaved;
    // Moved objects the written document held already.
    std::vector<FbxObject*> mSharedObjects;
    std::vector<FbxTurnedConstraintLink> mTurnedLinks;
    // The shape properties of the blend-shape conversion: made by it, or
    // the geometry's own with the value it had.
    struct ShapeProperty {
        FbxGeometry* geometry;
        FbxString name;
        bool made;
        double value;
        bool curve_made;
    };
    std::vector<ShapeProperty> mShapeProperties;
    FbxLegacyLightAngles mLightAngles;
    // Area lights written as point lights.
    std::vector<FbxLight*> mChangedLights;
    // A character's version and its four rolls as they were before the
    // write (going to the older form and back is not exact).
    struct CharacterRolls {
        FbxCharacter* character;
        int version;
        struct Roll {
            FbxProperty property;
            double value;
            std::vector<std::pair<FbxAnimCurveNode*, double>> nodes;
            std::vector<std::pair<FbxAnimCurve*, std::vector<float>>> curves;
        };
        std::vector<Roll> rolls;
        static CharacterRolls Take(FbxCharacter& character);
        void GiveBack() const;
    };
    std::vector<CharacterRolls> mCharacterRolls;

    // The settings, takes and connections sections' own pieces.
    void WriteTakesComment(const char* title, bool blank_after);
    // A connection end's name: prefixed, the written document named as the
    // root is.
    std::string GetConnectionName(const FbxObject* object) const;
    // An object the file holds a block of (or the root, or the document).
    bool IsFileObject(const FbxObject* object);
    // ... or an attribute written inside its model's block.
    bool IsConnectionEnd(const FbxObject* object);
    // The model whose block holds the attribute, if it is written so.
    FbxNode* GetConnectionModel(const FbxObject* object);
    bool IsMovedObject(const FbxObject* object) const;
    void WriteConnectionRecord(const char* form, const FbxObject* source, const FbxObject* destination,
                               const std::vector<std::string>& values);
    // The document whose connections are being written.
    FbxDocument* mConnectionsDocument = nullptr;

    // The textures the conversion took off the materials.
    std::vector<MaterialTexture> mMaterialTextures;
};

// Registers the FBX 6 writers (binary, ASCII, encrypted) after the others.
void FbxRegisterFbx6Writer(FbxIOPluginRegistry& registry);

}  // namespace fbxsdk
