// Clipboard payloads: plain text as it is, the program's own binary payloads
// behind a marker as Base64 text.
#include "kui/clipboard.h"

#include <algorithm>
#include <cstring>

#include "base/base64.h"
#include "kui/kui.h"

namespace kui {

namespace {

uint64_t read_le64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--) v = (v << 8) | p[i];
    return v;
}

bool is_marked(std::string_view text) {
    return text.size() >= clipboard_marker.size() && text.substr(0, clipboard_marker.size()) == clipboard_marker;
}

}  // namespace

std::string clipboard_encode(uint64_t type, std::span<const uint8_t> bytes) {
    if (type == clipboard_plain_text) return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::vector<uint8_t> raw(8 + bytes.size());
    for (int i = 0; i < 8; i++) raw[size_t(i)] = uint8_t(type >> (8 * i));
    if (!bytes.empty()) std::memcpy(raw.data() + 8, bytes.data(), bytes.size());
    return std::string(clipboard_marker) + base::base64_encode(raw.data(), raw.size());
}

Clipboard_Content clipboard_decode(std::string_view text) {
    Clipboard_Content out;
    if (is_marked(text)) {
        std::vector<uint8_t> decoded;
        // Text that does not decode to a type identifier is anyone's text:
        // it is read as plain text, never past the decoded bytes.
        if (base::base64_decode(text.substr(clipboard_marker.size()), &decoded) && decoded.size() >= 8) {
            out.type = read_le64(decoded.data());
            out.bytes.assign(decoded.begin() + 8, decoded.end());
            return out;
        }
    }
    out.bytes.assign(text.begin(), text.end());
    out.type = clipboard_plain_text;
    return out;
}

uint64_t clipboard_kind_of(std::string_view text) {
    if (!is_marked(text)) return clipboard_plain_text;
    const size_t n = std::min<size_t>(text.size(), 32) - clipboard_marker.size();
    std::vector<uint8_t> decoded;
    if (!base::base64_decode(text.substr(clipboard_marker.size(), n), &decoded) || decoded.size() < 8)
        return clipboard_plain_text;
    return read_le64(decoded.data());
}

void set_clipboard(Context* ctx, uint64_t type, std::span<const uint8_t> bytes) {
    const std::string text = clipboard_encode(type, bytes);
    ctx->io.set_clipboard(ctx->io.udata, text);
}

Clipboard_Content get_clipboard(Context* ctx) { return clipboard_decode(ctx->io.get_clipboard(ctx->io.udata)); }

uint64_t clipboard_payload_kind(Context* ctx) { return clipboard_kind_of(ctx->io.get_clipboard(ctx->io.udata)); }

}  // namespace kui
