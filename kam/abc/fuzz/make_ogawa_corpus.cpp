// Writes the Ogawa fuzz targets' seed corpus: point caches of one and of
// several frames, with and without the optional properties, a polygon
// mesh below a transform with normals and colours, and a camera and a mesh
// whose points and parent transform move over three samples.
#include <cmath>
#include <string>

#include "kam/abc/ogawa_writer.h"
#include "kam/abc/particles.h"
#include "kio/kio.h"

namespace {

using Meta = std::vector<alembic::Writer_Metadata_Entry>;

template <typename T>
std::span<const uint8_t> span_of(const std::vector<T>& v) {
    return {reinterpret_cast<const uint8_t*>(v.data()), v.size() * sizeof(T)};
}

alembic::Writer_Property* add(alembic::Writer_Object* obj, alembic::Writer_Property* parent, std::string_view name,
                              alembic::Property_Type type, alembic::Plain_Old_Data_Type pod, uint8_t extent,
                              const Meta& meta, std::span<const std::span<const uint8_t>> samples,
                              uint32_t time_sampling = 0) {
    alembic::Writer_Property_Desc d;
    d.name = name;
    d.type = type;
    d.data_type = {pod, extent};
    d.metadata = meta;
    d.time_sampling_index = time_sampling;
    if (type != alembic::Property_Type::Compound) d.samples = samples;
    return parent ? alembic::writer_prop_add_prop(parent, d) : alembic::writer_obj_add_prop(obj, d);
}

alembic::Writer_Property* add(alembic::Writer_Object* obj, alembic::Writer_Property* parent, std::string_view name,
                              alembic::Property_Type type, alembic::Plain_Old_Data_Type pod, uint8_t extent,
                              const Meta& meta, std::span<const uint8_t> sample = {}) {
    const std::span<const uint8_t> samples[1] = {sample};
    return add(obj, parent, name, type, pod, extent, meta, samples);
}

// Three samples on time sampling 1 of the vectors.
template <typename T>
alembic::Writer_Property* add3(alembic::Writer_Property* parent, std::string_view name, alembic::Property_Type type,
                               alembic::Plain_Old_Data_Type pod, uint8_t extent, const std::vector<T> (&v)[3]) {
    const std::span<const uint8_t> samples[3] = {span_of(v[0]), span_of(v[1]), span_of(v[2])};
    return add(nullptr, parent, name, type, pod, extent, {}, samples, 1);
}

// Writes an archive of `samples` samples at 24 a second whose objects
// `body` declares below the top object.
template <typename Body>
bool write_archive(kio::Context* ctx, const std::string& path, uint64_t samples, Body body) {
    kio::Find_Result found = kio::find_mount_for_path(ctx, path);
    if (!found.ok) return false;
    kio::Stream_Result s =
        kio::stream_open_file_on(ctx, found.mount, found.rest, kio::File_Flag::WRITE | kio::File_Flag::CREATE);
    if (!s.ok) return false;
    alembic::Writer w;
    bool ok = alembic::writer_init(&w, s.stream, 24.0, samples);
    alembic::Writer_Object* top = ok ? alembic::writer_add_obj(&w, "", {}) : nullptr;
    if (top) {
        ok = body(top);
        const uint64_t group = ok ? alembic::write_object_headers(&w, top, &ok) : 0;
        ok = ok && alembic::writer_write(&w, &group, 8, w.root_group_offset + 8 + 16);
        const uint8_t frozen = 0xFF;
        ok = ok && alembic::writer_write(&w, &frozen, 1, 5);
    } else {
        ok = false;
    }
    alembic::writer_destroy(&w);
    kio::stream_close(s.stream);
    return ok;
}

// A camera and a triangle below transforms that move over three samples,
// the triangle's points moving as well.
bool write_animated(kio::Context* ctx, const std::string& path) {
    using alembic::Plain_Old_Data_Type;
    using alembic::Property_Type;
    return write_archive(ctx, path, 3, [&](alembic::Writer_Object* top) {
        bool ok = true;
        const std::vector<uint8_t> ops[3] = {{0x10}, {0x10}, {0x10}};
        const std::vector<double> vals[3] = {{0, 0, 0}, {1, 0, 2}, {2, 0, 4}};
        const std::vector<int32_t> counts[3] = {{3}, {3}, {3}}, indices[3] = {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}};
        const std::vector<float> points[3] = {{0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 1, 0, 1, 1, 0, 0, 1, 1},
                                              {0, 2, 0, 1, 2, 0, 0, 2, 1}};
        std::vector<double> core(16, 0.0);
        core[0] = 35, core[1] = 3.6, core[3] = 2.4, core[14] = 5, core[15] = 100000;
        for (const char* name : {"CamXf", "MeshXf"}) {
            alembic::Writer_Object* xf = alembic::writer_obj_add_child(top, name, Meta{{"schema", "AbcGeom_Xform_v3"}});
            alembic::Writer_Property* xc =
                xf ? add(xf, nullptr, ".xform", Property_Type::Compound, Plain_Old_Data_Type::Boolean, 0, {}) : nullptr;
            ok = ok && xc && add3(xc, ".ops", Property_Type::Scalar, Plain_Old_Data_Type::Uint8, 1, ops) &&
                 add3(xc, ".vals", Property_Type::Scalar, Plain_Old_Data_Type::Float64, 3, vals);
            const bool camera = name[0] == 'C';
            alembic::Writer_Object* o =
                ok ? alembic::writer_obj_add_child(xf, camera ? "Camera" : "Mesh",
                                                   Meta{{"schema", camera ? "AbcGeom_Camera_v1" : "AbcGeom_PolyMesh_v1"}})
                   : nullptr;
            alembic::Writer_Property* geom =
                o ? add(o, nullptr, ".geom", Property_Type::Compound, Plain_Old_Data_Type::Boolean, 0, {}) : nullptr;
            if (!geom) return false;
            if (camera) {
                ok = ok && add(nullptr, geom, ".core", Property_Type::Scalar, Plain_Old_Data_Type::Float64, 16, {},
                               span_of(core));
            } else {
                ok = ok && add3(geom, ".faceCounts", Property_Type::Array, Plain_Old_Data_Type::Int32, 1, counts) &&
                     add3(geom, ".faceIndices", Property_Type::Array, Plain_Old_Data_Type::Int32, 1, indices) &&
                     add3(geom, "P", Property_Type::Array, Plain_Old_Data_Type::Float32, 3, points);
            }
        }
        return ok;
    });
}

