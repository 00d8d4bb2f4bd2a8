#pragma once
// Motion Analysis HTR files: a header of keyword lines, the segment
// hierarchy, a base position per segment and per segment a block of frame
// lines relative to it. The reader builds skeleton nodes whose base position
// sits in their rotation offset and pre-rotation and whose keys hold the
// frame values; the writer writes a skeleton back the same way.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fbxsdk/fileio/motion/fbxbvh.h"

namespace fbxsdk {

class FbxPose;
class FbxScene;

struct FbxHtrSegment {
    std::string name, parent;
    FbxVector4 baseTranslation;
    FbxAMatrix baseRotation;
    double boneLength = 0;
    FbxNode* node = nullptr;
    FbxAnimCurve* translationCurves[3] = {};
    FbxAnimCurve* rotationCurves[3] = {};
    FbxAnimCurve* scalingCurves[3] = {};
    // Reserves keys for a frame block and opens the key changes of the nine
    // curves; EndKeys closes them.
    void BeginKeys(int count);
    void EndKeys();
};

class FbxHtrFile : public FbxMotionTextFile {
public:
    explicit FbxHtrFile(bool reportMessages = false) : FbxMotionTextFile("HTR", " \t\r\n", "#", true, reportMessages) {}
    void SetIOSettings(FbxIOSettings* settings) { ioSettings_ = settings; }
    bool ReadFile();
    bool ReadOptions();
    bool CreateScene(FbxScene* scene, FbxNode* parent, const char* take);
    // A pose named after a node with "_RESTPOSE": each segment at its base.
    bool CreateRestPose(FbxScene* scene, const char* name);
    void ClearSegments();
    static void PlaceEndNode(FbxNode* end, const FbxVector4& at);
    // The scene's pose named after a node with "_RESTPOSE", or null.
    static FbxPose* FindRestPose(FbxScene* scene, const char* name);
    bool ReadMotion();
    FbxHtrSegment* FindSegment(const std::string& name);
    FbxHtrSegment* FindSegmentByNode(const FbxNode* node);
    // One frame's keys of a segment.
    void SetSegmentKeys(FbxHtrSegment* segment, FbxTime time, const FbxVector4& T, const FbxVector4& R,
                        const FbxVector4& S);
    // After the frames, over a segment node and its subtree: the end nodes
    // placed along their bones; false on a node that is no segment.
    bool RebuildKeys(FbxNode* node);
    const std::vector<std::unique_ptr<FbxHtrSegment>>& GetSegments() const { return segments_; }
    int GetFrameCount() const { return frameCount_; }
    int GetFrameRate() const { return frameRate_; }
    int GetRotationOrder() const { return rotationOrder_; }
    double GetLengthScale() const { return lengthScale_; }
    double GetAngleScale() const { return angleScale_; }
    double GetScaleFactor() const { return scaleFactor_; }

    void WriteHeader(int segments, int frames, int rate);
    void WriteHierarchySection();
    void WriteBasePositionSection();
    void WriteHierarchyLine(const char* name, const char* parent);
    void WriteBasePositionLine(const char* name, const FbxVector4& t, const FbxVector4& r, double length);
    void WriteSectionName(const char* name);
    void WriteFrameLine(int frame, const FbxVector4& t, const FbxVector4& r);
    void WriteEndOfFile();

private:
    bool ReadHeaderLine();
    bool ReadHierarchyLine();
    bool ReadBasePositionLine();
    FbxHtrSegment* ReadFrameName();
    bool ReadFrameLine(FbxHtrSegment* segment, FbxTime time);
    bool BaseInOffset() const;
    bool BaseInPrerotation() const;

    FbxIOSettings* ioSettings_ = nullptr;
    int segmentCount_ = 0, frameCount_ = 0, frameRate_ = 60;
    int rotationOrder_ = 0, boneAxis_ = 1;
    double scaleFactor_ = 1.0, lengthScale_ = 0.1, angleScale_ = 1.0;
    int section_ = -1;
    size_t counter_ = 0;
    std::vector<std::unique_ptr<FbxHtrSegment>> segments_;
};

class FbxReaderHtr : public FbxMotionFileReader<FbxHtrFile> {
public:
    using FbxMotionFileReader::FbxMotionFileReader;
    bool GetReadOptions(bool parse_file_as_needed = false) override;
    bool Read(FbxDocument* document) override;
};

class FbxWriterHtr : public FbxMotionFileWriter<FbxHtrFile> {
public:
    using FbxMotionFileWriter::FbxMotionFileWriter;
    void GetWriteOptions() override;
    bool Write(FbxDocument* document) override;

    // The base a segment is written with: its rotation offset and
    // pre-rotation, or those a rest pose holds for it. The scene keeps its own.
    struct Base {
        FbxVector4 offset, pre;
    };
    using Bases = std::map<const FbxNode*, Base>;
    // Walks over the segment nodes below and with a node, in pre-order; end
    // nodes are no segments.
    static int CountSegments(FbxNode* node);
    static Bases ApplyRestPose(FbxNode* node, const FbxPose* pose);
    void WriteHierarchy(FbxNode* node, FbxNode* parent);
    void WriteBasePositions(FbxNode* node, const Bases& bases, double unit);
    // Pivot reduction: every node's destination set takes its source
    // rotation offset and pre-rotation (the rest goes into the animation),
    // and the source set takes them back afterwards.
    static void SaveDestinationPivots(FbxNode* node);
    static void RestoreSourcePivots(FbxNode* node);
    // A scratch twin of the tree (same names, same shape) whose curves in a
    // layer hold the frames sampled: prepared for n keys, key i of frame i,
    // then finished.
    static FbxNode* CopyHierarchy(FbxNode* node);
    static void PrepareCurves(FbxAnimLayer* layer, FbxNode* node, FbxNode* twin, int n);
    // One frame of the segments: the root from its global transform when
    // asked, the others from their local channels; lengths times unit.
    void SampleFrame(FbxAnimLayer* layer, FbxNode* node, FbxNode* twin, const Bases& bases, FbxTime time, int index,
                     double unit) const;
    static void FinishCurves(FbxAnimLayer* layer, FbxNode* node, FbxNode* twin);
    void WriteFrames(FbxAnimLayer* layer, FbxNode* node, FbxNode* twin, int n);

private:
    FbxNode* root_ = nullptr;
    FbxScene* scene_ = nullptr;
    FbxAnimStack* stack_ = nullptr;
    bool global_ = false;
};

void FbxRegisterHtrPlugins(FbxIOPluginRegistry& registry);
void FbxRegisterHtrReader(FbxIOPluginRegistry& registry);
void FbxRegisterHtrWriter(FbxIOPluginRegistry& registry);

}  // namespace fbxsdk
