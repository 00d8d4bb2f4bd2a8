// Writes the built-in default project with a smaller simulation grid, for
// runs that must finish quickly (the application run as a process by the
// tests, on a software renderer):
//   make_small_project <output.cindr> [<columns> <rows> <sheet size> [<stride>]]
// The grid has a quarter of the default's voxels per axis (32 x 32 x 64) at
// four times the voxel size, so the simulated domain and the scene in it
// stay the same. With the three numbers, the Render node's flipbook has
// that many columns and rows in a square sheet of that many pixels, and
// exports one frame per cell: every stride-th simulated frame (default 1);
// the VDB and particle export nodes export as many frames at that stride.
// Before the output name, "--import <file>" adds an Import node reading that
// file and "--backplate <file>" gives the camera nodes that backplate, so
// that a run can show what the application makes of a file in either place;
// "--import-emits <x> <y> <z>" also makes the imported model the volume
// emitter's shape in place of its primitive, standing that many metres from
// the primitive along the axes (the particles the primitive emitted go with
// it), so that the smoke shows where the model is;
// "--six-point" makes the Render node export the six-point pair (two rows,
// a file each) frame by frame at 128 x 128 pixels;
// "--import-take <n>" has the Import node play the file's animation take n
// (counted from 0, in the order the node offers them) and
// "--import-scale <percent>" scales the model by that much;
// "--tags <words>" stores the project's tags (words separated by spaces) and
// "--preview <png> <columns> <rows> <frames>" stores that flipbook as the
// project's thumbnail, as the home screen's templates carry them.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/nodes/node_import.h"
#include "cindrova2/nodes/node_render.h"
#include "cindrova2/nodes/node_shape_primitive.h"
#include "cindrova2/nodes/node_traversal.h"
#include "cindrova2/registry/globals.h"
#include "cindrova2/project/project.h"
#include "cindrova2/registry/registry.h"
#include "cindrova2/serialize/serialize.h"

namespace {

namespace cm = cindrova2;
using f64 = double;

bool parse_count(const char* text, long low, long high, long* out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end || end == text || v < low || v > high) return false;
    *out = v;
    return true;
}

// Quarters the grid of every simulation node (the requested resolution too,
// which the per-frame update applies) and keeps its domain.
bool shrink_grid(cm::Project* p, std::string* message) {
    int simulations = 0;
    for (graph::Node* n : p->graph->nodes) {
        if (!graph::node_is_kind(n, "Node_Simulation")) continue;
        ++simulations;
        for (const char* prefix : {"", "requested_"}) {
            const std::string count = std::string(prefix) + "num_voxels.";
            const std::string size = std::string(prefix) + "voxel_size";
            f64 v = 0;
            for (int axis = 0; axis < 3; ++axis) {
                const std::string key = count + std::to_string(axis);
                if (!cm::get_node_f64(n, key, &v) || !cm::set_node_f64(n, key, v / 4)) {
                    *message = "no field " + key;
                    return false;
                }
            }
            if (!cm::get_node_f64(n, size, &v) || !cm::set_node_f64(n, size, v * 4)) {
                *message = "no field " + size;
                return false;
            }
        }
    }
    if (simulations == 0) *message = "no simulation node";
    return simulations > 0;
}

bool set_flipbook(cm::Project* p, long columns, long rows, long sheet, long stride, std::string* message) {
    int renders = 0;
    for (graph::Node* n : p->graph->nodes) {
        if (!graph::node_is_kind(n, "Node_Render")) continue;
        ++renders;
        bool ok = cm::set_node_f64(n, "sizes.flipbook_col_row.0", f64(columns));
        ok &= cm::set_node_f64(n, "sizes.flipbook_col_row.1", f64(rows));
        ok &= cm::set_node_f64(n, "sizes.flipbook_size.0", f64(sheet));
        ok &= cm::set_node_f64(n, "sizes.flipbook_size.1", f64(sheet));
        ok &= cm::set_node_f64(n, "unbounded_num_frames", f64(columns * rows));
        ok &= cm::set_node_f64(n, "stride_frames", f64(stride));
        if (!ok) {
            *message = "the Render node lacks a flipbook field";
            return false;
        }
        if (n->vtable && n->vtable->update) n->vtable->update(n);
    }
    if (renders == 0) *message = "no Render node";
    return renders > 0;
}

