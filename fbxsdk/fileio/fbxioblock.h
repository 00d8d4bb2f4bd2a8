#pragma once
// The field machinery under the FBX readers and writers: the block parser
// that turns one level of a binary or ASCII FBX file into named fields and
// their instances, the value store that decodes each instance's values, and
// the zlib compression of array payloads.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

class FbxFileLayer;
class FbxIOBlock;

// ---------------------------------------------------------------------------
// Array compression

class FbxCompressorSink {
public:
    virtual ~FbxCompressorSink() = default;
    virtual int64_t Write(const void* data, int64_t count) = 0;
    virtual void GetDirectBuffer(void** out, int64_t& size) {
        *out = nullptr;
        size = 0;
    }
};

class FbxCompressorFileSink : public FbxCompressorSink {
public:
    explicit FbxCompressorFileSink(FbxFileLayer* layer) : layer_(layer) {}
    int64_t Write(const void* data, int64_t count) override;

private:
    FbxFileLayer* layer_;
};

class FbxCompressorMemorySink : public FbxCompressorSink {
public:
    FbxCompressorMemorySink(void* buffer, int64_t capacity) : buffer_((uint8_t*)buffer), capacity_(capacity) {}
    int64_t Write(const void* data, int64_t count) override;
    void GetDirectBuffer(void** out, int64_t& size) override {
        *out = buffer_ + written_;
        size = capacity_ - written_;
    }
    int64_t GetWritten() const { return written_; }

private:
    uint8_t* buffer_;
    int64_t capacity_;
    int64_t written_ = 0;
};

// A growable in-memory sink (the writers' staging of compressed arrays).
class FbxCompressorVectorSink : public FbxCompressorSink {
public:
    int64_t Write(const void* data, int64_t count) override;
    std::vector<uint8_t> bytes;
};

class FbxArrayCompressor {
public:
    struct Stream;
    FbxArrayCompressor() = default;
    ~FbxArrayCompressor() { Release(); }
    FbxArrayCompressor(const FbxArrayCompressor&) = delete;
    FbxArrayCompressor& operator=(const FbxArrayCompressor&) = delete;

    // Levels 0-9 are taken; anything else leaves the level as it was (3 at first).
    void SetLevel(int level) {
        if (level >= 0 && level <= 9) level_ = level;
    }
    int GetLevel() const { return level_; }
    Stream* BeginDeflate();
    Stream* BeginInflate();
    // Bytes written (> 0), 0 when there is nothing to do, negative on failure.
    int64_t CompressArray(FbxCompressorSink& sink, const void* data, int64_t item_count, int elements_per_item,
                          int64_t stride, int element_size);
    int64_t CompressChunk(Stream* stream, FbxCompressorSink& sink, const void* data, int64_t item_count,
                          int elements_per_item, int64_t stride, int element_size);
    int64_t Finish(Stream* stream, FbxCompressorSink& sink);
    // Input bytes consumed by one complete zlib stream; 0 for no input, -1 on failure.
    int64_t Decompress(FbxCompressorSink& sink, const void* data, int64_t length);
    void EndDeflate();
    void EndInflate();
    void Release();
    static bool WorthCompressing(int64_t count, int element_size, int elements);

private:
    int64_t DeflateLoop(Stream* s, FbxCompressorSink& sink, const uint8_t* input, int64_t length, bool finish);
    int64_t InflateLoop(Stream* s, FbxCompressorSink& sink, const uint8_t* data, int64_t length, bool require_end);
    Stream* deflate_ = nullptr;
    Stream* inflate_ = nullptr;
    int level_ = 3;
};

int FbxNarrowToInt(int64_t count);

// ---------------------------------------------------------------------------
// Values

// Size in bytes of the binary value at p (type code included), or -1 for an
// unknown type code or a value that does not fit in the bytes left.
int64_t FbxBinaryValueSize(const uint8_t* p, int64_t left, bool swap);

