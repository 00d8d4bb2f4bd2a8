#include "fbxsdk/scene/cache/fbxmayacacheadapter.h"

#include "fbxsdk/components/aw/awCache/awcachefile.h"

namespace fbxsdk {

FbxMayaCacheFile::FbxMayaCacheFile() : file_(awCacheFile::Create()) {}
FbxMayaCacheFile::~FbxMayaCacheFile() { file_->Release(); }

bool FbxMayaCacheFile::OpenForRead(const char* base_name, const char* folder) {
    if (!base_name || !folder || !file_->ReadDescription(base_name, folder)) return false;
    file_->SetIO(new awCacheFileIffIO(awCacheFileIO::kRead, file_->GetFormat()));
    if (file_->GetFileType() == kOneFilePerFrame) return true;
    if (file_->GetFileType() == kOneFile) return file_->GetIO()->Open(file_->GetDataFileName());
    return false;
}

bool FbxMayaCacheFile::OpenForWrite(const char* folder, const char* base_name, int one_file_per_frame,
                                    const char* format, int time_per_frame) {
    if (!folder || !base_name || !format) return false;
    if (one_file_per_frame != 0 && one_file_per_frame != 1) return false;
    file_->SetDirectory(folder);
    file_->SetBaseName(base_name);
    file_->SetFileType(one_file_per_frame ? kOneFilePerFrame : kOneFile);
    file_->SetTimePerFrame(time_per_frame);
    file_->SetFormat(format);
    file_->SetIO(new awCacheFileIffIO(awCacheFileIO::kWrite, format));
    if (one_file_per_frame) return true;
    awCacheFileIO* io = file_->GetIO();
    return io->Open(file_->GetDataFileName()) && io->WriteHeader("0.1", 0, 1);
}

bool FbxMayaCacheFile::AddChannel(const char* name, const char* interpretation, int data_type, int& index) {
    return name && interpretation && file_->AddChannel(name, interpretation, data_type, index);
}

bool FbxMayaCacheFile::GetChannelIndex(const char* name, int& index) const {
    return name && file_->FindChannel(name, index);
}

bool FbxMayaCacheFile::GetChannelDataType(int index, int& type) const {
    int32_t t = 0;
    if (!file_->GetChannelDataType(index, t)) return false;
    type = t;
    return true;
}

int FbxMayaCacheFile::GetChannelCount() const { return file_->GetChannelCount(); }

bool FbxMayaCacheFile::GetChannelInterpretation(int index, std::string& out) const {
    return file_->GetChannelInterpretation(index, out);
}

bool FbxMayaCacheFile::GetChannelDataCount(int index, int time, int& count) {
    int32_t c = 0;
    if (!file_->GetElementCount(index, time, c)) return false;
    count = c;
    return true;
}

bool FbxMayaCacheFile::Read(int index, int time, void* data, int count) {
    int32_t found = 0;
    return file_->ReadChannel(index, time, count, data, found);
}

bool FbxMayaCacheFile::WriteDescription() { return file_->WriteDescription(); }

bool FbxMayaCacheFile::PrepareRead(bool windowed) {
    file_->SetWindowedReading(windowed);
    return file_->LoadSampleTimes();
}

}  // namespace fbxsdk