// The Render nodes' rows become the six-point pair, each row its own
// destination (two files a frame), exported frame by frame.
bool set_six_point_rows(cm::Project* p, std::string* message) {
    int renders = 0;
    for (graph::Node* n : p->graph->nodes) {
        if (!graph::node_is<nodes::Node_Render>(n)) continue;
        ++renders;
        auto* r = graph::node_data<nodes::Node_Render>(n);
        while (!r->rows.empty()) nodes::node_render_remove_row(r, r->rows.back().get());
        nodes::node_render_add_row(r, cindrova_simulator::Capture_Type::Sixpoint_TLR, false);
        nodes::node_render_add_row(r, cindrova_simulator::Capture_Type::Sixpoint_BBF, false);
        r->export_mode = nodes::Export_Image_Mode::Sequence;
        r->sizes.sprite_size.e = {128, 128};
        if (n->vtable && n->vtable->update) n->vtable->update(n);
    }
    if (renders == 0) *message = "no Render node";
    return renders > 0;
}

// The VDB and particle exports: as many frames as the flipbook, at its stride.
bool set_export_frames(cm::Project* p, long frames, long stride, std::string* message) {
    for (graph::Node* n : p->graph->nodes) {
        if (!graph::node_is_kind(n, "Node_Export_VDB") && !graph::node_is_kind(n, "Node_Export_Particles")) continue;
        if (!cm::set_node_f64(n, "num_frames", f64(frames)) || !cm::set_node_f64(n, "stride_frames", f64(stride))) {
            *message = "an export node lacks its frame fields";
            return false;
        }
        if (n->vtable && n->vtable->update) n->vtable->update(n);
    }
    return true;
}

bool add_import(cm::Project* p, const std::string& file, long take, long scale, std::string* message) {
    graph::Registry* registry = p->graph->registry;
    const auto type = registry->node_string_type_map.find("Node_Import");
    graph::Node* n = type == registry->node_string_type_map.end() ? nullptr : graph::new_node(registry, type->second);
    if (!n) {
        *message = "no Import node kind";
        return false;
    }
    auto* d = graph::node_data<nodes::Node_Import>(n);
    d->filename = file;
    d->curr_xform.scale = f64(scale);
    d->prev_xform.scale = f64(scale);
    if (take >= 0) {
        d->animated = true;
        d->animation_index = take;
    }
    n->label = "Import";
    graph::add_node_without_selecting(p->graph, n);
    return true;
}

// The last Import node becomes the volume emitter's shape, standing `offset`
// metres from the primitive it replaces.
bool import_emits(cm::Project* p, const double offset[3], std::string* message) {
    graph::Node *import = nullptr, *emitter = nullptr, *primitive = nullptr;
    for (graph::Node* n : p->graph->nodes) {
        if (graph::node_is_kind(n, "Node_Import")) import = n;
        if (n->info && n->info->label == "Emitter: Volume") emitter = n;
        if (graph::node_as<nodes::Node_Shape_Primitive>(n)) primitive = n;
    }
    graph::Input_Pin* shapes = emitter ? graph::find_input_pin(emitter, "Shapes") : nullptr;
    graph::Output_Pin* geometry = import ? nodes::find_output_pin_for_link(import, "Geometry", -1) : nullptr;
    if (!shapes || !geometry || !primitive) {
        *message = "no Import node, volume emitter or primitive to link";
        return false;
    }
    auto* model = graph::node_data<nodes::Node_Import>(import);
    model->curr_xform.position = graph::node_data<nodes::Node_Shape_Primitive>(primitive)->position;
    for (int a = 0; a < 3; a++) model->curr_xform.position[size_t(a)] += offset[a];
    model->prev_xform = model->curr_xform;
    // It emits from its whole inside, as the primitive did, not from a shell.
    model->thickness_emission = 1.5;
    graph::unlink_pin(shapes);
    graph::link_pin(geometry, shapes);
    // The particles came from the primitive too: they go with it.
    for (graph::Node* n : p->graph->nodes)
        if (graph::node_is_kind(n, "Node_Particles_Emitter"))
            if (graph::Input_Pin* shape = graph::find_input_pin(n, "Shape")) graph::unlink_pin(shape);
    return true;
}

bool set_backplate(cm::Project* p, const std::string& file, std::string* message) {
    int cameras = 0;
    for (graph::Node* n : p->graph->nodes) {
        if (!graph::node_is_kind(n, "Node_Camera")) continue;
        ++cameras;
        auto* camera = graph::node_data<nodes::Node_Camera>(n);
        camera->use_back_plate = true;
        camera->backplate_filename = file;
    }
    p->settings.show_backplates = true;
    if (cameras == 0) *message = "no Camera node";
    return cameras > 0;
}

