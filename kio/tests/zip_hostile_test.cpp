// Archives made to hurt: bytes served under many names, data reaching into
// the central directory, bombs, and names that would climb out.
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "kio/zip_mount.h"
#include "kio_fixture.h"

namespace {

using kio::File_Flag;
using kio_testing::Kio_Test;
using kio_testing::write_host_file;

void put16(std::string& b, uint16_t v) {
    b.push_back(char(v & 0xFF));
    b.push_back(char(v >> 8));
}
void put32(std::string& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(char((v >> (8 * i)) & 0xFF));
}

// A small archive writer whose central records can say what they like.
struct Crafted {
    struct Entry {
        std::string name;
        std::string stored;          // the bytes as they lie in the archive
        uint16_t method = 0;
        uint32_t crc = 0;
        uint32_t expanded = 0;
        uint32_t local = 0;          // where its local header went
    };
    std::vector<Entry> entries;
    std::string bytes;

    void add(const std::string& name, const std::string& content) {
        Entry e;
        e.name = name;
        e.stored = content;
        e.crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(content.data()), uInt(content.size())));
        e.expanded = uint32_t(content.size());
        entries.push_back(e);
    }
    void add_deflated(const std::string& name, const std::string& content, uint32_t claimed_size) {
        std::vector<Bytef> out(compressBound(uLong(content.size())) + 16);
        z_stream z{};
        deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
        z.avail_in = uInt(content.size());
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        deflate(&z, Z_FINISH);
        Entry e;
        e.name = name;
        e.stored.assign(reinterpret_cast<char*>(out.data()), z.total_out);
        deflateEnd(&z);
        e.method = 8;
        e.crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(content.data()), uInt(content.size())));
        e.expanded = claimed_size;
        entries.push_back(e);
    }
    void local_header(const Entry& e) {
        put32(bytes, 0x04034b50);
        put16(bytes, 20);
        put16(bytes, 0);
        put16(bytes, e.method);
        put16(bytes, 0);
        put16(bytes, 0x21);
        put32(bytes, e.crc);
        put32(bytes, uint32_t(e.stored.size()));
        put32(bytes, e.expanded);
        put16(bytes, uint16_t(e.name.size()));
        put16(bytes, 0);
        bytes += e.name;
    }
    void central_header(const Entry& e, uint32_t local) {
        put32(bytes, 0x02014b50);
        put16(bytes, 20);
        put16(bytes, 20);
        put16(bytes, 0);
        put16(bytes, e.method);
        put16(bytes, 0);
        put16(bytes, 0x21);
        put32(bytes, e.crc);
        put32(bytes, uint32_t(e.stored.size()));
        put32(bytes, e.expanded);
        put16(bytes, uint16_t(e.name.size()));
        put16(bytes, 0);
        put16(bytes, 0);
        put16(bytes, 0);
        put16(bytes, 0);
        put32(bytes, 0);
        put32(bytes, local);
        bytes += e.name;
    }
    // Writes the entries; `aliases` more central records point at the first
    // entry's local header under names of their own.
    std::string build(int aliases = 0, uint32_t extra_stored = 0) {
        bytes.clear();
        for (size_t i = 0; i < entries.size(); ++i) {
            Entry& e = entries[i];
            e.local = uint32_t(bytes.size());
            Entry claimed = e;
            if (i + 1 == entries.size()) {
                claimed.stored.resize(e.stored.size() + extra_stored);
                claimed.expanded += extra_stored;
            }
            local_header(claimed);
            bytes += e.stored;
        }
        const uint32_t cd = uint32_t(bytes.size());
        uint16_t count = 0;
        for (Entry e : entries) {
            if (count == entries.size() - 1) {
                e.stored.resize(e.stored.size() + extra_stored);
                e.expanded += extra_stored;
            }
            central_header(e, e.local);
            ++count;
        }
        for (int i = 0; i < aliases; ++i) {
            Entry alias = entries[0];
            alias.name = "alias" + std::to_string(10 + i) + ".bin";   // as long as the name it shadows
            central_header(alias, entries[0].local);
            ++count;
        }
        const uint32_t cd_size = uint32_t(bytes.size()) - cd;
        put32(bytes, 0x06054b50);
        put16(bytes, 0);
        put16(bytes, 0);
        put16(bytes, count);
        put16(bytes, count);
        put32(bytes, cd_size);
        put32(bytes, cd);
        put16(bytes, 0);
        return bytes;
    }
};

