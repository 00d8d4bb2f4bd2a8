#pragma once
// What the OpenGL back-end's tests look at.
#include <cstdint>

#include "kui/renderer/draw_list.h"

namespace kui_renderer {

// The number of vertex words a frame uploads and draws: the list's words, at
// most what the list and the index buffer hold. Upload and draw use the same
// count, so the draw never reads past what was uploaded.
int64_t draw_word_count(const Draw_List* list, int64_t index_capacity);

// The capacity of the back-end's index buffer in words.
int64_t gl_index_buffer_words();

}  // namespace kui_renderer
