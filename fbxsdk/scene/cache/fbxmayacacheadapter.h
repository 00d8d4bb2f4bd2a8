#pragma once
// The Maya cache as FbxCache sees it: one awCacheFile opened from its
// description for reading, or set up for writing, with names in UTF-8.
#include <cstdint>
#include <string>

class awCacheFile;

namespace fbxsdk {

class FbxMayaCacheAdapter {
public:
    FbxMayaCacheAdapter();
    ~FbxMayaCacheAdapter();
    FbxMayaCacheAdapter(const FbxMayaCacheAdapter&) = delete;
    FbxMayaCacheAdapter& operator=(const FbxMayaCacheAdapter&) = delete;

    // Reads the description folder + base name + ".xml" and opens the data.
    bool Open(const char* base_name, const char* folder);
    bool Create(const char* folder, const char* base_name, int one_file_per_frame, const char* format,
                int time_per_frame);
    bool AddChannel(const char* name, const char* interpretation, int data_type, int& index);
    bool GetChannelIndex(const char* name, int& index) const;
    bool GetChannelDataType(int index, int& type) const;
    int GetChannelCount() const;
    bool GetChannelInterpretation(int index, std::string& out) const;
    bool GetElementCount(int index, int time, int& count);
    bool Read(int index, int time, void* data, int count);
    bool WriteDescription();
    bool SetWindowedReading(bool on);
    awCacheFile* GetCacheFile() const { return file_; }

private:
    awCacheFile* file_;
};

}  // namespace fbxsdk
