#pragma once
// The 3D Studio file toolkit: reads scene files, material libraries and
// project files (one format, a tree of tagged chunks) into a database of
// chunk headers, and decodes meshes, materials, lights, cameras and the
// keyframe motions from it on request. Every failure is recorded in the
// process-wide error list (and handed to the installed status); callers test
// the sticky error flag after each call.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

// Chunk tags the toolkit treats specially.
enum ChunkTag3ds : uint32_t {
    NULL_CHUNK = 0x0000,
    M3D_VERSION = 0x0002,
    COLOR_F = 0x0010,
    COLOR_24 = 0x0011,
    LIN_COLOR_24 = 0x0012,
    LIN_COLOR_F = 0x0013,
    INT_PERCENTAGE = 0x0030,
    FLOAT_PERCENTAGE = 0x0031,
    MASTER_SCALE = 0x0100,
    BIT_MAP = 0x1100,
    USE_BIT_MAP = 0x1101,
    SOLID_BGND = 0x1200,
    USE_SOLID_BGND = 0x1201,
    V_GRADIENT = 0x1300,
    USE_V_GRADIENT = 0x1301,
    LO_SHADOW_BIAS = 0x1400,
    HI_SHADOW_BIAS = 0x1410,
    SHADOW_MAP_SIZE = 0x1420,
    SHADOW_SAMPLES = 0x1430,
    SHADOW_RANGE = 0x1440,
    SHADOW_FILTER = 0x1450,
    RAY_BIAS = 0x1460,
    O_CONSTS = 0x1500,
    AMBIENT_LIGHT = 0x2100,
    FOG = 0x2200,
    DISTANCE_CUE = 0x2300,
    LAYER_FOG = 0x2302,
    SMAGIC = 0x2D2D,
    LMAGIC = 0x2D3D,
    DEFAULT_VIEW = 0x3000,
    VIEW_TOP = 0x3010,
    VIEW_BOTTOM = 0x3020,
    VIEW_LEFT = 0x3030,
    VIEW_RIGHT = 0x3040,
    VIEW_FRONT = 0x3050,
    VIEW_BACK = 0x3060,
    VIEW_USER = 0x3070,
    VIEW_CAMERA = 0x3080,
    MDATA = 0x3D3D,
    MESH_VERSION = 0x3D3E,
    MLIBMAGIC = 0x3DAA,
    MATMAGIC = 0x3DFF,
    NAMED_OBJECT = 0x4000,
    OBJ_HIDDEN = 0x4010,
    OBJ_VIS_LOFTER = 0x4011,
    OBJ_DOESNT_CAST = 0x4012,
    OBJ_MATTE = 0x4013,
    OBJ_FAST = 0x4014,
    OBJ_PROCEDURAL = 0x4015,
    OBJ_FROZEN = 0x4016,
    OBJ_DONT_RCVSHADOW = 0x4017,
    N_TRI_OBJECT = 0x4100,
    POINT_ARRAY = 0x4110,
    POINT_FLAG_ARRAY = 0x4111,
    FACE_ARRAY = 0x4120,
    MSH_MAT_GROUP = 0x4130,
    TEX_VERTS = 0x4140,
    SMOOTH_GROUP = 0x4150,
    MESH_MATRIX = 0x4160,
    MESH_COLOR = 0x4165,
    MESH_TEXTURE_INFO = 0x4170,
    PROC_NAME = 0x4181,
    PROC_DATA = 0x4182,
    MSH_BOXMAP = 0x4190,
    N_DIRECT_LIGHT = 0x4600,
    DL_SPOTLIGHT = 0x4610,
    DL_OFF = 0x4620,
    DL_ATTENUATE = 0x4625,
    DL_RAYSHAD = 0x4627,
    DL_SHADOWED = 0x4630,
    DL_LOCAL_SHADOW = 0x4640,
    DL_LOCAL_SHADOW2 = 0x4641,
    DL_SEE_CONE = 0x4650,
    DL_SPOT_RECTANGULAR = 0x4651,
    DL_SPOT_OVERSHOOT = 0x4652,
    DL_SPOT_PROJECTOR = 0x4653,
    DL_EXCLUDE = 0x4654,
    DL_SPOT_ROLL = 0x4656,
    DL_SPOT_ASPECT = 0x4657,
    DL_RAY_BIAS = 0x4658,
    DL_INNER_RANGE = 0x4659,
    DL_OUTER_RANGE = 0x465A,
    DL_MULTIPLIER = 0x465B,
    N_CAMERA = 0x4700,
    CAM_SEE_CONE = 0x4710,
    CAM_RANGES = 0x4720,
    M3DMAGIC = 0x4D4D,
    VIEWPORT_LAYOUT = 0x7001,
    VIEWPORT_DATA = 0x7011,
    VIEWPORT_DATA_3 = 0x7012,
    VIEWPORT_SIZE = 0x7020,
    XDATA_SECTION = 0x8000,
    XDATA_ENTRY = 0x8001,
    XDATA_APPNAME = 0x8002,
    XDATA_STRING = 0x8003,
    XDATA_GROUP = 0x8009,
    XDATA_RFU1 = 0x800F,
    PARENT_NAME = 0x80F0,
    MAT_NAME = 0xA000,
    MAT_AMBIENT = 0xA010,
    MAT_DIFFUSE = 0xA020,
    MAT_SPECULAR = 0xA030,
    MAT_SHININESS = 0xA040,
    MAT_SHIN2PCT = 0xA041,
    MAT_TRANSPARENCY = 0xA050,
    MAT_SHIN3PCT = 0xA042,
    MAT_XPFALL = 0xA052,
    MAT_REFBLUR = 0xA053,
    MAT_SELF_ILLUM = 0xA080,
    MAT_TWO_SIDE = 0xA081,
    MAT_DECAL = 0xA082,
    MAT_ADDITIVE = 0xA083,
    MAT_SELF_ILPCT = 0xA084,
    MAT_WIRE = 0xA085,
    MAT_SUPERSMP = 0xA086,
    MAT_WIRESIZE = 0xA087,
    MAT_FACEMAP = 0xA088,
    MAT_XPFALLIN = 0xA08A,
    MAT_PHONGSOFT = 0xA08C,
    MAT_WIREABS = 0xA08E,
    MAT_SHADING = 0xA100,
    MAT_TEXMAP = 0xA200,
    MAT_USE_XPFALL = 0xA240,
    MAT_USE_REFBLUR = 0xA250,
    MAT_MAPNAME = 0xA300,
    MAT_ACUBIC = 0xA310,
    MAT_TEX2MAP = 0xA33A,
    MAT_MAP_TILING = 0xA351,
    MAT_MAP_TEXBLUR = 0xA353,
    MAT_MAP_USCALE = 0xA354,
    MAT_MAP_VSCALE = 0xA356,
    MAT_MAP_UOFFSET = 0xA358,
    MAT_MAP_VOFFSET = 0xA35A,
    MAT_MAP_ANG = 0xA35C,
    MAT_MAP_COL1 = 0xA360,
    MAT_MAP_COL2 = 0xA362,
    MAT_MAP_RCOL = 0xA364,
    MAT_MAP_GCOL = 0xA366,
    MAT_MAP_BCOL = 0xA368,
    MAT_ENTRY = 0xAFFF,
    KFDATA = 0xB000,
    AMBIENT_NODE_TAG = 0xB001,
    OBJECT_NODE_TAG = 0xB002,
    CAMERA_NODE_TAG = 0xB003,
    TARGET_NODE_TAG = 0xB004,
    LIGHT_NODE_TAG = 0xB005,
    L_TARGET_NODE_TAG = 0xB006,
    SPOTLIGHT_NODE_TAG = 0xB007,
    KFSEG = 0xB008,
    KFCURTIME = 0xB009,
    KFHDR = 0xB00A,
    NODE_HDR = 0xB010,
    INSTANCE_NAME = 0xB011,
    PIVOT = 0xB013,
    BOUNDBOX = 0xB014,
    MORPH_SMOOTH = 0xB015,
    POS_TRACK_TAG = 0xB020,
    ROT_TRACK_TAG = 0xB021,
    SCL_TRACK_TAG = 0xB022,
    FOV_TRACK_TAG = 0xB023,
    ROLL_TRACK_TAG = 0xB024,
    COL_TRACK_TAG = 0xB025,
    MORPH_TRACK_TAG = 0xB026,
    HOT_TRACK_TAG = 0xB027,
    FALL_TRACK_TAG = 0xB028,
    HIDE_TRACK_TAG = 0xB029,
    NODE_ID = 0xB030,
    CMAGIC = 0xC23D
};

