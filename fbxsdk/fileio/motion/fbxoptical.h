#pragma once
// Optical marker files (trajectories of points, no skeleton): the interface
// each format's file implements, the importer that turns any of them into
// marker nodes with translation and occlusion keys, the exporter that
// samples marker nodes back into a file, and the AOA/MCD and TRC files.
#include <memory>
#include <string>
#include <vector>

#include "fbxsdk/fileio/fbxreader.h"
#include "fbxsdk/fileio/fbxwriter.h"
#include "fbxsdk/fileio/motion/fbxmotiontextfile.h"

namespace fbxsdk {

class FbxIOPluginRegistry;
class FbxAnimStack;
class FbxNode;
class FbxScene;

// One frame: a sample per column, x, y, z in centimetres (or the scene's
// units) and w 1.0 for an occluded marker, 0.0 for a visible one.
using FbxOpticalFrame = std::vector<FbxVector4>;

class FbxOpticalFile {
public:
    virtual ~FbxOpticalFile() = default;
    virtual bool Open(const char* path, const char* mode) = 0;
    virtual bool Close() = 0;
    virtual bool ReadHeader(int& markers, FbxTime& start, int& frames, double& rate, double& scale) = 0;
    virtual bool ReadMarkerNames(std::vector<std::string>& names, bool actor_prefix) = 0;
    virtual bool ReadFrame(FbxOpticalFrame& frame, int markers, FbxTime& time, int& counter, FbxTime period,
                           bool exact_zero) = 0;
    virtual bool ReadEnd() { return true; }
    virtual void WriteHeader(int markers, FbxTime start, int frames, double rate, double scale) = 0;
    virtual void WriteMarkerNames(const std::vector<std::string>& names) = 0;
    virtual void WriteFrame(const FbxVector4* samples, int count, FbxTime time, int frame) = 0;
    virtual void WriteEnd() {}
};

// The import and export options of the motion formats, by short name below
// "Import|AdvOptGrp|FileFormat|Motion_Base|" or the Export group.
struct FbxMotionOptions {
    FbxIOSettings* settings;
    const char* prefix;
    std::string Path(const char* name) const { return std::string(prefix) + name; }
    bool Bool(const char* name, bool def) const { return settings->GetBoolProp(Path(name).c_str(), def); }
    int Int(const char* name, int def) const { return settings->GetIntProp(Path(name).c_str(), def); }
    double Double(const char* name, double def) const;
    FbxTime Time(const char* name) const;
    void SetBool(const char* name, bool v) const { settings->SetBoolProp(Path(name).c_str(), v); }
    void SetInt(const char* name, int v) const { settings->SetIntProp(Path(name).c_str(), v); }
    void SetDouble(const char* name, double v) const;
    void SetTime(const char* name, FbxTime t) const;
};
extern const char* const kFbxMotionImport;
extern const char* const kFbxMotionExport;

// The period of one frame at a rate (one second for a rate of 0).
FbxTime FbxMotionFramePeriod(double rate);
// The stack a writer samples: the scene's active take ("ActiveAnimStackName",
// else the current stack), else its first stack; null when it has none.
FbxAnimStack* FbxMotionActiveStack(FbxScene& scene);
// The nearest frame number of a time at a rate, halves rounded up.
int FbxMotionFrameOf(FbxTime time, double rate);

class FbxOpticalReader : public FbxReader {
public:
    FbxOpticalReader(FbxManager& manager, int id, const char* description, const char* format)
        : FbxReader(manager, id), description_(description), formatName_(format) {}
    bool FileOpen(const char* path) override;
    bool FileClose() override;
    bool IsFileOpen() override { return file_ != nullptr; }
    bool GetReadOptions(bool parse_file_as_needed = false) override;
    bool Read(FbxDocument* document) override;
    void SetIOSettings(FbxIOSettings* settings) { settings_ = settings; }
    FbxIOSettings* GetIOSettings() { return settings_ ? settings_ : &own_settings_; }
    const std::string& GetDescription() const { return description_; }

    // The steps of a read. An occluded sample (w 1) keeps the position the
    // previous frame has for it.
    static void HoldOccludedPositions(FbxOpticalFrame& frame, const FbxOpticalFrame& previous);
    // One optical marker node per name, in order: marker j of the frames is
    // node j.
    static std::vector<FbxNode*> CreateMarkerNodes(FbxScene* scene, const std::vector<std::string>& names);
    // The reference node above the markers, added to the scene; null (and
    // the markers destroyed) when their names repeat.
    FbxNode* CreateReferenceNode(FbxScene* scene, const std::vector<FbxNode*>& nodes);
    // Translation and occlusion keys of every marker in the take's stack.
    void CreateMarkerCurves(FbxScene* scene, const std::vector<FbxNode*>& nodes, const std::string& take,
                            const std::vector<FbxOpticalFrame>& frames, double scale, FbxTime start, FbxTime period,
                            int count);

protected:
    virtual FbxOpticalFile* CreateFile(const char* path) = 0;
    virtual void SetDefaultOptions() = 0;
    FbxOpticalFile* GetFile() const { return file_.get(); }

private:
    bool Corrupt();
    std::unique_ptr<FbxOpticalFile> file_;
    std::string fileName_, description_, formatName_;
    FbxIOSettings* settings_ = nullptr;
    FbxIOSettings own_settings_;
};

class FbxOpticalWriter : public FbxWriter {
public:
    FbxOpticalWriter(FbxManager& manager, int id, const char* description)
        : FbxWriter(manager, id), description_(description) {}
    bool FileCreate(const char* path) override;
    bool FileClose() override;
    bool IsFileOpen() override { return file_ != nullptr; }
    void GetWriteOptions() override { SetDefaultOptions(); }
    bool Write(FbxDocument* document) override;
    FbxIOSettings* Settings() { return GetIOSettings() ? GetIOSettings() : &own_settings_; }