class FbxIOValueStore {
public:
    FbxIOValueStore() = default;
    ~FbxIOValueStore();
    FbxIOValueStore(const FbxIOValueStore&) = delete;
    FbxIOValueStore& operator=(const FbxIOValueStore&) = delete;
    bool SetBinaryValues(int count, int length, const uint8_t* list, bool swap, bool owns);
    void AddAsciiValue(const char* text, size_t length);
    bool IsBinary() const { return list_ != nullptr; }
    int GetValueCount() const { return list_ ? count_ : (int)tokens_.size(); }
    int GetListLength() const { return length_; }
    const uint8_t* GetList() const { return list_; }
    // Offset of value i's payload within the list (the byte after its type code).
    int GetValueOffset(int i) const;
    const char* GetToken(int i) const { return i >= 0 && i < (int)tokens_.size() ? tokens_[i].c_str() : nullptr; }
    int64_t sub_block_position = 0;
    // An array value whose own header or bytes do not hold together was read
    // (its count, its length or its compressed bytes): the file is damaged.
    bool damaged_array = false;
    // A text value read as a number was spelt as no plain decimal number is
    // (nan, inf, hexadecimal) or lay past the range of a double.
    mutable bool odd_number = false;
    // A compressed array refused for its size before it was inflated: the
    // bytes it declares and the most an array of its file may hold (0 when
    // none was refused). damaged_array is set with it.
    int64_t oversized_array_bytes = 0;
    int64_t oversized_array_bound = 0;
    // Refused for what the file's arrays take together (0: for its own
    // size): the bytes the arrays read before it took, and which bound
    // (FbxIOArrayBudget::eInflated or eHeld).
    int64_t oversized_array_before = 0;
    int oversized_array_together = 0;
    uint8_t* Scratch(size_t bytes);
    uint8_t* ScratchData() { return scratch_.data(); }

private:
    std::vector<std::string> tokens_;
    const uint8_t* list_ = nullptr;
    int count_ = 0;
    uint8_t small_offsets_[8] = {};
    std::vector<int32_t> offsets_;
    bool owns_ = false;
    int length_ = 0;
    std::vector<uint8_t> scratch_;
};

// The most bytes a compressed array of a file of that size may inflate to:
// 64 times the file, 16 MiB at least; no bound for a file of unknown size.
// The arrays of a real file hold a few times its bytes at most, even a
// flat grid whose normals are all alike; zlib alone would let a 1 MB file
// declare a 1 GiB array of zeros.
int64_t FbxArrayInflatedBound(int64_t file_size);

// What the arrays of one file take together, kept by its reader: the bytes
// its compressed arrays inflate to stay within the bound above, and the
// bytes every array of it takes once read within kHeldBound, whatever the
// file's size. The application reads at most 1 GiB for one file, and the
// scene and the model made of a file's arrays take up to eight times their
// bytes (each polygon's corners become a list of their own, each point
// four doubles): the arrays of one file take at most an eighth of it. A
// value read again is not counted again.
struct FbxIOArrayBudget {
    static constexpr int64_t kHeldBound = 128 << 20;
    enum EBound { eInflated = 1, eHeld = 2 };
    int64_t inflated = 0;
    int64_t held = 0;
    std::set<std::pair<int64_t, int>> counted;  // (record end or nested list position, value index)
    void Reset() { *this = FbxIOArrayBudget(); }
};

template <class T> struct FbxIOArray {
    int count = 0;
    const T* data = nullptr;
};

class FbxIOFieldInstance {
public:
    int value_cursor = 0;
    // The instance's rank among all records of its level, in file order.
    int ordinal = 0;
    FbxIOValueStore store;

