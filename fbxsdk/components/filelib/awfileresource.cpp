#include "fbxsdk/components/filelib/awfileresource.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

namespace {

const char* const kMessages[] = {"",
                                 "Not Implemented",
                                 "File Exists",
                                 "End Of File",
                                 "An I/O problem has occurred",
                                 "No write permission",
                                 "No read permission",
                                 "No Overwrite permission",
                                 "File is not open",
                                 "File is open",
                                 "Resource is not a directory",
                                 "Resource is not a file",
                                 "The path is too long",
                                 "The directory is not empty",
                                 "ErrSyscall",
                                 "The URL is invalid",
                                 "Permission Denied",
                                 "Authentication Failed",
                                 "File does not exist",
                                 "Cannot become the parent of a root directory"};

const awFileStatus kOk;

std::string RandomLetters(int n) {
    static std::mutex lock;
    static std::mt19937 generator(std::random_device{}());
    std::lock_guard<std::mutex> g(lock);
    std::string s;
    for (int i = 0; i < n; i++) s += char('a' + generator() % 25);
    return s;
}

std::string TemporaryFolder() {
    const char* t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

class awLocalFileResource : public awFileResource {
public:
    explicit awLocalFileResource(const std::string& path) : path_(path) {}
    ~awLocalFileResource() override { Close(); }

    awFileStatus Read(void* buffer, size_t count, size_t& got) override {
        got = 0;
        if (!stream_) return awStatusOf(kAwIOProblem);
        got = std::fread(buffer, 1, count, stream_);
        return std::feof(stream_) ? awStatusOf(kAwEndOfFile) : kOk;
    }
    awFileStatus Write(const void* bytes, size_t count, size_t& written) override {
        written = 0;
        if (!stream_) return awStatusOf(kAwIOProblem);
        written = std::fwrite(bytes, 1, count, stream_);
        return written == count ? kOk : awStatusOf(kAwIOProblem);
    }
    awFileStatus Open(int mode) override {
        Close();
        stream_ = std::fopen(path_.c_str(), ModeText(mode).c_str());
        return stream_ ? kOk : OpenFailure();
    }
    awFileStatus OpenTemporary(int mode) override {
        Close();
        const std::string name = GetName();
        std::string prefix = name.empty() || name == "." ? "AST" : name;
        std::string dir = GetDirectory();
        if (dir.empty()) dir = TemporaryFolder() + "/";
        for (int attempt = 0; attempt < 10; attempt++) {
            const std::string candidate = dir + prefix + RandomLetters(6);
            // Created exclusively: an existing name is never opened.
            const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) {
                if (errno != EEXIST) return awStatusOf(kAwIOProblem);
                prefix = RandomLetters(5);
                continue;
            }
            stream_ = ::fdopen(fd, ModeText(mode | kAwRead | kAwWrite).find('a') != std::string::npos ? "a+b" : "w+b");
            if (!stream_) {
                ::close(fd);
                return awStatusOf(kAwIOProblem);
            }
            path_ = candidate;
            checked_ = false;
            return kOk;
        }
        return awStatusOf(kAwFileExists);
    }
    awFileStatus Close() override {
        if (stream_) std::fclose(stream_);
        stream_ = nullptr;
        return kOk;
    }
    awFileStatus MakeDirectory() override {
        checked_ = false;
        if (::mkdir(path_.c_str(), 0777) == 0) return kOk;
        return awStatusOf(errno == EEXIST ? kAwFileExists : kAwIOProblem);
    }
    awFileStatus MakeTemporaryDirectory() override {
        std::string base = GetDirectory();
        if (base.empty()) base = TemporaryFolder() + "/";
        int last = kAwIOProblem;
        for (int attempt = 0; attempt < 3; attempt++) {
            path_ = base + RandomLetters(10);
            checked_ = false;
            if (::mkdir(path_.c_str(), 0700) == 0) return kOk;
            last = errno == EEXIST ? kAwFileExists : kAwIOProblem;
        }
        return awStatusOf(last);
    }
    awFileStatus MakeDirectories() override {
        if (IsDirectory()) return kOk;
        std::string p = path_;
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        const size_t last = p.rfind('/');
        if (last != std::string::npos && last > 0) {
            awLocalFileResource parent(p.substr(0, last));
            const awFileStatus s = parent.MakeDirectories();
            if (s.GetCode() != 0) return s;
        }
        return MakeDirectory();
    }
    awFileStatus List(std::vector<std::string>& names, bool full_paths) override {
        names.clear();
        std::string dir = path_;
        if (dir.empty() || dir.back() != '/') dir += '/';
        if (dir.size() > 4096) return awStatusOf(kAwPathTooLong);
        DIR* d = ::opendir(dir.c_str());
        if (!d) return awStatusOf(kAwIOProblem);
        while (const dirent* e = ::readdir(d)) names.push_back(full_paths ? dir + e->d_name : std::string(e->d_name));
        ::closedir(d);
        return kOk;
    }
    awFileStatus MoveTo(awFileResource& destination) override {
        awFileInfo from, to;
        const awFileStatus s = GetInfo(from);
        if (s.GetCode() != 0) return s;
        destination.GetInfo(to);
        if (!from.exists) return awStatusOf(kAwFileExists);
        if (destination.GetTransportName() == GetTransportName() &&
            (!to.exists || to.is_directory == from.is_directory) &&
            std::rename(path_.c_str(), destination.GetPath().c_str()) == 0)
            return kOk;
        return awFileResource::MoveTo(destination);
    }
    awFileStatus Remove() override {
        checked_ = false;
        if (IsDirectoryNow()) {
            if (::rmdir(path_.c_str()) == 0) return kOk;
            return awStatusOf(errno == ENOTEMPTY || errno == EEXIST ? kAwDirectoryNotEmpty : kAwIOProblem);
        }
        return ::unlink(path_.c_str()) == 0 ? kOk : awStatusOf(kAwIOProblem);
    }
    bool IsDirectory() override {
        if (!checked_) {
            is_directory_ = IsDirectoryNow();
            checked_ = true;
        }
        return is_directory_;
    }
    bool IsOpen() const override { return stream_ != nullptr; }
    std::string GetPath() const override { return path_; }
    std::string GetDirectory() const override {
        const size_t last = path_.rfind('/');
        return last == std::string::npos ? std::string() : path_.substr(0, last + 1);
    }
    std::string GetName() const override {
        const size_t last = path_.rfind('/');
        return last == std::string::npos ? std::string() : path_.substr(last + 1);
    }
    char GetSeparator() const override { return '/'; }
    std::string GetTransportName() const override { return "LocalFileTransport"; }
    awFileStatus GetInfo(awFileInfo& info) override {
        info = awFileInfo();
        struct stat st {};
        if (::stat(awFilePath(path_, '/').GetPath().c_str(), &st) != 0) {
            if (errno == ENOENT || errno == ENOTDIR) return kOk;
            return awFileStatus(kAwIOProblem, "%s", std::strerror(errno));
        }
        info.is_directory = S_ISDIR(st.st_mode);
        info.is_file = S_ISREG(st.st_mode);
        info.exists = true;
        info.size = int64_t(uint32_t(st.st_size));
        info.creation_time = int64_t(st.st_ctime);
        info.modification_time = int64_t(st.st_mtime);
        info.readable = ::access(path_.c_str(), R_OK) == 0;
        info.writable = ::access(path_.c_str(), W_OK) == 0;
        return kOk;
    }
    awFileStatus GetOwnerAndGroup(awFileInfo& info) override {
        info.owner = info.group = "Unknown";
        struct stat st {};
        const passwd* pw = ::stat(path_.c_str(), &st) == 0 ? ::getpwuid(st.st_uid) : nullptr;
        const group* gr = pw ? ::getgrgid(st.st_gid) : nullptr;
        if (!pw || !gr) return awFileStatus(-1, "Failed to query Owner/Group of %s", path_.c_str());
        info.owner = pw->pw_name;
        info.group = gr->gr_name;
        return kOk;
    }

private:
    static std::string ModeText(int mode) {
        std::string m;
        if (mode & kAwRead) m += 'r';
        if (mode & kAwWrite) m += 'w';
        if (mode & kAwAppendUpdate) m = "a+";
        m += (mode & kAwText) ? "" : "b";  // no text mode on this platform
        return m;
    }
    awFileStatus OpenFailure() const {
        struct stat st {};
        if (::stat(path_.c_str(), &st) != 0) return awStatusOf(kAwDoesNotExist);
        return awStatusOf(errno == EEXIST ? kAwFileExists : kAwIOProblem);
    }
    bool IsDirectoryNow() const {
        std::string p = path_;
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }

    std::string path_;
    FILE* stream_ = nullptr;
    bool checked_ = false;
    bool is_directory_ = false;
};

}  // namespace

