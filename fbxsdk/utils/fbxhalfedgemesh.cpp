#include "fbxsdk/utils/fbxhalfedgemesh.h"

#include <cstddef>

namespace fbxsdk {

template <class T> T* FbxHalfEdgeMesh::List<T>::New() {
    T* r;
    if (!free.empty()) {
        r = free.back();
        free.pop_back();
    } else {
        pool.emplace_back();
        r = &pool.back();
    }
    *r = T{};
    r->list_previous = tail;
    if (tail)
        tail->list_next = r;
    else
        head = r;
    tail = r;
    count++;
    return r;
}

template <class T> void FbxHalfEdgeMesh::List<T>::Delete(T* r) {
    if (r->list_previous)
        r->list_previous->list_next = r->list_next;
    else
        head = r->list_next;
    if (r->list_next)
        r->list_next->list_previous = r->list_previous;
    else
        tail = r->list_previous;
    count--;
    free.push_back(r);
}

namespace {
// Links x -> y -> z -> x as the loop of face f, x first.
void LinkTriangle(FbxHalfEdge* x, FbxHalfEdge* y, FbxHalfEdge* z, FbxHalfEdgeFace* f) {
    x->next = y;
    y->next = z;
    z->next = x;
    x->previous = z;
    y->previous = x;
    z->previous = y;
    x->face = y->face = z->face = f;
    f->first = x;
}
void Twin(FbxHalfEdge* x, FbxHalfEdge* y) {
    if (!x || !y) return;
    x->twin = y;
    y->twin = x;
}
}  // namespace

void FbxHalfEdgeVertexIterator::Next() {
    if (!current_) return;
    if (forward_) {
        FbxHalfEdge* candidate = current_->previous ? current_->previous->twin : nullptr;
        if (candidate && candidate != vertex_->outgoing) {
            current_ = candidate;
        } else if (candidate) {
            current_ = nullptr;  // the fan closed
            forward_ = false;
        } else {
            // A boundary: the other side of the outgoing half-edge.
            forward_ = false;
            current_ = vertex_->outgoing->twin ? vertex_->outgoing->twin->next : nullptr;
        }
        return;
    }
    current_ = current_->twin ? current_->twin->next : nullptr;
}

FbxHalfEdgeVertex* FbxHalfEdgeMesh::AddVertex(double x, double y, double z) {
    FbxHalfEdgeVertex* v = vertices_.New();
    v->position[0] = x;
    v->position[1] = y;
    v->position[2] = z;
    return v;
}

FbxHalfEdge* FbxHalfEdgeMesh::NewHalfEdge(FbxHalfEdgeVertex* origin, FbxHalfEdgeFace* face) {
    FbxHalfEdge* h = edges_.New();
    h->origin = origin;
    h->face = face;
    return h;
}

FbxHalfEdgeFace* FbxHalfEdgeMesh::NewFace() { return faces_.New(); }

FbxHalfEdgeFace* FbxHalfEdgeMesh::AddTriangle(FbxHalfEdgeVertex* a, FbxHalfEdgeVertex* b, FbxHalfEdgeVertex* c) {
    // The twins are looked up before the new half-edges join the fans.
    FbxHalfEdge* ba = FindHalfEdge(b, a);
    FbxHalfEdge* cb = FindHalfEdge(c, b);
    FbxHalfEdge* ac = FindHalfEdge(a, c);
    FbxHalfEdgeFace* f = NewFace();
    FbxHalfEdge *p = NewHalfEdge(a, f), *q = NewHalfEdge(b, f), *r = NewHalfEdge(c, f);
    LinkTriangle(p, q, r, f);
    if (!a->outgoing) a->outgoing = p;
    if (!b->outgoing) b->outgoing = q;
    if (!c->outgoing) c->outgoing = r;
    Twin(ba, p);
    Twin(cb, q);
    Twin(ac, r);
    return f;
}

FbxHalfEdge* FbxHalfEdgeMesh::FindHalfEdge(FbxHalfEdgeVertex* a, FbxHalfEdgeVertex* b) const {
    if (!a || !b) return nullptr;
    // The walk is bounded: a damaged fan must not loop for ever.
    int guard = edges_.count + 1;
    for (FbxHalfEdgeVertexIterator it(a); it.Current() && guard-- > 0; it.Next())
        if (it.Current()->next && it.Current()->next->origin == b) return it.Current();
    return nullptr;
}

FbxHalfEdge* FbxHalfEdgeMesh::FindFaceHalfEdge(FbxHalfEdgeFace* f, FbxHalfEdgeVertex* origin) const {
    if (!f || !f->first) return nullptr;
    FbxHalfEdge* h = f->first;
    do {
        if (h->origin == origin) return h;
        h = h->next;
    } while (h && h != f->first);
    return nullptr;
}

int FbxHalfEdgeMesh::GetFaceEdgeCount(const FbxHalfEdgeFace* f) {
    if (!f || !f->first) return 0;
    int n = 0;
    const FbxHalfEdge* h = f->first;
    do {
        n++;
        h = h->next;
    } while (h && h != f->first);
    return n;
}

void FbxHalfEdgeMesh::ReassignVertexHalfEdge(FbxHalfEdge* leaving) {
    FbxHalfEdgeVertex* v = leaving->origin;
    if (!v || v->outgoing != leaving) return;
    FbxHalfEdgeVertexIterator it(v);
    int guard = edges_.count + 1;
    while (it.Current() == leaving && guard-- > 0) it.Next();
    v->outgoing = it.Current();
}

bool FbxHalfEdgeMesh::RemoveEdge(FbxHalfEdge* e) {
    FbxHalfEdge* t = e ? e->twin : nullptr;
    if (!t || e->face == t->face) return false;
    FbxHalfEdgeFace *F = e->face, *G = t->face;
    for (FbxHalfEdge* h = t->next; h != t; h = h->next) h->face = F;
    if (F->first == e) F->first = e->next;
    ReassignVertexHalfEdge(e);
    ReassignVertexHalfEdge(t);
    e->previous->next = t->next;
    t->next->previous = e->previous;
    t->previous->next = e->next;
    e->next->previous = t->previous;
    e->twin = t->twin = nullptr;
    edges_.Delete(e);
    edges_.Delete(t);
    G->first = nullptr;
    faces_.Delete(G);
    return true;
}

void FbxHalfEdgeMesh::RemoveFace(FbxHalfEdgeFace* f) {
    if (!f) return;
    std::vector<FbxHalfEdge*> loop;
    if (FbxHalfEdge* h = f->first) do {
            loop.push_back(h);
            h = h->next;
        } while (h && h != f->first);
    for (FbxHalfEdge* h : loop) ReassignVertexHalfEdge(h);
    for (FbxHalfEdge* h : loop) {
        if (h->twin) h->twin->twin = nullptr;
        edges_.Delete(h);
    }
    faces_.Delete(f);
}

FbxHalfEdge* FbxHalfEdgeMesh::SplitFace(FbxHalfEdgeFace* F, FbxHalfEdgeVertex* a, FbxHalfEdgeVertex* b) {
    FbxHalfEdge* s = FindFaceHalfEdge(F, a);
    FbxHalfEdge* u = FindFaceHalfEdge(F, b);
    if (!s || !u || s == u) return nullptr;
    FbxHalfEdgeFace* G = NewFace();
    FbxHalfEdge* h = NewHalfEdge(a, F);
    FbxHalfEdge* k = NewHalfEdge(b, G);
    FbxHalfEdge *sp = s->previous, *up = u->previous;
    h->next = u;
    h->previous = sp;
    sp->next = h;
    k->next = s;
    k->previous = up;
    up->next = k;
    u->previous = h;
    s->previous = k;
    F->first = h;
    G->first = k;
    for (FbxHalfEdge* x = s; x != k; x = x->next) x->face = G;
    h->twin = k;
    k->twin = h;
    return h;
}

FbxHalfEdgeVertex* FbxHalfEdgeMesh::InsertVertex(FbxHalfEdgeFace* F, double x, double y, double z) {
    if (!F || !F->first) return nullptr;
    FbxHalfEdgeVertex* v = AddVertex(x, y, z);
    std::vector<FbxHalfEdge*> loop;
    FbxHalfEdge* e0 = F->first;
    FbxHalfEdge* q = e0;
    do {
        loop.push_back(q);
        q = q->next;
    } while (q != e0);
    std::vector<FbxHalfEdge*> ss, ws;
    for (size_t i = 0; i < loop.size(); i++) {
        FbxHalfEdge* qe = loop[i];
        FbxHalfEdgeFace* face = i == 0 ? F : NewFace();
        FbxHalfEdge* s = NewHalfEdge(qe->next->origin, face);  // b -> v
        FbxHalfEdge* w = NewHalfEdge(v, face);                 // v -> a
        LinkTriangle(qe, s, w, face);
        if (i == 0) v->outgoing = w;
        ss.push_back(s);
        ws.push_back(w);
    }
    for (size_t i = 0; i + 1 < loop.size(); i++) Twin(ss[i], ws[i + 1]);
    Twin(ws[0], ss.back());
    return v;
}

bool FbxHalfEdgeMesh::FlipEdge(FbxHalfEdge* e) {
    FbxHalfEdge* t = e ? e->twin : nullptr;
    if (!t) return false;
    // e = a->b in (a, b, c); t = b->a in (b, a, d).
    FbxHalfEdge *eb = e->next, *ec = eb->next;  // b->c, c->a
    FbxHalfEdge *ta = t->next, *td = ta->next;  // a->d, d->b
    FbxHalfEdgeVertex *a = e->origin, *b = t->origin, *c = ec->origin, *d = td->origin;
    if (FindHalfEdge(c, d) || FindHalfEdge(d, c)) return false;
    FbxHalfEdgeFace *F = e->face, *G = t->face;
    // (c, d, b): c->d, d->b, b->c; (d, c, a): d->c, c->a, a->d.
    e->origin = c;
    t->origin = d;
    LinkTriangle(e, td, eb, F);
    LinkTriangle(t, ec, ta, G);
    // Each of the four corners leaves by one of the rewired half-edges.
    a->outgoing = ta;
    b->outgoing = eb;
    c->outgoing = e;
    d->outgoing = t;
    return true;
}

}  // namespace fbxsdk
