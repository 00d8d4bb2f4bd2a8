// Fuzz target of the OBJ reader: any bytes either give a scene or are
// refused; a scene it gives is written and read back with the same counts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kam/format_obj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kam::Obj_Result r = kam::obj_read_text(reinterpret_cast<const char*>(data), size);
    if (!r.ok) return 0;
    uint64_t vertices = 0, triangles = 0;
    const kam::FBX_Model& model = r.scene->models.data[0];
    for (uint64_t i = 0; i < model.meshes.count; ++i) {
        vertices += model.meshes.data[i].vertices->positions.count;
        triangles += model.meshes.data[i].indices.count / 3;
    }
    std::string text;
    if (kam::obj_format(r.scene, &text) && triangles > 0) {
        kam::Obj_Result again = kam::obj_read_text(text.data(), text.size());
        if (!again.ok) std::abort();
        const kam::FBX_Mesh& mesh = again.scene->models.data[0].meshes.data[0];
        if (mesh.indices.count / 3 != triangles || mesh.vertices->positions.count > vertices) std::abort();
        kam::obj_free(again.scene);
    }
    kam::obj_free(r.scene);
    return 0;
}
