#pragma once
// Biovision BVH motion files: the file (hierarchy of joints with offsets and
// channels, then one line of channel values per frame), its reader, which
// builds skeleton nodes with translation and rotation keys, and its writer,
// which samples a skeleton's motion at a fixed frame period.
#include <memory>
#include <string>
#include <vector>

#include "fbxsdk/core/fbxobject.h"
#include "fbxsdk/fileio/fbxreader.h"
#include "fbxsdk/fileio/fbxwriter.h"
#include "fbxsdk/fileio/motion/fbxmotionplugin.h"
#include "fbxsdk/fileio/motion/fbxmotiontextfile.h"

namespace fbxsdk {

class FbxIOPluginRegistry;
class FbxNode;
class FbxAnimCurve;
class FbxAnimStack;

enum FbxBvhChannel { eXposition, eYposition, eZposition, eXrotation, eYrotation, eZrotation };

struct FbxBvhJoint {
    FbxBvhJoint* parent = nullptr;
    std::vector<FbxBvhJoint*> children;
    std::string name;
    int channelCount = 0;
    int channels[6] = {};
    bool isEndSite = false;
    FbxVector4 offset, translation, rotation, previousRotation;
    FbxNode* node = nullptr;
    FbxAnimCurve* translationCurves[3] = {};
    FbxAnimCurve* rotationCurves[3] = {};
};

class FbxBvhFile : public FbxMotionTextFile {
public:
    explicit FbxBvhFile(bool report_messages = false)
        : FbxMotionTextFile("BioVision", " \t\r\n", "", true, report_messages) {}
    ~FbxBvhFile() override { ClearJoints(); }
    // Forgets the skeleton read so far.
    void ClearJoints() {
        joints_.clear();
        totalChannels_ = 0;
    }
    void SetIOSettings(FbxIOSettings* settings) { ioSettings_ = settings; }
    bool ReadHierarchy();
    bool ReadOptions();
    bool ReadFrameValues(std::vector<double>& values, int n);
    bool CreateScene(FbxScene* scene, FbxNode* parent, const char* take);
    static void SetJointLimits(FbxBvhJoint* joint);
    bool ReadMotion();
    const std::vector<std::unique_ptr<FbxBvhJoint>>& GetJoints() const { return joints_; }
    int GetFrameCount() const { return frameCount_; }
    double GetFrameTime() const { return frameTime_; }
    // Frames a second: the frame time's rounded reciprocal, or the frame-rate
    // option when the file gives no usable frame time.
    double GetFrameRate() const { return frameRate_; }

    void WriteJoint(const char* name, bool root, const FbxVector4& offset, int indent, bool rotation_only);
    void WriteEndSite(const FbxVector4& offset, int indent);
    void WriteJointEnd(int indent);
    // One joint's values on the current motion line: the rotation alone for
    // a joint other than the root when `rotation_only`, else the translation
    // and the rotation; the rotation's components go 2, 1, 0 (Z, X, Y with
    // the YXZ rotation order, Z, Y, X without).
    void WriteMotionValues(bool root, FbxVector4 translation, FbxVector4 rotation, bool rotation_only,
                           bool rotation_order);
    void WriteFrameEnd();
    void WriteMotionHeader(int frame_count, double frame_time);

private:
    bool ReadRoot();
    // A ROOT replaces the skeleton read so far; a JOINT joins its parent's.
    bool ReadRootJoint();
    bool ReadJoint(FbxBvhJoint* parent);
    bool ReadJointBody(FbxBvhJoint* joint);
    bool ReadEndSite(FbxBvhJoint* parent);
    bool ReadOffset(FbxBvhJoint* joint);
    bool ReadChannels(FbxBvhJoint* joint);
    bool ReadMotionHeader();
    void ComputeJointTransform(FbxBvhJoint* joint, const double* values);
    void AddJointKeys(FbxBvhJoint* joint, int frame, FbxTime time);
    FbxBvhJoint* NewJoint(FbxBvhJoint* parent);

    FbxIOSettings* ioSettings_ = nullptr;
    std::vector<std::unique_ptr<FbxBvhJoint>> joints_;
    int totalChannels_ = 0;
    int frameCount_ = 0;
    double frameTime_ = 0, frameRate_ = 0;
    int depth_ = 0;
};

// The text side of the BVH file that the writer writes through.
using BvhTextWriter = FbxBvhFile;

class FbxReaderBvh : public FbxMotionFileReader<FbxBvhFile> {
public:
    using FbxMotionFileReader::FbxMotionFileReader;
    bool GetReadOptions(bool parse_file_as_needed = false) override;
    bool Read(FbxDocument* document) override;
};

class FbxWriterBvh : public FbxMotionFileWriter<FbxBvhFile> {
public:
    using FbxMotionFileWriter::FbxMotionFileWriter;
    void GetWriteOptions() override;
    bool Write(FbxDocument* document) override;

    // True for a node written as an "End Site": a leaf that is an only
    // child, unless it is an animated limb node without "_End" in its name.
    bool IsEndSite(FbxNode* node) const;

private:
    // `inherited`: the product of the ancestors' scalings, which scales the
    // node's translation.
    void WriteHierarchy(FbxNode* node, int indent, bool rotation_only, const FbxVector4& inherited);
    // The values of a frame's line for the node and the joints below it, in
    // the order the hierarchy declares them; `rotation_order` writes the
    // rotation in the Y, X, Z sequence.
    void WriteFrameChannels(FbxNode* node, FbxTime time, bool rotation_only, bool rotation_order,
                            const FbxVector4& inherited);
    BvhTextWriter* textWriter() const { return file_.get(); }
    FbxAMatrix Evaluate(FbxNode* node, FbxTime time) const;
    FbxNode* rootNode_ = nullptr;
    FbxAnimStack* stack_ = nullptr;
    bool fromGlobalPosition_ = false;
};

// The angles (y, x, z), in the order they apply, whose composition Rz Rx Ry
// equals an XYZ Euler rotation: a "Zrotation Xrotation Yrotation" channel
// line carries components 2, 1, 0. At X = +-90 degrees Z is a negative zero.
FbxVector4 FbxBvhZxyAngles(const FbxVector4& euler_xyz);

// Removes the keys that do not change a property's three curves; a curve
// left without keys gives its value to its curve node's channel.
void FbxBvhReduceConstantCurves(FbxAnimCurve* const curves[3], FbxPropertyDouble3& property);

// The scene a motion plug-in reads into or writes: null, with the status
// set, for no document, a document that is no scene, or no open file.
FbxScene* FbxMotionSceneOf(FbxDocument* document, bool file_open, FbxStatus& status);

// The value of a node's vector property at a time: its curves in the
// stack's first layer where they have keys, else the property's value.
FbxVector4 FbxMotionEvaluate(FbxPropertyDouble3& property, FbxAnimStack* stack, FbxTime time);
// The first skeleton node below a node, depth first; null when none.
FbxNode* FbxMotionFindSkeletonRoot(FbxNode* node);

// A motion plug-in's answer to the registry's information requests, from
// its null-ended extension and description lists.
void* FbxMotionPluginInfo(int request, const char** extensions, const char** descriptions);

void FbxRegisterBvhReader(FbxIOPluginRegistry& registry);
void FbxRegisterBvhWriter(FbxIOPluginRegistry& registry);

}  // namespace fbxsdk
