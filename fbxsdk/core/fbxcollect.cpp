// Gathering the objects that feed an object through its properties.
#include <set>

#include "fbxsdk/core/fbxobject.h"

namespace fbxsdk {

int CollectConnectedObjects(std::set<FbxObject*>& set, const FbxObject* object, const FbxCriteria& criteria,
                            int depth) {
    if (!object || depth < 1 || depth > 255) return 0;
    const size_t before = set.size();
    auto take = [&](FbxObject* q) {
        if (q && set.insert(q).second) CollectConnectedObjects(set, q, criteria, depth - 1);
    };
    auto visit = [&](const FbxProperty& p) {
        const int n = p.GetSrcObjectCount(criteria);
        for (int i = 0; i < n; i++) take(p.GetSrcObject(criteria, i));
        for (int i = 0; i < p.GetSrcPropertyCount(); i++) {
            FbxObject* q = p.GetSrcProperty(i).GetFbxObject();
            if (q && criteria.IsValidProperty(q->RootProperty)) take(q);
        }
    };
    const FbxProperty& root = object->RootProperty;
    visit(root);
    for (FbxProperty p = root.GetFirstDescendent(); p.IsValid(); p = root.GetNextDescendent(p)) visit(p);
    return (int)(set.size() - before);
}

}  // namespace fbxsdk
