#pragma once
// Helpers over a libxml2 Collada tree shared by the Collada reader and
// writer: child lookups by tag and attribute, attribute and text reads, URL
// fragments, number lists, and the writer's element builders.
#include <libxml/tree.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

class FbxObject;
class FbxVector2;

using ColladaElement = xmlNode*;

// Lookups (null or nothing when the parent is null). With a preceding
// element the search starts after it, so repeated calls walk all children
// of one tag.
xmlNode* ColladaFindChildElement(const xmlNode* parent, const char* tag, const xmlNode* preceding = nullptr);
// First child element whose attribute equals the value; an element without
// the attribute compares through the default text.
xmlNode* ColladaFindChildByAttribute(const xmlNode* parent, const char* attribute, const char* value,
                                     const char* default_text = "");
void ColladaCollectChildren(const xmlNode* parent, const char* tag, std::vector<xmlNode*>& out);
// Every direct child element whose tag is one of the set, in document order.
void ColladaCollectChildrenInSet(const xmlNode* parent, const std::set<std::string>& tags, std::vector<xmlNode*>& out);
// Every descendant named `tag`, depth first in document order (a node, its
// subtree, then its next sibling).
void ColladaCollectDescendants(const xmlNode* element, const char* tag, std::vector<xmlNode*>& out);
xmlNode* ColladaFindTechnique(const xmlNode* parent, const char* profile);
xmlNode* ColladaFindInputSource(const xmlNode* element, const char* semantic,
                                const std::map<FbxString, xmlNode*>& sources);

// Attribute value; empty when the element or attribute is missing.
FbxString ColladaGetAttribute(const xmlNode* element, const char* name);
bool ColladaHasAttribute(const xmlNode* element, const char* name);
bool ColladaAttributeEquals(const xmlNode* element, const char* name, const char* text);
// False (value untouched) when the attribute is missing; a non-number
// gives 0.
bool ColladaGetDoubleAttribute(const xmlNode* element, const char* name, double& value);
int ColladaGetIntAttribute(const xmlNode* element, const char* name, int fallback);
// Copies the element's tag into the string; a null element leaves it as it
// was.
void ColladaGetElementName(const xmlNode* element, FbxString& name);
std::string ColladaGetElementName(const xmlNode* element);
bool ColladaIsElement(const xmlNode* element, const char* tag);
// The text after the first "#" of "source" ("" without one).
FbxString ColladaGetSourceId(const xmlNode* element);
// The text after the first "#" of "target"; the whole value without one.
FbxString ColladaGetTargetId(const xmlNode* element);
// Splits "url" at its first "#": document part and fragment; both empty
// without a "#".
FbxString ColladaGetUrlId(const xmlNode* element, FbxString& document);
// Percent-decoding; a malformed escape gives "".
std::string ColladaDecodeUrl(const std::string& text);
// Percent-encoding of a path for a URI (a space, "%", "#" and bytes
// outside printable ASCII).
std::string ColladaEncodeUrl(const std::string& path);
// {layer-element kind, components}: NORMAL, COLOR, UV/TEXCOORD, TEXTANGENT,
// TEXBINORMAL; {0, 0} otherwise.
std::pair<int, int> ColladaSemanticToLayerElement(const char* semantic);
// The element's whole text content.
FbxString ColladaGetText(const xmlNode* element);
// The first whitespace-delimited word of the element's text.
FbxString ColladaReadToken(const xmlNode* element);
// Numbers of the element's text, at most max_count (all when negative);
// they end at the first word that is no number.
std::vector<double> ColladaReadDoubles(const xmlNode* element, long max_count = -1);
double ColladaReadDouble(const xmlNode* element);
// The number at the start of a text (leading white space skipped): a
// decimal integer with an optional sign, or a floating-point number; 0
// when there is none. `end` (when given) is where the number stopped.
int ColladaStringToInt(const char* text, const char** end = nullptr);
double ColladaStringToDouble(const char* text, const char** end = nullptr);
// The number of an element's text; a null element, or one without text,
// leaves the value as it was and answers false.
bool ColladaReadInt(const xmlNode* element, int& value);
bool ColladaReadDouble(const xmlNode* element, double& value);
// Three or four numbers of an element's text, or a point (w 1.0). A null
// element, or one without text, leaves the values as they were; otherwise
// the numbers that parse are stored and the answer says whether all did.
bool ColladaReadDouble3(const xmlNode* element, double value[3]);
bool ColladaReadDouble4(const xmlNode* element, double value[4]);
bool ColladaReadVector3(const xmlNode* element, FbxVector4& value);
// Collada's row-major 16 numbers as an FBX matrix (translation in row 3).
FbxAMatrix ColladaReadMatrix(const xmlNode* element);
FbxAMatrix ColladaMatrixFromRowMajor(const double* v);
// The scale factor (centimetres) of a <unit>: "meter" x 100, 1 m without it.
FbxSystemUnit ColladaGetUnit(const xmlNode* unit);
// Names an object after a Collada element (name, else id) and keeps the id
// in its "COLLADA_ID" property.
void ColladaSetObjectNameAndId(FbxObject* object, const std::string& name, const std::string& id);