// Error codes of the toolkit's error list.
enum ErrorCode3ds {
    NO_FTK_ERRORS = 0,
    ERR_NO_MEM,
    ERR_INVALID_ARG,
    ERR_INVALID_DATA,
    ERR_INVALID_CHUNK,
    ERR_INVALID_DATABASE,
    ERR_WRONG_DATABASE,
    ERR_UNFOUND_CHUNK,
    ERR_WRONG_OBJECT,
    ERR_NO_SUCH_FILE,
    ERR_INIT_FAILED,
    ERR_OPENING_FILE,
    ERR_CLOSING_FILE,
    ERR_READING_FILE,
    ERR_CREATING_DATABASE,
    ERR_READING_DATABASE,
    ERR_WRITING_DATABASE,
    ERR_WRITING_FILE,
    ERR_STRING_TOO_LONG,
    ERR_TOO_MANY_FILES,
    N_ERRORS = 22
};

const char* GetChunkName3ds(uint32_t tag);
int GetChunkPriority3ds(uint32_t tag);

void PushError3ds(int code);
void ClearErrorList3ds();
const char* GetErrorText3ds(int code);
const char* GetLastErrorText3ds();
bool ErrorPending3ds();
int GetLastErrorCode3ds();
// The recorded codes, oldest first (at most 19), and the overflow code.
std::vector<int> GetErrorList3ds();
int GetOverflowError3ds();
// The status that every recorded error is also reported to (null: none).
void SetErrorStatus3ds(FbxStatus* status);

