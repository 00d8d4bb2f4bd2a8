#include "fbxsdk/fileio/fbx/fbxmodelio.h"

#include <cstring>
#include <string>
#include <utility>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxchannelio.h"
#include "fbxsdk/fileio/fbxioblock.h"

namespace fbxsdk {

namespace {

// Three doubles of the field into v; false without the field or values.
bool ReadTriple(FbxIO& io, const char* field, FbxDouble3& v) {
    if (!io.FieldReadBegin(field)) return false;
    const bool whole = io.FieldReadGetCount() >= 3;
    if (whole)
        for (int k = 0; k < 3; k++) v[k] = io.FieldReadD();
    io.FieldReadEnd();
    return whole;
}

// The name after its "Class::" prefix.
std::string Unprefixed(const std::string& name) {
    const size_t at = name.find("::");
    return at == std::string::npos ? name : name.substr(at + 2);
}

}  // namespace

void FbxReadModelShading(FbxIO& io, FbxNode& node) {
    node.mShadingMode = FbxNode::eHardShading;
    if (!io.FieldReadBegin("Shading")) return;
    const char c = io.FieldReadGetCount() > 0 ? io.FieldReadCH() : 0;
    const char* modes = "?WFYTU";
    const char* at = c ? std::strchr(modes, c) : nullptr;
    if (at && at != modes) node.mShadingMode = (FbxNode::EShadingMode)(at - modes);
    io.FieldReadEnd();
}

void FbxReadModelCulling(FbxIO& io, FbxNode& node) {
    const char* read = io.FieldReadC("Culling", "");
    const std::string culling = read ? read : "";
    node.mCullingType = culling == "CullingOnCCW"  ? FbxNode::eCullingOnCCW
                        : culling == "CullingOnCW" ? FbxNode::eCullingOnCW
                                                   : FbxNode::eCullingOff;
}

void FbxReadMarkerFields(FbxIO& io, FbxMarker& marker, bool with_pull) {
    FbxProperty color_property = marker.FindProperty("Color");
    FbxDouble3 color(0.8, 0.8, 0.8);
    if (color_property.IsValid()) color = color_property.Get<FbxDouble3>();
    if (io.FieldReadBegin("Properties")) {
        if (io.FieldReadBlockBegin()) {
            marker.Look.Set(io.FieldReadI("Look", marker.Look.Get()));
            marker.Size.Set(io.FieldReadD("Size", marker.Size.Get()));
            ReadTriple(io, "Color", color);
            FbxDouble3 pivot = marker.IKPivot.Get();
            if (ReadTriple(io, "IKPivot", pivot)) marker.IKPivot.Set(pivot);
            marker.ShowLabel.Set(io.FieldReadI("ShowLabel", marker.ShowLabel.Get() ? 1 : 0) != 0);
            io.FieldReadBlockEnd();
        }
        io.FieldReadEnd();
    } else {
        // Older files keep the colour only as the defaults of its channel.
        bool found = false;
        FbxEachBlock(io, "Channel", [&](const std::string& name) {
            if (found || Unprefixed(name) != "Color") return true;
            found = true;
            FbxEachBlock(io, "Channel", [&](const std::string& axis) {
                const std::string a = Unprefixed(axis);
                const int k = a == "X" ? 0 : a == "Y" ? 1 : a == "Z" ? 2 : -1;
                if (k >= 0) color[k] = io.FieldReadD("Default", color[k]);
                return true;
            });
            return true;
        });
        // Later readers of the record walk its channels from the first.
        io.FieldReadResetPosition();
    }
    if (color_property.IsValid()) color_property.Set(color);
    if (marker.GetType() != FbxMarker::eEffectorIK) return;
    marker.SetIKReachTranslation(io.FieldReadD("IKReachTranslation", 0.0));
    marker.SetIKReachRotation(io.FieldReadD("IKReachRotation", 0.0));
    if (!with_pull) return;
    marker.SetDefaultIKPull(io.FieldReadD("IKPull", 0.0));
    marker.SetDefaultIKPullHips(io.FieldReadD("IKPullHips", 0.0));
}

void FbxReadLightFields(FbxIO& io, FbxLight& light) {
    // From type version 202 on an absent value is 0; lights of older
    // versions keep their own defaults for what the file does not give, and
    // take what it gives.
    const bool versioned = io.FieldReadI("LightTypeVersion", 0) > 201;
    if (io.FieldReadBegin("Color")) {
        double color[3];
        io.FieldRead3D(color);
        io.FieldReadEnd();
        light.Color.Set(FbxDouble3(color[0], color[1], color[2]));
    }
    const std::pair<const char*, FbxPropertyDouble*> values[] = {
        {"Intensity", &light.Intensity}, {"ConeAngle", &light.OuterAngle}, {"Fog", &light.Fog}};
    for (const auto& [field, property] : values)
        if (versioned || io.FieldCount(field) > 0) property->Set(io.FieldReadD(field, 0.0));
    light.LightType.Set((FbxLight::EType)io.FieldReadI("LightType", 0));
    light.CastLight.Set(io.FieldReadI("CastLight", 1) != 0);
}

void FbxModelPropertiesFromPivotsAndLimits(FbxNode& node) {
    const FbxLimits& scaling = node.GetScalingLimits();
    const FbxVector4 low = scaling.GetMin(), high = scaling.GetMax();
    const bool untouched = !scaling.GetActive() && !scaling.GetAnyMinMaxActive() && low[0] == 0 && low[1] == 0 &&
                           low[2] == 0 && high[0] == 0 && high[1] == 0 && high[2] == 0;
    const FbxDouble3 kept = node.ScalingMax.Get();
    node.UpdatePropertiesFromPivotsAndLimits();
    if (untouched) node.ScalingMax.Set(kept);
}

}  // namespace fbxsdk