    int GetValueCount() const { return store.GetValueCount(); }
    char GetValueType(int i) const;
    char GetChar(int i, bool swap = false) const;
    uint8_t GetByte(int i, bool swap = false) const;
    int16_t GetShort(int i, bool swap = false) const;
    int32_t GetInt(int i, bool swap = false) const;
    uint32_t GetUInt(int i, bool swap = false) const;
    int64_t GetLong(int i, bool swap = false) const;
    uint64_t GetULong(int i, bool swap = false) const;
    float GetFloat(int i, bool swap = false) const;
    double GetDouble(int i, bool swap = false) const;
    const char* GetString(int i, bool swap = false);
    const uint8_t* GetBlob(int i, bool swap, int& size, bool& complete);
    FbxIOArray<bool> GetBoolArray(int i, bool swap, FbxIOBlock* block = nullptr, FbxIOArrayBudget* budget = nullptr);
    FbxIOArray<uint8_t> GetByteArray(int i, bool swap, FbxIOBlock* block = nullptr, FbxIOArrayBudget* budget = nullptr);
    FbxIOArray<int32_t> GetIntArray(int i, bool swap, FbxIOBlock* block = nullptr, FbxIOArrayBudget* budget = nullptr);
    FbxIOArray<uint32_t> GetUIntArray(int i, bool swap, FbxIOBlock* block = nullptr,
                                      FbxIOArrayBudget* budget = nullptr);
    FbxIOArray<float> GetFloatArray(int i, bool swap, FbxIOBlock* block = nullptr, FbxIOArrayBudget* budget = nullptr);
    FbxIOArray<double> GetDoubleArray(int i, bool swap, FbxIOBlock* block = nullptr,
                                      FbxIOArrayBudget* budget = nullptr);
    FbxIOArray<int64_t> GetLongArray(int i, bool swap, FbxIOBlock* block = nullptr, FbxIOArrayBudget* budget = nullptr);
    void AddAsciiValue(const char* text, size_t length) { store.AddAsciiValue(text, length); }
    int64_t GetSubBlockPosition() const { return store.sub_block_position; }
    void SetSubBlockPosition(int64_t p) { store.sub_block_position = p; }
    // Binary: the end of the record that holds the nested list.
    int64_t GetRecordEnd() const { return record_end; }
    int64_t record_end = 0;

private:
    const uint8_t* Payload(int i) const;
    bool BinaryIntegerAsReal(uint8_t code, int i, bool swap, double& v) const;
    // Marks the store when a text number, read as v, is spelt oddly.
    void NoteSpelling(const char* t, double v = 0) const;
    int64_t BinaryArray(int i, bool swap, int element_size, int64_t& count, const FbxIOBlock* block,
                        FbxIOArrayBudget* budget);
    template <class T> FbxIOArray<T> AsciiArray(int i, FbxIOBlock* block, FbxIOArrayBudget* budget);
    // Whether the array value i may take that many more bytes within the
    // budget (inflated from a compressed list when inflated_bound, the bound
    // of its file, is above 0), counted when it may; the store notes a
    // refusal.
    bool TakeFromBudget(FbxIOArrayBudget* budget, int i, int64_t bytes, int64_t inflated_bound);
};

class FbxIOField {
public:
    FbxIOField() = default;
    ~FbxIOField();
    FbxIOField(const FbxIOField&) = delete;
    FbxIOField& operator=(const FbxIOField&) = delete;
    int AddInstance();
    int GetInstanceCount() const { return (int)instances_.size(); }
    FbxIOFieldInstance* GetInstance(int i) const {
        return i >= 0 && i < GetInstanceCount() ? instances_[i] : nullptr;
    }
    FbxIOFieldInstance* GetLastInstance() const { return GetInstance(last_); }
    FbxIOFieldInstance* GetReadInstance() const { return GetInstance(read_); }
    void SetReadInstance(int i) { read_ = i; }
    void NextReadInstance() { read_++; }
    void Rewind() {
        last_ = 0;
        read_ = 0;
    }
    const char* GetName() const { return name_.c_str(); }
    void SetName(const char* name) { name_ = name; }

private:
    std::string name_;
    std::vector<FbxIOFieldInstance*> instances_;
    int last_ = -1;
    int read_ = 0;
};

class FbxIOBlock {
public:
    enum EHeaderWidth { eHeader32 = 0, eHeader64 = 1 };
    FbxIOBlock(FbxFileLayer* layer, int64_t start, bool binary, bool swap, int header_width,
               FbxIOBlock* parent_buffer = nullptr);
    ~FbxIOBlock();
    FbxIOBlock(const FbxIOBlock&) = delete;
    FbxIOBlock& operator=(const FbxIOBlock&) = delete;
    static void Delete(FbxIOBlock* block) { delete block; }

