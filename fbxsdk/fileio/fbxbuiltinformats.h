#pragma once
// The factories of the built-in readers and writers, as the registry calls
// them: the manager, the importer (exporter), the sub-format and the plug-in
// id; the result belongs to the caller. Readers with options read with the
// importer's.
#include "fbxsdk/fileio/fbxiopluginregistry.h"

namespace fbxsdk {

FbxReader* FbxCreate3dsReader(FbxManager& manager, FbxImporter* importer, int sub_id, int plugin_id);
FbxReader* FbxCreateAmcReader(FbxManager& manager, FbxImporter* importer, int sub_id, int plugin_id);
FbxWriter* FbxCreateAmcWriter(FbxManager& manager, FbxExporter* exporter, int sub_id, int plugin_id);
FbxReader* FbxCreateAsfReader(FbxManager& manager, FbxImporter* importer, int sub_id, int plugin_id);
FbxWriter* FbxCreateAsfWriter(FbxManager& manager, FbxExporter* exporter, int sub_id, int plugin_id);
// AOA and MCD files share their classes, told apart by a flag.
FbxReader* FbxCreateAoaReader(FbxManager& manager, FbxImporter* importer, int sub_id, int plugin_id);
FbxWriter* FbxCreateAoaWriter(FbxManager& manager, FbxExporter* exporter, int sub_id, int plugin_id);
FbxReader* FbxCreateMcdReader(FbxManager& manager, FbxImporter* importer, int sub_id, int plugin_id);
FbxWriter* FbxCreateMcdWriter(FbxManager& manager, FbxExporter* exporter, int sub_id, int plugin_id);
FbxReader* FbxCreateBvhReader(FbxManager& manager, FbxImporter* importer, int sub_id, int plugin_id);
FbxWriter* FbxCreateBvhWriter(FbxManager& manager, FbxExporter* exporter, int sub_id, int plugin_id);
FbxReader* FbxCreateHtrReader(FbxManager& manager, FbxImporter* importer, int sub_id, int plugin_id);
FbxWriter* FbxCreateHtrWriter(FbxManager& manager, FbxExporter* exporter, int sub_id, int plugin_id);
FbxReader* FbxCreateTrcReader(FbxManager& manager, FbxImporter* importer, int sub_id, int plugin_id);
FbxWriter* FbxCreateTrcWriter(FbxManager& manager, FbxExporter* exporter, int sub_id, int plugin_id);
FbxReader* FbxCreateC3dReader(FbxManager& manager, FbxImporter* importer, int sub_id, int plugin_id);
FbxWriter* FbxCreateC3dWriter(FbxManager& manager, FbxExporter* exporter, int sub_id, int plugin_id);
FbxReader* FbxCreateColladaReader(FbxManager& manager, FbxImporter* importer, int sub_id, int plugin_id);
FbxWriter* FbxCreateColladaWriter(FbxManager& manager, FbxExporter* exporter, int sub_id, int plugin_id);
FbxReader* FbxCreateDxfReader(FbxManager& manager, FbxImporter* importer, int sub_id, int plugin_id);
FbxWriter* FbxCreateDxfWriter(FbxManager& manager, FbxExporter* exporter, int sub_id, int plugin_id);
FbxReader* FbxCreateObjReader(FbxManager& manager, FbxImporter* importer, int sub_id, int plugin_id);
FbxWriter* FbxCreateObjWriter(FbxManager& manager, FbxExporter* exporter, int sub_id, int plugin_id);
FbxReader* FbxCreateAlembicReader(FbxManager& manager, FbxImporter* importer, int sub_id, int plugin_id);
// Whether the FBX reader of a generation (0: FBX 5, 1: FBX 6, 2: FBX 7)
// reads files of a major version: below 6, exactly 6, 7 and 8.
bool FbxReaderGenerationAccepts(int generation, int major);
inline bool IsVersionForReader(int generation, int major) { return FbxReaderGenerationAccepts(generation, major); }
// The FBX reader of the generation that reads the importer's file, found by
// opening the file with each generation in turn; null when none takes it.
// Without a file or stream to look at, an FBX 7 reader.
FbxReader* FbxCreateFbxReader(FbxManager& manager, FbxImporter* importer, int sub_id, int plugin_id);
// The FBX 6 writer of sub-format 0 (binary), 1 (ASCII) or 2 (encrypted);
// null for another sub-format.
FbxWriter* FbxCreateFbx6Writer(FbxManager& manager, FbxExporter* exporter, int sub_id, int plugin_id);

}  // namespace fbxsdk
