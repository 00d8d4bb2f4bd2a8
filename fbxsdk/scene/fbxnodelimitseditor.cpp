#include "fbxsdk/scene/fbxnodelimitseditor.h"

namespace fbxsdk {

namespace {
FbxDouble3 D3(const FbxVector4& v) { return FbxDouble3(v[0], v[1], v[2]); }
}  // namespace

void FbxNodeLimitsEditor::SetAuto(EKind kind, bool automatic) {
    if (!node_) return;
    switch (kind) {
    case eTranslation: node_->TranslationActive.Set(!automatic); break;
    case eRotation:
        node_->RotationActive.Set(!automatic);
        if (!automatic) node_->RotationSpaceForLimitOnly.Set(true);
        break;
    case eScaling: node_->ScalingActive.Set(!automatic); break;
    }
    node_->UpdatePivotsAndLimitsFromProperties();
}

void FbxNodeLimitsEditor::SetDefault(EKind kind, const FbxVector4& value) {
    if (!node_) return;
    if (kind == eRotation) {
        node_->SetPreRotation(FbxNode::eSourcePivot, value);
    } else {
        SetMin(kind, value);
        SetMax(kind, value);
    }
    node_->UpdatePivotsAndLimitsFromProperties();
}

void FbxNodeLimitsEditor::SetPostRotationDefault(const FbxVector4& value) {
    if (!node_) return;
    node_->SetPostRotation(FbxNode::eSourcePivot, value);
    node_->UpdatePivotsAndLimitsFromProperties();
}

FbxVector4 FbxNodeLimitsEditor::GetRotationDefault() const {
    return node_ ? node_->GetPostRotation(FbxNode::eSourcePivot) : FbxVector4();
}

void FbxNodeLimitsEditor::SetMin(EKind kind, const FbxVector4& value) {
    if (!node_) return;
    (kind == eTranslation ? node_->TranslationMin
     : kind == eRotation  ? node_->RotationMin
                          : node_->ScalingMin)
        .Set(D3(value));
    node_->UpdatePivotsAndLimitsFromProperties();
}

void FbxNodeLimitsEditor::SetMax(EKind kind, const FbxVector4& value) {
    if (!node_) return;
    (kind == eTranslation ? node_->TranslationMax
     : kind == eRotation  ? node_->RotationMax
                          : node_->ScalingMax)
        .Set(D3(value));
    node_->UpdatePivotsAndLimitsFromProperties();
}

void FbxNodeLimitsEditor::SetAxisActive(EKind kind, bool on) {
    if (!node_) return;
    FbxPropertyBool* flags[3][6] = {{&node_->TranslationMinX, &node_->TranslationMinY, &node_->TranslationMinZ,
                                     &node_->TranslationMaxX, &node_->TranslationMaxY, &node_->TranslationMaxZ},
                                    {&node_->RotationMinX, &node_->RotationMinY, &node_->RotationMinZ,
                                     &node_->RotationMaxX, &node_->RotationMaxY, &node_->RotationMaxZ},
                                    {&node_->ScalingMinX, &node_->ScalingMinY, &node_->ScalingMinZ, &node_->ScalingMaxX,
                                     &node_->ScalingMaxY, &node_->ScalingMaxZ}};
    for (FbxPropertyBool* f : flags[kind]) f->Set(on);
    node_->UpdatePivotsAndLimitsFromProperties();
}

void FbxNodeLimitsEditor::SetSphericOrder(bool euler) {
    if (!node_) return;
    node_->SetRotationOrder(FbxNode::eSourcePivot, euler ? eEulerXYZ : eSphericXYZ);
    node_->UpdatePivotsAndLimitsFromProperties();
}

}  // namespace fbxsdk
