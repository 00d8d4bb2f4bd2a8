// The toolkit's error list, chunk catalogue, file table, primitive readers,
// chunk tree and payload decoding.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "fbxsdk/fileio/3ds/3dsftk/ftk3ds.h"

namespace fbxsdk {

namespace {

struct ChunkName {
    uint32_t tag;
    const char* name;
};
const ChunkName kChunkNames[] = {
#include "fbxsdk/fileio/3ds/3dsftk/chunknames3ds.inc"
};

const char* const kErrorTexts[] = {
    "3DS-NO_FTK_ERRORS: No errors are pending",
    "3DS-ERR_NO_MEM: Not enough memory to complete operation",
    "3DS-ERR_INVALID_ARG: The argument passed to the function is invalid.  Usually caused by a NULL pointer or an "
    "out of range numeric argument.",
    "3DS-ERR_INVALID_DATA: The structure passed as an argument to the function has invalid or out of range data in "
    "its fields.",
    "3DS-ERR_INVALID_CHUNK: An invalid chunk structure was encountered while reading the database. Usually caused "
    "by a corrupt database or file",
    "3DS-ERR_INVALID_DATABASE: The database passed as an argument has not be created yet.",
    "3DS-ERR_WRONG_DATABASE: The database passed as an argument is the wrong kind of database for this function.",
    "3DS-ERR_UNFOUND_CHUNK: The database is missing important file chunks needed to fill out the requested "
    "structure.  Usually caused by a corrupt database or file",
    "3DS-ERR_WRONG_OBJECT: The name passed to the functions exists, but is not the type of object asked for.  For "
    "example, asking for a mesh object with the GetCameraByName3ds function.",
    "3DS-ERR_NO_SUCH_FILE: The filename passed as an argument for reading does not exist",
    "3DS-ERR_INIT_FAILED: Failed to initialize structure passed as an argument",
    "3DS-ERR_OPENING_FILE: Could not open requested file",
    "3DS-ERR_CLOSING_FILE: Could not close requested file",
    "3DS-ERR_READING_FILE: Error occurred while reading file",
    "3DS-ERR_CREATING_DATABASE: Error occurred while creating database",
    "3DS-ERR_READING_DATABASE: Error occurred while reading database",
    "3DS-ERR_WRITING_DATABASE: Error occurred while writing database",
    "3DS-ERR_WRITING_FILE: Error occurred while writing file",
    "3DS-ERR_STRING_TOO_LONG: String encountered in file, structure, or as an argument was longer than expected.  "
    "Possibly caused by an uninitialized pointer, corrupt file or database",
    "3DS-ERR_TOO_MANY_FILES: The toolkit has reached its maximum open file limit of 252 files.",
};

struct ErrorState {
    bool flag = false;
    int last = 0;
    int slots[20] = {};
    int overflow = 0;
    FbxStatus* sink = nullptr;
};
// The errors and the current file belong to the read or write in progress,
// so each thread has its own; the table of open files is shared, under its
// lock, as a file may be closed on another thread than the one that opened
// it.
thread_local ErrorState g_errors;

constexpr int kMaxFiles = 252;
File3ds* g_files[kMaxFiles] = {};
std::mutex g_files_lock;
thread_local File3ds* g_current = nullptr;

// Nesting deeper than this is refused as a corrupt file.
constexpr int kMaxDepth = 64;

}  // namespace

const char* GetChunkName3ds(uint32_t tag) {
    for (const ChunkName& c : kChunkNames)
        if (c.tag == tag) return c.name;
    return "UNKNOWN_CHUNK";
}

int GetChunkPriority3ds(uint32_t tag) {
    switch (tag) {
    case NULL_CHUNK: return 35;
    case SMAGIC: return 34;
    case LMAGIC: return 33;
    case M3DMAGIC: return 32;
    case M3D_VERSION: return 31;
    case MDATA: return 30;
    case KFDATA: return 29;
    case COLOR_24: return 28;
    case LIN_COLOR_24: return 27;
    case MESH_VERSION: return 26;
    case MAT_ENTRY: return 25;
    case KFHDR: return 24;
    case MASTER_SCALE: return 23;
    case VIEWPORT_LAYOUT: return 22;
    case LO_SHADOW_BIAS: return 21;
    case SHADOW_MAP_SIZE: return 20;
    case SHADOW_FILTER: return 19;
    case RAY_BIAS: return 18;
    case O_CONSTS: return 17;
    case AMBIENT_LIGHT: return 16;
    case SOLID_BGND: return 15;
    case BIT_MAP: return 14;
    case V_GRADIENT: return 13;
    case USE_BIT_MAP:
    case USE_SOLID_BGND:
    case USE_V_GRADIENT: return 12;
    case FOG: return 11;
    case LAYER_FOG: return 10;
    case DISTANCE_CUE: return 9;
    case DEFAULT_VIEW: return 8;
    case NAMED_OBJECT: return 7;
    case KFSEG: return 6;
    case KFCURTIME: return 5;
    case OBJECT_NODE_TAG:
    case CAMERA_NODE_TAG:
    case TARGET_NODE_TAG:
    case L_TARGET_NODE_TAG:
    case SPOTLIGHT_NODE_TAG: return 4;
    case AMBIENT_NODE_TAG: return 3;
    case N_TRI_OBJECT:
    case N_DIRECT_LIGHT:
    case N_CAMERA: return 2;
    case OBJ_HIDDEN: return 1;
    default: return 0;
    }
}

// ---------------------------------------------------------------------------
// Errors

const char* GetErrorText3ds(int code) {
    if (code >= 0 && code <= 19) return kErrorTexts[code];
    if (code == N_ERRORS) return "3DS-N_ERRORS: More errors were reported then could be recorded.";
    return "Unknown error code was encountered";
}

void PushError3ds(int code) {
    g_errors.last = code;
    if (code == 0) return;
    g_errors.flag = true;
    int slot = -1;
    for (int i = 0; i < 19; i++)
        if (g_errors.slots[i] == 0) {
            slot = i;
            break;
        }
    if (slot >= 0) {
        g_errors.slots[slot] = code;
        g_errors.slots[slot + 1] = 0;
    } else {
        g_errors.overflow = g_errors.overflow == 0 ? code : N_ERRORS;
    }
    if (g_errors.sink) g_errors.sink->SetCode(FbxStatus::eFailure, "%s", GetErrorText3ds(code));
}

void ClearErrorList3ds() {
    g_errors.flag = false;
    g_errors.last = 0;
    std::fill(std::begin(g_errors.slots), std::end(g_errors.slots), 0);
}

const char* GetLastErrorText3ds() { return GetErrorText3ds(g_errors.last); }
bool ErrorPending3ds() { return g_errors.flag; }
int GetLastErrorCode3ds() { return g_errors.last; }
int GetOverflowError3ds() { return g_errors.overflow; }
void SetErrorStatus3ds(FbxStatus* status) { g_errors.sink = status; }

std::vector<int> GetErrorList3ds() {
    std::vector<int> out;
    for (int i = 0; i < 19 && g_errors.slots[i] != 0; i++) out.push_back(g_errors.slots[i]);
    return out;
}

// ---------------------------------------------------------------------------
// Files

void InitFileTable3ds() {
    {
        std::lock_guard<std::mutex> g(g_files_lock);
        for (File3ds*& f : g_files) f = nullptr;
    }
    g_current = nullptr;
}

bool AddFileToTable3ds(File3ds* file) {
    std::unique_lock<std::mutex> g(g_files_lock);
    for (int i = 0; i < kMaxFiles; i++)
        if (!g_files[i]) {
            g_files[i] = file;
            file->index = (uint8_t)i;
            return true;
        }
    g.unlock();
    PushError3ds(ERR_TOO_MANY_FILES);
    return false;
}

void RemoveFileFromTable3ds(File3ds* file) {
    {
        std::lock_guard<std::mutex> g(g_files_lock);
        for (int i = 0; i < kMaxFiles; i++)
            if (g_files[i] == file) g_files[i] = nullptr;
    }
    if (g_current == file) g_current = nullptr;
}

File3ds* FindOpenFile3ds(const char* name) {
    std::lock_guard<std::mutex> g(g_files_lock);
    for (File3ds* f : g_files)
        if (f && name && f->name == name) return f;
    return nullptr;
}

File3ds* GetFileByIndex3ds(uint8_t index) {
    std::lock_guard<std::mutex> g(g_files_lock);
    return index < kMaxFiles ? g_files[index] : nullptr;
}

void SetCurrentFile3ds(File3ds* file) { g_current = file; }
File3ds* GetCurrentFile3ds() { return g_current; }
uint8_t GetCurrentFileIndex3ds() { return g_current ? g_current->index : 255; }
FILE* GetCurrentStream3ds() { return g_current ? g_current->stream : nullptr; }

size_t CheckStringLength3ds(const char* text, size_t limit) {
    if (!text) {
        PushError3ds(ERR_INVALID_ARG);
        return 0;
    }
    for (size_t i = 0; i <= limit; i++)
        if (text[i] == 0) return i;
    PushError3ds(ERR_STRING_TOO_LONG);
    return 0;
}

File3ds* OpenFile3ds(const char* name, const char* mode) {
    if (!name || !mode) {
        PushError3ds(ERR_INVALID_ARG);
        return nullptr;
    }
    File3ds* open = nullptr;
    {
        std::lock_guard<std::mutex> g(g_files_lock);
        for (File3ds* f : g_files)
            if (f && f->name == name && f->thread == std::this_thread::get_id()) {
                open = f;
                break;
            }
    }
    // An error not yet cleared stops the open before anything is made.
    if (ErrorPending3ds()) {
        PushError3ds(ERR_INIT_FAILED);
        return nullptr;
    }
    auto* file = new File3ds;
    file->name = name;
    // A full table leaves the file outside it (its index 255); the error
    // stays pending for the next operation that tests it.
    AddFileToTable3ds(file);
    // A failed open leaves no record behind: a later open of the name must
    // not find one without a stream.
    auto drop = [](File3ds* f) {
        RemoveFileFromTable3ds(f);
        delete f;
        return (File3ds*)nullptr;
    };
    // The first 'r' or 'w' of the mode decides between reading and writing.
    int m = 0;
    const size_t length = CheckStringLength3ds(mode, 30);
    for (size_t i = 0; i < length && m == 0; i++)
        if (mode[i] == 'r')
            m = 1;
        else if (mode[i] == 'w')
            m = 2;
    if (m == 0) {
        PushError3ds(ERR_INIT_FAILED);
        return drop(file);
    }
    file->mode = m;
    if (open && open != file) {
        if (open->mode == m) {
            drop(file);
            open->opens++;
            return open;
        }
        if (open->mode & 1) {
            // A file open for reading is not written over: its stream is
            // closed and the open stops.
            if (open->stream) std::fclose(open->stream);
            open->stream = nullptr;
            PushError3ds(ERR_CLOSING_FILE);
            return drop(file);
        }
        CloseFile3ds(open);
    }
    FILE* f = std::fopen(name, m == 1 ? "rb" : "wb");
    struct stat info;
    if (f && (fstat(fileno(f), &info) != 0 || S_ISDIR(info.st_mode))) {
        std::fclose(f);
        f = nullptr;
    }
    if (!f) {
        PushError3ds(ERR_OPENING_FILE);
        return drop(file);
    }
    file->stream = f;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        long end = std::ftell(f);
        file->size = end > 0 ? (uint64_t)end : 0;
    }
    std::fseek(f, 0, SEEK_SET);
    return file;
}