// A quad and a triangle below a translated, rotated transform.
bool write_mesh(kio::Context* ctx, const std::string& path) {
    using alembic::Plain_Old_Data_Type;
    using alembic::Property_Type;
    return write_archive(ctx, path, 1, [&](alembic::Writer_Object* top) {
        bool ok = true;
        const std::vector<uint8_t> ops = {0x10, 0x50};
        const std::vector<double> vals = {1, 2, 3, 45};
        const std::vector<int32_t> counts = {4, 3}, indices = {0, 1, 2, 3, 0, 2, 4};
        const std::vector<float> points = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 2, 1, 2};
        const std::vector<float> normals = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
        const std::vector<uint8_t> colors = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9, 90, 90, 90};
        alembic::Writer_Object* xf = alembic::writer_obj_add_child(top, "Xf", Meta{{"schema", "AbcGeom_Xform_v3"}});
        alembic::Writer_Object* mesh =
            xf ? alembic::writer_obj_add_child(xf, "Mesh", Meta{{"schema", "AbcGeom_PolyMesh_v1"}}) : nullptr;
        alembic::Writer_Property* xc = xf ? add(xf, nullptr, ".xform", Property_Type::Compound,
                                                Plain_Old_Data_Type::Boolean, 0, {}) : nullptr;
        alembic::Writer_Property* geom = mesh ? add(mesh, nullptr, ".geom", Property_Type::Compound,
                                                    Plain_Old_Data_Type::Boolean, 0, {}) : nullptr;
        alembic::Writer_Property* arb = geom ? add(nullptr, geom, ".arbGeomParams", Property_Type::Compound,
                                                   Plain_Old_Data_Type::Boolean, 0, {}) : nullptr;
        ok = xc && geom && arb &&
             add(nullptr, xc, ".ops", Property_Type::Scalar, Plain_Old_Data_Type::Uint8, 2, {}, span_of(ops)) &&
             add(nullptr, xc, ".vals", Property_Type::Scalar, Plain_Old_Data_Type::Float64, 4, {}, span_of(vals)) &&
             add(nullptr, geom, ".faceCounts", Property_Type::Array, Plain_Old_Data_Type::Int32, 1, {},
                 span_of(counts)) &&
             add(nullptr, geom, ".faceIndices", Property_Type::Array, Plain_Old_Data_Type::Int32, 1, {},
                 span_of(indices)) &&
             add(nullptr, geom, "P", Property_Type::Array, Plain_Old_Data_Type::Float32, 3, {}, span_of(points)) &&
             add(nullptr, geom, "N", Property_Type::Array, Plain_Old_Data_Type::Float32, 3, Meta{{"geoScope", "vtx"}},
                 span_of(normals)) &&
             add(nullptr, arb, "Cd", Property_Type::Array, Plain_Old_Data_Type::Uint8, 3,
                 Meta{{"geoScope", "vtx"}, {"interpretation", "rgb"}}, span_of(colors));
        return ok;
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    kio::Context ctx;
    kio::Init_Options options;
    if (!kio::init(&ctx, options)) return 1;
    const std::string folder = argv[1];
    int written = 0;
    for (int variant = 0; variant < 3; ++variant) {
        alembic::Particles_Writer w;
        alembic::Particles_Writer_Info info;
        info.name = variant == 2 ? "particles" : "Smoke";
        info.properties = variant == 0 ? 0 : 0x0F;
        const uint64_t frames = variant == 1 ? 3 : 1;
        if (!alembic::particles_open_writer(&w, &ctx, folder + "/seed" + std::to_string(variant) + ".abc", 24.0, frames,
                                            {&info, 1}))
            continue;
        for (uint64_t f = 0; f < frames; ++f) {
            alembic::Particles_Sample s;
            s.properties = info.properties;
            alembic::particles_resize_sample(&s, size_t(f * 2));
            for (size_t i = 0; i < s.positions.size(); ++i) s.positions[i] = {float(i), 1.0f, -float(f)};
            alembic::particles_write_sample(&w, info.name, &s, f);
        }
        alembic::particles_close_writer(&w);
        ++written;
    }
    if (write_mesh(&ctx, folder + "/mesh.abc")) ++written;
    if (write_animated(&ctx, folder + "/animated.abc")) ++written;
    kio::fini(&ctx);
    return written == 5 ? 0 : 1;
}