// Records and payloads come from these helpers: a value-initialised record
// (null after recording ERR_NO_MEM when there is no memory), and its release
// (null is allowed).
template <typename T> T* AllocCleared3ds() {
    T* p = new (std::nothrow) T();
    if (!p) PushError3ds(ERR_NO_MEM);
    return p;
}
template <typename T> void Free3ds(T*& p) {
    delete p;
    p = nullptr;
}
// The length of a text of at most limit characters; 0 after recording
// ERR_STRING_TOO_LONG for a longer one, or ERR_INVALID_ARG for none.
size_t CheckStringLength3ds(const char* text, size_t limit);

// Files. The table holds at most 252 open files; chunks name their file by
// its table index.
struct File3ds {
    FILE* stream = nullptr;
    std::string name;
    int mode = 0;  // 1 read, 2 write, 3 read and write
    uint8_t index = 255;
    uint64_t size = 0;
    // An open of a name this thread already has open in the same mode
    // shares its record; the last close of it closes the file. Other
    // threads' reads keep their own streams.
    int opens = 1;
    std::thread::id thread = std::this_thread::get_id();
};
File3ds* OpenFile3ds(const char* name, const char* mode);
void CloseFile3ds(File3ds* file);
void CloseAllFiles3ds();
bool IsFileIndexValid3ds(uint8_t index);
// The table of open files and the current file the primitive readers use.
void InitFileTable3ds();
bool AddFileToTable3ds(File3ds* file);
void RemoveFileFromTable3ds(File3ds* file);
File3ds* FindOpenFile3ds(const char* name);
File3ds* GetFileByIndex3ds(uint8_t index);
void SetCurrentFile3ds(File3ds* file);
File3ds* GetCurrentFile3ds();
uint8_t GetCurrentFileIndex3ds();
FILE* GetCurrentStream3ds();

