#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/half.h"
#include "color_gradient/color_gradient.h"
#include "kse/kse.h"

using color_gradient::Color;
using color_gradient::Color_Gradient;
using color_gradient::Color_Space;
using color_gradient::Key;

namespace {

Color_Gradient make(Color_Space space, std::vector<Key> keys) {
    Color_Gradient g;
    g.color_space = space;
    g.keys.assign(keys.begin(), keys.end());
    return g;
}

const Color BLACK{0, 0, 0, 1};
const Color WHITE{1, 1, 1, 1};

// Hue, saturation and value to RGB, the textbook sector formula.
Color hsv(double h, double s, double v) {
    h = (h - std::floor(h)) * 6;
    int i = int(std::floor(h)) % 6;
    double f = h - std::floor(h);
    double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
    case 0: return {v, t, p, 1};
    case 1: return {q, v, p, 1};
    case 2: return {p, v, t, 1};
    case 3: return {p, q, v, 1};
    case 4: return {t, p, v, 1};
    default: return {v, p, q, 1};
    }
}

void expect_color(const Color& got, const Color& expected, double tolerance, const std::string& what) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], expected[i], tolerance) << what << " channel " << i;
}

}  // namespace

TEST(GradientSample, BlackToWhiteInEverySpace) {
    const double rgb = std::pow(0.5, 1 / 2.2);
    const double oklab = std::pow(0.125, 1 / 2.2);   // L halfway: linear 0.5³
    struct Case {
        Color_Space space;
        double grey;
        double tolerance;
    };
    const Case cases[] = {
        {Color_Space::sRGB, 0.5, 1e-12},  {Color_Space::RGB, rgb, 1e-12},      {Color_Space::HSV, 0.5, 1e-12},
        {Color_Space::Constant, 0, 0},    {Color_Space::OKLab, oklab, 1e-4},
    };
    for (const Case& c : cases) {
        Color_Gradient g = make(c.space, {{BLACK, 0}, {WHITE, 1}});
        expect_color(color_gradient::sample_color(g, 0.5), {c.grey, c.grey, c.grey, 1}, c.tolerance,
                     "space " + std::to_string(int(c.space)));
        // Outside the keys: the end keys' colours exactly.
        EXPECT_EQ(color_gradient::sample_color(g, -0.5), BLACK);
        EXPECT_EQ(color_gradient::sample_color(g, 1.5), WHITE);
    }
    EXPECT_NEAR(rgb, 0.7297, 1e-4);
    Color_Gradient bad = make(static_cast<Color_Space>(7), {{BLACK, 0}, {WHITE, 1}});
    EXPECT_EQ(color_gradient::sample_color(bad, 0.5), (Color{0, 0, 0, 0}));
}

TEST(GradientSample, Blends) {
    struct Case {
        const char* name;
        Color_Space space;
        Color a, b;
        double f;
        Color expected;
        double tolerance;
    };
    const Case cases[] = {
        {"sRGB alpha", Color_Space::sRGB, {1, 0, 0, 0}, {0, 1, 0, 1}, 0.25, {0.75, 0.25, 0, 0.25}, 1e-12},
        {"RGB alpha in gamma 2.2", Color_Space::RGB, {0.2, 0.4, 0.6, 0.0}, {0.8, 0.1, 0.3, 1.0}, 0.3,
         {std::pow(0.7 * std::pow(0.2, 2.2) + 0.3 * std::pow(0.8, 2.2), 1 / 2.2),
          std::pow(0.7 * std::pow(0.4, 2.2) + 0.3 * std::pow(0.1, 2.2), 1 / 2.2),
          std::pow(0.7 * std::pow(0.6, 2.2) + 0.3 * std::pow(0.3, 2.2), 1 / 2.2), std::pow(0.3, 1 / 2.2)},
         1e-12},
        // Hue 0.9 to 0.1 goes through red, not through cyan.
        {"HSV across red", Color_Space::HSV, hsv(0.9, 1, 1), hsv(0.1, 1, 1), 0.5, {1, 0, 0, 1}, 1e-12},
        {"HSV across red, quarter", Color_Space::HSV, hsv(0.9, 1, 1), hsv(0.1, 1, 1), 0.25, hsv(0.95, 1, 1), 1e-12},
        {"HSV plain", Color_Space::HSV, hsv(0.1, 0.5, 0.8), hsv(0.3, 1, 0.4), 0.5, hsv(0.2, 0.75, 0.6), 1e-12},
        {"HSV greys", Color_Space::HSV, {0.2, 0.2, 0.2, 1}, {0.8, 0.8, 0.8, 0.5}, 0.5, {0.5, 0.5, 0.5, 0.75}, 1e-12},
        {"Constant", Color_Space::Constant, {0.1, 0.2, 0.3, 0.4}, WHITE, 0.99, {0.1, 0.2, 0.3, 0.4}, 0},
        {"OKLab alpha", Color_Space::OKLab, {1, 1, 1, 0}, {1, 1, 1, 1}, 0.5, {1, 1, 1, std::pow(0.5, 1 / 2.2)}, 1e-4},
    };
    for (const Case& c : cases) {
        Color_Gradient g = make(c.space, {{c.a, 2}, {c.b, 4}});
        expect_color(color_gradient::sample_color(g, 2 + 2 * c.f), c.expected, c.tolerance, c.name);
    }
}

