// The SDK's own readers and writers, registered in a fixed order: the order
// fixes their format ids, and the first FBX entries are the native formats.
#include "fbxsdk/fileio/fbxbuiltinformats.h"

#include "fbxsdk/fileio/3ds/fbxreader3ds.h"
#include "fbxsdk/fileio/alembic/fbxreaderalembic.h"
#include "fbxsdk/fileio/collada/fbxreadercollada.h"
#include "fbxsdk/fileio/collada/fbxwritercollada.h"
#include "fbxsdk/fileio/dxf/fbxreaderdxf.h"
#include "fbxsdk/fileio/dxf/fbxwriterdxf.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx5.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx6.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx7.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx6.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx7.h"
#include "fbxsdk/fileio/fbximporter.h"
#include "fbxsdk/fileio/fbxiopluginregistry.h"
#include "fbxsdk/fileio/fbxiosettings.h"
#include "fbxsdk/fileio/motion/fbxacclaim.h"
#include "fbxsdk/fileio/motion/fbxbvh.h"
#include "fbxsdk/fileio/motion/fbxc3d.h"
#include "fbxsdk/fileio/motion/fbxhtr.h"
#include "fbxsdk/fileio/motion/fbxoptical.h"
#include "fbxsdk/fileio/obj/fbxreaderobj.h"
#include "fbxsdk/fileio/obj/fbxwriterobj.h"
#include "fbxsdk/fileio/zip/fbxreaderzip.h"

#include <string.h>
#include <strings.h>

#include <memory>
#include <string>