void CloseFile3ds(File3ds* file) {
    if (!file || --file->opens > 0) return;
    RemoveFileFromTable3ds(file);
    if (file->stream && std::fclose(file->stream) != 0) PushError3ds(ERR_CLOSING_FILE);
    delete file;
}

void CloseAllFiles3ds() {
    std::vector<File3ds*> open;
    {
        std::lock_guard<std::mutex> g(g_files_lock);
        for (File3ds* f : g_files)
            if (f) open.push_back(f);
    }
    for (File3ds* f : open) {
        f->opens = 1;
        CloseFile3ds(f);
    }
    InitFileTable3ds();
}

bool IsFileIndexValid3ds(uint8_t index) { return index != 255 && GetFileByIndex3ds(index) != nullptr; }

namespace {
bool SetCurrentFileByIndex3ds(uint8_t index) {
    if (!IsFileIndexValid3ds(index)) {
        PushError3ds(ERR_INVALID_ARG);
        return false;
    }
    SetCurrentFile3ds(GetFileByIndex3ds(index));
    return true;
}

uint64_t TellFile3ds() {
    if (!GetCurrentStream3ds()) return 0;
    long p = std::ftell(GetCurrentStream3ds());
    return p < 0 ? 0 : (uint64_t)p;
}

void SeekFile3ds(uint64_t pos) {
    if (!GetCurrentStream3ds() || std::fseek(GetCurrentStream3ds(), (long)pos, SEEK_SET) != 0)
        PushError3ds(ERR_READING_FILE);
}

bool ReadRaw3ds(void* buffer, size_t n) {
    if (!GetCurrentStream3ds() || std::fread(buffer, 1, n, GetCurrentStream3ds()) != n) {
        std::memset(buffer, 0, n);
        PushError3ds(ERR_READING_FILE);
        return false;
    }
    return true;
}
}  // namespace

