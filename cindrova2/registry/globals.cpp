#include "cindrova2/registry/globals.h"

#include "cindrova2/app/app.h"
#include "cindrova2/overlay/vertex_shapes.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/registry/ui_nodes.h"
#include "expr_lang/expr_lang.h"
#include "graph/parameter.h"
#include "kui/sdl/io_map.h"
#include "kui/sdl/mouse_handling_windows.h"
#include "kui/number_field.h"
#include "kui/textbox.h"

namespace cindrova2 {

namespace {
bool initialized = false;
}

bool tables_initialized() { return initialized; }

void init_tables() {
    if (initialized) return;
    // The maths procedures of the expression language first: the converters
    // and every numeric text field evaluate through them.
    expr_lang::init();
    app().render_quality = viewport_render_quality_start();
    app().camera = Camera_Navigation{};
    // The GPU program table, complete before the simulator context copies it.
    cindrova_simulator::program_table();
    // The platform layer's maps and the text box's multi-line actions.
    kui_sdl::init_key_map();
    kui_sdl::init_mouse_message_map();
    kui::init_multiline_only_actions();
    kui::init_default_converter();
    // The component labels of the vector-like parameter types.
    graph::component_labels_by_type(nullptr);
    // The overlay's constant vertex lists and the node categories are
    // constant data; the categories take their type ids at registration.
    (void)overlay::cube_triangle_vertices();
    (void)node_category_texts();
    initialized = true;
}

}  // namespace cindrova2
