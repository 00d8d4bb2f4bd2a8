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
    bool unlimited = false;
    FbxNode* node = nullptr;
    FbxAnimCurve* translationCurves[3] = {};
    FbxAnimCurve* rotationCurves[3] = {};

    FbxAsfBone* Find(const std::string& bone);
    bool HasTranslation() const;
    bool HasRotation() const;
    FbxAsfBone* AddChild(std::unique_ptr<FbxAsfBone> child);
    std::unique_ptr<FbxAsfBone> RemoveChild(FbxAsfBone* child);
};

// The rotation order of a channel list, from its last two rotation channels.
int FbxAsfRotationOrderFromChannels(const std::vector<int>& channels);
// The three rotation channels of an order, in application order.
void FbxAsfRotationChannels(int order, int out[3]);

struct FbxAsfSkeleton {
    std::string name;
    double massUnit = 1.0, lengthUnit = 1.0, angleUnit = 1.0;
    std::unique_ptr<FbxAsfBone> root;
};

// The skeleton kept with IO settings from an ASF read or write for the AMC
// read or write that follows; null when none.
std::shared_ptr<FbxAsfSkeleton> FbxGetAsfSkeleton(const FbxIOSettings* settings);
void FbxSetAsfSkeleton(const FbxIOSettings* settings, std::shared_ptr<FbxAsfSkeleton> skeleton);

class FbxAsfFile : public FbxMotionTextFile {
public:
    FbxAsfFile() : FbxMotionTextFile(" \t,()\r\n") { SetComments("#"); }
    void SetIOSettings(FbxIOSettings* settings) { ioSettings_ = settings; }
    bool Read(FbxAsfSkeleton& skeleton, bool remove_dummy_bones, bool base_t_in_offset, bool base_r_in_prerotation);
    void Write(const FbxAsfSkeleton& skeleton);

private:
    bool ReadUnits(FbxAsfSkeleton& skeleton);
    bool ReadRoot(FbxAsfSkeleton& skeleton);
    bool ReadBoneData(FbxAsfSkeleton& skeleton);
    bool ReadBone(FbxAsfSkeleton& skeleton);
    bool ReadHierarchy(FbxAsfSkeleton& skeleton);
    bool SkipSection();
    bool AtSection();
    FbxIOSettings* ioSettings_ = nullptr;
};

class FbxAmcFile : public FbxMotionTextFile {
public:
    FbxAmcFile() : FbxMotionTextFile(" \t,()\r\n") { SetComments("#"); }
    void SetIOSettings(FbxIOSettings* settings) { ioSettings_ = settings; }
    bool ReadHeader();
    bool Read(FbxScene* scene, FbxAsfSkeleton& skeleton, bool base_t_in_offset, bool base_r_in_prerotation);
    void WriteHeader(bool write_rate, double rate, bool write_range, int first, int last);
    // One frame of motion: a line per bone with channels, each bone's values
    // relative to its parent bone. `global` places the root (the transform
    // of the node above the skeleton), or null.
    void WriteFrame(const FbxAsfSkeleton& skeleton, FbxScene* scene, FbxAnimStack* stack, FbxTime time, int frame,
                    const FbxAMatrix* global);

private:
    bool ReadFrame(FbxAsfSkeleton& skeleton, FbxTime time, bool base_t_in_offset, bool base_r_in_prerotation);
    bool StartsWithNumber() const;
    void WriteBone(const FbxAsfSkeleton& skeleton, const FbxAsfBone& bone, FbxScene* scene, FbxAnimStack* stack,
                   FbxTime time, const FbxAMatrix* m);
    FbxIOSettings* ioSettings_ = nullptr;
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
};

class FbxWriterAsf : public FbxMotionFileWriter<FbxAsfFile> {
public:
    using FbxMotionFileWriter::FbxMotionFileWriter;
    void GetWriteOptions() override;
    bool Write(FbxDocument* document) override;
};

class FbxWriterAmc : public FbxMotionFileWriter<FbxAmcFile> {
public:
    using FbxMotionFileWriter::FbxMotionFileWriter;
    void GetWriteOptions() override;
    bool Write(FbxDocument* document) override;
};

void FbxRegisterAcclaimPlugins(FbxIOPluginRegistry& registry);
void FbxRegisterAsfReader(FbxIOPluginRegistry& registry);
void FbxRegisterAmcReader(FbxIOPluginRegistry& registry);
void FbxRegisterAsfWriter(FbxIOPluginRegistry& registry);
void FbxRegisterAmcWriter(FbxIOPluginRegistry& registry);

}  // namespace fbxsdk
