#include "fbxsdk/utils/fbxtriangulator.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace fbxsdk {

namespace {
std::pair<int, int> Undirected(int a, int b) { return {std::min(a, b), std::max(a, b)}; }
// Legalisation and constraint recovery recurse; past this depth the
// geometry is degenerate enough that giving up beats looping.
constexpr int kMaxDepth = 4096;
}  // namespace

void FbxConstrainedTriangulator::Reset() {
    pts_.clear();
    tris_.clear();
    edges_.clear();
    alias_.clear();
    constrained_.clear();
    inserted_.clear();
    n_ = 0;
    missed_ = 0;
}

double FbxConstrainedTriangulator::Orient(int a, int b, int c) const {
    const FbxVector2 &A = pts_[a], &B = pts_[b], &C = pts_[c];
    return (B[0] - A[0]) * (C[1] - A[1]) - (B[1] - A[1]) * (C[0] - A[0]);
}

bool FbxConstrainedTriangulator::InCircle(int a, int b, int c, int d) const {
    // d strictly inside the circle through the counter-clockwise a, b, c.
    const double ax = pts_[a][0] - pts_[d][0], ay = pts_[a][1] - pts_[d][1];
    const double bx = pts_[b][0] - pts_[d][0], by = pts_[b][1] - pts_[d][1];
    const double cx = pts_[c][0] - pts_[d][0], cy = pts_[c][1] - pts_[d][1];
    const double det = (ax * ax + ay * ay) * (bx * cy - by * cx) + (bx * bx + by * by) * (cx * ay - cy * ax) +
                       (cx * cx + cy * cy) * (ax * by - ay * bx);
    return det > 0;
}

void FbxConstrainedTriangulator::AddTri(int a, int b, int c) {
    const int t = (int)tris_.size();
    tris_.push_back({{a, b, c}, true});
    edges_[{a, b}] = t;
    edges_[{b, c}] = t;
    edges_[{c, a}] = t;
}

void FbxConstrainedTriangulator::KillTri(int t) {
    Tri& r = tris_[t];
    r.alive = false;
    for (int i = 0; i < 3; i++) {
        auto it = edges_.find({r.v[i], r.v[(i + 1) % 3]});
        if (it != edges_.end() && it->second == t) edges_.erase(it);
    }
}

int FbxConstrainedTriangulator::TriOf(int a, int b) const {
    auto it = edges_.find({a, b});
    return it == edges_.end() ? -1 : it->second;
}

int FbxConstrainedTriangulator::Third(int t, int a, int b) const {
    for (int i = 0; i < 3; i++)
        if (tris_[t].v[i] != a && tris_[t].v[i] != b) return tris_[t].v[i];
    return -1;
}

void FbxConstrainedTriangulator::Flip(int a, int b) {
    // Triangles (a, b, c) and (b, a, d) become (c, a, d) and (d, b, c).
    const int t1 = TriOf(a, b), t2 = TriOf(b, a);
    const int c = Third(t1, a, b), d = Third(t2, b, a);
    KillTri(t1);
    KillTri(t2);
    AddTri(c, a, d);
    AddTri(d, b, c);
}

void FbxConstrainedTriangulator::Legalize(int a, int b, int p, int depth) {
    // Edge a-b of the triangle (a, b, p), p the vertex just inserted.
    if (depth > kMaxDepth || constrained_.count(Undirected(a, b))) return;
    const int t2 = TriOf(b, a);
    if (t2 < 0) return;
    const int d = Third(t2, b, a);
    if (d < 0 || !InCircle(a, b, p, d)) return;
    Flip(a, b);
    Legalize(a, d, p, depth + 1);
    Legalize(d, b, p, depth + 1);
}

