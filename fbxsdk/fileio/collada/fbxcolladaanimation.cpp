#include "fbxsdk/fileio/collada/fbxcolladaanimation.h"

#include <cfloat>
#include <cmath>

#include "fbxsdk/fileio/collada/fbxcolladautils.h"
#include "fbxsdk/scene/animation/fbxanimcurve.h"
#include "fbxsdk/scene/animation/fbxanimcurvenode.h"
#include "fbxsdk/scene/animation/fbxanimstack.h"
#include "fbxsdk/scene/fbxnode.h"

namespace fbxsdk {

namespace {
// Arrays past this many values are refused rather than read.
constexpr long kMaxValues = 1L << 27;
constexpr float kThird = 1.0f / 3.0f;

// Exactly `needed` numbers of a float source, else false.
bool ReadNumbers(const ColladaSourceView& view, long needed, std::vector<double>& out) {
    out.clear();
    if (needed <= 0) return true;
    if (needed > kMaxValues) return false;
    return ColladaParseDoubles(view.GetPosition(), out, (int)needed) == needed && (long)out.size() == needed;
}

float ClampToFloat(double v) { return (float)(v > FLT_MAX ? FLT_MAX : v < -FLT_MAX ? -FLT_MAX : v); }

// The curve of one channel of a property on the layer, made when missing.
FbxAnimCurve* CurveOf(FbxProperty& property, FbxAnimLayer* layer, unsigned channel) {
    FbxAnimCurveNode* node = property.GetCurveNode(layer, true);
    if (!node) return nullptr;
    FbxAnimCurve* curve = node->GetCurve(channel);
    return curve ? curve : node->CreateCurve(node->GetName(), channel);
}
}  // namespace

bool ColladaAnimationCurveData::Read(xmlNode* animation, const std::map<FbxString, xmlNode*>& sources) {
    if (!animation) return true;
    SetElement(animation);
    const std::string sampler_id = ColladaGetSourceId(ColladaFindChildElement(animation, "channel")).Std();
    xmlNode* sampler = ColladaFindChildByAttribute(animation, "id", sampler_id.c_str(), "");
    if (!sampler) return true;
    return ReadSampler(sampler, sources);
}

bool ColladaAnimationCurveData::ReadSampler(const xmlNode* sampler, const std::map<FbxString, xmlNode*>& sources) {
    xmlNode* input = ColladaFindInputSource(sampler, "INPUT", sources);
    xmlNode* output = ColladaFindInputSource(sampler, "OUTPUT", sources);
    xmlNode* interpolation = ColladaFindInputSource(sampler, "INTERPOLATION", sources);
    xmlNode* in_tangent = ColladaFindInputSource(sampler, "IN_TANGENT", sources);
    xmlNode* out_tangent = ColladaFindInputSource(sampler, "OUT_TANGENT", sources);
    if (!input || !output) return true;
    const ColladaSourceView in_view = ColladaReadFloatSource(input), out_view = ColladaReadFloatSource(output);
    keyCount = in_view.count;
    outputStride = out_view.stride;
    if (keyCount < 0 || outputStride < 1) return false;
    if (!ReadNumbers(in_view, keyCount, times)) return false;
    if (!ReadNumbers(out_view, (long)out_view.count * outputStride, values)) return false;
    if (interpolation) {
        const ColladaSourceView view = ColladaReadNameSource(interpolation);
        interpolationStride = view.stride;
        const long needed = (long)interpolationStride * keyCount;
        interpolations = ColladaStringArray();
        if (needed > kMaxValues) return false;
        if (needed > 0) {
            interpolations = ColladaStringArray((size_t)needed);
            if (ColladaParseTokens(view.GetPosition(), interpolations.data(), (int)needed) != needed) return false;
        }
    }
    auto tangents = [](xmlNode* source, int& stride, std::vector<double>& out) {
        if (!source) return true;
        const ColladaSourceView view = ColladaReadFloatSource(source);
        stride = view.stride;
        return ReadNumbers(view, (long)stride * view.count, out);
    };
    return tangents(in_tangent, inTangentStride, inTangents) && tangents(out_tangent, outTangentStride, outTangents);
}

double ColladaAnimationCurveData::Value(int component, int key) const {
    const size_t i = (size_t)component + (size_t)key * (size_t)outputStride;
    return i < values.size() ? values[i] : 0.0;
}

bool ColladaAnimationCurveData::FillCurve(FbxAnimCurve* curve, int component, double factor) {
    if (outputStride == 16 || !curve || keyCount <= 0 || times.empty() || values.empty()) return false;
    const int S = outputStride;
    if (S < 1 || component < 0 || component >= S) return false;
    // Only keys every array covers are made.
    const int keys = (int)std::min<size_t>({(size_t)keyCount, times.size(), values.size() / (size_t)S});
    const int in_base = inTangentStride == 1 ? 0 : component * (inTangentStride / S);
    const int out_base = outTangentStride == 1 ? 0 : component * (outTangentStride / S);
    const bool has_in = !inTangents.empty() && inTangentStride > 0,
               has_out = !outTangents.empty() && outTangentStride > 0;
    auto in_at = [&](long i) { return i >= 0 && (size_t)i < inTangents.size() ? inTangents[(size_t)i] : 0.0; };
    auto out_at = [&](long i) { return i >= 0 && (size_t)i < outTangents.size() ? outTangents[(size_t)i] : 0.0; };
    auto name_of = [&](int k) {
        return interpolations.empty()              ? std::string("LINEAR")
               : (size_t)k < interpolations.size() ? interpolations[(size_t)k].Std()
                                                   : std::string();
    };
    bool result = true;
    curve->KeyModifyBegin();
    for (int k = 0; k < keys; k++) {
        FbxTime time;
        time.SetSecondDouble(times[(size_t)k]);
        const float value = ClampToFloat(factor * Value(component, k));
        const int index = curve->KeyAdd(time);
        std::string name = name_of(k);
        if (name == "LINEAR" || name == "STEP") {
            curve->KeySet(
                index, time, value,
                name == "STEP" ? FbxAnimCurveDef::eInterpolationConstant : FbxAnimCurveDef::eInterpolationLinear,
                FbxAnimCurveDef::eTangentAuto, 0, 0, FbxAnimCurveDef::eWeightedNone, kThird, kThird);
            if (name == "STEP") curve->KeySetConstantMode(index, FbxAnimCurveDef::eConstantStandard);
            continue;
        }
        const bool hermite = name == "HERMITE";
        if (!hermite && name != "BEZIER") {
            result = false;
            bool known = false;
            for (const std::string& u : unsupported) known = known || u == name;
            if (!known) unsupported.push_back(name);
        }
        if (!has_in && !has_out) {
            curve->KeySet(index, time, value, FbxAnimCurveDef::eInterpolationCubic, FbxAnimCurveDef::eTangentAuto, 0, 0,
                          FbxAnimCurveDef::eWeightedNone, kThird, kThird);
            continue;
        }
        double right = 0, next_left = 0, right_weight = 1.0 / 3.0, next_left_weight = 1.0 / 3.0;
        int weighted = FbxAnimCurveDef::eWeightedNone;
        const double dt = k + 1 < keys ? times[(size_t)k + 1] - times[(size_t)k] : 0.0;
        // A last key, or keys at one time, keep flat tangents.
        if (k + 1 < keys && dt > 0) {
            const double rise = Value(component, k + 1) - Value(component, k);
            if (hermite) {
                if (has_in) {
                    next_left = factor * rise * in_at(in_base + (long)(k + 1) * inTangentStride) / dt;
                    weighted |= FbxAnimCurveDef::eWeightedNextLeft;
                    if (inTangentStride != S) result = false;
                }
                if (has_out) {
                    right = factor * rise * out_at(out_base + (long)k * outTangentStride) / dt;
                    weighted |= FbxAnimCurveDef::eWeightedRight;
                    if (outTangentStride != S) result = false;
                }
            } else {
                if (name_of(k + 1) == "LINEAR") {
                    next_left = factor * rise / dt;
                } else if (has_in) {
                    const long i = in_base + (long)(k + 1) * inTangentStride;
                    if (inTangentStride == 1 || inTangentStride == S) {
                        next_left = factor * in_at(i) / (dt * kThird);
                    } else {
                        const double u = times[(size_t)k + 1] - in_at(i);
                        if (std::fabs(u) < 2.220446049250313e-16) {
                            next_left = next_left_weight = 0;
                        } else {
                            next_left = (Value(component, k + 1) - in_at(i + 1)) * factor / u;
                            next_left_weight = u / dt;
                        }
                    }
                    weighted |= FbxAnimCurveDef::eWeightedNextLeft;
                }
                if (has_out) {
                    const long o = out_base + (long)k * outTangentStride;
                    if (outTangentStride == 1 || outTangentStride == S) {
                        right = factor * out_at(o) / (dt * kThird);
                    } else {
                        const double u = out_at(o) - times[(size_t)k];
                        if (std::fabs(u) < 2.220446049250313e-16) {
                            right = right_weight = 0;
                        } else {
                            right = (out_at(o + 1) - Value(component, k)) * factor / u;
                            right_weight = u / dt;
                        }
                    }
                    weighted |= FbxAnimCurveDef::eWeightedRight;
                }
            }
        }
        curve->KeySet(index, time, value, FbxAnimCurveDef::eInterpolationCubic, FbxAnimCurveDef::eTangentUser,
                      ClampToFloat(right), ClampToFloat(next_left), (FbxAnimCurveDef::EWeightedMode)weighted,
                      (float)right_weight, (float)next_left_weight);
    }
    curve->KeyModifyEnd();
    return result;
}

bool ColladaAnimationCurveData::FillNodeMatrixCurves(FbxNode* node, FbxAnimLayer* layer, double factor) {
    if (outputStride != 16) return false;
    if (keyCount <= 0) return true;
    if (!node || !layer) return false;
    FbxPropertyDouble3* properties[3] = {&node->LclTranslation, &node->LclRotation, &node->LclScaling};
    FbxAnimCurve* curves[9];
    for (int i = 0; i < 9; i++) {
        curves[i] = CurveOf(*properties[i / 3], layer, (unsigned)(i % 3));
        if (!curves[i]) return false;
        curves[i]->KeyModifyBegin();
    }
    const int keys = (int)std::min<size_t>({(size_t)keyCount, times.size(), values.size() / 16});
    for (int k = 0; k < keys; k++) {
        const FbxAMatrix m = ColladaMatrixFromRowMajor(&values[(size_t)k * 16]);
        const FbxVector4 t = m.GetT(), r = m.GetR(), s = m.GetS();
        const FbxVector4 parts[3] = {FbxVector4(t[0] * factor, t[1] * factor, t[2] * factor), r, s};
        FbxTime time;
        time.SetSecondDouble(times[(size_t)k]);
        for (int i = 0; i < 9; i++) {
            const int index = curves[i]->KeyAdd(time);
            curves[i]->KeySet(index, time, ClampToFloat(parts[i / 3][i % 3]), FbxAnimCurveDef::eInterpolationLinear,
                              FbxAnimCurveDef::eTangentAuto, 0, 0, FbxAnimCurveDef::eWeightedNone, kThird, kThird);
        }
    }
    for (FbxAnimCurve* c : curves) c->KeyModifyEnd();
    return true;
}

bool ColladaAnimationCurveData::LoadFromCurve(FbxAnimCurve* curve, double divisor) {
    if (!curve || divisor == 0) return false;
    keyCount = curve->KeyGetCount();
    outputStride = interpolationStride = 1;
    times.assign((size_t)keyCount, 0.0);
    values.assign((size_t)keyCount, 0.0);
    interpolations = ColladaStringArray((size_t)std::max(keyCount, 0));
    bool cubic = false;
    for (int k = 0; k < keyCount; k++) {
        times[(size_t)k] = curve->KeyGetTime(k).GetSecondDouble();
        values[(size_t)k] = curve->KeyGetValue(k) / divisor;
        const FbxAnimCurveDef::EInterpolationType mode = curve->KeyGetInterpolation(k);
        interpolations[(size_t)k] = mode == FbxAnimCurveDef::eInterpolationConstant ? "STEP"
                                    : mode == FbxAnimCurveDef::eInterpolationLinear ? "LINEAR"
                                                                                    : "BEZIER";
        cubic = cubic || mode == FbxAnimCurveDef::eInterpolationCubic;
    }
    inTangents.clear();
    outTangents.clear();
    inTangentStride = outTangentStride = 0;
    if (!cubic) return true;
    inTangents.assign((size_t)keyCount * 2, 0.0);
    outTangents.assign((size_t)keyCount * 2, 0.0);
    for (int k = 0; k < keyCount; k++) {
        const size_t i = (size_t)k;
        if (k > 0) {
            const double dt = times[i] - times[i - 1], w = curve->KeyGetLeftTangentWeight(k),
                         s = curve->KeyGetLeftDerivative(k);
            inTangents[2 * i] = times[i] - w * dt;
            inTangents[2 * i + 1] = values[i] - (s / divisor) * dt * w;
        }
        if (k + 1 < keyCount) {
            const double dt = times[i + 1] - times[i], w = curve->KeyGetRightTangentWeight(k),
                         s = curve->KeyGetRightDerivative(k);
            outTangents[2 * i] = times[i] + w * dt;
            outTangents[2 * i + 1] = values[i] + (s / divisor) * dt * w;
        }
    }
    return true;
}

bool ColladaAnimationCurveData::Write(xmlNode* library, const std::string& target_id,
                                      const std::string& target_path) const {
    if (!library) return false;
    const std::string base = target_id + "-" + target_path;
    xmlNode* animation = ColladaAddChildElement(library, "animation");
    const size_t n = (size_t)std::max(0, keyCount);
    // The output is named by the component the path ends with ("X" of
    // "translate.X", "ANGLE" of "rotateZ.ANGLE"); tangents are time and
    // value pairs.
    const size_t dot = target_path.rfind('.');
    const std::string component = dot == std::string::npos ? std::string() : target_path.substr(dot + 1);
    ColladaAddAnimationFloatSource(animation, base + "-input", times, n, 1, {"TIME"});
    ColladaAddAnimationFloatSource(animation, base + "-output", values, n, 1, {component});
    ColladaAddAnimationNameSource(animation, base + "-interpolation", interpolations.Texts(), n, 1);
    if (!inTangents.empty()) ColladaAddAnimationFloatSource(animation, base + "-intan", inTangents, n, 2, {"X", "Y"});
    if (!outTangents.empty())
        ColladaAddAnimationFloatSource(animation, base + "-outtan", outTangents, n, 2, {"X", "Y"});
    xmlNode* sampler = ColladaAddChildElement(animation, "sampler");
    ColladaAddAttribute(sampler, "id", base);
    ColladaAddInput(sampler, "INPUT", base + "-input");
    ColladaAddInput(sampler, "OUTPUT", base + "-output");
    ColladaAddInput(sampler, "INTERPOLATION", base + "-interpolation");
    if (!inTangents.empty()) ColladaAddInput(sampler, "IN_TANGENT", base + "-intan");
    if (!outTangents.empty()) ColladaAddInput(sampler, "OUT_TANGENT", base + "-outtan");
    xmlNode* channel = ColladaAddChildElement(animation, "channel");
    ColladaAddAttribute(channel, "source", "#" + base);
    ColladaAddAttribute(channel, "target", target_id + "/" + target_path);
    return true;
}

}  // namespace fbxsdk
