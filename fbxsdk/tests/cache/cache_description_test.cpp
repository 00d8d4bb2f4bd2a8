// The XML description of a Maya cache: reading its rules and quirks, and
// writing it back.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fbxsdk/tests/cache/cache_test_helpers.h"
#include "fbxsdk/components/aw/awCache/awcachedescription.h"

namespace {

using cache_test::TempDir;

std::string Channel(const char* type, const char* sampling = "Regular", const char* name = "shape") {
    return std::string("<channel0 ChannelName=\"") + name + "\" ChannelType=\"" + type +
           "\" ChannelInterpretation=\"positions\" SamplingType=\"" + sampling +
           "\" SamplingRate=\"250\" StartTime=\"0\" EndTime=\"1000\"/>";
}

std::string Doc(const std::string& body, const char* root = "Vidarove_Cache_File") {
    return std::string("<?xml version=\"1.0\"?>\n<") + root + ">" + body + "</" + root + ">\n";
}

bool ReadText(const std::string& path, const std::string& text, awCacheDescription& d) {
    std::ofstream(path) << text;
    return d.Read();
}

TEST(CacheDescription, ReadingRules) {
    TempDir dir;
    const std::string ok_type = "<cacheType Type=\"OneFile\" Format=\"mcx\"/>";
    struct Case {
        const char* name;
        std::string text;
        bool reads;
    } cases[] = {
        {"Alias root", Doc(ok_type, "Alias_Cache_File"), true},
        {"other root", Doc(ok_type, "Maya_Cache"), false},
        {"type of the wrong case", Doc("<cacheType Type=\"OneFilePerframe\"/>"), false},
        {"cacheType without Type", Doc("<cacheType Format=\"mcc\"/>"), false},
        {"cacheVersion without Version", Doc("<cacheVersion/>"), false},
        {"time without Range", Doc("<time/>"), false},
        {"cacheTimePerFrame without its value", Doc("<cacheTimePerFrame/>"), false},
        {"comments and unknown elements", Doc("<!-- c --><unknown a=\"1\"/>" + ok_type), true},
        {"comment inside Channels", Doc("<Channels><!-- c --></Channels>"), false},
        {"channel without an attribute", Doc("<Channels><channel0 ChannelName=\"a\"/></Channels>"), false},
        {"not XML", "<<<", false},
    };
    for (const Case& c : cases) {
        awCacheDescription d(dir / "c.xml");
        EXPECT_EQ(ReadText(dir / "c.xml", c.text, d), c.reads) << c.name;
    }
}

TEST(CacheDescription, ReadsTheFieldsAsTheFileGivesThem) {
    TempDir dir;
    awCacheDescription d(dir / "c.xml");
    ASSERT_TRUE(
        ReadText(dir / "c.xml",
                 Doc("<cacheType Type=\"OneFilePerFrame\"/><cacheVersion Version=\"2.0\"/>"
                     "<time Range=\"-10--5\"/><cacheTimePerFrame TimePerFrame=\"200\"/>"
                     "<extra>made by a &amp; b</extra><extra/>"
                     "<Channels>" +
                     Channel("Float", "regular") + Channel("FloatVectorArray", "Regular", "second") + "</Channels>"),
                 d));
    EXPECT_EQ(d.GetFileType(), kOneFilePerFrame);
    EXPECT_EQ(d.GetFormat(), "mcc");
    EXPECT_EQ(d.version, "2.0");
    EXPECT_EQ(d.GetStartTime(), -10);
    EXPECT_EQ(d.GetEndTime(), -5);
    EXPECT_EQ(d.time_per_frame, 200);
    ASSERT_EQ(d.GetExtraCount(), 2);
    EXPECT_EQ(d.GetExtra(0), "made by a & b");
    EXPECT_EQ(d.GetExtra(1), "");
    ASSERT_EQ(d.GetChannelCount(), 2);
    int32_t type = -1;
    EXPECT_TRUE(d.GetChannelDataType(0, type));
    EXPECT_EQ(type, 0);                                  // "Float" is no type name: kept as unknown
    EXPECT_EQ(d.GetChannelSamplingType(0), kIrregular);  // "regular" is not "Regular"
    EXPECT_EQ(d.GetChannelSamplingType(1), kRegular);
    EXPECT_EQ(d.GetChannelSamplingRate(1), 250);
    EXPECT_EQ(d.GetChannelEndTime(1), 1000);
    std::string name;
    EXPECT_TRUE(d.GetChannelName(1, name));
    EXPECT_EQ(name, "second");
    EXPECT_FALSE(d.GetChannelName(2, name));
    EXPECT_EQ(d.GetChannelSamplingType(2), 1);
    EXPECT_EQ(d.GetChannelStartTime(-1), -1);
}

// A description is outside input. Entities are never expanded: one that
// declares any is refused (its references would read other files, or grow
// a 160 KB file into gigabytes of attribute text). Only a regular file of a
// bounded size is read; a FIFO never holds the reader.
TEST(CacheDescription, EntitiesFifosAndHugeFilesAreRefused) {
    TempDir dir;
    const std::string secret = dir / "secret.txt";
    std::ofstream(secret) << "SECRET";
    std::string references;
    for (int i = 0; i < 25000; i++) references += "&e;";
    const std::string ok_type = "<cacheType Type=\"OneFile\" Format=\"mcc\"/>";
    struct Case {
        const char* name;
        std::string text;
        bool reads;
    } cases[] = {
        {"plain", Doc(ok_type), true},
        {"a doctype without entities", "<?xml version=\"1.0\"?>\n<!DOCTYPE r>\n" + Doc(ok_type).substr(22), true},
        {"an outside entity",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secret +
             "\">]>\n<Vidarove_Cache_File><extra>&x;</extra></Vidarove_Cache_File>\n",
         false},
        {"an entity that grows",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e \"" + std::string(80000, 'e') +
             "\">]>\n<Vidarove_Cache_File><cacheType Type=\"OneFile\" Format=\"" + references +
             "\"/></Vidarove_Cache_File>\n",
         false},
        {"a parameter entity",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY % p \"x\">]>\n" + Doc(ok_type).substr(22), false},
        {"17 MB", Doc(ok_type + "<!--" + std::string(17 << 20, ' ') + "-->"), false},
    };
    for (const Case& c : cases) {
        awCacheDescription d(dir / "c.xml");
        EXPECT_EQ(ReadText(dir / "c.xml", c.text, d), c.reads) << c.name;
        for (int i = 0; i < d.GetExtraCount(); i++) EXPECT_EQ(d.GetExtra(i).find("SECRET"), std::string::npos);
    }
    const std::string fifo = dir / "fifo.xml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    awCacheDescription from_fifo(fifo);
    EXPECT_FALSE(from_fifo.Read());
}

// Channel names, interpretations and extra lines are UTF-8 in the file and
// come back unchanged through a write and a read.
TEST(CacheDescription, NonAsciiTextKeepsItsCharacters) {
    TempDir dir;
    const std::string name = "\xC3\xA9paule_\xE5\xBD\xA2", meaning = "\xCE\xB4 positions";
    const std::string extra =
        "by Ren\xC3\xA9"
        "e \xF0\x9F\x98\x80";
    awCacheDescription w(dir / "caf\xC3\xA9.xml");
    w.SetFileType(kOneFile);
    w.time_per_frame = 250;
    w.version = "2.0";
    w.AddExtra(extra);
    w.AddChannel(name, kFloatVectorArray, meaning, kRegular, 250, 0, 250);
    ASSERT_TRUE(w.Write());
    awCacheDescription r(dir / "caf\xC3\xA9.xml");
    ASSERT_TRUE(r.Read());
    std::string got_name, got_meaning;
    ASSERT_TRUE(r.GetChannelName(0, got_name));
    ASSERT_TRUE(r.GetChannelInterpretation(0, got_meaning));
    EXPECT_EQ(got_name, name);
    EXPECT_EQ(got_meaning, meaning);
    ASSERT_EQ(r.GetExtraCount(), 1);
    EXPECT_EQ(r.GetExtra(0), extra);
    EXPECT_EQ(r.version, "2.0");
}

TEST(CacheDescription, WrittenDescriptionReadsBack) {
    TempDir dir;
    awCacheDescription w(dir / "w.xml");
    w.SetFileType(kOneFile);
    w.SetFormat("mcx");
    w.SetTimeRange(-10, -5);
    w.time_per_frame = 250;
    w.version = "2.0";
    w.AddExtra("line one");
    for (int i = 0; i < 3; i++) w.AddChannel("ch" + std::to_string(i), kDoubleVectorArray, "pos", i % 2, 250, 0, 750);
    ASSERT_TRUE(w.Write());
    std::stringstream text;
    text << std::ifstream(dir / "w.xml").rdbuf();
    for (const char* element : {"<channel0 ", "<channel1 ", "<channel2 ", "Range=\"-10--5\"", "Format=\"mcx\""})
        EXPECT_NE(text.str().find(element), std::string::npos) << element;

    awCacheDescription r(dir / "w.xml");
    ASSERT_TRUE(r.Read());
    EXPECT_EQ(r.GetFileType(), kOneFile);
    EXPECT_EQ(r.GetFormat(), "mcx");
    EXPECT_EQ(r.GetStartTime(), -10);
    EXPECT_EQ(r.GetEndTime(), -5);
    EXPECT_EQ(r.time_per_frame, 250);
    ASSERT_EQ(r.GetChannelCount(), 3);
    EXPECT_EQ(r.GetChannelSamplingType(1), kIrregular);
    int32_t type = 0;
    r.GetChannelDataType(2, type);
    EXPECT_EQ(type, kDoubleVectorArray);
    ASSERT_EQ(r.GetExtraCount(), 1);
    EXPECT_EQ(r.GetExtra(0), "line one");

    awCacheDescription bad(dir / "bad.xml");
    bad.SetFileType(3);
    EXPECT_FALSE(bad.Write());
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.xml"));
}

TEST(CacheDescription, DataTypeNames) {
    EXPECT_STREQ(awCacheDescription::GetDataTypeName(3), "DoubleVectorArray");
    EXPECT_STREQ(awCacheDescription::GetDataTypeName(9), "UnknownData");
    EXPECT_EQ(awCacheDescription::GetDataTypeCode("FloatVectorArray"), 6);
    EXPECT_EQ(awCacheDescription::GetDataTypeCode("floatvectorarray"), 0);
}

}  // namespace
