// Writes the Ogawa fuzz targets' seed corpus: point caches of one and of
// several frames, with and without the optional properties, and a polygon
// mesh below a transform with normals and colours.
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
                              const Meta& meta, std::span<const uint8_t> sample = {}) {
    alembic::Writer_Property_Desc d;
    d.name = name;
    d.type = type;
    d.data_type = {pod, extent};
    d.metadata = meta;
    const std::span<const uint8_t> samples[1] = {sample};
    if (type != alembic::Property_Type::Compound) d.samples = samples;
    return parent ? alembic::writer_prop_add_prop(parent, d) : alembic::writer_obj_add_prop(obj, d);
}

// A quad and a triangle below a translated, rotated transform.
bool write_mesh(kio::Context* ctx, const std::string& path) {
    using alembic::Plain_Old_Data_Type;
    using alembic::Property_Type;
    kio::Find_Result found = kio::find_mount_for_path(ctx, path);
    if (!found.ok) return false;
    kio::Stream_Result s =
        kio::stream_open_file_on(ctx, found.mount, found.rest, kio::File_Flag::WRITE | kio::File_Flag::CREATE);
    if (!s.ok) return false;
    alembic::Writer w;
    bool ok = alembic::writer_init(&w, s.stream, 24.0, 1);
    alembic::Writer_Object* top = ok ? alembic::writer_add_obj(&w, "", {}) : nullptr;
    if (top) {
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
        const uint64_t group = ok ? alembic::write_object_headers(&w, top, &ok) : 0;
        ok = ok && alembic::writer_write(&w, &group, 8, w.root_group_offset + 8 + 16);
        const uint8_t frozen = 0xFF;
        ok = ok && alembic::writer_write(&w, &frozen, 1, 5);
    }
    alembic::writer_destroy(&w);
    kio::stream_close(s.stream);
    return ok;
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
    kio::fini(&ctx);
    return written == 4 ? 0 : 1;
}
