#include "fbxsdk/components/iff/iffchunk.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>

#include "fbxsdk/components/filelib/filelib.h"

namespace iff {

thread_local int fileLibError = 0;

namespace {

enum ClassBits : uint32_t {
    kForm = 1,
    kCat = 2,
    kList = 4,
    kProp = 8,
    kGend = 16,
    kPath = 32,
    kData = 64,
    kGroup = kForm | kCat | kList | kProp,
};

constexpr uint32_t kGEND = MakeTag('G', 'E', 'N', 'D');
constexpr uint32_t kEOVC = MakeTag('E', 'O', 'V', 'C');
constexpr uint32_t kPATH = MakeTag('P', 'A', 'T', 'H');
constexpr uint32_t kINCL = MakeTag('I', 'N', 'C', 'L');
// Frame, group and shape chunks of old files do not always carry the right
// size: when they are read it is taken from where the next of them starts.
constexpr uint32_t kFRAM = MakeTag('F', 'R', 'A', 'M');
constexpr uint32_t kGRUP = MakeTag('G', 'R', 'U', 'P');
constexpr uint32_t kSHAP = MakeTag('S', 'H', 'A', 'P');
constexpr int64_t kRescanWindow = 4096;

struct TagClass {
    uint32_t tag;
    uint32_t cls;
    int mask;
};
constexpr TagClass kGroupTags[] = {
    {MakeTag('F', 'O', 'R', '4'), kForm, 3}, {MakeTag('F', 'O', 'R', 'M'), kForm, 1},
    {MakeTag('F', 'O', 'R', '8'), kForm, 7}, {MakeTag('C', 'A', 'T', '4'), kCat, 3},
    {MakeTag('C', 'A', 'T', ' '), kCat, 1},  {MakeTag('C', 'A', 'T', '8'), kCat, 7},
    {MakeTag('L', 'I', 'S', '4'), kList, 3}, {MakeTag('L', 'I', 'S', 'T'), kList, 1},
    {MakeTag('L', 'I', 'S', '8'), kList, 7}, {MakeTag('P', 'R', 'O', '4'), kProp, 3},
    {MakeTag('P', 'R', 'O', 'P'), kProp, 1}, {MakeTag('P', 'R', 'O', '8'), kProp, 7},
};

bool IsGroupFamily(uint32_t tag) {
    const uint32_t head = tag & 0xFFFFFF00u;
    return head == (MakeTag('F', 'O', 'R', 0)) || head == MakeTag('C', 'A', 'T', 0) ||
           head == MakeTag('L', 'I', 'S', 0) || head == MakeTag('P', 'R', 'O', 0);
}

// Groups nested deeper than this are refused: a walk of nested open-ended
// groups recurses once a level.
constexpr int kMaxDepth = 256;

int64_t RoundUp(int64_t v, int mask) { return (v + mask) & ~int64_t(mask); }

void PutBE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
uint32_t GetBE32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
void PutBE64(uint8_t* p, uint64_t v) {
    PutBE32(p, uint32_t(v >> 32));
    PutBE32(p + 4, uint32_t(v));
}
uint64_t GetBE64(const uint8_t* p) { return (uint64_t(GetBE32(p)) << 32) | GetBE32(p + 4); }

// The size field of a special value in the given width.
uint64_t SpecialField(int64_t size, int width) {
    const uint64_t top = width == 4 ? 0x80000000ull : 0x8000000000000000ull;
    switch (size) {
    case kPending: return top | 1;
    case kOpenEnded: return top | 2;
    case kSpecial3: return top | 3;
    default: return top;
    }
}

}  // namespace

std::string TagText(uint32_t tag) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; i++) s[i] = char((tag >> (24 - 8 * i)) & 0xFF);
    return s;
}

// A block of the caller's memory or a mapped file, seen through a stream
// without a buffer of its own, so that nothing is read past what was asked
// for when the size is unknown.
struct ChunkFile::Memory {
    uint8_t* base = nullptr;
    int64_t size = -1;  // -1: unknown, reads and writes are not bounded
    int64_t pos = 0;
    int64_t end = 0;  // the end of the data: the furthest byte written or the size
    void* map = nullptr;
    size_t map_length = 0;

    int64_t Room(size_t n) const {
        if (size < 0) return int64_t(n);
        return std::max<int64_t>(0, std::min<int64_t>(int64_t(n), size - pos));
    }
    static ssize_t Read(void* cookie, char* buffer, size_t n) {
        auto* m = static_cast<Memory*>(cookie);
        const int64_t k = m->Room(n);
        if (k > 0) std::memcpy(buffer, m->base + m->pos, size_t(k));
        m->pos += k;
        return ssize_t(k);
    }
    static ssize_t Write(void* cookie, const char* bytes, size_t n) {
        auto* m = static_cast<Memory*>(cookie);
        if (m->map) return -1;  // mapped files are read only
        const int64_t k = m->Room(n);
        if (k > 0) std::memcpy(m->base + m->pos, bytes, size_t(k));
        m->pos += k;
        m->end = std::max(m->end, m->pos);
        return k > 0 ? ssize_t(k) : -1;
    }
    static int Seek(void* cookie, off64_t* offset, int whence) {
        auto* m = static_cast<Memory*>(cookie);
        int64_t target = *offset;
        if (whence == SEEK_CUR) target += m->pos;
        if (whence == SEEK_END) {
            if (m->size < 0) return -1;
            target += m->size;
        }
        if (target < 0 || (m->size >= 0 && target > m->size)) return -1;
        m->pos = target;
        *offset = target;
        return 0;
    }
    static int Close(void*) { return 0; }
};

namespace {

bool IsHostName(const std::string& host) {
    if (host.empty()) return false;
    for (char c : host)
        if (!std::isalnum(uint8_t(c)) && c != '.' && c != '-' && c != '_') return false;
    return true;
}

// Parses a decimal number that fills the whole text.
bool Decimal(const std::string& text, uint64_t& out) {
    if (text.empty() || text.size() > 20) return false;
    out = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t next = out * 10 + uint64_t(c - '0');
        if (next / 10 != out) return false;
        out = next;
    }
    return true;
}

}  // namespace

namespace {

// The open handles, for the memory use of a whole width.
std::mutex& OpenHandlesLock() {
    static std::mutex lock;
    return lock;
}
std::set<const ChunkFile*>& OpenHandles() {
    static std::set<const ChunkFile*> handles;
    return handles;
}

}  // namespace

ChunkFile* ChunkFile::Fails(ChunkFile* cf, int code) {
    delete cf;
    fileLibError = code;
    return nullptr;
}

ChunkFile* ChunkFile::Open(const char* name, const char* mode, int width) {
    if (!name || !*name || !mode || (mode[0] != 'r' && mode[0] != 'w') || (width != 4 && width != 8)) {
        fileLibError = filelib::kNotReadMode;
        return nullptr;
    }
    return OpenOn(new ChunkFile(), name, mode, width);
}

