// The toolkit's database (the chunk tree with its object, material and node
// lists), the keyframe parent names and the record getters.
#include <cstring>
#include <type_traits>

#include "fbxsdk/fileio/3ds/3dsftk/ftk3ds.h"

namespace fbxsdk {

namespace {

Chunk3ds* Find(Chunk3ds* start, uint32_t tag) {
    Chunk3ds* out = nullptr;
    FindChunk3ds(start, tag, out);
    return out;
}

Chunk3ds* Child(Chunk3ds* parent, uint32_t tag) {
    Chunk3ds* out = nullptr;
    if (parent) FindNextChunk3ds(parent->children, tag, out);
    return out;
}

std::string StringOf(Chunk3ds* c) {
    ChunkData3ds* d = c ? ReadChunkData3ds(c) : nullptr;
    return d && !d->strings.empty() ? d->strings[0] : std::string();
}

std::string Cut(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

// Object, light, camera, node and instance names are kept whole (a file
// holds at most 63 characters of each): names cut to the format's old ten
// characters merge objects that differ further on and lose the parents the
// keyframe section names. A parent name "name.instance" holds two of them.
// Material names (with the material groups and box maps that name them) and
// map file names are kept whole for the same reason: today's writers put
// whole file names in the maps, which cut to the old twelve characters name
// no file, and materials cut to sixteen merge.
constexpr size_t kWholeParentName = 2 * 64;

bool IsNodeTag(uint32_t tag) { return tag >= AMBIENT_NODE_TAG && tag <= SPOTLIGHT_NODE_TAG; }

// Checks a getter's database: present, filled and of an accepted kind.
bool CheckDatabase(Database3ds* db, bool materials) {
    if (!db) {
        PushError3ds(ERR_INVALID_ARG);
        return false;
    }
    if (!db->top) {
        PushError3ds(ERR_INVALID_DATABASE);
        return false;
    }
    uint32_t t = db->top->tag;
    if (t == M3DMAGIC || t == CMAGIC || (materials && t == MLIBMAGIC)) return true;
    PushError3ds(ERR_WRONG_DATABASE);
    return false;
}

// The counts and the scene-wide records take a database of any of the three
// kinds: a material library has no objects, no nodes and no settings. A top
// chunk of another tag is no 3D Studio database.
bool CheckAnyDatabase(Database3ds* db) { return CheckDatabase(db, true); }

// ---------------------------------------------------------------------------
// Keyframe parent names

// One keyframe node of the hierarchy: its id, its parent's id and the name
// (with the instance of an object node) its children name as parent.
struct HierarchyEntry3ds {
    uint16_t id = 0xFFFF, parent = 0xFFFF;
    uint32_t tag = 0;
    std::string name, instance;
    bool hasInstance = false;
    Chunk3ds* node = nullptr;
};

// The table of one resolution; the toolkit reads one file at a time.
// The keyframe hierarchy of the database being read, each thread's own.
thread_local std::vector<HierarchyEntry3ds> g_hierarchy;

const uint32_t kResolvedTags[] = {TARGET_NODE_TAG, OBJECT_NODE_TAG,   CAMERA_NODE_TAG,
                                  LIGHT_NODE_TAG,  L_TARGET_NODE_TAG, SPOTLIGHT_NODE_TAG};

bool IsNodeTag3ds(uint32_t tag) {
    for (uint32_t t : kResolvedTags)
        if (t == tag) return true;
    return false;
}

uint16_t GetNodeId3ds(Chunk3ds* node) {
    Chunk3ds* id = Find(node, NODE_ID);
    if (!id) return 0xFFFF;
    ChunkData3ds* d = ReadChunkData3ds(id);
    uint16_t v = d && !d->numbers.empty() ? (uint16_t)(int)d->numbers[0] : 0xFFFF;
    ReleaseChunkData3ds(id);
    return v;
}

void ClearHierarchyTable3ds() { g_hierarchy.clear(); }

void FreeHierarchyTable3ds() { std::vector<HierarchyEntry3ds>().swap(g_hierarchy); }

HierarchyEntry3ds& NewHierarchyEntry3ds() {
    g_hierarchy.emplace_back();
    return g_hierarchy.back();
}

bool AddHierarchyEntry3ds(Chunk3ds* node) {
    Chunk3ds* hdr = Find(node, NODE_HDR);
    if (!hdr) {
        PushError3ds(ERR_INVALID_ARG);
        return false;
    }
    ChunkData3ds* d = ReadChunkData3ds(hdr);
    if (ErrorPending3ds() || !d) return false;
    HierarchyEntry3ds& e = NewHierarchyEntry3ds();
    e.name = d->strings.empty() ? "" : d->strings[0];
    e.parent = d->numbers.size() > 2 ? (uint16_t)(int)d->numbers[2] : 0xFFFF;
    ReleaseChunkData3ds(hdr);
    e.id = GetNodeId3ds(node);
    e.tag = node->tag;
    e.node = node;
    if (node->tag == OBJECT_NODE_TAG)
        if (Chunk3ds* inst = Find(node, INSTANCE_NAME)) {
            e.instance = StringOf(inst);
            e.hasInstance = true;
            ReleaseChunkData3ds(inst);
        }
    return !ErrorPending3ds();
}

// Without ids on every node the entries are numbered in file order.
void NumberHierarchyTable3ds() {
    bool renumber = false;
    for (auto& e : g_hierarchy) renumber |= e.id == 0xFFFF;
    if (renumber)
        for (size_t i = 0; i < g_hierarchy.size(); i++) g_hierarchy[i].id = (uint16_t)i;
}

HierarchyEntry3ds* FindHierarchyEntry3ds(uint16_t id) {
    for (auto& e : g_hierarchy)
        if (e.id == id) return &e;
    return nullptr;
}

bool BuildHierarchyTable3ds(Database3ds* db) {
    ClearHierarchyTable3ds();
    Chunk3ds* kf = Find(db->top, KFDATA);
    if (!kf) return false;
    for (Chunk3ds* n = kf->children; n; n = n->next)
        if (IsNodeTag3ds(n->tag) && !AddHierarchyEntry3ds(n)) return false;
    NumberHierarchyTable3ds();
    return true;
}

// The node header's PARENT_NAME gets the text, made when there is none.
void AddParentNameChunk3ds(Chunk3ds* hdr, const std::string& text) {
    if (Chunk3ds* pn = Find(hdr, PARENT_NAME)) {
        if (pn->data && !pn->data->strings.empty()) pn->data->strings[0] = Cut(text, 62);
        return;
    }
    Chunk3ds* c = nullptr;
    NewChunk3ds(c);
    if (!c) return;
    c->tag = PARENT_NAME;
    AllocChunkData3ds(c);
    if (c->data) c->data->strings.push_back(text);
    InsertChildChunk3ds(hdr, c);
}

void WriteParentNames3ds(Database3ds* db) {
    Chunk3ds* kf = Find(db->top, KFDATA);
    if (!kf) return;
    for (uint32_t tag : kResolvedTags) {
        for (Chunk3ds* n = kf->children; n; n = n->next) {
            if (n->tag != tag) continue;
            Chunk3ds* hdr = Find(n, NODE_HDR);
            if (!hdr) continue;
            // The node's own entry: its id is its NODE_ID, or its place in
            // the file when some node has none (assimp writes none; its
            // parents are those places).
            HierarchyEntry3ds* e = nullptr;
            for (auto& entry : g_hierarchy)
                if (entry.node == n) e = &entry;
            if (!e || e->parent == 0xFFFF) continue;
            HierarchyEntry3ds* p = FindHierarchyEntry3ds(e->parent);
            if (!p || p->name.empty()) continue;
            AddParentNameChunk3ds(hdr, p->hasInstance ? p->name + "." + p->instance : p->name);
        }
    }
}

void ResolveNodeNames3ds(Database3ds* db) {
    if (BuildHierarchyTable3ds(db)) WriteParentNames3ds(db);
    FreeHierarchyTable3ds();
}

std::string GetParentName3ds(Chunk3ds* chunk, size_t length) {
    Chunk3ds* pn = Find(chunk, PARENT_NAME);
    if (!pn || !pn->data || pn->data->strings.empty()) return "";
    const std::string& t = pn->data->strings[0];
    if (t.size() > length) PushError3ds(ERR_INVALID_DATA);
    return Cut(t, length - 1);
}

}  // namespace

// ---------------------------------------------------------------------------
// Database

void InitNameList3ds(NameList3ds& list, uint32_t count) { list.names.assign(count, std::string()); }

void AddToNameList3ds(NameList3ds& list, const std::string& text) { list.names.push_back(text); }

void ReleaseNameList3ds(NameList3ds& list) { std::vector<std::string>().swap(list.names); }

void InitChunkList3ds(ChunkList3ds& list, uint32_t count) { list.assign(count, ChunkListEntry3ds()); }

void ReleaseChunkList3ds(ChunkList3ds& list) { ChunkList3ds().swap(list); }

void InitDatabase3ds(Database3ds*& db) {
    if (!db && !(db = AllocCleared3ds<Database3ds>())) return;
    ReleaseChunk3ds(db->top);
    ReleaseChunkList3ds(db->objects);
    ReleaseChunkList3ds(db->materials);
    ReleaseChunkList3ds(db->nodes);
    db->objectsStale = db->materialsStale = db->nodesStale = true;
}

void CreateDatabase3ds(File3ds* file, Database3ds* db) {
    if (!file || !db) {
        PushError3ds(ERR_INVALID_ARG);
        return;
    }
    if (!(file->mode & 1)) return;
    ReleaseChunk3ds(db->top);
    NewChunk3ds(db->top);
    if (!db->top) return;
    ReadChunkHeaderAt3ds(file, 0, db->top);
    if (ErrorPending3ds()) {
        PushError3ds(ERR_CREATING_DATABASE);
        return;
    }
    uint32_t t = db->top->tag;
    if (t != M3DMAGIC && t != CMAGIC && t != MLIBMAGIC) return;
    // A file cut short fails where the tree reaches its end, each open
    // level recording that it stopped.
    ReadChildren3ds(db->top);
    if (!ErrorPending3ds()) ResolveNodeNames3ds(db);
    if (ErrorPending3ds()) PushError3ds(ERR_CREATING_DATABASE);
}

void ReleaseDatabase3ds(Database3ds*& db) {
    if (!db) return;
    ReleaseChunk3ds(db->top);
    Free3ds(db);
}

void UpdateNamedObjectList3ds(Database3ds* db) {
    if (!db || !db->objectsStale) return;
    InitChunkList3ds(db->objects, 0);
    Chunk3ds* mdata = Find(db->top, MDATA);
    Chunk3ds* first = mdata ? Find(mdata, NAMED_OBJECT) : nullptr;
    for (Chunk3ds* c = first; c; c = c->next) {
        if (c->tag != NAMED_OBJECT) continue;
        db->objects.push_back({StringOf(c), c});
        if (ErrorPending3ds()) return;
    }
    db->objectsStale = false;
}

void UpdateMaterialList3ds(Database3ds* db) {
    if (!db || !db->materialsStale) return;
    InitChunkList3ds(db->materials, 0);
    Chunk3ds* container = Find(db->top, MDATA);
    if (!container) container = Find(db->top, MLIBMAGIC);
    Chunk3ds* first = container ? Find(container, MAT_ENTRY) : nullptr;
    for (Chunk3ds* c = first; c; c = c->next) {
        if (c->tag != MAT_ENTRY) continue;
        Chunk3ds* name = Find(c, MAT_NAME);
        if (!name) {
            PushError3ds(ERR_INVALID_ARG);
            return;
        }
        db->materials.push_back({StringOf(name), c});
        if (ErrorPending3ds()) return;
    }
    db->materialsStale = false;
}

void UpdateNodeList3ds(Database3ds* db) {
    if (!db || !db->nodesStale) return;
    InitChunkList3ds(db->nodes, 0);
    Chunk3ds* kf = Find(db->top, KFDATA);
    for (Chunk3ds* n = kf ? kf->children : nullptr; n; n = n->next) {
        if (!IsNodeTag(n->tag)) continue;
        Chunk3ds* hdr = Child(n, NODE_HDR);
        if (!hdr) {
            db->nodes.push_back({});
            continue;
        }
        std::string name = StringOf(hdr);
        if (n->tag == OBJECT_NODE_TAG)
            if (Chunk3ds* inst = Child(n, INSTANCE_NAME)) name += "." + StringOf(inst);
        if (ErrorPending3ds()) return;
        db->nodes.push_back({name, n});
    }
    db->nodesStale = false;
}

Chunk3ds* GetMaterialChunkByIndex3ds(Database3ds* db, uint32_t index) {
    if (!CheckDatabase(db, true)) return nullptr;
    UpdateMaterialList3ds(db);
    return index < db->materials.size() ? db->materials[index].chunk : nullptr;
}

Chunk3ds* FindNodeChunk3ds(Database3ds* db, uint32_t n, uint32_t tag) {
    if (!CheckDatabase(db, false)) return nullptr;
    UpdateNodeList3ds(db);
    for (auto& e : db->nodes)
        if (e.chunk && e.chunk->tag == tag && n-- == 0) return e.chunk;
    return nullptr;
}

uint32_t CountNodes3ds(Database3ds* db, uint32_t tag) {
    if (!CheckAnyDatabase(db)) return 0;
    UpdateNodeList3ds(db);
    if (ErrorPending3ds()) return 0;
    uint32_t n = 0;
    for (auto& e : db->nodes) n += e.chunk && e.chunk->tag == tag;
    return n;
}

void GetNodeNameList3ds(Database3ds* db, uint32_t tag, NameList3ds& names) {
    InitNameList3ds(names, 0);
    if (!CheckAnyDatabase(db)) return;
    UpdateNodeList3ds(db);
    for (auto& e : db->nodes)
        if (e.chunk && e.chunk->tag == tag) AddToNameList3ds(names, e.name);
}

void FindNodeByName3ds(Database3ds* db, const char* name, uint32_t tag, Chunk3ds*& out) {
    if (!db || !name) {
        PushError3ds(ERR_INVALID_ARG);
        return;
    }
    out = nullptr;
    Chunk3ds* kf = Find(db->top, KFDATA);
    Chunk3ds* first = kf ? Find(kf, tag) : nullptr;
    for (Chunk3ds* c = first; c; c = c->next) {
        if (c->tag != tag) continue;
        Chunk3ds* hdr = Child(c, NODE_HDR);
        if (!hdr) continue;
        bool same = StringOf(hdr) == name;
        ReleaseChunkData3ds(hdr);
        if (same) {
            out = c;
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Mesh settings and background

void InitMeshSet3ds(MeshSet3ds*& set) {
    if (!set && !(set = AllocCleared3ds<MeshSet3ds>())) return;
    *set = MeshSet3ds();
}

namespace {
float FloatOf(Chunk3ds* c, float def, size_t i = 0) {
    ChunkData3ds* d = c ? ReadChunkData3ds(c) : nullptr;
    return d && d->numbers.size() > i ? (float)d->numbers[i] : def;
}

// A percentage below a chunk, as a fraction.
float PercentOf(Chunk3ds* parent, float def = 0) {
    if (!parent) return def;
    if (Chunk3ds* i = Find(parent, INT_PERCENTAGE)) return FloatOf(i, 0) / 100.0f;
    if (Chunk3ds* f = Find(parent, FLOAT_PERCENTAGE)) return FloatOf(f, 0);
    return def;
}
}  // namespace

float ReadPercentage3ds(Chunk3ds* chunk) { return PercentOf(chunk, 0); }

namespace {
Color3ds ColorChunk(Chunk3ds* c, float scale) {
    Color3ds out;
    out.r = FloatOf(c, 0, 0) * scale, out.g = FloatOf(c, 0, 1) * scale, out.b = FloatOf(c, 0, 2) * scale;
    return out;
}

// A scene colour (ambient light, solid background): the float colour found
// depth-first below the chunk, or, where 24-bit colours count, a 24-bit one
// in 256ths; a linear colour of the same kind overrides it.
Color3ds SceneColorOf(Chunk3ds* parent, Color3ds c, bool with24) {
    constexpr float kByte = 0.00390625f;
    if (Chunk3ds* f = Find(parent, COLOR_F))
        c = ColorChunk(f, 1);
    else if (Chunk3ds* k = with24 ? Find(parent, COLOR_24) : nullptr)
        c = ColorChunk(k, kByte);
    if (Chunk3ds* f = Find(parent, LIN_COLOR_F))
        c = ColorChunk(f, 1);
    else if (Chunk3ds* k = with24 ? Find(parent, LIN_COLOR_24) : nullptr)
        c = ColorChunk(k, kByte);
    return c;
}
}  // namespace

void GetMeshSet3ds(Database3ds* db, MeshSet3ds*& set) {
    if (!set) {
        PushError3ds(ERR_INVALID_ARG);
        return;
    }
    if (!CheckAnyDatabase(db)) return;
    Chunk3ds* mdata = Find(db->top, MDATA);
    if (!mdata) return;
    InitMeshSet3ds(set);
    Chunk3ds* work = nullptr;
    CopyChunk3ds(mdata, work);
    if (Chunk3ds* c = Child(work, MASTER_SCALE)) set->masterScale = FloatOf(c, 1);
    if (Chunk3ds* c = Child(work, LO_SHADOW_BIAS)) set->shadowBias = FloatOf(c, 1);
    if (Chunk3ds* c = Child(work, SHADOW_FILTER)) set->shadowFilter = FloatOf(c, 3);
    if (Chunk3ds* c = Child(work, RAY_BIAS)) set->rayBias = FloatOf(c, 1);
    if (Chunk3ds* c = Child(work, SHADOW_MAP_SIZE)) set->shadowSize = (int16_t)FloatOf(c, 512);
    if (Chunk3ds* c = Child(work, O_CONSTS); c && ReadChunkData3ds(c) && !c->data->points.empty())
        set->oconsts = c->data->points[0];
    if (Chunk3ds* c = Child(work, AMBIENT_LIGHT)) set->ambientLight = SceneColorOf(c, set->ambientLight, true);
    ReleaseChunk3ds(work);
}

void ReleaseMeshSet3ds(MeshSet3ds*& set) { Free3ds(set); }

void InitBackground3ds(Background3ds*& bg) {
    if (!bg && !(bg = AllocCleared3ds<Background3ds>())) return;
    *bg = Background3ds();
}

void GetBackground3ds(Database3ds* db, Background3ds*& bg) {
    if (!db || !bg) {
        PushError3ds(ERR_INVALID_ARG);
        return;
    }
    if (!CheckAnyDatabase(db)) return;
    Chunk3ds* mdata = Find(db->top, MDATA);
    if (!mdata) return;
    InitBackground3ds(bg);
    if (Chunk3ds* c = Find(mdata, BIT_MAP)) {
        bg->bitmapName = StringOf(c);
        bg->hasBitmap = true;
    }
    if (Chunk3ds* c = Find(mdata, SOLID_BGND)) bg->solidColor = SceneColorOf(c, Color3ds(), false);
    if (Chunk3ds* g = Find(mdata, V_GRADIENT)) {
        bg->gradientMidpoint = FloatOf(g, 0.5f);
        // Top, middle and bottom in the order of the colour chunks, the
        // linear ones overriding the others.
        for (uint32_t tag : {(uint32_t)COLOR_F, (uint32_t)LIN_COLOR_F}) {
            Chunk3ds* c = Find(g, tag);
            for (Color3ds* slot : {&bg->gradientTop, &bg->gradientMiddle, &bg->gradientBottom}) {
                if (!c) break;
                *slot = ColorChunk(c, 1);
                FindNextChunk3ds(c->next, tag, c);
            }
        }
    }
    if (Find(mdata, USE_BIT_MAP))
        bg->backgroundType = BITMAP_BGND_TYPE;
    else if (Find(mdata, USE_SOLID_BGND))
        bg->backgroundType = SOLID_BGND_TYPE;
    else if (Find(mdata, USE_V_GRADIENT))
        bg->backgroundType = GRADIENT_BGND_TYPE;
}

void ReleaseBackground3ds(Background3ds*& bg) { Free3ds(bg); }

// ---------------------------------------------------------------------------
// Materials

uint32_t GetMaterialCount3ds(Database3ds* db) {
    if (!CheckDatabase(db, true)) return 0;
    UpdateMaterialList3ds(db);
    return (uint32_t)db->materials.size();
}

void InitTextureMap3ds(TextureMap3ds& map) { map = TextureMap3ds(); }

void ReadTextureMap3ds(Chunk3ds* map, TextureMap3ds& t) {
    if (!map) return;
    for (Chunk3ds* child = map->children; child && !ErrorPending3ds(); child = child->next) {
        Chunk3ds* c = nullptr;
        CopyChunk3ds(child, c);
        if (!c) return;
        switch (c->tag) {
        case INT_PERCENTAGE: t.percent = FloatOf(c, 0) / 100.0f; break;
        case FLOAT_PERCENTAGE: t.percent = FloatOf(c, 0); break;
        case MAT_MAPNAME: t.name = StringOf(c); break;
        case MAT_MAP_TILING: {
            const uint32_t flags = (uint16_t)(int)FloatOf(c, 0);
            t.tiling = flags & 0x10 ? DECAL_MAP : flags & 0x01 ? BOTH_MAP : TILE_MAP;
            t.ignoreAlpha = flags & 0x100;
            t.filtering = flags & 0x20 ? 1 : 0;
            t.mirror = flags & 0x02;
            t.negative = flags & 0x08;
            t.tint = (flags & 0xC0) == 0xC0 ? RGB_ALPHA_TINT
                     : flags & 0x80         ? RGB_LUMA_TINT
                     : flags & 0x200        ? RGB_TINT
                     : flags & 0x40         ? ALPHA_TINT
                                            : NO_TINT;
            break;
        }
        case MAT_MAP_TEXBLUR: t.blur = FloatOf(c, 0); break;
        case MAT_MAP_COL1: t.tint1 = ColorChunk(c, 1.0f / 255.0f); break;
        case MAT_MAP_COL2: t.tint2 = ColorChunk(c, 1.0f / 255.0f); break;
        case MAT_MAP_RCOL: t.redTint = ColorChunk(c, 1.0f / 255.0f); break;
        case MAT_MAP_GCOL: t.greenTint = ColorChunk(c, 1.0f / 255.0f); break;
        case MAT_MAP_BCOL: t.blueTint = ColorChunk(c, 1.0f / 255.0f); break;
        case MAT_MAP_USCALE: t.uscale = FloatOf(c, 1); break;
        case MAT_MAP_VSCALE: t.vscale = FloatOf(c, 1); break;
        case MAT_MAP_UOFFSET: t.uoffset = FloatOf(c, 0); break;
        case MAT_MAP_VOFFSET: t.voffset = FloatOf(c, 0); break;
        case MAT_MAP_ANG: t.rotation = FloatOf(c, 0); break;
        default: break;
        }
        ReleaseChunk3ds(c);
    }
}

namespace {
// A material's sixteen map slots: the map chunk and the procedure-data chunk
// of each (0: none).
struct MapSlot3ds {
    uint32_t map, procedure;
    TextureMap3ds Material3ds::*slot;
};
const MapSlot3ds kMapSlots[] = {
    {MAT_TEXMAP, 0xA320, &Material3ds::texture},   {0xA33E, 0xA32A, &Material3ds::textureMask},
    {MAT_TEX2MAP, 0xA321, &Material3ds::texture2}, {0xA340, 0xA32C, &Material3ds::texture2Mask},
    {0xA210, 0xA322, &Material3ds::opacity},       {0xA342, 0xA32E, &Material3ds::opacityMask},
    {0xA230, 0xA324, &Material3ds::bump},          {0xA344, 0xA330, &Material3ds::bumpMask},
    {0xA204, 0xA325, &Material3ds::specularMap},   {0xA348, 0xA332, &Material3ds::specularMask},
    {0xA33C, 0xA326, &Material3ds::shininessMap},  {0xA346, 0xA334, &Material3ds::shininessMask},
    {0xA33D, 0xA328, &Material3ds::selfIllumMap},  {0xA34A, 0xA336, &Material3ds::selfIllumMask},
    {0xA220, 0, &Material3ds::reflection},         {0xA34C, 0xA338, &Material3ds::reflectionMask},
};
}  // namespace

void InitMaterial3ds(Material3ds*& mat) {
    if (!mat && !(mat = AllocCleared3ds<Material3ds>())) return;
    *mat = Material3ds();
    for (const MapSlot3ds& s : kMapSlots) InitTextureMap3ds(mat->*s.slot);
}

namespace {
// A material colour: the first 24-bit colour below the chunk (in 255ths),
// else the first float one, then overridden by a linear 24-bit one. False
// when the chunk holds neither of the first two.
bool MaterialColorOf(Chunk3ds* chunk, Color3ds& color) {
    constexpr float kByte = 1.0f / 255.0f;
    if (Chunk3ds* k = Find(chunk, COLOR_24))
        color = ColorChunk(k, kByte);
    else if (Chunk3ds* f = Find(chunk, COLOR_F))
        color = ColorChunk(f, 1);
    else
        return false;
    if (Chunk3ds* l = Find(chunk, LIN_COLOR_24)) color = ColorChunk(l, kByte);
    return true;
}

}  // namespace

void ReadMaterial3ds(Chunk3ds* entry, Material3ds*& mat) {
    if (!entry) {
        PushError3ds(ERR_INVALID_ARG);
        return;
    }
    if (entry->tag != MAT_ENTRY) {
        PushError3ds(ERR_INVALID_CHUNK);
        return;
    }
    InitMaterial3ds(mat);
    if (!mat) return;
    // Each child in file order, on a copy of it, so that a flag that
    // changes a value read before it (the transparency's fall-off
    // direction) applies to what was read so far.
    for (Chunk3ds* child = entry->children; child && !ErrorPending3ds(); child = child->next) {
        if ((child->tag & 0xFF00) == 0x8000) continue;
        Chunk3ds* c = nullptr;
        CopyChunk3ds(child, c);
        if (!c) return;
        switch (c->tag) {
        case MAT_NAME: mat->name = StringOf(c); break;
        case MAT_AMBIENT: MaterialColorOf(c, mat->ambient); break;
        case MAT_DIFFUSE:
            if (!MaterialColorOf(c, mat->diffuse)) PushError3ds(ERR_UNFOUND_CHUNK);
            break;
        case MAT_SPECULAR:
            if (!MaterialColorOf(c, mat->specular)) PushError3ds(ERR_UNFOUND_CHUNK);
            break;
        case MAT_SHININESS: mat->shininess = ReadPercentage3ds(c); break;
        case MAT_SHIN2PCT: mat->shinStrength = ReadPercentage3ds(c); break;
        case MAT_SHIN3PCT: break;
        case MAT_REFBLUR: mat->reflectBlur = ReadPercentage3ds(c); break;
        case MAT_TRANSPARENCY: mat->transparency = ReadPercentage3ds(c); break;
        case MAT_XPFALLIN: mat->transparency = -mat->transparency; break;
        case MAT_XPFALL: mat->transparencyFalloff = ReadPercentage3ds(c); break;
        case MAT_SELF_ILPCT: mat->selfIllumPct = ReadPercentage3ds(c); break;
        case MAT_WIRESIZE: mat->wireSize = FloatOf(c, 1); break;
        case MAT_SHADING: mat->shading = (int16_t)(int)FloatOf(c, 3); break;
        case MAT_WIRE: mat->shading = 0; break;
        case MAT_USE_REFBLUR: mat->useReflectBlur = true; break;
        case MAT_USE_XPFALL: mat->useFalloff = true; break;
        case MAT_TWO_SIDE: mat->twoSided = true; break;
        case MAT_SELF_ILLUM: mat->selfIllum = true; break;
        case MAT_ADDITIVE: mat->additive = true; break;
        case MAT_WIREABS: mat->wireAbsolute = true; break;
        case MAT_FACEMAP: mat->faceMap = true; break;
        case MAT_PHONGSOFT: mat->phongSoft = true; break;
        case MAT_ACUBIC:
            if (ChunkData3ds* d = ReadChunkData3ds(c); d && !d->shorts.empty() && d->longs.size() == 2) {
                const uint16_t flags = d->shorts[0];
                mat->autoCubic.inUse = true;
                mat->autoCubic.flags9 = (flags & 0x09) == 0x09;
                mat->autoCubic.flags11 = (flags & 0x11) == 0x11;
                mat->autoCubic.mapSize = d->longs[0];
                mat->autoCubic.nthFrame = d->longs[1];
            }
            break;
        default: {
            bool known = false;
            for (const MapSlot3ds& slot : kMapSlots) {
                if (c->tag == slot.map) {
                    ReadTextureMap3ds(c, mat->*slot.slot);
                    // The bump map's own percentage.
                    if (Chunk3ds* p = c->tag == 0xA230 ? Child(c, 0xA252) : nullptr)
                        (mat->*slot.slot).percent = FloatOf(p, 0) / 100.0f;
                    known = true;
                } else if (slot.procedure && c->tag == slot.procedure) {
                    // The slot takes the bytes over from the payload.
                    if (ChunkData3ds* d = ReadChunkData3ds(c)) (mat->*slot.slot).procedureData = std::move(d->bytes);
                    known = true;
                }
            }
            if (!known) PushError3ds(ERR_INVALID_CHUNK);
            break;
        }
        }
        ReleaseChunk3ds(c);
    }
}

void GetMaterialByIndex3ds(Database3ds* db, uint32_t index, Material3ds*& mat) {
    Chunk3ds* entry = GetMaterialChunkByIndex3ds(db, index);
    if (entry && !ErrorPending3ds()) ReadMaterial3ds(entry, mat);
}

void ReleaseMaterial3ds(Material3ds*& mat) { Free3ds(mat); }

// ---------------------------------------------------------------------------
// Named objects: meshes, lights, cameras

namespace {
// The n-th named object holding a chunk of the tag that passes the test.
template <typename Pred> Chunk3ds* NthObject(Database3ds* db, uint32_t n, uint32_t tag, Pred pred) {
    if (!CheckDatabase(db, false)) return nullptr;
    UpdateNamedObjectList3ds(db);
    for (auto& e : db->objects) {
        Chunk3ds* k = Find(e.chunk, tag);
        if (k && pred(k) && n-- == 0) return e.chunk;
    }
    return nullptr;
}

template <typename Pred> uint32_t CountObjects(Database3ds* db, uint32_t tag, Pred pred) {
    if (!CheckAnyDatabase(db)) return 0;
    UpdateNamedObjectList3ds(db);
    uint32_t n = 0;
    for (auto& e : db->objects) {
        Chunk3ds* k = Find(e.chunk, tag);
        n += k && pred(k);
    }
    return n;
}

auto kAny = [](Chunk3ds*) { return true; };
auto kSpot = [](Chunk3ds* light) { return Find(light, DL_SPOTLIGHT) != nullptr; };
auto kOmni = [](Chunk3ds* light) { return Find(light, DL_SPOTLIGHT) == nullptr; };
}  // namespace

void InitMesh3ds(Mesh3ds*& mesh, uint32_t vertexCount, uint32_t faceCount, uint32_t mask) {
    if (!mesh && !(mesh = AllocCleared3ds<Mesh3ds>())) return;
    *mesh = Mesh3ds();
    AllocMeshArrays3ds(mesh, vertexCount, faceCount, 0x01 | 0x04 | (mask & (0x02 | 0x10)));
}

void AllocMeshArrays3ds(Mesh3ds* mesh, uint32_t vertexCount, uint32_t faceCount, uint32_t mask) {
    if (!mesh) {
        PushError3ds(ERR_INVALID_ARG);
        return;
    }
    // resize() keeps what is there; new items take their defaults.
    if (mask & 0x01) mesh->vertices.resize(vertexCount);
    if (mask & 0x02) mesh->texVerts.resize(vertexCount);
    if (mask & 0x04) mesh->faces.resize(faceCount);
    if (mask & 0x10) mesh->smoothingGroups.resize(faceCount);
    ReleaseMeshArrays3ds(mesh, (vertexCount == 0 ? 0x03 : 0) | (faceCount == 0 ? 0x14 : 0));
}

void ReleaseMeshArrays3ds(Mesh3ds* mesh, uint32_t mask) {
    if (!mesh) {
        PushError3ds(ERR_INVALID_ARG);
        return;
    }
    auto release = [](auto& v) { std::vector<typename std::decay_t<decltype(v)>::value_type>().swap(v); };
    if (mask & 0x01) release(mesh->vertices);
    if (mask & 0x02) release(mesh->texVerts);
    if (mask & 0x04) release(mesh->faces);
    if (mask & 0x08) release(mesh->materialGroups);
    if (mask & 0x10) release(mesh->smoothingGroups);
}

void ReadMesh3ds(Chunk3ds* obj, Mesh3ds*& mesh) {
    if (!obj) {
        PushError3ds(ERR_INVALID_ARG);
        return;
    }
    if (!Child(obj, N_TRI_OBJECT)) {
        PushError3ds(ERR_WRONG_OBJECT);
        return;
    }
    InitMesh3ds(mesh, 0, 0, 0);
    if (!mesh) return;
    Chunk3ds* work = nullptr;
    CopyChunk3ds(obj, work);
    mesh->name = StringOf(work);
    // The object flags: each set by its chunk among the object's children.
    const std::pair<uint32_t, bool Mesh3ds::*> flags[] = {
        {OBJ_HIDDEN, &Mesh3ds::hidden}, {OBJ_VIS_LOFTER, &Mesh3ds::visibleInLofter},
        {OBJ_MATTE, &Mesh3ds::matte},   {OBJ_DOESNT_CAST, &Mesh3ds::noCastShadows},
        {OBJ_FAST, &Mesh3ds::fast},     {OBJ_DONT_RCVSHADOW, &Mesh3ds::noReceiveShadows},
        {OBJ_FROZEN, &Mesh3ds::frozen}, {OBJ_PROCEDURAL, &Mesh3ds::useProcedural}};
    for (const auto& [tag, field] : flags) mesh->*field = Child(work, tag) != nullptr;
    Chunk3ds* tri = Child(work, N_TRI_OBJECT);
    if (Chunk3ds* c = Child(tri, POINT_ARRAY); c && ReadChunkData3ds(c)) mesh->vertices = std::move(c->data->points);
    if (Chunk3ds* c = Child(tri, POINT_FLAG_ARRAY); c && ReadChunkData3ds(c))
        mesh->vertexFlags = std::move(c->data->shorts);
    if (Chunk3ds* c = Child(tri, PROC_DATA); c && ReadChunkData3ds(c)) mesh->proceduralData = std::move(c->data->bytes);
    if (Chunk3ds* c = Child(tri, PROC_NAME)) mesh->proceduralName = Cut(StringOf(c), 12);
    if (Chunk3ds* c = Child(tri, TEX_VERTS); c && ReadChunkData3ds(c)) mesh->texVerts = std::move(c->data->texverts);
    if (Chunk3ds* c = Child(tri, MESH_MATRIX); c && ReadChunkData3ds(c))
        for (size_t i = 0; i < 12 && i < c->data->numbers.size(); i++) mesh->meshMatrix[i] = (float)c->data->numbers[i];
    if (Chunk3ds* c = Child(tri, MESH_COLOR)) mesh->meshColor = (uint8_t)FloatOf(c, 0);
    if (Chunk3ds* c = Child(tri, MESH_TEXTURE_INFO); c && ReadChunkData3ds(c) && c->data->numbers.size() == 22) {
        const std::vector<double>& n = c->data->numbers;
        MeshTextureInfo3ds& info = mesh->mapInfo;
        mesh->useMapInfo = true;
        info.mapType = (uint16_t)n[0];
        info.tileX = (float)n[1], info.tileY = (float)n[2];
        info.iconPosition = {(float)n[3], (float)n[4], (float)n[5]};
        info.iconScaling = (float)n[6];
        for (int i = 0; i < 12; i++) info.matrix[i] = (float)n[7 + (size_t)i];
        info.planarWidth = (float)n[19], info.planarHeight = (float)n[20], info.cylinderHeight = (float)n[21];
    }
    if (Chunk3ds* faces = Child(tri, FACE_ARRAY); faces && ReadChunkData3ds(faces)) {
        mesh->faces = std::move(faces->data->faces);
        if (Chunk3ds* s = Child(faces, SMOOTH_GROUP); s && ReadChunkData3ds(s)) {
            mesh->smoothingGroups = std::move(s->data->longs);
            mesh->smoothingGroups.resize(mesh->faces.size(), 0);
        }
        for (Chunk3ds* g = faces->children; g && !ErrorPending3ds(); g = g->next) {
            if (g->tag != MSH_MAT_GROUP || !ReadChunkData3ds(g)) continue;
            MaterialGroup3ds group;
            group.name = g->data->strings.empty() ? "" : g->data->strings[0];
            group.faces = std::move(g->data->shorts);
            mesh->materialGroups.push_back(std::move(group));
        }
        if (Chunk3ds* box = Child(faces, MSH_BOXMAP); box && ReadChunkData3ds(box) && box->data->strings.size() == 6) {
            mesh->useBoxMap = true;
            for (size_t i = 0; i < 6; i++) mesh->boxMap[i] = box->data->strings[i];
        }
    }
    ReleaseChunk3ds(work);
}

uint32_t GetMeshCount3ds(Database3ds* db) {
    const uint32_t n = CountObjects(db, N_TRI_OBJECT, kAny);
    // An error the list's update met leaves no meshes to count.
    return ErrorPending3ds() ? 0 : n;
}

void GetMeshByIndex3ds(Database3ds* db, uint32_t index, Mesh3ds*& mesh) {
    Chunk3ds* obj = NthObject(db, index, N_TRI_OBJECT, kAny);
    if (obj && !ErrorPending3ds()) ReadMesh3ds(obj, mesh);
}

void ReleaseMesh3ds(Mesh3ds*& mesh) { Free3ds(mesh); }

uint32_t GetOmnilightCount3ds(Database3ds* db) { return CountObjects(db, N_DIRECT_LIGHT, kOmni); }
uint32_t GetSpotlightCount3ds(Database3ds* db) { return CountObjects(db, N_DIRECT_LIGHT, kSpot); }

void InitLight3ds(Light3ds*& light) {
    if (!light && !(light = AllocCleared3ds<Light3ds>())) return;
    *light = Light3ds();
}

void InitSpotlight3ds(Light3ds*& light) {
    InitLight3ds(light);
    light->spot = std::make_unique<Spotlight3ds>();
}

void ReadLight3ds(Chunk3ds* obj, Light3ds*& light) {
    Chunk3ds* light_chunk = Child(obj, N_DIRECT_LIGHT);
    if (!light_chunk) {
        PushError3ds(obj ? ERR_WRONG_OBJECT : ERR_INVALID_ARG);
        return;
    }
    if (Find(light_chunk, DL_SPOTLIGHT))
        InitSpotlight3ds(light);
    else
        InitLight3ds(light);
    if (!light) return;
    Chunk3ds* work = nullptr;
    CopyChunk3ds(obj, work);
    light->name = StringOf(work);
    Chunk3ds* dl = Child(work, N_DIRECT_LIGHT);
    if (ChunkData3ds* d = dl ? ReadChunkData3ds(dl) : nullptr; d && !d->points.empty()) light->pos = d->points[0];
    // The colour chunk that comes last in the file wins.
    for (Chunk3ds* c = dl ? dl->children : nullptr; c; c = c->next) {
        switch (c->tag) {
        case COLOR_F: light->color = ColorChunk(c, 1); break;
        case COLOR_24: light->color = ColorChunk(c, 1.0f / 255.0f); break;
        case DL_OFF: light->dloff = true; break;
        case DL_ATTENUATE: light->attenuate = true; break;
        case DL_EXCLUDE: AddToNameList3ds(light->excludes, StringOf(c)); break;
        case DL_INNER_RANGE: light->innerRange = FloatOf(c, 10); break;
        case DL_OUTER_RANGE: light->outerRange = FloatOf(c, 100); break;
        case DL_MULTIPLIER: light->multiplier = FloatOf(c, 1); break;
        default: break;
        }
    }
    if (Chunk3ds* s = Child(dl, DL_SPOTLIGHT)) {
        if (ChunkData3ds* d = ReadChunkData3ds(s); d && !d->points.empty() && d->numbers.size() >= 2) {
            light->spot->target = d->points[0];
            light->spot->hotspot = (float)d->numbers[0];
            light->spot->falloff = (float)d->numbers[1];
        }
        Spotlight3ds& spot = *light->spot;
        for (Chunk3ds* c = s->children; c; c = c->next) {
            switch (c->tag) {
            case DL_SPOT_ROLL: spot.roll = FloatOf(c, 0); break;
            case DL_SPOT_ASPECT: spot.aspect = FloatOf(c, 1); break;
            case DL_SHADOWED:
            case DL_LOCAL_SHADOW: spot.castShadows = true; break;
            case DL_RAYSHAD: spot.shadowType = 1; break;
            case DL_LOCAL_SHADOW2:
                if (ChunkData3ds* d = ReadChunkData3ds(c); d && d->numbers.size() == 3) {
                    spot.localShadow = true;
                    spot.shadowBias = (float)d->numbers[0];
                    spot.shadowFilter = (float)d->numbers[1];
                    spot.shadowMapSize = (int16_t)d->numbers[2];
                }
                break;
            case DL_RAY_BIAS: spot.rayBias = FloatOf(c, 1); break;
            case DL_SPOT_RECTANGULAR: spot.rectangular = 1; break;
            case DL_SEE_CONE: spot.seeCone = true; break;
            case DL_SPOT_OVERSHOOT: spot.overshoot = true; break;
            case DL_SPOT_PROJECTOR:
                spot.projector = true;
                spot.projectorName = StringOf(c);
                break;
            default: break;
            }
        }
    }
    ReleaseChunk3ds(work);
}

void GetOmnilightByIndex3ds(Database3ds* db, uint32_t index, Light3ds*& light) {
    Chunk3ds* obj = NthObject(db, index, N_DIRECT_LIGHT, kOmni);
    if (obj && !ErrorPending3ds()) ReadLight3ds(obj, light);
}

void GetSpotlightByIndex3ds(Database3ds* db, uint32_t index, Light3ds*& light) {
    Chunk3ds* obj = NthObject(db, index, N_DIRECT_LIGHT, kSpot);
    if (obj && !ErrorPending3ds()) ReadLight3ds(obj, light);
}

void ReleaseLight3ds(Light3ds*& light) { Free3ds(light); }

uint32_t GetCameraCount3ds(Database3ds* db) { return CountObjects(db, N_CAMERA, kAny); }

void GetCameraByIndex3ds(Database3ds* db, uint32_t index, Camera3ds*& camera) {
    // Any kind of database: a material library has no camera.
    if (!CheckAnyDatabase(db)) return;
    UpdateNamedObjectList3ds(db);
    Chunk3ds* obj = nullptr;
    for (auto& e : db->objects)
        if (Find(e.chunk, N_CAMERA) && index-- == 0) {
            obj = e.chunk;
            break;
        }
    if (obj && !ErrorPending3ds()) ReadCamera3ds(obj, camera);
}

void InitCamera3ds(Camera3ds*& camera) {
    if (!camera && !(camera = AllocCleared3ds<Camera3ds>())) return;
    *camera = Camera3ds();
}

void ReadCamera3ds(Chunk3ds* obj, Camera3ds*& camera) {
    if (!obj) {
        PushError3ds(ERR_INVALID_ARG);
        return;
    }
    if (obj->tag != NAMED_OBJECT || !Child(obj, N_CAMERA)) {
        PushError3ds(ERR_WRONG_OBJECT);
        return;
    }
    InitCamera3ds(camera);
    if (!camera) return;
    Chunk3ds* work = nullptr;
    CopyChunk3ds(obj, work);
    camera->name = StringOf(work);
    Chunk3ds* cam = Child(work, N_CAMERA);
    if (ChunkData3ds* d = cam ? ReadChunkData3ds(cam) : nullptr; d && d->points.size() == 2) {
        camera->position = d->points[0];
        camera->target = d->points[1];
        camera->roll = (float)d->numbers[0];
        float lens = (float)d->numbers[1];
        camera->fov = lens > 0 ? 2400.0f / lens : 45.0f;
    }
    camera->showCone = Child(cam, CAM_SEE_CONE) != nullptr;
    if (Chunk3ds* r = Child(cam, CAM_RANGES)) {
        camera->nearRange = FloatOf(r, 0, 0);
        camera->farRange = FloatOf(r, 0, 1);
    }
    ReleaseChunk3ds(work);
}

void ReleaseCamera3ds(Camera3ds*& camera) { Free3ds(camera); }

// ---------------------------------------------------------------------------
// Keyframe motion

uint32_t GetObjectNodeCount3ds(Database3ds* db) { return CountNodes3ds(db, OBJECT_NODE_TAG); }
uint32_t GetOmnilightNodeCount3ds(Database3ds* db) { return CountNodes3ds(db, LIGHT_NODE_TAG); }
uint32_t GetCameraNodeCount3ds(Database3ds* db) { return CountNodes3ds(db, CAMERA_NODE_TAG); }

namespace {
void ReadTrack(Chunk3ds* node, uint32_t tag, Track3ds& track, int width) {
    track = Track3ds();
    track.width = width;
    Chunk3ds* c = Child(node, tag);
    ChunkData3ds* d = c ? ReadChunkData3ds(c) : nullptr;
    if (!d) return;
    track.flags = d->track.flags;
    track.keys = std::move(d->track.keys);
    track.values = std::move(d->track.values);
    track.values.resize(track.keys.size() * (size_t)width, 0.0f);
}

void ReadHeader(Chunk3ds* node, std::string& name, std::string& parent, uint16_t& f1, uint16_t& f2) {
    Chunk3ds* hdr = Child(node, NODE_HDR);
    if (ChunkData3ds* d = hdr ? ReadChunkData3ds(hdr) : nullptr; d && d->numbers.size() >= 3) {
        name = d->strings.empty() ? "" : d->strings[0];
        f1 = (uint16_t)d->numbers[0];
        f2 = (uint16_t)d->numbers[1];
    }
    if (hdr) parent = GetParentName3ds(hdr, kWholeParentName);
}

// The target node of a camera or spot light node: the node of the target tag
// with the same name.
Chunk3ds* TargetOf(Database3ds* db, Chunk3ds* node, uint32_t tag) {
    std::string name = StringOf(Child(node, NODE_HDR));
    Chunk3ds* out = nullptr;
    FindNodeByName3ds(db, name.c_str(), tag, out);
    return out;
}

// A working copy of a keyframe node with its header read into the motion;
// the caller releases it.
template <class Motion> Chunk3ds* ReadNode(Chunk3ds* node, Motion& motion) {
    Chunk3ds* work = nullptr;
    CopyChunk3ds(node, work);
    ReadHeader(work, motion.name, motion.parent, motion.flags1, motion.flags2);
    return work;
}

// The header and position track of a camera's or spot light's target node.
template <class Motion> void ReadTargetNode(Chunk3ds* target, Motion& motion) {
    if (!target) return;
    Chunk3ds* work = nullptr;
    CopyChunk3ds(target, work);
    std::string name;
    ReadHeader(work, name, motion.targetParent, motion.targetFlags1, motion.targetFlags2);
    ReadTrack(work, POS_TRACK_TAG, motion.target, 3);
    ReleaseChunk3ds(work);
}

Chunk3ds* NodeOrError(Database3ds* db, uint32_t index, uint32_t tag) {
    Chunk3ds* n = FindNodeChunk3ds(db, index, tag);
    if (!n && !ErrorPending3ds()) PushError3ds(ERR_INVALID_ARG);
    return n;
}
}  // namespace

namespace {
// A track sized to count cleared keys holding the default value (none for
// a track without values); a count of 0 leaves the track as it is.
void SizeTrack(Track3ds& track, uint32_t count, std::initializer_list<float> value) {
    if (count == 0) return;
    track.flags = 0;
    track.keys.assign(count, KeyHeader3ds{});
    track.width = (int)value.size();
    track.values.clear();
    track.values.reserve((size_t)count * value.size());
    for (uint32_t i = 0; i < count; i++) track.values.insert(track.values.end(), value);
}
// The record, made with its defaults when there is none yet.
template <class M> bool Made(M*& motion) { return motion || (motion = AllocCleared3ds<M>()); }
}  // namespace

void InitObjectMotion3ds(ObjectMotion3ds*& motion, uint32_t positions, uint32_t rotations, uint32_t scales,
                         uint32_t morphs, uint32_t hides) {
    if (!Made(motion)) return;
    SizeTrack(motion->pos, positions, {0, 0, 0});
    SizeTrack(motion->rot, rotations, {0, 0, 0, 1});
    SizeTrack(motion->scale, scales, {1, 1, 1});
    if (morphs != 0) {
        motion->morphFlags = 0;
        motion->morphKeys.assign(morphs, KeyHeader3ds{});
        motion->morph.assign(morphs, " ");
    }
    SizeTrack(motion->hide, hides, {});
}
void InitCameraMotion3ds(CameraMotion3ds*& motion, uint32_t positions, uint32_t fovs, uint32_t rolls,
                         uint32_t targets) {
    if (!Made(motion)) return;
    SizeTrack(motion->pos, positions, {0, 0, 0});
    SizeTrack(motion->fov, fovs, {60});
    SizeTrack(motion->roll, rolls, {0});
    SizeTrack(motion->target, targets, {0, 0, 0});
}
void InitOmnilightMotion3ds(OmnilightMotion3ds*& motion, uint32_t positions, uint32_t colors) {
    if (!Made(motion)) return;
    SizeTrack(motion->pos, positions, {0, 0, 0});
    SizeTrack(motion->color, colors, {1, 1, 1});
}
void InitSpotlightMotion3ds(SpotlightMotion3ds*& motion, uint32_t positions, uint32_t colors, uint32_t hotspots,
                            uint32_t falloffs, uint32_t rolls, uint32_t targets) {
    if (!Made(motion)) return;
    SizeTrack(motion->pos, positions, {0, 0, 0});
    SizeTrack(motion->color, colors, {0, 0, 0});
    SizeTrack(motion->hotspot, hotspots, {90});
    SizeTrack(motion->falloff, falloffs, {90});
    SizeTrack(motion->roll, rolls, {0});
    SizeTrack(motion->target, targets, {0, 0, 0});
}

void ReadObjectMotion3ds(Chunk3ds* node, ObjectMotion3ds*& motion) {
    // Everything the node lacks reads as absent (no smoothing without its
    // chunk), whatever the record held.
    if (!Made(motion)) return;
    *motion = ObjectMotion3ds();
    motion->morphSmooth = 0;
    Chunk3ds* work = ReadNode(node, *motion);
    if (Chunk3ds* c = Child(work, PIVOT); c && ReadChunkData3ds(c) && !c->data->points.empty())
        motion->pivot = c->data->points[0];
    if (Chunk3ds* c = Child(work, INSTANCE_NAME)) motion->instance = StringOf(c);
    if (Chunk3ds* c = Child(work, BOUNDBOX); c && ReadChunkData3ds(c) && c->data->points.size() == 2) {
        motion->boundMin = c->data->points[0];
        motion->boundMax = c->data->points[1];
    }
    if (Chunk3ds* c = Child(work, MORPH_SMOOTH)) motion->morphSmooth = FloatOf(c, 0);
    ReadTrack(work, POS_TRACK_TAG, motion->pos, 3);
    ReadTrack(work, ROT_TRACK_TAG, motion->rot, 4);
    ReadTrack(work, SCL_TRACK_TAG, motion->scale, 3);
    ReadTrack(work, HIDE_TRACK_TAG, motion->hide, 0);
    if (Chunk3ds* c = Child(work, MORPH_TRACK_TAG); c && ReadChunkData3ds(c)) {
        motion->morphFlags = c->data->track.flags;
        motion->morphKeys = c->data->track.keys;
        motion->morph = c->data->strings;
    }
    ReleaseChunk3ds(work);
}

void ReadCameraMotion3ds(Chunk3ds* node, Chunk3ds* target, CameraMotion3ds*& motion) {
    if (!Made(motion)) return;
    *motion = CameraMotion3ds();
    Chunk3ds* work = ReadNode(node, *motion);
    ReadTrack(work, POS_TRACK_TAG, motion->pos, 3);
    ReadTrack(work, FOV_TRACK_TAG, motion->fov, 1);
    ReadTrack(work, ROLL_TRACK_TAG, motion->roll, 1);
    ReleaseChunk3ds(work);
    ReadTargetNode(target, *motion);
}

void ReadOmnilightMotion3ds(Chunk3ds* node, OmnilightMotion3ds*& motion) {
    if (!Made(motion)) return;
    *motion = OmnilightMotion3ds();
    Chunk3ds* work = ReadNode(node, *motion);
    ReadTrack(work, POS_TRACK_TAG, motion->pos, 3);
    ReadTrack(work, COL_TRACK_TAG, motion->color, 3);
    ReleaseChunk3ds(work);
}

void ReadSpotlightMotion3ds(Chunk3ds* node, Chunk3ds* target, SpotlightMotion3ds*& motion) {
    if (!Made(motion)) return;
    *motion = SpotlightMotion3ds();
    Chunk3ds* work = ReadNode(node, *motion);
    ReadTrack(work, POS_TRACK_TAG, motion->pos, 3);
    ReadTrack(work, COL_TRACK_TAG, motion->color, 3);
    ReadTrack(work, HOT_TRACK_TAG, motion->hotspot, 1);
    ReadTrack(work, FALL_TRACK_TAG, motion->falloff, 1);
    ReadTrack(work, ROLL_TRACK_TAG, motion->roll, 1);
    ReleaseChunk3ds(work);
    ReadTargetNode(target, *motion);
}

void GetObjectMotionByIndex3ds(Database3ds* db, uint32_t index, ObjectMotion3ds*& motion) {
    if (Chunk3ds* node = NodeOrError(db, index, OBJECT_NODE_TAG)) ReadObjectMotion3ds(node, motion);
}

void GetCameraMotionByIndex3ds(Database3ds* db, uint32_t index, CameraMotion3ds*& motion) {
    if (Chunk3ds* node = NodeOrError(db, index, CAMERA_NODE_TAG))
        ReadCameraMotion3ds(node, TargetOf(db, node, TARGET_NODE_TAG), motion);
}

void GetOmnilightMotionByIndex3ds(Database3ds* db, uint32_t index, OmnilightMotion3ds*& motion) {
    if (Chunk3ds* node = NodeOrError(db, index, LIGHT_NODE_TAG)) ReadOmnilightMotion3ds(node, motion);
}

void GetSpotlightMotionByIndex3ds(Database3ds* db, uint32_t index, SpotlightMotion3ds*& motion) {
    if (Chunk3ds* node = NodeOrError(db, index, SPOTLIGHT_NODE_TAG))
        ReadSpotlightMotion3ds(node, TargetOf(db, node, L_TARGET_NODE_TAG), motion);
}

void GetCameraNodeNameList3ds(Database3ds* db, NameList3ds& names) { GetNodeNameList3ds(db, CAMERA_NODE_TAG, names); }
void GetOmnilightNodeNameList3ds(Database3ds* db, NameList3ds& names) { GetNodeNameList3ds(db, LIGHT_NODE_TAG, names); }
void GetSpotlightNodeNameList3ds(Database3ds* db, NameList3ds& names) {
    GetNodeNameList3ds(db, SPOTLIGHT_NODE_TAG, names);
}

void GetKfSegment3ds(Database3ds* db, uint32_t& first, uint32_t& last) {
    first = 0;
    last = 100;
    if (!db || !db->top) return;
    Chunk3ds* kf = Find(db->top, KFDATA);
    Chunk3ds* seg = kf ? Child(kf, KFSEG) : nullptr;
    if (ChunkData3ds* d = seg ? ReadChunkData3ds(seg) : nullptr; d && d->numbers.size() == 2) {
        first = (uint32_t)d->numbers[0];
        last = (uint32_t)d->numbers[1];
    }
}

}  // namespace fbxsdk
