#pragma once
// Acclaim ASF skeletons and AMC motions: the skeleton of bones (direction,
// length, local axes, channels and limits), its file, the motion file of
// per-frame channel values, and the reader and writer plug-ins of both. The
// skeleton read or written with an ASF file is kept with the IO settings,
// where the AMC plug-in that follows finds it.
#include <memory>
#include <string>
#include <vector>

#include "fbxsdk/fileio/motion/fbxbvh.h"
#include "fbxsdk/fileio/motion/fbxmotionplugin.h"

namespace fbxsdk {

enum FbxAsfChannel { eAsfTx, eAsfTy, eAsfTz, eAsfRz, eAsfRy, eAsfRx };

// Bone names of both files hold this many characters; longer words are cut.
constexpr int kAcclaimNameLength = 50;

struct FbxAsfBone {
    std::string name;
    std::vector<int> channels;
    double limits[6][2] = {};
    bool limitActive[6][2] = {};
    int rotationOrder = 0;
    FbxVector4 axis, offset, direction;
    double length = 0;
    FbxAsfBone* parent = nullptr;
    std::vector<std::unique_ptr<FbxAsfBone>> children;
    FbxAMatrix C, Cinv, parentC, parentCinv;
    FbxVector4 parentOffset, rotationOffset;
    // The bone relative to its parent frame when it does not move: what the
    // node's own transform holds when the base is not in its pivots.
    FbxVector4 baseTranslation, baseRotation;
    // Export: the linked node's pivots and its curve nodes in the current
    // stack's first layer (null when not animated there).
    FbxVector4 preRotation, postRotation;
    FbxAnimCurveNode* translationCurveNode = nullptr;
    FbxAnimCurveNode* rotationCurveNode = nullptr;
    FbxAnimCurveNode* scalingCurveNode = nullptr;
    bool unlimited = false;
    FbxNode* node = nullptr;
    FbxScene* scene = nullptr;
    // Curves of a motion being read, x, y, z; handed to the nodes' channels.
    FbxAnimCurve* translationCurves[3] = {};
    FbxAnimCurve* rotationCurves[3] = {};

    FbxAsfBone* Find(const std::string& bone);
    bool HasTranslation() const;
    bool HasRotation() const;
    FbxAsfBone* AddChild(std::unique_ptr<FbxAsfBone> child);
    std::unique_ptr<FbxAsfBone> RemoveChild(FbxAsfBone* child);
    FbxAsfBone* GetChild(int i) const;

    // The rotation order of a channel list, from its last two rotation
    // channels, and the three rotation channels of an order.
    static int GetRotationOrderFromChannels(const std::vector<int>& channels);
    static void SetRotationChannels(int order, int out[3]);

    // After a read: where each bone starts and its base transform (zero
    // where the base goes into the node's pivots).
    void ComputeBaseTransforms(bool baseTInOffset, bool baseRInPreRotation);
    // Bones without channels leave the tree; their children join the parent.
    void RemoveDummyChildren(bool baseTInOffset, bool baseRInPreRotation);

    // Import: a limb node per bone (and "_End" below leaves of length), or
    // the bone's curves on the nodes of an earlier import.
    void SetScene(FbxScene* scene);
    FbxNode* CreateNode(FbxScene* scene, const char* stackName, bool limits, bool baseTInOffset,
                        bool baseRInPreRotation);
    void MergeIntoNode(FbxScene* scene, FbxNode* parentNode, const char* stackName, bool limits, bool baseTInOffset,
                       bool baseRInPreRotation);
    void ConnectCurves(FbxNode* node, const char* stackName);
    void SetNodePivots(FbxNode* node, bool baseTInOffset, bool baseRInPreRotation);
    void SetNodeLimits(FbxNode* node, bool translation, bool rotation);
    // A motion's curves over the whole tree: made, keyed per frame line,
    // cleaned after the read, and destroyed when they go nowhere.
    void CreateCurves(FbxScene* scene);
    void SetKeys(const double values[6], FbxTime time, double translationScale, double rotationScale,
                 bool baseTInOffset, bool baseRInPreRotation);
    void FilterCurves();
    void ReleaseCurves();