// Opens the name into a handle in its first state; a failure releases it.
ChunkFile* ChunkFile::OpenOn(ChunkFile* cf, const char* name, const char* mode, int width) {
    cf->width_ = width;
    cf->name_ = name;
    // A name starting with '|' is a pipe name.
    std::string n = name[0] == '|' ? "pipe:" + std::string(name + 1) : std::string(name);
    const std::string m = mode;
    cf->writing_ = m[0] == 'w' || m[1] == '+';
    cf->readable_ = m[0] == 'r' || m[1] == '+';
    // A name to be written compressed needs "compress": without it the
    // file is not opened, so a file of that name is left as it was.
    if (m[0] == 'w' && filelib::CfHasSuffix(n.c_str(), "Z") && filelib::CfFilterProgram("compress").empty())
        return Fails(cf, kSystemError);
    if (int r = cf->OpenKind(n, m)) return Fails(cf, r);
    // What the stream is: a regular file can seek; a character device, FIFO
    // or socket is a stream; anything else (a directory) is refused.
    if (!cf->memory_) {
        struct stat st {};
        if (fstat(fileno(cf->f_), &st) != 0) return Fails(cf, kSystemError);
        if (S_ISREG(st.st_mode)) {
            cf->seekable_ = true;
            cf->file_size_ = int64_t(st.st_size);
        } else if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
            cf->seekable_ = false;
        } else {
            return Fails(cf, filelib::kNotRegular);
        }
    }
    if (m[0] == 'r' && m[1] == '+' && !cf->seekable_)
        if (int r = cf->SpoolForUpdate()) return Fails(cf, r);
    // Compressed files go through "compress" (names ending in ".Z") and
    // "zcat" (files starting with 1F 9D), each found in its fixed place;
    // the library then sees a stream.
    const bool piped = cf->pipe_.child > 0;
    if (m[0] == 'w' && !piped && cf->seekable_ && !cf->memory_ && filelib::CfHasSuffix(n.c_str(), "Z")) {
        const std::vector<std::string> compress = filelib::CfFilterProgram("compress");
        if (compress.empty()) return Fails(cf, kSystemError);
        FILE* file = cf->f_;
        cf->pipe_ = filelib::CfOpenFilter(compress, "w", file, false, {}, false);
        std::fclose(file);
        cf->f_ = cf->pipe_.stream;
        if (!cf->f_) return Fails(cf, kSystemError);
        cf->seekable_ = false;
    } else if (m[0] == 'r') {
        if (int r = cf->ReadAhead(n.compare(0, 3, "fd:") == 0)) return Fails(cf, r);
        if (cf->Compressed()) {
            // A stream or a memory block is fed to the filter by a thread,
            // the bytes read ahead first; a file is handed over from its start.
            const std::vector<std::string> zcat = filelib::CfFilterProgram("zcat");
            if (zcat.empty()) return Fails(cf, kSystemError);
            const bool feed = !cf->seekable_ || cf->memory_;
            FILE* source = cf->f_;
            const std::vector<uint8_t> head(cf->pushback_, cf->pushback_ + cf->pushback_count_);
            filelib::Pipe p = filelib::CfOpenFilter(zcat, "r", source, feed, head, !cf->standard_);
            cf->pushback_count_ = 0;
            if (!p.stream) return Fails(cf, kSystemError);
            if (!feed && !cf->standard_) std::fclose(source);
            // The feeder owns the source now; a child that gave it stays to
            // be waited for at close, and a memory block stays alive.
            if (cf->pipe_.child > 0) {
                cf->upstream_ = std::move(cf->pipe_);
                cf->upstream_.stream = nullptr;
            }
            cf->pipe_ = std::move(p);
            cf->f_ = cf->pipe_.stream;
            cf->standard_ = false;
            cf->seekable_ = false;
            cf->file_size_ = -1;
            cf->fed_memory_ = cf->memory_;
            cf->memory_ = nullptr;
        }
    }
    // Files written from their start go through a large buffer of the
    // handle's own; without the memory for it they are written directly.
    if (m[0] == 'w' && !cf->memory_) {
        cf->wbuf_.reset(new (std::nothrow) uint8_t[size_t(kWriteBufferSize)]);
        if (cf->wbuf_) cf->wcap_ = kWriteBufferSize;
    }
    // "w+" on a stream: the chunks go to an anonymous temporary file, where
    // their sizes can be patched, and reach the stream when it is closed.
    if (!cf->seekable_ && m[0] == 'w' && m[1] == '+') {
        const int fd = filelib::CfTempFile();
        FILE* spool = fd >= 0 ? ::fdopen(fd, "w+b") : nullptr;
        if (!spool) {
            if (fd >= 0) ::close(fd);
            return Fails(cf, kSystemError);
        }
        cf->saved_ = cf->f_;
        cf->f_ = spool;
        cf->seekable_ = true;
    }
    if (cf->writing_ && m[0] == 'w') cf->file_size_ = -1;
    if (cf->memory_ && !cf->writing_) cf->file_size_ = cf->memory_->size;
    if (cf->memory_ && m[0] == 'r') cf->memory_->end = std::max<int64_t>(cf->memory_->size, 0);
    cf->stack_.emplace_back();
    {
        std::lock_guard<std::mutex> lock(OpenHandlesLock());
        OpenHandles().insert(cf);
    }
    fileLibError = 0;
    return cf;
}

ChunkFile* ChunkFile::OpenSized(const char* name, const char* mode, int width, int64_t handle_size) {
    const int64_t extra = handle_size - int64_t(sizeof(ChunkFile));
    if (extra > (INT64_C(1) << 32)) {
        fileLibError = kNoMemory;
        return nullptr;
    }
    ChunkFile* cf = Open(name, mode, width);
    if (cf && extra > 0) {
        cf->extra_.reset(new (std::nothrow) uint8_t[size_t(extra)]());
        if (!cf->extra_) {
            cf->CloseUnfinished();
            fileLibError = kNoMemory;
            return nullptr;
        }
        cf->extra_size_ = extra;
    }
    return cf;
}

bool ChunkFile::PushBack(const uint8_t* bytes, int64_t n) {
    uint8_t* grown = static_cast<uint8_t*>(CfBlockGrow(pushback_, pushback_count_ + n, &blocks_));
    if (!grown) {
        pushback_ = nullptr;
        pushback_count_ = 0;
        return false;
    }
    pushback_ = grown;
    std::memmove(pushback_ + n, pushback_, size_t(pushback_count_));
    std::memcpy(pushback_, bytes, size_t(n));
    pushback_count_ += n;
    return true;
}

// The reusable block holds n bytes and a NUL after them.
bool ChunkFile::ReserveBlock(int64_t n) {
    block_ = static_cast<uint8_t*>(CfBlockEnsure(block_, n + 1, &blocks_));
    if (!block_) return false;
    block_[n] = 0;
    return true;
}

ChunkFile* ChunkFile::Reopen(const char* name, const char* mode, ChunkFile* file, int width) {
    if (!file) return Open(name, mode, width);
    if (mode && std::strcmp(mode, "r") == 0 && !file->writing_ && file->seekable_ && !file->saved_ &&
        file->pipe_.child <= 0 && (!name || file->name_ == name)) {
        std::clearerr(file->f_);
        if (std::fseek(file->f_, 0, SEEK_SET) == 0) {
            file->stack_.assign(1, ChunkFrame());
            file->pushback_count_ = 0;
            fileLibError = 0;
            return file;
        }
    }
    const std::string again = name ? name : file->name_;
    if (again.empty() || !mode || (mode[0] != 'r' && mode[0] != 'w') || (width != 4 && width != 8)) {
        file->Close();
        fileLibError = filelib::kNotReadMode;
        return nullptr;
    }
    // The handle itself is kept: its stream is closed as by Close, and the
    // object is put back in its first state to be opened anew.
    file->CloseStream();
    file->~ChunkFile();
    new (file) ChunkFile();
    return OpenOn(file, again.c_str(), mode, width);
}

