#include "fbxsdk/scene/animation/fbxtimecode.h"
#include "fbxsdk/fileio/fbximporter.h"

#include <algorithm>

#include "fbxsdk/fileio/fbx/fbxreaderfbx5.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx5.h"
#include "fbxsdk/fileio/fbxfileutils.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/fileio/fbxiopluginregistry.h"
#include "fbxsdk/fileio/fbxreader.h"
#include "fbxsdk/fileio/fbxwriter.h"
#include "fbxsdk/scene/fbxvideo.h"

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxImporter)
FBXSDK_OBJECT_IMPLEMENT(FbxExporter)

namespace {
// The status of a failed reader or writer; a generic one when it kept none.
void TakeStatus(FbxStatus& into, const FbxStatus& from, const char* fallback) {
    if (from.Error() && *from.GetErrorString())
        into = from;
    else if (from.Error())
        into.SetCode(from.GetCode(), "%s", fallback);
    else
        into.SetCode(FbxStatus::eFailure, "%s", fallback);
}
// Keeps the file name; false with the status set when there is none.
bool TakeFileName(FbxStatus& status, std::string& into, const char* file_name) {
    status.Clear();
    into = file_name ? file_name : "";
    if (into.empty()) status.SetCode(FbxStatus::eFailure, "No file name given");
    return !into.empty();
}

// The format given, else the first entry of the file's extension, else the
// native format.
template <class FindByExtension> int ChooseFormat(int given, int native, FindByExtension find) {
    int id = given;
    if (id < 0 && !find(id)) id = native;
    return id < 0 ? native : id;
}
}  // namespace

void FbxImporter::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    if (FbxManager* manager = GetFbxManager()) own_settings_ = FbxIOSettings(*manager->GetIOPluginRegistry());
}

void FbxImporter::SetIOSettingsOwnership(FbxIOSettings* settings, bool destroy_owned) {
    FbxManager* manager = GetFbxManager();
    const bool owned = settings_ == nullptr;
    if (manager && (settings || (owned && destroy_owned)))
        own_settings_ = FbxIOSettings(*manager->GetIOPluginRegistry());
    settings_ = settings;
}

FbxImporter::~FbxImporter() { Close(); }

void FbxImporter::Close() {
    if (reader_ && reader_->IsFileOpen()) reader_->FileClose();
    reader_.reset();
}

bool FbxImporter::Initialize(const char* file_name, int file_format, FbxIOSettings* settings) {
    Close();
    format_ = -1;
    header_info_.Reset();
    stream_ = nullptr;
    stream_data_ = nullptr;
    if (settings) settings_ = settings;
    if (!TakeFileName(status_, file_name_, file_name)) return false;
    FbxManager& manager = *GetFbxManager();
    FbxIOPluginRegistry* registry = manager.GetIOPluginRegistry();
    const int id = ChooseFormat(file_format, registry->GetNativeReaderFormat(), [&](int& found) {
        return registry->FindReaderIDByExtension(file_name_.c_str(), found);
    });
    reader_.reset(registry->CreateReader(manager, this, id));
    if (!reader_) {
        // A factory that looked into the file may have said why it refused it.
        if (!status_.Error()) status_.SetCode(FbxStatus::eInvalidParameter, "Unexpected file type");
        return false;
    }
    if (!reader_->FileOpen(file_name_.c_str())) {
        TakeStatus(status_, reader_->GetStatus(), "File not found");
        reader_.reset();
        return false;
    }
    format_ = id;
    return true;
}

bool FbxImporter::Initialize(FbxStream* stream, void* stream_data, int file_format, FbxIOSettings* settings) {
    Close();
    format_ = -1;
    header_info_.Reset();
    status_.Clear();
    file_name_.clear();
    if (settings) settings_ = settings;
    if (!stream) {
        status_.SetCode(FbxStatus::eInvalidParameter, "Invalid stream");
        return false;
    }
    FbxManager& manager = *GetFbxManager();
    FbxIOPluginRegistry* registry = manager.GetIOPluginRegistry();
    const int id = file_format >= 0 ? file_format : registry->GetNativeReaderFormat();
    stream_ = stream;
    stream_data_ = stream_data;
    reader_.reset(registry->CreateReader(manager, this, id));
    if (!reader_) {
        stream_ = nullptr;
        stream_data_ = nullptr;
        if (!status_.Error()) status_.SetCode(FbxStatus::eInvalidParameter, "Unexpected file type");
        return false;
    }
    if (!reader_->SupportsStreams()) {
        reader_.reset();
        status_.SetCode(FbxStatus::eInvalidParameter, "The file format does not support streams");
        return false;
    }
    if (!reader_->FileOpen(stream, stream_data)) {
        TakeStatus(status_, reader_->GetStatus(), "File not found");
        reader_.reset();
        return false;
    }
    format_ = id;
    return true;
}