uint8_t ReadByte3ds() {
    uint8_t b = 0;
    ReadRaw3ds(&b, 1);
    return b;
}

uint16_t ReadShort3ds() {
    uint8_t b[2];
    ReadRaw3ds(b, 2);
    return (uint16_t)(b[0] | (b[1] << 8));
}

uint32_t ReadLong3ds() {
    uint8_t b[4];
    ReadRaw3ds(b, 4);
    return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
}

float ReadFloat3ds() {
    uint32_t v = ReadLong3ds();
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

void ReadString3ds(std::string& out, size_t limit) {
    out.clear();
    for (size_t i = 0; i < limit; i++) {
        uint8_t c = ReadByte3ds();
        if (ErrorPending3ds()) return;
        if (c == 0) return;
        out.push_back((char)c);
    }
    PushError3ds(ERR_READING_FILE);
}

void ReadStringAlloc3ds(std::string& out, size_t limit) { ReadString3ds(out, limit + 1); }

void ReadFixedStringAlloc3ds(std::string& out, size_t limit) {
    // The field is limit + 1 bytes whatever the string's length.
    const uint64_t end = TellFile3ds() + limit + 1;
    ReadString3ds(out, limit + 1);
    if (!ErrorPending3ds()) SeekFile3ds(end);
}

bool ReadBytes3ds(size_t count, void* buffer) { return ReadRaw3ds(buffer, count); }

Face3ds ReadFace3ds() {
    Face3ds f;
    f.v1 = ReadShort3ds();
    f.v2 = ReadShort3ds();
    f.v3 = ReadShort3ds();
    f.flags = ReadShort3ds();
    return f;
}

TextVert3ds ReadTextVert3ds() {
    TextVert3ds t;
    t.u = ReadFloat3ds();
    t.v = ReadFloat3ds();
    return t;
}

TrackHeader3ds ReadTrackHeader3ds() {
    TrackHeader3ds h;
    h.flags = ReadShort3ds();
    h.nu1 = ReadLong3ds();
    h.nu2 = ReadLong3ds();
    h.keyCount = ReadLong3ds();
    return h;
}

namespace {
Point3ds ReadPoint3ds() {
    Point3ds p;
    p.x = ReadFloat3ds();
    p.y = ReadFloat3ds();
    p.z = ReadFloat3ds();
    return p;
}

KeyHeader3ds ReadKeyHeader3ds() {
    KeyHeader3ds k;
    k.time = ReadLong3ds();
    k.rflags = ReadShort3ds();
    if (k.rflags & 0x01) k.tension = ReadFloat3ds();
    if (k.rflags & 0x02) k.continuity = ReadFloat3ds();
    if (k.rflags & 0x04) k.bias = ReadFloat3ds();
    if (k.rflags & 0x08) k.easeto = ReadFloat3ds();
    if (k.rflags & 0x10) k.easefrom = ReadFloat3ds();
    return k;
}

bool IsContainer3ds(uint32_t tag) {
    switch (tag) {
    case SOLID_BGND:
    case AMBIENT_LIGHT:
    case SMAGIC:
    case LMAGIC:
    case DEFAULT_VIEW:
    case MDATA:
    case MLIBMAGIC:
    case MATMAGIC:
    case N_TRI_OBJECT:
    case M3DMAGIC:
    case XDATA_SECTION:
    case XDATA_ENTRY:
    case MAT_AMBIENT:
    case MAT_DIFFUSE:
    case MAT_SPECULAR:
    case MAT_SHININESS:
    case MAT_SHIN2PCT:
    case 0xA042:
    case MAT_TRANSPARENCY:
    case 0xA052:
    case 0xA053:
    case MAT_SELF_ILPCT:
    case MAT_TEXMAP:
    case 0xA204:
    case 0xA210:
    case 0xA220:
    case 0xA230:
    case MAT_TEX2MAP:
    case 0xA33C:
    case 0xA33D:
    case 0xA33E:
    case 0xA340:
    case 0xA342:
    case 0xA344:
    case 0xA346:
    case 0xA348:
    case 0xA34A:
    case 0xA34C:
    case MAT_ENTRY:
    case KFDATA:
    case CMAGIC: return true;
    default: return tag >= AMBIENT_NODE_TAG && tag <= SPOTLIGHT_NODE_TAG;
    }
}

// Fixed own-data lengths, or -1.
int FixedLength3ds(uint32_t tag) {
    switch (tag) {
    case M3D_VERSION: return 4;
    case COLOR_F: return 12;
    case COLOR_24: return 3;
    case INT_PERCENTAGE: return 2;
    case FLOAT_PERCENTAGE:
    case MASTER_SCALE:
    case V_GRADIENT:
    case LO_SHADOW_BIAS:
    case HI_SHADOW_BIAS: return 4;
    case SHADOW_MAP_SIZE:
    case SHADOW_SAMPLES: return 2;
    case O_CONSTS: return 12;
    case FOG:
    case DISTANCE_CUE:
    case LAYER_FOG: return 16;
    case VIEW_TOP:
    case VIEW_BOTTOM:
    case VIEW_LEFT:
    case VIEW_RIGHT:
    case VIEW_FRONT:
    case VIEW_BACK: return 16;
    case VIEW_USER: return 28;
    case MESH_VERSION: return 4;
    case MESH_MATRIX: return 48;
    case N_DIRECT_LIGHT: return 12;
    case DL_SPOTLIGHT: return 20;
    case DL_LOCAL_SHADOW2: return 10;
    case N_CAMERA: return 32;
    case VIEWPORT_LAYOUT: return 14;
    case MAT_ACUBIC: return 12;
    case KFSEG: return 8;
    case KFCURTIME: return 4;
    case PIVOT: return 12;
    case BOUNDBOX: return 24;
    case MORPH_SMOOTH: return 4;
    case NODE_ID: return 2;
    case 0xD000: return 4;  // VPDATA
    default: return -1;
    }
}

// The containers read from a file have no payload, and nor have the
// extended-data group and the in-memory parent name; the magic words of the
// shaper, lofter and material files and an extended-data entry keep their
// bytes.
bool HasPayload3ds(uint32_t tag) {
    switch (tag) {
    case SMAGIC:
    case LMAGIC:
    case MATMAGIC:
    case XDATA_ENTRY: return true;
    case XDATA_GROUP:
    case PARENT_NAME: return false;
    default: return !IsContainer3ds(tag);
    }
}

bool IsStringChunk3ds(uint32_t tag) {
    return tag == BIT_MAP || tag == VIEW_CAMERA || tag == NAMED_OBJECT || tag == PROC_NAME || tag == MAT_NAME ||
           tag == MAT_MAPNAME || tag == INSTANCE_NAME;
}

// Moves the read position from just after the header to the first child.
void SkipChunk3ds(Chunk3ds* chunk) {
    uint32_t tag = chunk->tag;
    if (IsContainer3ds(tag)) return;
    int fixed = FixedLength3ds(tag);
    if (fixed >= 0) {
        SeekFile3ds((uint64_t)chunk->position + 6 + (uint64_t)fixed);
        return;
    }
    std::string s;
    if (IsStringChunk3ds(tag)) {
        ReadStringAlloc3ds(s, 63);
        return;
    }
    if (tag == NODE_HDR) {
        ReadStringAlloc3ds(s, 63);
        if (!ErrorPending3ds()) SeekFile3ds(TellFile3ds() + 6);
        return;
    }
    if (tag == FACE_ARRAY) {
        uint16_t n = ReadShort3ds();
        if (!ErrorPending3ds()) SeekFile3ds(TellFile3ds() + (uint64_t)n * 8);
        return;
    }
    if (tag == KFHDR) {
        ReadShort3ds();
        ReadString3ds(s, 513);
        ReadLong3ds();
        return;
    }
    SeekFile3ds((uint64_t)chunk->position + chunk->size);
}

void ReadChunkHeader3ds(Chunk3ds* chunk) {
    chunk->tag = ReadShort3ds();
    if (!ErrorPending3ds()) chunk->size = ReadLong3ds();
}

void ReadChildrenAt3ds(Chunk3ds* chunk, int depth, bool xdata);

// Reads one child chunk at the current position and appends it. Sizes are
// taken as they stand: a chunk that runs past its parent is read to its own
// end (the parent's loop then ends), one that claims less than its header
// leaves the read position inside that header; either way every chunk moves
// the position on by at least a byte. A chunk that runs past the end of the
// file fails where its reading reaches that end.
void ReadOneChild3ds(Chunk3ds* parent, uint64_t end, int depth, bool xdata) {
    Chunk3ds* child = nullptr;
    NewChunk3ds(child);
    if (!child) return;
    child->position = (int32_t)TellFile3ds();
    child->fileIndex = g_current->index;
    ReadChunkHeader3ds(child);
    if (ErrorPending3ds()) {
        ReleaseChunk3ds(child);
        return;
    }
    uint64_t child_end = (uint64_t)(uint32_t)child->position + child->size;
    if (xdata) {
        bool ok = child->tag >= XDATA_APPNAME && child->tag <= XDATA_RFU1;
        if (!ok) {
            ReleaseChunk3ds(child);
            SeekFile3ds(end);
            return;
        }
        if (child_end > end) {
            ReleaseChunk3ds(child);
            return;
        }
    }
    if (child->size == 0 || child->tag == 0) {
        AddChildChunk3ds(parent, child);
        return;
    }
    AddChildChunk3ds(parent, child);
    ReadChildrenAt3ds(child, depth + 1, xdata || child->tag == XDATA_ENTRY);
}

void ReadChildrenAt3ds(Chunk3ds* chunk, int depth, bool xdata) {
    if (depth > kMaxDepth) {
        PushError3ds(ERR_INVALID_CHUNK);
        return;
    }
    if (!SetCurrentFileByIndex3ds(chunk->fileIndex)) return;
    SkipChunk3ds(chunk);
    if (ErrorPending3ds()) {
        PushError3ds(ERR_READING_DATABASE);
        return;
    }
    uint64_t end = (uint64_t)(uint32_t)chunk->position + chunk->size;
    while (TellFile3ds() < end) {
        ReadOneChild3ds(chunk, end, depth, xdata);
        if (ErrorPending3ds()) {
            PushError3ds(ERR_READING_DATABASE);
            return;
        }
    }
}
}  // namespace

void ReadChildren3ds(Chunk3ds* chunk) {
    if (chunk->tag == XDATA_ENTRY)
        ReadXDataChildren3ds(chunk);
    else
        ReadChildrenAt3ds(chunk, 0, false);
}

// Below an XDATA_ENTRY only extended-data chunks are kept; anything else ends
// the entry.
void ReadXDataChildren3ds(Chunk3ds* chunk) { ReadChildrenAt3ds(chunk, 0, true); }

// ---------------------------------------------------------------------------
// Chunk tree

void NewChunk3ds(Chunk3ds*& out) { out = AllocCleared3ds<Chunk3ds>(); }

void ReleaseChunk3ds(Chunk3ds*& chunk) {
    Chunk3ds* c = chunk;
    while (c) {
        Chunk3ds* next = c->next;
        ReleaseChunk3ds(c->children);
        delete c;
        c = next;
    }
    chunk = nullptr;
}

void AddChildChunk3ds(Chunk3ds* parent, Chunk3ds* child) {
    if (!parent || !child) {
        PushError3ds(ERR_INVALID_ARG);
        return;
    }
    Chunk3ds** slot = &parent->children;
    while (*slot) slot = &(*slot)->next;
    *slot = child;
}

void InsertChildChunk3ds(Chunk3ds* parent, Chunk3ds* child) {
    if (!parent || !child) {
        PushError3ds(ERR_INVALID_ARG);
        return;
    }
    if (!parent->children) {
        parent->children = child;
        return;
    }
    int p = GetChunkPriority3ds(child->tag);
    Chunk3ds* prev = nullptr;
    Chunk3ds* cur = parent->children;
    while (cur->next && p <= GetChunkPriority3ds(cur->tag)) {
        prev = cur;
        cur = cur->next;
    }
    if (p > GetChunkPriority3ds(cur->tag)) {
        child->next = cur;
        (prev ? prev->next : parent->children) = child;
    } else {
        child->next = cur->next;
        cur->next = child;
    }
}

namespace {
Chunk3ds* FindIn3ds(Chunk3ds* c, uint32_t tag) {
    if (c->tag == tag) return c;
    for (Chunk3ds* k = c->children; k; k = k->next)
        if (Chunk3ds* f = FindIn3ds(k, tag)) return f;
    return nullptr;
}
}  // namespace

void FindChunk3ds(Chunk3ds* start, uint32_t tag, Chunk3ds*& out) { out = start ? FindIn3ds(start, tag) : nullptr; }

void FindNextChunk3ds(Chunk3ds* start, uint32_t tag, Chunk3ds*& out) {
    out = nullptr;
    for (Chunk3ds* c = start; c; c = c->next)
        if (c->tag == tag) {
            out = c;
            return;
        }
}

void CopyChunk3ds(Chunk3ds* source, Chunk3ds*& out) {
    out = nullptr;
    if (!source) {
        PushError3ds(ERR_INVALID_ARG);
        return;
    }
    NewChunk3ds(out);
    if (!out) return;
    out->tag = source->tag;
    out->size = source->size;
    out->position = source->position;
    out->fileIndex = source->fileIndex;
    // A payload that can be read again from its file moves to the copy;
    // one made in memory is duplicated.
    if (source->data) {
        if (source->fileIndex != 255)
            out->data = std::move(source->data);
        else
            CopyChunkData3ds(source, out);
    }
    for (Chunk3ds* k = source->children; k; k = k->next) {
        Chunk3ds* copy = nullptr;
        CopyChunk3ds(k, copy);
        AddChildChunk3ds(out, copy);
    }
}

// ---------------------------------------------------------------------------
// Payloads

namespace {
// The number of own-data bytes a chunk has left before its end, for checking
// counts before anything is allocated.
uint64_t BytesLeft3ds(const Chunk3ds* chunk) {
    uint64_t end = (uint64_t)(uint32_t)chunk->position + chunk->size;
    if (g_current && end > g_current->size) end = g_current->size;
    uint64_t pos = TellFile3ds();
    return pos < end ? end - pos : 0;
}

bool CountFits3ds(const Chunk3ds* chunk, uint64_t count, uint64_t item) {
    if (count * item <= BytesLeft3ds(chunk)) return true;
    PushError3ds(ERR_INVALID_CHUNK);
    return false;
}

// A 16-bit count of items of `item` bytes each, read and checked against what
// the chunk holds.
bool ReadCount3ds(const Chunk3ds* chunk, uint64_t item, uint16_t& count) {
    count = ReadShort3ds();
    return !ErrorPending3ds() && CountFits3ds(chunk, count, item);
}

void ReadTrack3ds(Chunk3ds* chunk, ChunkData3ds& d, int values) {
    const TrackHeader3ds header = ReadTrackHeader3ds();
    TrackData3ds& t = d.track;
    t.flags = header.flags;
    t.reserved1 = header.nu1;
    t.reserved2 = header.nu2;
    t.keyCount = header.keyCount;
    const uint32_t n = header.keyCount;
    if (ErrorPending3ds()) return;
    // Each key takes at least its 6-byte header and its values.
    if (!CountFits3ds(chunk, n, 6 + 4 * (uint64_t)values)) return;
    t.keys.reserve(n);
    for (uint32_t i = 0; i < n && !ErrorPending3ds(); i++) {
        t.keys.push_back(ReadKeyHeader3ds());
        if (chunk->tag == MORPH_TRACK_TAG) {
            // The object name takes at most 63 bytes with its zero.
            std::string s;
            ReadStringAlloc3ds(s, 62);
            d.strings.push_back(s.substr(0, 12));
        } else {
            for (int v = 0; v < values; v++) t.values.push_back(ReadFloat3ds());
        }
    }
}

void Decode3ds(Chunk3ds* chunk, ChunkData3ds& d) {
    std::string s;
    auto num = [&](double v) { d.numbers.push_back(v); };
    switch (chunk->tag) {
    case M3D_VERSION:
    case MESH_VERSION:
    case SHADOW_RANGE:
    case KFCURTIME: num(ReadLong3ds()); break;
    case COLOR_F:
    case LIN_COLOR_F:
        for (int i = 0; i < 3; i++) num(ReadFloat3ds());
        break;
    case COLOR_24:
    case LIN_COLOR_24:
    case 0xA360:
    case 0xA362:
    case 0xA364:
    case 0xA366:
    case 0xA368:
        for (int i = 0; i < 3; i++) num(ReadByte3ds());
        break;
    case INT_PERCENTAGE: num((int16_t)ReadShort3ds()); break;
    case FLOAT_PERCENTAGE:
    case MASTER_SCALE:
    case V_GRADIENT:
    case LO_SHADOW_BIAS:
    case HI_SHADOW_BIAS:
    case SHADOW_FILTER:
    case RAY_BIAS:
    case 0x4656:
    case 0x4657:
    case 0x4658:
    case 0x4659:
    case DL_OUTER_RANGE:
    case DL_MULTIPLIER:
    case 0xA087:
    case 0xA353:
    case MAT_MAP_USCALE:
    case MAT_MAP_VSCALE:
    case MAT_MAP_UOFFSET:
    case MAT_MAP_VOFFSET:
    case MAT_MAP_ANG:
    case MORPH_SMOOTH: num(ReadFloat3ds()); break;
    case SHADOW_MAP_SIZE:
    case SHADOW_SAMPLES:
    case MAT_SHADING:
    case 0xA252:
    case MAT_MAP_TILING:
    case NODE_ID: num((int16_t)ReadShort3ds()); break;
    case O_CONSTS:
    case N_DIRECT_LIGHT:
    case PIVOT: d.points.push_back(ReadPoint3ds()); break;
    case BIT_MAP:
    case VIEW_CAMERA:
    case NAMED_OBJECT:
    case PROC_NAME:
    case DL_SPOT_PROJECTOR:
    case DL_EXCLUDE:
    case MAT_NAME:
    case MAT_MAPNAME:
    case INSTANCE_NAME:
        ReadStringAlloc3ds(s, 63);
        d.strings.push_back(s);
        break;
    case FOG:
    case DISTANCE_CUE:
        // Near plane, near density, far plane, far density.
        for (int i = 0; i < 4; i++) num(ReadFloat3ds());
        break;
    case LAYER_FOG:
        // Bottom, top, density, then the flags.
        for (int i = 0; i < 3; i++) num(ReadFloat3ds());
        d.longs.push_back(ReadLong3ds());
        break;
    case VIEW_TOP:
    case VIEW_BOTTOM:
    case VIEW_LEFT:
    case VIEW_RIGHT:
    case VIEW_FRONT:
    case VIEW_BACK: {
        // The width, then the target; the record holds the point first.
        const float width = ReadFloat3ds();
        d.points.push_back(ReadPoint3ds());
        num(width);
        break;
    }
    case VIEW_USER: {
        // Width, horizontal and vertical angles, bank, then the target.
        float v[4];
        for (float& f : v) f = ReadFloat3ds();
        d.points.push_back(ReadPoint3ds());
        for (float f : v) num(f);
        break;
    }
    case VIEWPORT_LAYOUT:
    case VIEWPORT_SIZE:
        for (int i = 0, n = chunk->tag == VIEWPORT_SIZE ? 4 : 7; i < n; i++) d.shorts.push_back(ReadShort3ds());
        break;
    case VIEWPORT_DATA:
    case VIEWPORT_DATA_3: {
        if (!CountFits3ds(chunk, 1, 14 + 4 + 12 + 8)) break;
        // Seven shorts, the zoom, the centre, the horizontal and vertical
        // angles, then a camera name in a field of 64 bytes.
        for (int i = 0; i < 7; i++) d.shorts.push_back(ReadShort3ds());
        num(ReadFloat3ds());
        d.points.push_back(ReadPoint3ds());
        num(ReadFloat3ds());
        num(ReadFloat3ds());
        ReadFixedStringAlloc3ds(s, 63);
        d.strings.push_back(s);
        break;
    }
    case POINT_ARRAY: {
        uint16_t n = 0;
        if (!ReadCount3ds(chunk, 12, n)) break;
        d.points.resize(n);
        for (auto& p : d.points) p = ReadPoint3ds();
        break;
    }
    case POINT_FLAG_ARRAY: {
        uint16_t n = 0;
        if (!ReadCount3ds(chunk, 2, n)) break;
        for (uint16_t i = 0; i < n; i++) d.shorts.push_back(ReadShort3ds());
        break;
    }
    case FACE_ARRAY: {
        uint16_t n = 0;
        if (!ReadCount3ds(chunk, 8, n)) break;
        d.faces.resize(n);
        for (auto& f : d.faces) f = ReadFace3ds();
        break;
    }
    case MSH_MAT_GROUP: {
        ReadStringAlloc3ds(s, 63);
        d.strings.push_back(s);
        uint16_t n = 0;
        if (!ReadCount3ds(chunk, 2, n)) break;
        for (uint16_t i = 0; i < n; i++) d.shorts.push_back(ReadShort3ds());
        break;
    }
    case TEX_VERTS: {
        uint16_t n = 0;
        if (!ReadCount3ds(chunk, 8, n)) break;
        d.texverts.resize(n);
        for (auto& t : d.texverts) t = ReadTextVert3ds();
        break;
    }
    case SMOOTH_GROUP: {
        uint32_t n = chunk->size >= 6 ? (chunk->size - 6) / 4 : 0;
        if (!CountFits3ds(chunk, n, 4)) break;
        for (uint32_t i = 0; i < n; i++) d.longs.push_back(ReadLong3ds());
        break;
    }
    case MESH_MATRIX:
        for (int i = 0; i < 12; i++) num(ReadFloat3ds());
        break;
    case MESH_COLOR: num(ReadByte3ds()); break;
    case MESH_TEXTURE_INFO:
        // The map type, the tiling, the icon's position and scale, its
        // matrix and the planar and cylinder sizes.
        num(ReadShort3ds());
        for (int i = 0; i < 21; i++) num(ReadFloat3ds());
        break;
    case MSH_BOXMAP:
        // The materials of the six sides of the box.
        for (int i = 0; i < 6 && !ErrorPending3ds(); i++) {
            ReadStringAlloc3ds(s, 63);
            d.strings.push_back(s);
        }
        break;
    case MAT_ACUBIC:
        // Two bytes, the flags, the map size and every how many frames.
        d.bytes.push_back(ReadByte3ds());
        d.bytes.push_back(ReadByte3ds());
        d.shorts.push_back(ReadShort3ds());
        d.longs.push_back(ReadLong3ds());
        d.longs.push_back(ReadLong3ds());
        break;
    case XDATA_APPNAME:
    case XDATA_STRING:
        ReadString3ds(s, (size_t)chunk->size + 1);
        d.strings.push_back(s);
        break;
    case DL_SPOTLIGHT:
        d.points.push_back(ReadPoint3ds());
        num(ReadFloat3ds());
        num(ReadFloat3ds());
        break;
    case DL_LOCAL_SHADOW2:
        num(ReadFloat3ds());
        num(ReadFloat3ds());
        num((int16_t)ReadShort3ds());
        break;
    case N_CAMERA:
        d.points.push_back(ReadPoint3ds());
        d.points.push_back(ReadPoint3ds());
        num(ReadFloat3ds());
        num(ReadFloat3ds());
        break;
    case CAM_RANGES:
        num(ReadFloat3ds());
        num(ReadFloat3ds());
        break;
    case KFSEG:
        num(ReadLong3ds());
        num(ReadLong3ds());
        break;
    case KFHDR:
        num(ReadShort3ds());
        ReadString3ds(s, 513);
        d.strings.push_back(s);
        num(ReadLong3ds());
        break;
    case NODE_HDR:
        ReadStringAlloc3ds(s, 63);
        d.strings.push_back(s);
        num(ReadShort3ds());
        num(ReadShort3ds());
        num((int16_t)ReadShort3ds());
        break;
    case BOUNDBOX:
        d.points.push_back(ReadPoint3ds());
        d.points.push_back(ReadPoint3ds());
        break;
    case POS_TRACK_TAG:
    case SCL_TRACK_TAG:
    case COL_TRACK_TAG: ReadTrack3ds(chunk, d, 3); break;
    case ROT_TRACK_TAG: ReadTrack3ds(chunk, d, 4); break;
    case FOV_TRACK_TAG:
    case ROLL_TRACK_TAG:
    case HOT_TRACK_TAG:
    case FALL_TRACK_TAG: ReadTrack3ds(chunk, d, 1); break;
    case MORPH_TRACK_TAG: ReadTrack3ds(chunk, d, 0); break;
    case HIDE_TRACK_TAG: ReadTrack3ds(chunk, d, 0); break;
    default: {
        uint64_t n = chunk->size > 6 ? chunk->size - 6 : 0;
        if (!CountFits3ds(chunk, n, 1)) break;
        d.bytes.resize((size_t)n);
        if (n) ReadBytes3ds((size_t)n, d.bytes.data());
        break;
    }
    }
}
}  // namespace

ChunkData3ds* ReadChunkData3ds(Chunk3ds* chunk) {
    if (!chunk) {
        if (g_errors.sink)
            g_errors.sink->SetCode(FbxStatus::eInvalidParameter, "%s", GetErrorText3ds(ERR_INVALID_CHUNK));
        return nullptr;
    }
    if (chunk->data) return chunk->data.get();
    if (!HasPayload3ds(chunk->tag)) return nullptr;
    if (chunk->fileIndex == 255) return nullptr;
    if (!SetCurrentFileByIndex3ds(chunk->fileIndex)) return nullptr;
    SeekFile3ds((uint64_t)(uint32_t)chunk->position + 6);
    if (ErrorPending3ds()) return nullptr;
    AllocChunkData3ds(chunk);
    if (!chunk->data) return nullptr;
    ChunkData3ds* d = chunk->data.get();
    Decode3ds(chunk, *d);
    if (FixedLength3ds(chunk->tag) < 0 && !IsStringChunk3ds(chunk->tag) && d->numbers.empty() && d->strings.empty() &&
        d->points.empty() && d->faces.empty() && d->texverts.empty() && d->shorts.empty() && d->longs.empty() &&
        d->bytes.empty() && d->track.keys.empty() && chunk->size <= 6 && chunk->tag != NODE_HDR) {
        chunk->data.reset();
        return nullptr;
    }
    return d;
}

void AllocChunkData3ds(Chunk3ds* chunk) {
    if (!chunk) {
        PushError3ds(ERR_INVALID_ARG);
        return;
    }
    chunk->data.reset(AllocCleared3ds<ChunkData3ds>());
}

void CopyChunkData3ds(const Chunk3ds* source, Chunk3ds* target) {
    if (!source || !target) {
        PushError3ds(ERR_INVALID_ARG);
        return;
    }
    target->data.reset();
    if (!source->data) return;
    AllocChunkData3ds(target);
    if (target->data) *target->data = *source->data;
}

void FreeChunkData3ds(Chunk3ds* chunk) {
    if (chunk) chunk->data.reset();
}

void ReleaseChunkData3ds(Chunk3ds* chunk) {
    if (chunk && IsFileIndexValid3ds(chunk->fileIndex)) FreeChunkData3ds(chunk);
}

}  // namespace fbxsdk

namespace fbxsdk {
void ReadChunkHeaderAt3ds(File3ds* file, uint64_t position, Chunk3ds* chunk) {
    if (!file || !chunk || !SetCurrentFileByIndex3ds(file->index)) return;
    SeekFile3ds(position);
    if (ErrorPending3ds()) return;
    chunk->position = (int32_t)position;
    chunk->fileIndex = file->index;
    ReadChunkHeader3ds(chunk);
}
}  // namespace fbxsdk