    // The steps of a write: the markers' names without their name spaces,
    // and their global positions at a time (w 1 where occluded, unless gaps
    // are written as valid data).
    static std::vector<std::string> CollectNames(const std::vector<FbxNode*>& markers);
    static void SamplePositions(FbxScene& scene, const std::vector<FbxNode*>& markers,
                                std::vector<FbxVector4>& positions, FbxTime time, bool gaps, FbxAnimStack* stack);

protected:
    virtual FbxOpticalFile* CreateFile(const char* path) = 0;
    virtual void SetDefaultOptions() = 0;

private:
    std::unique_ptr<FbxOpticalFile> file_;
    std::string description_;
    FbxIOSettings own_settings_;
};

// An optical file on the motion text file.
class FbxOpticalTextFile : public FbxMotionTextFile, public FbxOpticalFile {
public:
    explicit FbxOpticalTextFile(const char* whitespace) : FbxMotionTextFile(whitespace) {}
    bool Open(const char* path, const char* mode) override { return FbxMotionTextFile::Open(path, mode); }
    bool Close() override {
        FbxMotionTextFile::Close();
        return true;
    }
};

// Adaptive Optics AOA (and Superfluo MCD): a header line, then one line of
// three numbers per marker and frame.
class FbxAoaFile : public FbxOpticalTextFile {
public:
    FbxAoaFile() : FbxOpticalTextFile(" \t\r\n") {}
    bool ReadHeader(int& markers, FbxTime& start, int& frames, double& rate, double& scale) override;
    bool ReadMarkerNames(std::vector<std::string>& names, bool actor_prefix) override;
    bool ReadFrame(FbxOpticalFrame& frame, int markers, FbxTime& time, int& counter, FbxTime period,
                   bool exact_zero) override;
    void WriteHeader(int markers, FbxTime start, int frames, double rate, double scale) override;
    void WriteMarkerNames(const std::vector<std::string>&) override {}
    void WriteFrame(const FbxVector4* samples, int count, FbxTime time, int frame) override;
};

// Motion Analysis TRC: tab-separated header, names and coordinate labels,
// then a line per frame; coordinates in the header's units, written in mm.
class FbxTrcFile : public FbxOpticalTextFile {
public:
    FbxTrcFile() : FbxOpticalTextFile("\t\r\n") {}
    bool ReadHeader(int& markers, FbxTime& start, int& frames, double& rate, double& scale) override;
    bool ReadMarkerNames(std::vector<std::string>& names, bool actor_prefix) override;
    bool ReadFrame(FbxOpticalFrame& frame, int markers, FbxTime& time, int& counter, FbxTime period,
                   bool exact_zero) override;
    void WriteHeader(int markers, FbxTime start, int frames, double rate, double scale) override;
    void WriteMarkerNames(const std::vector<std::string>& names) override;
    void WriteFrame(const FbxVector4* samples, int count, FbxTime time, int frame) override;

private:
    bool NextWord(std::string& word);
};

class FbxReaderAoa : public FbxOpticalReader {
public:
    FbxReaderAoa(FbxManager& manager, int id, bool mcd)
        : FbxOpticalReader(manager, id, mcd ? "Superfluo MCD File Importer" : "Adaptive Optics AOA File Importer",
                           mcd ? "MCD" : "AOA") {}

protected:
    FbxOpticalFile* CreateFile(const char* path) override;
    void SetDefaultOptions() override;
};

class FbxWriterAoa : public FbxOpticalWriter {
public:
    FbxWriterAoa(FbxManager& manager, int id, bool mcd)
        : FbxOpticalWriter(manager, id, mcd ? "Superfluo MCD File Exporter" : "Adaptive Optics AOA File Exporter") {}

protected:
    FbxOpticalFile* CreateFile(const char* path) override;
    void SetDefaultOptions() override {}
};

class FbxReaderTrc : public FbxOpticalReader {
public:
    FbxReaderTrc(FbxManager& manager, int id)
        : FbxOpticalReader(manager, id, "Motion Analysis TRC File Importer", "TRC") {}

protected:
    FbxOpticalFile* CreateFile(const char* path) override;
    void SetDefaultOptions() override;
};

class FbxWriterTrc : public FbxOpticalWriter {
public:
    FbxWriterTrc(FbxManager& manager, int id) : FbxOpticalWriter(manager, id, "Motion Analysis TRC File Exporter") {}

protected:
    FbxOpticalFile* CreateFile(const char* path) override;
    void SetDefaultOptions() override;
};

// Registers the AOA, MCD and TRC readers and writers.
void FbxRegisterOpticalPlugins(FbxIOPluginRegistry& registry);
// One of the three ("aoa", "mcd" or "trc"); any other extension registers nothing.
void FbxRegisterOpticalReader(FbxIOPluginRegistry& registry, const char* extension);
void FbxRegisterOpticalWriter(FbxIOPluginRegistry& registry, const char* extension);

}  // namespace fbxsdk
