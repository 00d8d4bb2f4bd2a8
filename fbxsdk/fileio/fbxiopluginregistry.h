#pragma once
// The registry of file-format plug-ins: readers for the importer, writers
// for the exporter, one entry per file extension; an entry's index is its
// format id.
#include <memory>
#include <vector>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

class FbxManager;
class FbxImporter;
class FbxExporter;
class FbxReader;
class FbxWriter;
class FbxIOSettings;

// A plug-in's creation function: (manager, importer or exporter, the index
// of the extension within the plug-in, the format id).
using FbxReaderCreateProc = FbxReader* (*)(FbxManager& manager, FbxImporter* importer, int sub_id, int plugin_id);
using FbxWriterCreateProc = FbxWriter* (*)(FbxManager& manager, FbxExporter* exporter, int sub_id, int plugin_id);
// A plug-in's information function: request 0 its null-terminated
// extensions, 1 their descriptions, 2 (writers) the version list of
// extension i, 3 and 4 the compatibility descriptions and labels of those
// versions, 64507 a pointer to the header-flag byte of extension i.
using FbxIOInfoProc = void* (*)(int request, int index);
using FbxIOSettingsFillProc = void (*)(FbxIOSettings* settings);

class FbxIOPluginRegistry {
public:
    enum {
        eInfoExtensions = 0,
        eInfoDescriptions = 1,
        eInfoVersions = 2,
        eInfoCompatibleDescriptions = 3,
        eInfoUILabels = 4,
        eInfoHeaderFlag = 64507
    };
    // A registry holding the SDK's built-in readers and writers.
    FbxIOPluginRegistry();
    // An empty registry, for a caller that registers every format itself.
    struct Empty {};
    explicit FbxIOPluginRegistry(Empty) {}
    virtual ~FbxIOPluginRegistry();
    FbxIOPluginRegistry(const FbxIOPluginRegistry&) = delete;
    FbxIOPluginRegistry& operator=(const FbxIOPluginRegistry&) = delete;

    void RegisterReader(FbxReaderCreateProc create, FbxIOInfoProc info, int& first_id, int& count,
                        FbxIOSettingsFillProc settings = nullptr, bool override_existing = false);
    void RegisterWriter(FbxWriterCreateProc create, FbxIOInfoProc info, int& first_id, int& count,
                        FbxIOSettingsFillProc settings = nullptr, bool override_existing = false);
    FbxReader* CreateReader(FbxManager& manager, FbxImporter* importer, int id) const;
    FbxWriter* CreateWriter(FbxManager& manager, FbxExporter* exporter, int id) const;
    bool FindReaderIDByExtension(const char* file_name, int& id) const;
    // The reader of a file by its extension (the text after its last '.').
    bool DetectReaderFileFormat(const char* file_name, int& id) const { return FindReaderIDByExtension(file_name, id); }
    bool FindWriterIDByExtension(const char* file_name, int& id) const;
    int FindReaderByExtension(const char* extension) const;
    int FindWriterByExtension(const char* extension) const;
    int GetReaderFormatCount() const { return (int)readers_.size(); }
    int GetWriterFormatCount() const { return (int)writers_.size(); }
    const char* GetReaderFormatExtension(int id) const;
    const char* GetReaderFormatDescription(int id) const;
    const char* GetWriterFormatExtension(int id) const;
    const char* GetWriterFormatDescription(int id) const;
    const char** GetWritableVersions(int id) const;
    int GetNativeReaderFormat() const { return native_reader_; }
    int GetNativeWriterFormat() const { return native_writer_; }
    void SetNativeReaderFormat(int id) { native_reader_ = id; }
    void SetNativeWriterFormat(int id) { native_writer_ = id; }
    bool ReaderHasHeaderFlag(int id) const;
    bool WriterIsBuiltIn(int id) const;
    // Entries registered while set count as built in.
    void SetBuiltIn(bool on) { built_in_ = on; }
    bool WriterHasHeaderFlag(int id) const;
    // The options filler an entry runs when a settings tree is built.
    void SetReaderIOSettingsFiller(int id, FbxIOSettingsFillProc filler);
    void SetWriterIOSettingsFiller(int id, FbxIOSettingsFillProc filler);
    // Run the filler of every reader entry (writer entry) in entry order.
    void FillReaderIOSettings(FbxIOSettings* settings) const;
    void FillWriterIOSettings(FbxIOSettings* settings) const;

    // An entry's info function and options filler.
    using InfoFunction = FbxIOInfoProc;
    using OptionsFiller = FbxIOSettingsFillProc;

private:
    void RegisterBuiltInFormats();
    void AttachBuiltInFillers();
    struct Entry {
        const char* extension = nullptr;
        const char* description = nullptr;
        const char** versions = nullptr;
        FbxReaderCreateProc create_reader = nullptr;
        FbxWriterCreateProc create_writer = nullptr;
        FbxIOSettingsFillProc settings = nullptr;
        int base = 0;
        bool header = false;
        bool built_in = false;
    };
    void Register(std::vector<std::unique_ptr<Entry>>& list, FbxReaderCreateProc reader, FbxWriterCreateProc writer,
                  FbxIOInfoProc info, int& first_id, int& count, FbxIOSettingsFillProc settings, bool override_existing,
                  bool with_versions);
    // One reader (writer) extension of a plug-in; a writer's has versions.
    using ReaderEntry = Entry;
    using WriterEntry = Entry;
    static int FindByExtension(const std::vector<std::unique_ptr<Entry>>& list, const char* extension);
    static bool FindIDByExtension(const std::vector<std::unique_ptr<Entry>>& list, const char* file_name, int& id);
    std::vector<std::unique_ptr<ReaderEntry>> readers_;
    std::vector<std::unique_ptr<WriterEntry>> writers_;
    int native_reader_ = -1, native_writer_ = -1;
    bool built_in_ = false;
};

// The registry of the formats a manager's importers and exporters know.
using FbxFormatRegistry = FbxIOPluginRegistry;

}  // namespace fbxsdk
