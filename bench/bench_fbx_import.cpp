// Prints how long the importer takes for files of many objects (2,000 and
// 20,000 nodes by default, or the counts given), each node with a mesh of one
// quad, in the binary FBX 7.4 layout and the Collada layout Blender writes
// and in the FBX 6.1 ASCII layout of older writers: the time per object
// should stay about the same as the files grow.
//   bench_fbx_import [objects...]
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "fbxsdk/fbxsdk.h"

using namespace fbxsdk;

namespace {

// Binary FBX 7.4 records (32-bit heads), written the way Blender lays them
// out: a record's values, then its nested records closed by a null record.
struct Records {
    std::string bytes;
    std::vector<size_t> open;
    void u32(uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); }
    void begin(const char* name) {
        open.push_back(bytes.size());
        bytes.append(12, '\0');  // end, value count, value bytes: set by the values and end()
        bytes += char(std::strlen(name));
        bytes += name;
    }
    void count_value(size_t value_start) {
        const size_t head = open.back();
        uint32_t n = 0, length = 0;
        std::memcpy(&n, bytes.data() + head + 4, 4);
        std::memcpy(&length, bytes.data() + head + 8, 4);
        n++;
        length += uint32_t(bytes.size() - value_start);
        std::memcpy(bytes.data() + head + 4, &n, 4);
        std::memcpy(bytes.data() + head + 8, &length, 4);
    }
    void value(int32_t v) {
        const size_t at = bytes.size();
        bytes += 'I';
        u32(uint32_t(v));
        count_value(at);
    }
    void value(int64_t v) {
        const size_t at = bytes.size();
        bytes += 'L';
        bytes.append(reinterpret_cast<const char*>(&v), 8);
        count_value(at);
    }
    void value(double v) {
        const size_t at = bytes.size();
        bytes += 'D';
        bytes.append(reinterpret_cast<const char*>(&v), 8);
        count_value(at);
    }
    void value(const std::string& s) {
        const size_t at = bytes.size();
        bytes += 'S';
        u32(uint32_t(s.size()));
        bytes += s;
        count_value(at);
    }
    template <class T> void array(char code, const std::vector<T>& values) {
        const size_t at = bytes.size();
        bytes += code;
        u32(uint32_t(values.size()));
        u32(0);
        u32(uint32_t(values.size() * sizeof(T)));
        bytes.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
        count_value(at);
    }
    // Closes the record; `nested` when it holds records (a null record ends them).
    void end(bool nested) {
        if (nested) bytes.append(13, '\0');
        const uint32_t e = uint32_t(bytes.size());
        std::memcpy(bytes.data() + open.back(), &e, 4);
        open.pop_back();
    }
    void leaf(const char* name, int32_t v) {
        begin(name);
        value(v);
        end(false);
    }
};

// An FBX 7.4 binary file of `count` nodes under the root, each holding a
// one-quad mesh of its own.
std::string objects_file(long count) {
    Records r;
    r.bytes.assign("Kaydara FBX Binary  \0\x1a\0", 23);
    r.u32(7400);
    r.begin("FBXHeaderExtension");
    r.leaf("FBXHeaderVersion", 1003);
    r.leaf("FBXVersion", 7400);
    r.end(true);
    r.begin("Definitions");
    r.leaf("Version", 100);
    r.leaf("Count", int32_t(2 * count));
    for (const char* type : {"Model", "Geometry"}) {
        r.begin("ObjectType");
        r.value(std::string(type));
        r.leaf("Count", int32_t(count));
        r.end(true);
    }
    r.end(true);
    r.begin("Objects");
    for (long i = 0; i < count; ++i) {
        const std::string name = "object" + std::to_string(i);
        const double x = double(i % 1000), y = double(i / 1000);
        r.begin("Geometry");
        r.value(int64_t(2 * i + 1000));
        r.value(name + "_mesh" + std::string("\0\x01Geometry", 10));
        r.value(std::string("Mesh"));
        r.begin("Vertices");
        r.array('d', std::vector<double>{x, y, 0, x + 0.5, y, 0, x + 0.5, y + 0.5, 0, x, y + 0.5, 0});
        r.end(false);
        r.begin("PolygonVertexIndex");
        r.array('i', std::vector<int32_t>{0, 1, 2, -4});
        r.end(false);
        r.leaf("GeometryVersion", 124);
        r.end(true);
        r.begin("Model");
        r.value(int64_t(2 * i + 1001));
        r.value(name + std::string("\0\x01Model", 7));
        r.value(std::string("Mesh"));
        r.begin("Version");
        r.value(int32_t(232));
        r.end(false);
        r.end(true);
    }
    r.end(true);
    r.begin("Connections");
    for (long i = 0; i < count; ++i) {
        r.begin("C");
        r.value(std::string("OO"));
        r.value(int64_t(2 * i + 1001));
        r.value(int64_t(0));
        r.end(false);
        r.begin("C");
        r.value(std::string("OO"));
        r.value(int64_t(2 * i + 1000));
        r.value(int64_t(2 * i + 1001));
        r.end(false);
    }
    r.end(true);
    r.bytes.append(13, '\0');
    return r.bytes;
}

