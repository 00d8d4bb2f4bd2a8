#pragma once
// Small text services of the toolkit: titles made from identifiers, owned
// string replacement, durations and moments in words, the next free numbered
// file name. (Path variables are expanded by the application's project
// code, which owns the variable map.)
#include <cstdint>
#include <string>
#include <string_view>

namespace kui {

// One UTF-8 code point at s[i]; a malformed byte reads as U+FFFD with length 1.
char32_t decode_rune(std::string_view s, size_t i, size_t* length);
void append_rune(std::string& out, char32_t rune);
// Unicode white space: tab to carriage return, space, U+0085, U+00A0 and the
// white-space characters above U+00FF.
bool is_white_space(char32_t rune);
// The text without its trailing white space, taken character by character, so
// the last byte of a letter such as "\xC3\xA0" never counts as a space.
std::string_view trim_trailing_white_space(std::string_view s);

// "project-save-as" gives "Project Save As"; leading '_' and '-' are dropped,
// later ones become spaces; nothing is lower-cased.
std::string identifier_to_title(std::string_view identifier);
// Replaces target by a copy of source unless both hold the same bytes.
void replace_string(std::string* target, std::string_view source);
// "1 hour 5 seconds": at most max_parts non-zero units (0: no limit).
std::string time_remaining_to_string(int64_t seconds, int64_t max_parts);
// "just now", "<words> ago" or "<words> from now"; distance is now minus the
// moment, in nanoseconds.
std::string time_distance_to_string(int64_t distance_ns);
// The first free path after the given one: scene.cindr gives scene_2.cindr,
// shot_009.cindr gives shot_010.cindr. Only the file name's own extension
// splits the path; a dot in a folder name does not.
std::string increment_filename(std::string_view path);
}  // namespace kui
