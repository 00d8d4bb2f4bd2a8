// Asset libraries: the system mark, the localisation prefix, translations
// from the "xlf" files found next to the library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/shading/shading_test_helpers.h"

using namespace fbxsdk;

namespace {
const char* kXliff = R"(<?xml version="1.0" encoding="UTF-8"?>
<xliff version="1.2">
  <file source-language="en" target-language="en" datatype="plaintext" original="assets">
    <body>
      <trans-unit id="greeting"><source>Hello</source><target>Hello &amp; welcome</target></trans-unit>
      <trans-unit id="untranslated"><source>Only source</source></trans-unit>
    </body>
  </file>
</xliff>
)";
}  // namespace

TEST(Library, DefaultsAndClass) {
    TestManager M;
    FbxLibrary* lib = FbxLibrary::Create(M.m, "lib");
    ASSERT_NE(lib, nullptr);
    EXPECT_TRUE(lib->Is<FbxDocument>());
    EXPECT_FALSE(lib->IsSystemLibrary());
    EXPECT_STREQ(lib->GetLocalizationBaseNamePrefix().Buffer(), "FBXASSET");
    lib->GetDocumentInfo()->FindProperty("SystemLibrary").Set(true);
    EXPECT_TRUE(lib->IsSystemLibrary());
    // No translation files: the default, else the id.
    EXPECT_STREQ(lib->Localize("id", "fallback"), "fallback");
    EXPECT_STREQ(lib->Localize("id"), "id");
}

TEST(Library, TranslatesFromTheFilesNextToIt) {
    // The files are named by the prefix as it stands, a '-' and the language.
    const struct {
        const char* prefix;
        const char* file;
    } cases[] = {{"MyLib", "assets/MyLib-en.xlf"}, {"MyLib-", "assets/MyLib--en.xlf"}};
    for (const auto& c : cases) {
        ScratchFolder dir;
        dir.Write(c.file, kXliff);
        TestManager M;
        FbxLibrary* lib = FbxLibrary::Create(M.m, "lib");
        lib->GetDocumentInfo()->FindProperty("DocumentUrl").Set(FbxString((dir / "assets/lib.fbx").c_str()));
        lib->GetDocumentInfo()->FindProperty("LocalizationPrefix").Set(FbxString(c.prefix));
        EXPECT_STREQ(lib->Localize("greeting", "fallback"), "Hello & welcome") << c.prefix;
        // A unit without a target is no translation: the id comes back.
        EXPECT_STREQ(lib->Localize("untranslated"), "untranslated") << c.prefix;
        EXPECT_STREQ(lib->Localize("untranslated", "fallback"), "fallback") << c.prefix;
        EXPECT_STREQ(lib->Localize("unknown", "fallback"), "fallback") << c.prefix;
        FbxLocalizationStore* store = lib->GetLocalizationManager();
        EXPECT_STREQ(store->GetPrefix(), c.prefix);
        EXPECT_STREQ(store->GetFolder(), (dir / "assets").c_str()) << c.prefix;
        // Every object of the manager finds the library's translations.
        FbxObject* other = FbxObject::Create(M.m, "other");
        EXPECT_STREQ(other->Localize("greeting", "fallback"), "Hello & welcome") << c.prefix;
        // Gone with the library.
        EXPECT_EQ(FbxLocalizationStore::GetRegisteredCount(M.m), 1);
        lib->Destroy();
        EXPECT_EQ(FbxLocalizationStore::GetRegisteredCount(M.m), 0);
        EXPECT_STREQ(other->Localize("greeting", "fallback"), "fallback");
    }
}

TEST(Library, APrefixEndingInADashNamesFilesWithTwo) {
    ScratchFolder dir;
    dir.Write("assets/MyLib-en.xlf", kXliff);
    TestManager M;
    FbxLibrary* lib = FbxLibrary::Create(M.m, "lib");
    lib->GetDocumentInfo()->FindProperty("DocumentUrl").Set(FbxString((dir / "assets/lib.fbx").c_str()));
    lib->GetDocumentInfo()->FindProperty("LocalizationPrefix").Set(FbxString("MyLib-"));
    EXPECT_STREQ(lib->Localize("greeting", "fallback"), "fallback");
    // The folder is found by the prefix with no second dash: that file lies there.
    EXPECT_STREQ(lib->GetLocalizationManager()->GetFolder(), (dir / "assets").c_str());
}

TEST(Library, TranslatesFromTheEnglishFileWhateverTheLocale) {
    const char* kGerman = R"(<xliff><file source-language="en" target-language="de"><body>
      <trans-unit id="greeting"><source>Hello</source><target>Hallo</target></trans-unit>
      <trans-unit id="farewell"><source>Bye</source><target>Tschuess</target></trans-unit>
    </body></file></xliff>)";
    const char* saved = std::getenv("LC_ALL");
    const std::string kept = saved ? saved : "";
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    ScratchFolder dir;
    dir.Write("MyLib-en.xlf", kXliff);
    dir.Write("MyLib-de.xlf", kGerman);
    TestManager M;
    FbxLibrary* lib = FbxLibrary::Create(M.m, "lib");
    lib->GetDocumentInfo()->FindProperty("DocumentUrl").Set(FbxString((dir / "lib.fbx").c_str()));
    lib->GetDocumentInfo()->FindProperty("LocalizationPrefix").Set(FbxString("MyLib"));
    EXPECT_STREQ(lib->Localize("greeting"), "Hello & welcome");
    // Only the German file knows it: not a translation of the library.
    EXPECT_STREQ(lib->Localize("farewell", "fallback"), "fallback");
    EXPECT_STREQ(lib->GetLocalizationManager()->GetLanguage(), "en");
    if (saved)
        ::setenv("LC_ALL", kept.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
}

TEST(Library, XliffParsing) {
    FbxLanguageDictionary d("en");
    EXPECT_TRUE(FbxLocalizationStore::ParseXliff(kXliff, std::strlen(kXliff), d));
    // The unit without a target adds nothing.
    EXPECT_EQ(d.GetEntryCount(), 1);
    EXPECT_FALSE(d.Contains("untranslated"));
    EXPECT_STREQ(d.Lookup("greeting"), "Hello & welcome");
    // Broken XML, nothing: refused, nothing read.
    FbxLanguageDictionary e("en");
    EXPECT_FALSE(FbxLocalizationStore::ParseXliff("<xliff><trans-unit", 18, e));
    EXPECT_FALSE(FbxLocalizationStore::ParseXliff("", 0, e));
    EXPECT_EQ(e.GetEntryCount(), 0);
    // Any root element is walked: its units count as in an "xliff" one.
    const char* html = "<html><trans-unit id='a'><target>b</target></trans-unit></html>";
    EXPECT_TRUE(FbxLocalizationStore::ParseXliff(html, std::strlen(html), e));
    EXPECT_STREQ(e.Lookup("a"), "b");
}