bool FbxConstrainedTriangulator::InsertPoint(int p) {
    for (int v : inserted_)
        if (pts_[v] == pts_[p]) {
            alias_[p] = v;  // a repeated position stands for the first one
            return true;
        }
    inserted_.push_back(p);
    for (int t = (int)tris_.size() - 1; t >= 0; t--) {
        if (!tris_[t].alive) continue;
        const int a = tris_[t].v[0], b = tris_[t].v[1], c = tris_[t].v[2];
        const double o[3] = {Orient(a, b, p), Orient(b, c, p), Orient(c, a, p)};
        if (o[0] < 0 || o[1] < 0 || o[2] < 0) continue;
        int on = -1;
        for (int i = 0; i < 3; i++)
            if (o[i] == 0) on = i;
        if (on < 0) {
            KillTri(t);
            AddTri(a, b, p);
            AddTri(b, c, p);
            AddTri(c, a, p);
            Legalize(a, b, p, 0);
            Legalize(b, c, p, 0);
            Legalize(c, a, p, 0);
            return true;
        }
        // On the edge x-y: split it and the triangle beyond it.
        const int x = tris_[t].v[on], y = tris_[t].v[(on + 1) % 3], z = tris_[t].v[(on + 2) % 3];
        const int t2 = TriOf(y, x);
        const int w = t2 >= 0 ? Third(t2, y, x) : -1;
        KillTri(t);
        if (t2 >= 0) KillTri(t2);
        AddTri(x, p, z);
        AddTri(p, y, z);
        Legalize(y, z, p, 0);
        Legalize(z, x, p, 0);
        if (w >= 0) {
            AddTri(y, p, w);
            AddTri(p, x, w);
            Legalize(x, w, p, 0);
            Legalize(w, y, p, 0);
        }
        return true;
    }
    return false;
}

bool FbxConstrainedTriangulator::SegmentsCross(int a, int b, int c, int d) const {
    // Proper crossing: each segment's ends strictly on both sides of the other.
    const double o1 = Orient(a, b, c), o2 = Orient(a, b, d);
    const double o3 = Orient(c, d, a), o4 = Orient(c, d, b);
    return ((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0));
}

bool FbxConstrainedTriangulator::InsertConstraint(int a, int b, int depth) {
    if (a == b) return true;
    if (depth > kMaxDepth) return false;
    if (TriOf(a, b) >= 0 || TriOf(b, a) >= 0) {
        constrained_[Undirected(a, b)] = true;
        return true;
    }
    // A vertex lying on the segment splits the constraint in two.
    const int total = (int)pts_.size();
    for (int v = 0; v < total; v++) {
        if (v == a || v == b || alias_[v] != v || Orient(a, b, v) != 0) continue;
        const double t = (pts_[v][0] - pts_[a][0]) * (pts_[b][0] - pts_[a][0]) +
                         (pts_[v][1] - pts_[a][1]) * (pts_[b][1] - pts_[a][1]);
        const double len = (pts_[b][0] - pts_[a][0]) * (pts_[b][0] - pts_[a][0]) +
                           (pts_[b][1] - pts_[a][1]) * (pts_[b][1] - pts_[a][1]);
        if (t > 0 && t < len) return InsertConstraint(a, v, depth + 1) && InsertConstraint(v, b, depth + 1);
    }
    // The edges the segment crosses, flipped away one by one.
    std::deque<Edge> crossing;
    for (const auto& [e, t] : edges_)
        if (e.first < e.second && TriOf(e.second, e.first) >= 0 && SegmentsCross(a, b, e.first, e.second))
            crossing.push_back(e);
    if (crossing.empty()) return false;
    size_t stalled = 0;
    while (!crossing.empty()) {
        const Edge e = crossing.front();
        crossing.pop_front();
        const int t1 = TriOf(e.first, e.second), t2 = TriOf(e.second, e.first);
        if (t1 < 0 || t2 < 0) continue;
        const int c = Third(t1, e.first, e.second), d = Third(t2, e.second, e.first);
        if (constrained_.count(Undirected(e.first, e.second))) return false;  // two constraints cross
        if (!SegmentsCross(c, d, e.first, e.second)) {
            crossing.push_back(e);  // not convex yet: later flips change it
            if (++stalled > crossing.size() * 4 + 16) return false;
            continue;
        }
        stalled = 0;
        Flip(e.first, e.second);
        if ((c == a && d == b) || (c == b && d == a)) continue;
        if (SegmentsCross(a, b, c, d)) crossing.push_back({c, d});
    }
    if (TriOf(a, b) < 0 && TriOf(b, a) < 0) return false;
    constrained_[Undirected(a, b)] = true;
    return true;
}

