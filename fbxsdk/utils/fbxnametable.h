#pragma once
// Process-wide name services: the interned name table, alive while at least
// one manager exists, whose handles stand for their texts (equal texts give
// equal handles), and the registry of small ids for (name, category) pairs,
// alive for the whole process.
#include <map>
#include <string>
#include <utility>

namespace fbxsdk {

class FbxNameTable {
public:
    // A record of the table: the text and its use mark (1 once made).
    using Record = std::pair<const std::string, int>;
    // A handle is the record's address; null stands for "no name".
    using Handle = const Record*;

    // Makes the process-wide table when none exists.
    static void Create();
    // Frees every record and the table; later handles are null.
    static void Destroy();
    static bool Exists();
    // The handle of a text (null when no table exists or for a null text).
    static Handle Intern(const char* text);
    static Handle InternOrNull(const char* text) { return text ? Intern(text) : nullptr; }
    // The handle of a text already interned; null otherwise (nothing is
    // added).
    static Handle Find(const char* text);
    static const char* GetText(Handle handle) { return handle ? handle->first.c_str() : nullptr; }

    // Called by every manager as it starts and stops: the first one makes
    // the table, the last one destroys it.
    static void ManagerCreated();
    static void ManagerDestroyed();
};

class FbxNamePairRegistry {
public:
    // The id of a pair: the same for the same pair for the life of the
    // process; new pairs get 1, 2, 3 ... in the order they are first asked.
    static int GetId(const char* name, const char* category);
    // Forgets every pair (ids already given are not reused: the counter
    // keeps running).
    static void Clear();
};

}  // namespace fbxsdk