// The text content of one element and a read position in it; without an
// element there is no content.
class ColladaElementText {
public:
    ColladaElementText() = default;
    explicit ColladaElementText(const xmlNode* element);
    virtual ~ColladaElementText() = default;
    bool HasContent() const { return has_content; }
    // The text from the read position on ("" without content).
    const char* GetPosition() const { return content.c_str() + position; }
    // Moves the read position to a point inside the content.
    void SetPosition(const char* at);

    std::string content;
    size_t position = 0;
    bool has_content = false;
};

// A <source> as the reader sees it: the text of its array and how its
// accessor cuts it. count is the accessor's (the array's when the source
// has no <technique_common>); corrupted when the array's count divided by
// it is not the stride. offset is kept for the callers.
struct ColladaSourceView : ColladaElementText {
    const xmlNode* array = nullptr;
    int count = 0;
    int stride = 1;
    int offset = 0;
    int array_count = 0;
    bool corrupted = false;
};
// Over the <float_array> only.
ColladaSourceView ColladaReadFloatSource(const xmlNode* source);
// Over the <Name_array>, else the <IDREF_array>.
ColladaSourceView ColladaReadNameSource(const xmlNode* source);
// Parses numbers from the text: x, y, z (and w 1.0 for the vector), four
// values, the 16 of a Collada row-major matrix, or one word. True when all
// parsed; `end` (when given) is where parsing stopped. Words like "nan" and
// "inf" are no numbers.
bool ColladaParseDouble3(double out[3], const char* text, const char** end = nullptr);
bool ColladaParseDouble4(double out[4], const char* text, const char** end = nullptr);
bool ColladaParseVector3(FbxVector4& out, const char* text, const char** end = nullptr);
bool ColladaParseMatrix(FbxAMatrix& out, const char* text, const char** end = nullptr);
bool ColladaParseToken(FbxString& out, const char* text, const char** end = nullptr);
// n empty strings in one block (the reader's name lists).
std::unique_ptr<FbxString[]> ColladaNewStringArray(size_t n);
// Such a block with its length: a name source's names, a sampler's
// interpolations.
class ColladaStringArray {
public:
    ColladaStringArray() = default;
    explicit ColladaStringArray(size_t n) : items_(ColladaNewStringArray(n)), count_(n) {}
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    FbxString* data() { return items_.get(); }
    FbxString& operator[](size_t i) { return items_[i]; }
    const FbxString& operator[](size_t i) const { return items_[i]; }
    // Only the first n strings count from here on (the block stays).
    void Truncate(size_t n) { count_ = n < count_ ? n : count_; }
    // The block's strings as plain texts (for the writer's sources).
    std::vector<std::string> Texts() const;

private:
    std::unique_ptr<FbxString[]> items_;
    size_t count_ = 0;
};
// Numbers (words) of a text through a window: of every `group` values in a
// row, those at positions first .. first + taken - 1 are stored, each item
// of `item_values` of them preceded by `lead` and followed by (item_width -
// lead - item_values) copies of `fill`. The result is the number of values
// stored (fill copies not counted), or 0 (nothing kept) when the text holds
// more than `capacity`; a word that is no number ends the numbers.
int ColladaParseDoubles(const char* text, std::vector<double>& out, int capacity, int first = 0, int taken = 1,
                        int group = 1, int lead = 0, int item_values = 1, int item_width = 1, double fill = 0.0);
// The words go into `out`, which has room for every value the capacity
// allows with its padding; on an overflow it is left as it was.
int ColladaParseTokens(const char* text, FbxString* out, int capacity, int first = 0, int taken = 1, int group = 1,
                       int lead = 0, int item_values = 1, int item_width = 1, const FbxString& fill = FbxString());

