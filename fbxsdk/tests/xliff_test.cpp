// Translation tables from XLIFF files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "fbxsdk/utils/fbxxliff.h"

using namespace fbxsdk;

TEST(Xliff, DictionaryEntriesAndPool) {
    FbxXliffDictionary* d = FbxXliffDictionary::Create("fr");
    const char* a = d->Intern("Ouvrir");
    EXPECT_EQ(d->Intern("Ouvrir"), a);
    EXPECT_EQ(d->Intern(nullptr), nullptr);
    d->AddEntry("open", "Open", "Ouvrir");
    d->AddEntry("open", "Open", "Ouvrir le fichier");  // the later one wins
    d->AddEntry("", "Close", "Fermer");                // keyed by its source
    d->AddEntry("", "", "Rien");                       // neither: ignored
    d->AddEntry("x", "y", nullptr);                    // no target: ignored
    EXPECT_EQ(d->GetEntryCount(), 2);
    ASSERT_NE(d->Find("open"), nullptr);
    EXPECT_STREQ(d->Find("open")->mTarget, "Ouvrir le fichier");
    ASSERT_NE(d->Find("Close"), nullptr);
    EXPECT_EQ(d->Find("Close")->mId, nullptr);
    EXPECT_EQ(d->Find("x"), nullptr);
    d->Destroy();
}

TEST(Xliff, LoadingFiles) {
    const std::string path = testing::TempDir() + "fbxsdk-fr.xlf";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs(
        "<?xml version=\"1.0\"?>\n"
        "<xliff version=\"1.2\"><file source-language=\"en\" target-language=\"fr\"><body>\n"
        "<trans-unit id=\"open\"><source>Open</source><target xml:lang=\"fr\">Ouvrir</target></trans-unit>\n"
        "<trans-unit><source>Close</source><target>Fermer</target></trans-unit>\n"
        "<trans-unit id=\"save\"><source>Save</source><target xml:lang=\"de\">Speichern</target></trans-unit>\n"
        "</body></file></xliff>\n",
        f);
    std::fclose(f);
    FbxXliffManager* m = FbxXliffManager::Create();
    EXPECT_STREQ(m->GetExtension(), "xlf");
    FbxStatus status;
    ASSERT_TRUE(m->Load(path.c_str(), &status));
    EXPECT_STREQ(m->Translate("fr", "open"), "Ouvrir");
    EXPECT_STREQ(m->Translate("FR", "Close"), "Fermer");  // languages ignore case
    EXPECT_EQ(m->Translate("fr", "save"), nullptr);       // another language's target
    EXPECT_EQ(m->Translate("de", "open"), nullptr);
    EXPECT_EQ(m->FindOrAddLanguage("de"), nullptr);  // a new, empty slot
    EXPECT_FALSE(m->Load((testing::TempDir() + "missing.xlf").c_str(), &status));
    EXPECT_TRUE(status.Error());
    FbxXliffManager::Destroy(m);
    EXPECT_EQ(m, nullptr);
}