awFileStatus awStatusOf(int code) {
    if (code < 0 || code > kAwParentOfRoot) return awFileStatus(code, "%s", "");
    return awFileStatus(code, "%s", kMessages[code]);
}

awFileStatus awFileResource::OpenTemporary(int mode) {
    return awFileStatus(-1, "This function is not implemented. mode=%d", mode);
}
awFileStatus awFileResource::MakeTemporaryDirectory() {
    return awFileStatus(-1, "%s", "This function is not implemented.");
}
awFileStatus awFileResource::MakeDirectories() { return awFileStatus(-1, "%s", "This function is not implemented."); }
awFileStatus awFileResource::GetOwnerAndGroup(awFileInfo& info) {
    info.owner = info.group = "Unknown";
    return awFileStatus(-1, "%s", "This function still not supported.");
}

awFileStatus awFileResource::CopyTo(awFileResource& destination) {
    if (IsOpen() || destination.IsOpen()) return awStatusOf(kAwIsOpen);
    if (GetPath() == destination.GetPath()) return awStatusOf(kAwNoOverwrite);
    if (IsDirectory()) {
        const awFileStatus made = destination.MakeDirectory();
        if (made.GetCode() != 0 && made.GetCode() != kAwFileExists) return made;
        std::vector<std::string> names;
        const awFileStatus listed = List(names, false);
        if (listed.GetCode() != 0) return listed;
        std::string from = GetPath();
        if (!from.empty() && from.back() == GetSeparator()) from.pop_back();
        awFileStatus result;
        for (const std::string& n : names) {
            if (n == "." || n == "..") continue;
            auto src = awFileSystem::Get().CreateHandle(from + GetSeparator() + n);
            auto dst = awFileSystem::Get().CreateHandle(destination.GetPath() + destination.GetSeparator() + n);
            if (!src || !dst) continue;
            const awFileStatus s = src->CopyTo(*dst);
            if (s.GetCode() != 0 && result.GetCode() == 0) result = s;
        }
        return result;
    }
    if (destination.Open(kAwWrite | 0x20).GetCode() != 0) return awStatusOf(kAwIOProblem);
    if (Open(kAwRead | 2).GetCode() != 0) {
        destination.Close();
        return awStatusOf(kAwIOProblem);
    }
    awFileStatus result;
    char block[4096];
    for (;;) {
        size_t got = 0, written = 0;
        const awFileStatus r = Read(block, sizeof block, got);
        if (got > 0) {
            const awFileStatus w = destination.Write(block, got, written);
            if (w.GetCode() != 0) {
                result = w;
                break;
            }
        }
        if (r.GetCode() != 0) {
            if (r.GetCode() != kAwEndOfFile) result = r;
            break;
        }
        if (got == 0) break;
    }
    const awFileStatus c1 = destination.Close(), c2 = Close();
    if (result.GetCode() != 0) return result;
    return c1.GetCode() != 0 ? c1 : c2;
}

