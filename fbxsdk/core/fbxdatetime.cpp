#include "fbxsdk/core/fbxdatetime.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace fbxsdk {

namespace {

bool LeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int month, int year) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && LeapYear(year) ? 29 : days[month - 1];
}

// A component of a property value as an int; out-of-range or non-finite
// numbers become -1, which no field accepts.
int Component(double v) { return std::isfinite(v) && v >= -1.0 && v <= 1e6 ? (int)v : -1; }

}  // namespace

FbxDateTime::FbxDateTime(int day, int month, int year, int hour, int minute, int second, int millisecond)
    : mDay(day), mMonth(month), mYear(year), mHour(hour), mMinute(minute), mSecond(second), mMillisecond(millisecond) {}

bool FbxDateTime::IsValid() const {
    if (mYear < 1 || mYear > 9999) return false;
    if (mDay < 1 || mDay > DaysInMonth(mMonth, mYear)) return false;
    return mHour >= 0 && mHour <= 23 && mMinute >= 0 && mMinute <= 59 && mSecond >= 0 && mSecond <= 59 &&
           mMillisecond >= 0 && mMillisecond <= 999;
}

FbxString FbxDateTime::ToString() const {
    if (!IsValid()) return FbxString();
    return FbxFormat("%02d/%02d/%04d %02d:%02d:%02d.%03d", mDay, mMonth, mYear, mHour, mMinute, mSecond, mMillisecond);
}

bool FbxDateTime::FromString(const char* text) {
    if (!text) return false;
    int numbers[7];
    int found = 0;
    const char* p = text;
    while (*p && found < 7) {
        if (!std::isdigit((unsigned char)*p)) {
            p++;
            continue;
        }
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        numbers[found++] = v > 1000000 ? 1000000 : (int)v;
        p = end;
    }
    if (found < 7) return false;
    *this = FbxDateTime(numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5], numbers[6]);
    return true;
}

void FbxDateTime::ToComponents(double out[7]) const {
    const int values[7] = {mYear, mMonth, mDay, mHour, mMinute, mSecond, mMillisecond};
    for (int i = 0; i < 7; i++) out[i] = values[i];
}

FbxDateTime FbxDateTime::FromComponents(const double in[7]) {
    return FbxDateTime(Component(in[2]), Component(in[1]), Component(in[0]), Component(in[3]), Component(in[4]),
                       Component(in[5]), Component(in[6]));
}

}  // namespace fbxsdk
