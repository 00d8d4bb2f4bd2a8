#pragma once
// A half-edge mesh for surfaces whose faces change often: faces are added,
// removed, merged and split, edges flipped and vertices inserted into faces.
#include <deque>
#include <vector>

namespace fbxsdk {

struct FbxHalfEdgeVertex;
struct FbxHalfEdgeFace;

struct FbxHalfEdge {
    FbxHalfEdgeVertex* origin;
    FbxHalfEdge* next;
    FbxHalfEdge* previous;
    FbxHalfEdge* twin;  // null on a boundary
    FbxHalfEdgeFace* face;
    FbxHalfEdge* list_next;
    FbxHalfEdge* list_previous;
};

struct FbxHalfEdgeVertex {
    double position[3];
    FbxHalfEdge* outgoing;  // null for an isolated vertex
    FbxHalfEdgeVertex* list_next;
    FbxHalfEdgeVertex* list_previous;
};

struct FbxHalfEdgeFace {
    FbxHalfEdge* first;
    FbxHalfEdgeFace* list_next;
    FbxHalfEdgeFace* list_previous;
};

// The half-edges leaving a vertex: around it one way, and at a boundary the
// other way from the vertex's outgoing half-edge, each once.
class FbxHalfEdgeVertexIterator {
public:
    explicit FbxHalfEdgeVertexIterator(FbxHalfEdgeVertex* v) : vertex_(v), current_(v ? v->outgoing : nullptr) {}
    FbxHalfEdge* Current() const { return current_; }
    void Next();

private:
    FbxHalfEdgeVertex* vertex_;
    FbxHalfEdge* current_;
    bool forward_ = true;
};

class FbxHalfEdgeMesh {
public:
    FbxHalfEdgeMesh() = default;
    FbxHalfEdgeMesh(const FbxHalfEdgeMesh&) = delete;
    FbxHalfEdgeMesh& operator=(const FbxHalfEdgeMesh&) = delete;

    FbxHalfEdgeVertex* AddVertex(double x, double y, double z);
    // Half-edges a->b, b->c, c->a, twinned with the half-edges already
    // running the other way.
    FbxHalfEdgeFace* AddTriangle(FbxHalfEdgeVertex* a, FbxHalfEdgeVertex* b, FbxHalfEdgeVertex* c);
    FbxHalfEdge* FindHalfEdge(FbxHalfEdgeVertex* a, FbxHalfEdgeVertex* b) const;
    FbxHalfEdge* FindFaceHalfEdge(FbxHalfEdgeFace* face, FbxHalfEdgeVertex* origin) const;
    // Merges the two faces of the edge; false on a boundary or within one face.
    bool RemoveEdge(FbxHalfEdge* e);
    // The face and its half-edges go; their twins become boundaries.
    void RemoveFace(FbxHalfEdgeFace* face);
    // Adds the edge a-b inside the face; the half-edge a->b stays in it.
    FbxHalfEdge* SplitFace(FbxHalfEdgeFace* face, FbxHalfEdgeVertex* a, FbxHalfEdgeVertex* b);
    // A new vertex inside the face, joined to every corner.
    FbxHalfEdgeVertex* InsertVertex(FbxHalfEdgeFace* face, double x, double y, double z);
    // The other diagonal of the two triangles beside e; false when its ends
    // are already joined.
    bool FlipEdge(FbxHalfEdge* e);

    FbxHalfEdgeFace* GetFirstFace() const { return faces_.head; }
    int GetFaceCount() const { return faces_.count; }
    int GetHalfEdgeCount() const { return edges_.count; }
    int GetVertexCount() const { return vertices_.count; }
    static int GetFaceEdgeCount(const FbxHalfEdgeFace* face);

private:
    template <class T> struct List {
        std::deque<T> pool;  // stable addresses
        std::vector<T*> free;
        T* head = nullptr;
        T* tail = nullptr;
        int count = 0;
        T* New();
        void Delete(T* r);
    };
    FbxHalfEdge* NewHalfEdge(FbxHalfEdgeVertex* origin, FbxHalfEdgeFace* face);
    FbxHalfEdgeFace* NewFace();
    void ReassignVertexHalfEdge(FbxHalfEdge* leaving);
    List<FbxHalfEdgeVertex> vertices_;
    List<FbxHalfEdgeFace> faces_;
    List<FbxHalfEdge> edges_;
};

}  // namespace fbxsdk
