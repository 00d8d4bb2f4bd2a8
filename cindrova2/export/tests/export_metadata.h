#pragma once
// What differs between two writings of one export by design, taken out of
// the files' bytes for the tests that compare exports.
#include <algorithm>
#include <cctype>
#include <string>

namespace export_test {

// A file's bytes without what differs from one writing to the next by
// design: the date an Alembic archive names in its metadata
// ("_ai_DateWritten=...;") and the random identifier a VDB file's header
// carries (36 characters, 8-4-4-4-12 hexadecimal digits).
inline std::string without_metadata(const std::string& name, std::string bytes) {
    if (name.ends_with(".abc")) {
        const std::string key = "_ai_DateWritten=";
        const size_t at = bytes.find(key);
        if (at != std::string::npos) {
            const size_t end = bytes.find(';', at);
            bytes.erase(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
        }
    } else if (name.ends_with(".vdb")) {
        auto uuid_at = [&](size_t at) {
            if (at + 36 > bytes.size()) return false;
            for (size_t i = 0; i < 36; i++) {
                const char c = bytes[at + i];
                const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
                if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) return false;
            }
            return true;
        };
        for (size_t at = 0; at < std::min<size_t>(bytes.size(), 64); at++)
            if (uuid_at(at)) {
                bytes.replace(at, 36, 36, '0');
                break;
            }
    }
    return bytes;
}

}  // namespace export_test
