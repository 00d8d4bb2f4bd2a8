#include "fbxsdk/fileio/fbx/fbxchannelio.h"

#include <cstring>
#include <type_traits>

namespace fbxsdk {

namespace {

// Plain value lists (the older layouts' arrays) against typed arrays.
bool IsPlainList(FbxIOFieldInstance* inst, bool binary) {
    if (!inst || inst->GetValueCount() == 0) return true;
    const char t = inst->GetValueType(0);
    if (t == 'a') return false;
    return !(binary && (t == 'd' || t == 'f' || t == 'i' || t == 'l' || t == 'b'));
}

int ToInt(double v) { return v >= -2147483648.0 && v <= 2147483647.0 ? (int)v : -1; }

}  // namespace

bool FbxReadFieldDoubles(FbxIO& io, const char* field, std::vector<double>& out) {
    out.clear();
    if (!io.FieldReadBegin(field)) return false;
    FbxIOFieldInstance* inst = io.FieldGetCurrentInstance();
    if (IsPlainList(inst, io.IsBinary())) {
        for (int k = 0; inst && k < inst->GetValueCount(); k++) out.push_back(io.FieldReadD());
    } else {
        FbxIOArray<double> a = io.FieldReadArrayD();
        if (a.data && a.count > 0) out.assign(a.data, a.data + a.count);
    }
    io.FieldReadEnd();
    return true;
}

bool FbxReadFieldInts(FbxIO& io, const char* field, std::vector<int>& out) {
    out.clear();
    if (!io.FieldReadBegin(field)) return false;
    FbxIOFieldInstance* inst = io.FieldGetCurrentInstance();
    if (IsPlainList(inst, io.IsBinary())) {
        for (int k = 0; inst && k < inst->GetValueCount(); k++) out.push_back(ToInt(io.FieldReadD()));
    } else {
        FbxIOArray<int32_t> a = io.FieldReadArrayI();
        if (a.data && a.count > 0) out.assign(a.data, a.data + a.count);
    }
    io.FieldReadEnd();
    return true;
}

FbxProperty FbxTransformChannelProperty(FbxNode& node, const std::string& group) {
    if (group == "T") return node.LclTranslation;
    if (group == "R") return node.LclRotation;
    if (group == "S") return node.LclScaling;
    return FbxProperty();
}

void FbxReadTakeSpans(FbxIO& io, FbxAnimStack& stack) {
    auto time = [&]() {
        return FbxTime(io.UsesLegacyTicks() ? FbxTimeFromLegacyTicks(io.FieldReadLL()) : io.FieldReadLL());
    };
    if (io.FieldReadBegin("LocalTime")) {
        if (io.FieldReadGetCount() >= 2) {
            const FbxTime start = time(), stop = time();
            stack.SetLocalTimeSpan(FbxTimeSpan(start, stop));
        }
        io.FieldReadEnd();
    }
    if (io.FieldReadBegin("ReferenceTime")) {
        if (io.FieldReadGetCount() >= 2) {
            const FbxTime start = time(), stop = time();
            stack.ReferenceStart.Set(start);
            stack.ReferenceStop.Set(stop);
        }
        io.FieldReadEnd();
    }
    const char* comments = io.FieldReadC("Comments", "");
    if (comments && *comments) stack.Description.Set(FbxString(comments));
}

bool FbxReadAxisCurve(FbxIO& io, FbxScene& scene, FbxProperty& p, FbxAnimLayer& layer, const std::string& axis,
                      std::string& error) {
    if (io.FieldGetInstanceCount("KeyCount") == 0 && io.FieldGetInstanceCount("Key") == 0) return true;
    FbxStatus curve_status;
    KFCurve* kf = KFCurveRetrieveNew(io, false, false, &curve_status);
    if (!kf) {
        error = curve_status.Error() ? curve_status.GetErrorString() : "[Take] Unreadable curve";
        return false;
    }
    p.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
    FbxAnimCurveNode* node = p.GetCurveNode(&layer, true);
    auto* curve = node ? FbxCast<FbxAnimCurveKFCurve>(FbxAnimCurve::Create(&scene, "")) : nullptr;
    if (curve) {
        curve->GetKFCurve()->CopyFrom(*kf);
        if (!node->ConnectToChannel(curve, axis.c_str())) curve->Destroy();
    }
    kf->Destroy();
    return true;
}

bool FbxHasTransformCurves(FbxNode& node, FbxAnimLayer* layer) {
    if (!layer) return false;
    for (const char* group : {"T", "R", "S"})
        if (FbxTransformChannelProperty(node, group).GetCurveNode(layer, false)) return true;
    return false;
}

void FbxWriteTransformChannels(FbxIOBinaryWriter& w, FbxNode& node, FbxAnimLayer* layer, int key_version) {
    w.BeginRecord("Channel");
    w.ValueS("Transform");
    const char* groups[] = {"T", "R", "S"};
    const char* axes[] = {"X", "Y", "Z"};
    for (int g = 0; g < 3; g++) {
        FbxProperty p = FbxTransformChannelProperty(node, groups[g]);
        FbxAnimCurveNode* cn = layer ? p.GetCurveNode(layer, false) : nullptr;
        FbxDouble3 value;
        p.Get(&value, eFbxDouble3);
        w.BeginRecord("Channel");
        w.ValueS(groups[g]);
        for (int c = 0; c < 3; c++) {
            w.BeginRecord("Channel");
            w.ValueS(axes[c]);
            FbxAnimCurve* curve = cn && cn->GetCurveCount((unsigned)c) > 0 ? cn->GetCurve((unsigned)c) : nullptr;
            KFCurve* kf = curve ? curve->GetKFCurve() : nullptr;
            if (kf && kf->KeyGetCount() > 0) {
                kf->FbxStore(w, false, false, key_version, true);
            } else {
                w.BeginRecord("Default");
                w.ValueD(value[c]);
                w.EndRecord(false);
            }
            w.EndRecord(true);
        }
        w.BeginRecord("LayerType");
        w.ValueI(g + 1);
        w.EndRecord(false);
        w.EndRecord(true);
    }
    w.EndRecord(true);
}

std::string FbxActiveTakeName(FbxScene& scene) {
    FbxString active;
    FbxProperty p = scene.FindProperty("ActiveAnimStackName");
    if (p.IsValid()) p.Get(&active, eFbxString);
    if (active.IsEmpty() && scene.GetCurrentAnimationStack()) active = scene.GetCurrentAnimationStack()->GetName();
    return active.Buffer();
}

void FbxWriteSummary(FbxIOBinaryWriter& w, FbxScene& scene, int constraints, int media,
                     const std::function<void()>& scene_info) {
    auto field_i = [&](const char* name, int v) {
        w.BeginRecord(name);
        w.ValueI(v);
        w.EndRecord(false);
    };
    auto field_s = [&](const char* name, const char* v) {
        w.BeginRecord(name);
        w.ValueS(v);
        w.EndRecord(false);
    };
    auto span = [&](const char* name, FbxTime start, FbxTime stop) {
        w.BeginRecord(name);
        w.ValueL(FbxTimeToLegacyTicks(start.Get()));
        w.ValueL(FbxTimeToLegacyTicks(stop.Get()));
        w.EndRecord(false);
    };
    w.BeginRecord("Summary");
    field_i("Version", 101);
    // A node named "~fbxexport~" (after its name-space) marks a template.
    bool is_template = false;
    for (int i = 0; i < scene.GetNodeCount() && !is_template; i++) {
        const char* name = scene.GetNode(i)->GetName();
        const char* colon = std::strrchr(name, ':');
        is_template = std::strcmp(colon ? colon + 1 : name, "~fbxexport~") == 0;
    }
    field_i("Template", is_template ? 1 : 0);
    field_i("PasswordProtection", 0);
    w.BeginRecord("ContentCount");
    field_s("Version", "100");
    field_i("Model", scene.GetRootNode()->GetChildCount(true));
    field_i("Device", 0);
    field_i("Character", 0);
    field_i("Actor", 0);
    field_i("Constraint", constraints);
    field_i("Media", media);
    w.EndRecord(true);
    scene_info();
    w.BeginRecord("Takes");
    field_i("Version", 101);
    field_s("Current", FbxActiveTakeName(scene).c_str());
    for (int i = 0; i < scene.GetSrcObjectCount<FbxAnimStack>(); i++) {
        FbxAnimStack* stack = scene.GetSrcObject<FbxAnimStack>(i);
        if (!std::strcmp(stack->GetName(), "Default")) continue;
        w.BeginRecord("Take");
        w.ValueS(stack->GetName());
        const FbxString description = stack->Description.Get();
        if (!description.IsEmpty()) field_s("Comments", description.Buffer());
        const FbxTimeSpan local = stack->GetLocalTimeSpan(), reference = stack->GetReferenceTimeSpan();
        span("LocalTime", local.GetStart(), local.GetStop());
        span("ReferenceTime", reference.GetStart(), reference.GetStop());
        w.EndRecord(true);
    }
    w.EndRecord(true);
    w.EndRecord(true);
}

bool FbxReadLegacyShape(FbxIO& io, FbxMesh& mesh, FbxShape& shape, std::string& error) {
    std::vector<int> indices;
    std::vector<double> deltas;
    FbxReadFieldInts(io, "Indexes", indices);
    FbxReadFieldDoubles(io, "Vertices", deltas);
    if (deltas.size() != indices.size() * 3) {
        error = "[Shape] Bad number of elements in array (Vertices)";
        return false;
    }
    const int points = mesh.GetControlPointsCount();
    for (int i : indices)
        if (i < 0 || i >= points) {
            error = "[Shape] Bad value in array (Indexes) would cause an out of bounds access";
            return false;
        }
    shape.InitControlPoints(points);
    for (int i = 0; i < points; i++) shape.SetControlPointAt(mesh.GetControlPointAt(i), i);
    for (size_t k = 0; k < indices.size(); k++) {
        FbxVector4 p = shape.GetControlPointAt(indices[k]);
        for (int c = 0; c < 3; c++) p[c] += deltas[k * 3 + (size_t)c];
        shape.SetControlPointAt(p, indices[k]);
    }
    return true;
}

void FbxWriteLegacyShape(FbxIOBinaryWriter& w, const FbxShape& shape, const char* name, const FbxGeometry& base) {
    FbxAMatrix pivot;
    base.GetPivot(pivot);
    std::vector<int> indices;
    std::vector<double> deltas;
    const int n = base.GetControlPointsCount();
    if (shape.GetControlPointsCount() == n)
        for (int i = 0; i < n; i++) {
            const FbxVector4 a = shape.GetControlPointAt(i), b = base.GetControlPointAt(i);
            // Exact comparison; a NaN differs from everything.
            if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) continue;
            indices.push_back(i);
            const FbxVector4 pa = pivot.MultT(a), pb = pivot.MultT(b);
            for (int c = 0; c < 3; c++) deltas.push_back(pa[c] - pb[c]);
        }
    if (indices.empty()) {
        indices.push_back(0);
        deltas.assign(3, 0.0);
    }
    auto list = [&](const char* field, auto values) {
        w.BeginRecord(field);
        for (auto v : values) {
            if constexpr (std::is_same_v<decltype(v), int>)
                w.ValueI(v);
            else
                w.ValueD(v);
        }
        w.EndRecord(false);
    };
    w.BeginRecord("Shape");
    w.ValueS(name);
    list("Indexes", indices);
    list("Vertices", deltas);
    if (base.GetAttributeType() == FbxNodeAttribute::eMesh) list("Normals", std::vector<double>(deltas.size(), 0.0));
    w.EndRecord(true);
}

std::vector<FbxShape*> FbxLegacyShapesOf(const FbxGeometry& geometry) {
    std::vector<FbxShape*> shapes;
    if (geometry.GetDeformerCount(FbxDeformer::eBlendShape) == 0) return shapes;
    auto* blend = FbxCast<FbxBlendShape>(geometry.GetDeformer(0, FbxDeformer::eBlendShape));
    for (int i = 0; blend && i < blend->GetBlendShapeChannelCount(); i++) {
        FbxBlendShapeChannel* channel = blend->GetBlendShapeChannel(i);
        if (channel && channel->GetTargetShapeCount() > 0 && channel->GetTargetShape(0))
            shapes.push_back(channel->GetTargetShape(0));
    }
    return shapes;
}

}  // namespace fbxsdk
