// Merging the keys of a key range into a key store.
#include "fbxsdk/scene/animation/kfcurve.h"

namespace fbxsdk {

KFCurve* KFCurve::MergeKeyRange(const KFCurve& a, const KFCurve& b) {
    KFCurve* out = new KFCurve;
    out->CopyFrom(a, false);
    const int nb = b.KeyGetCount();
    out->KeyModifyBegin();
    if (nb == 0) {
        for (int i = 0; i < a.KeyGetCount(); i++) out->KeyAdd(a.KeyGetTime(i), a, i);
    } else {
        const FbxTime first = b.KeyGetTime(0), last = b.KeyGetTime(nb - 1);
        for (int i = 0; i < a.KeyGetCount() && a.KeyGetTime(i) < first; i++) out->KeyAdd(a.KeyGetTime(i), a, i);
        for (int i = 0; i < nb; i++) out->KeyAdd(b.KeyGetTime(i), b, i);
        for (int i = 0; i < a.KeyGetCount(); i++)
            if (a.KeyGetTime(i) > last) out->KeyAdd(a.KeyGetTime(i), a, i);
    }
    out->KeyModifyEnd();
    return out;
}

}  // namespace fbxsdk