bool FbxImporter::Import(FbxDocument* document) {
    if (!reader_) {
        status_.SetCode(FbxStatus::eFailure, "Uninitialized importer");
        return false;
    }
    if (!document) {
        status_.SetCode(FbxStatus::eFailure, "Invalid document handle");
        return false;
    }
    bool ok = reader_->GetReadOptions(true);
    // The file's object counts are the work to do.
    progress_.Reset();
    FbxStatistics statistics;
    float total = 0;
    if (reader_->GetStatistics(&statistics))
        for (int i = 0; i < statistics.GetNbItems(); i++) {
            FbxString name;
            int count = 0;
            statistics.GetItemPair(i, name, count);
            total += (float)std::max(count, 0);
        }
    progress_.SetTotal(total);
    reader_->SetProgressHandler(&progress_);
    reader_->SetEmbeddedFileCallback(embedded_callback_);
    reader_->SetEmbeddingExtractionFolder(extraction_folder_.c_str());
    ok = ok && reader_->Read(document);
    reader_->SetProgressHandler(nullptr);
    reader_->SetEmbeddedFileCallback(nullptr);
    if (!ok) TakeStatus(status_, reader_->GetStatus(), "File is corrupted");
    // A read that stands may still say what it could not take as it is
    // ("Unresolved external references").
    if (ok && reader_->GetStatus().Error()) status_ = reader_->GetStatus();
    Close();
    if (ok) progress_.Complete();
    return ok;
}

FbxImporter::ScopedFileName::ScopedFileName(FbxImporter* importer, const char* file_name) : importer_(importer) {
    if (!importer_) return;
    saved_ = importer_->file_name_;
    importer_->file_name_ = file_name ? file_name : "";
}

FbxImporter::ScopedFileName::~ScopedFileName() {
    if (importer_) importer_->file_name_ = saved_;
}

void FbxImporter::GetFileVersion(int& major, int& minor, int& revision) {
    major = minor = revision = 0;
    if (reader_) reader_->GetVersion(major, minor, revision);
}

// The time-code definition an export may have set holds for that export only.
FbxExporter::~FbxExporter() { FbxSetTimecodeDefinition(127); }

bool FbxExporter::Initialize(const char* file_name, int file_format, FbxIOSettings* settings) {
    writer_.reset();
    format_ = -1;
    stream_ = nullptr;
    stream_data_ = nullptr;
    if (settings) settings_ = settings;
    if (!TakeFileName(status_, file_name_, file_name)) return false;
    FbxManager& manager = *GetFbxManager();
    FbxIOPluginRegistry* registry = manager.GetIOPluginRegistry();
    const int id = ChooseFormat(file_format, registry->GetNativeWriterFormat(), [&](int& found) {
        return registry->FindWriterIDByExtension(file_name_.c_str(), found);
    });
    writer_.reset(registry->CreateWriter(manager, this, id));
    if (!writer_) {
        status_.SetCode(FbxStatus::eInvalidParameter, "Unexpected file type");
        return false;
    }
    writer_->SetIOSettings(settings_);
    format_ = id;
    return true;
}

bool FbxExporter::Initialize(FbxStream* stream, void* stream_data, int file_format, FbxIOSettings* settings) {
    writer_.reset();
    format_ = -1;
    stream_ = nullptr;
    stream_data_ = nullptr;
    if (settings) settings_ = settings;
    if (!stream) {
        status_.SetCode(FbxStatus::eInvalidParameter, "Invalid stream");
        return false;
    }
    FbxManager& manager = *GetFbxManager();
    FbxIOPluginRegistry* registry = manager.GetIOPluginRegistry();
    const int id = file_format >= 0 ? file_format : registry->GetNativeWriterFormat();
    writer_.reset(registry->CreateWriter(manager, this, id));
    if (!writer_) {
        status_.SetCode(FbxStatus::eInvalidParameter, "Unexpected file type");
        return false;
    }
    if (!writer_->SupportsStreams()) {
        writer_.reset();
        status_.SetCode(FbxStatus::eInvalidParameter, "The file format does not support streams");
        return false;
    }
    writer_->SetIOSettings(settings_);
    file_name_.clear();
    stream_ = stream;
    stream_data_ = stream_data;
    format_ = id;
    return true;
}

