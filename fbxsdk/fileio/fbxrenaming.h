#pragma once
// Names as Collada documents hold them: a character Collada ids do not
// allow becomes "FBXASC" and its byte value in three decimal digits, and a
// name met before gets "_ncl1_" and its count appended; decoding undoes
// both (and reads "FBXCHR" with five hexadecimal digits as a code point),
// drops a trailing "(n)" and restores the letter case an "_ncl2_" suffix
// records.
#include <map>
#include <string>

#include "fbxsdk/utils/fbxnameconflict.h"

namespace fbxsdk {

class FbxName;
class FbxObject;
class FbxScene;

class FbxRenamingStrategyCollada : public FbxRenamingStrategyBase {
public:
    FbxRenamingStrategyCollada() : FbxRenamingStrategyBase(':') {}
    ~FbxRenamingStrategyCollada() override { Clear(); }
    bool DecodeScene(FbxScene* scene) override { return DecodeSceneNames(scene); }
    bool EncodeScene(FbxScene* scene) override { return EncodeSceneNames(scene); }

    // Every object of the scene, in connection order, gets its decoded or
    // encoded name and an empty name space; true (also for no scene).
    bool DecodeSceneNames(FbxScene* scene);
    bool EncodeSceneNames(FbxScene* scene);
    // The same walk, leaving the objects as they are: each named object's
    // encoded name goes to the map (what a writer puts in the document).
    bool EncodeSceneNames(FbxScene* scene, std::map<const FbxObject*, std::string>& names);

    // The record's current name decoded; true when a suffix was removed.
    bool DecodeName(FbxName& name) override;
    // The record's current name escaped and made unique among the names
    // encoded so far (compared with case); true when it got a suffix.
    bool EncodeName(FbxName& name, bool property_name = false) override;

    // The same on plain names.
    std::string EncodeName(const std::string& name);
    static std::string Escape(const std::string& name);
    static std::string DecodeName(const std::string& name);

private:
    bool RenameSceneObjects(FbxScene* scene, bool encode);
    static std::string Unescape(const std::string& name);
};

}  // namespace fbxsdk