class Zip_Hostile_Test : public Kio_Test {
protected:
    bool mount_bytes(const std::string& label, const std::string& archive) {
        const std::string path = root + "/" + label + ".zip";
        write_host_file(path, archive);
        kio::Mount_Request request;
        request.flags = File_Flag::READ;
        request.source_kind = kio::Source_Kind::TEXT;
        request.text = path;
        kio::clear_last_error();
        return kio::mount(&ctx, label, kio::Mount_Flag::READ, &kio::zip_operations, request).ok;
    }
};

TEST_F(Zip_Hostile_Test, RefusedArchivesSayWhy) {
    struct Case {
        const char* label;
        std::string archive;
        kio::Error error;
        const char* message;
    };
    std::vector<Case> cases;
    {
        Crafted c;   // ten names for one stretch of data
        c.add("payload.bin", std::string(1000, 'p'));
        cases.push_back({"overlap", c.build(10), kio::Error::Bad_Archive, "Damaged archive: 'alias1"});
    }
    {
        Crafted c;   // the last entry's data claims the central directory's bytes
        c.add("a.txt", "aaaa");
        c.add("b.txt", "bbbb");
        cases.push_back({"into_cd", c.build(0, 40), kio::Error::Bad_Archive,
                         "Damaged archive: 'central directory' overlaps 'b.txt'"});
    }
    {
        Crafted c;   // 4 KiB of zeros said to expand to 3.9 GB
        c.add_deflated("bomb.bin", std::string(4096, '\0'), 0xF0000000u);
        cases.push_back({"bomb", c.build(), kio::Error::Limit_Exceeded,
                         "Over the size limit: entry 'bomb.bin' expands to 4026531840 bytes"});
    }
    {
        Crafted c;   // within the size limit, beyond any ratio deflate reaches
        c.add_deflated("ratio.bin", std::string(4096, '\0'), 200u << 20);
        cases.push_back({"ratio", c.build(), kio::Error::Limit_Exceeded,
                         "Over the size limit: entry 'ratio.bin' expands too far"});
    }
    {
        Crafted c;  // 4 MiB of zeros as deflate itself packs them (about 1:1000)
        c.add_deflated("zeros.bin", std::string(4 << 20, '\0'), 4u << 20);
        cases.push_back({"deflate's own ratio", c.build(), kio::Error::Limit_Exceeded,
                         "Over the size limit: entry 'zeros.bin' expands too far"});
    }
    {
        Crafted c;  // entries each small enough, the archive as a whole not
        for (int i = 0; i < 8; ++i)
            c.add_deflated("part" + std::to_string(i) + ".bin", std::string(1 << 20, '\0'), 1u << 20);
        cases.push_back({"many small parts", c.build(), kio::Error::Limit_Exceeded,
                         "Over the size limit: the archive expands too far"});
    }
    for (const Case& c : cases) {
        EXPECT_FALSE(mount_bytes(c.label, c.archive)) << c.label;
        EXPECT_EQ(kio::last_error(), c.error) << c.label;
        EXPECT_EQ(kio::last_error_message().rfind(c.message, 0), 0u) << c.label << ": " << kio::last_error_message();
    }
}

TEST_F(Zip_Hostile_Test, HonestArchivesStillMount) {
    Crafted c;
    c.add("a.txt", "alpha");
    c.add_deflated("zeros.bin", std::string(100000, '\0'), 100000);   // about 1:1000, as deflate makes it
    ASSERT_TRUE(mount_bytes("honest", c.build())) << kio::last_error_message();
    kio::Bytes_Result r = kio::read_entire_file(&ctx, "honest://zeros.bin");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.data.size(), 100000u);
}

