#pragma once
// A virtual file system whose "exe://" is a fresh folder of the test, so
// that files the application keeps beside its executable (preferences,
// recovery file, export sentinel) belong to this test process alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "kio/kind.h"
#include "kio/kio.h"

namespace app_test {

struct Exe_Folder {
    kio::Context ctx;
    std::filesystem::path dir;

    void up(const char* name) {
        ASSERT_TRUE(kio::init(&ctx, kio::Init_Options{"", kio::Init_Flag::MEM_MOUNT, nullptr}));
        dir = std::filesystem::temp_directory_path() / (std::string(name) + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const std::string folder = dir.string();   // the request only refers to it
        kio::Mount_Request request;
        request.flags = kio::File_Flag::READ | kio::File_Flag::WRITE;
        request.source_kind = kio::Source_Kind::TEXT;
        request.text = folder;
        ASSERT_TRUE(kio::mount(&ctx, "exe", kio::Mount_Flag::READ | kio::Mount_Flag::WRITE | kio::Mount_Flag::RECURSIVE,
                               &kio::path_operations, request)
                        .ok);
    }
    void down() {
        kio::fini(&ctx);
        std::filesystem::remove_all(dir);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
};

}  // namespace app_test
