// Writers writing into a caller's stream, through the writer and through
// the exporter, and the chain-root lookup of the writer base.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx5.h"
#include "fbxsdk/fileio/fbxfile.h"
#include "fbxsdk/fileio/obj/fbxwriterobj.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

namespace {

using fbx_file_test::Manager;
using fbx_file_test::ReadScene;

// A stream into memory that notes how it was used; it can refuse to open
// or take only part of a write.
class MemoryStream : public FbxStream {
public:
    std::vector<uint8_t> bytes;
    void* opened_with = nullptr;
    int opens = 0, closes = 0, flushes = 0;
    bool refuse_open = false;
    size_t room = SIZE_MAX;
    EState state = eClosed;

    EState GetState() override { return state; }
    bool Open(void* data) override {
        opened_with = data;
        if (refuse_open) return false;
        ++opens;
        state = eOpen;
        return true;
    }
    bool Close() override {
        ++closes;
        state = eClosed;
        return true;
    }
    bool Flush() override {
        ++flushes;
        return true;
    }
    size_t Write(const void* data, size_t size) override {
        const size_t n = std::min(size, room - std::min(room, bytes.size()));
        bytes.insert(bytes.end(), (const uint8_t*)data, (const uint8_t*)data + n);
        return n;
    }
    size_t Read(void*, size_t) const override { return 0; }
    int GetReaderID() const override { return -1; }
    int GetWriterID() const override { return -1; }
    void Seek(int64_t, int) override {}
    int64_t GetPosition() const override { return (int64_t)bytes.size(); }
    void SetPosition(int64_t) override {}
    int GetError() const override { return 0; }
    void ClearError() override {}
};

FbxScene* MakeScene(FbxManager* m) {
    FbxScene* scene = FbxScene::Create(m, "streamed");
    fbx_file_test::AddTriangleBox(scene)->LclTranslation.Set(FbxDouble3(1, 2, 3));
    return scene;
}

std::unique_ptr<FbxWriter> MakeWriter(FbxManager* m, int writer, int ascii, FbxStatus& status) {
    const int mode = ascii ? FbxWriterFbx7::eASCII : FbxWriterFbx7::eBINARY;
    if (writer == 7) return std::make_unique<FbxWriterFbx7>(*m, nullptr, mode, 0, status);
    if (writer == 6) return std::make_unique<FbxWriterFbx6>(*m, nullptr, mode, 0, status);
    return std::make_unique<FbxWriterFbx5>(*m, nullptr, 0, status, ascii ? 0 : 1);
}

// The stream's bytes as a file the readers take, read back.
FbxScene* ReadBack(FbxManager* m, const std::vector<uint8_t>& bytes, const std::string& name, std::string* error) {
    const std::string path = testing::TempDir() + "/" + name + ".fbx";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return nullptr;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return ReadScene(m, path, error);
}

}  // namespace

TEST(WriterStreams, EveryLayoutWritesIntoTheStreamAndReadsBack) {
    const struct {
        const char* name;
        int writer;
        int ascii;
    } cases[] = {{"seven_binary", 7, 0}, {"seven_ascii", 7, 1}, {"six_binary", 6, 0},
                 {"six_ascii", 6, 1},    {"five_binary", 5, 0}, {"five_ascii", 5, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Manager m;
        FbxScene* scene = MakeScene(m.m);
        FbxStatus status;
        std::unique_ptr<FbxWriter> writer = MakeWriter(m.m, c.writer, c.ascii, status);
        MemoryStream stream;
        int data = 0;
        ASSERT_TRUE(writer->CreateFileOnStream(&stream, &data)) << status.GetErrorString();
        EXPECT_EQ(stream.opened_with, &data);
        EXPECT_TRUE(writer->IsFileOpen());
        ASSERT_TRUE(writer->Write(scene)) << status.GetErrorString();
        EXPECT_EQ(stream.closes, 0);  // the caller's stream stays open until the file is closed
        ASSERT_TRUE(writer->FileClose());
        EXPECT_EQ(stream.opens, 1);
        EXPECT_EQ(stream.closes, 1);
        EXPECT_GE(stream.flushes, 1);
        ASSERT_GT(stream.bytes.size(), 100u);
        std::string error;
        FbxScene* back = ReadBack(m.m, stream.bytes, std::string("stream_") + c.name, &error);
        ASSERT_NE(back, nullptr) << error;
        FbxNode* box = back->FindNodeByName("Box");
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box->GetMesh(), nullptr);
        EXPECT_EQ(box->GetMesh()->GetControlPointsCount(), 3);
        EXPECT_EQ(box->GetMesh()->GetPolygonCount(), 1);
        EXPECT_EQ(box->LclTranslation.Get()[2], 3.0);
    }
}

