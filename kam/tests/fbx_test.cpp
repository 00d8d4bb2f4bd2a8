// FBX files: the binary probe, and the refusal of a probed file while the
// build has no FBX importer.
#include <string>

#include "kam/format_fbx.h"
#include "kam/tests/kam_fixture.h"

namespace {

using kam_testing::Kam_Test;

const std::string SIGNATURE("Kaydara FBX Binary  \0", 21);

TEST_F(Kam_Test, FbxProbeAcceptsOnlyTheBinarySignature) {
    struct Case {
        const char* name;
        std::string bytes;
        bool want;
    };
    const Case cases[] = {
        {"binary.fbx", SIGNATURE + std::string("\x1a\x00\xe8\x1c\x00\x00", 6), true},
        {"exact.fbx", SIGNATURE, true},
        {"truncated.fbx", SIGNATURE.substr(0, 20), false},
        {"one_space.fbx", std::string("Kaydara FBX Binary \0\0", 21), false},
        {"text.fbx", "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n", false},
        {"empty.fbx", "", false},
    };
    for (const Case& c : cases) {
        kio::Stream* s = mem_stream(c.name, c.bytes);
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_EQ(kam::fbx_test(&ctx, s), c.want) << c.name;
        kio::stream_close(s);
    }
}

TEST_F(Kam_Test, AProbedFbxFileIsRefusedWithAClearMessage) {
    kam_testing::write_host_file(host("scene.fbx"), SIGNATURE + std::string(64, '\0'));
    kam::Resource* r = kam::read_file(&ctx, host("scene.fbx"), 0x627, "", kio::Cache_Policy{4096, 256});
    EXPECT_EQ(kam::wait(r), kam::Status::MALFORMED);
    EXPECT_EQ(kam::result(r), nullptr);
    kam::dispose(r);

    kam_testing::Log_Capture log;
    const kam::Read_Result read = kam::fbx_read(&ctx, nullptr, 0);
    EXPECT_FALSE(read.ok);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].level, base::Log_Level::Error);
    EXPECT_NE(log.lines[0].message.find("no FBX importer"), std::string::npos);
}

}  // namespace

// The exchange records' layout table, and the lines the check prints for a
// bridge built with other layouts.
TEST(FbxTraits, TheTableAndItsDifferences) {
    const kam::Type_Traits expect[kam::TYPE_TRAITS_COUNT] = {
        {64, 8, 24},   {48, 8, 24},  {48, 8, 24},   {160, 16, 48}, {160, 16, 48}, {736, 16, 592},
        {136, 8, 112}, {168, 8, 96}, {160, 16, 32}, {80, 8, 48},   {400, 8, 240},
    };
    const kam::Type_Traits* ours = kam::type_traits();
    for (size_t i = 0; i < kam::TYPE_TRAITS_COUNT; i++) {
        EXPECT_EQ(ours[i].size, expect[i].size) << kam::type_traits_name(i);
        EXPECT_EQ(ours[i].alignment, expect[i].alignment) << kam::type_traits_name(i);
        EXPECT_EQ(ours[i].padding, expect[i].padding) << kam::type_traits_name(i);
    }
    EXPECT_TRUE(kam::compare_traits(ours).empty());

    kam::Type_Traits other[kam::TYPE_TRAITS_COUNT];
    for (size_t i = 0; i < kam::TYPE_TRAITS_COUNT; i++) other[i] = ours[i];
    other[5] = {744, 8, 600};
    other[10].alignment = 16;
    const std::vector<std::string> lines = kam::compare_traits(other);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "padding of FBX_Mesh: application 592, bridge 600",
                         "size of FBX_Mesh: application 736, bridge 744",
                         "alignment of FBX_Mesh: application 16, bridge 8",
                         "alignment of FBX_Vertices: application 8, bridge 16",
                     }));
}

TEST(FbxTraitsDeathTest, AMismatchEndsTheProgramAfterItsLines) {
    kam::Type_Traits other[kam::TYPE_TRAITS_COUNT];
    for (size_t i = 0; i < kam::TYPE_TRAITS_COUNT; i++) other[i] = kam::type_traits()[i];
    other[0].padding = 32;
    EXPECT_DEATH(kam::assert_traits(other), "");
    kam::assert_traits(kam::type_traits());  // agreeing tables return
}