struct Point3ds {
    float x = 0, y = 0, z = 0;
};
struct TextVert3ds {
    float u = 0, v = 0;
};
struct Face3ds {
    uint16_t v1 = 0, v2 = 1, v3 = 2, flags = 0;
};
struct KeyHeader3ds {
    uint32_t time = 0;
    uint16_t rflags = 0;
    float tension = 0, continuity = 0, bias = 0, easeto = 0, easefrom = 0;
};

// The payload of a key-track chunk: its header, the keys, and per key its
// values (up to four floats each; none for hide and morph tracks).
struct TrackData3ds {
    uint16_t flags = 0;
    uint32_t reserved1 = 0, reserved2 = 0, keyCount = 0;
    std::vector<KeyHeader3ds> keys;
    std::vector<float> values;
};

// A decoded chunk payload. Scalar fields land in the numbers in file
// order; strings, points, faces, shorts, longs and key tracks have arrays of
// their own.
struct ChunkData3ds {
    std::vector<double> numbers;
    std::vector<std::string> strings;
    std::vector<Point3ds> points;
    std::vector<TextVert3ds> texverts;
    std::vector<Face3ds> faces;
    std::vector<uint16_t> shorts;
    std::vector<uint32_t> longs;
    std::vector<uint8_t> bytes;
    // Key tracks (morph keys keep their object name in the strings).
    TrackData3ds track;
};

struct Chunk3ds {
    uint32_t tag = 0;
    uint32_t size = 0;
    int32_t position = 0;
    std::unique_ptr<ChunkData3ds> data;
    Chunk3ds* next = nullptr;
    Chunk3ds* children = nullptr;
    uint8_t fileIndex = 255;
};

void NewChunk3ds(Chunk3ds*& out);
void ReleaseChunk3ds(Chunk3ds*& chunk);
void AddChildChunk3ds(Chunk3ds* parent, Chunk3ds* child);
void InsertChildChunk3ds(Chunk3ds* parent, Chunk3ds* child);
void FindChunk3ds(Chunk3ds* start, uint32_t tag, Chunk3ds*& out);
void FindNextChunk3ds(Chunk3ds* start, uint32_t tag, Chunk3ds*& out);
void CopyChunk3ds(Chunk3ds* source, Chunk3ds*& out);
// Reads the subtree below a chunk whose header was just read.
void ReadChildren3ds(Chunk3ds* chunk);
void ReadXDataChildren3ds(Chunk3ds* chunk);
// Makes the file of a table index current and reads a chunk header at a position.
void ReadChunkHeaderAt3ds(File3ds* file, uint64_t position, Chunk3ds* chunk);
ChunkData3ds* ReadChunkData3ds(Chunk3ds* chunk);
// An empty payload for a chunk (replacing the one it has), and a deep copy
// of one chunk's payload into another's (none when the source has none).
void AllocChunkData3ds(Chunk3ds* chunk);
void CopyChunkData3ds(const Chunk3ds* source, Chunk3ds* target);
void FreeChunkData3ds(Chunk3ds* chunk);
void ReleaseChunkData3ds(Chunk3ds* chunk);

