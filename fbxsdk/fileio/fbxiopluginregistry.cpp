#include "fbxsdk/fileio/fbxiopluginregistry.h"

#include <strings.h>

#include <string>

namespace fbxsdk {

FbxIOPluginRegistry::FbxIOPluginRegistry() { RegisterBuiltInFormats(); }
FbxIOPluginRegistry::~FbxIOPluginRegistry() = default;

void FbxIOPluginRegistry::Register(std::vector<std::unique_ptr<Entry>>& list, FbxReaderCreateProc reader,
                                   FbxWriterCreateProc writer, FbxIOInfoProc info, int& first_id, int& count,
                                   FbxIOSettingsFillProc settings, bool override_existing, bool with_versions) {
    first_id = -1;
    count = 0;
    if (!info) return;
    const char** extensions = static_cast<const char**>(info(eInfoExtensions, 0));
    const char** descriptions = static_cast<const char**>(info(eInfoDescriptions, 0));
    if (!extensions) return;
    const int base = (int)list.size();
    for (int i = 0; extensions[i]; i++) {
        const uint8_t* header = static_cast<const uint8_t*>(info(eInfoHeaderFlag, i));
        auto e = std::make_unique<Entry>();
        e->extension = extensions[i];
        e->description = descriptions ? descriptions[i] : nullptr;
        if (with_versions) e->versions = static_cast<const char**>(info(eInfoVersions, i));
        e->create_reader = reader;
        e->create_writer = writer;
        e->settings = settings;
        e->base = base;
        e->header = header ? *header != 0 : false;
        e->built_in = built_in_;
        int id;
        const int existing = override_existing ? FindByExtension(list, extensions[i]) : -1;
        if (existing >= 0) {
            list[existing] = std::move(e);
            id = existing;
        } else {
            list.push_back(std::move(e));
            id = (int)list.size() - 1;
        }
        if (first_id == -1) first_id = id;
        count++;
    }
}

void FbxIOPluginRegistry::RegisterReader(FbxReaderCreateProc create, FbxIOInfoProc info, int& first_id, int& count,
                                         FbxIOSettingsFillProc settings, bool override_existing) {
    Register(readers_, create, nullptr, info, first_id, count, settings, override_existing, false);
}

void FbxIOPluginRegistry::RegisterWriter(FbxWriterCreateProc create, FbxIOInfoProc info, int& first_id, int& count,
                                         FbxIOSettingsFillProc settings, bool override_existing) {
    Register(writers_, nullptr, create, info, first_id, count, settings, override_existing, true);
}

FbxReader* FbxIOPluginRegistry::CreateReader(FbxManager& manager, FbxImporter* importer, int id) const {
    if (id < 0 || id >= (int)readers_.size() || !readers_[id] || !readers_[id]->create_reader) return nullptr;
    return readers_[id]->create_reader(manager, importer, id - readers_[id]->base, id);
}

FbxWriter* FbxIOPluginRegistry::CreateWriter(FbxManager& manager, FbxExporter* exporter, int id) const {
    if (id < 0 || id >= (int)writers_.size() || !writers_[id] || !writers_[id]->create_writer) return nullptr;
    return writers_[id]->create_writer(manager, exporter, id - writers_[id]->base, id);
}

int FbxIOPluginRegistry::FindByExtension(const std::vector<std::unique_ptr<Entry>>& list, const char* extension) {
    if (!extension) return -1;
    for (size_t i = 0; i < list.size(); i++)
        if (list[i] && list[i]->extension && !strcasecmp(list[i]->extension, extension)) return (int)i;
    return -1;
}

bool FbxIOPluginRegistry::FindIDByExtension(const std::vector<std::unique_ptr<Entry>>& list, const char* file_name,
                                            int& id) {
    if (!file_name) return false;
    const std::string name = file_name;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot + 1);
    for (char& c : ext) c = (char)std::tolower((unsigned char)c);
    id = FindByExtension(list, ext.c_str());
    return id != -1;
}

int FbxIOPluginRegistry::FindReaderByExtension(const char* extension) const {
    return FindByExtension(readers_, extension);
}
int FbxIOPluginRegistry::FindWriterByExtension(const char* extension) const {
    return FindByExtension(writers_, extension);
}
bool FbxIOPluginRegistry::FindReaderIDByExtension(const char* file_name, int& id) const {
    return FindIDByExtension(readers_, file_name, id);
}
bool FbxIOPluginRegistry::FindWriterIDByExtension(const char* file_name, int& id) const {
    return FindIDByExtension(writers_, file_name, id);
}

namespace {
template <class List> const auto* At(const List& list, int id) {
    return id >= 0 && id < (int)list.size() ? list[id].get() : nullptr;
}
}  // namespace

const char* FbxIOPluginRegistry::GetReaderFormatExtension(int id) const {
    const Entry* e = At(readers_, id);
    return e ? e->extension : nullptr;
}
const char* FbxIOPluginRegistry::GetReaderFormatDescription(int id) const {
    const Entry* e = At(readers_, id);
    return e ? e->description : nullptr;
}
const char* FbxIOPluginRegistry::GetWriterFormatExtension(int id) const {
    const Entry* e = At(writers_, id);
    return e ? e->extension : nullptr;
}
const char* FbxIOPluginRegistry::GetWriterFormatDescription(int id) const {
    const Entry* e = At(writers_, id);
    return e ? e->description : nullptr;
}
const char** FbxIOPluginRegistry::GetWritableVersions(int id) const {
    const Entry* e = At(writers_, id);
    return e ? e->versions : nullptr;
}
bool FbxIOPluginRegistry::ReaderHasHeaderFlag(int id) const {
    const Entry* e = At(readers_, id);
    return e && e->header;
}
bool FbxIOPluginRegistry::WriterIsBuiltIn(int id) const {
    const Entry* e = At(writers_, id);
    return e && e->built_in;
}

bool FbxIOPluginRegistry::WriterHasHeaderFlag(int id) const {
    const Entry* e = At(writers_, id);
    return e && e->header;
}
void FbxIOPluginRegistry::SetReaderIOSettingsFiller(int id, FbxIOSettingsFillProc filler) {
    if (id >= 0 && id < (int)readers_.size() && readers_[id]) readers_[id]->settings = filler;
}
void FbxIOPluginRegistry::SetWriterIOSettingsFiller(int id, FbxIOSettingsFillProc filler) {
    if (id >= 0 && id < (int)writers_.size() && writers_[id]) writers_[id]->settings = filler;
}

void FbxIOPluginRegistry::FillReaderIOSettings(FbxIOSettings* settings) const {
    for (const auto& e : readers_)
        if (e && e->settings) e->settings(settings);
}
void FbxIOPluginRegistry::FillWriterIOSettings(FbxIOSettings* settings) const {
    for (const auto& e : writers_)
        if (e && e->settings) e->settings(settings);
}

}  // namespace fbxsdk
