#pragma once
// Standard base64 (RFC 4648 alphabet, "=" padding).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace base {

std::string base64_encode(const void* data, size_t size);
// Decodes a base64 text. White space is ignored and the padding may be left
// off; any other character outside the alphabet, a misplaced "=" or a
// dangling single character gives false.
bool base64_decode(std::string_view text, std::vector<uint8_t>* out);

}  // namespace base
