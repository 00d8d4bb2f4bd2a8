#pragma once
// One Collada animation sampler's key arrays: read from an <animation> and
// written into curves (one component, or a node's nine TRS curves from
// matrix keys), or loaded from a curve and written as an <animation>.
#include <libxml/tree.h>

#include <map>
#include <string>
#include <vector>

#include "fbxsdk/core/fbxcore.h"
#include "fbxsdk/fileio/collada/fbxcolladautils.h"

namespace fbxsdk {

class FbxAnimCurve;
class FbxAnimLayer;
class FbxNode;

class ColladaAnimationCurveData : public ColladaElementInfo {
public:
    // Reads the sampler of the animation's first channel. True with
    // nothing read when there is no sampler, INPUT or OUTPUT; false when a
    // source holds another number of values than its accessor asks for.
    bool Read(xmlNode* animation, const std::map<FbxString, xmlNode*>& sources);
    // The same from a sampler element.
    bool ReadSampler(const xmlNode* sampler, const std::map<FbxString, xmlNode*>& sources);

    int GetKeyCount() const { return keyCount; }
    int GetOutputStride() const { return outputStride; }

    // Keys of component c of the values, times factor, into the curve
    // (merged with keys it holds). False for a matrix sampler or no keys
    // (nothing written), and for an interpolation the curve cannot hold
    // (the keys are still written; the names are in Unsupported()).
    bool FillCurve(FbxAnimCurve* curve, int component, double factor);
    // Matrix keys decomposed into the node's translation, rotation and
    // scaling curves on the layer; the factor scales the translations.
    bool FillNodeMatrixCurves(FbxNode* node, FbxAnimLayer* layer, double factor);
    // The curve's keys, values divided by the divisor; time/value tangent
    // pairs when a key is cubic.
    bool LoadFromCurve(FbxAnimCurve* curve, double divisor);
    // An <animation> holding the sources, a sampler and a channel to
    // target_id/target_path.
    bool Write(xmlNode* library, const std::string& target_id, const std::string& target_path) const;

    // The interpolation names FillCurve took as BEZIER, each once.
    const std::vector<std::string>& Unsupported() const { return unsupported; }

    std::vector<double> times;
    std::vector<double> values;
    ColladaStringArray interpolations;
    std::vector<double> inTangents, outTangents;
    int keyCount = 0;
    int outputStride = 0;
    int interpolationStride = 0;
    int inTangentStride = 0, outTangentStride = 0;

private:
    double Value(int component, int key) const;
    std::vector<std::string> unsupported;
};

}  // namespace fbxsdk