bool FbxConstrainedTriangulator::Triangulate(const FbxArray<FbxVector2>& points, int first_index,
                                             const FbxArray<int>& loop_indices, const FbxArray<int>& loop_sizes,
                                             bool orientation, FbxArray<int>& result) {
    (void)orientation;  // the winding of the result follows the first loop
    Reset();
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
    double lo[2] = {pts_[0][0], pts_[0][1]}, hi[2] = {lo[0], lo[1]};
    for (const FbxVector2& p : pts_)
        for (int k = 0; k < 2; k++) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    const double cx = (lo[0] + hi[0]) / 2, cy = (lo[1] + hi[1]) / 2;
    double D = std::hypot(hi[0] - lo[0], hi[1] - lo[1]);
    if (D == 0) return false;
    D *= 4;  // a roomier enclosing triangle keeps its corners out of the in-circle tests
    pts_.push_back(FbxVector2(cx, cy + 2 * D));
    pts_.push_back(FbxVector2(cx - 1.732050807568 * D, cy - D));
    pts_.push_back(FbxVector2(cx + 1.732050807568 * D, cy - D));
    alias_.resize(pts_.size());
    for (size_t i = 0; i < alias_.size(); i++) alias_[i] = (int)i;
    AddTri(n + 2, n, n + 1);  // counter-clockwise: right corner, apex, left corner

    // Insertion order: the first index onward, then every fifth point below
    // it, then the rest below it.
    std::vector<int> order;
    for (int i = first_index; i < n; i++) order.push_back(i);
    for (int i = 0; i < first_index; i += 5) order.push_back(i);
    for (int i = 0; i < first_index; i++)
        if (i % 5) order.push_back(i);
    for (int p : order)
        if (!InsertPoint(p)) return false;

    // Outline edges.
    int at = 0;
    for (int size : loop_sizes) {
        if (size < 0 || at + size > loop_indices.GetCount()) return false;
        for (int k = 0; k + 1 < size; k++) {
            const int a = alias_[loop_indices[at + k]], b = alias_[loop_indices[at + k + 1]];
            if (a == b) continue;
            if (!InsertConstraint(a, b, 0)) {
                missed_++;
                if (size != 2) return false;
            }
        }
        at += size;
    }

    // Inside is where reaching the triangle from the enclosing corners
    // crosses an odd number of outline edges.
    std::vector<int> depth(tris_.size(), -1);
    std::deque<int> queue;
    for (int t = 0; t < (int)tris_.size(); t++) {
        if (!tris_[t].alive) continue;
        for (int v : tris_[t].v)
            if (v >= n && depth[t] < 0) {
                depth[t] = 0;
                queue.push_back(t);
            }
    }
    while (!queue.empty()) {
        const int t = queue.front();
        queue.pop_front();
        for (int i = 0; i < 3; i++) {
            const int a = tris_[t].v[i], b = tris_[t].v[(i + 1) % 3];
            const int u = TriOf(b, a);
            if (u < 0) continue;
            const bool wall = constrained_.count(Undirected(a, b)) > 0;
            const int d = depth[t] + (wall ? 1 : 0);
            if (depth[u] >= 0 && depth[u] <= d) continue;
            depth[u] = d;
            if (wall)
                queue.push_back(u);
            else
                queue.push_front(u);
        }
    }

    // Wind the triangles like the first loop.
    double area = 0;
    const int first_size = loop_sizes.GetCount() ? loop_sizes[0] : 0;
    for (int k = 0; k + 1 < first_size; k++) {
        const FbxVector2 &p = pts_[loop_indices[k]], &q = pts_[loop_indices[k + 1]];
        area += p[0] * q[1] - q[0] * p[1];
    }
    const bool reverse = area < 0;
    for (int t = 0; t < (int)tris_.size(); t++) {
        const Tri& r = tris_[t];
        if (!r.alive || depth[t] % 2 == 0 || r.v[0] >= n || r.v[1] >= n || r.v[2] >= n) continue;
        result.Add(r.v[0]);
        result.Add(reverse ? r.v[2] : r.v[1]);
        result.Add(reverse ? r.v[1] : r.v[2]);
    }
    return result.GetCount() > 0;
}

}  // namespace fbxsdk