// Opens the stream the name stands for; 0 or an error code.
int ChunkFile::OpenKind(const std::string& n, const std::string& m) {
    const std::string fmode = std::string(1, m[0]) + (m.size() > 1 && m[1] == '+' ? "+" : "") + "b";
    const size_t colon = n.find(':');
    std::string kind = colon == std::string::npos || n.size() < 2 || n[1] == ':' ? "" : n.substr(0, colon);
    std::string rest = kind.empty() ? n : n.substr(colon + 1);
    if (kind == "pipe") {
        // A command's words as its argument vector, never a line for a
        // shell: the library reads its output or writes its input.
        std::vector<std::string> argv;
        std::string word;
        for (const char* c = rest.c_str();; c++) {
            if (*c && *c != ' ' && *c != '\t') {
                word += *c;
                continue;
            }
            if (!word.empty()) argv.push_back(word);
            word.clear();
            if (!*c) break;
        }
        // "r+" reads the output too, then spools it for update.
        pipe_ = filelib::CfOpenPipe(argv, m[0] == 'r' ? "r" : "w", -1);
        f_ = pipe_.stream;
        return f_ ? 0 : kSystemError;
    }
    if (kind == "fd") {
        uint64_t fd = 0;
        const int copy = Decimal(rest, fd) && fd <= INT32_MAX ? ::dup(int(fd)) : -1;
        // "r+" on the reading end of a pipe reads it and spools it for update.
        if (copy >= 0 && !(f_ = ::fdopen(copy, fmode.c_str())) && !(fmode == "r+b" && (f_ = ::fdopen(copy, "rb"))))
            ::close(copy);
        return f_ ? 0 : kSystemError;
    }
    if (kind == "mem") {
        // "mem:" ADDRESS [ "," SIZE ], both decimal.
        const size_t comma = rest.find(',');
        uint64_t address = 0, size = 0;
        if (!Decimal(rest.substr(0, comma), address) || address == 0) return kSystemError;
        if (comma != std::string::npos && (!Decimal(rest.substr(comma + 1), size) || size > uint64_t(INT64_MAX)))
            return kSystemError;
        memory_ = new Memory();
        memory_->base = reinterpret_cast<uint8_t*>(uintptr_t(address));
        memory_->size = comma == std::string::npos ? -1 : int64_t(size);
    } else if (kind == "mmap" && m == "r0") {
        // The file mapped read-only: the handle reads it as memory.
        const int fd = ::open(rest.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return kSystemError;
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return S_ISDIR(st.st_mode) ? int(filelib::kNotRegular) : int(kSystemError);
        }
        memory_ = new Memory();
        memory_->size = int64_t(st.st_size);
        if (st.st_size > 0) {
            void* map = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (map == MAP_FAILED) {
                ::close(fd);
                return kSystemError;
            }
            memory_->map = map;
            memory_->map_length = size_t(st.st_size);
            memory_->base = static_cast<uint8_t*>(map);
        }
        ::close(fd);
    }
    if (memory_) {
        static const cookie_io_functions_t io = {Memory::Read, Memory::Write, Memory::Seek, Memory::Close};
        f_ = fopencookie(memory_, m[0] == 'r' && m[1] != '+' ? "r" : "r+", io);
        if (!f_) return kSystemError;
        std::setvbuf(f_, nullptr, _IONBF, 0);
        seekable_ = true;
        return 0;
    }
    if (kind == "mmap") {
        kind.clear();
    } else if (!kind.empty()) {
        // [user@]host:path: the driver program named after the host reads
        // or writes the path; without a driver the path is a plain file.
        const size_t at = kind.find('@');
        const std::string host = at == std::string::npos ? kind : kind.substr(at + 1);
        const std::string driver = IsHostName(host) ? filelib::CfFindDriver(host.c_str()) : std::string();
        if (!IsHostName(host)) {
            rest = n;  // a path whose folder holds a ':'
        } else if (!driver.empty()) {
            const bool reading = m[0] == 'r';
            pipe_ = filelib::CfOpenPipe({driver + host, reading ? "read" : "write", rest}, reading ? "r" : "w", -1);
            f_ = pipe_.stream;
            remote_ = true;
            return f_ ? 0 : kSystemError;
        }
    } else if (n == "stdin" || n == "stdout" || n == "stderr") {
        f_ = n[3] == 'i' ? stdin : n[3] == 'o' ? stdout : stderr;
        standard_ = true;
        return 0;
    }
    // A plain file; files read are looked up in the current search list.
    path_ = rest;
    if (m[0] == 'r') {
        const char* dir = filelib::CfFindFile(rest.c_str(), m.c_str());
        if (!dir) {
            struct stat st {};
            return ::stat(rest.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? int(filelib::kNotRegular)
                                                                         : int(kSystemError);
        }
        path_ = std::string(dir) + rest;
    }
    f_ = std::fopen(path_.c_str(), fmode.c_str());
    return f_ ? 0 : kSystemError;
}

// Reads two bytes ahead, kept to be read again; an empty file fails.
int ChunkFile::ReadAhead(bool descriptor) {
    uint8_t magic[2] = {};
    const size_t got = std::fread(magic, 1, 2, f_);
    if (got == 0) {
        errno = descriptor ? ENOENT : EPIPE;
        return kSystemError;
    }
    magic_.assign(magic, magic + got);
    if (!seekable_ && !PushBack(magic, int64_t(got))) return kNoMemory;
    if (seekable_) {
        std::clearerr(f_);
        if (std::fseek(f_, 0, SEEK_SET) != 0) return kSystemError;
    }
    return 0;
}

bool ChunkFile::Compressed() const { return magic_.size() == 2 && magic_[0] == 0x1F && magic_[1] == 0x9D; }

// "r+" on a stream: its bytes are copied into an anonymous temporary file,
// which the handle then reads and writes in its place.
int ChunkFile::SpoolForUpdate() {
    const int fd = filelib::CfTempFile();
    if (fd < 0) return kSystemError;
    int64_t copied = 0;
    std::vector<uint8_t> piece(16384);
    for (;;) {
        const size_t n = std::fread(piece.data(), 1, piece.size(), f_);
        if (n == 0) break;
        if (filelib::CfWriteAll(fd, piece.data(), n) != n) {
            ::close(fd);
            return kSystemError;
        }
        copied += int64_t(n);
    }
    if (copied == 0) {
        ::close(fd);
        return kShortReadStream;
    }
    FILE* spool = ::fdopen(fd, "r+b");
    if (!spool) {
        ::close(fd);
        return kSystemError;
    }
    std::rewind(spool);
    if (!standard_) std::fclose(f_);
    if (pipe_.child > 0) {
        pipe_.stream = nullptr;
        filelib::CfClosePipe(pipe_);
    }
    f_ = spool;
    standard_ = false;
    seekable_ = true;
    writing_ = true;
    file_size_ = copied;
    return 0;
}

bool ChunkFile::SetRemoveOnClose(bool remove) {
    if (!seekable_ || memory_ || path_.empty() || saved_) return false;
    remove_on_close_ = remove;
    return true;
}

ChunkFile::~ChunkFile() {
    {
        std::lock_guard<std::mutex> lock(OpenHandlesLock());
        OpenHandles().erase(this);
    }
    // A handle dropped without closing still leaves what it wrote.
    if (f_) FlushWriteBuffer();
    if (saved_) {
        if (f_) std::fclose(f_);
        f_ = saved_;
    }
    if (f_ == pipe_.stream) f_ = nullptr;
    if (f_ && !standard_) std::fclose(f_);
    if (pipe_.child > 0 || pipe_.worker.joinable()) filelib::CfClosePipe(pipe_);
    if (upstream_.child > 0) filelib::CfClosePipe(upstream_);
    for (Memory* m : {memory_, fed_memory_}) {
        if (m && m->map) ::munmap(m->map, m->map_length);
        delete m;
    }
}

int64_t ChunkFile::FileSize() const {
    if (memory_) return memory_->size;
    struct stat st {};
    if (f_ && seekable_ && fstat(fileno(f_), &st) == 0) return std::max(int64_t(st.st_size), wbase_ + wfill_);
    return -1;
}

bool ChunkFile::FlushWriteBuffer() {
    if (wfill_ == 0 && woff_ == 0) return true;
    bool ok = std::fwrite(wbuf_.get(), 1, size_t(wfill_), f_) == size_t(wfill_);
    if (ok && woff_ != wfill_) ok = std::fseek(f_, long(wbase_ + woff_), SEEK_SET) == 0;
    wfill_ = woff_ = 0;
    return ok;
}

bool ChunkFile::SeekTo(int64_t at) {
    if (wfill_ > 0 && at >= wbase_ && at <= wbase_ + wfill_) {
        woff_ = at - wbase_;
        return true;
    }
    if (!FlushWriteBuffer()) return false;
    return std::fseek(f_, long(at), SEEK_SET) == 0;
}

int ChunkFile::Flush() {
    if (!f_) return 0;
    const bool written = FlushWriteBuffer();
    if (std::fflush(f_) != 0 || !written) return Fail(kSystemError);
    return 0;
}

int ChunkFile::Fail(int code) {
    fileLibError = code;
    return code;
}

bool ChunkFile::ReadRaw(void* p, int64_t n, int64_t* got) {
    if (got) *got = 0;
    if (!FlushWriteBuffer()) return false;
    // Bytes read ahead from a stream come first.
    size_t r = 0;
    if (n > 0 && pushback_count_ > 0) {
        r = size_t(std::min(pushback_count_, n));
        std::memcpy(p, pushback_, r);
        pushback_count_ -= int64_t(r);
        std::memmove(pushback_, pushback_ + r, size_t(pushback_count_));
    }
    if (int64_t(r) < n) r += std::fread(static_cast<uint8_t*>(p) + r, 1, size_t(n) - r, f_);
    stack_.back().position += int64_t(r);
    if (got) *got = int64_t(r);
    return int64_t(r) == n;
}

bool ChunkFile::WriteRaw(const void* p, int64_t n) {
    if (n <= 0) return true;
    if (wbuf_) {
        if (wfill_ == 0 && woff_ == 0) wbase_ = stack_.back().position;
        if (woff_ + n < wcap_) {
            std::memcpy(wbuf_.get() + woff_, p, size_t(n));
            woff_ += n;
            wfill_ = std::max(wfill_, woff_);
            stack_.back().position += n;
            return true;
        }
        if (!FlushWriteBuffer()) return false;
    }
    const size_t w = std::fwrite(p, 1, size_t(n), f_);
    stack_.back().position += int64_t(w);
    return int64_t(w) == n;
}

int64_t ChunkFile::Read(void* buffer, int64_t n) {
    if (n <= 0 || !buffer) return 0;
    int64_t got = 0;
    if (!ReadRaw(buffer, n, &got) && f_ && std::ferror(f_)) {
        Fail(kSystemError);
        clearerr(f_);
    }
    return got;
}

int64_t ChunkFile::Write(const void* bytes, int64_t n) {
    if (n <= 0 || !bytes) return 0;
    const int64_t before = Tell();
    if (!WriteRaw(bytes, n)) Fail(kSystemError);
    return Tell() - before;
}

bool ChunkFile::WriteZeros(int64_t n) {
    static const uint8_t zeros[16] = {};
    while (n > 0) {
        const int64_t k = n > 16 ? 16 : n;
        if (!WriteRaw(zeros, k)) return false;
        n -= k;
    }
    return true;
}

bool ChunkFile::WriteHeader(uint32_t tag, int64_t size) {
    uint8_t h[16] = {};
    PutBE32(h, tag);
    if (width_ == 4) {
        PutBE32(h + 4, size >= 0 ? uint32_t(size) : uint32_t(SpecialField(size, 4)));
    } else {
        PutBE64(h + 8, size >= 0 ? uint64_t(size) : SpecialField(size, 8));
    }
    return WriteRaw(h, HeaderLength());
}

bool ChunkFile::PatchSize(int64_t field_at, int64_t size) {
    uint8_t b[8];
    int n = 4;
    if (width_ == 4) {
        PutBE32(b, uint32_t(size));
    } else {
        PutBE64(b, uint64_t(size));
        n = 8;
    }
    if (wfill_ > 0 && field_at >= wbase_ && field_at + n <= wbase_ + wfill_) {
        std::memcpy(wbuf_.get() + (field_at - wbase_), b, size_t(n));
        return true;
    }
    if (!FlushWriteBuffer()) return false;
    const int64_t here = stack_.back().position;
    if (std::fseek(f_, long(field_at), SEEK_SET) != 0) return false;
    if (std::fwrite(b, 1, size_t(n), f_) != size_t(n)) return false;
    return std::fseek(f_, long(here), SEEK_SET) == 0;
}

int ChunkFile::Classify(ChunkFrame& top, uint32_t tag) {
    top.tag = tag;
    top.cls = 0;
    top.chunk_align = top.align;
    if (IsGroupFamily(tag)) {
        for (const TagClass& t : kGroupTags) {
            if (t.tag == tag) {
                top.cls = t.cls;
                if (t.mask > top.chunk_align) top.chunk_align = t.mask;
                if (top.size == 0) top.size = kPending;
                break;
            }
        }
        if (!top.cls) {
            const char last = char(tag & 0xFF);
            if (last >= '0' && last <= '9') {
                top.tag = 0;
                return Fail(kUnknownWidth);
            }
        }
    } else if (tag == kGEND || tag == kPATH || tag == kINCL) {
        top.cls = tag == kGEND ? kGend : kPath;
        if (top.chunk_align < 3) top.chunk_align = 3;
    }
    if (!top.cls) top.cls = kData;
    if (Depth() == 0 && !(top.cls & (kForm | kCat | kList))) {
        top.tag = 0;
        return Fail(kNotAGroupAtTop);
    }
    if ((top.cls & kProp) && !(Parent() && (Parent()->cls & kList))) {
        top.tag = 0;
        return Fail(kPropertyOutsideList);
    }
    return 0;
}

int64_t ChunkFile::PaddedEnd(const ChunkFrame& fr) const { return fr.data_start + RoundUp(fr.size, fr.chunk_align); }

void ChunkFile::Push() {
    ChunkFrame child;
    const ChunkFrame& parent = stack_.back();
    child.position = parent.position;
    child.align = parent.chunk_align;
    child.depth = parent.depth + 1;
    stack_.push_back(child);
}

void ChunkFile::Pop() {
    if (stack_.size() == 1) {
        stack_[0].tag = 0;
        stack_[0].size = 0;
        stack_[0].type = 0;
        return;
    }
    const int64_t moved_to = stack_.back().position;
    stack_.pop_back();
    ChunkFrame& parent = stack_.back();
    parent.consumed += moved_to - parent.position;
    parent.position = moved_to;
}

int ChunkFile::GetChunk(uint32_t* tag, int64_t* size) {
    ChunkFrame& top = stack_.back();
    if (top.tag) {
        if (top.tag == kGEND) return Fail(kEndOfGroup);
        if (tag) *tag = top.tag;
        if (size) *size = top.size;
        return (top.cls & kGroup) ? kIsGroup : 0;
    }
    const int H = HeaderLength();
    const ChunkFrame* parent = Parent();
    const int64_t room = parent ? parent->end - top.position : width_ == 4 ? 0x7FFFFFF0 : 0x7FFFFFFFFFFFFFF0;
    if (room <= 0) return Fail(kEndOfGroup);
    if (room < H) return Fail(kShortGroup);
    uint8_t h[16];
    const int64_t at = top.position;
    if (!ReadRaw(h, H, nullptr)) {
        clearerr(f_);
        SeekTo(at);
        top.position = at;
        return Fail(kEndOfGroup);
    }
    const uint32_t t = GetBE32(h);
    int64_t s = 0;
    if (width_ == 4) {
        const uint32_t raw = GetBE32(h + 4);
        if (raw & 0x80000000u) {
            switch (raw) {
            case 0x80000000u: s = kSpecial0; break;
            case 0x80000001u: s = kPending; break;
            case 0x80000002u: s = kOpenEnded; break;
            case 0x80000003u: s = kSpecial3; break;
            default: return Fail(Depth() == 0 ? kNotAGroupAtTop : kBadSize);
            }
        } else {
            s = int64_t(raw);
        }
    } else {
        const uint64_t raw = GetBE64(h + 8);
        if (raw >> 63) {
            switch (raw & 0x7FFFFFFFFFFFFFFFull) {
            case 0: s = kSpecial0; break;
            case 1: s = kPending; break;
            case 2: s = kOpenEnded; break;
            case 3: s = kSpecial3; break;
            default: return Fail(Depth() == 0 ? kNotAGroupAtTop : kBadSize);
            }
        } else {
            s = int64_t(raw);
        }
    }
    const bool rescan = !writing_ && (t == kFRAM || t == kGRUP || t == kSHAP);
    if (s >= 0 && !rescan) {
        if (s > room - H) return Fail(kBadSize);
        // A size beyond what the file holds is refused before anything is
        // allocated or sought for it.
        if (file_size_ >= 0 && s > file_size_ - (at + H)) return Fail(kBadSize);
    }
    top.size = s;
    top.consumed = 0;
    top.being_written = false;
    top.type = 0;
    if (int r = Classify(top, t)) return r;
    top.data_start = at + H;
    if (rescan && (top.cls & kData)) {
        if (int r = RescanSize(top, room - H)) return r;
    }
    if (top.cls & kGroup) {
        uint8_t ty[4];
        if (ReadChunkData(ty, 4) != 4) {
            top.tag = 0;
            return fileLibError ? fileLibError : Fail(kBadSize);
        }
        top.type = GetBE32(ty);
    } else if (top.cls & kGend) {
        ChunkFrame* g = Parent();
        if (g) {
            const int64_t content = top.position - g->position + 4;
            if (g->size < 0) {
                g->size = content;
                g->end = g->data_start + content;
            } else if (g->size != content) {
                return Fail(kGroupEndMismatch);
            }
        }
        return Fail(kEndOfGroup);
    } else if (top.cls & kPath) {
        return Fail(kIncludeChunk);
    }
    if (tag) *tag = top.tag;
    if (size) *size = top.size;
    fileLibError = 0;
    return (top.cls & kGroup) ? kIsGroup : 0;
}

int ChunkFile::RescanSize(ChunkFrame& top, int64_t room) {
    int64_t limit = std::min(kRescanWindow, room);
    if (file_size_ >= 0) limit = std::min(limit, file_size_ - top.data_start);
    uint8_t window[kRescanWindow];
    int64_t got = 0;
    if (limit > 0 && !ReadRaw(window, limit, &got) && f_) clearerr(f_);
    if (got > 0 && Unread(window, got) != got) {
        top.tag = 0;
        return Fail(kSystemError);
    }
    // The first even offset where one of the three tags starts (as it is
    // written, first character first); the whole window when none does.
    int64_t size = got;
    for (int64_t i = 0; i + 4 <= got; i += 2) {
        const uint32_t v = GetBE32(window + i);
        if (v == kFRAM || v == kGRUP || v == kSHAP) {
            size = i;
            break;
        }
    }
    top.size = size;
    // The next chunk starts right where the search found it.
    top.chunk_align = 0;
    return 0;
}

int ChunkFile::ScanForEndMarker() {
    const int H = HeaderLength();
    uint8_t w[16];
    for (;;) {
        int64_t got = 0;
        if (!ReadRaw(w, 4, &got)) return Fail(kNoEndMarker);
        if (GetBE32(w) != kEOVC) continue;
        if (!ReadRaw(w + 4, H - 4, &got)) return Fail(kNoEndMarker);
        const bool marker = width_ == 4 ? GetBE32(w + 4) == 0x80000000u : GetBE64(w + 8) == 0x8000000000000000ull;
        if (marker) return 0;
    }
}

int ChunkFile::SkipChunk() {
    ChunkFrame& top = stack_.back();
    if (!top.tag) return 0;
    if (top.cls & (kGroup | kGend | kPath)) {
        top.tag = 0;
        return 0;
    }
    const bool open_ended = top.size == kOpenEnded;
    if (open_ended) top.size = top.consumed;
    if (top.size < 0) return Fail(seekable_ ? kUnpatchedSize : kBadSize);
    const int64_t target = PaddedEnd(top);
    if (seekable_) {
        if (!SeekTo(target)) return Fail(kSystemError);
        top.position = target;
    } else {
        uint8_t buf[256];
        while (top.position < target) {
            const int64_t k = target - top.position > 256 ? 256 : target - top.position;
            if (!ReadRaw(buf, k, nullptr)) return Fail(kShortReadStream);
        }
    }
    if (open_ended) {
        if (int r = ScanForEndMarker()) return r;
    }
    top.tag = 0;
    top.size = 0;
    top.consumed = 0;
    return 0;
}

int64_t ChunkFile::ReadChunkData(void* buffer, int64_t n) {
    ChunkFrame& top = stack_.back();
    if (n <= 0) return 0;
    fileLibError = 0;
    if (top.tag && top.size >= 0 && n > top.size - top.consumed) {
        n = top.size - top.consumed;
        fileLibError = kDoesNotFit;
    }
    const int64_t asked = n;
    int64_t got = 0;
    ReadRaw(buffer, n, &got);
    top.consumed += got;
    if (got < asked && !fileLibError)
        fileLibError = got == 0 ? kNothingRead : (seekable_ ? kShortReadFile : kShortReadStream);
    return got;
}

int64_t ChunkFile::WriteChunkData(const void* bytes, int64_t n) {
    ChunkFrame& top = stack_.back();
    if (n <= 0) return 0;
    if (top.tag && top.size >= 0 && n > top.size - top.consumed) {
        Fail(kDoesNotFit);
        return 0;
    }
    const int64_t before = top.position;
    const bool ok = WriteRaw(bytes, n);
    const int64_t wrote = top.position - before;
    top.consumed += wrote;
    if (!ok) Fail(kSystemError);
    return wrote;
}

// The next data chunk's header, checked for a whole read; false with the
// error set otherwise.
bool ChunkFile::NextWholeChunk(uint32_t* tag, int64_t* size) {
    if (Depth() == 0) {
        Fail(kWholeChunkAtTop);
        return false;
    }
    if (GetChunk(tag, size) != 0) return false;
    if (*size < 0) {
        Fail(kBadSize);
        return false;
    }
    return true;
}

void* ChunkFile::ReadChunk(uint32_t* tag, int64_t* size) {
    uint32_t t = 0;
    int64_t s = 0;
    if (!NextWholeChunk(&t, &s)) return nullptr;
    if (!ReserveBlock(s)) return nullptr;
    if (ReadChunkData(block_, s) != s) return nullptr;
    if (SkipChunk() != 0) return nullptr;
    if (tag) *tag = t;
    if (size) *size = s;
    return block_;
}

void* ChunkFile::ReadChunkAlloc(uint32_t* tag, int64_t* size) {
    uint32_t t = 0;
    int64_t s = 0;
    if (!NextWholeChunk(&t, &s)) return nullptr;
    void* p = std::malloc(size_t(s) + 1);
    if (!p) {
        Fail(kNoMemory);
        return nullptr;
    }
    if (ReadChunkData(p, s) != s || SkipChunk() != 0) {
        std::free(p);
        return nullptr;
    }
    if (tag) *tag = t;
    if (size) *size = s;
    return p;
}

int ChunkFile::OpenGroup(uint32_t* tag, uint32_t* type) {
    ChunkFrame* top = &stack_.back();
    if (!(top->tag && (top->cls & kGroup))) {
        const int r = GetChunk(nullptr, nullptr);
        if (r == 0) return Fail(kNotGroup);
        if (r == kEndOfGroup) return r;
        if (Depth() == 0 && r == kNothingRead) {
            fileLibError = 0;
            return kEndOfGroup;
        }
        if (r != kIsGroup) return r;
        top = &stack_.back();
    }
    if (Depth() >= kMaxDepth) return Fail(kBadSize);
    top->end = top->size >= 0 ? top->data_start + top->size : INT64_MAX / 2;
    if (tag) *tag = top->tag;
    if (type) *type = top->type;
    Push();
    return 0;
}

int ChunkFile::CloseGroup() {
    if (stack_.size() < 2) return 0;
    ChunkFrame& g = stack_[stack_.size() - 2];
    if (g.size < 0) {
        for (;;) {
            const int r = GetChunk(nullptr, nullptr);
            if (r == kEndOfGroup) break;
            if (r == 0) {
                if (int e = SkipChunk()) return e;
            } else if (r == kIsGroup) {
                if (int e = OpenGroup(nullptr, nullptr)) return e;
                if (int e = CloseGroup()) return e;
            } else {
                return r;
            }
        }
        // The marker that ends an open-ended chunk may follow; anything
        // else is the next chunk's and is given back.
        uint8_t m[16];
        int64_t got = 0;
        ReadRaw(m, HeaderLength(), &got);
        if (got < 4 || GetBE32(m) != kEOVC) Unread(m, got);
        if (f_) clearerr(f_);
    }
    Pop();
    ChunkFrame& level = stack_.back();
    if (level.size >= 0) {
        // A group ends where its size says, unpadded.
        const int64_t target = level.data_start + level.size;
        if (seekable_) {
            if (!SeekTo(target)) return Fail(kSystemError);
            level.position = target;
        } else {
            uint8_t buf[256];
            while (level.position < target) {
                const int64_t k = target - level.position > 256 ? 256 : target - level.position;
                if (!ReadRaw(buf, k, nullptr)) break;
            }
        }
    }
    level.tag = 0;
    level.size = 0;
    level.type = 0;
    level.consumed = 0;
    fileLibError = 0;
    return 0;
}

int ChunkFile::SkipGroup() {
    if (int r = OpenGroup(nullptr, nullptr)) return r;
    return CloseGroup();
}

int ChunkFile::BeginChunk(uint32_t tag, int64_t size) {
    ChunkFrame& top = stack_.back();
    top.size = 0;
    if (int r = Classify(top, tag)) return r;
    if (size < 0) {
        size = seekable_ ? kPending : kOpenEnded;
    } else if (const ChunkFrame* parent = Parent(); parent && parent->size >= 0) {
        const int64_t used = top.position - parent->data_start;
        if (size > parent->size - used - HeaderLength()) {
            top.tag = 0;
            return Fail(kDoesNotFit);
        }
    }
    const int64_t at = top.position;
    if (!WriteHeader(tag, size)) {
        top.tag = 0;
        return Fail(kSystemError);
    }
    top.size = size;
    top.data_start = at + HeaderLength();
    top.consumed = 0;
    top.being_written = true;
    return 0;
}

int ChunkFile::EndChunk() {
    ChunkFrame& top = stack_.back();
    if (!top.tag) return 0;
    if (!top.being_written) return SkipChunk();
    int result = 0;
    if (top.size < 0) {
        // In the 8-byte width a group of unknown size is not padded: its
        // size is 4 (the type) more than a multiple of 8.
        int64_t padded = top.consumed;
        if (width_ == 4 || (top.cls & kData)) {
            padded = RoundUp(padded, top.chunk_align);
            padded = RoundUp(padded, width_ == 8 ? 7 : 3);
        }
        if (!WriteZeros(padded - top.consumed)) result = Fail(kSystemError);
        if (!result && top.size == kPending) {
            const int64_t field_at = top.data_start - (width_ == 4 ? 4 : 8);
            if (!PatchSize(field_at, top.consumed)) result = Fail(kSystemError);
        } else if (!result && top.size == kOpenEnded && (top.cls & kData)) {
            uint8_t m[16] = {};
            PutBE32(m, kEOVC);
            if (width_ == 4)
                PutBE32(m + 4, 0x80000000u);
            else
                PutBE64(m + 8, 0x8000000000000000ull);
            if (!WriteRaw(m, HeaderLength())) result = Fail(kSystemError);
        }
    } else if (top.size == top.consumed) {
        const bool unpadded = width_ == 8 && (top.cls & kGroup);
        if (!unpadded && !WriteZeros(RoundUp(top.size, top.chunk_align) - top.size)) result = Fail(kSystemError);
    } else {
        result = Fail(kBadSize);
    }
    top.being_written = false;
    top.tag = 0;
    top.size = 0;
    top.consumed = 0;
    return result;
}

int ChunkFile::WriteChunk(uint32_t tag, int64_t size, const void* data) {
    if (size < 0) return Fail(kBadSize);
    if (int r = BeginChunk(tag, size)) return r;
    if (WriteChunkData(data, size) != size) return fileLibError ? fileLibError : Fail(kSystemError);
    return EndChunk();
}

int ChunkFile::WriteTypedChunk(uint32_t tag, int64_t size, const void* data, uint32_t value) {
    if (size < 0) return Fail(kBadSize);
    if (int r = BeginChunk(tag, size + 4)) return r;
    const uint8_t v[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    if (WriteChunkData(v, 4) != 4) return fileLibError;
    if (WriteChunkData(data, size) != size) return fileLibError ? fileLibError : Fail(kSystemError);
    return EndChunk();
}

int ChunkFile::BeginGroup(uint32_t tag, uint32_t type) {
    if (type & 0x80000000u) return Fail(kNegativeType);
    if (Depth() >= kMaxDepth) return Fail(kBadSize);
    if (int r = BeginChunk(tag, kSizeUnknown)) return r;
    uint8_t t[4];
    PutBE32(t, type);
    if (WriteChunkData(t, 4) != 4) return fileLibError ? fileLibError : Fail(kSystemError);
    stack_.back().type = type;
    Push();
    return 0;
}

int ChunkFile::EndGroup() {
    ChunkFrame* g = Parent();
    int result = 0;
    if (g && g->being_written && (g->cls & kGroup)) {
        if (g->size == kOpenEnded && !WriteHeader(kGEND, 0)) return Fail(kSystemError);
        Pop();
        result = EndChunk();
    } else if (g) {
        result = CloseGroup();
    }
    stack_.back().tag = 0;
    return result;
}

int64_t ChunkFile::ReadLine(char* buffer, int64_t n) {
    if (!buffer || n < 2) return -1;
    int64_t k = 0;
    while (k < n - 1) {
        char c = 0;
        // Inside a chunk its data, else the file's bytes.
        const int64_t got = stack_.back().tag ? ReadChunkData(&c, 1) : ReadRaw(&c, 1, nullptr) ? 1 : 0;
        if (got != 1 && k == 0) return -1;
        if (got != 1 || c == 0) break;
        buffer[k++] = c;
        if (c == '\n' || c == '\r') break;
    }
    buffer[k] = 0;
    return k;
}


// Moves the stream and the level's position by n bytes.
bool ChunkFile::MoveBy(int64_t n) {
    if (n == 0) return true;
    if (!SeekTo(stack_.back().position + n)) return false;
    stack_.back().position += n;
    return true;
}

void* ChunkFile::ReadBlock(int64_t n) {
    const int64_t size = FileSize();
    if (n < 0 || (size >= 0 && n > size - Tell())) {
        Fail(kBadSize);
        return nullptr;
    }
    if (memory_) {
        uint8_t* p = memory_->base + Tell();
        if (!MoveBy(n)) {
            Fail(kSystemError);
            return nullptr;
        }
        return p;
    }
    if (!ReserveBlock(n)) return nullptr;
    int64_t got = 0;
    if (!ReadRaw(block_, n, &got)) {
        Fail(got == 0 ? kNothingRead : kShortReadFile);
        return nullptr;
    }
    return block_;
}

void* ChunkFile::ReadChunkBlock(int64_t n) {
    ChunkFrame& top = stack_.back();
    if (n < 0 || (top.tag && top.size >= 0 && n > top.size - top.consumed)) {
        Fail(kBadSize);
        return nullptr;
    }
    if (memory_) {
        if (memory_->size >= 0 && n > memory_->size - top.position) {
            Fail(kBadSize);
            return nullptr;
        }
        return memory_->base + top.position;
    }
    if (!ReserveBlock(n)) return nullptr;
    if (ReadChunkData(block_, n) != n) return nullptr;
    return block_;
}

int64_t ChunkFile::Unread(const void* bytes, int64_t n) {
    if (n <= 0) return 0;
    if (!seekable_) {
        if (!bytes) return 0;
        if (!PushBack(static_cast<const uint8_t*>(bytes), n)) return 0;
        stack_.back().position -= n;
        return n;
    }
    return MoveBy(-n) ? n : 0;
}

int64_t ChunkFile::UnreadChunkData(const void* bytes, int64_t n) {
    ChunkFrame& top = stack_.back();
    if (n > top.consumed) {
        Fail(kDoesNotFit);
        return 0;
    }
    const int64_t r = Unread(bytes, n);
    top.consumed -= r;
    return r;
}

void* ChunkFile::GetWriteBuffer(int64_t n) {
    if (n < 0) {
        Fail(kBadSize);
        return nullptr;
    }
    reserved_ = n;
    if (memory_) {
        // The block must hold what will be committed.
        if (memory_->size >= 0 && n > memory_->size - Tell()) {
            reserved_ = 0;
            Fail(kBadSize);
            return nullptr;
        }
        return memory_->base + Tell();
    }
    // Its content is not kept when it has to grow.
    staging_ = static_cast<uint8_t*>(CfBlockEnsure(staging_, n + 8, &blocks_));
    if (!staging_) {
        reserved_ = 0;
        return nullptr;
    }
    return staging_;
}

int ChunkFile::CommitWriteBuffer(int64_t n) {
    if (n < 0 || n > reserved_ + 8) return Fail(kBadSize);
    if (n == 0) n = reserved_;
    if (memory_) {
        if (memory_->size >= 0 && n > memory_->size - Tell()) return Fail(kBadSize);
        if (!MoveBy(n)) return Fail(kSystemError);
        memory_->end = std::max(memory_->end, Tell());
        return 0;
    }
    if (!staging_) return Fail(kBadSize);
    return WriteRaw(staging_, n) ? 0 : Fail(kSystemError);
}

void* ChunkFile::BeginChunkInBuffer(uint32_t tag, int64_t size) {
    ChunkFrame& top = stack_.back();
    if (top.tag) {
        Fail(kChunkCurrent);
        return nullptr;
    }
    if (size < 0) {
        Fail(kBadSize);
        return nullptr;
    }
    top.size = size;
    if (Classify(top, tag)) return nullptr;
    const int H = HeaderLength();
    if (const ChunkFrame* parent = Parent(); parent && parent->size >= 0) {
        const int64_t used = top.position - parent->data_start;
        if (RoundUp(size, top.chunk_align) + H > parent->size - used) {
            top.tag = 0;
            Fail(kDoesNotFit);
            return nullptr;
        }
    }
    uint8_t* p = static_cast<uint8_t*>(GetWriteBuffer(size + H));
    if (!p) {
        top.tag = 0;
        return nullptr;
    }
    PutBE32(p, tag);
    if (width_ == 4)
        PutBE32(p + 4, uint32_t(size));
    else
        PutBE64(p + 8, uint64_t(size));
    top.data_start = top.position + H;
    top.consumed = 0;
    top.being_written = true;
    in_buffer_at_ = top.position;
    return p + H;
}

int ChunkFile::EndChunkInBuffer(int64_t size) {
    ChunkFrame& top = stack_.back();
    if (size < 0) return 0;
    const int H = HeaderLength();
    if (!top.tag || in_buffer_at_ < 0 || size > reserved_ - H) return Fail(kBadSize);
    if (size == 0) size = top.size;
    uint8_t* p = memory_ ? memory_->base + in_buffer_at_ : staging_;
    if (size != top.size) {
        if (width_ == 4)
            PutBE32(p + 4, uint32_t(size));
        else
            PutBE64(p + 8, uint64_t(size));
    }
    // Zero padding up to the alignment; the buffer holds 8 bytes beyond
    // what was reserved.
    const int64_t padded = RoundUp(size, top.chunk_align);
    if (memory_ && memory_->size >= 0 && in_buffer_at_ + H + padded > memory_->size) return Fail(kBadSize);
    std::memset(p + H + size, 0, size_t(padded - size));
    const int64_t total = H + padded;
    top.tag = 0;
    top.size = 0;
    top.being_written = false;
    in_buffer_at_ = -1;
    const int64_t before = top.position;
    if (int r = CommitWriteBuffer(total)) return r;
    top.consumed += top.position - before;
    return 0;
}

void* ChunkFile::ResizeAt(int64_t delta) {
    if (!memory_ || !memory_->base) {
        Fail(filelib::kNotReadMode);
        return nullptr;
    }
    ChunkFrame& top = stack_.back();
    if (top.tag && delta != 0) delta = delta > 0 ? RoundUp(delta, top.align) : -RoundUp(-delta, top.align);
    const int64_t pos = top.position, end = std::max(memory_->end, pos);
    // The caller's block must have room for the data grown by delta: the
    // handle's size follows the data's length.
    if (pos + delta < 0) {
        Fail(kBadSize);
        return nullptr;
    }
    // The bytes from the position to the end move by delta.
    std::memmove(memory_->base + pos + delta, memory_->base + pos, size_t(end - pos));
    memory_->end = end + delta;
    if (memory_->size >= 0) memory_->size = memory_->end;
    if (file_size_ >= 0) file_size_ = memory_->end;
    for (size_t i = stack_.size(); i-- > 0;) {
        ChunkFrame& fr = stack_[i];
        if (!fr.tag || fr.size < 0) continue;
        fr.size += delta;
        if (fr.end != INT64_MAX && fr.end < INT64_MAX / 2) fr.end += delta;
        uint8_t* field = memory_->base + fr.data_start - (width_ == 4 ? 4 : 8);
        if (width_ == 4)
            PutBE32(field, uint32_t(fr.size));
        else
            PutBE64(field, uint64_t(fr.size));
    }
    return memory_->base + pos;
}

int64_t ChunkFile::GetMemoryUsage(const ChunkFile* file, int width, int64_t* overhead) {
    auto usage = [&](const ChunkFile* f) {
        if (overhead) *overhead += 32 * int64_t(f->blocks_.Count()) + int64_t(sizeof(ChunkFile)) + f->extra_size_;
        return f->blocks_.Bytes();
    };
    if (overhead) *overhead = 0;
    if (file) return usage(file);
    int64_t total = 0;
    std::lock_guard<std::mutex> lock(OpenHandlesLock());
    for (const ChunkFile* f : OpenHandles())
        if (f->width_ == width) total += usage(f);
    return total;
}

int64_t ChunkFile::WriteString(const char* text) {
    if (!text) text = "";
    // A chunk's text ends with its NUL; text between chunks has none.
    if (!stack_.back().tag) {
        const int64_t n = int64_t(std::strlen(text));
        const int64_t before = Tell();
        if (!WriteRaw(text, n)) Fail(kSystemError);
        return Tell() - before;
    }
    return WriteChunkData(text, int64_t(std::strlen(text)) + 1);
}

int ChunkFile::Seek(int64_t offset, int whence) {
    ChunkFrame& top = stack_.back();
    const int64_t from = top.position;
    int64_t target = offset;
    if (whence == 1)
        target = from + offset;
    else if (whence == 2) {
        // Back from the end: unknown on a stream.
        const int64_t end = FileSize();
        if (!seekable_ || end < 0) return Fail(kUnknownEnd);
        target = end - offset;
    }
    if (target == from) return 0;
    if (!seekable_ && !memory_) {
        // A stream only goes forward, by reading and dropping the bytes.
        if (target < from) return Fail(kBackwardSeekOnStream);
        char piece[512];
        while (top.position < target) {
            int64_t got = 0;
            ReadRaw(piece, std::min<int64_t>(int64_t(sizeof piece), target - top.position), &got);
            if (got <= 0) return Fail(kDoesNotFit);
        }
    } else if (!memory_ && readable_ && target > from && target - from <= 256) {
        // A short move forward on a file that can be read reads over the
        // bytes; one that meets the end fails. The stream is positioned
        // first so that a read may follow the writes.
        char piece[256];
        if (writing_ && (!FlushWriteBuffer() || std::fseek(f_, long(from), SEEK_SET) != 0)) return Fail(kSystemError);
        if (!ReadRaw(piece, target - from, nullptr)) return Fail(kSystemError);
    } else {
        if (target < 0 || !SeekTo(target)) return Fail(kSystemError);
        top.position = target;
    }
    // The current chunk counts the bytes passed over as consumed.
    if (top.tag) top.consumed += target - from;
    return 0;
}

int ChunkFile::Close() {
    const int result = CloseStream();
    delete this;
    return result;
}

int ChunkFile::CloseStream() {
    int result = 0;
    if (writing_) {
        for (;;) {
            if (stack_.back().tag) {
                if ((result = EndChunk()) != 0) break;
            } else if (Depth() > 0) {
                if ((result = EndGroup()) != 0) break;
            } else {
                break;
            }
        }
    }
    if (!FlushWriteBuffer() && !result) result = Fail(kSystemError);
    if (remove_on_close_) ::unlink(path_.c_str());
    if (saved_) {
        // The spooled file goes to the stream it stands for.
        char buffer[512];
        std::fflush(f_);
        std::rewind(f_);
        std::fflush(saved_);
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f_)) > 0)
            if (filelib::CfWriteAll(fileno(saved_), buffer, n) != n && !result) result = Fail(kSystemError);
        std::fclose(f_);
        f_ = saved_;
        saved_ = nullptr;
    }
    if (f_ == pipe_.stream) {
        f_ = nullptr;  // closed with its child below
    } else if (standard_) {
        std::fflush(f_);
    } else {
        // What was written is on the disk before the file is closed (a pipe
        // or terminal has no disk to commit to).
        if (writing_ && !memory_ && (std::fflush(f_) != 0 || (::fsync(fileno(f_)) != 0 && errno != EINVAL)) && !result)
            result = Fail(kSystemError);
        if (std::fclose(f_) != 0 && !result) result = Fail(kSystemError);
    }
    f_ = nullptr;
    if ((pipe_.child > 0 || pipe_.worker.joinable()) && filelib::CfClosePipe(pipe_) != 0 && !result)
        result = Fail(kSystemError);
    if (upstream_.child > 0) filelib::CfClosePipe(upstream_);
    return result;
}

int ChunkFile::CloseUnfinished() {
    writing_ = false;
    return Close();
}

}  // namespace iff
