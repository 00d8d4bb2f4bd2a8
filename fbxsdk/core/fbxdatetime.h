#pragma once
// A calendar date and time of day, as document information and date-time
// properties hold it. Files store it as text, "DD/MM/YYYY hh:mm:ss.mmm"
// (day, month, year, hour, minute, second, millisecond); a property value
// holds the seven numbers in the order year, month, day, hour, minute,
// second, millisecond.
#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

class FbxDateTime {
public:
    FbxDateTime() = default;
    FbxDateTime(int day, int month, int year, int hour, int minute, int second, int millisecond = 0);

    // A real date of the Gregorian calendar (year 1 to 9999) and a time of
    // day (hour 0-23, minute and second 0-59, millisecond 0-999).
    bool IsValid() const;
    void Clear() { *this = FbxDateTime(); }

    // The text form; "" when the date-time is not valid.
    FbxString ToString() const;
    // Reads the text form; false (the value unchanged) when fewer than
    // seven numbers are found. Numbers are separated by any non-digit.
    bool FromString(const char* text);

    // The seven numbers of a property value, and back.
    void ToComponents(double out[7]) const;
    static FbxDateTime FromComponents(const double in[7]);

    int mDay = 0, mMonth = 0, mYear = 0, mHour = 0, mMinute = 0, mSecond = 0, mMillisecond = 0;

    friend bool operator==(const FbxDateTime& a, const FbxDateTime& b) {
        return a.mDay == b.mDay && a.mMonth == b.mMonth && a.mYear == b.mYear && a.mHour == b.mHour &&
               a.mMinute == b.mMinute && a.mSecond == b.mSecond && a.mMillisecond == b.mMillisecond;
    }
};

}  // namespace fbxsdk
