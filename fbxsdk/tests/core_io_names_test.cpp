// The names the writers give time modes, data types and dates in files, and
// that the readers take back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

TEST(TimeModeNames, EveryModeHasItsOwnNameAndReadsBackAsItself) {
    const struct {
        FbxTime::EMode mode;
        const char* name;
        const char* own_name;  // the mode's name, also understood
    } cases[] = {
        {FbxTime::eDefaultMode, "Default", "Default"},
        {FbxTime::eFrames120, "120", "Frames120"},
        {FbxTime::eFrames100, "100", "Frames100"},
        {FbxTime::eFrames60, "60", "Frames60"},
        {FbxTime::eFrames50, "50", "Frames50"},
        {FbxTime::eFrames48, "48", "Frames48"},
        {FbxTime::eFrames30, "30", "Frames30"},
        {FbxTime::eFrames30Drop, "30 drop", "Frames30_DROP"},
        {FbxTime::eNTSCDropFrame, "29.97", "NTSC_DropFrame"},
        {FbxTime::eNTSCFullFrame, "29.97 full", "NTSC_FullFrame"},
        {FbxTime::ePAL, "25", "PAL"},
        {FbxTime::eFrames24, "24", "Frames24"},
        {FbxTime::eFrames1000, "1000", "Frames1000"},
        {FbxTime::eFilmFullFrame, "23.976", "Film_FullFrame"},
        {FbxTime::eCustom, "Custom", "Custom"},
        {FbxTime::eFrames96, "96", "Frames96"},
        {FbxTime::eFrames72, "72", "Frames72"},
        {FbxTime::eFrames59dot94, "59.94", "Frames5994"},
        {FbxTime::eFrames119dot88, "119.88", "Frames11988"},
    };
    ASSERT_EQ(sizeof cases / sizeof cases[0], (size_t)FbxTime::eModesCount);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(FbxGetTimeModeName(c.mode), c.name);
        EXPECT_EQ(FbxTime::ConvertFrameRateToTimeMode(c.name), c.mode);
        EXPECT_EQ(FbxTime::ConvertFrameRateToTimeMode(c.own_name), c.mode);
    }
    EXPECT_STREQ(FbxGetTimeModeName(FbxTime::eModesCount), "");
    EXPECT_STREQ(FbxGetTimeModeName((FbxTime::EMode)-1), "");
}

