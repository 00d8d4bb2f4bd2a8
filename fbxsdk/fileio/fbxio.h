#pragma once
// The field layer: opens an FBX file (binary or ASCII) through the file
// layers, walks its records level by level and reads their values; writes
// records, values and arrays (compressed through zlib) back.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fbxsdk/core/fbxcore.h"
#include "fbxsdk/fileio/fbxfile.h"
#include "fbxsdk/fileio/fbxioblock.h"

namespace fbxsdk {

class KFCurveNode;
class FbxClassId;
class FbxEmbeddedFileCallback;
class FbxIOBinaryWriter;
class FbxFileHeaderInfo;
class FbxOutputTarget;
class FbxStream;

// What the header of a file being written holds (FbxIO::WriteHeaderInfo).
struct FbxIOHeaderWriting {
    int header_version = 1003;  // "FBXHeaderVersion"
    int file_version = 7700;    // "FBXVersion"
    // Time stamp, creator and camera resolution; null (or unset) for now and
    // this SDK.
    const FbxFileHeaderInfo* info = nullptr;
    // "EncryptionType" and, for an encrypted file, the 16 bytes of its salt
    // and of its key check.
    bool encryption_type = false;
    int protection_type = 2;  // the "EncryptionType" of a protected file
    const uint8_t* salt = nullptr;
    const uint8_t* check = nullptr;
    bool camera_resolution = false;
    // "OtherFlags"; "FlagIOPlugin" in it for a writer that is no built-in one.
    bool other_flags = false;
    bool io_plugin = false;
};

// The 23 bytes that open a binary FBX file, the version follows.
extern const char kFbxBinaryMagic[23];
// The top-level record that holds an extension section.
extern const char kFbxExtensionSection[];

class FbxIO {
public:
    FbxIO() = default;
    ~FbxIO();
    FbxIO(const FbxIO&) = delete;
    FbxIO& operator=(const FbxIO&) = delete;

    // Reading. The layer is not owned and must outlive the reading.
    bool ProjectOpen(FbxFileLayer* layer, const char* name, FbxStatus* status = nullptr);
    bool ProjectOpenFile(const char* path, FbxStatus* status = nullptr);
    // Files opened from a path afterwards are read through a cache of that
    // many kibibytes (0: read as they are).
    void SetCacheSize(int kib) { cache_kib_ = kib > 0 ? kib : 0; }
    int GetCacheSize() const { return cache_kib_; }
    // Binary files opened afterwards are taken only when their records are
    // laid out in that width (FbxIOBlock::eHeader32 or eHeader64) and
    // refused without a message otherwise; -1 (the default) takes either.
    void SetBinaryLayout(int width) { binary_layout_ = width; }
    bool ProjectOpenMemory(const void* data, size_t size, FbxStatus* status = nullptr);
    void ProjectClose();
    bool IsBinary() const { return binary_; }
    // Whether, since the file was opened, a nested block of it failed to
    // parse or an array value read did not hold together: records or values
    // are lost, so the file is damaged.
    bool IsDamaged() const { return damaged_; }
    // Whether a number read since the file was opened was spelt as no plain
    // decimal number is (nan, inf, hexadecimal) or lay past the range of a
    // double (text files only).
    bool HasOddNumbers() const { return odd_numbers_; }
    // Whether a nested list of records read since the file was opened
    // ended with its parent record instead of a null record (binary files
    // only): the records are all there, but readers that hold to the
    // format refuse the file.
    bool HasUnterminatedLists() const { return unterminated_lists_; }
    // Why the file is damaged, when a value says more than "corrupted" (an
    // array refused for its size names itself and the bound); else empty.
    const std::string& GetDamageMessage() const { return damage_message_; }
    bool GetSwap() const { return swap_; }
    int GetFileVersionNumber() const { return version_; }
    // Time values of FBX 6 and 7 files count 46,186,158,000 ticks a second.
    bool UsesLegacyTicks() const { return version_ < 8000; }
    // The record layout of the file read: the one its version says, unless
    // its records are laid out the other way.
    int GetHeaderWidth() const {
        if (top_) return top_->GetHeaderWidth();
        return version_ >= 7500 ? FbxIOBlock::eHeader64 : FbxIOBlock::eHeader32;
    }
    // The bytes after the top level's null record (the binary footer).
    const std::vector<uint8_t>& GetFooter() const { return footer_; }
    FbxIOBlock* GetCurrentBlock() const { return current_; }
    FbxIOBlock* GetTopBlock() const { return top_.get(); }
    FbxFileLayer* GetLayer() const { return layer_; }
    // The callback told of embedded files instead of their extraction (not
    // owned; null for none).
    void SetEmbeddedFileCallback(FbxEmbeddedFileCallback* callback) { embedded_callback_ = callback; }
    FbxEmbeddedFileCallback* GetEmbeddedFileCallback() const { return embedded_callback_; }
    bool HasEmbeddedFileCallback() const { return embedded_callback_ != nullptr; }
    // The folder embedded files are extracted into, as the caller chose it
    // ("" for none: the media folder is then found beside the file).
    void SetEmbeddingExtractionFolder(const char* folder) { extraction_folder_ = folder ? folder : ""; }
    const char* GetEmbeddingExtractionFolder() const { return extraction_folder_.c_str(); }
    // The folder the file's embedded media go to: the file's name with
    // ".fbm" for its extension, inside the extraction folder when one is
    // set, else beside the file; "" for a file read from memory.
    FbxString GetMediaFolder() const;
    // The path of the file open ("" for one read from memory, unless its
    // reader names the file the bytes came from).
    const char* GetFilename() const { return file_name_.c_str(); }
    void SetFilename(const char* path) { file_name_ = path ? path : ""; }
    // A name relative to the folder of the open file joined to that folder
    // and cleaned (an absolute name is only cleaned); the text is the field
    // layer's and lasts until the next call.
    const char* GetFullFilePath(const char* relative);

