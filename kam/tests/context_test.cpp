// The asset context: registries, reader choice, requests, futures, the asset
// cache, retries, disposal and shutdown.
#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory_resource>
#include <thread>

#include "kam/context.h"
#include "kam/image_stb.h"
#include "kam_fixture.h"

using kam::Status;
using kam_testing::Gate;

namespace {

constexpr kio::Cache_Policy POLICY{4096, 256};

// A reader chosen only by name that counts its decodes and frees.
std::atomic<int> decodes{0};
std::atomic<int> frees{0};
Gate* block_entered = nullptr;
Gate* block_release = nullptr;
std::atomic<bool> block_done{false};

struct Counted {
    std::string text;
};

kam::Read_Result count_read(kam::Context*, kio::Stream* stream, uint64_t) {
    decodes.fetch_add(1);
    kio::Bytes_Result all = kio::stream_read_all(stream);
    if (!all.ok) return {};
    std::pmr::polymorphic_allocator<Counted> a(base::heap_allocator());
    Counted* c = a.new_object<Counted>();
    c->text.assign(all.data.begin(), all.data.end());
    return {c, true};
}

void count_free(kam::Context*, void* data) {
    frees.fetch_add(1);
    std::pmr::polymorphic_allocator<Counted> a(base::heap_allocator());
    a.delete_object(static_cast<Counted*>(data));
}

kam::Read_Result block_read(kam::Context* ctx, kio::Stream* stream, uint64_t flags) {
    block_entered->release();
    block_release->wait();
    kam::Read_Result r = count_read(ctx, stream, flags);
    block_done.store(true);
    return r;
}

// A writer that records the flags its clone and its write see.
std::atomic<uint64_t> clone_flags{99}, write_flags{99};
std::atomic<int> writer_frees{0};
int writer_token = 0;

void* flags_clone(kam::Context*, void* data, uint64_t flags) {
    clone_flags.store(flags);
    return data;
}
bool flags_write(kam::Context*, kio::Stream* dst, void*, uint64_t flags) {
    write_flags.store(flags);
    return kam::stream_write_exact(dst, "ok", 2);
}
bool failing_write(kam::Context*, kio::Stream* dst, void*, uint64_t) {
    kam::stream_write_exact(dst, "part", 4);
    return false;
}
void flags_free(kam::Context*, void*) { writer_frees.fetch_add(1); }

// A writer of 10,000 bytes, one at a time, that notes whether its stream has
// a page cache.
std::atomic<bool> pieces_cached{false};
bool pieces_write(kam::Context*, kio::Stream* dst, void*, uint64_t) {
    pieces_cached.store(kio::stream_flags(dst) & kio::File_Flag::CACHED);
    for (int i = 0; i < 10000; i++) {
        const char c = char('a' + i % 26);
        if (!kam::stream_write_exact(dst, &c, 1)) return false;
    }
    return true;
}

// A memory mount whose files are not ready for the first few questions.
std::atomic<int> ready_calls{0};
bool slow_ready(kio::Mount*, kio::File*) { return ready_calls.fetch_add(1) >= 3; }

void block_job(void* data, int64_t) { static_cast<Gate*>(data)->wait(); }

class Context : public kam_testing::Kam_Test {
protected:
    void SetUp() override {
        Kam_Test::SetUp();
        decodes = 0;
        frees = 0;
        writer_frees = 0;
        block_done = false;
        kam::register_reader_unlocked(&ctx, kam::Reader{"COUNT", kam::test_never, count_read, count_free});
        kam::register_reader_unlocked(&ctx, kam::Reader{"BLOCK", kam::test_never, block_read, count_free});
        kam::register_writer_unlocked(&ctx, kam::Writer{"FLAGS", flags_write, flags_clone, flags_free});
        kam::register_writer_unlocked(&ctx, kam::Writer{"FAILS", failing_write, flags_clone, flags_free});
    }
    // Opens the pool's gate (also when a test stopped before it did) before
    // the workers are joined; the gate itself goes with the fixture, after
    // them: a worker woken by the gate may still be inside its wait when
    // the test returns.
    void TearDown() override {
        pool_gate.release();
        Kam_Test::TearDown();
    }
    // Keeps both workers busy until pool_gate opens; jobs queued later wait.
    Gate pool_gate;
    void block_pool() {
        kts::queue(pool, block_job, &pool_gate);
        kts::queue(pool, block_job, &pool_gate);
    }
    Status read_and_wait(const std::string& path, uint64_t flags, std::string_view handler, kam::Resource** out) {
        kam::Resource* r = kam::read_file(&ctx, path, flags, handler, POLICY);
        EXPECT_NE(r, nullptr);
        const Status s = kam::wait(r);
        *out = r;
        return s;
    }
    Status read_status(const std::string& path, uint64_t flags, std::string_view handler) {
        kam::Resource* r = nullptr;
        const Status s = read_and_wait(path, flags, handler, &r);
        kam::dispose(r);
        return s;
    }
};

TEST_F(Context, RegistersRowsInOrderAndLogs) {
    std::vector<std::string> readers, writers;
    for (const kam::Reader& r : ctx.readers) readers.push_back(r.name);
    for (const kam::Writer& w : ctx.writers) writers.push_back(w.name);
    EXPECT_EQ(readers, (std::vector<std::string>{"PNG", "JPG", "HDR", "BMP", "EXR", "KIM", "FGA", "RAW", "TGA", "VDB", "ABC", "FBX", "OBJ", "COUNT", "BLOCK"}));
    EXPECT_EQ(writers, (std::vector<std::string>{"PNG", "JPG", "HDR", "BMP", "EXR", "KIM", "RAW", "TGA", "VDB", "OBJ", "GLTF", "FLAGS", "FAILS"}));
    ASSERT_FALSE(init_log.empty());
    EXPECT_EQ(init_log.back().rfind("Initialized KAM in ", 0), 0u) << init_log.back();
}

TEST_F(Context, ReadsPngAndKeepsProbingOrderOverHandlerNames) {
    kam::Resource* r = nullptr;
    ASSERT_EQ(read_and_wait(kam_testing::fixture("rgb8.png"), 0, "", &r), Status::COMPLETED);
    auto* image = static_cast<kam::Image*>(kam::result(r));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->layers[0]->format, kam::Image_Format::SRGB);
    EXPECT_EQ(kam::result_asset(r)->path, kam_testing::fixture("rgb8.png"));
    kam::dispose(r);
    // "RAW" with flags 0 would refuse these bytes: "PNG" comes first and takes them.
    EXPECT_EQ(read_status(kam_testing::fixture("rgb8.png"), 0, "RAW"), Status::COMPLETED);
    EXPECT_EQ(read_status(kam_testing::fixture("rgb8.png"), 0, "TGA"), Status::COMPLETED);
}

