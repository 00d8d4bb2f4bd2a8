#pragma once
// A plug-in extension registered with a manager: named and versioned, it
// hears when a scene starts and ends being read and receives the parameters
// a file holds for it.
#include <string>

#include "fbxsdk/core/fbxobject.h"

namespace fbxsdk {

class FbxPlugin {
public:
    FbxPlugin(const char* name, const char* version) : name_(name ? name : ""), version_(version ? version : "") {}
    virtual ~FbxPlugin() = default;
    const char* GetName() const { return name_.c_str(); }
    const char* GetVersion() const { return version_.c_str(); }
    virtual void ReadBegin(FbxScene& /*scene*/) {}
    virtual void ReadParameters(FbxObject& /*parameters*/) {}
    virtual void ReadEnd(FbxScene& /*scene*/) {}

private:
    std::string name_, version_;
};

}  // namespace fbxsdk