TEST(TimeModeNames, OtherTextsAreCustomRates) {
    const struct {
        const char* text;
        double rate;
    } cases[] = {{"12.5", 12.5}, {"25.0", 25.0}, {"pal", 30.0}, {"-4", 30.0}, {"", 30.0}, {"0", 30.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double rate = -1.0;
        EXPECT_EQ(FbxTime::ConvertFrameRateToTimeMode(c.text, &rate), FbxTime::eCustom);
        EXPECT_DOUBLE_EQ(rate, c.rate);
    }
    EXPECT_EQ(FbxTime::ConvertFrameRateToTimeMode(nullptr), FbxTime::eCustom);
}

// Every mode comes back as itself from the FBX 5 and FBX 6 layouts, the
// drop-frame and full-frame modes of one rate included; a custom mode keeps
// its rate.
TEST(TimeModeNames, FilesGiveEveryModeBack) {
    for (bool six : {false, true}) {
        for (int mode = FbxTime::eFrames120; mode < FbxTime::eModesCount; mode++) {
            SCOPED_TRACE(std::to_string(six) + " " + FbxGetTimeModeName((FbxTime::EMode)mode));
            fbx_file_test::Manager m;
            FbxScene* scene = FbxScene::Create(m.m, "timed");
            scene->GetGlobalSettings().SetTimeMode((FbxTime::EMode)mode);
            if (mode == FbxTime::eCustom) scene->GetGlobalSettings().SetCustomFrameRate(12.5);
            const std::string path = testing::TempDir() + "/time_mode.fbx";
            FbxStatus status;
            bool written = false;
            if (six) {
                FbxWriterFbx6 writer(*m.m, nullptr, FbxWriterFbx7::eASCII, 0, status);
                written = writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose();
            } else {
                FbxWriterFbx5 writer(*m.m, nullptr, 0, status, 0);
                written = writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose();
            }
            ASSERT_TRUE(written) << status.GetErrorString();
            std::string error;
            FbxScene* back = fbx_file_test::ReadScene(m.m, path, &error);
            ASSERT_NE(back, nullptr) << error;
            EXPECT_EQ(back->GetGlobalSettings().GetTimeMode(), mode);
            if (mode == FbxTime::eCustom) {
                EXPECT_EQ(back->GetGlobalSettings().GetCustomFrameRate(), 12.5);
                // FBX 6 names the mode (its settings object holds the rate);
                // FBX 5 has only this field for the rate.
                EXPECT_NE(fbx_file_test::FileText(path).find(six ? "FrameRate: \"Custom\"" : "FrameRate: \"12.5\""),
                          std::string::npos);
            }
        }
    }
}

// Every row of the table by its registered name, then types of no row by
// the first row of their value type.
TEST(DataTypeIONames, TableRowsThenFirstRowOfTheValueType) {
    // Rows whose IO name is the type's own name.
    const char* const same[] = {"Byte",
                                "UByte",
                                "Short",
                                "UShort",
                                "UInteger",
                                "LongLong",
                                "ULongLong",
                                "HalfFloat",
                                "Action",
                                "ReferenceProperty",
                                "KString",
                                "object",
                                "event",
                                "stringlist",
                                "charptr",
                                "Blob",
                                "Compound",
                                "Distance",
                                "Presets",
                                "Statistics",
                                "Units",
                                "Warning",
                                "DateTime",
                                "Web",
                                "TextLine",
                                "Alias",
                                "Visibility Inheritance"};
    for (const char* name : same) {
        SCOPED_TRACE(name);
        const FbxDataType type = FbxGetDataTypeFromName(name);
        ASSERT_TRUE(type.Valid());
        EXPECT_STREQ(type.GetIOName(), name);
    }
    // The rows that rename their type, and built-in types of no row, which
    // take the first row of their value type: "type>IO name".
    const char* const renamed[] = {
        "Bool>bool",          "Integer>int", "Color>ColorRGB",   "ColorAndAlpha>ColorRGBA",  "Time>KTime",
        "TimeCode>KTimeCode", "Enum>enum",   "Number>double",    "Vector2>Vector2D",         "Vector>Vector3D",
        "Vector4>Vector4D",   "Float>float", "Matrix>matrix4x4", "Lcl Translation>ColorRGB", "Translation>ColorRGB",
        "Url>KString"};
    for (const std::string pair : renamed) {
        SCOPED_TRACE(pair);
        const size_t cut = pair.find('>');
        const FbxDataType type = FbxGetDataTypeFromName(pair.substr(0, cut).c_str());
        ASSERT_TRUE(type.Valid());
        EXPECT_EQ(type.GetIOName(), pair.substr(cut + 1));
        // The name a file gives the type reads back as a type of its values,
        // the type itself where no type has that name of its own.
        const FbxDataType back = FbxGetDataTypeFromName(pair.substr(cut + 1).c_str());
        ASSERT_TRUE(back.Valid());
        EXPECT_EQ(back.GetType(), type.GetType());
    }
    for (const char* older : {"Vector2D", "Vector4D", "ColorRGBA", "KTimeCode", "matrix4x4"})
        EXPECT_STRNE(FbxGetDataTypeFromName(older).GetName(), "") << older;
    EXPECT_EQ(FbxGetDataTypeFromName("Vector2D"), FbxGetDataTypeFromName("Vector2"));
    EXPECT_EQ(FbxGetDataTypeFromName("matrix4x4"), FbxGetDataTypeFromName("Matrix"));
    EXPECT_STREQ(FbxDataType().GetIOName(), "unknown");
    EXPECT_STREQ(FbxDataType::Create("IoNamesUserMatrix", eFbxDouble4x4).GetIOName(), "matrix4x4");
    EXPECT_STREQ(FbxDataType::Create("IoNamesUserNothing", eFbxUndefined).GetIOName(), "event");
    EXPECT_STREQ(FbxDataType::Create("IoNamesUserFlag", eFbxBool).GetIOName(), "Action");
    EXPECT_STREQ(FbxDataType::Create("IoNamesUserOdd", (EFbxType)24).GetIOName(), "unknown");
}

TEST(DateTimeText, FieldsArePaddedAndInvalidDatesGiveNothing) {
    const struct {
        FbxDateTime date;
        const char* text;
    } cases[] = {
        {FbxDateTime(1, 2, 2003, 4, 5, 6, 7), "01/02/2003 04:05:06.007"},
        {FbxDateTime(31, 12, 1999, 23, 59, 59, 999), "31/12/1999 23:59:59.999"},
        {FbxDateTime(29, 2, 2024, 0, 0, 0, 0), "29/02/2024 00:00:00.000"},
        {FbxDateTime(9, 9, 9, 9, 9, 9, 90), "09/09/0009 09:09:09.090"},
        {FbxDateTime(), ""},                           // all zero: not a date
        {FbxDateTime(29, 2, 2023, 0, 0, 0, 0), ""},    // no leap day
        {FbxDateTime(29, 2, 1900, 0, 0, 0, 0), ""},    // century, not a leap year
        {FbxDateTime(31, 4, 2020, 0, 0, 0, 0), ""},    // April has 30 days
        {FbxDateTime(1, 13, 2020, 0, 0, 0, 0), ""},    // month
        {FbxDateTime(1, 1, 2020, 24, 0, 0, 0), ""},    // hour
        {FbxDateTime(1, 1, 2020, 0, 60, 0, 0), ""},    // minute
        {FbxDateTime(1, 1, 2020, 0, 0, 60, 0), ""},    // second
        {FbxDateTime(1, 1, 2020, 0, 0, 0, 1000), ""},  // millisecond
        {FbxDateTime(1, 1, 2020, -1, 0, 0, 0), ""},    // negative field
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(c.date.ToString().Buffer(), c.text);
        FbxDateTime back;
        EXPECT_EQ(back.FromString(c.date.ToString().Buffer()), *c.text != 0);
        if (*c.text) {
            EXPECT_EQ(back, c.date);
        }
    }
}

TEST(DateTimeText, ParsingNeedsSevenNumbers) {
    FbxDateTime date(1, 2, 2003, 4, 5, 6, 7);
    EXPECT_FALSE(date.FromString("01/02/2003 04:05:06"));
    EXPECT_FALSE(date.FromString(""));
    EXPECT_FALSE(date.FromString(nullptr));
    EXPECT_EQ(date, FbxDateTime(1, 2, 2003, 4, 5, 6, 7));  // unchanged
    ASSERT_TRUE(date.FromString("5-6-2010 7h8m9s10"));
    EXPECT_EQ(date, FbxDateTime(5, 6, 2010, 7, 8, 9, 10));
}

// A date-time property converts to and from its text form, so that files
// that store the text give the date back.
TEST(DateTimeText, PropertyValueConvertsThroughItsText) {
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "s");
    FbxProperty p = FbxProperty::Create(scene, FbxGetDataTypeFromName("DateTime"), "When");
    ASSERT_TRUE(p.IsValid());
    EXPECT_STREQ(p.Get<FbxString>().Buffer(), "");  // zero date
    p.Set(FbxString("03/04/2005 06:07:08.009"));
    EXPECT_STREQ(p.Get<FbxString>().Buffer(), "03/04/2005 06:07:08.009");
    p.Set(FbxString("not a date"));
    EXPECT_STREQ(p.Get<FbxString>().Buffer(), "03/04/2005 06:07:08.009");
    manager->Destroy();
}