TEST(WriterStreams, AStreamThatFailsIsReported) {
    for (int writer : {7, 5}) {
        SCOPED_TRACE(writer);
        Manager m;
        FbxScene* scene = MakeScene(m.m);
        {
            FbxStatus status;
            std::unique_ptr<FbxWriter> w = MakeWriter(m.m, writer, 0, status);
            MemoryStream refusing;
            refusing.refuse_open = true;
            EXPECT_FALSE(w->CreateFileOnStream(&refusing, nullptr));
            EXPECT_FALSE(w->IsFileOpen());
            EXPECT_STREQ(status.GetErrorString(), "Unable to create file '<stream>'");
            EXPECT_FALSE(w->CreateFileOnStream(nullptr, nullptr));
        }
        {
            // A stream that fills up: the write fails instead of passing a
            // cut file off as written.
            FbxStatus status;
            std::unique_ptr<FbxWriter> w = MakeWriter(m.m, writer, 0, status);
            MemoryStream full;
            full.room = 64;
            ASSERT_TRUE(w->CreateFileOnStream(&full, nullptr));
            EXPECT_FALSE(w->Write(scene));
            EXPECT_STREQ(status.GetErrorString(), "out of disk space");
            EXPECT_TRUE(w->FileClose());
            EXPECT_EQ(full.closes, 1);
        }
    }
}

TEST(WriterStreams, TheExporterWritesIntoAStream) {
    Manager m;
    FbxIOPluginRegistry* registry = m.m->GetIOPluginRegistry();
    FbxRegisterFbx7Writer(*registry);
    FbxRegisterObjWriter(*registry);
    FbxScene* scene = MakeScene(m.m);
    MemoryStream stream;
    FbxExporter* exporter = FbxExporter::Create(m.m, "");
    ASSERT_TRUE(exporter->Initialize(&stream, nullptr, registry->FindWriterByExtension("fbx")))
        << exporter->GetStatus().GetErrorString();
    ASSERT_TRUE(exporter->Export(scene)) << exporter->GetStatus().GetErrorString();
    EXPECT_EQ(stream.closes, 1);
    std::string error;
    FbxScene* back = ReadBack(m.m, stream.bytes, "stream_exported", &error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_NE(back->FindNodeByName("Box"), nullptr);

    // A writer that cannot write streams is refused before anything opens.
    MemoryStream unused;
    EXPECT_FALSE(exporter->Initialize(&unused, nullptr, registry->FindWriterByExtension("obj")));
    EXPECT_STREQ(exporter->GetStatus().GetErrorString(), "The file format does not support streams");
    EXPECT_EQ(unused.opens, 0);
    EXPECT_FALSE(exporter->Export(scene));
    EXPECT_FALSE(exporter->Initialize(nullptr, nullptr, -1));
    exporter->Destroy();
}

TEST(WriterBase, TheSingleChainRootIsTheFirstSelectedNodeDownTheChain) {
    struct Case {
        const char* name;
        int top_children;      // children of the scene's root
        int selected;          // which of chain A, B, C is selected (-1 none)
        bool fork_at_a;        // A has a second child
        const char* expected;  // null for none
    };
    const Case cases[] = {
        {"selected_b", 1, 1, false, "B"},
        {"selected_a", 1, 0, false, "A"},
        {"none_selected", 1, -1, false, nullptr},
        {"two_at_the_root", 2, 1, false, nullptr},
        {"fork_before_the_selected", 1, 2, true, nullptr},
        {"fork_after_the_selected", 1, 0, true, "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "chain");
        FbxNode* chain[3] = {FbxNode::Create(scene, "A"), FbxNode::Create(scene, "B"), FbxNode::Create(scene, "C")};
        scene->GetRootNode()->AddChild(chain[0]);
        chain[0]->AddChild(chain[1]);
        chain[1]->AddChild(chain[2]);
        if (c.top_children > 1) scene->GetRootNode()->AddChild(FbxNode::Create(scene, "Other"));
        if (c.fork_at_a) chain[0]->AddChild(FbxNode::Create(scene, "Side"));
        if (c.selected >= 0) chain[c.selected]->SetSelected(true);
        FbxStatus status;
        FbxWriterFbx7 writer(*m.m, nullptr, FbxWriterFbx7::eBINARY, 0, status);
        FbxNode* found = writer.FindSingleChainRootNode(*scene);
        if (!c.expected) {
            EXPECT_EQ(found, nullptr);
        } else {
            ASSERT_NE(found, nullptr);
            EXPECT_STREQ(found->GetName(), c.expected);
        }
    }
}
