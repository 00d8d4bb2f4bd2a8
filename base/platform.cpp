#include "base/platform.h"

#include <dirent.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace base {

namespace {

std::string strip_trailing_slash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

int64_t to_ns(const struct timespec& ts) { return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec; }

File_Status status_from(const struct stat& st) {
    File_Status s{};
    s.kind = S_ISDIR(st.st_mode) ? Entry_Kind::Directory : S_ISREG(st.st_mode) ? Entry_Kind::File : Entry_Kind::Other;
    s.size = S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
    s.modification_ns = to_ns(st.st_mtim);
    s.access_ns = to_ns(st.st_atim);
    return s;
}

}  // namespace

std::string executable_folder() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0) return working_directory();
    std::string path(buffer, size_t(n));
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return working_directory();
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string user_data_folder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return strip_trailing_slash(xdg);
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return strip_trailing_slash(std::string(home) + "/.local/share");
    return temp_folder();
}

std::string working_directory() {
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof(buffer))) return "/";
    return strip_trailing_slash(buffer);
}

std::string temp_folder() {
    const char* tmp = std::getenv("TMPDIR");
    if (tmp && tmp[0] == '/') return strip_trailing_slash(tmp);
    return "/tmp";
}

bool random_bytes(void* data, size_t size) {
    unsigned char* out = static_cast<unsigned char*>(data);
    while (size > 0) {
        ssize_t n = getrandom(out, size, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out += n;
        size -= size_t(n);
    }
    return true;
}

uint64_t random_u64() {
    uint64_t value = 0;
    if (!random_bytes(&value, sizeof(value))) {
        // getrandom cannot fail on a kernel we run on; keep ids distinct anyway.
        value = uint64_t(system_time_ns()) ^ (monotonic_ns() << 17);
    }
    return value;
}

uint64_t monotonic_ns() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(to_ns(ts));
}

int64_t system_time_ns() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return to_ns(ts);
}

Civil_Time utc_civil_time(int64_t ns) {
    time_t seconds = time_t(ns >= 0 ? ns / 1000000000LL : (ns - 999999999LL) / 1000000000LL);
    struct tm tm_utc;
    gmtime_r(&seconds, &tm_utc);
    return Civil_Time{tm_utc.tm_year + 1900, tm_utc.tm_mon + 1, tm_utc.tm_mday, tm_utc.tm_hour, tm_utc.tm_min, tm_utc.tm_sec};
}

int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

uint32_t current_thread_id() { return uint32_t(syscall(SYS_gettid)); }

std::optional<File_Status> file_status(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    return status_from(st);
}

std::optional<std::vector<Directory_Entry>> list_directory(const std::string& path) {
    DIR* dir = opendir(path.empty() ? "." : path.c_str());
    if (!dir) return std::nullopt;
    std::vector<Directory_Entry> entries;
    std::string prefix = path.empty() || path.back() == '/' ? path : path + "/";
    while (struct dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        struct stat st;
        Directory_Entry entry;
        entry.name = e->d_name;
        if (stat((prefix + e->d_name).c_str(), &st) == 0) {
            entry.status = status_from(st);
        } else {
            entry.status = File_Status{Entry_Kind::Other, 0, 0, 0};
        }
        entries.push_back(std::move(entry));
    }
    closedir(dir);
    return entries;
}

std::vector<std::pair<std::string, std::string>> environment() {
    std::vector<std::pair<std::string, std::string>> result;
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (!eq) continue;
        result.emplace_back(std::string(*e, size_t(eq - *e)), std::string(eq + 1));
    }
    return result;
}

}  // namespace base
