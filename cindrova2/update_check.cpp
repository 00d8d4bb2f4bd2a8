#include "cindrova2/update_check.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "base/log.h"
#include "cindrova2/config.h"
#include "cindrova2/project/project.h"
#include "http/http.h"
#include "ini/ini.h"
#include "kio/kio.h"
#include "kio/process.h"

namespace cindrova2 {

namespace {

struct Fetched {
    bool ok = false;
    std::string body;
    std::string error;
};

// One GET with a time limit; the wait never outlasts it by more than a second.
Fetched fetch(std::string_view url, double seconds) {
    Fetched f;
    Update_State& s = *app().run.update_check;
    if (!s.http) {
        f.error = "no HTTP client";
        return f;
    }
    http::Request request;
    request.url = std::string(url);
    request.timeout = int64_t(seconds * 1e9);
    http::Future* future = http::request(s.http, request);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds + 1);
    while (!future->done.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!future->done.load()) {
        f.error = "timed out";
    } else if (const auto* r = std::get_if<http::Event_Response>(&future->response)) {
        if (r->code == 200) {
            f.ok = true;
            f.body = r->data;
        } else {
            f.error = "status " + std::to_string(r->code);
        }
    } else {
        f.error = "transfer failed";
    }
    http::dispose(future);
    return f;
}

// Dotted decimal versions; true when a is older than b.
bool older_version(std::string_view a, std::string_view b) {
    const auto parts = [](std::string_view v) {
        std::vector<int64_t> out;
        size_t pos = 0;
        while (pos <= v.size()) {
            size_t dot = v.find('.', pos);
            if (dot == std::string_view::npos) dot = v.size();
            out.push_back(ini::parse_int(v.substr(pos, dot - pos)).value);
            pos = dot + 1;
        }
        return out;
    };
    std::vector<int64_t> x = parts(a), y = parts(b);
    const size_t n = std::max(x.size(), y.size());
    x.resize(n);
    y.resize(n);
    return x < y;
}

bool is_hex_digest(std::string_view s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

void update_failed(const std::string& reason) {
    log_error("Update failed: %s", reason.c_str());
    show_dialog("Update Failed", "The update could not be started", reason, "popup_error", {"Okay"});
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr)) return {};
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

bool update_url_allowed(std::string_view url) {
    if (url.rfind("https://", 0) == 0) return url.size() > 8;
    for (std::string_view local : {"http://127.0.0.1:", "http://127.0.0.1/", "http://localhost:", "http://localhost/",
                                   "http://[::1]:", "http://[::1]/"})
        if (url.rfind(local, 0) == 0) return true;
    return false;
}

void run_update_check() {
    Update_State& s = *app().run.update_check;
    const std::string url = app().config.store->update_check_url;
    if (url.empty()) return;
    if (!update_url_allowed(url)) {
        log_warn("Update check skipped: %s is not an https address", url.c_str());
        return;
    }
    log_info("Checking for updates: %s", url.c_str());
    const Fetched f = fetch(url, s.time_limit);
    if (!f.ok) {
        log_info("Update check failed: %s", f.error.c_str());
        return;
    }
    const ini::Sections sections = ini::load_text(f.body);
    const ini::Section& u = ini::section(sections, "update");
    const std::string version(ini::get_string(u, "version", ""));
    const std::string updater_url(ini::get_string(u, "updater_url", ""));
    const std::string digest = ini::to_lower(ini::get_string(u, "updater_sha256", ""));
    if (version.empty() || !older_version(version_text(), version)) return;
    if (!update_url_allowed(updater_url) || !is_hex_digest(digest)) {
        log_warn("Update %s announced without a usable updater address and SHA-256; ignored", version.c_str());
        return;
    }
    s.update_available = true;
    s.version = version;
    s.updater_url = updater_url;
    s.updater_sha256 = digest;
    log_info("Update available: %s", version.c_str());
    if (app().config.store->last_update_available_version == version_text()) return;
    show_dialog("Update Available", "A new version of Cindrova is available", "Would you like to update now?",
                "popup_warning", {"Update", "Dismiss"},
                [](void*, int64_t button, kui::Context*) { run_updater_callback(int(button)); });
}

bool spawn_updater() {
    Update_State& s = *app().run.update_check;
    kio::Context* ctx = app().kio;
    if (!s.update_available || !ctx) return false;
    const Fetched f = fetch(s.updater_url, s.download_time_limit);
    if (!f.ok) {
        update_failed("The updater could not be downloaded (" + f.error + ").");
        return false;
    }
    if (sha256_hex(f.body) != s.updater_sha256) {
        update_failed("The downloaded updater does not match its announced SHA-256; it was not run.");
        return false;
    }
    if (!kio::write_entire_file(ctx, s.updater_path, f.body)) {
        update_failed("The updater could not be written to " + s.updater_path + ".");
        return false;
    }
    const kio::Find_Result where = kio::find_mount_for_path(ctx, s.updater_path);
    const kio::Text_Result host = where.ok ? kio::mount_abspath(where.mount, where.rest) : kio::Text_Result{};
    if (!host.ok || ::chmod(host.text.c_str(), 0755) != 0) {
        update_failed("The updater could not be made executable.");
        return false;
    }
    const kio::Spawn_Result spawned = kio::process_spawn(
        ctx, {host.text}, {}, kio::Process_Flag::INHERIT_ENVIRONMENT | kio::Process_Flag::DETACHED, "");
    if (!spawned.ok) {
        update_failed("The updater could not be started.");
        return false;
    }
    app().quit = true;
    return true;
}

void run_updater_callback(int button) {
    if (button == 0) {
        log_debug("Running updates");
        spawn_updater();
    }
    app().config.store->last_update_available_version = version_text();
}

}  // namespace cindrova2