// Primitive readers on the current file; a short read records
// ERR_READING_FILE and yields 0.
uint8_t ReadByte3ds();
uint16_t ReadShort3ds();
uint32_t ReadLong3ds();
float ReadFloat3ds();
void ReadString3ds(std::string& out, size_t limit);
// A string of at most limit characters (limit + 1 bytes with its zero), and
// one in a fixed field of limit + 1 bytes whose rest is passed over.
void ReadStringAlloc3ds(std::string& out, size_t limit);
void ReadFixedStringAlloc3ds(std::string& out, size_t limit);
bool ReadBytes3ds(size_t count, void* buffer);
Face3ds ReadFace3ds();
TextVert3ds ReadTextVert3ds();
// Flags, two unused longs, then the key count.
struct TrackHeader3ds {
    uint16_t flags = 0;
    uint32_t nu1 = 0, nu2 = 0, keyCount = 0;
};
TrackHeader3ds ReadTrackHeader3ds();

struct NameList3ds {
    std::vector<std::string> names;
};
// A list of count empty names, and one more name at its end; the release
// empties it.
void InitNameList3ds(NameList3ds& list, uint32_t count);
void AddToNameList3ds(NameList3ds& list, const std::string& text);
void ReleaseNameList3ds(NameList3ds& list);
struct ChunkListEntry3ds {
    std::string name;
    Chunk3ds* chunk = nullptr;
};
// Named chunks of the database: named objects, materials, keyframe nodes.
using ChunkList3ds = std::vector<ChunkListEntry3ds>;
void InitChunkList3ds(ChunkList3ds& list, uint32_t count);
void ReleaseChunkList3ds(ChunkList3ds& list);

struct Database3ds {
    Chunk3ds* top = nullptr;
    bool objectsStale = true, materialsStale = true, nodesStale = true;
    ChunkList3ds objects, materials, nodes;
};

void InitDatabase3ds(Database3ds*& db);
void CreateDatabase3ds(File3ds* file, Database3ds* db);
void ReleaseDatabase3ds(Database3ds*& db);
void UpdateNamedObjectList3ds(Database3ds* db);
void UpdateMaterialList3ds(Database3ds* db);
void UpdateNodeList3ds(Database3ds* db);
Chunk3ds* GetMaterialChunkByIndex3ds(Database3ds* db, uint32_t index);
Chunk3ds* FindNodeChunk3ds(Database3ds* db, uint32_t n, uint32_t tag);
uint32_t CountNodes3ds(Database3ds* db, uint32_t tag);
void GetNodeNameList3ds(Database3ds* db, uint32_t tag, NameList3ds& names);
void FindNodeByName3ds(Database3ds* db, const char* name, uint32_t tag, Chunk3ds*& out);

// Mesh settings and background.
struct Color3ds {
    float r = 0, g = 0, b = 0;
};
struct MeshSet3ds {
    float masterScale = 1.0f;
    uint32_t shadowStyle = 0;
    float shadowBias = 1.0f, rayBias = 1.0f;
    int16_t shadowSize = 512;
    float shadowFilter = 3.0f;
    Color3ds ambientLight{0.39216f, 0.39216f, 0.39216f};
    Point3ds oconsts;
};
void InitMeshSet3ds(MeshSet3ds*& set);
void GetMeshSet3ds(Database3ds* db, MeshSet3ds*& set);
void ReleaseMeshSet3ds(MeshSet3ds*& set);
// The background kinds the USE_ chunks select.
enum BackgroundType3ds : uint32_t { NO_BGND = 0, SOLID_BGND_TYPE = 1, GRADIENT_BGND_TYPE = 2, BITMAP_BGND_TYPE = 3 };
struct Background3ds {
    std::string bitmapName;
    bool hasBitmap = false;
    Color3ds solidColor;
    float gradientMidpoint = 0.5f;
    Color3ds gradientTop, gradientMiddle, gradientBottom;
    uint32_t backgroundType = NO_BGND;
};
void InitBackground3ds(Background3ds*& bg);
void GetBackground3ds(Database3ds* db, Background3ds*& bg);
void ReleaseBackground3ds(Background3ds*& bg);

