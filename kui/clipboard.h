#pragma once
// The clipboard: plain text, or a binary payload of the program's own as
// the marker "NVK681I9ZQZRTZQX" followed by Base64 of an 8-byte little-endian
// type identifier and the payload bytes.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kui {

struct Context;

constexpr std::string_view clipboard_marker = "NVK681I9ZQZRTZQX";
constexpr uint64_t clipboard_plain_text = 0x704be0d8faaffc58ull;
constexpr uint64_t clipboard_nodes_and_groups = 0x6ae741847951b768ull;
constexpr uint64_t clipboard_parameter = 0x6f7087f638bf7f2dull;
constexpr uint64_t clipboard_timeline_keys = 0x991e4f31b9b804d5ull;

struct Clipboard_Content {
    std::vector<uint8_t> bytes;
    uint64_t type = clipboard_plain_text;
};

// The clipboard text for a payload (the text itself for plain text).
std::string clipboard_encode(uint64_t type, std::span<const uint8_t> bytes);
// Reads a clipboard text. A marked text that does not decode to at least the
// 8 type bytes is plain text, as is any text without the marker.
Clipboard_Content clipboard_decode(std::string_view text);
// The type alone, decoding at most the first 16 Base64 characters.
uint64_t clipboard_kind_of(std::string_view text);

void set_clipboard(Context* ctx, uint64_t type, std::span<const uint8_t> bytes);
Clipboard_Content get_clipboard(Context* ctx);
uint64_t clipboard_payload_kind(Context* ctx);

}  // namespace kui
