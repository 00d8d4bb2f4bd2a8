#pragma once
// The importer's reader of zip archives (".zip"): the archive is extracted
// into a folder, and the first extracted file that a registered reader
// claims by its extension and opens is imported through that reader.
#include <string>
#include <vector>

#include "fbxsdk/fileio/fbxreader.h"

namespace fbxsdk {

class FbxImporter;
class FbxIOSettings;
class FbxIOPluginRegistry;

class FbxZipExtractor {
public:
    explicit FbxZipExtractor(const std::string& folder) : folder_(folder) {}
    // Extracts every entry below the folder (the system's temporary folder
    // when none was given). Archives whose entries overlap, expand too far
    // or name a place outside the folder are refused before anything is
    // written.
    bool Extract(const char* archive_path);
    const std::string& GetFolder() const { return folder_; }
    const std::vector<std::string>& GetFiles() const { return files_; }
    const std::string& GetError() const { return error_; }

private:
    bool Check(void* archive);
    int ExtractCurrentEntry(void* archive, bool without_paths, const char* password);
    bool ExtractAll(void* archive, bool without_paths, const char* password);

    std::string folder_;
    std::vector<std::string> files_;
    std::string error_;
};

class FbxReaderZip : public FbxReader {
public:
    // Extracts into `extraction_folder`, or into a new folder of its own in
    // the system's temporary folder when none is given. The content is
    // opened and imported by an importer of its own, with the settings of
    // `importer` when there is one, its embedded files going into the
    // archive's folder.
    FbxReaderZip(FbxManager& manager, int id, const char* extraction_folder = nullptr, FbxImporter* importer = nullptr);
    ~FbxReaderZip() override;
    void GetVersion(int& major, int& minor, int& revision) override {
        major = 1;
        minor = revision = 0;
    }
    bool FileOpen(const char* path) override;
    bool FileClose() override;
    bool IsFileOpen() override { return extractor_ != nullptr; }
    bool GetReadOptions(bool) override { return true; }
    bool Read(FbxDocument* document) override;
    const std::string& GetContentName() const { return content_name_; }

private:
    FbxImporter* NewContentImporter();
    FbxIOSettings* ContentSettings();

    FbxZipExtractor* extractor_ = nullptr;
    FbxImporter* importer_ = nullptr;
    std::string extraction_folder_;
    std::string content_name_;
};

// Lists the reader under the extension "zip".
void FbxRegisterZipReader(FbxIOPluginRegistry& registry);

}  // namespace fbxsdk