TEST_F(Context, ReaderChoiceByNameAndFirstBytes) {
    kam_testing::write_host_file(host("mesh.obj"), "v 0 0 0\n");
    EXPECT_EQ(read_status(host("mesh.obj"), 0, "COUNT"), Status::COMPLETED);
    EXPECT_EQ(read_status(host("mesh.obj"), 0, ""), Status::UNSUPPORTED);
    EXPECT_EQ(read_status(host("mesh.obj"), 0, "count"), Status::UNSUPPORTED);
    // "BM" makes it a BMP whatever the extension; the bytes are no picture.
    kam_testing::write_host_file(host("fake.png"), "BMnot really");
    EXPECT_EQ(read_status(host("fake.png"), 0, "COUNT"), Status::MALFORMED);
    EXPECT_EQ(decodes.load(), 1);
}

TEST_F(Context, UnopenablePathsAreUnsupported) {
    EXPECT_EQ(read_status("nomount://file.png", 0, ""), Status::UNSUPPORTED);
    EXPECT_EQ(read_status(host("missing.png"), 0, ""), Status::UNSUPPORTED);
}

// A read of some kinds goes to the reader its extension names, whatever its
// case, when that reader is of those kinds, else only to probes of those
// kinds; what none takes ends with the reason in words.
TEST_F(Context, ReadsOfAKindGoOnlyToReadersOfThatKindAndSayWhyTheyFail) {
    const std::string png = kam_testing::fixture("rgb8.png");
    std::ifstream in(png, std::ios::binary);
    const std::string png_bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    kam_testing::write_host_file(host("model.glb"), png_bytes);
    kam_testing::write_host_file(host("picture.OBJ"), png_bytes);
    kam_testing::write_host_file(host("tri.Obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    kam_testing::write_host_file(host("tri.txt"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    kam_testing::write_host_file(host("Picture.PnG"), png_bytes);
    struct Case {
        std::string path;
        uint32_t kinds;
        Status status;
        std::string reason;
    };
    const Case cases[] = {
        {png, kam::KIND_MODEL, Status::UNSUPPORTED, "PNG files are not models"},
        {png, kam::KIND_IMAGE, Status::COMPLETED, ""},
        {host("Picture.PnG"), kam::KIND_IMAGE, Status::COMPLETED, ""},
        {host("model.glb"), kam::KIND_MODEL, Status::UNSUPPORTED, "no model reader of this application takes the file"},
        {host("model.glb"), kam::KIND_IMAGE, Status::COMPLETED, ""},
        {host("picture.OBJ"), kam::KIND_MODEL, Status::MALFORMED, "OBJ: no faces"},
        {host("picture.OBJ"), kam::KIND_IMAGE, Status::UNSUPPORTED, "OBJ files are not images"},
        {host("tri.Obj"), kam::KIND_MODEL, Status::COMPLETED, ""},
        {host("tri.txt"), kam::KIND_MODEL, Status::UNSUPPORTED, "no model reader of this application takes the file"},
        {host("missing.png"), kam::KIND_IMAGE, Status::UNSUPPORTED, "No such file: "},
        {host("volume.vdb"), kam::KIND_VOLUME | kam::KIND_VECTOR_FIELD, Status::UNSUPPORTED, "No such file: "},
    };
    for (const Case& c : cases) {
        kam::Resource* r = kam::read_file_of_kind(&ctx, c.path, 0, c.kinds, POLICY);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(kam::wait(r), c.status) << c.path;
        const std::string reason = kam::reason(r);
        if (c.reason.empty())
            EXPECT_EQ(reason, "") << c.path;
        else
            EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << c.path << ": " << reason;
        kam::dispose(r);
    }
    EXPECT_EQ(kam::reader_for_extension("a/b.c/Scene.JPEG"), "JPG");
    EXPECT_EQ(kam::reader_for_extension("a/b.obj/scene"), "");
    EXPECT_EQ(kam::reader_for_extension(".obj"), "");
    EXPECT_EQ(kam::kind_name(kam::KIND_VOLUME | kam::KIND_VECTOR_FIELD), "volume or vector field");
}

TEST_F(Context, SameContentAndFlagsShareOneAsset) {
    kam_testing::write_host_file(host("a.txt"), "same bytes");
    kam_testing::write_host_file(host("b.txt"), "same bytes");
    kam::Resource *r1 = nullptr, *r2 = nullptr, *r3 = nullptr, *r4 = nullptr;
    ASSERT_EQ(read_and_wait(host("a.txt"), 0, "COUNT", &r1), Status::COMPLETED);
    ASSERT_EQ(read_and_wait(host("a.txt"), 0, "COUNT", &r2), Status::COMPLETED);
    ASSERT_EQ(read_and_wait(host("b.txt"), 0, "COUNT", &r3), Status::COMPLETED);
    EXPECT_EQ(decodes.load(), 1);
    kam::Asset* asset = kam::result_asset(r1);
    EXPECT_EQ(kam::result_asset(r2), asset);
    EXPECT_EQ(kam::result_asset(r3), asset);
    EXPECT_EQ(asset->references.load(), 3);
    EXPECT_EQ(asset->path, host("a.txt"));
    EXPECT_EQ(static_cast<Counted*>(kam::result(r3))->text, "same bytes");
    // Other flags are another key.
    ASSERT_EQ(read_and_wait(host("a.txt"), 2, "COUNT", &r4), Status::COMPLETED);
    EXPECT_NE(kam::result_asset(r4), asset);
    EXPECT_EQ(decodes.load(), 2);
    EXPECT_EQ(ctx.assets.size(), 2u);
    for (kam::Resource* r : {r1, r2, r3, r4}) kam::dispose(r);
    drain();
    EXPECT_EQ(frees.load(), 2);
    EXPECT_TRUE(ctx.assets.empty());
    EXPECT_TRUE(ctx.future_pools.empty());
}

TEST_F(Context, ContentKeyCoversBytesAndFlags) {
    kio::Stream* a = mem_stream("k1", "abc");
    kio::Stream* b = mem_stream("k2", "abd");
    const kam::Key_Result ka = kam::content_key(a, 0), kb = kam::content_key(b, 0), ka2 = kam::content_key(a, 2);
    EXPECT_TRUE(ka.ok && kb.ok && ka2.ok);
    EXPECT_NE(ka.hash, kb.hash);
    EXPECT_NE(ka.hash, ka2.hash);
    EXPECT_EQ(kam::content_key(a, 0).hash, ka.hash);
    kio::stream_close(a);
    kio::stream_close(b);
}

TEST_F(Context, DisposedBeforeAnyWorkerTookIt) {
    kam_testing::write_host_file(host("q.txt"), "queued");
    block_pool();
    kam::Resource* r = kam::read_file(&ctx, host("q.txt"), 0, "COUNT", POLICY);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(kam::poll(r), Status::PENDING);
    EXPECT_EQ(ctx.request_count.load(), 1u);
    kam::dispose(r);
    EXPECT_EQ(ctx.request_count.load(), 0u);
    pool_gate.release();
    drain();
    EXPECT_EQ(decodes.load(), 0);
    EXPECT_TRUE(ctx.disposed.empty());
    EXPECT_TRUE(ctx.future_pools.empty());
}

TEST_F(Context, DisposedWhileHandledAndFiniWaits) {
    kam_testing::write_host_file(host("slow.txt"), "slow");
    Gate entered, release;
    block_entered = &entered;
    block_release = &release;
    kam::Resource* r = kam::read_file(&ctx, host("slow.txt"), 0, "BLOCK", POLICY);
    ASSERT_NE(r, nullptr);
    entered.wait();
    kam::dispose(r);
    ctx.dispose_mutex.lock();
    EXPECT_EQ(ctx.disposed.size(), 1u);   // held by its worker: not freed yet
    ctx.dispose_mutex.unlock();
    bool done_when_fini_returned = false;
    std::thread closer([&] {
        kam::fini(&ctx);
        done_when_fini_returned = block_done.load();
    });
    release.release();
    closer.join();
    finalised = true;
    EXPECT_TRUE(done_when_fini_returned);
    EXPECT_EQ(frees.load(), 1);   // the asset went with its last reference
}

TEST_F(Context, SecondFuturePoolComesAndGoes) {
    block_pool();
    std::vector<kam::Resource*> handles;
    for (uint32_t i = 0; i < kam::FUTURES_PER_POOL + 1; ++i) {
        kam::Resource* r = kam::read_file(&ctx, "nomount://x", 0, "", POLICY);
        ASSERT_NE(r, nullptr);
        handles.push_back(r);
    }
    EXPECT_EQ(ctx.future_pools.size(), 2u);
    EXPECT_EQ(ctx.future_pools[1]->count, 1);
    for (kam::Resource* r : handles) kam::dispose(r);
    EXPECT_EQ(ctx.request_count.load(), 0u);
    pool_gate.release();
    drain();
    EXPECT_TRUE(ctx.future_pools.empty());
}

TEST_F(Context, WriteFlagsReachCloneWholeAndWriteMasked) {
    kam::Resource* r = kam::write_file(&ctx, host("flags.out"), "FLAGS", &writer_token, 3, POLICY);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(kam::wait(r), Status::COMPLETED);
    EXPECT_EQ(clone_flags.load(), 3u);
    EXPECT_EQ(write_flags.load(), 2u);
    EXPECT_EQ(writer_frees.load(), 1);
    EXPECT_EQ(kam::result(r), nullptr);
    kam::dispose(r);
    drain();
    EXPECT_EQ(writer_frees.load(), 1);
    EXPECT_EQ(kam_testing::read_host_file(host("flags.out")), "ok");
}

// An asset is shared only with reads by the same reader: the same bytes
// read by another reader while the first asset is alive are read again.
TEST_F(Context, TheSameBytesReadByAnotherReaderAreAnotherAsset) {
    kam::register_reader_unlocked(&ctx, kam::Reader{"COUNT_TOO", kam::test_never, count_read, count_free});
    kam_testing::write_host_file(host("same.txt"), "the same bytes");
    kam::Resource* first = nullptr;
    ASSERT_EQ(read_and_wait(host("same.txt"), 0, "COUNT", &first), Status::COMPLETED);
    kam::Resource* again = nullptr;
    ASSERT_EQ(read_and_wait(host("same.txt"), 0, "COUNT", &again), Status::COMPLETED);
    EXPECT_EQ(kam::result(again), kam::result(first));  // shared
    kam::Resource* other = nullptr;
    ASSERT_EQ(read_and_wait(host("same.txt"), 0, "COUNT_TOO", &other), Status::COMPLETED);
    EXPECT_NE(kam::result(other), kam::result(first));
    EXPECT_EQ(decodes.load(), 2);
    for (kam::Resource* r : {first, again, other}) kam::dispose(r);
}

// The caller's cache policy shapes the stream: small writes reach the file
// as whole pages, and the file ends where the written bytes do.
TEST_F(Context, TheCachePolicyOfARequestGivesItsStreamAPageCache) {
    kam::register_writer_unlocked(&ctx, kam::Writer{"PIECES", pieces_write, flags_clone, flags_free});
    std::string expected(10000, 0);
    for (int i = 0; i < 10000; i++) expected[size_t(i)] = char('a' + i % 26);
    struct Case {
        kio::Cache_Policy policy;
        bool cached;
        uint64_t written;  // bytes the file system was handed
    } cases[] = {
        {{}, false, 10000},
        {{4096, 2}, true, 3 * 4096},  // page 0 made room for page 2; pages 1 and 2 at the close
        {{2u << 20, 8}, true, 2u << 20},
    };
    for (const Case& c : cases) {
        const uint64_t before = files.sys_mount->statistics.wr_bytes.load();
        kam::Resource* r = kam::write_file(&ctx, host("pieces.out"), "PIECES", &writer_token, 0, c.policy);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(kam::wait(r), Status::COMPLETED);
        kam::dispose(r);
        drain();
        EXPECT_EQ(pieces_cached.load(), c.cached) << c.policy.page_size;
        EXPECT_EQ(files.sys_mount->statistics.wr_bytes.load() - before, c.written) << c.policy.page_size;
        EXPECT_EQ(kam_testing::read_host_file(host("pieces.out")), expected) << c.policy.page_size;
    }
    // A read through a cache of one page still gives every byte.
    kam::Resource* r = kam::read_file(&ctx, host("pieces.out"), 0, "COUNT", kio::Cache_Policy{4096, 1});
    ASSERT_EQ(kam::wait(r), Status::COMPLETED);
    EXPECT_EQ(static_cast<const Counted*>(kam::result(r))->text, expected);
    kam::dispose(r);
}

TEST_F(Context, WriteOutcomes) {
    const std::vector<std::string> before = kam_testing::list_folder(root);
    std::vector<std::string> with_file = before;
    with_file.push_back("fails.out");
    std::sort(with_file.begin(), with_file.end());
    kam::Resource* failed = kam::write_file(&ctx, host("fails.out"), "FAILS", &writer_token, 0, POLICY);
    EXPECT_EQ(kam::wait(failed), Status::MALFORMED);
    kam::dispose(failed);
    // A failed write leaves no file behind, and no temporary either.
    EXPECT_EQ(kam_testing::list_folder(root), before);
    // Nor does it replace a good file by what the writer managed to write.
    kam_testing::write_host_file(host("fails.out"), "good");
    failed = kam::write_file(&ctx, host("fails.out"), "FAILS", &writer_token, 0, POLICY);
    EXPECT_EQ(kam::wait(failed), Status::MALFORMED);
    kam::dispose(failed);
    EXPECT_EQ(kam_testing::read_host_file(host("fails.out")), "good");
    EXPECT_EQ(kam_testing::list_folder(root), with_file);
    kam::Resource* replaced = kam::write_file(&ctx, host("fails.out"), "FLAGS", &writer_token, 0, POLICY);
    EXPECT_EQ(kam::wait(replaced), Status::COMPLETED);
    kam::dispose(replaced);
    EXPECT_EQ(kam_testing::read_host_file(host("fails.out")), "ok");
    EXPECT_EQ(kam_testing::list_folder(root), with_file);
    kam::Resource* nameless = kam::write_file(&ctx, host("nameless.out"), "NOPE", &writer_token, 0, POLICY);
    EXPECT_EQ(kam::wait(nameless), Status::UNSUPPORTED);
    kam::dispose(nameless);
    kam::Resource* nowhere = kam::write_file(&ctx, "nomount://x.out", "FLAGS", &writer_token, 0, POLICY);
    EXPECT_EQ(kam::wait(nowhere), Status::UNSUPPORTED);
    kam::dispose(nowhere);
}

TEST_F(Context, PngWriteRequestRoundTripsAndBorrowLeavesCallerData) {
    kam::Image* image = kam::image_new("").image;
    std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6};
    kam::image_add_layer(image, "main", kam::Image_Format::SRGB, 2, 1, pixels, kam::Image_Data_Mode::COPY);
    kam::Resource* w = kam::write_file(&ctx, host("out.png"), "PNG", image, 1, POLICY);
    ASSERT_EQ(kam::wait(w), Status::COMPLETED);
    kam::dispose(w);
    EXPECT_EQ(image->layers[0]->data[5], 6);
    kam::Resource* r = nullptr;
    ASSERT_EQ(read_and_wait(host("out.png"), 0, "", &r), Status::COMPLETED);
    auto* back = static_cast<kam::Image*>(kam::result(r));
    EXPECT_EQ(std::vector<uint8_t>(back->layers[0]->data.begin(), back->layers[0]->data.end()), pixels);
    kam::dispose(r);
    kam::image_free(image);
}

TEST_F(Context, NotReadyFilesCycleThroughRetry) {
    static kio::Mount_Operations slow = kio::mem_operations;
    slow.ready = slow_ready;
    kam_testing::Log_Capture quiet;
    kio::Mount_Result m = kio::mount(&files, "slow", kio::Mount_Flag::READ | kio::Mount_Flag::WRITE, &slow, {});
    ASSERT_TRUE(m.ok);
    kio::Stream_Result s = kio::open_path(&files, "slow://f", kio::File_Flag::WRITE | kio::File_Flag::CREATE);
    ASSERT_TRUE(s.ok);
    kio::stream_write(s.stream, "later", 5);
    kio::stream_close(s.stream);
    ready_calls = 0;
    kam::Resource* r = nullptr;
    ASSERT_EQ(read_and_wait("slow://f", 0, "COUNT", &r), Status::COMPLETED);
    EXPECT_EQ(ready_calls.load(), 4);
    // The retries went on with the stream opened the first time.
    EXPECT_EQ(m.mount->statistics.total_files.load(), 2u);
    EXPECT_EQ(static_cast<Counted*>(kam::result(r))->text, "later");
    kam::dispose(r);
    drain();
    EXPECT_TRUE(ctx.retry.empty());

    // A write whose destination is not ready waits too, and opens it again.
    ready_calls = 0;
    kam::Resource* w = kam::write_file(&ctx, "slow://written", "FLAGS", &writer_token, 0, POLICY);
    ASSERT_EQ(kam::wait(w), Status::COMPLETED);
    EXPECT_EQ(ready_calls.load(), 4);
    kam::dispose(w);
    EXPECT_EQ(std::string(kio::read_entire_file(&files, "slow://written").data.size(), 'x'), "xx");
}

TEST_F(Context, LeakReportAtShutdown) {
    kam_testing::write_host_file(host("one.txt"), "1");
    kam_testing::write_host_file(host("two.txt"), "2");
    kam::Resource *a = nullptr, *b = nullptr;
    ASSERT_EQ(read_and_wait(host("one.txt"), 0, "COUNT", &a), Status::COMPLETED);
    ASSERT_EQ(read_and_wait(host("two.txt"), 0, "COUNT", &b), Status::COMPLETED);
    kam::Asset* assets[2] = {kam::result_asset(a), kam::result_asset(b)};
    testing::internal::CaptureStdout();
    kam::fini(&ctx);
    finalised = true;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Leaked 2 assets\n", 0), 0u) << out;
    EXPECT_NE(out.find(" (has 1 references) " + host("one.txt") + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" (has 1 references) " + host("two.txt") + "\n"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3);
    // The report leaves the assets and the requests alive; the test frees them.
    for (kam::Asset* asset : assets) {
        count_free(nullptr, asset->data);
        std::pmr::polymorphic_allocator<kam::Asset>(base::heap_allocator()).delete_object(asset);
    }
    for (kam::Resource* h : {a, b})
        std::pmr::polymorphic_allocator<kam::Resource_Private>(base::heap_allocator()).delete_object(kam::resource_private(h));
}

}  // namespace