    bool Parse();
    bool ParseAscii();
    bool ParseBinary32() { return ParseBinary(false); }
    bool ParseBinary64() { return ParseBinary(true); }

    int GetFieldCount() const { return (int)order_.size(); }
    FbxIOField* FindField(const char* name, int* index = nullptr) const;
    FbxIOField* GetField(int index) const;
    FbxIOField* GetCurrentField() const { return GetField(current_); }
    void SetCurrentField(int index) { current_ = index; }
    int GetCurrentFieldIndex() const { return current_; }
    FbxIOField* FindOrAddField(const char* name);
    // A binary child ends at its null record or, for writers that leave the
    // null record out, at the end of the record that holds it (end_limit).
    FbxIOBlock* OpenChild(int64_t position, int64_t end_limit = 0);
    void SetEndLimit(int64_t limit) { end_limit_ = limit; }
    // False for a binary level that ended at its parent's end without a null record.
    bool IsNullTerminated() const { return null_terminated_; }
    void CloseChild();
    FbxIOBlock* GetChild() const { return child_; }
    FbxIOBlock* GetParent() const { return parent_; }
    int Rewind();
    bool EnterNamedRecord(const char* name, int64_t* end_position);

    // The instances of this level in file order, with their field names.
    int GetRecordCount() const { return (int)records_.size(); }
    FbxIOFieldInstance* GetRecord(int i, const char** name) const;

    FbxFileLayer* GetLayer() const { return layer_; }
    int64_t GetStart() const { return start_; }
    bool IsBinary() const { return binary_; }
    bool GetSwap() const { return swap_; }
    int GetHeaderWidth() const { return width_; }
    // The file position just past the null record of a binary level (0
    // before a parse).
    int64_t GetEnd() const { return end_; }
    // The size of the file a binary level was parsed from (0 before a parse
    // or when the file does not know it).
    int64_t GetFileSize() const { return file_size_; }

    static constexpr int64_t kSharedBufferLimit = 0xFA00000;
    // The most the value lists of one level may hold together: what the
    // application reads of one file at most. A binary level whose lists
    // pass it is refused before any of them is read.
    static constexpr int64_t kLevelListsBound = 1ll << 30;
    // What the value lists of a level refused for that bound hold together
    // as far as they were counted (0: none refused).
    int64_t GetRefusedListBytes() const { return refused_list_bytes_; }

private:
    bool ParseBinary(bool wide);
    bool ReadLines();
    bool NextToken(char*& start, char*& end, char& delimiter, bool& empty_quotes);
    bool FindColonAfter(const char* p, const char** after) const;

    std::vector<FbxIOField*> order_;  // the fields, sorted by name without regard to case
    std::vector<std::pair<FbxIOField*, int>> records_;
    int current_ = 0;
    FbxFileLayer* layer_;
    int64_t start_;
    bool binary_, swap_;
    int width_;
    uint8_t* buffer_ = nullptr;
    int64_t buf_pos_ = 0, buf_used_ = 0, buf_cap_ = 0;
    bool owns_buffer_ = true;
    bool end_of_level_ = false;
    FbxIOBlock* child_ = nullptr;
    FbxIOBlock* parent_ = nullptr;
    std::string current_name_;
    FbxIOField* current_field_ = nullptr;
    int64_t end_ = 0;
    int64_t file_size_ = 0;
    int64_t end_limit_ = 0;
    int64_t refused_list_bytes_ = 0;
    bool null_terminated_ = true;
    // ASCII text of this level.
    std::string text_;
    size_t text_pos_ = 0;
    bool eof_ = false;
    int ascii_depth_ = 0;
};

// Replaces "&quot;", "&lf;" and "&cr;" in place; the new length.
size_t FbxUnescapeAscii(char* text, size_t length);

}  // namespace fbxsdk