    // Export: links the bone to the node it is written from.
    void LinkNode(FbxNode* node);
    void RemoveStaticLeaves();
};

// The same as the bone's static members.
int FbxAsfRotationOrderFromChannels(const std::vector<int>& channels);
void FbxAsfRotationChannels(int order, int out[3]);

struct FbxAsfSkeleton {
    std::string name;
    double massUnit = 1.0, lengthUnit = 1.0, angleUnit = 1.0;
    std::unique_ptr<FbxAsfBone> root;

    // Destroys the bone tree; the skeleton is empty afterwards.
    void Destroy() { root.reset(); }

    FbxNode* CreateNodes(FbxScene* scene, const char* stackName, bool limits, bool baseTInOffset,
                         bool baseRInPreRotation);
    // Below parentNode: the nodes of an earlier import get this read's
    // curves; a skeleton not found there gets new nodes.
    void MergeIntoScene(FbxScene* scene, FbxNode* parentNode, const char* stackName, bool limits, bool baseTInOffset,
                        bool baseRInPreRotation);

    // Export: the skeleton of a scene's joint tree ("root" for its top
    // node, a "Dummy" bone before each child of a joint whose children start
    // apart), and the bones linked again to the nodes of a scene.
    bool BuildFromNode(FbxNode* rootNode, bool translationChannels, const FbxVector4& scale, bool writeDefault);
    std::unique_ptr<FbxAsfBone> CreateRootBone(FbxNode* rootNode);
    void BuildBones(FbxNode* node, FbxAsfBone& bone, bool translationChannels, const FbxVector4& scale,
                    bool writeDefault);
    void SetBoneGeometry(FbxAsfBone& bone, const FbxVector4& T, const FbxVector4& R, const FbxVector4& S) const;
    bool LinkNodes(FbxNode* rootNode);
    void LinkBones(FbxAsfBone& bone, FbxNode* below);
};

// The skeleton kept with IO settings from an ASF read or write for the AMC
// read or write that follows; null when none.
std::shared_ptr<FbxAsfSkeleton> FbxGetAsfSkeleton(const FbxIOSettings* settings);
void FbxSetAsfSkeleton(const FbxIOSettings* settings, std::shared_ptr<FbxAsfSkeleton> skeleton);

class FbxAsfFile : public FbxMotionTextFile {
public:
    explicit FbxAsfFile(bool reportMessages = false);
    void SetIOSettings(FbxIOSettings* settings) { ioSettings_ = settings; }
    bool Read(FbxAsfSkeleton& skeleton, bool remove_dummy_bones, bool base_t_in_offset, bool base_r_in_prerotation);
    void Write(const FbxAsfSkeleton& skeleton);

private:
    bool ReadVersion();
    bool ReadName(FbxAsfSkeleton& skeleton);
    bool ReadUnits(FbxAsfSkeleton& skeleton);
    bool ReadDocumentation();
    bool ReadRoot(FbxAsfSkeleton& skeleton);
    bool ReadBoneData(FbxAsfSkeleton& skeleton);
    bool ReadBone(FbxAsfSkeleton& skeleton);
    bool ReadChannels(FbxAsfBone& bone, bool bone_table);
    bool ReadLimits(FbxAsfBone& bone);
    bool ReadHierarchy(FbxAsfSkeleton& skeleton);
    bool ReadSkin();
    bool SkipSection();
    bool AtSection();
    FbxIOSettings* ioSettings_ = nullptr;
    FbxAsfSkeleton* skeleton_ = nullptr;
    FbxMotionKeyword top_[10], bone_[10];
};

class FbxAmcFile : public FbxMotionTextFile {
public:
    explicit FbxAmcFile(bool reportMessages = false);
    void SetIOSettings(FbxIOSettings* settings) { ioSettings_ = settings; }
    // Pre-reads the frame rate, range and count into the import options.
    bool ReadHeader();
    // The frames into curves of the skeleton's bones, cleaned afterwards
    // whatever the outcome.
    bool Read(FbxScene* scene, FbxAsfSkeleton& skeleton, bool base_t_in_offset, bool base_r_in_prerotation);
    bool ReadFrame(FbxAsfSkeleton& skeleton, FbxTime time, bool base_t_in_offset, bool base_r_in_prerotation);
    // Moves to the next frame line; answers the lines passed.
    int SkipFrame();
    void WriteHeader(bool write_rate, double rate, bool write_range, int first, int last);
    // One frame of motion: a line per bone with channels, each bone's values
    // relative to its parent bone. `global` places the root (the transform
    // of the node above the skeleton), or null.
    void WriteFrame(const FbxAsfSkeleton& skeleton, FbxScene* scene, FbxAnimStack* stack, FbxTime time, int frame,
                    const FbxAMatrix* global);

private:
    bool ReadFrames(FbxAsfSkeleton& skeleton, bool base_t_in_offset, bool base_r_in_prerotation);
    // Channel angles by axis and the rotation of a channel list's order.
    static int GetRotationOrderFromChannels(const std::vector<int>& channels);
    static FbxAMatrix AxisAnglesToMatrix(const FbxVector4& angles, int order);
    static FbxVector4 MatrixToAxisAngles(const FbxAMatrix& m, int order);
    bool StartsWithNumber() const;
    void WriteBone(const FbxAsfSkeleton& skeleton, const FbxAsfBone& bone, FbxScene* scene, FbxAnimStack* stack,
                   FbxTime time, const FbxAMatrix* m);
    FbxIOSettings* ioSettings_ = nullptr;
    FbxMotionKeyword header_[11];
};

class FbxReaderAsf : public FbxMotionFileReader<FbxAsfFile> {
public:
    using FbxMotionFileReader::FbxMotionFileReader;
    bool GetReadOptions(bool parse_file_as_needed = false) override;
    bool Read(FbxDocument* document) override;
};

class FbxReaderAmc : public FbxMotionFileReader<FbxAmcFile> {
public:
    using FbxMotionFileReader::FbxMotionFileReader;
    bool GetReadOptions(bool parse_file_as_needed = false) override;
    bool Read(FbxDocument* document) override;
    // The file name without its extension, numbered when the scene has a
    // stack of that name.
    FbxString MakeTakeName(FbxDocument* document) const;
};

class FbxWriterAsf : public FbxMotionFileWriter<FbxAsfFile> {
public:
    using FbxMotionFileWriter::FbxMotionFileWriter;
    void GetWriteOptions() override;
    bool Write(FbxDocument* document) override;
    // Bones whose nodes have a post-rotation write no limits.
    static void MarkUnlimitedBones(FbxAsfBone& bone, FbxNode* node);
};

class FbxWriterAmc : public FbxMotionFileWriter<FbxAmcFile> {
public:
    using FbxMotionFileWriter::FbxMotionFileWriter;
    void GetWriteOptions() override;
    bool Write(FbxDocument* document) override;
    // The rotation order, rotation offset and pre-rotation of every node of
    // the tree from one pivot set into the other (reset first), the rotation
    // space on and both sets active: the form the frames are written in.
    static void CopyPivotsToDestination(FbxNode* node);
    static void CopyPivotsToSource(FbxNode* node);
};

void FbxRegisterAcclaimPlugins(FbxIOPluginRegistry& registry);
void FbxRegisterAsfReader(FbxIOPluginRegistry& registry);
void FbxRegisterAmcReader(FbxIOPluginRegistry& registry);
void FbxRegisterAsfWriter(FbxIOPluginRegistry& registry);
void FbxRegisterAmcWriter(FbxIOPluginRegistry& registry);

}  // namespace fbxsdk