// Number text as the writer formats it ("%f", "%d").
std::string ColladaDoubleText(double value);
std::string ColladaVector4ToText(const FbxVector4& v, int count = 4);
// The 16 values column by column of the FBX matrix (Collada's row-major
// order), single spaces between them: with a line break at the end (a
// node's or a skin's matrix), or without (a float4x4 parameter's value).
std::string ColladaMatrixToText(const FbxAMatrix& m);
std::string ColladaMatrixColumnsToText(const FbxAMatrix& m);

// The text of a value as the writer puts it in the document: strings as
// they are, integers "%d", floating-point numbers "%f", a matrix's 16
// values column by column.
inline FbxString ColladaValueToString(const char* value) { return FbxString(value ? value : ""); }
inline FbxString ColladaValueToString(const FbxString& value) { return value; }
inline FbxString ColladaValueToString(const std::string& value) { return FbxString(value.c_str()); }
inline FbxString ColladaValueToString(int value) { return FbxString(std::to_string(value).c_str()); }
inline FbxString ColladaValueToString(double value) { return FbxString(ColladaDoubleText(value).c_str()); }
inline FbxString ColladaValueToString(float value) { return ColladaValueToString((double)value); }
inline FbxString ColladaValueToString(const FbxAMatrix& value) {
    return FbxString(ColladaMatrixColumnsToText(value).c_str());
}

// Writer builders: each adds a child at the end of the parent's children,
// its text escaped as XML needs; an empty text gives an element without
// content.
xmlNode* ColladaAddTextElement(xmlNode* parent, const char* tag, const FbxString& text);
template <class T> xmlNode* ColladaAddChildElement(xmlNode* parent, const char* tag, const T& value) {
    return ColladaAddTextElement(parent, tag, ColladaValueToString(value));
}
inline xmlNode* ColladaAddChildElement(xmlNode* parent, const char* tag) {
    return ColladaAddTextElement(parent, tag, FbxString());
}
xmlAttr* ColladaAddTextAttribute(xmlNode* element, const FbxString& name, const FbxString& text);
template <class T> xmlAttr* ColladaAddAttribute(xmlNode* element, const FbxString& name, const T& value) {
    return ColladaAddTextAttribute(element, name, ColladaValueToString(value));
}
xmlNode* ColladaAddInput(xmlNode* parent, const char* semantic, const std::string& source_id, int offset = -1,
                         int set = -1);
xmlNode* ColladaAddTechnique(xmlNode* parent, const char* profile);
xmlNode* ColladaAddColorParameter(xmlNode* parent, const char* name, const FbxDouble3& rgb);
xmlNode* ColladaAddFloatParameter(xmlNode* parent, const char* name, double value);

// Source arrays and accessors. The tag of an array of a value type
// ("float" gives "float_array", also "name", "int", "bool", "IDREF"; ""
// for any other).
std::string ColladaArrayElementName(const std::string& value_type);
// The array element with the text, its "id" and "count"; an unknown value
// type gives an "array" with that "type".
xmlNode* ColladaAddArray(xmlNode* parent, const std::string& value_type, const std::string& text, const std::string& id,
                         size_t count);
// A float array: a line break, then the values ("%f"), a line break before
// the 1st, 17th, 33rd ... and a space before every other one.
xmlNode* ColladaAddFloatArray(xmlNode* parent, const std::string& id, const std::vector<double>& values);
// A name array: a line break, then each name after a space, or after a line
// break once the names since the last one pass 70 characters.
xmlNode* ColladaAddNameArray(xmlNode* parent, const std::string& id, const std::vector<std::string>& names);
// An accessor: "source", "count", "stride" only when it is not 1, and one
// param ("name" when given, "type").
xmlNode* ColladaAddAccessor(xmlNode* technique, const std::string& source, size_t count, size_t stride,
                            const std::string& param_name, const std::string& param_type);

// Arrays of vectors and colours: a line break, then one line per item, its
// components ("%f") apart by spaces (x, y, z only of a 4-vector).
xmlNode* ColladaAddColorArray(xmlNode* parent, const std::string& id, const std::vector<FbxColor>& colors);
xmlNode* ColladaAddVector2Array(xmlNode* parent, const std::string& id, const std::vector<FbxVector2>& vectors);
xmlNode* ColladaAddVector3Array(xmlNode* parent, const std::string& id, const std::vector<FbxVector4>& vectors);
// <technique_common> with an accessor of params S, T (X, Y, Z) of floats.
xmlNode* ColladaAddAccessorST(xmlNode* source, const std::string& array_url, size_t count);
xmlNode* ColladaAddAccessorXYZ(xmlNode* source, const std::string& array_url, size_t count);

