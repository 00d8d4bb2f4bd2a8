#include "fbxsdk/scene/animation/fbxtimecode.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace fbxsdk {

namespace {
constexpr int64_t kHour = 508032000000LL, kMinute = 8467200000LL, kSecond = 141120000LL;
constexpr int64_t kLongHour = 508540032000LL, kLongMinute = 8475667200LL, kLongSecond = 141261120LL;

int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) q--;
    return q;
}

struct FieldMode {
    int mode;
    int64_t frame;
    bool long_seconds;
    int64_t per_hour, per_minute, per_second;  // fields
};
const FieldMode kFieldModes[] = {
    {6, 4704000, false, 216000, 3600, 60},  {9, 4708704, true, 216000, 3600, 60},
    {10, 5644800, false, 180000, 3000, 50}, {13, 5885880, true, 172800, 2880, 48},
    {17, 2354352, true, 432000, 7200, 120}, {18, 1177176, true, 864000, 14400, 240},
};
const FieldMode* FindFieldMode(int mode) {
    for (const FieldMode& f : kFieldModes)
        if (f.mode == mode) return &f;
    return nullptr;
}

std::atomic<int> g_timecode_definition{127};
}  // namespace

int64_t FbxTimeSplitGeneric(int64_t t, int64_t frame, FbxTimeCode& out) {
    out = FbxTimeCode();
    out.hours = FloorDiv(t, kHour);
    const int64_t r = t - out.hours * kHour;
    out.minutes = (int)(r / kMinute);
    out.seconds = (int)((r % kMinute) / kSecond);
    const int64_t s = r % kMinute % kSecond;
    if (frame <= 0) {
        out.residual = s;
        return s;
    }
    out.frames = (int)(s / frame);
    out.residual = s % frame;
    return out.residual;
}

int64_t FbxTimeSplitFrames24(int64_t t, FbxTimeCode& out) { return FbxTimeSplitGeneric(t, 5880000, out); }

bool FbxTimeSplitFields(int mode, int64_t t, FbxTimeCode& out) {
    const FieldMode* m = FindFieldMode(mode);
    if (!m) return false;
    out = FbxTimeCode();
    const int64_t hour = m->long_seconds ? kLongHour : kHour, minute = m->long_seconds ? kLongMinute : kMinute,
                  second = m->long_seconds ? kLongSecond : kSecond;
    out.hours = FloorDiv(t, hour);
    const int64_t r = t - out.hours * hour;
    out.minutes = (int)(r / minute);
    out.seconds = (int)((r % minute) / second);
    int64_t s = r % minute % second;
    out.frames = (int)(s / m->frame);
    s %= m->frame;
    out.field = (int)(s / (m->frame / 2));
    out.residual = s % (m->frame / 2);
    return true;
}

int64_t FbxTimeSplitNtscDrop(int64_t t, FbxTimeCode& out) {
    out = FbxTimeCode();
    out.hours = FloorDiv(t, 508031491968LL);
    const int64_t a = t - out.hours * 508031491968LL;
    const int64_t b = a % 84671915328LL;
    const int64_t d = b + ((b - 9417408LL) / 8466249792LL) * 9417408LL;
    out.minutes = (int)(d / kLongMinute + (a / 84671915328LL) * 10);
    out.seconds = (int)((d % kLongMinute) / kLongSecond);
    int64_t e = d % kLongMinute % kLongSecond;
    out.frames = (int)(e / 4708704);
    e %= 4708704;
    out.field = (int)(e / 2354352);
    out.residual = e % 2354352;
    return out.residual;
}

int64_t FbxTimeComposeGeneric(int64_t h, int m, int s, int f, int64_t frame) {
    return (h * 3600 + m * 60 + s) * kSecond + f * frame;
}

int64_t FbxTimeComposeFrames24(int64_t h, int m, int s, int f) {
    return (h * 86400 + m * 1440LL + s * 24LL + f) * 5880000LL;
}

int64_t FbxTimeComposeFields(int mode, int64_t h, int m, int s, int f, int g) {
    const FieldMode* fm = FindFieldMode(mode);
    if (!fm) return 0;
    return (h * fm->per_hour + m * fm->per_minute + s * fm->per_second + f * 2LL + g) * (fm->frame / 2);
}

int64_t FbxTimeComposeNtscDrop(int64_t h, int m, int s, int f, int g) {
    const int64_t blocks = h * 6 + m / 10;
    const int64_t first = (blocks * 35964 + g) * 2354352LL;
    int64_t inside;
    if (m % 10 == 0) {
        inside = f + s * 30LL;
    } else {
        int64_t f2 = s == 0 ? f - 2 : f;
        if (f2 < 0) f2 = 0;
        const int64_t k = s <= 1 ? 28LL * s : 30LL * s - 2;
        inside = f2 + 1800 + k + (m % 10) * 1798LL - 1798;
    }
    return first + inside * 4708704LL;
}