namespace fbxsdk {

namespace {
// A reader with options reads with the importer's.
template <class Reader, class... Extra>
FbxReader* MakeReader(FbxManager& m, FbxImporter* importer, int id, Extra... extra) {
    if constexpr (requires(Reader & r) { r.SetIOSettings(nullptr); })
        return FbxWithImporterSettings(new Reader(m, id, extra...), importer);
    else
        return new Reader(m, id, extra...);
}
}  // namespace

FbxReader* FbxCreate3dsReader(FbxManager& m, FbxImporter* i, int, int id) { return MakeReader<FbxReader3ds>(m, i, id); }
FbxReader* FbxCreateAmcReader(FbxManager& m, FbxImporter* i, int, int id) { return MakeReader<FbxReaderAmc>(m, i, id); }
FbxWriter* FbxCreateAmcWriter(FbxManager& m, FbxExporter*, int, int id) { return new FbxWriterAmc(m, id); }
FbxReader* FbxCreateAsfReader(FbxManager& m, FbxImporter* i, int, int id) { return MakeReader<FbxReaderAsf>(m, i, id); }
FbxWriter* FbxCreateAsfWriter(FbxManager& m, FbxExporter*, int, int id) { return new FbxWriterAsf(m, id); }
FbxReader* FbxCreateAoaReader(FbxManager& m, FbxImporter* i, int, int id) {
    return MakeReader<FbxReaderAoa>(m, i, id, false);
}
FbxWriter* FbxCreateAoaWriter(FbxManager& m, FbxExporter*, int, int id) { return new FbxWriterAoa(m, id, false); }
FbxReader* FbxCreateMcdReader(FbxManager& m, FbxImporter* i, int, int id) {
    return MakeReader<FbxReaderAoa>(m, i, id, true);
}
FbxWriter* FbxCreateMcdWriter(FbxManager& m, FbxExporter*, int, int id) { return new FbxWriterAoa(m, id, true); }
FbxReader* FbxCreateBvhReader(FbxManager& m, FbxImporter* i, int, int id) { return MakeReader<FbxReaderBvh>(m, i, id); }
FbxWriter* FbxCreateBvhWriter(FbxManager& m, FbxExporter*, int, int id) { return new FbxWriterBvh(m, id); }
FbxReader* FbxCreateHtrReader(FbxManager& m, FbxImporter* i, int, int id) { return MakeReader<FbxReaderHtr>(m, i, id); }
FbxWriter* FbxCreateHtrWriter(FbxManager& m, FbxExporter*, int, int id) { return new FbxWriterHtr(m, id); }
FbxReader* FbxCreateTrcReader(FbxManager& m, FbxImporter* i, int, int id) { return MakeReader<FbxReaderTrc>(m, i, id); }
FbxWriter* FbxCreateTrcWriter(FbxManager& m, FbxExporter*, int, int id) { return new FbxWriterTrc(m, id); }
FbxReader* FbxCreateC3dReader(FbxManager& m, FbxImporter* i, int, int id) { return MakeReader<FbxReaderC3d>(m, i, id); }
FbxWriter* FbxCreateC3dWriter(FbxManager& m, FbxExporter*, int, int id) { return new FbxWriterC3d(m, id); }
FbxReader* FbxCreateColladaReader(FbxManager& m, FbxImporter* i, int, int id) {
    return MakeReader<FbxReaderCollada>(m, i, id);
}
FbxWriter* FbxCreateColladaWriter(FbxManager& m, FbxExporter*, int, int id) { return new FbxWriterCollada(m, id); }
FbxReader* FbxCreateDxfReader(FbxManager& m, FbxImporter* i, int, int id) { return MakeReader<FbxReaderDxf>(m, i, id); }
FbxWriter* FbxCreateDxfWriter(FbxManager& m, FbxExporter*, int, int id) { return new FbxWriterDxf(m, id); }
FbxReader* FbxCreateObjReader(FbxManager& m, FbxImporter* i, int, int id) { return MakeReader<FbxReaderObj>(m, i, id); }
FbxWriter* FbxCreateObjWriter(FbxManager& m, FbxExporter*, int, int id) { return new FbxWriterObj(m, id); }
FbxReader* FbxCreateAlembicReader(FbxManager& m, FbxImporter*, int, int id) { return new FbxReaderAlembic(m, id); }
bool FbxReaderGenerationAccepts(int generation, int major) {
    switch (generation) {
    case 0: return major < 6;
    case 1: return major == 6;
    case 2: return major == 7 || major == 8;
    default: return false;
    }
}

namespace {
// The FBX reader of a generation (0: FBX 5, 1: FBX 6, 2: FBX 7), reporting
// into the importer's status, with the importer's options.
std::unique_ptr<FbxReader> MakeFbxReader(int generation, FbxManager& m, FbxImporter& i, int id) {
    FbxStatus& status = i.GetStatus();
    switch (generation) {
    case 0: return std::unique_ptr<FbxReader>(FbxWithImporterSettings(new FbxReaderFbx5(m, &i, id, status), &i));
    case 1: return std::unique_ptr<FbxReader>(FbxWithImporterSettings(new FbxReaderFbx6(m, &i, id, status), &i));
    default: return std::unique_ptr<FbxReader>(FbxWithImporterSettings(new FbxReaderFbx7(m, &i, id, status), &i));
    }
}
}  // namespace

// Each generation's reader in turn opens the importer's file (or stream) and
// says its version; the first generation that takes the file's major
// version reads it. A file that no reader opens, or of a version that none
// takes, has no reader: the status says why the last one refused it.
FbxReader* FbxCreateFbxReader(FbxManager& m, FbxImporter* i, int, int id) {
    const std::string path = i ? i->GetFileName() : "";
    FbxStream* stream = i ? i->GetStream() : nullptr;
    if (!i || (path.empty() && !stream)) {
        FbxReader* reader = FbxWithImporterSettings(new FbxReaderFbx7(m, i, id), i);
        reader->GetStatus().SetKeepHistory(true);
        return reader;
    }
    // The version a file's header names spares opening it with the
    // generations that could not take it.
    const int named = path.empty() ? 0 : FbxSniffFileVersionAt(path.c_str());
    for (int generation = 0; generation < 3; generation++) {
        if (named > 0 && !FbxReaderGenerationAccepts(generation, named / 1000)) continue;
        int major = 0, minor = 0, revision = 0;
        {
            std::unique_ptr<FbxReader> probe = MakeFbxReader(generation, m, *i, id);
            const bool opened =
                path.empty() ? probe->FileOpen(stream, i->GetStreamData()) : probe->FileOpen(path.c_str());
            if (!opened) continue;
            probe->GetVersion(major, minor, revision);
            probe->FileClose();
        }
        if (!FbxReaderGenerationAccepts(generation, major)) {
            i->GetStatus().SetCode(FbxStatus::eInvalidFileVersion,
                                   "FBX file version %d.%d.%d is not supported in this product", major, minor,
                                   revision);
            continue;
        }
        i->GetStatus().Clear();
        std::unique_ptr<FbxReader> reader = MakeFbxReader(generation, m, *i, id);
        reader->GetStatus().SetKeepHistory(true);
        return reader.release();
    }
    if (named > 0 && !i->GetStatus().Error())
        i->GetStatus().SetCode(FbxStatus::eInvalidFileVersion,
                               "FBX file version %d.%d.%d is not supported in this product", named / 1000,
                               named % 1000 / 100, named % 100);
    return nullptr;
}
FbxWriter* FbxCreateFbx6Writer(FbxManager& m, FbxExporter* e, int sub_id, int id) {
    static const int kinds[] = {FbxWriterFbx6::eBINARY, FbxWriterFbx6::eASCII, FbxWriterFbx6::eENCRYPTED};
    if (sub_id < 0 || sub_id > 2) return nullptr;
    return new FbxWriterFbx6(m, e, kinds[sub_id], id);
}

void FbxIOPluginRegistry::RegisterBuiltInFormats() {
    native_reader_ = -1;
    native_writer_ = -1;
    // Some per-format registrations clear the flag when they finish: set it
    // again before each so every entry made here counts as built in.
    auto built_in = [this](auto&& register_format) {
        built_in_ = true;
        register_format(*this);
    };
    built_in(FbxRegisterFbx7Reader);
    built_in(FbxRegisterDxfReader);
    built_in(FbxRegisterObjReader);
    built_in(FbxRegister3dsReader);
    built_in(FbxRegisterColladaReader);
    built_in(FbxRegisterAlembicReader);
    built_in(FbxRegisterBvhReader);
    built_in(FbxRegisterHtrReader);
    built_in([](FbxIOPluginRegistry& r) { FbxRegisterOpticalReader(r, "trc"); });
    built_in(FbxRegisterAsfReader);
    built_in(FbxRegisterAmcReader);
    built_in(FbxRegisterC3dReader);
    built_in([](FbxIOPluginRegistry& r) { FbxRegisterOpticalReader(r, "aoa"); });
    built_in([](FbxIOPluginRegistry& r) { FbxRegisterOpticalReader(r, "mcd"); });
    built_in(FbxRegisterZipReader);

    built_in(FbxRegisterFbx7Writer);
    built_in(FbxRegisterFbx6Writer);
    built_in(FbxRegisterDxfWriter);
    built_in(FbxRegisterObjWriter);
    built_in(FbxRegisterColladaWriter);
    built_in(FbxRegisterBvhWriter);
    built_in(FbxRegisterHtrWriter);
    built_in([](FbxIOPluginRegistry& r) { FbxRegisterOpticalWriter(r, "trc"); });
    built_in(FbxRegisterAsfWriter);
    built_in(FbxRegisterAmcWriter);
    built_in(FbxRegisterC3dWriter);
    built_in([](FbxIOPluginRegistry& r) { FbxRegisterOpticalWriter(r, "aoa"); });
    built_in([](FbxIOPluginRegistry& r) { FbxRegisterOpticalWriter(r, "mcd"); });
    built_in_ = false;
    AttachBuiltInFillers();
    // The built-in entries are made by the named factories.
    static const struct {
        const char* extension;
        FbxReaderCreateProc reader;
        FbxWriterCreateProc writer;
    } factories[] = {
        {"3ds", FbxCreate3dsReader, nullptr},
        {"amc", FbxCreateAmcReader, FbxCreateAmcWriter},
        {"asf", FbxCreateAsfReader, FbxCreateAsfWriter},
        {"aoa", FbxCreateAoaReader, FbxCreateAoaWriter},
        {"mcd", FbxCreateMcdReader, FbxCreateMcdWriter},
        {"bvh", FbxCreateBvhReader, FbxCreateBvhWriter},
        {"htr", FbxCreateHtrReader, FbxCreateHtrWriter},
        {"trc", FbxCreateTrcReader, FbxCreateTrcWriter},
        {"c3d", FbxCreateC3dReader, FbxCreateC3dWriter},
        {"dae", FbxCreateColladaReader, FbxCreateColladaWriter},
        {"dxf", FbxCreateDxfReader, FbxCreateDxfWriter},
        {"obj", FbxCreateObjReader, FbxCreateObjWriter},
        {"abc", FbxCreateAlembicReader, nullptr},
    };
    for (auto& e : readers_)
        if (e->built_in && e->extension && !strcasecmp(e->extension, "fbx")) e->create_reader = FbxCreateFbxReader;
    for (auto& e : writers_)
        if (e->built_in && e->description && !strncmp(e->description, "FBX 6.0 ", 8))
            e->create_writer = FbxCreateFbx6Writer;
    for (const auto& f : factories) {
        for (auto& e : readers_)
            if (e->built_in && f.reader && e->extension && !strcasecmp(e->extension, f.extension))
                e->create_reader = f.reader;
        for (auto& e : writers_)
            if (e->built_in && f.writer && e->extension && !strcasecmp(e->extension, f.extension))
                e->create_writer = f.writer;
    }
}

// The option groups of the built-in entries, by extension (both FBX writers
// share the FBX export options).
void FbxIOPluginRegistry::AttachBuiltInFillers() {
    struct Fillers {
        const char* extension;
        FbxIOSettingsFillProc import, export_;
    };
    static const Fillers fillers[] = {
        {"fbx", FillFbxImportOptions, FillFbxExportOptions},
        {"dxf", FillDxfImportOptions, FillDxfExportOptions},
        {"obj", FillObjImportOptions, FillObjExportOptions},
        {"3ds", FillMax3dsImportOptions, nullptr},
        {"dae", nullptr, FillColladaExportOptions},
        {"bvh", FillBvhImportOptions, FillBvhExportOptions},
        {"htr", FillHtrImportOptions, FillHtrExportOptions},
        {"trc", FillTrcImportOptions, FillTrcExportOptions},
        {"asf", FillAcclaimAsfImportOptions, FillAcclaimAsfExportOptions},
        {"amc", FillAcclaimAmcImportOptions, FillAcclaimAmcExportOptions},
        {"c3d", FillMotionBaseImportOptions, FillMotionBaseExportOptions},
        {"aoa", FillMotionBaseImportOptions, FillMotionBaseExportOptions},
        {"mcd", FillMotionBaseImportOptions, FillMotionBaseExportOptions},
    };
    auto find = [](const char* extension) -> const Fillers* {
        for (const Fillers& f : fillers)
            if (extension && !strcasecmp(f.extension, extension)) return &f;
        return nullptr;
    };
    for (int i = 0; i < GetReaderFormatCount(); i++)
        if (const Fillers* f = find(GetReaderFormatExtension(i)); f && readers_[i]->built_in && !readers_[i]->settings)
            readers_[i]->settings = f->import;
    for (int i = 0; i < GetWriterFormatCount(); i++)
        if (const Fillers* f = find(GetWriterFormatExtension(i)); f && writers_[i]->built_in && !writers_[i]->settings)
            writers_[i]->settings = f->export_;
}

}  // namespace fbxsdk
