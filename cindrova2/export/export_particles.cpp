// The particle-cache export: the GPU pool copied to memory, its living
// particles transformed and written as Alembic samples.
#include "cindrova2/export/export_internal.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "base/gl/gl.h"
#include "base/half.h"
#include "base/log.h"
#include "base/math.h"
#include "cindrova2/nodes/node_export_particles.h"
#include "cindrova2/nodes/node_traversal.h"
#include "cindrova2/project/project.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/gpu_zone.h"
#include "graph/graph.h"
#include "kam/abc/particles.h"
#include "kio/kio.h"

namespace cindrova2 {

namespace {

using cindrova_simulator::Matrix4;

constexpr int64_t RECORD_BYTES = 96;
constexpr GLbitfield DOWNLOAD_BARRIERS = GL_TEXTURE_FETCH_BARRIER_BIT | GL_BUFFER_UPDATE_BARRIER_BIT |
                                         GL_SHADER_STORAGE_BARRIER_BIT | GL_QUERY_BUFFER_BARRIER_BIT;

Matrix4 identity() { return base::mat4_identity<float>(); }

float read_f32(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}
float read_f16(const uint8_t* p) {
    uint16_t h;
    std::memcpy(&h, p, 2);
    return base::half_to_float(h);
}

// Column-major m times (x, y, z, w), first three components.
std::array<float, 3> transform(const Matrix4& m, float x, float y, float z, float w) {
    std::array<float, 3> r{};
    for (size_t row = 0; row < 3; row++) r[row] = m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row] * w;
    return r;
}

std::string_view system_name(const nodes::Node_Export_Particles* node) {
    return node->node.label.empty() ? std::string_view("particles") : std::string_view(node->node.label);
}

}  // namespace

bool export_import_inverse(graph::Node* export_node, Matrix4* out) {
    *out = identity();
    graph::Input_Pin* transform_pin = nullptr;
    for (graph::Input_Pin* p : export_node->inputs)
        if (p->base.info && p->base.info->label == "Transform") {
            transform_pin = p;
            break;
        }
    if (!transform_pin) return false;
    for (graph::Pin* link : transform_pin->base.raw_links) {
        graph::Pin* resolved = graph::resolve_pin_passthrough(link, false);
        if (!resolved || !resolved->parent) continue;
        graph::Node* source = resolved->parent;
        if (!graph::node_is<nodes::Node_Import>(source)) return false;
        const nodes::Import_TRS trs =
            nodes::import_transform_to_trs(reinterpret_cast<nodes::Node_Import*>(source)->curr_xform);
        const float s = trs.scale[0];
        if (!(s != 0.0f) || !std::isfinite(s)) return false;
        // (T R S)^-1 = S^-1 R^-1 T^-1; the scale is uniform, so S^-1 and R^-1 commute.
        const std::array<float, 4> q = trs.rotation;
        const Matrix4 rs = nodes::trs_matrix({0, 0, 0}, {-q[0], -q[1], -q[2], q[3]}, {1 / s, 1 / s, 1 / s});
        const Matrix4 t = nodes::trs_matrix({-trs.translation[0], -trs.translation[1], -trs.translation[2]},
                                            {0, 0, 0, 1}, {1, 1, 1});
        *out = base::mat4_mul(rs, t);
        return true;
    }
    return false;
}

Matrix4 particles_axes(cindrova_simulator::CoordinateSystem system, cindrova_simulator::Length_Units units) {
    using cindrova_simulator::CoordinateSystem;
    // The simulation is Z-up and right-handed; each system takes the axes
    // its name says, as the VDB export does. Rows 1 and 2; row 0 keeps x.
    float r1[3] = {0, 1, 0}, r2[3] = {0, 0, 1};
    switch (system) {
    case CoordinateSystem::Z_Up_Right_Handed: break;
    case CoordinateSystem::Z_Up_Left_Handed: r1[1] = -1; break;
    case CoordinateSystem::Y_Up_Left_Handed:
        r1[1] = 0; r1[2] = 1; r2[1] = 1; r2[2] = 0;
        break;
    case CoordinateSystem::Y_Up_Right_Handed:
        r1[1] = 0; r1[2] = 1; r2[1] = -1; r2[2] = 0;
        break;
    }
    const float u = float(length_unit_factor(units));
    Matrix4 m = identity();
    m[0] = u;
    for (size_t c = 0; c < 3; c++) {
        m[c * 4 + 1] = u * r1[c];
        m[c * 4 + 2] = u * r2[c];
    }
    return m;
}