// Materials.
// How a map repeats: tiled (1), as a decal (2), or both (3).
enum MapTiling3ds : int32_t { TILE_MAP = 1, DECAL_MAP = 2, BOTH_MAP = 3 };
// How a map's colours are tinted: none, in one colour (1), between two
// (2), two over alpha (3), by channel (4).
enum MapTint3ds : int32_t { NO_TINT = 0, ALPHA_TINT = 1, RGB_LUMA_TINT = 2, RGB_ALPHA_TINT = 3, RGB_TINT = 4 };
struct TextureMap3ds {
    std::string name;
    float percent = 0;
    // From the MAT_MAP_TILING flag word: 0x10 decal, 0x01 without it both,
    // neither tiled.
    int32_t tiling = TILE_MAP;
    bool ignoreAlpha = false;
    // 0 pyramidal, 1 summed area.
    int32_t filtering = 0;
    float blur = 0;
    bool mirror = false, negative = false;
    float uscale = 1, vscale = 1, uoffset = 0, voffset = 0, rotation = 0;
    int32_t tint = NO_TINT;
    Color3ds tint1, tint2{1, 1, 1}, redTint{1, 0, 0}, greenTint{0, 1, 0}, blueTint{0, 0, 1};
    // The procedure data of the slot (set by the material reader).
    std::vector<uint8_t> procedureData;
};
// The automatic cube map of a reflection.
struct AutoCubic3ds {
    bool inUse = false, flags9 = false, flags11 = false;
    uint32_t mapSize = 100, nthFrame = 1;
};
struct Material3ds {
    std::string name;
    Color3ds ambient, diffuse, specular;
    float shininess = 0, shinStrength = 0, reflectBlur = 0, transparency = 0, transparencyFalloff = 0, selfIllumPct = 0,
          wireSize = 1;
    // 0 wire, 1 flat, 2 Gouraud, 3 Phong, 4 metal.
    int32_t shading = 3;
    bool useReflectBlur = false, useFalloff = false, twoSided = false, selfIllum = false, additive = false,
         wireAbsolute = false, faceMap = false, phongSoft = false;
    TextureMap3ds texture, textureMask, texture2, texture2Mask, opacity, opacityMask, bump, bumpMask, specularMap,
        specularMask, shininessMap, shininessMask, selfIllumMap, selfIllumMask, reflection;
    AutoCubic3ds autoCubic;
    TextureMap3ds reflectionMask;
};
uint32_t GetMaterialCount3ds(Database3ds* db);
void GetMaterialByIndex3ds(Database3ds* db, uint32_t index, Material3ds*& mat);
void ReleaseMaterial3ds(Material3ds*& mat);
// A record with the defaults (made when none), and one read from a chunk.
void InitMaterial3ds(Material3ds*& mat);
void ReadMaterial3ds(Chunk3ds* entry, Material3ds*& mat);
void InitTextureMap3ds(TextureMap3ds& map);
void ReadTextureMap3ds(Chunk3ds* map, TextureMap3ds& t);
// An INT_PERCENTAGE (0-100) or FLOAT_PERCENTAGE child as a fraction; 0 without.
float ReadPercentage3ds(Chunk3ds* chunk);

