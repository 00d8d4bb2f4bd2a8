#pragma once
// The update check. At start-up the application asks the address in the
// preference "update_check_url" (empty: no check; never during a
// command-line export) for a small INI text:
//     [update]
//     version = 1.2.6
//     updater_url = https://example.org/cindrova-updater
//     updater_sha256 = <64 hexadecimal digits>
// A newer version than the running one sets the update-available flag and,
// once per running version, asks the user. Updating downloads the updater,
// checks its SHA-256 against the one announced, and only then starts it
// (detached, no arguments) and quits; nothing unchecked is ever run. Every
// transfer has a time limit; addresses must be https (plain http only to
// this machine).
#include <cstdint>
#include <string>
#include <string_view>

#include "cindrova2/app/app.h"

namespace http { struct Client; }

namespace cindrova2 {

struct Update_State {
    bool update_available = false;
    std::string version;          // the version announced
    std::string updater_url;
    std::string updater_sha256;   // lower-case hexadecimal
    http::Client* http = nullptr;
    double time_limit = 5;        // seconds for the check
    double download_time_limit = 60;
    std::string updater_path = "exe://cindrova-updater";
};

// Whether an address may be asked: https, or http to this machine.
bool update_url_allowed(std::string_view url);
// The check at start-up; may show the "Update Available" question.
void run_update_check();
// The question's answer: 0 "Update", 1 "Dismiss".
void run_updater_callback(int button);
// Downloads, checks and starts the updater; quits only when it was started.
// False (with the reason logged and shown) otherwise.
bool spawn_updater();
// SHA-256 of bytes as lower-case hexadecimal.
std::string sha256_hex(std::string_view bytes);

}  // namespace cindrova2