TEST(GradientSample, KeysAndOrder) {
    // Keys out of order are sorted; a key exactly at the position is the
    // left key of its segment (fraction 0).
    const Color red{1, 0, 0, 1}, green{0, 1, 0, 1};
    Color_Gradient g = make(Color_Space::sRGB, {{WHITE, 1}, {red, 0.5}, {BLACK, 0}});
    EXPECT_EQ(color_gradient::sample_color(g, 0.5), red);
    expect_color(color_gradient::sample_color(g, 0.75), {1, 0.5, 0.5, 1}, 1e-12, "sorted");
    // OKLab at a key goes through the conversion and back.
    for (const Color& c : {red, green, Color{0.3, 0.6, 0.9, 0.5}, Color{0.05, 0.01, 0.5, 1}}) {
        Color_Gradient o = make(Color_Space::OKLab, {{BLACK, 0}, {c, 0.5}, {WHITE, 1}});
        // Compared in linear light: the gamma curve magnifies the matrices'
        // rounding near 0.
        Color got = color_gradient::sample_color(o, 0.5), lin_got, lin_c;
        for (int i = 0; i < 4; ++i) {
            lin_got[i] = std::pow(got[i], 2.2);
            lin_c[i] = std::pow(c[i], 2.2);
        }
        expect_color(lin_got, lin_c, 1e-6, "OKLab identity");
    }
    Color_Gradient empty;
    EXPECT_EQ(color_gradient::sample_color(empty, 0.25), (Color{0.25, 0.25, 0.25, 1}));
    Color_Gradient one = make(Color_Space::HSV, {{red, 0.3}});
    EXPECT_EQ(color_gradient::sample_color(one, 0.9), red);
    std::vector<Key> sorted = {{BLACK, 0}, {WHITE, 1}};
    Color_Gradient other = make(Color_Space::sRGB, {{red, 0}});
    expect_color(color_gradient::sample_color(other, 0.5, sorted), {0.5, 0.5, 0.5, 1}, 1e-12, "given keys");
}

TEST(GradientSample, Tables) {
    Color_Gradient g = make(Color_Space::sRGB, {{{0, 0, 0, 0}, 0}, {{1, 1, 1, 1}, 1}});
    std::vector<Color> table(256);
    color_gradient::sample_colors(g, table);
    double x = 0;
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i][0], std::min(std::max(x, 0.0), 1.0)) << i;   // the accumulated position
        x += 1.0 / 255;
    }
    std::vector<Color> single(1);
    color_gradient::sample_colors(g, single);
    EXPECT_EQ(single[0], (Color{0, 0, 0, 0}));
    color_gradient::sample_colors(g, std::span<Color>());
}

TEST(GradientText, GoldenBlock) {
    // sRGB, opaque black at 0 and opaque white at 1: a 24-byte block.
    const char* text = "AAACAAAAAAAAAAAAADwAPAA8ADwAPAA8";
    Color_Gradient g = make(Color_Space::sRGB, {{BLACK, 0}, {WHITE, 1}});
    EXPECT_EQ(color_gradient::to_string(g), text);
    Color_Gradient back = make(Color_Space::HSV, {{WHITE, 0.5}});
    ASSERT_TRUE(color_gradient::from_string(back, text));
    EXPECT_EQ(back.color_space, Color_Space::sRGB);
    ASSERT_EQ(back.keys.size(), 2u);
    EXPECT_EQ(back.keys[0].color, BLACK);
    EXPECT_EQ(back.keys[1].color, WHITE);
    EXPECT_EQ(back.keys[1].position, 1.0);
}