    // Sections: the main section (0) is the file's top level. Opening it
    // puts the field search at the top level (a section already open is
    // kept); closing leaves no section selected (-1). While a file is
    // written, closing ends the extension section being written.
    bool OpenMainSection();
    void CloseSection();
    int GetCurrentSection() const { return section_; }
    // Extension sections: binary files may carry, after the records of the
    // main section, sections a writer appends (the summary of the file),
    // each a top-level record kFbxExtensionSection with its block; text
    // files have none. Opening section n (0 the first) puts the field
    // search in its block and makes n + 1 the current section; false when
    // a section is open, when there is no such section or when its block
    // does not parse.
    int ProjectGetExtensionSectionCount() const;
    bool ProjectOpenExtensionSection(int n);
    // Whether a new extension section (or, with overwrite, the last one)
    // can be written into the open file: only into a binary file opened
    // for writing with no section open. The field layer opens the files it
    // reads for reading only, so an open file always refuses.
    bool ProjectCreateExtensionSection(bool overwrite);
    // The file version of a section (every section of a file has the
    // file's); 0 for no such section.
    int GetSectionVersion(int section) const { return section == 0 && top_ ? version_ : 0; }
    // The field search of the current block starts again from its first
    // field of every name.
    void FieldReadResetPosition();
    // 7400 is 7.4.0: major = v / 1000, minor = v % 1000 / 100, revision =
    // v % 100.
    static void ProjectConvertVersionNumber(int version, int& major, int& minor, int& revision) {
        major = version / 1000;
        minor = version % 1000 / 100;
        revision = version % 100;
    }

