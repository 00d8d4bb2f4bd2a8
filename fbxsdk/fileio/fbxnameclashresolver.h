#pragma once
// Unique names for the objects a reader or writer makes: a name met for the
// first time stays; each later use of it gets a count appended ("Cube",
// "Cube1", "Cube2"). Names are compared case-sensitively.
#include <map>
#include <string>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

class FbxNameClashResolver {
public:
    // Makes `name` unique among those resolved so far.
    void Resolve(std::string& name);
    void Resolve(FbxString& name);
    // The unique form of `name`.
    std::string Resolved(const std::string& name) {
        std::string n = name;
        Resolve(n);
        return n;
    }
    void Clear() { counters_.clear(); }

private:
    std::map<std::string, int> counters_;
};

}  // namespace fbxsdk