TEST(GradientText, HalfPrecisionAndOrder) {
    Color_Gradient g = make(Color_Space::OKLab, {{{0.3, 0.1, 0.7, 0.25}, 0.9}, {{1, 0.5, 0, 1}, 0.1}});
    std::string text = color_gradient::to_string(g);
    EXPECT_EQ(text.size(), 32u);
    Color_Gradient back;
    ASSERT_TRUE(color_gradient::from_string(back, text));
    EXPECT_EQ(back.color_space, Color_Space::OKLab);
    ASSERT_EQ(back.keys.size(), 2u);
    auto h = [](double d) { return double(base::half_to_float(base::half_from_float(float(d)))); };
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(back.keys[k].position, h(g.keys[k].position));   // stored order, no sorting
        for (int c = 0; c < 4; ++c) EXPECT_EQ(back.keys[k].color[c], h(g.keys[k].color[c]));
    }
    EXPECT_NE(back.keys[0].color[0], 0.3);   // only binary16 precision survives
}

TEST(GradientText, RejectsBadBlocks) {
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        size_t keys;
    };
    auto b64 = [](std::vector<uint8_t> b) {
        static const char* A = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string s;
        for (size_t i = 0; i < b.size(); i += 3) {
            uint32_t v = uint32_t(b[i]) << 16 | (i + 1 < b.size() ? b[i + 1] << 8 : 0) | (i + 2 < b.size() ? b[i + 2] : 0);
            s += A[v >> 18];
            s += A[(v >> 12) & 63];
            s += i + 1 < b.size() ? A[(v >> 6) & 63] : '=';
            s += i + 2 < b.size() ? A[v & 63] : '=';
        }
        return s;
    };
    std::vector<uint8_t> two = {2, 0, 2, 0};
    two.resize(24, 0);
    std::vector<uint8_t> short_block = two;
    short_block.resize(23);
    std::vector<uint8_t> liar = {1, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};   // says 65535 keys
    std::vector<uint8_t> trailing = two;
    trailing.push_back(7);
    const Case cases[] = {
        {"two keys", b64(two), true, 2},
        {"no keys", b64({4, 0, 0, 0}), true, 0},
        {"block one byte short", b64(short_block), false, 1},
        {"count beyond the block", b64(liar), false, 1},
        {"header cut", b64({1, 0, 1}), false, 1},
        {"empty text", "", false, 1},
        {"not base64", "AAAC*AAA", false, 1},
        {"trailing bytes ignored", b64(trailing), true, 2},
        {"the last colour space", b64({4, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), true, 1},
        {"a colour space past the last", b64({5, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), false, 1},
        {"a colour space byte of 255", b64({255, 0, 0, 0}), false, 1},
    };
    for (const Case& c : cases) {
        Color_Gradient g = make(Color_Space::HSV, {{WHITE, 0.5}});
        EXPECT_EQ(color_gradient::from_string(g, c.text), c.ok) << c.name;
        EXPECT_EQ(g.keys.size(), c.keys) << c.name;   // unchanged on failure
        if (!c.ok) {
            EXPECT_EQ(g.color_space, Color_Space::HSV) << c.name;
        }
    }
}

TEST(GradientText, WritesAtMost1024Keys) {
    Color_Gradient g;
    for (int i = 0; i < 1100; ++i) g.keys.push_back({{0, 0, 0, 1}, i / 1100.0});
    std::string text = color_gradient::to_string(g);
    EXPECT_EQ(text.size(), (10244 + 2) / 3 * 4);
    Color_Gradient back;
    ASSERT_TRUE(color_gradient::from_string(back, text));
    EXPECT_EQ(back.keys.size(), 1024u);
}

namespace {

std::vector<uint8_t> written(const Color_Gradient& g) {
    kse::Writer w = kse::make_writer();
    color_gradient::write_color_gradient(w, g);
    std::vector<uint8_t> b(w.data.begin(), w.data.end());
    kse::destroy_writer(w);
    return b;
}

void put_string(std::vector<uint8_t>& b, std::string_view s) {
    b.push_back(0x0E);
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(s.size() >> (8 * i)));
    b.insert(b.end(), s.begin(), s.end());
}
void put_ref(std::vector<uint8_t>& b, uint32_t at) {
    b.push_back(0x0F);
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(at >> (8 * i)));
}
void put_f64(std::vector<uint8_t>& b, double d) {
    uint64_t v;
    std::memcpy(&v, &d, 8);
    for (int i = 0; i < 8; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

TEST(GradientTagged, GoldenBytes) {
    Color_Gradient g = make(Color_Space::RGB, {{{0, 0.5, 1, 1}, 0.25}, {WHITE, 1}});
    std::vector<uint8_t> e = {0x11};
    put_string(e, "color_space");   // length field at 2
    put_string(e, "RGB");
    put_string(e, "keys");
    e.push_back(0x10);
    e.push_back(0x11);
    const uint32_t position_at = uint32_t(e.size()) + 1;
    put_string(e, "position");
    e.push_back(0x09);
    put_f64(e, 0.25);
    const uint32_t color_at = uint32_t(e.size()) + 1;
    put_string(e, "color");
    e.push_back(0x0C);
    for (double d : {0.0, 0.5, 1.0, 1.0}) put_f64(e, d);
    e.push_back(0x12);
    e.push_back(0x11);
    put_ref(e, position_at);
    e.push_back(0x09);
    put_f64(e, 1.0);
    put_ref(e, color_at);
    e.push_back(0x0C);
    for (int i = 0; i < 4; ++i) put_f64(e, 1.0);
    e.insert(e.end(), {0x12, 0x12, 0x12});
    EXPECT_EQ(written(g), e);
}

namespace {

// Decodes {"gradient": <gradient>, "after": 5} the way an owner does and
// checks that the owner can go on with its next field.
// The gradient is written by the owner's writer: its references count from
// the owner document's start.
using Write_Gradient = std::function<void(kse::Writer&)>;

Color_Gradient load_in_owner(const Write_Gradient& write_gradient, bool* owner_continued) {
    kse::Writer w = kse::make_writer();
    kse::begin_object(w);
    kse::write_string(w, "gradient");
    write_gradient(w);
    kse::write_string(w, "after");
    kse::write_int(w, 5);
    kse::end_container(w);
    std::vector<uint8_t> doc(w.data.begin(), w.data.end());
    kse::destroy_writer(w);

    Color_Gradient g = make(Color_Space::HSV, {{BLACK, 0.5}});
    kse::Reader r = kse::make_reader(doc.data(), doc.size());
    kse::Value owner = kse::read_value(r);
    kse::read_value(r);   // "gradient"
    kse::Value v = kse::read_value(r);
    if (v.is(kse::Value_Kind::Object)) color_gradient::load_color_gradient(r, v.level, g);
    kse::skip_to_level(r, owner.level);
    kse::Value name = kse::read_value(r);
    kse::Value after = kse::read_value(r);
    *owner_continued = name.as_string() == "after" && after.is(kse::Value_Kind::Int) && after.ints[0] == 5;
    return g;
}

Write_Gradient with_keys(void (*keys)(kse::Writer&)) {
    return [keys](kse::Writer& w) {
        kse::begin_object(w);
        kse::write_string(w, "color_space");
        kse::write_string(w, "HSV");
        kse::write_string(w, "keys");
        kse::begin_array(w);
        kse::begin_object(w);   // a good first key
        kse::write_string(w, "position");
        kse::write_float(w, 0.125);
        kse::end_container(w);
        keys(w);
        kse::end_container(w);
        kse::write_string(w, "extra");
        kse::write_int(w, 1);
        kse::end_container(w);
    };
}

}  // namespace

TEST(GradientTagged, RoundTripAndOlderName) {
    Color_Gradient g = make(Color_Space::OKLab, {{{0.1, 0.2, 0.3, 0.4}, 0.75}, {BLACK, 0.25}});
    bool ok = false;
    Color_Gradient back = load_in_owner([&](kse::Writer& w) { color_gradient::write_color_gradient(w, g); }, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(back.color_space, Color_Space::OKLab);
    ASSERT_EQ(back.keys.size(), 2u);
    EXPECT_EQ(back.keys[0].color, g.keys[0].color);
    EXPECT_EQ(back.keys[0].position, 0.75);
    EXPECT_EQ(back.keys[1].color, BLACK);

    Color_Gradient older = load_in_owner(with_keys([](kse::Writer& w) {
                                             kse::begin_object(w);
                                             kse::write_string(w, "value");
                                             const double c[4] = {0.9, 0.8, 0.7, 0.6};
                                             kse::write_float4(w, c);
                                             kse::end_container(w);
                                         }),
                                         &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(older.color_space, Color_Space::HSV);
    ASSERT_EQ(older.keys.size(), 2u);
    EXPECT_EQ(older.keys[1].color, (Color{0.9, 0.8, 0.7, 0.6}));
    EXPECT_EQ(older.keys[1].position, 0.0);   // missing field: zero
}

TEST(GradientTagged, MalformedGradientsAreAbandoned) {
    struct Case {
        const char* name;
        void (*keys)(kse::Writer&);
        size_t loaded;
    };
    const Case cases[] = {
        {"position as Int",
         [](kse::Writer& w) {
             kse::begin_object(w);
             kse::write_string(w, "position");
             kse::write_int(w, 1);
             kse::end_container(w);
         },
         1},
        {"color as Float3",
         [](kse::Writer& w) {
             kse::begin_object(w);
             kse::write_string(w, "color");
             const double c[3] = {1, 1, 1};
             kse::write(w, kse::Value::float_n(3, c));
             kse::end_container(w);
         },
         1},
        {"element not an object", [](kse::Writer& w) { kse::write_float(w, 0.5); }, 1},
        {"name not a text",
         [](kse::Writer& w) {
             kse::begin_object(w);
             kse::write_int(w, 1);
             kse::write_float(w, 0.5);
             kse::end_container(w);
         },
         1},
        {"unknown fields skipped",
         [](kse::Writer& w) {
             kse::begin_object(w);
             kse::write_string(w, "label");
             kse::begin_array(w);
             kse::write_string(w, "position");
             kse::write_int(w, 3);
             kse::end_container(w);
             kse::write_string(w, "position");
             kse::write_float(w, 0.5);
             kse::end_container(w);
         },
         2},
    };
    for (const Case& c : cases) {
        bool ok = false;
        Color_Gradient g = load_in_owner(with_keys(c.keys), &ok);
        EXPECT_TRUE(ok) << c.name;
        EXPECT_EQ(g.keys.size(), c.loaded) << c.name;
        EXPECT_EQ(g.keys[0].position, 0.125) << c.name;
    }
    // An unknown colour-space name abandons the gradient before its keys.
    auto bad_space = [](kse::Writer& w) {
        kse::begin_object(w);
        kse::write_string(w, "color_space");
        kse::write_string(w, "srgb");
        kse::write_string(w, "keys");
        kse::begin_array(w);
        kse::begin_object(w);
        kse::end_container(w);
        kse::end_container(w);
        kse::end_container(w);
    };
    bool ok = false;
    Color_Gradient g = load_in_owner(bad_space, &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(g.keys.empty());
}

TEST(GradientTagged, TruncatedDocumentsDoNotCrash) {
    Color_Gradient g = make(Color_Space::HSV, {{BLACK, 0}, {WHITE, 1}, {{1, 0, 0, 1}, 0.5}});
    std::vector<uint8_t> b = written(g);
    for (size_t n = 0; n < b.size(); ++n) {
        kse::Reader r = kse::make_reader(b.data(), n);
        kse::Value v = kse::read_value(r);
        Color_Gradient out;
        if (v.is(kse::Value_Kind::Object)) color_gradient::load_color_gradient(r, v.level, out);
        EXPECT_LE(out.keys.size(), 3u);
    }
}

TEST(GradientFields, PositionsAndColors) {
    Color_Gradient g = make(Color_Space::sRGB, {{WHITE, 0.7}, {BLACK, 0.2}});
    auto positions = color_gradient::get_positions(g);
    EXPECT_EQ(std::vector<double>(positions.begin(), positions.end()), (std::vector<double>{0.7, 0.2}));
    auto colors = color_gradient::get_colors(g);
    ASSERT_EQ(colors.size(), 2u);
    EXPECT_EQ(colors[1], BLACK);
    const double p[3] = {0.1, 0.2, 0.3};
    color_gradient::set_positions(g, p);
    ASSERT_EQ(g.keys.size(), 3u);
    EXPECT_EQ(g.keys[0].color, WHITE);   // untouched
    EXPECT_EQ(g.keys[2].color, (Color{0, 0, 0, 0}));   // new keys zero
    EXPECT_EQ(g.keys[2].position, 0.3);
    const Color c[1] = {{0.5, 0.5, 0.5, 0.5}};
    color_gradient::set_colors(g, c);
    ASSERT_EQ(g.keys.size(), 1u);
    EXPECT_EQ(g.keys[0].position, 0.1);
    EXPECT_EQ(g.keys[0].color, c[0]);
    color_gradient::delete_color_gradient(g);
    EXPECT_TRUE(g.keys.empty());
}