    bool FieldReadBegin(const char* name);
    void FieldReadEnd();
    int FieldGetInstanceCount(const char* name) const;
    FbxIOFieldInstance* FieldGetCurrentInstance() const;
    int FieldReadGetCount() const;
    bool FieldReadBlockBegin(FbxStatus* status = nullptr);
    // The same, where a record with no nested block reads as one holding
    // no records (an object record whose writer left out the block).
    bool FieldReadBlockBeginOrEmpty(FbxStatus* status = nullptr);
    void FieldReadBlockEnd();
    // Values of the current instance, advancing its value cursor.
    int FieldReadI();
    int64_t FieldReadLL();
    double FieldReadD();
    float FieldReadF();
    bool FieldReadB();
    char FieldReadCH();
    const char* FieldReadC();
    // Whole named fields: the first value, or the default when absent.
    int FieldReadI(const char* name, int def);
    double FieldReadD(const char* name, double def);
    const char* FieldReadC(const char* name, const char* def);
    FbxIOArray<double> FieldReadArrayD();
    FbxIOArray<float> FieldReadArrayF();
    FbxIOArray<int32_t> FieldReadArrayI();
    FbxIOArray<int64_t> FieldReadArrayLL();
    FbxIOArray<bool> FieldReadArrayB();
    FbxIOArray<uint8_t> FieldReadArrayBytes();
    // The version of the section being read, as its reader sets it (0 for
    // none); channel reading corrects the layer types of version 4000.
    int GetCurrentSectionVersion() const { return section_version_; }
    void SetCurrentSectionVersion(int version) { section_version_ = version; }
    // Channel trees of the older layouts (kept with the channel nodes).
    KFCurveNode* ReadChannel(KFCurveNode* parent, bool pass, bool create, bool pass2, FbxStatus* status = nullptr);
    KFCurveNode* ReadRootChannel(bool pass, bool pass2, FbxStatus* status = nullptr);
    KFCurveNode* ReadLayerChannel(KFCurveNode* node, bool pass, FbxStatus* status = nullptr);

    // --- Reading, as the FBX 5 reader and its helpers name it ----------------
    // Fields of that name in the current block.
    int FieldCount(const char* name) const { return FieldGetInstanceCount(name); }
    // Values of the current field (0 without one).
    int FieldValueCount() const { return FieldReadGetCount(); }
    // The next n values of the current field as doubles; past its last
    // value they read 0.
    void FieldReadDn(double* v, int n);
    void FieldRead3D(double* v) { FieldReadDn(v, 3); }
    void FieldRead4D(double* v) { FieldReadDn(v, 4); }
    // A named field's first n values, else the defaults (zeros when null);
    // false when the field is absent.
    bool FieldReadDn(const char* name, double* v, const double* def, int n);
    // The main section (the file's top level) opened and closed.
    bool ProjectOpenMainSection() { return OpenMainSection(); }
    void ProjectCloseSection() { CloseSection(); }
    // Whether the open file has the FBX 5 layout older than 5.8 (models in
    // place, no objects section); its reader decides and sets it.
    bool IsBeforeLayout58() const { return before_layout58_; }
    void SetIsBeforeLayout58(bool on) { before_layout58_ = on; }
    // The version of the level being read (every level has the file's): as
    // its reader recorded it (files whose header names none), else the one
    // the header names; 0 with no file open for reading.
    int GetCurrentVersion() const { return !top_ ? 0 : recorded_version_ > 0 ? recorded_version_ : version_; }
    void SetCurrentVersion(int version) { recorded_version_ = version; }
    // A path resolved against the folder of the open file (a relative one
    // joined to it, an absolute one kept) and cleaned; "" gives the folder.
    FbxString ResolveFilePath(const char* path) { return FbxString(GetFullFilePath(path)); }