double particles_frame_time(const nodes::Node_Export_Particles* node, cindrova_simulator::Simulation_Looping_Mode mode,
                            int64_t k, double rate) {
    const int64_t first =
        export_start_frame(mode, double(export_round(node->num_frames)), node->stride_frames, node->first_frame);
    return double(first + k * export_stride(node->stride_frames)) / rate;
}

bool open_particles_writer(nodes::Node_Export_Particles* node, uint8_t properties, int64_t frame, float timestep,
                           cindrova_simulator::Simulation_Looping_Mode mode) {
    const std::string path = get_export_node_filename(&node->node, frame, 0);
    if (path.empty() || !app().kio) return false;
    kio::clear_last_error();
    if (!kio::make_directory_all(app().kio, kio::path_dirname(app().kio, path)))
        export_note_write_failure(path, kio::last_error_message());
    const uint64_t samples = frame < 0 ? uint64_t(std::max<int64_t>(0, export_round(double(node->num_frames)))) : 1;
    const double rate = timestep > 0 ? double(timestep) : 60.0;
    // A single archive's samples are the exported frames, a stride apart; a
    // frame's own archive holds its one frame at that frame's time.
    alembic::Sample_Times times;
    times.set = true;
    times.first = particles_frame_time(node, mode, std::max<int64_t>(frame, 0), rate);
    times.step = double(export_stride(node->stride_frames)) / rate;
    alembic::Particles_Writer_Info info;
    info.name = system_name(node);
    info.properties = properties;
    using P = alembic::Particles_Property;
    if (properties & alembic::particles_bit(P::COLORS)) info.colors_name = node->export_colors_custom_name;
    if (properties & alembic::particles_bit(P::DENSITIES)) info.densities_name = node->export_densities_custom_name;
    if (properties & alembic::particles_bit(P::AGES)) info.ages_name = node->export_ages_custom_name;
    if (properties & alembic::particles_bit(P::SIZES)) info.sizes_name = node->export_sizes_custom_name;
    info.widths = true;
    alembic::Archive_Info archive;
    archive.application = "Cindrova " + version_text();
    archive.date_written = alembic::archive_date_now();
    if (!node->writer) node->writer = new (std::nothrow) alembic::Particles_Writer;
    if (!node->writer) return false;
    if (alembic::particles_open_writer(node->writer, app().kio, path, rate, samples, {&info, 1}, times, &archive))
        return true;
    export_note_write_failure(path, kio::last_error() != kio::Error::None ? kio::last_error_message()
                                                                          : std::string("the file cannot be created"));
    delete node->writer;
    node->writer = nullptr;
    return false;
}

bool particles_export_begin(nodes::Node_Export_Particles* node, float timestep,
                            cindrova_simulator::Simulation_Looping_Mode mode) {
    close_particles_export(node, false);
    node->ready_for_export = false;
    node->num_exported_frames = 0;
    node->sample = new (std::nothrow) alembic::Particles_Sample;
    if (!node->sample) return false;
    using P = alembic::Particles_Property;
    node->sample->properties = uint8_t((node->export_colors ? alembic::particles_bit(P::COLORS) : 0) |
                                       (node->export_densities ? alembic::particles_bit(P::DENSITIES) : 0) |
                                       (node->export_ages ? alembic::particles_bit(P::AGES) : 0) |
                                       (node->export_sizes ? alembic::particles_bit(P::SIZES) : 0));
    if (!node->single_file) return true;
    return open_particles_writer(node, node->sample->properties, -1, timestep, mode);
}

