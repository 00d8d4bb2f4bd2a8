#include "fbxsdk/fileio/dxf/fbxdxfcolor.h"

#include "fbxsdk/fileio/fbxformatplugin.h"

namespace fbxsdk {

void DxfColorFromIndex(int index, double colour[3]) {
    static const double fixed[9][3] = {{1, 0, 0},
                                       {1, 1, 0},
                                       {0, 1, 0},
                                       {0, 1, 1},
                                       {0, 0, 1},
                                       {1, 0, 1},
                                       {1, 1, 1},
                                       {0.502, 0.502, 0.502},
                                       {0.753, 0.753, 0.753}};
    if (index >= 1 && index <= 9) {
        for (int i = 0; i < 3; i++) colour[i] = fixed[index - 1][i];
        return;
    }
    if (index >= 10 && index <= 249) {
        static const int A[8] = {4, 4, 4, 4, 4, 3, 2, 1}, C[8] = {0, 1, 2, 3, 4, 4, 4, 4},
                         B[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        static const double brightness[5] = {1.0, 0.65, 0.5, 0.3, 0.15};
        int levels[3];
        if (index < 90) {
            const int j = (index - 10) / 10;
            levels[0] = A[j], levels[1] = C[j], levels[2] = B[j];
        } else if (index < 170) {
            const int j = (index - 90) / 10;
            levels[0] = B[j], levels[1] = A[j], levels[2] = C[j];
        } else {
            const int j = (index - 170) / 10;
            levels[0] = C[j], levels[1] = B[j], levels[2] = A[j];
        }
        const double k = brightness[(index % 10) / 2];
        for (int i = 0; i < 3; i++) {
            const double v = levels[i];
            colour[i] = (index % 2 == 0 ? v * 0.25 : v * 0.25 + (4 - v) * 0.125) * k;
        }
        return;
    }
    if (index >= 250 && index <= 255)
        for (int i = 0; i < 3; i++) colour[i] = (index % 10) * 0.134 + 0.33;
}

int DxfIndexFromColor(const double colour[3]) {
    const double r = colour[0], g = colour[1], b = colour[2];
    static const double primaries[7][3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}};
    for (int i = 0; i < 7; i++)
        if (r == primaries[i][0] && g == primaries[i][1] && b == primaries[i][2]) return i + 1;
    if (r == 0.502 && g == 0.502 && b == 0.502) return 8;
    if (r == 0.753 && g == 0.753 && b == 0.753) return 9;
    if (r == 0 && g == 0 && b == 0) return 250;
    // Channels 0 red, 1 green, 2 blue.
    int max_channel, mid_channel, min_channel;
    if (r >= g && r >= b) {
        max_channel = 0;
        mid_channel = g >= b ? 1 : 2;
    } else if (g >= r && g >= b) {
        max_channel = 1;
        mid_channel = r >= b ? 0 : 2;
    } else {
        max_channel = 2;
        mid_channel = r >= g ? 0 : 1;
    }
    min_channel = 3 - max_channel - mid_channel;
    const double max = colour[max_channel], mid = colour[mid_channel], min = colour[min_channel];
    const double pmin = min / max, pmid = mid / max;
    if (pmin > 0.8) {
        const double avg = (r + g + b) / 3;
        return avg < 0.4 ? 250 : avg < 0.53 ? 251 : avg < 0.66 ? 252 : avg < 0.8 ? 253 : avg < 0.93 ? 254 : 255;
    }
    auto t = [&](int k) { return (1 - pmin) * k * 0.125 + pmin; };
    // The six (maximum, middle) cases: RG, RB, GR, GB, BR, BG.
    auto pick = [&](const int(&by_case)[6]) {
        const int c = max_channel == 0   ? (mid_channel == 1 ? 0 : 1)
                      : max_channel == 1 ? (mid_channel == 0 ? 2 : 3)
                                         : (mid_channel == 0 ? 4 : 5);
        return by_case[c];
    };
    int h;
    if (pmid > t(7)) {
        h = min_channel == 2 ? 50 : min_channel == 0 ? 130 : 210;
    } else if (pmid > t(5)) {
        h = pick({40, 220, 60, 120, 200, 140});
    } else if (pmid > t(3)) {
        h = pick({30, 230, 70, 110, 190, 150});
    } else if (pmid > t(1)) {
        h = pick({20, 240, 80, 100, 180, 160});
    } else {
        h = max_channel == 0 ? 10 : max_channel == 1 ? 90 : 170;
    }
    h += max > 0.85 ? 0 : max > 0.6 ? 2 : max > 0.4 ? 4 : max > 0.2 ? 6 : 8;
    if (pmin > 0.2) h += 1;
    return h;
}

void* DxfPluginInfo(int request, int) {
    static FbxFormatPlugin format = {{"dxf", nullptr}, {"AutoCAD DXF (*.dxf)", nullptr}, {"AC1008", nullptr}};
    return FbxFormatPluginInfo(format, request);
}

}  // namespace fbxsdk
