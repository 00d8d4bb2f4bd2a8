#include "fbxsdk/utils/fbxtriangulator.h"

#include <algorithm>
#include <cmath>

namespace fbxsdk {

namespace {
std::pair<int, int> Undirected(int a, int b) { return {std::min(a, b), std::max(a, b)}; }
// Legalisation and constraint recovery recurse; past this depth the
// geometry is degenerate enough that giving up beats looping.
constexpr int kMaxDepth = 4096;
}  // namespace

void FbxConstrainedTriangulator::Reset() {
    pts_.clear();
    mesh_ = std::make_unique<FbxHalfEdgeMesh>();
    vertex_.clear();
    index_.clear();
    constrained_.clear();
    last_ = nullptr;
    n_ = 0;
    missed_ = 0;
    counter_clockwise_ = true;
}

double FbxConstrainedTriangulator::Orient(int a, int b, int c) const {
    const FbxVector2 &A = pts_[a], &B = pts_[b], &C = pts_[c];
    return (B[0] - A[0]) * (C[1] - A[1]) - (B[1] - A[1]) * (C[0] - A[0]);
}

bool FbxConstrainedTriangulator::InCircle(int a, int b, int c, int d, bool on_counts) const {
    // d inside the circle through a, b, c, wound as the mesh is (or on it,
    // when that counts).
    const double ax = pts_[a][0] - pts_[d][0], ay = pts_[a][1] - pts_[d][1];
    const double bx = pts_[b][0] - pts_[d][0], by = pts_[b][1] - pts_[d][1];
    const double cx = pts_[c][0] - pts_[d][0], cy = pts_[c][1] - pts_[d][1];
    double det = (ax * ax + ay * ay) * (bx * cy - by * cx) + (bx * bx + by * by) * (cx * ay - cy * ax) +
                 (cx * cx + cy * cy) * (ax * by - ay * bx);
    if (!counter_clockwise_) det = -det;
    return on_counts ? det >= 0 : det > 0;
}

FbxHalfEdge* FbxConstrainedTriangulator::HalfEdge(int a, int b) const {
    return mesh_->FindHalfEdge(vertex_[a], vertex_[b]);
}

bool FbxConstrainedTriangulator::Legalize(FbxHalfEdge* e, int p, int depth) {
    // An edge that an earlier flip of this insertion turned away from p has
    // been seen to already.
    if (!e || Index(e->previous->origin) != p) return true;
    if (depth > kMaxDepth) return false;
    FbxHalfEdge* t = e->twin;
    if (!t) return true;
    const int a = Index(e->origin), b = Index(e->next->origin), d = Index(t->previous->origin);
    // A clockwise mesh is the mirror image: the two opposite vertices swap.
    const bool flip = counter_clockwise_ ? NeedsFlip(a, b, p, d) : NeedsFlip(a, b, d, p);
    if (!flip) return true;
    // The two opposite vertices joined already: the points are degenerate
    // enough that the triangulation cannot be trusted.
    if (!mesh_->FlipEdge(e)) return false;
    // e's face is now (p, d, b) and its twin's (d, p, a): their edges facing
    // p are d->b and a->d; the second one's answer stands.
    FbxHalfEdge* db = e->next;
    FbxHalfEdge* ad = t->previous;
    Legalize(db, p, depth + 1);
    return Legalize(ad, p, depth + 1);
}

int FbxConstrainedTriangulator::SideOfSegment(int a, int b, int p) const {
    // Computed from the lexicographically larger end, so that a-b and b-a
    // give mirrored answers from the same arithmetic: 1 left of a->b, 2 right.
    const FbxVector2 &A = pts_[a], &B = pts_[b], &P = pts_[p];
    const bool a_larger = A[0] > B[0] || (A[0] == B[0] && A[1] > B[1]);
    if (a_larger) {
        const double d = (P[0] - A[0]) * (B[1] - A[1]) - (B[0] - A[0]) * (P[1] - A[1]);
        return d > 0 ? 2 : d < 0 ? 1 : 0;
    }
    const double d = (P[0] - B[0]) * (A[1] - B[1]) - (A[0] - B[0]) * (P[1] - B[1]);
    return d > 0 ? 1 : d < 0 ? 2 : 0;
}

bool FbxConstrainedTriangulator::NeedsFlip(int a, int b, int p, int d) const {
    // The edge goes when the angles facing it, at p and at d, add up to more
    // than a half turn: the dot products give their cosines, the cross
    // products their sines, and sin(p + d) < 0 decides the mixed cases.
    const FbxVector2 &A = pts_[a], &B = pts_[b], &C = pts_[p], &D = pts_[d];
    const double g = (B[0] - C[0]) * (A[0] - C[0]) + (B[1] - C[1]) * (A[1] - C[1]);
    const double h = (B[0] - D[0]) * (A[0] - D[0]) + (B[1] - D[1]) * (A[1] - D[1]);
    if (g >= 0 && h >= 0) return false;
    if (g < 0 && h < 0) return true;
    const double sin_d = (A[1] - D[1]) * (B[0] - D[0]) - (B[1] - D[1]) * (A[0] - D[0]);
    const double sin_c = (B[1] - C[1]) * (A[0] - C[0]) - (A[1] - C[1]) * (B[0] - C[0]);
    return sin_d * g + sin_c * h < 0;
}

FbxConstrainedTriangulator::Place FbxConstrainedTriangulator::ClassifyInTriangle(const FbxHalfEdgeFace* f, int p,
                                                                                 FbxHalfEdge** beyond) const {
    FbxHalfEdge* e = f->first;
    int on = 0;
    for (int i = 0; i < 3; i++, e = e->next) {
        const int side = SideOfSegment(Index(e->origin), Index(e->next->origin), p);
        if (side == OutsideSide()) {
            if (beyond) *beyond = e;
            return Place::Outside;
        }
        if (side == 0) on++;
    }
    return on == 3 ? Place::Flat : Place::Inside;
}

FbxHalfEdgeFace* FbxConstrainedTriangulator::LocatePoint(int p) const {
    // Walk from the face of the last inserted vertex towards the point,
    // stepping across the edge the point lies beyond.
    FbxHalfEdgeFace* f = last_ ? last_->face : nullptr;
    if (!f) f = mesh_->GetFirstFace();
    const int limit = mesh_->GetFaceCount();
    for (int steps = 0; f && steps <= limit; steps++) {
        FbxHalfEdge* beyond = nullptr;
        const Place place = ClassifyInTriangle(f, p, &beyond);
        if (place == Place::Inside) return f;
        if (place == Place::Flat || !beyond->twin) break;  // a flat triangle tells nothing: search
        f = beyond->twin->face;
    }
    for (f = mesh_->GetFirstFace(); f; f = f->list_next)
        if (ClassifyInTriangle(f, p) == Place::Inside) return f;
    return nullptr;
}

bool FbxConstrainedTriangulator::InsertPoint(int p) {
    // The triangle holding the point splits in three around it. A point on
    // an edge leaves a flat triangle on that edge, and a point on a vertex
    // two, until legalisation flips them away (or, for a repeated point,
    // keeps them: they have no area).
    FbxHalfEdgeFace* f = LocatePoint(p);
    if (!f) return false;
    FbxHalfEdgeVertex* v = mesh_->InsertVertex(f, pts_[p][0], pts_[p][1], 0);
    if (!v) return false;
    vertex_[p] = v;
    index_[v] = p;
    // The walk to the next point starts beside this one, from the first
    // edge its insertion made: its legalisation flips only edges facing it,
    // so that edge stays where it is (the vertex's own outgoing edge moves
    // to the flipped ones).
    last_ = v->outgoing;
    // The edges facing the new point, legalised outwards; the last one's
    // answer stands for the point.
    std::vector<FbxHalfEdge*> leaving;
    for (FbxHalfEdgeVertexIterator it(v); it.Current(); it.Next()) leaving.push_back(it.Current());
    bool ok = true;
    for (FbxHalfEdge* h : leaving) ok = Legalize(h->next, p, 0);
    return ok;
}

bool FbxConstrainedTriangulator::SegmentsCross(int a, int b, int c, int d) const {
    // Boxes apart, no crossing; then where the two lines meet, within the
    // tolerance along both segments (touching ends count), whatever their
    // scale.
    constexpr double kTolerance = 1e-6;
    const FbxVector2 &A = pts_[a], &B = pts_[b], &C = pts_[c], &D = pts_[d];
    for (int k = 0; k < 2; k++)
        if (std::max(A[k], B[k]) < std::min(C[k], D[k]) || std::max(C[k], D[k]) < std::min(A[k], B[k])) return false;
    const double rx = B[0] - A[0], ry = B[1] - A[1], sx = D[0] - C[0], sy = D[1] - C[1];
    const double denominator = rx * sy - ry * sx;
    if (denominator == 0) return false;  // parallel
    const double qx = C[0] - A[0], qy = C[1] - A[1];
    const double t = (qx * sy - qy * sx) / denominator, u = (qx * ry - qy * rx) / denominator;
    return t >= -kTolerance && t <= 1 + kTolerance && u >= -kTolerance && u <= 1 + kTolerance;
}

std::vector<FbxHalfEdge*> FbxConstrainedTriangulator::CollectVertexFan(int a) const {
    // Around a, each next half-edge the twin of the previous one's
    // predecessor; empty unless the fan closes through triangles only.
    std::vector<FbxHalfEdge*> fan;
    FbxHalfEdge* first = vertex_[a] ? vertex_[a]->outgoing : nullptr;
    FbxHalfEdge* h = first;
    const int limit = mesh_->GetHalfEdgeCount();
    while (h) {
        if (FbxHalfEdgeMesh::GetFaceEdgeCount(h->face) != 3 || (int)fan.size() > limit) return {};
        fan.push_back(h);
        h = h->previous->twin;
        if (h == first) return fan;
    }
    return {};
}

bool FbxConstrainedTriangulator::RetriangulateCavity(FbxHalfEdge* base, int depth) {
    // The face of a->b, every vertex beyond the edge on that side:
    // the vertex whose circle with a-b holds no other one makes the triangle
    // on a-b, and the pieces cut off on either side are done the same way.
    if (!base || depth > kMaxDepth) return false;
    FbxHalfEdgeFace* face = base->face;
    if (FbxHalfEdgeMesh::GetFaceEdgeCount(face) == 3) return true;
    const int a = Index(base->origin), b = Index(base->next->origin);
    FbxHalfEdge* best = base->next->next;
    for (FbxHalfEdge* h = best->next; h != base; h = h->next)
        if (InCircle(a, b, Index(best->origin), Index(h->origin), true)) best = h;
    const int c = Index(best->origin);
    FbxHalfEdge* pieces[2] = {nullptr, nullptr};
    if (best != base->next->next) {
        FbxHalfEdge* bc = mesh_->SplitFace(face, vertex_[b], vertex_[c]);
        if (!bc) return false;
        pieces[0] = bc->twin;
        face = bc->face;
    }
    if (best->next != base) {
        FbxHalfEdge* ca = mesh_->SplitFace(face, vertex_[c], vertex_[a]);
        if (!ca) return false;
        pieces[1] = ca->twin;
        face = ca->face;
    }
    if (FbxHalfEdgeMesh::GetFaceEdgeCount(face) != 3) return false;
    bool ok = true;
    for (FbxHalfEdge* piece : pieces)
        if (piece) ok = RetriangulateCavity(piece, depth + 1) && ok;
    return ok;
}

bool FbxConstrainedTriangulator::InsertConstraintEdge(int a, int b, int depth) {
    if (a == b) return true;
    if (depth > kMaxDepth) return false;
    if (HalfEdge(a, b) || HalfEdge(b, a)) {
        constrained_[Undirected(a, b)] = true;
        return true;
    }
    // The triangle of a's fan that the segment leaves a through.
    const std::vector<FbxHalfEdge*> fan = CollectVertexFan(a);
    FbxHalfEdge* start = nullptr;
    if (!fan.empty()) {
        int previous = SideOfSegment(a, Index(fan[0]->next->origin), b);
        for (size_t i = 1; i <= fan.size() && !start; i++) {
            const int d = SideOfSegment(a, Index(fan[i % fan.size()]->next->origin), b);
            if (previous == 3 - OutsideSide() && d == OutsideSide()) start = fan[i - 1];
            previous = d;
        }
    }
    if (!start) {
        missed_++;
        return true;
    }
    // The edges the segment cuts, walking from a's triangle to b.
    std::vector<FbxHalfEdge*> cut;
    FbxHalfEdge* edge = start->next;
    const int limit = mesh_->GetHalfEdgeCount();
    for (;;) {
        const int u = Index(edge->origin), w = Index(edge->next->origin);
        if (!SegmentsCross(a, b, u, w) || !edge->twin || (int)cut.size() > limit) return false;
        cut.push_back(edge);
        FbxHalfEdge* across = edge->twin;
        if (Index(across->next->next->origin) == b) break;
        if (FbxHalfEdgeMesh::GetFaceEdgeCount(across->face) != 3) return false;
        FbxHalfEdge* succ = across->next;
        FbxHalfEdge* pred = across->previous;
        if (SegmentsCross(a, b, Index(succ->origin), Index(succ->next->origin)))
            edge = succ;
        else if (SegmentsCross(a, b, Index(pred->origin), Index(pred->next->origin)))
            edge = pred;
        else
            return false;
    }
    if (cut.size() == 1) {
        if (!mesh_->FlipEdge(cut[0])) return false;
    } else {
        // The cut triangles merge into one polygon, which the segment splits
        // in two; each side is triangulated anew.
        for (FbxHalfEdge* h : cut)
            if (!mesh_->RemoveEdge(h)) return false;
        FbxHalfEdgeFace* merged = FaceHolding(a, b);
        FbxHalfEdge* ab = merged ? mesh_->SplitFace(merged, vertex_[a], vertex_[b]) : nullptr;
        if (!ab) return false;
        FbxHalfEdge* ba = ab->twin;
        if (!RetriangulateCavity(ab, depth + 1) || !RetriangulateCavity(ba, depth + 1)) return false;
    }
    if (!HalfEdge(a, b) && !HalfEdge(b, a)) return false;
    constrained_[Undirected(a, b)] = true;
    return true;
}

FbxHalfEdgeFace* FbxConstrainedTriangulator::FaceHolding(int a, int b) const {
    // The face that has both a and b among its corners.
    for (FbxHalfEdgeVertexIterator it(vertex_[a]); it.Current(); it.Next()) {
        FbxHalfEdgeFace* f = it.Current()->face;
        FbxHalfEdge* h = f->first;
        do {
            if (h->origin == vertex_[b]) return f;
            h = h->next;
        } while (h != f->first);
    }
    return nullptr;
}

std::vector<int> FbxInsertionOrder(int first_index, int count) {
    // The first index onward, then every fifth point below it, then the rest
    // below it.
    std::vector<int> order;
    for (int i = first_index; i < count; i++) order.push_back(i);
    for (int i = 0; i < first_index; i += 5) order.push_back(i);
    for (int i = 0; i < first_index; i++)
        if (i % 5) order.push_back(i);
    return order;
}

bool FbxConstrainedTriangulator::InsertSuperTriangle() {
    const int n = n_;
    double lo[2] = {pts_[0][0], pts_[0][1]}, hi[2] = {lo[0], lo[1]};
    for (int i = 0; i < n; i++)
        for (int k = 0; k < 2; k++) {
            lo[k] = std::min(lo[k], pts_[i][k]);
            hi[k] = std::max(hi[k], pts_[i][k]);
        }
    const double cx = (lo[0] + hi[0]) / 2, cy = (lo[1] + hi[1]) / 2;
    const double D = std::hypot(hi[0] - lo[0], hi[1] - lo[1]);
    if (D == 0) return false;
    // The apex, then the corners: left before right winds the triangle
    // counter-clockwise.
    const FbxVector2 left(cx - 1.732050807568 * D, cy - D), right(cx + 1.732050807568 * D, cy - D);
    pts_.push_back(FbxVector2(cx, cy + 2 * D));
    pts_.push_back(counter_clockwise_ ? left : right);
    pts_.push_back(counter_clockwise_ ? right : left);
    vertex_.assign(pts_.size(), nullptr);
    for (int k = n; k < n + 3; k++) {
        vertex_[k] = mesh_->AddVertex(pts_[k][0], pts_[k][1], 0);
        index_[vertex_[k]] = k;
    }
    mesh_->AddTriangle(vertex_[n], vertex_[n + 1], vertex_[n + 2]);
    return true;
}

bool FbxConstrainedTriangulator::InsertPoints(int first_index) {
    if (mesh_->GetFaceCount() != 1) return false;
    for (int p : FbxInsertionOrder(first_index, n_))
        if (!InsertPoint(p)) return false;
    return true;
}

bool FbxConstrainedTriangulator::EnforceConstraints(const FbxArray<int>& loop_indices,
                                                    const FbxArray<int>& loop_sizes) {
    int at = 0;
    for (int size : loop_sizes) {
        if (size < 0 || at + size > loop_indices.GetCount()) return false;
        for (int k = 0; k + 1 < size; k++) {
            const int a = loop_indices[at + k], b = loop_indices[at + k + 1];
            if (a == b) continue;
            if (!InsertConstraintEdge(a, b, 0) && size != 2) return false;
        }
        at += size;
    }
    return true;
}

void FbxConstrainedTriangulator::RemoveOuterFaces(const FbxArray<int>& loop_indices, const FbxArray<int>& loop_sizes) {
    // Around each vertex of a closed loop, the faces from the edge back to
    // the previous vertex on to the edge to the next one lie outside the
    // loop (on the side of its edges that the orientation names outside).
    // A hole's loop winds the other way, so its own faces go.
    std::unordered_map<const FbxHalfEdgeFace*, bool> marked;
    int at = 0;
    for (int size : loop_sizes) {
        const int first = at;
        at += size;
        if (size <= 3 || loop_indices[first] != loop_indices[first + size - 1]) continue;
        const int m = size - 1;  // the vertices, the closing repeat left out
        for (int k = 0; k < m; k++) {
            const int u = loop_indices[first + (k + m - 1) % m], v = loop_indices[first + k],
                      w = loop_indices[first + k + 1];
            FbxHalfEdge* start = HalfEdge(v, u);
            FbxHalfEdge* stop = HalfEdge(v, w);
            if (!start) continue;
            // Without its next outline edge (one whose first triangle was
            // not found) the walk goes once round the vertex: what lies
            // beside it cannot be told apart, and its faces go.
            int guard = mesh_->GetHalfEdgeCount();
            for (FbxHalfEdge* h = start; h && h != stop && guard-- > 0; h = h->previous->twin) {
                marked[h->face] = true;
                if (h->previous->twin == start) break;
            }
        }
    }
    std::vector<FbxHalfEdgeFace*> outer;
    for (FbxHalfEdgeFace* f = mesh_->GetFirstFace(); f; f = f->list_next)
        if (marked.count(f)) outer.push_back(f);
    for (FbxHalfEdgeFace* f : outer) mesh_->RemoveFace(f);
}

bool FbxConstrainedTriangulator::CollectTriangles(FbxArray<int>& result) const {
    // The triangles without an enclosing corner, in face order.
    for (FbxHalfEdgeFace* f = mesh_->GetFirstFace(); f; f = f->list_next) {
        if (FbxHalfEdgeMesh::GetFaceEdgeCount(f) != 3) continue;
        const int v[3] = {Index(f->first->origin), Index(f->first->next->origin), Index(f->first->next->next->origin)};
        if (v[0] >= n_ || v[1] >= n_ || v[2] >= n_) continue;
        for (int x : v) result.Add(x);
    }
    return result.GetCount() > 0;
}

bool FbxConstrainedTriangulator::Triangulate(const FbxArray<FbxVector2>& points, int first_index,
                                             const FbxArray<int>& loop_indices, const FbxArray<int>& loop_sizes,
                                             bool orientation, FbxArray<int>& result) {
    Reset();
    counter_clockwise_ = orientation;
    result.Clear();
    const int n = points.GetCount();
    n_ = n;
    if (n < 3 || first_index < 0 || first_index > n) return false;
    for (int v : loop_indices)
        if (v < 0 || v >= n) return false;
    if (n == 3) {
        result.Add(0);
        result.Add(1);
        result.Add(2);
        return true;
    }
    pts_.assign(points.begin(), points.end());
    if (!InsertSuperTriangle() || !InsertPoints(first_index) || !EnforceConstraints(loop_indices, loop_sizes))
        return false;
    RemoveOuterFaces(loop_indices, loop_sizes);
    return CollectTriangles(result);
}

}  // namespace fbxsdk
