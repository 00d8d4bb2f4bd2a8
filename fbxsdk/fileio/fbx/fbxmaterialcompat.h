#pragma once
// The older colour and factor properties of Lambert and Phong materials
// ("Emissive", "Ambient", "Diffuse", "Specular", "Shininess", "Opacity",
// "Reflectivity") that FBX 7 files carry beside the materials' own, for
// readers that know only those. Their values follow from the material's own
// properties, so a reader that meets one holding just that value knows it
// for the file's and not the material's.
#include <vector>

#include "fbxsdk/fbxsdk.h"

namespace fbxsdk {

struct FbxMaterialCompatibilityProperty {
    const char* name;
    // Three doubles ("Vector3D"), else the first alone ("double").
    bool vector;
    FbxDouble3 value;
};

// In the file's order: Emissive, Ambient, Diffuse, Specular, Shininess,
// Opacity, Reflectivity for a Phong material, Emissive, Ambient, Diffuse,
// Opacity for a Lambert one, none for any other. With a reference of the
// same shading class (the material an instance is made from), a property
// whose sources all equal the reference's is left out.
std::vector<FbxMaterialCompatibilityProperty> FbxMaterialCompatibilityProperties(
    const FbxSurfaceMaterial& material, const FbxSurfaceMaterial* reference = nullptr);

// Puts on the material, for its record alone, the properties the file
// carries for it: each of those names is made, or an existing property of
// that name reused, and set to its value; one whose sources equal the
// reference's is left to that one, and a property of its name the material
// held is removed. The caller destroys the answered properties once the
// record is written.
std::vector<FbxProperty> FbxPutMaterialCompatibilityProperties(FbxSurfaceMaterial& material,
                                                               const FbxSurfaceMaterial* reference);

}  // namespace fbxsdk