// The flipbook of a PNG file as the project's thumbnail.
bool set_preview(cm::Project* p, const std::string& file, long columns, long rows, long frames, std::string* message) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 8 || bytes[0] != 0x89 || bytes[1] != 'P') {
        *message = "no PNG file at " + file;
        return false;
    }
    p->thumbnail = cm::load_thumbnail_custom(bytes);
    p->thumbnail->columns = columns;
    p->thumbnail->rows = rows;
    p->thumbnail->frame_count = frames;
    p->thumbnail->frame_rate = 8;
    p->thumbnail->animated = frames > 1;
    return true;
}

std::vector<std::string> split_words(const std::string& text) {
    std::vector<std::string> words;
    size_t start = 0;
    while (start < text.size()) {
        const size_t space = text.find(' ', start);
        const size_t end = space == std::string::npos ? text.size() : space;
        if (end > start) words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// The viewport looks through the first Camera node instead of the project's
// own camera.
bool view_through_camera(cm::Project* p, std::string* message) {
    for (graph::Node* n : p->graph->nodes)
        if (graph::node_is_kind(n, "Node_Camera")) {
            p->current_camera_id = n->id;
            return true;
        }
    *message = "no Camera node";
    return false;
}

// The viewport's own camera keeps its place and heading and tilts to the
// volume emitter's shape, so that the emitter stands a little below the
// view's centre with the rising smoke above it (the default's camera looks
// over it, leaving it on the bottom edge); it orbits about the emitter.
// Only the viewport looks through this camera: the Render node's camera and
// the simulation stay as they are.
bool frame_emitter(cm::Project* p, std::string* message) {
    graph::Node* primitive = nullptr;
    for (graph::Node* n : p->graph->nodes)
        if (graph::node_as<nodes::Node_Shape_Primitive>(n)) primitive = n;
    graph::Node* camera = p->default_camera;
    if (!primitive || !camera) {
        *message = primitive ? "no default camera" : "no emitter shape";
        return false;
    }
    const std::array<f64, 3> target = graph::node_data<nodes::Node_Shape_Primitive>(primitive)->position;
    std::array<f64, 3> eye{};
    for (int a = 0; a < 3; a++)
        if (!cm::get_node_f64(camera, "exposed.position." + std::to_string(a), &eye[size_t(a)])) {
            *message = "the default camera has no position";
            return false;
        }
    const f64 dx = target[0] - eye[0], dy = target[1] - eye[1], dz = target[2] - eye[2];
    const f64 across = std::sqrt(dx * dx + dy * dy);
    // Degrees above the emitter's direction: a third of the way up from the
    // centre of a view of about thirty degrees' height.
    constexpr f64 above = 5.0;
    const f64 pitch = std::atan2(dz, across) * 180.0 / 3.14159265358979323846 + above;
    if (!cm::set_node_f64(camera, "exposed.pitch", pitch) ||
        !cm::set_node_f64(camera, "distance", std::sqrt(across * across + dz * dz))) {
        *message = "the default camera has no pitch or distance";
        return false;
    }
    if (camera->vtable && camera->vtable->update) camera->vtable->update(camera);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // The options are taken off the front of argv below.
    const char* program = argv[0];
    std::string import_file, backplate_file, tags, preview_file;
    long preview_grid[3] = {1, 1, 1};
    bool options_ok = true, camera_view = false, emits = false, six_point = false;
    long import_take = -1, import_scale = 100;
    double emit_offset[3] = {0, 0, 0};
    while (argc > 2 && argv[1][0] == '-' && argv[1][1] == '-') {
        const std::string option = argv[1];
        if (option == "--six-point") {
            six_point = true;
            argv += 1;
            argc -= 1;
        } else if (option == "--camera-view") {
            camera_view = true;
            argv += 1;
            argc -= 1;
        } else if (option == "--import" || option == "--backplate" || option == "--tags") {
            (option == "--import" ? import_file : option == "--backplate" ? backplate_file : tags) = argv[2];
            argv += 2;
            argc -= 2;
        } else if (option == "--import-emits" && argc > 4) {
            for (int a = 0; a < 3; a++) {
                char* end = nullptr;
                emit_offset[a] = std::strtod(argv[2 + a], &end);
                options_ok = options_ok && end && *end == 0 && std::isfinite(emit_offset[a]);
            }
            emits = true;
            argv += 4;
            argc -= 4;
        } else if (option == "--import-take" || option == "--import-scale") {
            options_ok = options_ok && (option == "--import-take" ? parse_count(argv[2], 0, 1000000, &import_take)
                                                                  : parse_count(argv[2], 1, 100000, &import_scale));
            argv += 2;
            argc -= 2;
        } else if (option == "--preview" && argc > 5) {
            preview_file = argv[2];
            options_ok = parse_count(argv[3], 1, 64, &preview_grid[0]) &&
                         parse_count(argv[4], 1, 64, &preview_grid[1]) &&
                         parse_count(argv[5], 1, 4096, &preview_grid[2]);
            argv += 5;
            argc -= 5;
        } else {
            options_ok = false;
            break;
        }
    }
    long columns = 0, rows = 0, sheet = 0, stride = 1;
    const bool flipbook = argc == 5 || argc == 6;
    if (!options_ok || (argc != 2 && !flipbook) ||
        (flipbook && (!parse_count(argv[2], 1, 64, &columns) || !parse_count(argv[3], 1, 64, &rows) ||
                      !parse_count(argv[4], 16, 16384, &sheet))) ||
        (argc == 6 && !parse_count(argv[5], 1, 1000, &stride))) {
        std::fprintf(stderr,
                     "usage: %s [--import <file> [--import-emits <x> <y> <z>] [--import-take <n>] [--import-scale "
                     "<percent>]] [--backplate <file>] [--camera-view] [--six-point] "
                     "[--tags <words>] [--preview "
                     "<png> <columns> "
                     "<rows> <frames>] <output.cindr> [<columns 1-64> <rows 1-64> <sheet size 16-16384> "
                     "[<stride 1-1000>]]\n",
                     program);
        return 2;
    }
    cm::init_tables();
    graph::Registry registry;
    const cm::Registry_Result r = cm::init_graph_registry(&registry);
    if (!r.ok) {
        std::fprintf(stderr, "registry: %s\n", r.message.c_str());
        return 1;
    }
    cm::app().registry = &registry;

    // The default project as a new project gets it: loaded, with the
    // conversions of its recorded version applied, then saved as current.
    std::string message;
    cm::Project* p = nullptr;
    serialize::Reader reader;
    serialize::Reader_Error e = serialize::reader_init_from_bytes(reader, cm::default_project_bytes());
    if (e == serialize::Reader_Error::None) e = cm::load_project_internal(reader, &message, &p);
    // The default scene's picture does not show the scene made here: only a
    // preview given with --preview is stored.
    if (p) p->thumbnail.reset();
    int code = 1;
    if (e != serialize::Reader_Error::None || !p) {
        std::fprintf(stderr, "the default project could not be read: %s\n", cm::load_error_text(e).c_str());
    } else if (!shrink_grid(p, &message) || !frame_emitter(p, &message) ||
               (flipbook && (!set_flipbook(p, columns, rows, sheet, stride, &message) ||
                             !set_export_frames(p, columns * rows, stride, &message))) ||
               (!import_file.empty() && !add_import(p, import_file, import_take, import_scale, &message)) ||
               (import_take >= 0 && import_file.empty() && (message = "--import-take needs --import", true)) ||
               (emits && (import_file.empty() ? (message = "--import-emits needs --import", true)
                                              : !import_emits(p, emit_offset, &message))) ||
               (!backplate_file.empty() && !set_backplate(p, backplate_file, &message)) ||
               (camera_view && !view_through_camera(p, &message)) || (six_point && !set_six_point_rows(p, &message)) ||
               (!preview_file.empty() &&
                !set_preview(p, preview_file, preview_grid[0], preview_grid[1], preview_grid[2], &message))) {
        std::fprintf(stderr, "the default project could not be changed: %s\n", message.c_str());
    } else {
        if (!tags.empty()) p->tags = split_words(tags);
        const serialize::Bytes bytes = cm::project_to_bytes(p);
        // Written beside the target and renamed, so a reader never sees half a file.
        const std::string temporary = std::string(argv[1]) + ".part";
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        file.close();
        if (file && std::rename(temporary.c_str(), argv[1]) == 0) {
            code = 0;
        } else {
            std::remove(temporary.c_str());
            std::fprintf(stderr, "%s could not be written\n", argv[1]);
        }
    }
    if (p) cm::delete_project(p);
    cm::app().registry = nullptr;
    graph::registry_fini(&registry);
    return code;
}
