#pragma once
// Property look-ups and sample selection over the Ogawa reader's tree,
// shared by the adapter, the mesh conversion and the scene import.
#include <string>
#include <string_view>
#include <vector>

#include "kam/abc/alembic.h"

namespace fbxsdk::abcx {

std::string_view Meta(const alembic::Archive_Metadata* m, std::string_view key);
const alembic::Property* Find(const alembic::Compound_Property_Data* c, std::string_view name);
const alembic::Compound_Property_Data* Compound(const alembic::Property* p);
const alembic::Array_Property_Data* Array(const alembic::Property* p);
const alembic::Scalar_Property_Data* Scalar(const alembic::Property* p);
// The ".geom" compound of an object.
const alembic::Compound_Property_Data* Geom(const alembic::Object* o);
uint64_t SampleCount(const alembic::Property* p);
bool IsConstant(const alembic::Property* p);
double SampleTime(const alembic::Time_Sampling* ts, uint64_t i);
// The sample nearest to a time.
uint64_t NearestIndex(const alembic::Time_Sampling* ts, uint64_t n, double seconds);
const alembic::Array_Sample* ArraySampleAt(const alembic::Array_Property_Data* a, double seconds);
const alembic::Scalar_Sample* ScalarSampleAt(const alembic::Scalar_Property_Data* s, double seconds);
// Elements of `element_bytes` in a sample: the product of its dimensions,
// 0 when that is more than its stored bytes hold.
uint64_t Elements(const alembic::Array_Sample& s, uint64_t element_bytes);
bool IsFloat(alembic::Plain_Old_Data_Type pod);

// A geometry parameter: values, optional indices and scope.
struct GeomParam {
    const alembic::Array_Property_Data* values = nullptr;
    const alembic::Array_Property_Data* indices = nullptr;
    std::string scope;
    bool valid = false;
};
GeomParam Param(const alembic::Compound_Property_Data* geom, std::string_view name, uint8_t extent);
bool Expanded(const GeomParam& g, double seconds, int extent, std::vector<float>& out);
bool NormalScope(const std::string& scope);

}  // namespace fbxsdk::abcx
