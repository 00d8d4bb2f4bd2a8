// Writes cube.abc, the Alembic model of the import tests, with the
// application's own Ogawa writer: the unit cube of cube.obj (Y up, the same
// eight corners and six quads, wound clockwise as Alembic files are) below a
// transform "CubeXform" that lifts it from y = 0 to y = 1 over three samples
// at 24 a second.
//   make_cube_abc OUTPUT.abc
#include <cstdio>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "kam/abc/ogawa_writer.h"
#include "kio/kio.h"
#include "kts/kts.h"

namespace {

using alembic::Plain_Old_Data_Type;
using alembic::Property_Type;
using Meta = std::vector<alembic::Writer_Metadata_Entry>;

struct Samples {
    std::deque<std::vector<uint8_t>> store;
    template <typename T> std::vector<std::span<const uint8_t>> of(const std::vector<std::vector<T>>& values) {
        std::vector<std::span<const uint8_t>> out;
        for (const std::vector<T>& v : values) {
            const auto* p = reinterpret_cast<const uint8_t*>(v.data());
            store.emplace_back(p, p + v.size() * sizeof(T));
            out.emplace_back(store.back().data(), store.back().size());
        }
        return out;
    }
};

alembic::Writer_Property* add(alembic::Writer_Object* obj, alembic::Writer_Property* parent, std::string_view name,
                              Property_Type type, Plain_Old_Data_Type pod, uint8_t extent,
                              std::vector<std::span<const uint8_t>> samples, uint32_t time_sampling,
                              const Meta& meta = {}) {
    alembic::Writer_Property_Desc d;
    d.name = name;
    d.type = type;
    d.data_type = {pod, extent};
    d.metadata = meta;
    d.time_sampling_index = time_sampling;
    d.samples = samples;
    return parent ? alembic::writer_prop_add_prop(parent, d) : alembic::writer_obj_add_prop(obj, d);
}

bool write_cube(alembic::Writer* w) {
    Samples s;
    alembic::Writer_Object* top = alembic::writer_add_obj(w, "", {});
    if (!top) return false;
    alembic::Writer_Object* xf = alembic::writer_obj_add_child(top, "CubeXform", Meta{{"schema", "AbcGeom_Xform_v3"}});
    alembic::Writer_Property* xc = add(xf, nullptr, ".xform", Property_Type::Compound, Plain_Old_Data_Type::Boolean, 0,
                                       {}, 0, Meta{{"schema", "AbcGeom_Xform_v3"}});
    const std::vector<uint8_t> translate{0x10};
    add(nullptr, xc, ".ops", Property_Type::Scalar, Plain_Old_Data_Type::Uint8, 1,
        s.of<uint8_t>({translate, translate, translate}), 1);
    add(nullptr, xc, ".vals", Property_Type::Scalar, Plain_Old_Data_Type::Float64, 3,
        s.of<double>({{0, 0, 0}, {0, 0.5, 0}, {0, 1, 0}}), 1);
    alembic::Writer_Object* mesh = alembic::writer_obj_add_child(
        xf, "Cube", Meta{{"schema", "AbcGeom_PolyMesh_v1"}, {"schemaBaseType", "AbcGeom_GeomBase_v1"}});
    alembic::Writer_Property* geom = add(mesh, nullptr, ".geom", Property_Type::Compound, Plain_Old_Data_Type::Boolean,
                                         0, {}, 0, Meta{{"schema", "AbcGeom_PolyMesh_v1"}});
    // cube.obj's faces, each in the opposite order.
    const std::vector<int32_t> counts{4, 4, 4, 4, 4, 4};
    const std::vector<int32_t> indices{2, 3, 1, 0, 6, 7, 3, 2, 4, 5, 7, 6, 0, 1, 5, 4, 0, 4, 6, 2, 5, 1, 3, 7};
    const std::vector<float> points{-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, -0.5f, -0.5f, -0.5f, 0.5f, -0.5f,
                                    0.5f,  -0.5f, 0.5f, 0.5f,  0.5f, 0.5f, 0.5f,  -0.5f, -0.5f, 0.5f,  0.5f, -0.5f};
    add(nullptr, geom, ".faceCounts", Property_Type::Array, Plain_Old_Data_Type::Int32, 1, s.of<int32_t>({counts}), 0);
    add(nullptr, geom, ".faceIndices", Property_Type::Array, Plain_Old_Data_Type::Int32, 1, s.of<int32_t>({indices}),
        0);
    add(nullptr, geom, "P", Property_Type::Array, Plain_Old_Data_Type::Float32, 3, s.of<float>({points}), 0,
        Meta{{"geoScope", "vtx"}, {"interpretation", "point"}});
    bool ok = true;
    const uint64_t group = alembic::write_object_headers(w, top, &ok);
    ok = ok && alembic::writer_write(w, &group, 8, w->root_group_offset + 8 + 16);
    // The archive is complete: marked frozen, as finished Ogawa files are.
    const uint8_t frozen = 0xFF;
    return ok && alembic::writer_write(w, &frozen, 1, 5);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_cube_abc OUTPUT.abc\n");
        return 2;
    }
    kts::Context pool;
    kio::Context files;
    if (!kts::init(pool, 1)) return 1;
    kio::Init_Options options;
    options.name = "make_cube_abc";
    options.kts_ctx = &pool;
    bool ok = kio::init(&files, options);
    kio::Find_Result at = ok ? kio::find_mount_for_path(&files, argv[1]) : kio::Find_Result{};
    std::remove(argv[1]);
    kio::Stream_Result s =
        at.ok ? kio::stream_open_file_on(&files, at.mount, at.rest, kio::File_Flag::WRITE | kio::File_Flag::CREATE)
              : kio::Stream_Result{};
    const bool inited = ok;
    ok = s.ok;
    if (ok) {
        alembic::Writer w;
        ok = alembic::writer_init(&w, s.stream, 24.0, 3) && write_cube(&w);
        alembic::writer_destroy(&w);
        kio::stream_close(s.stream);
    }
    if (inited) kio::fini(&files);
    kts::fini(pool);
    if (!ok) std::fprintf(stderr, "make_cube_abc: cannot write %s\n", argv[1]);
    return ok ? 0 : 1;
}
