#pragma once
// The constrained Delaunay triangulator: splits a planar polygon, concave
// and with holes, given as points and closed outline loops, into triangles
// that keep every outline edge. It works on a half-edge mesh.
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "fbxsdk/scene/fbxlayer.h"
#include "fbxsdk/utils/fbxhalfedgemesh.h"

namespace fbxsdk {

// Points from the first index to the last, then every fifth point below
// the first index, then the other points below it.
std::vector<int> FbxInsertionOrder(int first_index, int count);

class FbxConstrainedTriangulator {
public:
    FbxConstrainedTriangulator() = default;
    // Points are inserted from first_index on. The loops follow one another
    // in loop_indices, each closed by repeating its first index; loop_sizes
    // gives the entries of each (the repeated one included). The orientation
    // names the inside of a directed edge: true its left (the working mesh
    // and the triangles wind counter-clockwise), false its right (clockwise).
    // An outline therefore winds the orientation's way and its holes the
    // other. A point given twice is inserted twice, with zero-area triangles
    // between the two. The result gets three point indices per triangle, in
    // the mesh's winding. False when the points could not all be inserted,
    // an outline edge could not be forced in, or no triangle is left.
    bool Triangulate(const FbxArray<FbxVector2>& points, int first_index, const FbxArray<int>& loop_indices,
                     const FbxArray<int>& loop_sizes, bool orientation, FbxArray<int>& result);
    // Outline edges of the last triangulation whose first triangle was not
    // found (counted as forced in).
    int GetMissedConstraintCount() const { return missed_; }
    void Reset();

private:
    using Edge = std::pair<int, int>;
    double Orient(int a, int b, int c) const;
    bool InCircle(int a, int b, int c, int d, bool on_counts = false) const;
    // The half-edge from point a to point b, or null.
    FbxHalfEdge* HalfEdge(int a, int b) const;
    int Index(const FbxHalfEdgeVertex* v) const { return index_.at(v); }
    // 1 left of the line from a to b, 2 right of it, 0 on it.
    int SideOfSegment(int a, int b, int p) const;
    // The side of a mesh edge that lies outside its face.
    int OutsideSide() const { return counter_clockwise_ ? 2 : 1; }
    // Whether the edge a-b of the triangle (a, b, p) must be flipped for the
    // vertex d beyond it: the angles at p and d exceed a half turn (d inside
    // the triangle's circle). Four points on one circle keep their edge.
    bool NeedsFlip(int a, int b, int p, int d) const;
    // Where p lies against the triangle's edges, tested in face order.
    enum class Place { Inside, Outside, Flat };
    // Inside covers the edges; Outside names the first edge p lies beyond;
    // Flat: p lies on the lines of all three edges.
    Place ClassifyInTriangle(const FbxHalfEdgeFace* f, int p, FbxHalfEdge** beyond = nullptr) const;
    FbxHalfEdgeFace* LocatePoint(int p) const;
    bool InsertPoint(int p);
    // e faces the vertex p just inserted, the third corner of e's triangle.
    bool Legalize(FbxHalfEdge* e, int p, int depth);
    // The steps of a triangulation: a triangle enclosing every point, the
    // points in insertion order, the outline edges forced in, the faces
    // outside the outline removed, the inner triangles collected.
    bool InsertSuperTriangle();
    bool InsertPoints(int first_index);
    bool EnforceConstraints(const FbxArray<int>& loop_indices, const FbxArray<int>& loop_sizes);
    bool InsertConstraintEdge(int a, int b, int depth);
    // The half-edges leaving a, around it; empty unless they close through
    // triangles.
    std::vector<FbxHalfEdge*> CollectVertexFan(int a) const;
    // Triangulates the face left of the base half-edge anew, in Delaunay
    // fashion, from the base outwards.
    bool RetriangulateCavity(FbxHalfEdge* base, int depth);
    FbxHalfEdgeFace* FaceHolding(int a, int b) const;
    void RemoveOuterFaces(const FbxArray<int>& loop_indices, const FbxArray<int>& loop_sizes);
    bool CollectTriangles(FbxArray<int>& result) const;
    bool SegmentsCross(int a, int b, int c, int d) const;

    std::vector<FbxVector2> pts_;
    std::unique_ptr<FbxHalfEdgeMesh> mesh_;
    std::vector<FbxHalfEdgeVertex*> vertex_;                   // point -> mesh vertex
    std::unordered_map<const FbxHalfEdgeVertex*, int> index_;  // mesh vertex -> point
    std::map<Edge, bool> constrained_;                         // undirected constraint edges
    FbxHalfEdge* last_ = nullptr;                              // where the next point location starts
    int n_ = 0;
    int missed_ = 0;
    bool counter_clockwise_ = true;
};

}  // namespace fbxsdk