    // Writing. Fields go into a record writer (not owned) that lays the file
    // out; binary says which layout the file ends in (comments are kept for
    // the text layout only). Misuse is reported into the status.
    void ProjectCreateOnWriter(FbxIOBinaryWriter* writer, bool binary, FbxStatus* status = nullptr);
    void ProjectCloseWriter();
    // The stream made ready for the file's records; false with "Unable to
    // create file '<name>'" when no record writer is open.
    bool ProjectCreateFile();
    // The project of a writer: where the file goes once it is laid out (a
    // path, ".fbx" added unless it ends in "fbx" or "tmp", or the caller's
    // stream), its layout, whether it is encrypted, and the header record its
    // header fields come from when the writer gives none (may be null).
    // False with "Unable to create file '<path>'" when the file cannot be
    // made.
    bool CreateProjectWithHeader(FbxOutputTarget& target, const char* path, bool binary, bool encrypted,
                                 const FbxFileHeaderInfo* header, FbxStatus* status);
    bool CreateProjectOnStreamWithHeader(FbxOutputTarget& target, FbxStream* stream, void* stream_data, bool binary,
                                         bool encrypted, const FbxFileHeaderInfo* header, FbxStatus* status);
    // The same for a file laid out into memory for the caller to take.
    void CreateProjectInMemory(FbxOutputTarget& target, bool binary, bool encrypted, const FbxFileHeaderInfo* header);
    // Closes the project's output (its stream, when it has one); false with
    // "File not opened" when none was created.
    bool CloseProject(FbxStatus* status);
    FbxIOBinaryWriter* GetWriter() const { return writer_; }
    bool IsWriting() const { return writer_ != nullptr; }
    bool FieldWriteBegin(const char* name);
    bool FieldWriteEnd();
    // The same, saying whether a null record closes the field's children
    // (files of some writers end their nested lists without one).
    bool FieldWriteEnd(bool null_record);
    bool FieldWriteBlockBegin();
    bool FieldWriteBlockEnd();
    // How many fields are open; whether the innermost still takes values
    // (its block not opened).
    int FieldWriteDepth() const { return (int)write_levels_.size(); }
    bool FieldWriteTakesValues() const { return !write_levels_.empty() && write_levels_.back() == 0; }
    // Values appended to the open field.
    void FieldWriteI(int v);
    void FieldWriteUI(unsigned v);
    void FieldWriteLL(int64_t v);
    void FieldWriteULL(uint64_t v);
    void FieldWriteL(int64_t v) { FieldWriteLL(v); }
    void FieldWriteUInt(unsigned v) { FieldWriteUI(v); }
    void FieldWriteULongLong(uint64_t v) { FieldWriteULL(v); }
    void FieldWriteCh(char v) { FieldWriteCH(v); }
    void FieldWriteByte(char v);
    void FieldWriteUByte(unsigned char v);
    void FieldWriteShort(short v);
    void FieldWriteUShort(unsigned short v);
    void FieldWriteF(float v);
    void FieldWriteD(double v);
    void FieldWriteB(bool v) { FieldWriteI(v ? 1 : 0); }
    void FieldWriteCH(char v);
    // Strings: "Class::Name" is stored the binary way by the record writer.
    void FieldWriteC(const char* text);
    void FieldWriteC(const FbxString& text) { FieldWriteC(text.Buffer()); }
    void FieldWriteS(const char* text) { FieldWriteC(text); }
    void FieldWriteR(const void* data, int size);
    void FieldWriteDn(const double* v, int n);
    void FieldWrite3D(const double* v) { FieldWriteDn(v, 3); }
    void FieldWrite4D(const double* v) { FieldWriteDn(v, 4); }
    // Times: seconds for files of version 2000 and older, else ticks in the
    // unit of the file's version.
    void FieldWriteT(FbxTime t);
    // Named fields of one value (or of n doubles, or a span's start and stop).
    void FieldWriteI(const char* name, int v);
    void FieldWriteLL(const char* name, int64_t v);
    void FieldWriteL(const char* name, int64_t v) { FieldWriteLL(name, v); }
    void FieldWriteD(const char* name, double v);
    void FieldWriteB(const char* name, bool v) { FieldWriteI(name, v ? 1 : 0); }
    void FieldWriteCH(const char* name, char v);
    void FieldWriteCh(const char* name, char v) { FieldWriteCH(name, v); }
    void FieldWriteC(const char* name, const char* text);
    void FieldWriteC(const char* name, const FbxString& text) { FieldWriteC(name, text.Buffer()); }
    void FieldWriteS(const char* name, const char* text) { FieldWriteC(name, text); }
    void FieldWriteDn(const char* name, const double* v, int n);
    void FieldWrite3D(const char* name, const double* v) { FieldWriteDn(name, v, 3); }
    void FieldWrite4D(const char* name, const double* v) { FieldWriteDn(name, v, 4); }
    void FieldWriteT(const char* name, FbxTime t);
    void FieldWriteTS(const char* name, const FbxTimeSpan& span);
    // Array values (FBX 7 files): count items of per_item values each, read
    // stride bytes apart (0: packed); false with the reason in the status.
    bool FieldWriteArrayD(int count, const double* v, int per_item = 1, int stride = 0);
    bool FieldWriteArrayF(int count, const float* v, int per_item = 1, int stride = 0);
    bool FieldWriteArrayI(int count, const int* v, int per_item = 1, int stride = 0);
    bool FieldWriteArrayL(int count, const int64_t* v, int per_item = 1, int stride = 0);
    bool FieldWriteArrayB(int count, const bool* v, int per_item = 1, int stride = 0);
    bool FieldWriteArrayRaw(int count, const void* v, int per_item = 1, int stride = 0);
    // A comment line of the text layout (nothing in binary files).
    void WriteComment(const char* text);
    // The header: "FBXHeaderExtension" opened with its block, the fields of
    // the header, what the writer adds, then the block and field closed.
    void WriteHeaderExtensionBegin();
    void WriteHeaderInfo(const FbxIOHeaderWriting& header);
    void WriteHeaderExtensionEnd();
    // Opens an extension section after the records written so far at the
    // top level of a binary file (where its summary goes), for its fields;
    // CloseSection ends it. False when that is not possible: a text file,
    // or a field still open. The file is laid out whole at its end, so a
    // section written stays: each call appends one, overwrite or not.
    bool ProjectWriteExtensionBegin(bool overwrite);
    // Marks where the header of an encrypted binary project written at its
    // top level ends: its body is enciphered from there.
    void WriteHeaderFinish();
    // That place (bytes from the file's start); 0 before the header is
    // finished and for files that are not encrypted.
    int64_t GetHeaderEnd() const { return header_end_; }
    // The bytes of a media file as the value of the open field, in chunks
    // of 512 KiB. A file embedded before in the output writes nothing and
    // answers true. The embedded-file callback, when there is one, is asked
    // first (told the owner's class) and may give the bytes; otherwise the
    // bytes held (when given), else the file at the path, else the one at
    // the alternative path. False when none of them gives any byte.
    bool FieldWriteEmbeddedFile(const char* path, const char* alternative, const FbxClassId& owner,
                                const std::vector<uint8_t>* held = nullptr);
    // The same in two steps, for the writers that open the field only once
    // there is something to put in it: the bytes the embedding would write
    // (false for none), then those bytes as the open field's value (the
    // path then counts as embedded).
    bool GetEmbeddedFileContent(const char* path, const char* alternative, const FbxClassId& owner,
                                const std::vector<uint8_t>* held, std::vector<uint8_t>& bytes);
    bool FieldWriteEmbeddedContent(const char* path, const std::vector<uint8_t>& bytes);
    // The path was embedded already in the file being written.
    bool IsFileEmbedded(const char* path) const { return path && *path && embedded_paths_.count(path) != 0; }
    // The FBX 5 compatibility flag of the stream: the FBX 5 writer sets it
    // on the streams it writes; their channels are stored in the older
    // key version.
    bool GetFbx5Mode() const { return fbx5_mode_; }
    void SetFbx5Mode(bool on) { fbx5_mode_ = on; }
    // Set while a document is written into this stream from inside the
    // write of another (a character pose's scene).
    bool GetNestedExportFlag() const { return nested_export_; }
    void SetNestedExportFlag(bool on) { nested_export_ = on; }
    // The versions the stream knows: entry 0 is the version of the file
    // being written; 0 for an index out of the list.
    int GetFileVersionEntry(int index) const { return index == 0 ? version_ : 0; }
    // The number of an export version string ("FBX202000" 202000, "FBX60_MB60"
    // 6000 ...); -1 for an empty or unknown string.
    static int GetVersionNumber(const char* version);
    // The largest raw value the layout takes.
    int GetMaxRawFieldSize() const { return binary_ ? 2147483647 : (ascii_wide_lines_ ? 2688 : 762); }
    void SetAsciiWideLines(bool on) { ascii_wide_lines_ = on; }

private:
    bool FirstRecordFits(int width) const;
    void NoteDamagedArray(const FbxIOFieldInstance& inst);
    void KeepProject(FbxOutputTarget& target, bool binary, bool encrypted, const FbxFileHeaderInfo* header);
    std::unique_ptr<FbxFileLayer> owned_layer_;
    std::unique_ptr<FbxMemoryFile> memory_;
    std::unique_ptr<FbxFile> cached_;
    FbxFileLayer* layer_ = nullptr;
    std::unique_ptr<FbxIOBlock> top_;
    FbxIOBlock* current_ = nullptr;
    FbxIOField* field_ = nullptr;
    bool binary_ = true, swap_ = false;
    bool damaged_ = false;
    bool odd_numbers_ = false;
    bool unterminated_lists_ = false;
    std::string damage_message_;
    FbxIOArrayBudget array_budget_;
    int version_ = 0;
    int section_version_ = 0;
    int cache_kib_ = 0;
    int binary_layout_ = -1;
    FbxEmbeddedFileCallback* embedded_callback_ = nullptr;
    std::string name_;
    std::string file_name_, extraction_folder_, full_path_;
    int section_ = -1;
    bool before_layout58_ = false;
    int recorded_version_ = 0;
    std::vector<uint8_t> footer_;
    // Writing: the record writer, where errors go and, per open field,
    // whether its block was opened.
    bool WriteOpen(const char* what);
    template <class T> bool WriteArray(char code, int count, const T* v, int per_item, int stride);
    FbxIOBinaryWriter* writer_ = nullptr;
    FbxStatus* write_status_ = nullptr;
    std::vector<char> write_levels_;
    bool ascii_wide_lines_ = true;
    std::set<std::string> embedded_paths_;
    bool fbx5_mode_ = false;
    bool in_extension_section_ = false;
    int64_t header_end_ = 0;
    FbxOutputTarget* project_ = nullptr;
    const FbxFileHeaderInfo* project_header_ = nullptr;
    bool project_encrypted_ = false;
    bool nested_export_ = false;
};

// A stream marked, for as long as this lives, for a document an FBX 5 writer
// writes into it from inside another write (a character pose's scene): the
// nested-export flag and the FBX 5 mode set, their values given back after.
class FbxIONestedExport {
public:
    explicit FbxIONestedExport(FbxIO& io) : io_(io), nested_(io.GetNestedExportFlag()), fbx5_(io.GetFbx5Mode()) {
        io.SetNestedExportFlag(true);
        io.SetFbx5Mode(true);
    }
    ~FbxIONestedExport() {
        io_.SetFbx5Mode(fbx5_);
        io_.SetNestedExportFlag(nested_);
    }
    FbxIONestedExport(const FbxIONestedExport&) = delete;
    FbxIONestedExport& operator=(const FbxIONestedExport&) = delete;

private:
    FbxIO& io_;
    bool nested_, fbx5_;
};

// ---------------------------------------------------------------------------
// Record trees: a whole file in memory, in file order.

struct FbxIORecord {
    std::string name;
    // Binary: the raw value list and its count. ASCII: the tokens.
    std::vector<uint8_t> raw;
    int value_count = 0;
    std::vector<std::string> tokens;
    // ASCII arrays: the values of the "*N" token's nested list.
    std::vector<std::vector<std::string>> array_tokens;
    bool has_children = false;
    // The nested list ended with a null record (writers differ).
    bool null_terminated = true;
    std::vector<FbxIORecord> children;
    // Text layout only: comment lines written before the record ("" makes
    // an empty line), and the positions of the values that print unsigned.
    std::vector<std::string> comments;
    std::vector<int> unsigned_values;
};

struct FbxIOTree {
    bool binary = true;
    bool swap = false;
    int version = 0;
    std::vector<FbxIORecord> records;
    std::vector<uint8_t> footer;
};

// Reads every level of an opened file; false with "File is corrupted: '%s'"
// in the status when a level does not parse or nests too deep.
bool FbxReadTree(FbxIO& io, FbxIOTree& tree, FbxStatus* status = nullptr);
// Writes a tree as a binary file: with raw values the bytes written are the
// bytes read.
bool FbxWriteBinaryTree(FbxFileLayer& layer, const FbxIOTree& tree);
// Writes a tree as ASCII text (values from a binary tree are converted).
bool FbxWriteAsciiTree(FbxFileLayer& layer, const FbxIOTree& tree, bool swap = false);

// ---------------------------------------------------------------------------
// The binary writer: records, typed values and arrays.

class FbxIOBinaryWriter {
public:
    FbxIOBinaryWriter(FbxFileLayer& layer, int version);
    int GetVersion() const { return version_; }
    bool WriteHeader();
    void BeginRecord(const char* name);
    void ValueI(int32_t v);
    void ValueL(int64_t v);
    void ValueD(double v);
    void ValueF(float v);
    void ValueC(char v);
    void ValueY(int16_t v);
    void ValueZ(int8_t v);
    void ValueS(const char* text, size_t length);
    void ValueS(const char* text);
    void ValueR(const void* data, size_t length);
    // Arrays: type code 'd', 'f', 'i', 'l', 'b' or 'c'; compressed when
    // compression is on and the array is worth it.
    bool ValueArray(char code, const void* data, int count, int element_size, FbxStatus* status = nullptr);
    void ValuesRaw(const uint8_t* list, size_t length, int count);
    // Ends the record; with children, they were written between Begin and
    // End and a null record closes their list.
    bool EndRecord(bool has_children);
    // The null record that ends a level (the top level's too).
    void NullRecord();
    // With a minimum size (bytes) arrays below it stay plain; without one
    // the compressor's own threshold decides.
    void SetCompression(bool on, int level = 1, int64_t min_size = -1) {
        compress_ = on;
        level_ = level;
        min_size_ = min_size;
    }
    // Comments ride along for a later text conversion: each is attached to
    // the next record begun, by its path of sibling positions.
    void Comment(const char* text) { pending_comments_.push_back(text ? text : ""); }
    const std::map<std::vector<int>, std::vector<std::string>>& GetComments() const { return comments_; }
    // The last value given to the open record holds an unsigned number: the
    // bytes are the same, a later text conversion prints it unsigned.
    void MarkUnsigned();
    const std::map<std::vector<int>, std::vector<int>>& GetUnsignedValues() const { return unsigned_values_; }
    int64_t Tell() const { return layer_.Tell(); }
    bool Ok() const { return ok_; }

private:
    void Put(const void* data, size_t n);
    struct Open {
        int64_t header;
        int64_t values_start;
        int count;
        std::vector<uint8_t> values;
        bool values_written;
    };
    void FlushValues(Open& r);
    FbxFileLayer& layer_;
    int version_;
    bool wide_;
    bool compress_ = true;
    int level_ = 1;
    int64_t min_size_ = -1;
    bool ok_ = true;
    std::vector<Open> stack_;
    std::vector<int> path_, siblings_{0};
    std::vector<std::string> pending_comments_;
    std::map<std::vector<int>, std::vector<std::string>> comments_;
    std::map<std::vector<int>, std::vector<int>> unsigned_values_;
};

}  // namespace fbxsdk
