#pragma once
// A manager for one test; a temporary folder of a test's own, removed with
// it, and small files in it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fbxsdk/fbxsdk.h"

struct TestManager {
    fbxsdk::FbxManager* m = fbxsdk::FbxManager::Create();
    TestManager() = default;
    TestManager(const TestManager&) = delete;
    TestManager& operator=(const TestManager&) = delete;
    ~TestManager() { m->Destroy(); }
};

struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/fbxsdk-xref-XXXXXX";
        if (char* made = ::mkdtemp(pattern.data())) path = made;
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    // Writes a file under the folder (making its folders); its full path.
    std::string Write(const std::string& relative, const std::string& text = "x") const {
        const std::filesystem::path p = std::filesystem::path(path) / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p.generic_string();
    }
    std::string Read(const std::string& relative) const {
        std::ifstream in(std::filesystem::path(path) / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string operator/(const std::string& relative) const { return path + "/" + relative; }
};
