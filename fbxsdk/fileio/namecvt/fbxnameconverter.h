#pragma once
// Conversion of object names between naming rules: a numbered strategy
// (Box, Box1, Box2) and a reversible clash strategy that marks case clashes
// "_ncl2_", exact clashes "_ncl1_" and name-space clashes "_NSclash", and the
// converter that applies them to the objects of a scene.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace fbxsdk {

class FbxScene;
class FbxNode;

// A name being renamed, with the name space it leaves (the text before its
// last separator).
struct FbxNameHandler {
    std::string name, nameSpace;
};

class FbxNameStrategy {
public:
    virtual ~FbxNameStrategy() = default;
    virtual void Clear() = 0;
    // True when the name was changed.
    virtual bool Rename(FbxNameHandler& handler) = 0;
    virtual std::unique_ptr<FbxNameStrategy> Clone() const = 0;
};

class FbxNumberedNameStrategy : public FbxNameStrategy {
public:
    void Clear() override { cells_.clear(); }
    bool Rename(FbxNameHandler& handler) override;
    std::unique_ptr<FbxNameStrategy> Clone() const override { return std::make_unique<FbxNumberedNameStrategy>(); }

private:
    std::map<std::string, int> cells_;
};

class FbxNameClashStrategy : public FbxNameStrategy {
public:
    enum EDirection { eEncode = 0, eDecode = 1 };
    explicit FbxNameClashStrategy(EDirection direction) : direction_(direction) {}
    void Clear() override {}
    bool Rename(FbxNameHandler& handler) override;
    std::unique_ptr<FbxNameStrategy> Clone() const override { return nullptr; }

    // 1 resolves exact clashes only, 2 case clashes only; a change clears the
    // names registered so far.
    void SetClashType(int type);
    const std::string& GetNamespace() const { return namespace_; }
    void SetInSymbol(const char* s) { in_ = s; }
    void SetOutSymbol(const char* s) { out_ = s; }
    void SetCaseSensitive(bool on) { caseSensitive_ = on; }
    void SetReplaceNonAlphanumeric(bool on) { replaceNonAlphanumeric_ = on; }
    void SetFirstNotDigit(bool on) { firstNotDigit_ = on; }
    bool EncodeName(FbxNameHandler& handler);
    bool DecodeName(FbxNameHandler& handler);
    std::string ReplaceNonAlphanumeric(const std::string& name, char replacement, bool ignore_namespace);
    // The name-space components of all the node's ancestors.
    std::set<std::string> CollectParentNamespaces(FbxNode* node) const;
    bool ResolveNamespaceClashes(FbxNode* node, bool is_root);
    bool RemoveNamespaceClashMarks(FbxNode* node);

private:
    bool PropagateNamespaceChange(FbxNode* node, const std::string& from, const std::string& to);
    std::vector<std::string> Components(const std::string& name_space) const;
    std::string NamespaceOf(const std::string& name) const;
    EDirection direction_;
    int clashType_ = 0;
    // Looked up once or twice for every object of a scene: hashed.
    std::unordered_map<std::string, int> names_;
    // Each lower-case form of names_ with the first of its names in sorted
    // order (a key of names_, cleared with it): a case clash is found
    // without a walk over every name.
    std::unordered_map<std::string, const std::string*> lowered_;
    std::map<std::string, int> namespaceCells_;
    bool caseSensitive_ = false, replaceNonAlphanumeric_ = true, firstNotDigit_ = false;
    std::string namespace_, in_ = ":", out_ = ":";
};

class FbxSceneNameConverter {
public:
    explicit FbxSceneNameConverter(FbxScene* scene) : scene_(scene) {}
    virtual ~FbxSceneNameConverter() = default;
    // Converts the names of the scene's objects by a conversion type (1 to
    // 17; the others do nothing).
    void ConvertNames(int type);

    // One row of the conversion table: how names are renamed and which
    // name-space passes follow.
    struct Settings {
        int direction;
        bool caseSensitive, replaceNonAlphanumeric, firstNotDigit;
        const char *inSymbol, *outSymbol;
        bool resolveNamespaceClashes, removeClashMarks;
    };
    void ApplyStrategy(const Settings& settings);

private:
    FbxScene* scene_;
};

}  // namespace fbxsdk