// Meshes.
struct MaterialGroup3ds {
    std::string name;
    std::vector<uint16_t> faces;
};
// How a mesh's texture coordinates were projected.
struct MeshTextureInfo3ds {
    uint16_t mapType = 0;
    float tileX = 1, tileY = 1;
    Point3ds iconPosition;
    float iconScaling = 1;
    float matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    float planarWidth = 1, planarHeight = 1, cylinderHeight = 1;
};
struct Mesh3ds {
    std::string name;
    bool hidden = false, visibleInLofter = false, matte = false, noCastShadows = false, fast = false,
         noReceiveShadows = false, frozen = false;
    std::vector<Point3ds> vertices;
    std::vector<uint16_t> vertexFlags;
    std::vector<TextVert3ds> texVerts;
    float meshMatrix[12] = {};
    std::vector<Face3ds> faces;
    std::vector<uint32_t> smoothingGroups;
    std::vector<MaterialGroup3ds> materialGroups;
    uint8_t meshColor = 0;
    bool useMapInfo = false;
    MeshTextureInfo3ds mapInfo;
    bool useBoxMap = false;
    std::string boxMap[6];
    bool useProcedural = false;
    std::string proceduralName;
    std::vector<uint8_t> proceduralData;
};
uint32_t GetMeshCount3ds(Database3ds* db);
void GetMeshByIndex3ds(Database3ds* db, uint32_t index, Mesh3ds*& mesh);
void ReleaseMesh3ds(Mesh3ds*& mesh);
// Mask 0x02 sizes the texture vertices and 0x40 the vertex flags with the
// vertices, 0x10 the smoothing groups with the faces.
void InitMesh3ds(Mesh3ds*& mesh, uint32_t vertexCount, uint32_t faceCount, uint32_t mask);
// The arrays a mask chooses (0x01 vertices, 0x02 texture vertices, 0x04
// faces, 0x08 material groups, 0x10 smoothing groups, 0x20 procedural data,
// 0x40 vertex flags) sized to the counts: texture vertices and vertex flags
// with the vertices, smoothing groups with the faces, material groups and
// procedural data kept as they are; a count of 0 releases the chosen array
// alone. New faces are (0, 1, 2), everything else new is zero.
void AllocMeshArrays3ds(Mesh3ds* mesh, uint32_t vertexCount, uint32_t faceCount, uint32_t mask);
void ReleaseMeshArrays3ds(Mesh3ds* mesh, uint32_t mask);
void ReadMesh3ds(Chunk3ds* object, Mesh3ds*& mesh);

// Lights and cameras.
struct Spotlight3ds {
    Point3ds target{1, 1, 1};
    float hotspot = 44, falloff = 45, roll = 0, aspect = 1;
    bool castShadows = false;
    // 0 shadow map, 1 ray-traced.
    int32_t shadowType = 0;
    bool localShadow = false;
    float shadowBias = 1, shadowFilter = 3;
    int16_t shadowMapSize = 512;
    float rayBias = 1;
    // 0 circular, 1 rectangular.
    int32_t rectangular = 0;
    bool seeCone = false, overshoot = false, projector = false;
    std::string projectorName;
};
struct Light3ds {
    std::string name;
    Point3ds pos;
    Color3ds color{0.708852f, 0.708852f, 0.708852f};
    float multiplier = 1;
    bool dloff = false, attenuate = false;
    float innerRange = 10, outerRange = 100;
    // One name per DL_EXCLUDE.
    NameList3ds excludes;
    std::unique_ptr<Spotlight3ds> spot;
};
uint32_t GetOmnilightCount3ds(Database3ds* db);
uint32_t GetSpotlightCount3ds(Database3ds* db);
void GetOmnilightByIndex3ds(Database3ds* db, uint32_t index, Light3ds*& light);
void GetSpotlightByIndex3ds(Database3ds* db, uint32_t index, Light3ds*& light);
void ReleaseLight3ds(Light3ds*& light);
void InitLight3ds(Light3ds*& light);
void InitSpotlight3ds(Light3ds*& light);
void ReadLight3ds(Chunk3ds* object, Light3ds*& light);
struct Camera3ds {
    std::string name;
    Point3ds position, target{1, 1, 1};
    float roll = 0, fov = 45;
    bool showCone = false;
    float nearRange = 10, farRange = 1000;
};
uint32_t GetCameraCount3ds(Database3ds* db);
void GetCameraByIndex3ds(Database3ds* db, uint32_t index, Camera3ds*& camera);
void ReleaseCamera3ds(Camera3ds*& camera);
void InitCamera3ds(Camera3ds*& camera);
void ReadCamera3ds(Chunk3ds* object, Camera3ds*& camera);

