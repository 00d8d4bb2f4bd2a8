#pragma once
// Key-array operations of the curve package for the graph's kinds. This
// header names the key record only by declaration, so it can be included
// beside graph/graph.h; the implementation is the one file that includes the
// curve package's header. Keys come from and go back to the heap allocator,
// like the graph's other key arrays.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace curve {
struct Key;
}
namespace kse {
struct Writer;
struct Reader;
}  // namespace kse

namespace graph::curve_bridge {

// Inserts a key in position order and updates the automatic tangents.
curve::Key* add_key(std::vector<curve::Key*>* keys, double position, double value, bool constant);
// Frees every key and empties the array.
void clear_keys(std::vector<curve::Key*>* keys);
// Sets both tangents of a key to linear segments.
void make_key_linear(curve::Key* key);
// Sorts the keys by position, in place.
void sort_keys(std::vector<curve::Key*>* keys);
double key_position(const curve::Key* key);
double key_value(const curve::Key* key);
double interpolate_segment(const std::vector<curve::Key*>& keys, size_t index, double fraction);
void write_curve_keys(kse::Writer* writer, const std::vector<curve::Key*>& keys);
// Replaces the keys by those of the Array whose marker was read at `level`.
void load_curve_keys(kse::Reader* reader, int64_t level, std::vector<curve::Key*>* keys);

}  // namespace graph::curve_bridge
