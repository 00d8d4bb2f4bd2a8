#pragma once
// What the OpenGL back-end's tests look at.
#include <cstdint>
#include <vector>

#include "kui/renderer/draw_list.h"

namespace kui_renderer {

// The number of vertex words a frame uploads and draws: the list's words, at
// most what the list and the index buffer hold. Upload and draw use the same
// count, so the draw never reads past what was uploaded.
int64_t draw_word_count(const Draw_List* list, int64_t index_capacity);

// The capacity of the back-end's index buffer in words.
int64_t gl_index_buffer_words();

// What the fragment program of a run must hold (bits of Draw_Run::features).
enum Run_Feature : uint32_t {
    Run_Rounded_Clip = 1u << 0,
    Run_Rect_Rounded = 1u << 1,
    Run_Rect_Rounded_Outline = 1u << 2,
    Run_Circle = 1u << 3,
    Run_Vertex_HSV = 1u << 4,
    Run_Color_Ring = 1u << 5,
    Run_Dashed_Line = 1u << 6,
    Run_Line_AA = 1u << 7,  // also the poly-line's segments
    Run_Texture = 1u << 8,  // samples the run's texture
    Run_All_Features = (1u << 9) - 1,
};

// A stretch of the sorted words drawn with one program and one texture.
struct Draw_Run {
    uint32_t word_offset = 0;
    uint32_t word_count = 0;
    Texture_Id texture = 0;  // the texture its primitives sample; 0: none
    uint32_t features = 0;
};

// The runs of the first `words` sorted words: a run for each stretch of
// commands that sample one texture or none (the plain white and the error
// texture are constants), so that the plain panels, most of the window's
// pixels, fetch no texel. A texture beyond the `referenced` of the frame is
// not sampled: its primitives stay transparent.
std::vector<Draw_Run> draw_runs(const Draw_List* list, int64_t words, int64_t referenced);

// While on, every run is drawn with the program of every feature (to compare
// the runs' own programs against it).
void gl_set_one_program(bool on);
bool gl_one_program_flag();

}  // namespace kui_renderer
