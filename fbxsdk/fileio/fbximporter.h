#pragma once
// The importer and the exporter: they pick a reader or writer of the
// manager's plug-in registry for a file (by its extension, or by a format id
// given), open the file and read a document from it or write one into it.
#include <memory>
#include <string>

#include "fbxsdk/core/fbxobject.h"
#include "fbxsdk/core/fbxprogress.h"
#include "fbxsdk/fileio/fbxfileheaderinfo.h"
#include "fbxsdk/fileio/fbxreader.h"
#include "fbxsdk/fileio/fbxwriter.h"

namespace fbxsdk {

class FbxIO;

class FbxImporter : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxImporter, FbxObject)
public:
    ~FbxImporter() override;
    // Builds the importer's own settings with the options of every format of
    // the manager's registry.
    void Construct(const FbxObject* from) override;
    // Opens the file with the reader of the given format, or, with -1, the
    // reader of the file's extension (the native FBX reader when no reader
    // has it). False with the status set when the file cannot be opened.
    bool Initialize(const char* file_name, int file_format = -1, FbxIOSettings* settings = nullptr);
    // Opens a caller's stream (opened with the stream data) with the reader
    // of the given format, the native one with -1; refused with a reader
    // that cannot read streams.
    bool Initialize(FbxStream* stream, void* stream_data = nullptr, int file_format = -1,
                    FbxIOSettings* settings = nullptr);
    // Reads the opened file into the document and closes it.
    bool Import(FbxDocument* document);
    // Reads the FBX 5 document held in the current block of another
    // reader's open field layer (a character pose's scene) into the scene,
    // with a reader of its own and these settings; the layer is left at that
    // block. "File not created" without a layer.
    bool ImportFbx5FromFileObject(FbxDocument* document, FbxIO* io);
    // The version of the opened file, as its reader tells it.
    void GetFileVersion(int& major, int& minor, int& revision);
    // The header of the file opened (empty before a reader filled it).
    FbxFileHeaderInfo* GetFileHeaderInfo() { return &header_info_; }
    const char* GetFileName() const { return file_name_.c_str(); }
    // The stream being opened or read, and its data (null for a file).
    FbxStream* GetStream() const { return stream_; }
    void* GetStreamData() const { return stream_data_; }
    // While it lives, readers made for the importer are made for another file
    // (one a container the importer opens holds).
    class ScopedFileName {
    public:
        ScopedFileName(FbxImporter* importer, const char* file_name);
        ~ScopedFileName();
        ScopedFileName(const ScopedFileName&) = delete;
        ScopedFileName& operator=(const ScopedFileName&) = delete;

    private:
        FbxImporter* importer_;
        std::string saved_;
    };
    // The reader's format id; -1 before a successful initialisation.
    int GetFileFormat() const { return format_; }
    FbxStatus& GetStatus() { return status_; }
    // The settings handed to the readers: the caller's, or the importer's own.
    FbxIOSettings* GetIOSettings() { return settings_ ? settings_ : &own_settings_; }
    void SetIOSettings(FbxIOSettings* settings) { settings_ = settings; }
    // Given settings are borrowed, the importer's own ones dropped first.
    // Null forgets borrowed settings; the importer's own ones then serve,
    // made afresh (every option at its default) when destroy_owned is set.
    virtual void SetIOSettingsOwnership(FbxIOSettings* settings, bool destroy_owned);
    // The folder that readers extracting files (archives, embedded media)
    // put them in; "" for their own choice.
    const char* GetEmbeddingExtractionFolder() const { return extraction_folder_.c_str(); }
    void SetEmbeddingExtractionFolder(const char* folder) { extraction_folder_ = folder ? folder : ""; }
    // Told of each file embedded in the file imported, in place of its
    // extraction into the media folder (not owned; null for none).
    void SetEmbeddedFileCallback(FbxEmbeddedFileCallback* callback) { embedded_callback_ = callback; }
    // Told how far Import has got (its percentage reaches 100 when the
    // import succeeds); answering false cancels the import.
    void SetProgressCallback(FbxProgressCallback callback, void* args = nullptr) {
        progress_.SetProgressCallback(callback, args);
    }

private:
    void Close();
    FbxProgress progress_;
    FbxFileHeaderInfo header_info_;
    FbxIOSettings own_settings_;
    std::unique_ptr<FbxReader> reader_;
    std::string file_name_, extraction_folder_;
    FbxStream* stream_ = nullptr;
    void* stream_data_ = nullptr;
    int format_ = -1;
    FbxStatus status_;
    FbxIOSettings* settings_ = nullptr;
    FbxEmbeddedFileCallback* embedded_callback_ = nullptr;
};

class FbxExporter : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxExporter, FbxObject)
public:
    ~FbxExporter() override;
    // Chooses the writer of the given format, or, with -1, the first writer
    // of the file's extension (the native FBX writer when none has it). The
    // file is created by Export.
    bool Initialize(const char* file_name, int file_format = -1, FbxIOSettings* settings = nullptr);
    // Writes into a caller's stream (opened with the stream data) with the
    // writer of the format given, the native one with -1; refused with a
    // writer that cannot write streams.
    bool Initialize(FbxStream* stream, void* stream_data = nullptr, int file_format = -1,
                    FbxIOSettings* settings = nullptr);
    // Creates the file, writes the document into it and closes it.
    bool Export(FbxDocument* document);
    // The FBX version to write (one of the writer's version names); empty
    // for the writer's newest.
    void SetFileExportVersion(const char* version) { version_ = version ? version : ""; }
    // What the FBX writers put in the header of the file: an empty creator
    // or no time stamp gets theirs; the writers note the version written.
    FbxFileHeaderInfo* GetFileHeaderInfo() { return &header_info_; }
    const char* GetFileName() const { return file_name_.c_str(); }
    int GetFileFormat() const { return format_; }
    FbxStatus& GetStatus() { return status_; }
    FbxIOSettings* GetIOSettings() const { return settings_; }
    void SetIOSettings(FbxIOSettings* settings) { settings_ = settings; }
    // Told how far Export has got (its percentage reaches 100 when the
    // export succeeds); answering false cancels the export, which leaves
    // the file that was there.
    void SetProgressCallback(FbxProgressCallback callback, void* args = nullptr) {
        progress_.SetProgressCallback(callback, args);
    }
    // Asked for the bytes of every file the export embeds (not owned).
    void SetEmbeddedFileCallback(FbxEmbeddedFileCallback* callback) { embedded_callback_ = callback; }
    // Writes the document as FBX 5 sections into the field layer another
    // writer has open, at its current block (an FBX 5 writer of this
    // exporter's manager, format, status and settings, made for the call; the
    // layer marked as a nested FBX 5 export for the write): "File not
    // created" without a layer, "Out of disk space" when the sections fail.
    bool WriteEmbeddedFbx5(FbxDocument* document, FbxIO* io);

private:
    FbxProgress progress_;
    FbxFileHeaderInfo header_info_;
    std::unique_ptr<FbxWriter> writer_;
    FbxEmbeddedFileCallback* embedded_callback_ = nullptr;
    std::string file_name_, version_;
    FbxStream* stream_ = nullptr;
    void* stream_data_ = nullptr;
    int format_ = -1;
    FbxStatus status_;
    FbxIOSettings* settings_ = nullptr;
};

void FbxRegisterIOClasses(FbxManager& manager);

// A reader's create function hands it the settings of the importer it is made for.
template <class Reader> Reader* FbxWithImporterSettings(Reader* reader, FbxImporter* importer) {
    if (importer) reader->SetIOSettings(importer->GetIOSettings());
    return reader;
}

}  // namespace fbxsdk