// Keyframe motion. A track holds its keys and one value (1, 3 or 4
// floats) per key.
struct Track3ds {
    uint16_t flags = 0;
    std::vector<KeyHeader3ds> keys;
    std::vector<float> values;
    int width = 3;
    const float* Value(size_t i) const { return &values[i * (size_t)width]; }
};
struct ObjectMotion3ds {
    std::string name, parent, instance;
    uint16_t flags1 = 0, flags2 = 0;
    Point3ds pivot, boundMin, boundMax;
    Track3ds pos, rot, scale, hide;
    // The morph track: its flags and keys, and per key the object to morph
    // into.
    uint16_t morphFlags = 0;
    std::vector<KeyHeader3ds> morphKeys;
    std::vector<std::string> morph;
    float morphSmooth = 24.0f;
};
struct CameraMotion3ds {
    std::string name, parent, targetParent;
    uint16_t flags1 = 0, flags2 = 0, targetFlags1 = 0, targetFlags2 = 0;
    Track3ds pos, fov, roll, target;
};
struct OmnilightMotion3ds {
    std::string name, parent;
    uint16_t flags1 = 0, flags2 = 0;
    Track3ds pos, color;
};
struct SpotlightMotion3ds {
    std::string name, parent, targetParent;
    uint16_t flags1 = 0, flags2 = 0, targetFlags1 = 0, targetFlags2 = 0;
    Track3ds pos, color, hotspot, falloff, roll, target;
};
uint32_t GetObjectNodeCount3ds(Database3ds* db);
uint32_t GetOmnilightNodeCount3ds(Database3ds* db);
uint32_t GetCameraNodeCount3ds(Database3ds* db);
void GetObjectMotionByIndex3ds(Database3ds* db, uint32_t index, ObjectMotion3ds*& motion);
void GetCameraMotionByIndex3ds(Database3ds* db, uint32_t index, CameraMotion3ds*& motion);
void GetOmnilightMotionByIndex3ds(Database3ds* db, uint32_t index, OmnilightMotion3ds*& motion);
void GetSpotlightMotionByIndex3ds(Database3ds* db, uint32_t index, SpotlightMotion3ds*& motion);
// A motion record (made with empty names, no flags and no keys when there is
// none) whose tracks of a count other than 0 hold that many cleared keys
// with the track's default value; a track of count 0 stays as it is.
void InitObjectMotion3ds(ObjectMotion3ds*& motion, uint32_t positions, uint32_t rotations, uint32_t scales,
                         uint32_t morphs, uint32_t hides);
void InitCameraMotion3ds(CameraMotion3ds*& motion, uint32_t positions, uint32_t fovs, uint32_t rolls, uint32_t targets);
void InitOmnilightMotion3ds(OmnilightMotion3ds*& motion, uint32_t positions, uint32_t colors);
void InitSpotlightMotion3ds(SpotlightMotion3ds*& motion, uint32_t positions, uint32_t colors, uint32_t hotspots,
                            uint32_t falloffs, uint32_t rolls, uint32_t targets);
// The keyframe segment (first and last frame); 0, 100 without KFSEG.
// A keyframe node (and its target node, or null) read into a motion record.
void ReadObjectMotion3ds(Chunk3ds* node, ObjectMotion3ds*& motion);
void ReadCameraMotion3ds(Chunk3ds* node, Chunk3ds* target, CameraMotion3ds*& motion);
void ReadOmnilightMotion3ds(Chunk3ds* node, OmnilightMotion3ds*& motion);
void ReadSpotlightMotion3ds(Chunk3ds* node, Chunk3ds* target, SpotlightMotion3ds*& motion);
void GetCameraNodeNameList3ds(Database3ds* db, NameList3ds& names);
void GetOmnilightNodeNameList3ds(Database3ds* db, NameList3ds& names);
void GetSpotlightNodeNameList3ds(Database3ds* db, NameList3ds& names);
void GetKfSegment3ds(Database3ds* db, uint32_t& first, uint32_t& last);

}  // namespace fbxsdk
