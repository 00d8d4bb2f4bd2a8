#pragma once
// The constrained Delaunay triangulator: splits a planar polygon, concave
// and with holes, given as points and closed outline loops, into triangles
// that keep every outline edge.
#include <map>
#include <vector>

#include "fbxsdk/scene/fbxlayer.h"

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
    struct Tri {
        int v[3];
        bool alive;
    };
    using Edge = std::pair<int, int>;
    double Orient(int a, int b, int c) const;
    bool InCircle(int a, int b, int c, int d) const;
    void AddTri(int a, int b, int c);
    void KillTri(int t);
    int TriOf(int a, int b) const;
    int Third(int t, int a, int b) const;
    bool InsertPoint(int p);
    void Legalize(int a, int b, int p, int depth);
    void Flip(int a, int b);
    bool InsertConstraint(int a, int b, int depth);
    bool SegmentsCross(int a, int b, int c, int d) const;

    std::vector<FbxVector2> pts_;
    std::vector<Tri> tris_;
    std::map<Edge, int> edges_;         // directed edge -> triangle on its left
    std::vector<int> alias_;            // point -> the vertex standing for it
    std::map<Edge, bool> constrained_;  // undirected constraint edges
    std::vector<int> inserted_;
    int n_ = 0;
    int missed_ = 0;
};

}  // namespace fbxsdk