int64_t FbxTimeTicksPerFrame(int mode, double custom_rate) {
    switch (mode) {
    case 1: return 1176000;
    case 2: return 1411200;
    case 3: return 2352000;
    case 4: return 2822400;
    case 5: return 2940000;
    case 6: return 4704000;
    case 8:
    case 9: return 4708704;
    case 10: return 5644800;
    case 11: return 5880000;
    case 12: return 141120;
    case 13: return 5885880;
    case 14: return custom_rate > 0 ? (int64_t)std::llround((double)kSecond / custom_rate) : 0;
    case 15: return 1470000;
    case 16: return 1960000;
    case 17: return 2354352;
    case 18: return 1177176;
    default: return 0;
    }
}

FbxTimeCode FbxTimeGetTime(FbxTime time, FbxTime::EMode mode, double custom_rate) {
    if (mode == FbxTime::eDefaultMode) mode = FbxTime::GetGlobalTimeMode();
    FbxTimeCode out;
    const int m = (int)mode;
    if (m == 8)
        FbxTimeSplitNtscDrop(time.Get(), out);
    else if (!FbxTimeSplitFields(m, time.Get(), out))
        FbxTimeSplitGeneric(time.Get(), FbxTimeTicksPerFrame(m, custom_rate), out);
    return out;
}

FbxTime FbxTimeSetTime(int64_t h, int m, int s, int f, int field, FbxTime::EMode mode, double custom_rate) {
    if (mode == FbxTime::eDefaultMode) mode = FbxTime::GetGlobalTimeMode();
    const int md = (int)mode;
    if (md == 8) return FbxTime(FbxTimeComposeNtscDrop(h, m, s, f, field));
    if (FindFieldMode(md)) return FbxTime(FbxTimeComposeFields(md, h, m, s, f, field));
    if (md == 11) return FbxTime(FbxTimeComposeFrames24(h, m, s, f));
    return FbxTime(FbxTimeComposeGeneric(h, m, s, f, FbxTimeTicksPerFrame(md, custom_rate)));
}

void FbxTime::SetTime(int hours, int minutes, int seconds, int frames, int fields, EMode mode) {
    t_ = FbxTimeSetTime(hours, minutes, seconds, frames, fields, mode).Get();
}

bool FbxTime::GetTime(int& hours, int& minutes, int& seconds, int& frames, int& fields, int& residual,
                      EMode mode) const {
    const EMode m = mode == eDefaultMode ? GetGlobalTimeMode() : mode;
    if (m == eDefaultMode || m == eFrames30Drop || m >= eModesCount) return false;
    const FbxTimeCode code = FbxTimeGetTime(*this, m);
    hours = int(code.hours);
    minutes = code.minutes;
    seconds = code.seconds;
    frames = code.frames;
    fields = code.field;
    residual = int(code.residual);
    return true;
}

char* FbxTime::GetTimeString(char* text, size_t size, unsigned short info, EMode mode, EProtocol protocol) const {
    if (!text || size == 0) return text;
    if (protocol == eDefaultProtocol) protocol = GetGlobalTimeProtocol();
    int part[5] = {0, 0, 0, 0, 0}, residual = 0;
    if (protocol == eSMPTE && GetTime(part[0], part[1], part[2], part[3], part[4], residual, mode)) {
        const int n = info < 1 ? 1 : info > 5 ? 5 : info;
        size_t at = 0;
        for (int i = 0; i < n && at < size; i++)
            at += (size_t)std::snprintf(text + at, size - at, i ? ":%02d" : "%d", part[i]);
        return text;
    }
    std::snprintf(text, size, "%lld", (long long)GetFrameCount(mode));
    return text;
}

int64_t FbxTimeFromLegacyTicks(int64_t t) {
    if (t == 0 || t == FbxTime::kInfinite || t == -FbxTime::kInfinite) return t;
    constexpr int64_t kLHour = 166270168800000LL, kLMinute = 2771169480000LL, kLSecond = 46186158000LL;
    const int64_t hours = FloorDiv(t, kLHour);
    const int64_t a = t - hours * kLHour;
    const int64_t minutes = a / kLMinute;
    const int64_t seconds = (a % kLMinute) / kLSecond;
    const int64_t rest = a % kLMinute % kLSecond;
    return (hours * 3600 + minutes * 60 + seconds) * kSecond + (rest + 164) * 141120 / 46186158;
}

int64_t FbxTimeToLegacyTicks(int64_t t) {
    if (t == 0 || t == FbxTime::kInfinite || t == -FbxTime::kInfinite) return t;
    const bool negative = t < 0;
    const int64_t a = negative ? -t : t;
    const int64_t hours = a / kHour;
    const int64_t r = a - hours * kHour;
    const int32_t total = (int32_t)(hours * 3600 + r / kMinute * 60 + (r % kMinute) / kSecond);
    const int64_t result = (r % kMinute % kSecond) * 46186158 / 141120 + (int64_t)total * 46186158000LL;
    return negative ? -result : result;
}

int FbxGetTimecodeDefinition() { return g_timecode_definition.load(); }
void FbxSetTimecodeDefinition(int value) { g_timecode_definition.store(value == 0 ? 0 : 127); }

}  // namespace fbxsdk