awFileStatus awFileResource::MoveTo(awFileResource& destination) {
    if (IsOpen()) return awStatusOf(kAwIsOpen);
    if (GetPath() == destination.GetPath()) return awStatusOf(kAwNoOverwrite);
    const awFileStatus copied = CopyTo(destination);
    return copied.GetCode() != 0 ? copied : Remove();
}

awFileStatus awFileHandle::CopyTo(awFileHandle& destination) {
    if (resource_->IsOpen()) return awStatusOf(kAwIsOpen);
    return resource_->CopyTo(*destination.resource_);
}

awFileStatus awFileHandle::Remove(int flags) {
    if (resource_->IsOpen()) return awStatusOf(kAwIsOpen);
    if (!resource_->IsDirectory() || (flags & 0x40)) return resource_->Remove();
    std::string dir = resource_->GetPath();
    if (dir.empty() || dir.back() != resource_->GetSeparator()) dir += resource_->GetSeparator();
    std::vector<std::string> names;
    const awFileStatus listed = resource_->List(names, false);
    if (listed.GetCode() != 0) return listed;
    for (const std::string& n : names) {
        if (n == "." || n == "..") continue;
        if (auto h = awFileSystem::Get().CreateHandle(dir + n)) h->Remove(128);
    }
    return resource_->Remove();
}

awFileStatus awFileHandle::List(std::vector<std::string>& names, bool full_paths) {
    if (!resource_->IsDirectory()) return awStatusOf(kAwNotDirectory);
    names.clear();
    return resource_->List(names, full_paths);
}

awFileSystem::awFileSystem() : local_(std::make_unique<awLocalFileTransport>()) {}

awFileSystem& awFileSystem::Get() {
    static awFileSystem registry;  // made once, also for concurrent first callers
    return registry;
}

awFileStatus awFileResourceInitializer::Initialize() {
    awFileSystem::Get();
    return awFileStatus();
}

awFileResourceInitializer& awFileResourceStartUp() {
    static awFileResourceInitializer start_up;
    return start_up;
}

std::unique_ptr<awFileResource> awFileSystem::CreateResource(const std::string& path) {
    for (const auto& t : transports_)
        if (auto r = t->Create(path)) return r;
    return local_->Create(path);
}

std::unique_ptr<awFileHandle> awFileSystem::CreateHandle(const std::string& path) {
    auto r = CreateResource(path);
    return r ? std::make_unique<awFileHandle>(std::move(r)) : nullptr;
}

void awFileSystem::RegisterTransport(std::unique_ptr<awFileTransport> transport) {
    if (transport) transports_.push_back(std::move(transport));
}

std::unique_ptr<awFileResource> awLocalFileTransport::Create(const std::string& path) {
    const size_t colon = path.find(':');
    if (colon != std::string::npos && path.compare(0, colon, "file") == 0) {
        size_t start = colon + 1;
        while (start < path.size() && path[start] == '/') start++;
        // Local paths of this platform begin at the root.
        return std::make_unique<awLocalFileResource>("/" + path.substr(start));
    }
    return std::make_unique<awLocalFileResource>(path);
}
