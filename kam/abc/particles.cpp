// Alembic point caches on the Ogawa writer.
#include "kam/abc/particles.h"

#include <cmath>
#include <new>

#include "kio/kind.h"

namespace alembic {

namespace {

using Meta = std::vector<Writer_Metadata_Entry>;

Writer_Property* add(Writer_Property* parent, Writer_Object* obj, std::string_view name, Property_Type type,
                     Plain_Old_Data_Type pod, uint8_t extent, uint32_t ts, uint32_t count, const Meta& meta,
                     std::span<const std::span<const uint8_t>> samples = {}) {
    Writer_Property_Desc d;
    d.name = name;
    d.type = type;
    d.data_type = {pod, extent};
    d.metadata = meta;
    d.time_sampling_index = ts;
    d.next_sample_index = count;
    d.samples = samples;
    return parent ? writer_prop_add_prop(parent, d) : writer_obj_add_prop(obj, d);
}

bool declare(Particles_Writer* w, Writer_Object* top, const Particles_Writer_Info& info, uint64_t sample_count) {
    const uint32_t n = uint32_t(sample_count);
    Writer* wr = &w->writer;
    Writer_Object* xform = writer_obj_add_child(
        top, info.name, Meta{{"schema", "AbcGeom_Xform_v3"}, {"schemaObjTitle", "AbcGeom_Xform_v3:.xform"}});
    if (!xform) return false;
    Writer_Property* xc =
        add(nullptr, xform, ".xform", Property_Type::Compound, Plain_Old_Data_Type::Boolean, 0, 0, 0,
            Meta{{"schema", "AbcGeom_Xform_v3"}});
    if (!xc) return false;
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const uint8_t yes = 1, ops = 0x30;
    const std::span<const uint8_t> s_vals(reinterpret_cast<const uint8_t*>(identity), sizeof(identity));
    const std::span<const uint8_t> s_yes(&yes, 1), s_ops(&ops, 1);
    if (!add(xc, nullptr, ".vals", Property_Type::Scalar, Plain_Old_Data_Type::Float64, 16, 0, 0, {}, {&s_vals, 1}) ||
        !add(xc, nullptr, ".inherits", Property_Type::Scalar, Plain_Old_Data_Type::Boolean, 1, 0, 0, {}, {&s_yes, 1}) ||
        !add(xc, nullptr, ".ops", Property_Type::Scalar, Plain_Old_Data_Type::Uint8, 1, 0, 0, {}, {&s_ops, 1}))
        return false;
    Writer_Object* points = writer_obj_add_child(xform, info.name,
                                                 Meta{{"schema", "AbcGeom_Points_v1"},
                                                      {"schemaBaseType", "AbcGeom_GeomBase_v1"},
                                                      {"schemaObjTitle", "AbcGeom_Points_v1:.geom"}});
    if (!points) return false;
    Writer_Property* geom = add(nullptr, points, ".geom", Property_Type::Compound, Plain_Old_Data_Type::Boolean, 0, 0, 0,
                                Meta{{"schema", "AbcGeom_Points_v1"}, {"schemaBaseType", "AbcGeom_GeomBase_v1"}});
    if (!geom) return false;
    Particles_Writer_Properties p;
    p.bounds_prop = add(geom, nullptr, ".selfBnds", Property_Type::Scalar, Plain_Old_Data_Type::Float64, 6, 1, n,
                        Meta{{"interpretation", "box"}});
    p.ids_prop = add(geom, nullptr, ".pointIds", Property_Type::Array, Plain_Old_Data_Type::Uint64, 1, 1, n,
                     Meta{{"geoScope", "var"}});
    p.positions_prop = add(geom, nullptr, "P", Property_Type::Array, Plain_Old_Data_Type::Float32, 3, 1, n,
                           Meta{{"interpretation", "point"}, {"geoScope", "var"}});
    p.velocities_prop = add(geom, nullptr, ".velocities", Property_Type::Array, Plain_Old_Data_Type::Float32, 3, 1, n,
                            Meta{{"interpretation", "vector"}});
    auto param_in = [&](Writer_Property* parent, std::string_view name, uint8_t extent) {
        Meta m{{"arrayExtent", "1"}, {"geoScope", "var"}};
        if (extent == 3) m.push_back({"interpretation", "vector"});
        m.push_back({"isGeomParam", "true"});
        m.push_back({"podExtent", extent == 3 ? "3" : "1"});
        m.push_back({"podName", "float32_t"});
        return add(parent, nullptr, name, Property_Type::Array, Plain_Old_Data_Type::Float32, extent, 1, n, m);
    };
    // Renderers take a points object's size from its widths.
    if (info.widths || (info.properties & particles_bit(Particles_Property::SIZES))) {
        if (!(p.widths_prop = param_in(geom, ".widths", 1))) return false;
    }
    Writer_Property* arb =
        add(geom, nullptr, ".arbGeomParams", Property_Type::Compound, Plain_Old_Data_Type::Boolean, 0, 0, 0, {});
    if (!p.bounds_prop || !p.ids_prop || !p.positions_prop || !p.velocities_prop || !arb) return false;
    auto param = [&](std::string_view custom, std::string_view fallback, uint8_t extent) {
        return param_in(arb, custom.empty() ? fallback : custom, extent);
    };
    if (info.properties & particles_bit(Particles_Property::COLORS)) {
        if (!(p.colors_prop = param(info.colors_name, "texture", 3))) return false;
    }
    if (info.properties & particles_bit(Particles_Property::DENSITIES)) {
        if (!(p.densities_prop = param(info.densities_name, "density", 1))) return false;
    }
    if (info.properties & particles_bit(Particles_Property::AGES)) {
        if (!(p.ages_prop = param(info.ages_name, "age", 1))) return false;
    }
    if (info.properties & particles_bit(Particles_Property::SIZES)) {
        if (!(p.sizes_prop = param(info.sizes_name, "size", 1))) return false;
    }
    w->particles.insert_or_assign(std::string(info.name), p);
    (void)wr;
    return true;
}

template <typename T>
std::span<const uint8_t> bytes_of(const std::vector<T>& v) {
    return {reinterpret_cast<const uint8_t*>(v.data()), v.size() * sizeof(T)};
}

}  // namespace

bool particles_open_writer(Particles_Writer* w, kio::Context* kio_ctx, std::string_view path, double frame_rate,
                           uint64_t sample_count, std::span<const Particles_Writer_Info> infos, Sample_Times times,
                           const Archive_Info* archive_info) {
    w->kio_ctx = kio_ctx;
    kio::Find_Result found = kio::find_mount_for_path(kio_ctx, path);
    if (!found.ok) {
        particles_close_writer(w);
        return false;
    }
    kio::Stream_Result s = kio::stream_open_file_on(kio_ctx, found.mount, found.rest,
                                                    kio::File_Flag::WRITE | kio::File_Flag::CREATE |
                                                        kio::File_Flag::REMOVE_ON_ERROR);
    if (!s.ok) {
        particles_close_writer(w);
        return false;
    }
    w->stream = s.stream;
    if (!writer_init(&w->writer, w->stream, frame_rate, sample_count, times, archive_info)) {
        if (w->stream) w->stream->ok = false;   // nothing usable was written: the file goes
        particles_close_writer(w, false);
        return false;
    }
    bool ok = false;
    try {
        Writer_Object* top = writer_add_obj(&w->writer, "", {});
        ok = top != nullptr;
        for (const Particles_Writer_Info& info : infos) ok = ok && declare(w, top, info, sample_count);
        uint64_t group = ok ? write_object_headers(&w->writer, top, &ok) : 0;
        ok = ok && writer_write(&w->writer, &group, 8, w->writer.root_group_offset + 8 + 16);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) {
        if (w->stream) w->stream->ok = false;
        particles_close_writer(w, false);
        return false;
    }
    return true;
}

void particles_resize_sample(Particles_Sample* s, size_t n, bool widths) {
    s->ids.resize(n);
    s->positions.resize(n);
    s->velocities.resize(n);
    if (s->properties & particles_bit(Particles_Property::COLORS)) s->colors.resize(n);
    if (s->properties & particles_bit(Particles_Property::DENSITIES)) s->densities.resize(n);
    if (s->properties & particles_bit(Particles_Property::AGES)) s->ages.resize(n);
    if (widths || (s->properties & particles_bit(Particles_Property::SIZES))) s->sizes.resize(n);
}

bool particles_write_sample(Particles_Writer* w, std::string_view name, const Particles_Sample* s, uint64_t index) {
    auto it = w->particles.find(name);
    if (it == w->particles.end()) return true;
    const Particles_Writer_Properties& p = it->second;
    double bounds[6] = {0, 0, 0, 0, 0, 0};
    if (!s->positions.empty()) {
        float mn[3] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
        float mx[3] = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
        for (const auto& pos : s->positions) {
            for (int a = 0; a < 3; ++a) {
                if (std::isnan(pos[a])) continue;
                mn[a] = std::min(mn[a], pos[a]);
                mx[a] = std::max(mx[a], pos[a]);
            }
        }
        for (int a = 0; a < 3; ++a) {
            bounds[a] = mn[a];
            bounds[3 + a] = mx[a];
        }
    }
    Writer* wr = &w->writer;
    const std::span<const uint8_t> b(reinterpret_cast<const uint8_t*>(bounds), sizeof(bounds));
    bool ok = writer_write_sample(wr, p.bounds_prop, b, index) && writer_write_sample(wr, p.ids_prop, bytes_of(s->ids), index) &&
              writer_write_sample(wr, p.positions_prop, bytes_of(s->positions), index) &&
              writer_write_sample(wr, p.velocities_prop, bytes_of(s->velocities), index);
    if (ok && p.colors_prop) ok = writer_write_sample(wr, p.colors_prop, bytes_of(s->colors), index);
    if (ok && p.densities_prop) ok = writer_write_sample(wr, p.densities_prop, bytes_of(s->densities), index);
    if (ok && p.ages_prop) ok = writer_write_sample(wr, p.ages_prop, bytes_of(s->ages), index);
    if (ok && p.sizes_prop) ok = writer_write_sample(wr, p.sizes_prop, bytes_of(s->sizes), index);
    if (ok && p.widths_prop) {
        try {
            if (s->sizes.size() != s->positions.size()) return false;
            std::vector<float> widths(s->sizes.size());
            for (size_t i = 0; i < widths.size(); i++) widths[i] = 2 * s->sizes[i];
            ok = writer_write_sample(wr, p.widths_prop, bytes_of(widths), index);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    return ok;
}

void particles_close_writer(Particles_Writer* w, bool finished) {
    if (w->writer.stream) {
        if (finished) {
            const uint8_t frozen = 0xFF;
            writer_write(&w->writer, &frozen, 1, 5);
        } else {
            w->writer.stream->ok = false;   // an unfinished archive is removed on close
        }
    }
    writer_destroy(&w->writer);
    if (w->stream) kio::stream_close(w->stream);
    w->particles.clear();
    std::vector<Writer_Property*>().swap(w->xforms);
    w->kio_ctx = nullptr;
    w->stream = nullptr;
    w->writer = Writer{};
}

void particles_destroy_sample(Particles_Sample* s) { *s = Particles_Sample{}; }

}  // namespace alembic