namespace {

// Writes the scene as an FBX 6 or FBX 7 text file.
bool WriteAscii(FbxManager* manager, FbxScene* scene, const std::string& path, bool six, std::string& error) {
    FbxStatus status;
    std::unique_ptr<FbxWriter> writer;
    if (six)
        writer = std::make_unique<FbxWriterFbx6>(*manager, nullptr, FbxWriterFbx7::eASCII, 0, status);
    else
        writer = std::make_unique<FbxWriterFbx7>(*manager, nullptr, FbxWriterFbx7::eASCII, 0, status);
    const bool ok = writer->FileCreate(path.c_str()) && writer->Write(scene) && writer->FileClose();
    error = status.GetErrorString();
    return ok;
}

}  // namespace

// The scene information's dates go out as their text and come back, in the
// FBX 7 and the FBX 6 layouts.
TEST(DateTimeText, SceneInformationDatesReadBack) {
    for (bool six : {false, true}) {
        SCOPED_TRACE(six);
        fbx_file_test::Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "dated");
        FbxDocumentInfo* info = FbxDocumentInfo::Create(m.m, "info");
        scene->SetDocumentInfo(info);
        info->Original_DateTime_GMT.Set(FbxString("07/08/2021 09:10:11.012"));
        ASSERT_STREQ(info->Original_DateTime_GMT.Get<FbxString>().Buffer(), "07/08/2021 09:10:11.012");
        const std::string path = testing::TempDir() + "/dated.fbx";
        std::string written;
        ASSERT_TRUE(WriteAscii(m.m, scene, path, six, written)) << written;
        std::string error;
        FbxScene* back = fbx_file_test::ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        ASSERT_NE(back->GetDocumentInfo(), nullptr);
        EXPECT_STREQ(back->GetDocumentInfo()->Original_DateTime_GMT.Get<FbxString>().Buffer(),
                     "07/08/2021 09:10:11.012");
        // An unset date stays unset.
        EXPECT_STREQ(back->GetDocumentInfo()->LastSaved_DateTime_GMT.Get<FbxString>().Buffer(), "");
    }
}

