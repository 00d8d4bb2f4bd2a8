#pragma once
// The general 4x4 double matrix (rows of four doubles; element (i, j) is
// column j of row i) and the parity look-ups of the Euler orders.
#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

class FbxMatrix {
public:
    FbxVector4 mData[4];
    FbxMatrix() = default;
    FbxMatrix(double m00, double m01, double m02, double m03, double m10, double m11, double m12, double m13,
              double m20, double m21, double m22, double m23, double m30, double m31, double m32, double m33);
    FbxMatrix(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s);
    explicit FbxMatrix(const FbxAMatrix& m);
    void SetTRS(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s);
    void SetIdentity();
    double Get(int y, int x) const { return mData[y][x]; }
    void Set(int y, int x, double v) { mData[y][x] = v; }
    FbxVector4 GetRow(int y) const { return mData[y]; }
    void SetRow(int y, const FbxVector4& row) { mData[y] = row; }
    // C(i, j) = sum over k of B(i, k) A(k, j), with this matrix A.
    FbxMatrix operator*(const FbxMatrix& b) const;
    FbxMatrix& operator*=(const FbxMatrix& b);
    // Every element within 1e-6.
    bool operator==(const FbxMatrix& b) const;
    bool operator!=(const FbxMatrix& b) const { return !(*this == b); }
};


}  // namespace fbxsdk
