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

class FbxConstrainedTriangulator {
public:
    FbxConstrainedTriangulator() = default;
    // Points are inserted from first_index on. The loops follow one another
    // in loop_indices, each closed by repeating its first index; loop_sizes
    // gives the entries of each (the repeated one included). The result gets
    // three point indices per triangle, wound like the first loop. False when
    // no triangle could be made.
    bool Triangulate(const FbxArray<FbxVector2>& points, int first_index, const FbxArray<int>& loop_indices,
                     const FbxArray<int>& loop_sizes, bool orientation, FbxArray<int>& result);
    // Constraint edges that could not be forced into the last triangulation.
    int GetMissedConstraintCount() const { return missed_; }
    void Reset();

private:
    using Edge = std::pair<int, int>;
    double Orient(int a, int b, int c) const;
    bool InCircle(int a, int b, int c, int d) const;
    // The half-edge from point a to point b, or null.
    FbxHalfEdge* HalfEdge(int a, int b) const;
    int Index(const FbxHalfEdgeVertex* v) const { return index_.at(v); }
    bool InsertPoint(int p);
    void Legalize(int a, int b, int p, int depth);
    bool InsertConstraint(int a, int b, int depth);
    bool SegmentsCross(int a, int b, int c, int d) const;

    std::vector<FbxVector2> pts_;
    std::unique_ptr<FbxHalfEdgeMesh> mesh_;
    std::vector<FbxHalfEdgeVertex*> vertex_;                   // point -> mesh vertex
    std::unordered_map<const FbxHalfEdgeVertex*, int> index_;  // mesh vertex -> point
    std::vector<int> alias_;                                   // point -> the point standing for it
    std::map<Edge, bool> constrained_;                         // undirected constraint edges
    std::vector<int> inserted_;
    int n_ = 0;
    int missed_ = 0;
};

}  // namespace fbxsdk
