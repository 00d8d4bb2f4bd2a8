// Password-protected FBX files: the key derivation against its published
// vectors, and encrypted files written and read back only with their
// password.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxcrctrailer.h"
#include "fbxsdk/fileio/fbx/fbxencryption.h"
#include "fbxsdk/fileio/fbxfile.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;
using fbx_file_test::FirstMesh;
using fbx_file_test::Manager;

namespace {

std::string Hex(const uint8_t* p, size_t n) {
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; i++) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

TEST(FbxEncryption, DigestAndKeyDerivationMatchTheirVectors) {
    uint8_t d[32];
    FbxSha256((const uint8_t*)"abc", 3, d);
    EXPECT_EQ(Hex(d, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    FbxSha256(nullptr, 0, d);
    EXPECT_EQ(Hex(d, 32), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const std::string long_text(1000, 'a');
    FbxSha256((const uint8_t*)long_text.data(), long_text.size(), d);
    EXPECT_EQ(Hex(d, 32), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
    const uint8_t salt[] = {'s', 'a', 'l', 't'};
    uint8_t k[40];
    FbxPbkdf2Sha256("password", salt, 4, 1, k, 32);
    EXPECT_EQ(Hex(k, 32), "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
    FbxPbkdf2Sha256("password", salt, 4, 2, k, 32);
    EXPECT_EQ(Hex(k, 32), "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43");
    FbxPbkdf2Sha256("password", salt, 4, 4096, k, 40);
    EXPECT_EQ(Hex(k, 40), "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134af7ad98c1b458ce3f");
}

FbxScene* SecretScene(FbxManager* m) {
    FbxScene* scene = FbxScene::Create(m, "secret");
    FbxNode* node = FbxNode::Create(scene, "SecretTriangle");
    scene->GetRootNode()->AddChild(node);
    FbxMesh* mesh = FbxMesh::Create(scene, "SecretTriangleMesh");
    node->SetNodeAttribute(mesh);
    mesh->InitControlPoints(3);
    for (int i = 0; i < 3; i++) mesh->SetControlPointAt(FbxVector4(i, i * i, 1, 1), i);
    mesh->BeginPolygon();
    for (int i = 0; i < 3; i++) mesh->AddPolygon(i);
    mesh->EndPolygon();
    node->LclTranslation.Set(FbxDouble3(1, 2, 3));
    return scene;
}

std::string Bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Reads with the password (null: none given), by path or from memory.
FbxScene* ReadWith(FbxManager* m, const std::string& path, const char* password, bool memory, FbxStatus& status) {
    FbxIOSettings settings;
    if (password) settings.SetStringProp("Import|AdvOptGrp|FileFormat|Fbx|Password", password);
    fbx_file_test::ProbedFbxReader reader(m, status);
    reader.SetIOSettings(&settings);
    const std::string bytes = Bytes(path);
    const bool opened = memory ? reader.FileOpenMemory(bytes.data(), bytes.size()) : reader.FileOpen(path.c_str());
    FbxScene* scene = FbxScene::Create(m, "read");
    if (!opened || !reader.GetReadOptions(true) || !reader.Read(scene)) return nullptr;
    return scene;
}

// Writes the scene protected by the password in the layout of FBX 7, 6 or
// 5; the writer's error, empty when written.
std::string WriteProtected(FbxManager* m, FbxScene* scene, int layout, const std::string& path, const char* password) {
    FbxIOSettings settings;
    settings.SetStringProp("Export|AdvOptGrp|Fbx|Password", password);
    FbxStatus status;
    std::unique_ptr<FbxWriter> writer(
        layout == 6   ? static_cast<FbxWriter*>(new FbxWriterFbx6(*m, nullptr, FbxWriterFbx7::eENCRYPTED, 0, status))
        : layout == 5 ? static_cast<FbxWriter*>(new FbxWriterFbx5(*m, nullptr, 0, status, 2))
                      : new FbxWriterFbx7(*m, nullptr, FbxWriterFbx7::eENCRYPTED, 0, status));
    writer->SetIOSettings(&settings);
    const bool written = writer->FileCreate(path.c_str()) && writer->Write(scene) && writer->FileClose();
    return written ? "" : status.GetErrorString();
}

TEST(FbxEncryption, EncryptedFilesReadBackOnlyWithTheirPassword) {
    for (int layout : {7, 6, 5}) {
        SCOPED_TRACE("FBX " + std::to_string(layout));
        Manager m;
        FbxScene* scene = SecretScene(m.m);
        const std::string path = testing::TempDir() + "/secret" + std::to_string(layout) + ".fbx";
        ASSERT_EQ(WriteProtected(m.m, scene, layout, path, "correct horse"), "");
        // Neither the content nor the password is in the clear.
        const std::string bytes = Bytes(path);
        EXPECT_EQ(bytes.find("SecretTriangle"), std::string::npos);
        EXPECT_EQ(bytes.find("correct horse"), std::string::npos);
        EXPECT_NE(bytes.find("EncryptionType"), std::string::npos);
        for (bool memory : {false, true}) {
            SCOPED_TRACE(memory ? "memory" : "path");
            FbxStatus read_status;
            FbxScene* back = ReadWith(m.m, path, "correct horse", memory, read_status);
            ASSERT_NE(back, nullptr) << read_status.GetErrorString();
            FbxNode* node = back->FindNodeByName("SecretTriangle");
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->LclTranslation.Get()[2], 3.0);
            FbxMesh* mesh = FirstMesh(back);
            ASSERT_NE(mesh, nullptr);
            EXPECT_EQ(mesh->GetControlPointAt(2)[1], 4.0);
            for (const char* wrong : {"correct horse ", "", static_cast<const char*>(nullptr)}) {
                FbxStatus wrong_status;
                EXPECT_EQ(ReadWith(m.m, path, wrong, memory, wrong_status), nullptr);
                EXPECT_EQ(wrong_status.GetCode(), FbxStatus::ePasswordError);
                EXPECT_STREQ(wrong_status.GetErrorString(), "Wrong password");
            }
        }
    }
}

// Through the importer each layout's protected file goes to the reader of
// its generation, which takes the protection off itself: from the file and
// from a stream, only with the password.
TEST(FbxEncryption, TheImporterReadsProtectedFilesOfEveryLayout) {
    for (int layout : {7, 6, 5}) {
        SCOPED_TRACE("FBX " + std::to_string(layout));
        Manager m;
        FbxScene* scene = SecretScene(m.m);
        const std::string path = testing::TempDir() + "/imported_secret" + std::to_string(layout) + ".fbx";
        ASSERT_EQ(WriteProtected(m.m, scene, layout, path, "open up"), "");
        const std::string bytes = Bytes(path);
        for (bool stream : {false, true}) {
            for (const char* password : {"open up", "open"}) {
                SCOPED_TRACE(std::string(stream ? "stream " : "file ") + password);
                FbxIOSettings in_settings(*m.m->GetIOPluginRegistry());
                in_settings.SetStringProp("Import|AdvOptGrp|FileFormat|Fbx|Password", password);
                fbx_file_test::TextStream from(bytes);
                FbxImporter* importer = FbxImporter::Create(m.m, "");
                FbxScene* back = FbxScene::Create(m.m, "back");
                const bool read = (stream ? importer->Initialize(&from, nullptr, -1, &in_settings)
                                          : importer->Initialize(path.c_str(), -1, &in_settings)) &&
                                  importer->Import(back);
                const bool right = std::string(password) == "open up";
                EXPECT_EQ(read, right) << importer->GetStatus().GetErrorString();
                if (right) {
                    FbxNode* node = back->FindNodeByName("SecretTriangle");
                    ASSERT_NE(node, nullptr);
                    EXPECT_EQ(node->LclTranslation.Get()[2], 3.0);
                } else {
                    EXPECT_EQ(importer->GetStatus().GetCode(), FbxStatus::ePasswordError);
                }
                importer->Destroy();
            }
        }
    }
}

// A protected file opened with its password is not imported once the
// options give another, and is with the right one again.
TEST(FbxEncryption, ThePasswordIsCheckedAgainWhenTheFileIsRead) {
    for (int layout : {7, 6}) {
        SCOPED_TRACE("FBX " + std::to_string(layout));
        Manager m;
        FbxScene* scene = SecretScene(m.m);
        const std::string path = testing::TempDir() + "/checked_again" + std::to_string(layout) + ".fbx";
        ASSERT_EQ(WriteProtected(m.m, scene, layout, path, "open up"), "");
        FbxIOSettings in_settings(*m.m->GetIOPluginRegistry());
        in_settings.SetStringProp("Import|AdvOptGrp|FileFormat|Fbx|Password", "open up");
        FbxImporter* importer = FbxImporter::Create(m.m, "");
        ASSERT_TRUE(importer->Initialize(path.c_str(), -1, &in_settings)) << importer->GetStatus().GetErrorString();
        in_settings.SetStringProp("Import|AdvOptGrp|FileFormat|Fbx|Password", "open");
        FbxScene* back = FbxScene::Create(m.m, "back");
        EXPECT_FALSE(importer->Import(back));
        EXPECT_EQ(importer->GetStatus().GetCode(), FbxStatus::ePasswordError);
        EXPECT_STREQ(importer->GetStatus().GetErrorString(), "Wrong password");
        EXPECT_EQ(back->FindNodeByName("SecretTriangle"), nullptr);
        importer->Destroy();
    }
}

TEST(FbxEncryption, AnEncryptedFileNeedsAPassword) {
    for (int layout : {7, 5}) {
        SCOPED_TRACE("FBX " + std::to_string(layout));
        Manager m;
        FbxScene* scene = SecretScene(m.m);
        const std::string path = testing::TempDir() + "/no_password" + std::to_string(layout) + ".fbx";
        FbxStatus status;
        std::unique_ptr<FbxWriter> writer(layout == 5
                                              ? static_cast<FbxWriter*>(new FbxWriterFbx5(*m.m, nullptr, 0, status, 2))
                                              : new FbxWriterFbx7(*m.m, nullptr, FbxWriterFbx7::eENCRYPTED, 0, status));
        ASSERT_TRUE(writer->FileCreate(path.c_str()));
        EXPECT_FALSE(writer->Write(scene));
        EXPECT_EQ(status.GetCode(), FbxStatus::ePasswordError);
        writer->FileClose();
        std::ifstream f(path);
        EXPECT_FALSE(f.good());
    }
}

}  // namespace

namespace {

// The exporter's encrypted FBX format and the importer, each with the
// password in its options.
TEST(FbxEncryption, TheExporterAndImporterCarryThePassword) {
    Manager m;
    FbxScene* scene = SecretScene(m.m);
    FbxIOPluginRegistry* registry = m.m->GetIOPluginRegistry();
    const int binary = registry->FindWriterByExtension("fbx");
    ASSERT_GE(binary, 0);
    const std::string path = testing::TempDir() + "/exported_secret.fbx";
    FbxIOSettings out_settings(*registry);
    out_settings.SetStringProp("Export|AdvOptGrp|Fbx|Password", "hunter2");
    FbxExporter* exporter = FbxExporter::Create(m.m, "");
    ASSERT_TRUE(exporter->Initialize(path.c_str(), binary + 2, &out_settings) && exporter->Export(scene))
        << exporter->GetStatus().GetErrorString();
    exporter->Destroy();
    EXPECT_EQ(Bytes(path).find("SecretTriangle"), std::string::npos);
    for (const char* password : {"hunter2", "hunter3"}) {
        SCOPED_TRACE(password);
        FbxIOSettings in_settings(*registry);
        in_settings.SetStringProp("Import|AdvOptGrp|FileFormat|Fbx|Password", password);
        FbxImporter* importer = FbxImporter::Create(m.m, "");
        FbxScene* back = FbxScene::Create(m.m, "back");
        const bool read = importer->Initialize(path.c_str(), -1, &in_settings) && importer->Import(back);
        const bool right = std::string(password) == "hunter2";
        EXPECT_EQ(read, right) << importer->GetStatus().GetErrorString();
        if (right) {
            EXPECT_NE(back->FindNodeByName("SecretTriangle"), nullptr);
        }
        if (!right) {
            EXPECT_EQ(importer->GetStatus().GetCode(), FbxStatus::ePasswordError);
        }
        importer->Destroy();
    }
}

// What follows the header record of a written file is the cipher file
// layer's 16-byte blocks (then the CRC trailer): read through the layer with
// the password's key they give the records. A file of the earlier counter
// layout (protection 1) still opens with its password.
TEST(FbxEncryption, TheBodyIsTheCipherLayersBlocksAndOlderFilesStillOpen) {
    Manager m;
    FbxScene* scene = SecretScene(m.m);
    const std::string path = testing::TempDir() + "/blocks.fbx";
    FbxIOSettings settings;
    settings.SetStringProp("Export|AdvOptGrp|Fbx|Password", "tr0ub4dor");
    FbxStatus status;
    FbxWriterFbx7 writer(*m.m, nullptr, FbxWriterFbx7::eENCRYPTED, 0, status);
    writer.SetIOSettings(&settings);
    ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose())
        << status.GetErrorString();
    const std::string file = Bytes(path);
    std::vector<uint8_t> bytes(file.begin(), file.end());
    ASSERT_GT(bytes.size(), 64u);
    const uint32_t version = bytes[23] | bytes[24] << 8 | bytes[25] << 16 | uint32_t(bytes[26]) << 24;
    // The first record's end: its header's first word (64 bits from 7500).
    uint64_t header_end = 0;
    for (int k = 0; k < (version >= 7500 ? 8 : 4); k++) header_end |= uint64_t(bytes[27 + k]) << (8 * k);
    ASSERT_LT(header_end, bytes.size());
    EXPECT_EQ((bytes.size() - 4 - header_end) % 16, 0u);
    uint8_t salt[16], check[16];
    int type = 0;
    ASSERT_TRUE(FbxReadFileProtection(bytes.data(), bytes.size(), salt, check, &type));
    EXPECT_EQ(type, 2);
    FbxFileProtection key;
    ASSERT_TRUE(FbxOpenFileProtection("tr0ub4dor", salt, check, key));
    {
        FbxCipherFileLayer layer(key.key, header_end, nullptr, FbxFileLayer::eClosed);
        ASSERT_TRUE(layer.Open(path.c_str(), FbxFile::eReadOnly));
        layer.Seek(header_end);
        std::string plain(bytes.size(), '\0');
        plain.resize(layer.Read(plain.data(), plain.size()));
        layer.Close();
        EXPECT_NE(plain.find("SecretTriangle"), std::string::npos);
    }

    // The same file in the counter layout, as earlier versions wrote it.
    std::vector<uint8_t> older(bytes.begin(), bytes.end() - 4);
    key.type = 2;
    ASSERT_TRUE(FbxDecryptFileBody(older, key));
    key.type = 1;
    ASSERT_TRUE(FbxEncryptFileBody(older, key));
    const std::string name = "EncryptionType";
    auto at = std::search(older.begin(), older.begin() + header_end, name.begin(), name.end());
    ASSERT_NE(at, older.begin() + header_end);
    ASSERT_EQ(at[name.size()], 'I');
    ASSERT_EQ(at[name.size() + 1], 2);
    at[name.size() + 1] = 1;
    FbxAppendCrcTrailer(older);
    const std::string older_path = testing::TempDir() + "/counter.fbx";
    std::ofstream(older_path, std::ios::binary).write((const char*)older.data(), (std::streamsize)older.size());
    EXPECT_EQ(Bytes(older_path).find("SecretTriangle"), std::string::npos);
    for (bool memory : {false, true}) {
        FbxStatus read_status;
        FbxScene* back = ReadWith(m.m, older_path, "tr0ub4dor", memory, read_status);
        ASSERT_NE(back, nullptr) << read_status.GetErrorString();
        EXPECT_NE(back->FindNodeByName("SecretTriangle"), nullptr);
        FbxStatus wrong;
        EXPECT_EQ(ReadWith(m.m, older_path, "Tr0ub4dor", memory, wrong), nullptr);
        EXPECT_STREQ(wrong.GetErrorString(), "Wrong password");
    }
    std::remove(path.c_str());
    std::remove(older_path.c_str());
}

}  // namespace