bool dump_particles(cindrova_simulator::Context& sim, nodes::Node_Export_Particles* node) {
    cindrova_simulator::Gpu_Zone zone("Export: Dump Particles");
    if (!node->sample) return false;
    const cindrova_simulator::GPU_Particles_Context& gp = sim.gpu_particles_ctx;
    // 1. Download the whole pool (the copy waits for the GPU).
    const int64_t n = gp.ssbo != 0 ? std::max<int64_t>(0, gp.pool_size) : 0;
    std::vector<uint8_t> records;
    std::vector<uint32_t> living;
    try {
        records.resize(size_t(n * RECORD_BYTES));
        living.reserve(size_t(n));
    } catch (const std::bad_alloc&) {
        log_error("Particle export: no memory for a copy of %lld particles", (long long)n);
        return false;
    }
    if (n > 0) {
        gl::glMemoryBarrier(DOWNLOAD_BARRIERS);
        gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, gp.ssbo);
        gl::glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, GLsizeiptr(n * RECORD_BYTES), records.data());
        gl::glMemoryBarrier(DOWNLOAD_BARRIERS);
    }
    // 2. The living particles (a NaN life counts as living).
    for (int64_t i = 0; i < n; i++) {
        const float life = read_f32(&records[size_t(i * RECORD_BYTES + 28)]);
        if (!(life <= 0.0f)) living.push_back(uint32_t(i));
    }
    // 3, 4. Into the local space of a linked Import node, then the output axes and length unit.
    Matrix4 local;
    export_import_inverse(&node->node, &local);
    const Matrix4 p = base::mat4_mul(particles_axes(node->coordinate_system, node->length_units), local);
    // A particle's size is a length like its position: the matrix turns and
    // scales uniformly, so a unit vector's image has the factor as its length.
    const float length_scale = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    // 5. A writer of this frame's own archive.
    const bool per_frame = !node->single_file;
    if (per_frame && !open_particles_writer(node, node->sample->properties, node->num_exported_frames,
                                            sim.sim_ctx.timestep, sim.sim_ctx.looping_mode))
        return false;
    // 6, 7. The sample.
    alembic::Particles_Sample& s = *node->sample;
    using P = alembic::Particles_Property;
    try {
        alembic::particles_resize_sample(&s, living.size(), true);
    } catch (const std::bad_alloc&) {
        if (per_frame) close_particles_export(node, false);
        return false;
    }
    const bool colors = s.properties & alembic::particles_bit(P::COLORS);
    const bool densities = s.properties & alembic::particles_bit(P::DENSITIES);
    const bool ages = s.properties & alembic::particles_bit(P::AGES);
    for (size_t j = 0; j < living.size(); j++) {
        const uint8_t* r = &records[size_t(living[j]) * RECORD_BYTES];
        uint32_t id;
        std::memcpy(&id, r + 80, 4);
        s.ids[j] = id;
        s.positions[j] = transform(p, read_f32(r), read_f32(r + 4), read_f32(r + 8), 1);
        s.velocities[j] = transform(p, read_f16(r + 16), read_f16(r + 18), read_f16(r + 20), 0);
        if (ages) s.ages[j] = read_f32(r + 24);  // the particle's age; 28 holds its whole lifetime
        if (colors) s.colors[j] = {read_f16(r + 32), read_f16(r + 34), read_f16(r + 36)};
        if (densities) s.densities[j] = read_f16(r + 38);
        s.sizes[j] = read_f16(r + 12) * length_scale;  // the widths need them whether or not they are exported
    }
    // 8. The sample: index num_exported_frames of the single archive, 0 of a frame's own.
    bool written = node->writer && alembic::particles_write_sample(node->writer, system_name(node), &s,
                                                                   per_frame ? 0 : uint64_t(node->num_exported_frames));
    if (!written) {
        log_error("Particle export: the sample of frame %lld could not be written",
                  (long long)node->num_exported_frames);
        export_note_write_failure(get_export_node_filename(&node->node, per_frame ? node->num_exported_frames : -1, 0),
                                  kio::last_error() != kio::Error::None ? kio::last_error_message()
                                                                        : std::string("the file could not be written"));
    }
    // 9. A frame's own archive is finished now (or removed when its write failed).
    if (per_frame && node->writer) {
        alembic::particles_close_writer(node->writer, written);
        delete node->writer;
        node->writer = nullptr;
    }
    if (!written) return false;
    node->num_exported_frames++;
    return true;
}

void close_particles_export(nodes::Node_Export_Particles* node, bool finished) {
    if (node->writer) {
        alembic::particles_close_writer(node->writer, finished);
        delete node->writer;
        node->writer = nullptr;
    }
    if (node->sample) {
        alembic::particles_destroy_sample(node->sample);
        delete node->sample;
        node->sample = nullptr;
    }
}

}  // namespace cindrova2