// Typed <source> elements. The array of a source is its id with "-array";
// the accessor points at "#" and that id.
void ColladaFillColorSource(xmlNode* source, const std::string& id, const std::vector<FbxColor>& colors);
xmlNode* ColladaAddColorSource(xmlNode* parent, const std::string& id, const std::vector<FbxColor>& colors);
xmlNode* ColladaAddVector2Source(xmlNode* parent, const std::string& id, const std::vector<FbxVector2>& vectors);
xmlNode* ColladaAddVector3Source(xmlNode* parent, const std::string& id, const std::vector<FbxVector4>& vectors);
// 16 values a matrix, row by row of each FBX matrix; the transposed form
// column by column (Collada's row-major order of it). Params: one unnamed
// "float4x4".
xmlNode* ColladaAddMatrixSource(xmlNode* parent, const std::string& id, const std::vector<FbxAMatrix>& matrices);
xmlNode* ColladaAddMatrixSourceTransposed(xmlNode* parent, const std::string& id,
                                          const std::vector<FbxAMatrix>& matrices);
// Names under <technique_common>, or a MAYA <technique> when not common;
// one unnamed param of the type ("name", "IDREF").
xmlNode* ColladaAddNameSource(xmlNode* parent, const std::string& id, const std::vector<std::string>& names,
                              const std::string& param_type, bool common = true);
// Floats: without param names one accessor over every value with one
// unnamed param; with names one accessor of count values / names and
// stride the number of names, a "float" param for each name.
xmlNode* ColladaAddFloatSource(xmlNode* parent, const std::string& id, const std::vector<std::string>& params,
                               const std::vector<double>& values, bool common = true);
// Animation sources: count x stride values on one line apart by spaces,
// and `stride` params of type "float" ("name"), each named by the names
// given, in order (key times "TIME", values by the component they animate:
// Blender's importer drops a sampler whose input is unnamed and cannot tell
// what an unnamed output animates). Null without a parent.
xmlNode* ColladaAddAnimationFloatSource(xmlNode* parent, const std::string& id, const std::vector<double>& values,
                                        size_t count, size_t stride, const std::vector<std::string>& param_names = {});
xmlNode* ColladaAddAnimationNameSource(xmlNode* parent, const std::string& id, const std::vector<std::string>& values,
                                       size_t count, size_t stride);

// A reader-side element with its id and the unit of its own <asset>, read
// on first use and kept.
class ColladaElementInfo {
public:
    explicit ColladaElementInfo(const xmlNode* element = nullptr) : element_(element) {}
    const xmlNode* GetElement() const { return element_; }
    void SetElement(const xmlNode* element);
    // The "id" attribute ("" without one).
    const FbxString& GetId();
    // The element's <asset>/<unit>; null without one.
    const FbxSystemUnit* GetUnit();

private:
    const xmlNode* element_;
    bool have_id_ = false;
    FbxString id_;
    bool have_unit_ = false;
    FbxSystemUnit unit_;
};

// The effect parameters in scope while the reader walks into an effect,
// its profile and a material's instance: the <newparam> (by "sid") and
// <setparam> (by "ref") children of every open scope. An inner scope
// shadows an outer one, a later declaration an earlier one.
class ColladaEffectParameters {
public:
    void PushScope(const xmlNode* element);
    // Closes the innermost scope; there must be one.
    void PopScope();
    xmlNode* FindNewParam(const std::string& sid) const;
    xmlNode* FindSetParam(const std::string& ref) const;
    // The set parameters of all open scopes, the outermost first.
    int GetSetParamCount() const { return (int)setParams.size(); }
    xmlNode* GetSetParam(int index) const { return setParams[(size_t)index]; }

private:
    std::vector<xmlNode*> newParams, setParams;
    std::vector<int> newParamScopeSizes, setParamScopeSizes;
};

// The plug-in information of the Collada reader and writer (".dae",
// version 1.4.1).
void* ColladaPluginInfo(int request, int index);

// Parses XML text with entity expansion, DTD loading and network access
// off, refusing any document type declaration (entities and external
// subsets), and nesting bounded (kColladaMaxElementDepth). Null with a
// reason on failure.
xmlDoc* ColladaParseDocument(const char* data, size_t size, std::string& reason);
// The deepest nesting of elements a document may have to be read (libxml2's
// bound with its huge-document option), against hostile files.
constexpr int kColladaMaxElementDepth = 1200;
// The deepest nesting of elements under and with `top` (1 for an element
// without children), counted without recursion.
int ColladaElementDepth(const xmlNode* top);

}  // namespace fbxsdk
