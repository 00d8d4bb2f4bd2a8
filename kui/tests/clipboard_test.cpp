// Clipboard payload texts: plain text stays as it is, payloads carry the
// marker and a Base64 type and body, and broken marked texts read as text.
#include <gtest/gtest.h>

#include "kui/clipboard.h"
#include "kui/kui.h"

namespace {

std::span<const uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(ClipboardText, PayloadLayout) {
    // The type is little-endian in front of the payload.
    const uint8_t body[] = {0xAA};
    const std::string t = kui::clipboard_encode(kui::clipboard_parameter, body);
    EXPECT_EQ(t, "NVK681I9ZQZRTZQX" "LX+/OPaHcG+q");  // 2d 7f bf 38 f6 87 70 6f aa
    EXPECT_EQ(t.size(), 16u + 12u);
    const std::string empty = kui::clipboard_encode(kui::clipboard_timeline_keys, {});
    EXPECT_EQ(empty.size(), 16u + 12u);
    EXPECT_EQ(empty.back(), '=');
    const kui::Clipboard_Content c = kui::clipboard_decode(empty);
    EXPECT_EQ(c.type, kui::clipboard_timeline_keys);
    EXPECT_TRUE(c.bytes.empty());
}

TEST(ClipboardText, RoundTripsAndKind) {
    std::vector<uint8_t> big(1000);
    for (size_t i = 0; i < big.size(); i++) big[i] = uint8_t(i * 7);
    const std::string t = kui::clipboard_encode(kui::clipboard_nodes_and_groups, big);
    const kui::Clipboard_Content c = kui::clipboard_decode(t);
    EXPECT_EQ(c.type, kui::clipboard_nodes_and_groups);
    EXPECT_EQ(c.bytes, big);
    EXPECT_EQ(kui::clipboard_kind_of(t), kui::clipboard_nodes_and_groups);
}

TEST(ClipboardText, PlainTextCases) {
    // Everything here must read as plain text with its own bytes.
    const char* cases[] = {
        "NVK6",                           // a prefix of the marker
        "hello world",                    //
        "NVK681I9ZQZRTZQX",               // the marker alone
        "NVK681I9ZQZRTZQXAAAA",           // decodes to 3 bytes: no type identifier
        "NVK681I9ZQZRTZQXAAAAAAAA",       // 6 bytes
        "NVK681I9ZQZRTZQX!!not base64!!", // invalid Base64
        "NVK681I9ZQZRTZQXA",              // a dangling character
    };
    for (const char* text : cases) {
        const kui::Clipboard_Content c = kui::clipboard_decode(text);
        EXPECT_EQ(c.type, kui::clipboard_plain_text) << text;
        EXPECT_EQ(std::string(c.bytes.begin(), c.bytes.end()), text) << text;
        EXPECT_EQ(kui::clipboard_kind_of(text), kui::clipboard_plain_text) << text;
    }
    // Plain text is never marked.
    EXPECT_EQ(kui::clipboard_encode(kui::clipboard_plain_text, bytes_of("NVK6")), "NVK6");
}

std::string g_clipboard;
void fake_set(void*, std::string_view t) { g_clipboard = std::string(t); }
std::string fake_get(void*) { return g_clipboard; }

TEST(Clipboard, ThroughTheContextsIo) {
    auto ctx = kui::create_context(nullptr, nullptr, nullptr, kui::default_style());
    ctx->io.set_clipboard = fake_set;
    ctx->io.get_clipboard = fake_get;
    kui::set_clipboard(ctx.get(), kui::clipboard_plain_text, bytes_of("text"));
    EXPECT_EQ(g_clipboard, "text");
    EXPECT_EQ(kui::clipboard_payload_kind(ctx.get()), kui::clipboard_plain_text);
    const uint8_t payload[] = {1, 2, 3};
    kui::set_clipboard(ctx.get(), kui::clipboard_parameter, payload);
    EXPECT_EQ(kui::clipboard_payload_kind(ctx.get()), kui::clipboard_parameter);
    const kui::Clipboard_Content c = kui::get_clipboard(ctx.get());
    EXPECT_EQ(c.type, kui::clipboard_parameter);
    EXPECT_EQ(c.bytes, std::vector<uint8_t>({1, 2, 3}));
    kui::fini_context(ctx.get());
}

}  // namespace