// A user property of two numbers goes out under the type name "Vector2D"
// and comes back as the same type with both numbers, in the FBX 7 and the
// FBX 6 layouts.
TEST(DataTypeNames, ATwoNumberUserPropertyReadsBackAsItself) {
    for (bool six : {false, true}) {
        SCOPED_TRACE(six);
        fbx_file_test::Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        FbxNode* node = FbxNode::Create(scene, "Holder");
        scene->GetRootNode()->AddChild(node);
        FbxProperty p = FbxProperty::Create(node, FbxGetDataTypeFromName("Vector2"), "Offset");
        p.ModifyFlag(FbxPropertyFlags::eUserDefined, true);
        p.Set(FbxDouble3(1.5, -2.25, 0));
        const std::string path = testing::TempDir() + "/vector2_user.fbx";
        std::string written;
        ASSERT_TRUE(WriteAscii(m.m, scene, path, six, written)) << written;
        EXPECT_NE(fbx_file_test::FileText(path).find("\"Offset\", \"Vector2D\""), std::string::npos);
        std::string error;
        FbxScene* back = fbx_file_test::ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        FbxNode* holder = back->FindNodeByName("Holder");
        ASSERT_NE(holder, nullptr);
        FbxProperty read = holder->FindProperty("Offset");
        ASSERT_TRUE(read.IsValid());
        EXPECT_EQ(read.GetPropertyDataType(), FbxGetDataTypeFromName("Vector2"));
        const FbxDouble3 v = read.Get<FbxDouble3>();
        EXPECT_EQ(v[0], 1.5);
        EXPECT_EQ(v[1], -2.25);
    }
}
