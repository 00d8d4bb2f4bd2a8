// The language catalogue over a folder of XLIFF files and the dictionaries
// it loads.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>

#include "fbxsdk/fileio/fbxlanguagecatalog.h"
#include "fbxsdk/tests/scene_roundtrip_test_helpers.h"

using namespace fbxsdk;

namespace {
std::string Folder(const char* name) {
    const std::string dir = scene_test::TempPath(name);
    ::mkdir(dir.c_str(), 0755);
    return dir;
}
void Write(const std::string& path, const char* text) { std::ofstream(path) << text; }

const char* kFrench =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xliff version=\"1.2\"><file source-language=\"en\" target-language=\"FR\" original=\"sdk\"><body>"
    "<trans-unit id=\"A\"><source>Hello</source><target>Bonjour</target></trans-unit>"
    "<trans-unit><source>File not found</source><target xml:lang=\"fr\">Fichier introuvable</target></trans-unit>"
    "<trans-unit id=\"B\"><source>Bye</source><target xml:lang=\"de\">Tschuess</target></trans-unit>"
    "<trans-unit id=\"C\"><source>One</source><target>Un</target><target>Une</target></trans-unit>"
    "</body></file>"
    "<file source-language=\"EN-us\"><body><trans-unit id=\"D\"><source>x</source><target>skipped</target>"
    "</trans-unit></body></file>"
    "<file source-language=\"en\" target-language=\"es\"><body><trans-unit id=\"E\"><source>y</source>"
    "<target>otro</target></trans-unit></body></file>"
    "</xliff>\n";
}  // namespace

TEST(LanguageCatalog, DictionariesFromXliff) {
    const std::string dir = Folder("xliff_dict");
    Write(dir + "/fr.xlf", kFrench);
    auto fr = FbxLoadLanguageDictionary("fr", (dir + "/fr.xlf").c_str());
    ASSERT_NE(fr, nullptr);
    EXPECT_STREQ(fr->Lookup("A"), "Bonjour");
    // Keyed by the identifier: the source text misses.
    EXPECT_STREQ(fr->Lookup("Hello", "fallback"), "fallback");
    const char* key = "Hello";
    EXPECT_EQ(fr->Lookup(key), key);
    EXPECT_STREQ(fr->Lookup("File not found"), "Fichier introuvable");
    EXPECT_FALSE(fr->Contains("B"));       // a target of another language
    EXPECT_STREQ(fr->Lookup("C"), "Une");  // the last target wins
    EXPECT_FALSE(fr->Contains("D"));       // a file of another source language
    EXPECT_STREQ(fr->FindTranslation("A"), "Bonjour");
    EXPECT_EQ(fr->FindTranslation("Hello"), nullptr);
    EXPECT_EQ(fr->FindTranslation(nullptr), nullptr);
    EXPECT_FALSE(fr->Contains("E"));       // a file of another target language
    const char* empty = "";
    EXPECT_STREQ(fr->Lookup(empty, "fb"), "fb");
    EXPECT_EQ(fr->Lookup(empty), empty);
    EXPECT_EQ(fr->GetEntryCount(), 3);

    fr->ClearEntries();
    EXPECT_EQ(fr->GetEntryCount(), 0);
    EXPECT_STREQ(fr->Lookup("A"), "A");
    EXPECT_EQ(FbxLoadLanguageDictionary("fr", (dir + "/missing.xlf").c_str()), nullptr);
    Write(dir + "/broken.xlf", "<xliff><file source-language=\"en\">");
    EXPECT_EQ(FbxLoadLanguageDictionary("fr", (dir + "/broken.xlf").c_str()), nullptr);
    EXPECT_FALSE(FbxParseXliffFile(nullptr, (dir + "/fr.xlf").c_str()));
}

TEST(LanguageCatalog, ScansItsFolderAndLoadsOnFirstUse) {
    const std::string dir = Folder("xliff_catalog");
    Write(dir + "/FBXASSET-en.xlf",
          "<xliff><file source-language=\"en\"><body><trans-unit id=\"T\"><source>Take</source>"
          "<target>Take</target></trans-unit></body></file></xliff>");
    Write(dir + "/fbxasset-fr.xlf", kFrench);
    Write(dir + "/FBXASSET-de.XLF", kFrench);
    Write(dir + "/OTHER-it.xlf", kFrench);
    FbxLanguageCatalog catalog;
    catalog.SetFolder(dir.c_str());
    catalog.SetPrefix("FBXASSET");
    catalog.SetPrefix("");
    EXPECT_EQ(catalog.GetPrefix(), FbxString("FBXASSET"));
    EXPECT_EQ(catalog.BuildFilePath("fr"), FbxString((dir + "/FBXASSET-fr.xlf").c_str()));
    catalog.EnsureScanned();
    EXPECT_EQ(catalog.GetLanguages(), (std::set<std::string>{"en", "fr"}));
    FbxLanguageDictionary* english = catalog.GetDefaultDictionary();
    ASSERT_NE(english, nullptr);
    EXPECT_STREQ(english->GetLanguageCode(), "en");
    EXPECT_EQ(catalog.GetDictionary("EN"), english);
    EXPECT_EQ(catalog.GetDictionary(""), nullptr);
    EXPECT_EQ(catalog.GetDictionary("de"), nullptr);  // FBXASSET-de.XLF does not count
    catalog.Clear();
    EXPECT_TRUE(catalog.GetLanguages().empty());
    EXPECT_NE(catalog.GetDefaultDictionary(), nullptr);  // scanned again
}