TEST_F(Zip_Hostile_Test, TheLimitsAreTheContextsToSet) {
    Crafted c;
    c.add("big.txt", std::string(5000, 'b'));
    const std::string archive = c.build();
    ctx.zip_limits.max_entry_size = 4096;
    EXPECT_FALSE(mount_bytes("small", archive));
    EXPECT_EQ(kio::last_error(), kio::Error::Limit_Exceeded);
    ctx.zip_limits.max_entry_size = 8192;
    EXPECT_TRUE(mount_bytes("large", archive));
    ctx.zip_limits.max_entry_size = 8192;
    ctx.zip_limits.max_total_size = 4096;
    EXPECT_FALSE(mount_bytes("total", archive));
}

TEST_F(Zip_Hostile_Test, NamesThatWouldLeadAWalkBackUpNameNothing) {
    Crafted c;
    c.add("a//c.txt", "empty element");
    c.add("../up.txt", "climbs");
    c.add("a/./d.txt", "dot");
    c.add("/root.txt", "rooted");
    c.add("a/ok.txt", "fine");
    c.add("a/\\/c.txt", "a folder named by a backslash");
    c.add("a/x\\../e.txt", "a folder that climbs through a backslash");
    c.add("b\\win.txt", "a backslash in a name");
    c.add("f\\g/h.txt", "a backslash in a folder's name");
    c.add("f/g/i.txt", "the folder the backslash would also reach");
    ASSERT_TRUE(mount_bytes("names", c.build()));
    // A walk of the tree ends: no folder lists itself or one above it.
    std::vector<std::string> seen;
    std::vector<std::string> folders{"names://"};
    while (!folders.empty() && seen.size() < 100) {
        const std::string folder = folders.back();
        folders.pop_back();
        for (const kio::Ent& e : kio::list(&ctx, folder).ents) {
            ASSERT_FALSE(e.name.empty()) << folder;
            const std::string path = folder + (folder.back() == '/' ? "" : "/") + e.name;
            seen.push_back(path);
            if (e.kind == kio::Ent_Kind::DIRECTORY) folders.push_back(path);
        }
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"names://a", "names://a/ok.txt", "names://b\\win.txt", "names://f",
                                              "names://f/g", "names://f/g/i.txt", "names://root.txt"}));
    // Names are used as stored: the ones a cleaned path cannot spell are not opened.
    for (const char* path : {"names://b\\win.txt", "names://b/win.txt", "names://root.txt", "names://f/g/h.txt"})
        EXPECT_FALSE(kio::read_entire_file(&ctx, path).ok) << path;
    for (const char* path : {"names://a/ok.txt", "names://f/g/i.txt"})
        EXPECT_TRUE(kio::read_entire_file(&ctx, path).ok) << path;
    EXPECT_TRUE(kio::zip_entry_name_valid("a/b/"));
    for (const char* bad : {"", "/", "a//b", "./a", "a/..", "../a", "/a"}) EXPECT_FALSE(kio::zip_entry_name_valid(bad)) << bad;
    struct Case {
        const char* name;
        bool listed;
    };
    for (const Case& k : {Case{"a/b/", true},    Case{"/a", true},        Case{"./a/b", true},    Case{"a\\b", true},
                          Case{"a/b\\c", true},  Case{"a/b\\c/d", false}, Case{"a\\/", false},    Case{"", false},
                          Case{"/", false},      Case{".", false},        Case{"./", false},      Case{"a//b", false},
                          Case{"//a", false},    Case{"a/./b", false},    Case{"../a", false},    Case{"a/..", false},
                          Case{"a/\\/b", false}, Case{"a/.\\/b", false},  Case{"a/b\\..", false}, Case{"..\\a", false}})
        EXPECT_EQ(kio::zip_entry_name_listable(k.name), k.listed) << k.name;
}

}  // namespace