// A Collada file of `count` nodes in the visual scene, each instancing a
// one-quad geometry of its own, as Blender writes them.
std::string collada_file(long count) {
    std::string geometries, nodes;
    for (long i = 0; i < count; ++i) {
        const std::string id = "object" + std::to_string(i);
        const std::string x = std::to_string(i % 1000), y = std::to_string(i / 1000);
        geometries += "<geometry id=\"" + id + "-mesh\" name=\"" + id + "\"><mesh><source id=\"" + id +
                      "-positions\"><float_array id=\"" + id +
                      "-positions-array\" count=\"12\">0 0 0 1 0 0 1 1 0 0 1 " +
                      "0</float_array><technique_common><accessor source=\"#" + id +
                      "-positions-array\" count=\"4\" stride=\"3\"><param name=\"X\" type=\"float\"/><param " +
                      "name=\"Y\" type=\"float\"/><param name=\"Z\" type=\"float\"/></accessor></technique_common>" +
                      "</source><vertices id=\"" + id + "-vertices\"><input semantic=\"POSITION\" source=\"#" + id +
                      "-positions\"/></vertices><polylist count=\"1\"><input semantic=\"VERTEX\" source=\"#" + id +
                      "-vertices\" offset=\"0\"/><vcount>4</vcount><p>0 1 2 3</p></polylist></mesh></geometry>\n";
        nodes += "<node id=\"" + id + "\" name=\"" + id + "\" type=\"NODE\"><translate sid=\"location\">" + x + " " +
                 y + " 0</translate><instance_geometry url=\"#" + id + "-mesh\" name=\"" + id + "\"/></node>\n";
    }
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<COLLADA "
           "xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n<asset><unit name=\"meter\" "
           "meter=\"1\"/><up_axis>Z_UP</up_axis></asset>\n<library_geometries>\n" +
           geometries + "</library_geometries>\n<library_visual_scenes><visual_scene id=\"Scene\" name=\"Scene\">\n" +
           nodes +
           "</visual_scene></library_visual_scenes>\n<scene><instance_visual_scene "
           "url=\"#Scene\"/></scene>\n</COLLADA>\n";
}

// An FBX 6.1 ASCII file of `count` mesh models under the scene, each a
// quad, in the layout of the older writers (the geometry inside its model).
std::string fbx6_file(long count) {
    std::string text =
        "; FBX 6.1.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: "
        "6100\n}\nDefinitions:  {\n\tVersion: 100\n\tCount: " +
        std::to_string(count) + "\n\tObjectType: \"Model\" {\n\t\tCount: " + std::to_string(count) +
        "\n\t}\n}\nObjects:  {\n";
    for (long i = 0; i < count; ++i) {
        const std::string x = std::to_string(i % 1000), y = std::to_string(i / 1000);
        text += "\tModel: \"Model::object" + std::to_string(i) +
                "\", \"Mesh\" {\n\t\tVersion: 232\n\t\tVertices: " + x + "," + y + ",0," + x + ".5," + y + ",0," + x +
                ".5," + y + ".5,0," + x + "," + y +
                ".5,0\n\t\tPolygonVertexIndex: 0,1,2,-4\n\t\tGeometryVersion: 124\n\t}\n";
    }
    text += "}\nConnections:  {\n";
    for (long i = 0; i < count; ++i)
        text += "\tConnect: \"OO\", \"Model::object" + std::to_string(i) + "\", \"Model::Scene\"\n";
    return text + "}\n";
}

struct Timing {
    double read = -1, freed = 0;  // seconds; read is negative when the file was refused
};

// How long the importer takes for the file, and how long freeing the scene
// it made takes.
Timing read_file(const std::string& path, long expected_nodes) {
    Timing t;
    FbxManager* manager = FbxManager::Create();
    const auto start = std::chrono::steady_clock::now();
    FbxImporter* importer = FbxImporter::Create(manager, "");
    FbxScene* scene = FbxScene::Create(manager, "read");
    const bool ok = importer->Initialize(path.c_str()) && importer->Import(scene);
    const auto read = std::chrono::steady_clock::now();
    if (!ok) std::fprintf(stderr, "reading %s failed: %s\n", path.c_str(), importer->GetStatus().GetErrorString());
    const long nodes = ok ? long(scene->GetRootNode()->GetChildCount()) : 0;
    importer->Destroy();
    const auto freeing = std::chrono::steady_clock::now();
    manager->Destroy();
    t.freed = std::chrono::duration<double>(std::chrono::steady_clock::now() - freeing).count();
    if (ok && nodes != expected_nodes) {
        std::fprintf(stderr, "reading %s gave %ld nodes of %ld\n", path.c_str(), nodes, expected_nodes);
        return t;
    }
    if (ok) t.read = std::chrono::duration<double>(read - start).count();
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::strtol(argv[i], nullptr, 10));
    if (counts.empty()) counts = {2000, 20000};
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/bench-fbx-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    int status = 0;
    const struct {
        const char* label;
        const char* name;
        std::string (*make)(long);
    } formats[] = {{"FBX 7.4 binary", "objects.fbx", objects_file},
                   {"FBX 6.1 ASCII", "objects6.fbx", fbx6_file},
                   {"Collada", "objects.dae", collada_file}};
    for (const auto& format : formats) {
        for (long count : counts) {
            const std::string path = folder + "/" + format.name;
            const std::string bytes = format.make(count);
            {
                FILE* f = std::fopen(path.c_str(), "wb");
                const bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
                if (f) std::fclose(f);
                if (!written) {
                    std::fprintf(stderr, "writing %s failed\n", path.c_str());
                    return 1;
                }
            }
            Timing best;
            best.read = 1e30;
            for (int run = 0; run < 3 && best.read >= 0; ++run) {
                const Timing t = read_file(path, count);
                if (t.read < 0 || t.read < best.read) best = t;
            }
            ::unlink(path.c_str());
            if (best.read < 0) {
                status = 1;
                continue;
            }
            std::printf("%s of %ld objects (%.1f MB): read in %.3f s, %.1f us an object; scene freed in %.3f s\n",
                        format.label, count, double(bytes.size()) / 1e6, best.read, best.read * 1e6 / double(count),
                        best.freed);
            std::fflush(stdout);
        }
    }
    ::rmdir(folder.c_str());
    return status;
}
