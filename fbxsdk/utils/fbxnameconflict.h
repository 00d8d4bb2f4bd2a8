#pragma once
// Repeated names in a node tree: nodes, and the materials, textures and
// video clips of their geometry, each either collected or checked against what came before
// (and against a reference scene the tree is to be merged into); and the
// name-clash renaming of scenes written in the older layout.
#include <vector>

#include "fbxsdk/core/fbxobject.h"
#include "fbxsdk/utils/fbxcharptrset.h"

namespace fbxsdk {

class FbxNode;
class FbxName;
class FbxScene;
class FbxGeometry;

// Walks a node tree depth first, keeping the nodes the check flags.
class FbxNodeVisitor {
public:
    virtual ~FbxNodeVisitor() = default;
    void Visit(FbxNode* start);
    virtual void Clear() = 0;
    virtual void VisitNode(FbxNode* node);
    virtual bool CheckNode(FbxNode* node) = 0;
    const std::vector<FbxNode*>& GetFlaggedNodes() const { return flagged_; }

protected:
    FbxNode* start_ = nullptr;
    std::vector<FbxNode*> flagged_;
};

class FbxNameConflictCollector : public FbxNodeVisitor {
public:
    enum EOption { eNodes = 0, eMaterials = 1, eTextures = 2, eVideos = 3 };
    explicit FbxNameConflictCollector(FbxScene* reference = nullptr) : reference_(reference) {}
    void Clear() override;
    bool CheckNode(FbxNode* node) override;
    void SetOption(int option, bool on);
    bool GetOption(int option) const { return option >= 0 && option < 4 && options_[option]; }

    bool CheckNodeName(FbxNode* node);
    bool CheckMaterials(FbxGeometry* geometry, FbxNode* node);
    bool CheckTextures(FbxGeometry* geometry);
    bool CheckVideos(FbxGeometry* geometry);

    const std::vector<FbxObject*>& GetNodes() const { return seen_[eNodes]; }
    const std::vector<FbxObject*>& GetClashingNodes() const { return clashing_[eNodes]; }
    const std::vector<FbxObject*>& GetMaterials() const { return seen_[eMaterials]; }
    const std::vector<FbxObject*>& GetClashingMaterials() const { return clashing_[eMaterials]; }
    const std::vector<FbxObject*>& GetTextures() const { return seen_[eTextures]; }
    const std::vector<FbxObject*>& GetClashingTextures() const { return clashing_[eTextures]; }
    const std::vector<FbxObject*>& GetVideos() const { return seen_[eVideos]; }
    const std::vector<FbxObject*>& GetClashingVideos() const { return clashing_[eVideos]; }

private:
    // One object of a kind: collected, or checked and collected.
    bool CheckObject(int kind, FbxObject* object, bool answer);
    template <class Each> bool CheckTextureElements(FbxGeometry* geometry, Each each);
    bool options_[4] = {true, false, false, false};
    std::vector<FbxObject*> seen_[4], clashing_[4];
    FbxScene* reference_;
};

// The names of the nodes of a tree that repeat, each once, in tree order.
std::vector<FbxString> FbxFindDuplicateNodeNames(FbxNode* root);

// The common part of the renaming strategies: the name-space separator and
// the names met so far. Each strategy has its own rules for decoding the
// names of a scene after reading and encoding them before writing, whole
// scenes or name record by name record.
class FbxRenamingStrategyBase {
public:
    explicit FbxRenamingStrategyBase(char separator) : separator_(separator), names_(20) {
        names_.mCaseSensitive = true;
    }
    virtual ~FbxRenamingStrategyBase();
    FbxRenamingStrategyBase(const FbxRenamingStrategyBase&) = delete;
    FbxRenamingStrategyBase& operator=(const FbxRenamingStrategyBase&) = delete;
    // True when a name changed.
    virtual bool DecodeScene(FbxScene* scene) = 0;
    virtual bool EncodeScene(FbxScene* scene) = 0;
    virtual bool DecodeName(FbxName& name) = 0;
    // The flag tells a property name (never taken for the scene's own).
    virtual bool EncodeName(FbxName& name, bool property_name = false) = 0;
    // Forgets every name met.
    virtual void Clear();
    char GetSeparator() const { return separator_; }
    int GetNameCount() const { return names_.GetCount(); }

protected:
    struct Record {
        FbxString mName;
        int mClashCount = 0;
    };
    char separator_;
    FbxCharPtrSet names_;
};
// The name the Collada strategies know their base by.
using FbxRenamingStrategy = FbxRenamingStrategyBase;

// The strategy of the FBX files: clashing names made unique with "_ncl1_"
// and a count before writing (and an object named "Scene" renamed, as the
// files keep that name for the scene itself); those markers (and the case
// markers) undone after reading. Whole scenes, name record by name record;
// the name converter's FbxNameClashStrategy (fileio/namecvt) is the
// per-name rule set of the other file formats.
class FbxRenamingStrategyFbx : public FbxRenamingStrategyBase {
public:
    FbxRenamingStrategyFbx() : FbxRenamingStrategyBase(':') {}
    ~FbxRenamingStrategyFbx() override { Clear(); }
    bool DecodeScene(FbxScene* scene) override;
    bool EncodeScene(FbxScene* scene) override;
    bool DecodeName(FbxName& name) override;
    // A property name is never taken for the scene's own name.
    bool EncodeName(FbxName& name, bool property_name = false) override;
};

}  // namespace fbxsdk
