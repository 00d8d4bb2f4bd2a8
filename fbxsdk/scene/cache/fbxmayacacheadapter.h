#pragma once
// The Maya cache as FbxCache sees it: one awCacheFile opened from its
// description for reading, or set up for writing, with names in UTF-8; its
// channels are awCacheChannels.
#include <cstdint>
#include <string>

class awCacheFile;

namespace fbxsdk {

class FbxMayaCacheFile {
public:
    FbxMayaCacheFile();
    ~FbxMayaCacheFile();
    FbxMayaCacheFile(const FbxMayaCacheFile&) = delete;
    FbxMayaCacheFile& operator=(const FbxMayaCacheFile&) = delete;

    // Reads the description folder + base name + ".xml" and opens the data
    // (one data file; frame files are opened as they are read).
    bool OpenForRead(const char* base_name, const char* folder);
    // Reads windowed (with the flag) and lays out the channels' sampling.
    bool PrepareRead(bool windowed);
    // Sets up a cache of one data file (0) or one per frame (1) in the
    // format ("mcc" or "mcx"); the one data file is opened with its header.
    bool OpenForWrite(const char* folder, const char* base_name, int one_file_per_frame, const char* format,
                      int time_per_frame);
    bool AddChannel(const char* name, const char* interpretation, int data_type, int& index);
    bool GetChannelIndex(const char* name, int& index) const;
    bool GetChannelDataType(int index, int& type) const;
    int GetChannelCount() const;
    bool GetChannelInterpretation(int index, std::string& out) const;
    // Elements of the channel at a time.
    bool GetChannelDataCount(int index, int time, int& count);
    bool Read(int index, int time, void* data, int count);
    bool WriteDescription();
    awCacheFile* GetCacheFile() const { return file_; }

private:
    awCacheFile* file_;
};

}  // namespace fbxsdk
