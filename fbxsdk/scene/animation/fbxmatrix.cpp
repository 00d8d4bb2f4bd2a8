#include "fbxsdk/scene/animation/fbxmatrix.h"

#include <cmath>

namespace fbxsdk {

FbxMatrix::FbxMatrix(double m00, double m01, double m02, double m03, double m10, double m11, double m12, double m13,
                     double m20, double m21, double m22, double m23, double m30, double m31, double m32, double m33)
    : mData{FbxVector4(m00, m01, m02, m03), FbxVector4(m10, m11, m12, m13), FbxVector4(m20, m21, m22, m23),
            FbxVector4(m30, m31, m32, m33)} {}

FbxMatrix::FbxMatrix(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s) { SetTRS(t, r, s); }

FbxMatrix::FbxMatrix(const FbxAMatrix& m) {
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) mData[y][x] = m.mData[y][x];
}

void FbxMatrix::SetTRS(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s) {
    *this = FbxMatrix(FbxAMatrix(t, r, s));
}

void FbxMatrix::SetIdentity() {
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) mData[y][x] = x == y ? 1.0 : 0.0;
}

FbxMatrix FbxMatrix::operator*(const FbxMatrix& b) const {
    FbxMatrix c;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            double sum = 0;
            for (int k = 0; k < 4; k++) sum += b.mData[i][k] * mData[k][j];
            c.mData[i][j] = sum;
        }
    return c;
}

FbxMatrix& FbxMatrix::operator*=(const FbxMatrix& b) {
    // Column by column from a copy of the column, so nothing written is read.
    for (int j = 0; j < 4; j++) {
        double column[4];
        for (int k = 0; k < 4; k++) column[k] = mData[k][j];
        for (int i = 0; i < 4; i++) {
            double sum = 0;
            for (int k = 0; k < 4; k++) sum += b.mData[i][k] * column[k];
            mData[i][j] = sum;
        }
    }
    return *this;
}

bool FbxMatrix::operator==(const FbxMatrix& b) const {
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            if (std::fabs(mData[y][x] - b.mData[y][x]) > 1e-6) return false;
    return true;
}

}  // namespace fbxsdk
