#include "fbxsdk/fileio/fbx/fbxwritescenestate.h"

#include "fbxsdk/scene/fbxlayer_internal.h"

#include <algorithm>

namespace fbxsdk {

namespace {

using Items = FbxLayerElementTemplate<FbxObject*>;

constexpr int kFirstTextureChannel = FbxLayerElement::eTextureDiffuse;
constexpr int kLastTextureChannel = FbxLayerElement::eTextureDisplacementVector;

Items* ElementAt(FbxGeometry* g, int layer, int channel) {
    if (layer >= g->GetLayerCount()) return nullptr;
    FbxLayer* l = g->GetLayer(layer);
    if (channel == 0) return l->GetMaterials();
    return l->GetTextures((FbxLayerElement::EType)channel);
}

FbxLayerElement::EType SlotType(int channel) {
    return channel == 0 ? FbxLayerElement::eMaterial : (FbxLayerElement::EType)channel;
}

FbxObject* OwnerOf(const FbxConnectionPoint* point) { return FbxProperty(point->GetData()).GetFbxObject(); }

// The links a write moves: those between a material or texture and anything.
bool Movable(const FbxConnectionPoint* a, const FbxConnectionPoint* b) {
    auto moves = [](const FbxConnectionPoint* p) {
        const FbxObject* o = OwnerOf(p);
        return o && (o->Is<FbxSurfaceMaterial>() || o->Is<FbxTexture>());
    };
    return moves(a) || moves(b);
}

std::vector<FbxConnectionPoint*> SrcsOf(const FbxConnectionPoint* p) {
    std::vector<FbxConnectionPoint*> out;
    for (int i = 0; i < p->GetSrcCount(); i++) out.push_back(p->GetSrc(i));
    return out;
}

std::vector<FbxConnectionPoint*> DstsOf(const FbxConnectionPoint* p) {
    std::vector<FbxConnectionPoint*> out;
    for (int i = 0; i < p->GetDstCount(); i++) out.push_back(p->GetDst(i));
    return out;
}

bool SameLinks(const std::vector<FbxConnectionPoint*>& now, const std::vector<FbxConnectionPoint*>& saved) {
    return now == saved;
}

// The first of the saved neighbours after `from` that is in the list now
// (null: the end of the list).
FbxConnectionPoint* NextPresent(const std::vector<FbxConnectionPoint*>& saved, size_t from,
                                const std::vector<FbxConnectionPoint*>& now) {
    for (size_t i = from; i < saved.size(); i++)
        if (std::find(now.begin(), now.end(), saved[i]) != now.end()) return saved[i];
    return nullptr;
}

}  // namespace

// The slots of a layer in a fixed order: the plain kinds, then the UV set
// and the texture element of each channel.
std::vector<FbxLayerElement*> FbxSceneWriteState::SlotsOf(const FbxLayer& layer) {
    std::vector<FbxLayerElement*> slots;
    for (int t = FbxLayerElement::eNormal; t <= FbxLayerElement::eVisibility; t++)
        slots.push_back(layer.GetLayerElementOfType((FbxLayerElement::EType)t));
    for (bool uv : {true, false})
        for (int c = kFirstTextureChannel; c <= kLastTextureChannel; c++)
            slots.push_back(layer.GetLayerElementOfType((FbxLayerElement::EType)c, uv));
    return slots;
}

void FbxSceneWriteState::SetSlots(FbxLayer& layer, const std::vector<FbxLayerElement*>& slots) {
    size_t i = 0;
    for (int t = FbxLayerElement::eNormal; t <= FbxLayerElement::eVisibility; t++)
        layer.SetLayerElementOfType(slots[i++], (FbxLayerElement::EType)t);
    for (bool uv : {true, false})
        for (int c = kFirstTextureChannel; c <= kLastTextureChannel; c++)
            layer.SetLayerElementOfType(slots[i++], (FbxLayerElement::EType)c, uv);
}

// Every slot gets its element back where that element is still held
// somewhere; elements the write made and no slot holds any more go, and so
// do the layers it added when they are left empty.
void FbxSceneWriteState::GiveBackLayout(const Layout& layout) {
    FbxGeometry* g = layout.geometry;
    std::set<FbxLayerElement*> held, saved;
    for (int l = 0; l < g->GetLayerCount(); l++)
        for (FbxLayerElement* e : SlotsOf(*g->GetLayer(l))) held.insert(e);
    for (const auto& slots : layout.layers) saved.insert(slots.begin(), slots.end());
    held.erase(nullptr);
    saved.erase(nullptr);
    int keep = (int)layout.layers.size();
    for (int l = 0; l < g->GetLayerCount(); l++) {
        std::vector<FbxLayerElement*> now = SlotsOf(*g->GetLayer(l));
        bool empty = true;
        for (size_t i = 0; i < now.size(); i++) {
            FbxLayerElement* was = l < (int)layout.layers.size() ? layout.layers[(size_t)l][i] : nullptr;
            // An element the write let go of is not given back; what took
            // its place stays.
            if (!was || held.count(was)) now[i] = was;
            empty = empty && !now[i];
        }
        SetSlots(*g->GetLayer(l), now);
        if (!empty) keep = std::max(keep, l + 1);
    }
    std::set<FbxLayerElement*> slotted;
    for (int l = 0; l < keep && l < g->GetLayerCount(); l++)
        for (FbxLayerElement* e : SlotsOf(*g->GetLayer(l))) slotted.insert(e);
    g->RemoveLayersFrom(keep);
    for (FbxLayerElement* e : held)
        if (!saved.count(e) && !slotted.count(e)) e->Release();
}

void FbxSceneWriteState::Take(FbxScene& scene) {
    mScene = &scene;
    mObjects.clear();
    mPoints.clear();
    mElements.clear();
    mHeld.clear();
    mLayouts.clear();
    auto keep_point = [&](FbxObject* o, FbxConnectionPoint* c) {
        Point p{o, c, {}, {}};
        for (int i = 0; i < c->GetSrcCount(); i++)
            p.srcs.push_back({c->GetSrc(i), c->GetSrcType(i), OwnerOf(c->GetSrc(i))});
        for (int i = 0; i < c->GetDstCount(); i++)
            p.dsts.push_back({c->GetDst(i), c->GetDstType(i), OwnerOf(c->GetDst(i))});
        mPoints.push_back(std::move(p));
    };
    auto keep = [&](FbxObject* o) {
        mObjects.insert(o);
        keep_point(o, o->RootProperty.GetConnectionPoint());
        // A material's channels hold its textures in an order of their own.
        if (o->Is<FbxSurfaceMaterial>())
            for (FbxProperty p = o->GetFirstProperty(); p.IsValid(); p = o->GetNextProperty(p))
                if (p.GetConnectionPoint()->GetSrcCount() > 0) keep_point(o, p.GetConnectionPoint());
    };
    keep(&scene);
    for (int i = 0; i < scene.GetSrcObjectCount(); i++) keep(scene.GetSrcObject(i));
    for (int i = 0; i < scene.GetSrcObjectCount<FbxGeometry>(); i++) {
        FbxGeometry* g = scene.GetSrcObject<FbxGeometry>(i);
        if (g->GetNodeCount() > 0) {
            Layout layout{g, {}};
            for (int l = 0; l < g->GetLayerCount(); l++) layout.layers.push_back(SlotsOf(*g->GetLayer(l)));
            mLayouts.push_back(std::move(layout));
        }
        for (int l = 0; l < g->GetLayerCount(); l++)
            for (int c = 0; c <= kLastTextureChannel; c = c == 0 ? kFirstTextureChannel : c + 1) {
                Items* e = ElementAt(g, l, c);
                if (!e) continue;
                if (g->GetNodeCount() == 0) {
                    mHeld.push_back({g, l, c, e});
                    g->GetLayer(l)->SetLayerElementOfType(nullptr, SlotType(c));
                    continue;
                }
                Element saved{g, l, c, e, e->GetReferenceMode(), {}, {}};
                // An empty material array, which stands for the node's
                // materials, is seen as it stands (without its owner it
                // mirrors nothing) and given back empty.
                bool mirrors = false;
                if (c == 0) {
                    e->SetOwner(nullptr, 0);
                    mirrors = e->GetDirectArray().GetCount() == 0;
                    e->SetOwner(g, 0);
                }
                for (int k = 0; !mirrors && k < e->GetDirectArray().GetCount(); k++)
                    saved.direct.push_back(e->GetDirectArray().GetAt(k));
                for (int k = 0; k < e->GetIndexArray().GetCount(); k++)
                    saved.indices.push_back(e->GetIndexArray().GetAt(k));
                mElements.push_back(std::move(saved));
            }
    }
}

const FbxSceneWriteState::Point* FbxSceneWriteState::Saved(const FbxConnectionPoint* point) const {
    for (const Point& p : mPoints)
        if (p.point == point) return &p;
    return nullptr;
}

// Puts the point's movable links on one side back in their saved places;
// answers whether that side is as it was afterwards.
bool FbxSceneWriteState::Relink(Point& p, bool sources) {
    const std::vector<Link>& links = sources ? p.srcs : p.dsts;
    std::vector<FbxConnectionPoint*> saved;
    for (const Link& l : links) saved.push_back(l.point);
    auto now = [&] { return sources ? SrcsOf(p.point) : DstsOf(p.point); };
    if (SameLinks(now(), saved)) return true;
    for (FbxConnectionPoint* other : now())
        if (std::find(saved.begin(), saved.end(), other) == saved.end()) {
            // A link the write added.
            if (sources)
                FbxConnectionPoint::DisconnectConnect(other, p.point);
            else
                FbxConnectionPoint::DisconnectConnect(p.point, other);
        }
    for (size_t i = links.size(); i-- > 0;) {
        FbxConnectionPoint* other = links[i].point;
        if (!Movable(p.point, other)) continue;
        if (sources)
            FbxConnectionPoint::DisconnectConnect(other, p.point);
        else
            FbxConnectionPoint::DisconnectConnect(p.point, other);
        FbxConnectionPoint* here = NextPresent(saved, i + 1, now());
        // The link's place at its other end, where that end was taken too.
        FbxConnectionPoint* there = nullptr;
        if (const Point* far = Saved(other)) {
            std::vector<FbxConnectionPoint*> far_saved;
            for (const Link& l : sources ? far->dsts : far->srcs) far_saved.push_back(l.point);
            const auto at = std::find(far_saved.begin(), far_saved.end(), p.point);
            if (at != far_saved.end())
                there = NextPresent(far_saved, (size_t)(at - far_saved.begin()) + 1,
                                    sources ? DstsOf(other) : SrcsOf(other));
        }
        if (sources)
            FbxConnectionPoint::ConnectAt(other, there, p.point, here, links[i].type);
        else
            FbxConnectionPoint::ConnectAt(p.point, here, other, there, links[i].type);
    }
    return SameLinks(now(), saved);
}

void FbxSceneWriteState::GiveBack() {
    if (!mScene) return;
    // Videos the write made for media files.
    std::vector<FbxVideo*> made;
    for (int i = 0; i < mScene->GetSrcObjectCount<FbxVideo>(); i++)
        if (!mObjects.count(mScene->GetSrcObject<FbxVideo>(i))) made.push_back(mScene->GetSrcObject<FbxVideo>(i));
    for (FbxVideo* video : made) {
        video->DisconnectAllDstObject();
        video->DisconnectAllSrcObject();
        video->Destroy();
    }
    std::set<const FbxObject*> present{mScene};
    for (int i = 0; i < mScene->GetSrcObjectCount(); i++) present.insert(mScene->GetSrcObject(i));
    for (const Layout& layout : mLayouts)
        if (present.count(layout.geometry)) GiveBackLayout(layout);
    for (Element& e : mElements) {
        // An element the write let go of is no longer there to give back.
        if (!present.count(e.geometry) || ElementAt(e.geometry, e.layer, e.channel) != e.element) continue;
        e.element->SetReferenceMode(e.mode);
        // In one write: a material array's node is relinked below anyway.
        FbxWriteLayerItems(e.element->GetDirectArray(), e.direct);
        auto& indices = e.element->GetIndexArray();
        indices.Clear();
        for (int k : e.indices) indices.Add(k);
    }
    for (const Held& h : mHeld)
        if (present.count(h.geometry) && h.layer < h.geometry->GetLayerCount())
            h.geometry->GetLayer(h.layer)->SetLayerElementOfType(h.element, SlotType(h.channel));
    // Objects the write let go of (replaced by others) are not relinked.
    std::vector<Point> points;
    auto gone = [&](const Link& l) { return mObjects.count(l.owner) && !present.count(l.owner); };
    for (Point& p : mPoints)
        if (present.count(p.object)) {
            std::erase_if(p.srcs, gone);
            std::erase_if(p.dsts, gone);
            points.push_back(std::move(p));
        }
    mPoints = std::move(points);
    // Relinking one point can move a link at the far end of another: go
    // over them again while that helps.
    for (int pass = 0; pass < 3; pass++) {
        bool settled = true;
        for (Point& p : mPoints) {
            settled = Relink(p, true) && settled;
            settled = Relink(p, false) && settled;
        }
        if (settled) break;
    }
    mScene = nullptr;
    mObjects.clear();
    mPoints.clear();
    mElements.clear();
    mHeld.clear();
    mLayouts.clear();
}

}  // namespace fbxsdk
