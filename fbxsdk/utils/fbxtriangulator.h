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
    // chooses the winding of the working mesh: true counter-clockwise (the
    // inside of an edge on its left), false clockwise. The result gets three
    // point indices per triangle, wound like the first loop either way. False
    // when no triangle could be made.
    bool Triangulate(const FbxArray<FbxVector2>& points, int first_index, const FbxArray<int>& loop_indices,
                     const FbxArray<int>& loop_sizes, bool orientation, FbxArray<int>& result);
    // Constraint edges that could not be forced into the last triangulation.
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
    // -2 outside the triangle, -1 inside it, else the edge (0 to 2) it lies on.
    int ClassifyInTriangle(const FbxHalfEdgeFace* f, int p) const;
    FbxHalfEdgeFace* LocatePoint(int p, int& on_edge) const;
    bool InsertPoint(int p);
    void Legalize(int a, int b, int p, int depth);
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
    void RemoveOuterFaces();
    bool CollectTriangles(const FbxArray<int>& loop_indices, const FbxArray<int>& loop_sizes,
                          FbxArray<int>& result) const;
    bool SegmentsCross(int a, int b, int c, int d) const;

    std::vector<FbxVector2> pts_;
    std::unique_ptr<FbxHalfEdgeMesh> mesh_;
    std::vector<FbxHalfEdgeVertex*> vertex_;                   // point -> mesh vertex
    std::unordered_map<const FbxHalfEdgeVertex*, int> index_;  // mesh vertex -> point
    std::vector<int> alias_;                                   // point -> the point standing for it
    std::map<Edge, bool> constrained_;                         // undirected constraint edges
    std::vector<int> inserted_;
    FbxHalfEdgeVertex* last_ = nullptr;  // where the next point location starts
    int n_ = 0;
    int missed_ = 0;
    bool counter_clockwise_ = true;
};

}  // namespace fbxsdk