bool FbxExporter::Export(FbxDocument* document) {
    if (!writer_) {
        status_.SetCode(FbxStatus::eFailure, "Uninitialized exporter");
        return false;
    }
    if (!document) {
        status_.SetCode(FbxStatus::eFailure, "Invalid document handle");
        return false;
    }
    if (!writer_->IsKnownExportVersion(version_)) {
        status_.SetCode(FbxStatus::eInvalidParameter, "Unknown export version '%s'", version_.c_str());
        writer_.reset();
        return false;
    }
    if (!stream_ && FbxPathIsFolder(file_name_.c_str())) {
        status_.SetCode(FbxStatus::eFailure, "Unable to create file '%s': a folder has that name", file_name_.c_str());
        writer_.reset();
        return false;
    }
    writer_->SetExportVersionString(version_.c_str());
    const bool created =
        stream_ ? writer_->CreateFileOnStream(stream_, stream_data_) : writer_->FileCreate(file_name_.c_str());
    if (!created) {
        TakeStatus(status_, writer_->GetStatus(), "File not created");
        writer_.reset();
        return false;
    }
    progress_.Reset();
    writer_->SetProgressHandler(&progress_);
    writer_->SetEmbeddedFileCallback(embedded_callback_);
    writer_->GetWriteOptions();
    bool ok = writer_->Write(document);
    writer_->SetProgressHandler(nullptr);
    writer_->SetEmbeddedFileCallback(nullptr);
    if (!ok) {
        // A write the progress cancelled answers false with the writer's
        // status as it is (no error); any other failure has a message.
        if (progress_.IsCanceled() && !writer_->GetStatus().Error()) {
            if (&status_ != &writer_->GetStatus()) status_ = writer_->GetStatus();
        } else {
            TakeStatus(status_, writer_->GetStatus(), "Out of disk space");
        }
        writer_->DiscardOutputs();
    }
    writer_->FileClose();
    if (ok && (writer_->CommitFailed() || !writer_->CommitOutputs())) {
        TakeStatus(status_, writer_->GetStatus(), "File not created");
        ok = false;
    }
    if (ok) progress_.Complete();
    writer_.reset();
    return ok;
}

bool FbxExporter::WriteEmbeddedFbx5(FbxDocument* document, FbxIO* io) {
    if (!io) {
        status_.SetCode(FbxStatus::eFailure, "File not created");
        return false;
    }
    FbxWriterFbx5 nested(*GetFbxManager(), nullptr, format_, status_);
    if (settings_) nested.SetIOSettings(settings_);
    const FbxIONestedExport scope(*io);
    if (nested.WriteSections(document, *io)) return true;
    status_.SetCode(FbxStatus::eFailure, "Out of disk space");
    return false;
}

void FbxRegisterIOClasses(FbxManager& manager) {
    manager.RegisterFbxClass<FbxImporter>("FbxImporter", "Importer", nullptr);
    manager.RegisterFbxClass<FbxExporter>("FbxExporter", "Exporter", nullptr);
    FbxRegisterVideoClass(manager);
}

bool FbxImporter::ImportFbx5FromFileObject(FbxDocument* document, FbxIO* io) {
    status_.Clear();
    if (!io) {
        status_.SetCode(FbxStatus::eFailure, "File not created");
        return false;
    }
    FbxScene* scene = FbxCast<FbxScene>(document);
    if (!scene) {
        status_.SetCode(FbxStatus::eFailure, "Document not supported");
        return false;
    }
    FbxReaderFbx5 reader(*GetFbxManager(), this, 0, status_);
    reader.SetIOSettings(GetIOSettings());
    return reader.ReadEmbedded(*io, scene);
}

}  // namespace fbxsdk
