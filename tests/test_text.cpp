#include "ember/gfx_internal.h"
#include "ember/memory_internal.h"
#include "ember/text.h"
#include "graphics_env.h"
#include "support.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace ember;
using gfx::font_t;
using gfx::glyph_t;

namespace {

constexpr int TW = 40, TH = 32;  // test target
constexpr uint8_t BG = 200;      // its background, no ink colour

font_t* fnt(const std::string& name) {
    auto it = gfx::__fonts.find(name);
    return it == gfx::__fonts.end() ? nullptr : it->second;
}

// The bytes of a font's bitmap, read through its handle.
std::vector<uint8_t> bitmap(const font_t* f) { return std::vector<uint8_t>(*f->ptr, *f->ptr + f->size); }

bool bit(const font_t* f, const glyph_t& g, unsigned k) { return ((*f->ptr)[g.offset + k / 8] >> (k % 8)) & 1; }

std::string log_line(const char* level, const std::string& text) { return std::string(level) + text; }
const char* INFO = "  . ";
const char* ERR = "ERR ";

// Graphics started as the engine starts it. Every test draws into a fresh
// TW x TH target "dst" filled with BG, colour 7, no camera, whole clip.
class Text : public test::GraphicsSuite {
protected:
    void SetUp() override {
        ASSERT_EQ(gfx::newsrf(TW, TH, "dst", -1), "dst");
        gfx::target("dst");
        gfx::cls(BG);
        gfx::clip();
        gfx::camera();
        gfx::pal();
        gfx::color(7);
        gfx::font();
    }
    void TearDown() override {
        gfx::target();
        gfx::delsrf("dst");
        memory::chunk("_ember_");
        // Leave only the built-in fonts, "default" current.
        std::vector<std::string> extra;
        for (auto& [name, f] : gfx::__fonts)
            if (name != "default" && name != "smol") extra.push_back(name);
        for (auto& name : extra) gfx::delfnt(name);
        gfx::font();
    }
    static uint8_t px(int x, int y) { return (*gfx::__target->ptr)[x + y * TW]; }
    static std::vector<uint8_t> pixels() {
        const uint8_t* p = *gfx::__target->ptr;
        return std::vector<uint8_t>(p, p + TW * TH);
    }
};

// What print must draw: every ink bit of every glyph inside the clip, the pen
// advancing by w + 1 or default_adv + 1. No early stops, no fast paths.
std::vector<uint8_t> reference(const std::vector<uint8_t>& before, const font_t* f, const std::string& s, int x,
                               int y, uint8_t ink) {
    std::vector<uint8_t> img = before;
    int pen = x - gfx::__cam_x, top = y - gfx::__cam_y;
    for (unsigned char ch : s) {
        auto it = f->glyphs.find(ch);
        if (it == f->glyphs.end()) {
            pen += f->default_adv + 1;
            continue;
        }
        const glyph_t& g = it->second;
        for (int r = 0; r < g.h; r++)
            for (int c = 0; c < g.w; c++) {
                int px = pen + c, py = top + g.yoff + r;
                if (bit(f, g, r * g.w + c) && px >= gfx::__clip_xa && px <= gfx::__clip_xb &&
                    py >= gfx::__clip_ya && py <= gfx::__clip_yb)
                    img[px + py * TW] = ink;
            }
        pen += g.w + 1;
    }
    return img;
}

// ---- start-up and the built-in fonts --------------------------------------------

TEST_F(Text, StartUpSelectsDefaultAndPlacesBothFontsBeforeTheSheet) {
    int count = 0;
    EXPECT_EQ(gfx::fntinfo(&count), "default");
    EXPECT_EQ(count, 190);
    gfx::font("smol");
    EXPECT_EQ(gfx::fntinfo(&count), "smol");
    EXPECT_EQ(count, 100);
    gfx::font();
    EXPECT_EQ(gfx::fntinfo(&count), "default");

    std::vector<std::string> names;
    std::vector<int> addrs, sizes;
    memory::lsreqs(names, addrs, sizes);
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names[0], "default_font");
    EXPECT_EQ(addrs[0], 0);
    EXPECT_EQ(sizes[0], 838);
    EXPECT_EQ(names[1], "smol_font");
    EXPECT_EQ(addrs[1], 838);
    EXPECT_EQ(sizes[1], 181);
    EXPECT_EQ(names[2], "sheet");
    EXPECT_EQ(addrs[2], 1019);
    EXPECT_EQ(sizes[2], 12288);
    // Then the test target, first fit in the gap up to the screen.
    EXPECT_EQ(names[3], "dst");
    EXPECT_EQ(addrs[3], 13307);
    EXPECT_EQ(names[4], "__ember___screen");
    EXPECT_EQ(addrs[4], 0x4800);
}

std::set<int> range(int a, int b) {
    std::set<int> s;
    for (int i = a; i <= b; i++) s.insert(i);
    return s;
}

TEST_F(Text, DefaultFontMetrics) {
    const font_t* f = fnt("default");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->default_adv, 5);
    EXPECT_EQ(f->line_h, 13);
    EXPECT_EQ(f->max_w, 5);
    EXPECT_EQ(f->size, 838u);
    EXPECT_EQ(std::strlen(gfx::__fnt_default), 4105u);
    EXPECT_NE(std::string(gfx::__fnt_default).find("|41=0506050|"), std::string::npos);
    EXPECT_NE(std::string(gfx::__fnt_default).find("|2E=05010AF0|"), std::string::npos);

    std::set<int> want = range(0x21, 0x7E);
    for (int c : {0xA1, 0xA2, 0xA3, 0xA9, 0xAE, 0xB0, 0xBF}) want.insert(c);
    for (auto [a, b] : {std::pair{0xC0, 0xD6}, {0xD8, 0xF6}, {0xF8, 0xFF}, {0x104, 0x107}, {0x141, 0x144},
                        {0x178, 0x17C}})
        for (int c : range(a, b)) want.insert(c);
    for (int c : {0x118, 0x119, 0x11E, 0x11F, 0x130, 0x131, 0x152, 0x153, 0x15A, 0x15B, 0x15E, 0x15F, 0x1E9E, 0x20AC})
        want.insert(c);
    std::set<int> have;
    for (auto& [code, g] : f->wglyphs) have.insert(code);
    EXPECT_EQ(have, want);
    for (auto& [code, g] : f->glyphs) EXPECT_TRUE(f->wglyphs.count(code));
    EXPECT_EQ(f->glyphs.size(), (size_t)std::count_if(want.begin(), want.end(), [](int c) { return c < 256; }));

    for (auto& [code, g] : f->wglyphs) EXPECT_EQ(g.w, 5) << std::hex << code;
    struct rule_t { const char* chars; int yoff, h; };
    const rule_t rules[] = {
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 5, 6},  // capitals
        {"acemnorsuvwxz", 7, 4},               // lower case without ascender or descender
        {"gpqy", 7, 6},                        // descenders end at 13
    };
    for (const rule_t& r : rules)
        for (const char* c = r.chars; *c; c++) {
            const glyph_t& g = f->wglyphs.at((uint8_t)*c);
            EXPECT_EQ(g.yoff, r.yoff) << *c;
            EXPECT_EQ(g.h, r.h) << *c;
        }
}

TEST_F(Text, SmolFontMetrics) {
    const font_t* f = fnt("smol");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->default_adv, 3);
    EXPECT_EQ(f->line_h, 7);
    EXPECT_EQ(f->size, 181u);
    EXPECT_EQ(std::strlen(gfx::__fnt_smol), 1557u);
    EXPECT_NE(std::string(gfx::__fnt_smol).find("|41=0304020|"), std::string::npos);
    EXPECT_NE(std::string(gfx::__fnt_smol).find("|2E=01010571|"), std::string::npos);

    // Every character by width class; together they are the whole font.
    const std::map<int, std::u16string> widths = {
        {1, u"!.:il|"},
        {2, u"'(),/;<>FJL[]acefjrt{}\\`"},
        {3, u"$*+-=?^_0123456789ABCDEGHIKNOPQRSTUVXYZbdghknopqsuvxyz\u00A2\u00A9\u00AE\u00B0"},
        {4, u"\"%&MWmw~\u00A3\u20AC"},
        {5, u"#@"},
    };
    size_t listed = 0;
    for (auto& [w, chars] : widths)
        for (char16_t c : chars) {
            listed++;
            auto it = f->wglyphs.find(c);
            ASSERT_NE(it, f->wglyphs.end()) << std::hex << (int)c;
            EXPECT_EQ(it->second.w, w) << std::hex << (int)c;
        }
    EXPECT_EQ(listed, 100u);
    EXPECT_EQ(f->wglyphs.size(), 100u);
    for (char c = 'A'; c <= 'Z'; c++) {
        EXPECT_EQ(f->glyphs.at((uint8_t)c).yoff, 2) << c;
        EXPECT_EQ(f->glyphs.at((uint8_t)c).h, 4) << c;
    }
}

// The compiled font texts hold exactly the glyph pictures of assets/fonts.
TEST_F(Text, BuiltInFontsMatchTheirPictures) {
    for (const char* name : {"default", "smol"}) {
        const font_t* f = fnt(name);
        ASSERT_TRUE(f);
        std::ifstream in(std::string(EMBER_FIXTURES "/../../assets/fonts/") + name + ".txt");
        ASSERT_TRUE(in) << name;
        std::map<int, std::pair<int, std::vector<std::string>>> pictures;
        int code = -1;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("glyph ", 0) == 0) {
                char* end = nullptr;
                code = (int)std::strtol(line.c_str() + 6, &end, 16);
                pictures[code].first = (int)std::strtol(end, nullptr, 10);
            } else if (!line.empty() && line.find_first_not_of("#.") == std::string::npos) {
                pictures[code].second.push_back(line);
            }
        }
        ASSERT_EQ(pictures.size(), f->wglyphs.size()) << name;
        for (auto& [c, pic] : pictures) {
            auto it = f->wglyphs.find((uint16_t)c);
            ASSERT_NE(it, f->wglyphs.end()) << name << " " << std::hex << c;
            const glyph_t& g = it->second;
            const auto& rows = pic.second;
            ASSERT_EQ(g.h, rows.size()) << name << " " << std::hex << c;
            ASSERT_EQ(g.w, rows[0].size()) << name << " " << std::hex << c;
            EXPECT_EQ(g.yoff, pic.first) << name << " " << std::hex << c;
            for (unsigned r = 0; r < g.h; r++)
                for (unsigned k = 0; k < g.w; k++)
                    EXPECT_EQ(bit(f, g, r * g.w + k), rows[r][k] == '#')
                        << name << " " << std::hex << c << " row " << r << " column " << k;
        }
    }
}

// ---- font text --------------------------------------------------------------------

TEST_F(Text, FontTextCreatesNumberedFonts) {
    test::LogCapture cap;
    EXPECT_EQ(gfx::newfnt("3|41=0303000|FFFF"), "1");
    EXPECT_TRUE(cap.has(log_line(INFO, "The 1 glyphs font '1' was created.")));
    const font_t* f = fnt("1");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->default_adv, 3);
    EXPECT_EQ(f->line_h, 3);
    EXPECT_EQ(f->max_w, 3);
    EXPECT_EQ(f->size, 2u);
    ASSERT_EQ(f->wglyphs.size(), 1u);
    const glyph_t g = f->glyphs.at('A');
    EXPECT_EQ(g.w, 3);
    EXPECT_EQ(g.h, 3);
    EXPECT_EQ(g.yoff, 0);
    EXPECT_EQ(g.offset, 0u);
    EXPECT_EQ(bitmap(f), (std::vector<uint8_t>{0xFF, 0xFF}));
    EXPECT_EQ(f->chunk, "_ember_");
    EXPECT_EQ(gfx::newfnt("3|41=0303000|FFFF"), "2");
    // Not current: "default" still is.
    int count = 0;
    EXPECT_EQ(gfx::fntinfo(&count), "default");
}

TEST_F(Text, FontTextAtAnAddressInTheCurrentChunk) {
    ASSERT_TRUE(memory::newchk(64, "fonts"));
    EXPECT_EQ(gfx::newfnt("2|41=0202000|a5c3", "here", 10), "here");
    EXPECT_EQ(memory::peek(10), 0xA5);
    EXPECT_EQ(memory::peek(11), 0xC3);
    EXPECT_EQ(fnt("here")->chunk, "fonts");
    EXPECT_EQ(fnt("here")->addr, 10);
    // Deleting it from another chunk releases the request in its own chunk.
    memory::chunk("_ember_");
    gfx::delfnt("here");
    EXPECT_EQ(memory::chkinfo(nullptr, nullptr, nullptr), "_ember_");
    memory::chunk("fonts");
    std::vector<std::string> names;
    std::vector<int> addrs, sizes;
    memory::lsreqs(names, addrs, sizes);
    EXPECT_TRUE(names.empty());
    memory::chunk("_ember_");
    memory::delchk("fonts");
}

TEST_F(Text, FirstEntryOfACodeWinsAndWideCodesStayWide) {
    EXPECT_EQ(gfx::newfnt("4|41=0101000|41=0202001|20AC=0201000|1F", "dup"), "dup");
    const font_t* f = fnt("dup");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->wglyphs.size(), 2u);
    EXPECT_EQ(f->wglyphs.at(0x41).w, 1);
    EXPECT_EQ(f->glyphs.at(0x41).w, 1);
    EXPECT_EQ(f->wglyphs.at(0x20AC).w, 2);
    EXPECT_EQ(f->glyphs.size(), 1u);  // 0x20AC is not 0xAC
    EXPECT_EQ(f->glyphs.count(0xAC), 0u);
    EXPECT_EQ(f->line_h, 1);  // the skipped duplicate is no glyph of the font

    gfx::font("dup");
    EXPECT_EQ(gfx::strwidth(std::string("\xAC")), 5);  // default_adv + 1
    EXPECT_EQ(gfx::strwidth(std::u16string(u"\u20AC")), 3);
}

TEST_F(Text, Failures) {
    struct case_t { std::string data, name, line; };
    const case_t cases[] = {
        {"abc", "x", log_line(ERR, "data format is wrong.")},
        {"3|41=0303000|FFFF", "default", log_line(ERR, "Could not create font 'default': name is already taken.")},
    };
    for (const case_t& c : cases) {
        test::LogCapture cap;
        EXPECT_EQ(gfx::newfnt(c.data, c.name, -1), "");
        EXPECT_TRUE(cap.has(c.line)) << cap.text();
    }
    test::LogCapture cap;
    gfx::font("nope");
    EXPECT_TRUE(cap.has(log_line(ERR, "Cannot use inexistant font 'nope'.")));
    int count = 0;
    EXPECT_EQ(gfx::fntinfo(&count), "default");
    gfx::delfnt("nope");
    EXPECT_TRUE(cap.has(log_line(ERR, "Could not delete inexistant font 'nope'.")));
    EXPECT_EQ(gfx::newfnt_png("missing.png", u"A", "p", -1), "");
    EXPECT_TRUE(cap.has(log_line(ERR, std::string("Can't load missing.png: ") + lodepng_error_text(78))));
    EXPECT_EQ(gfx::__fonts.size(), 2u);
}

#ifndef _WIN32  // named pipes in the file system are POSIX's
TEST_F(Text, PipeInPlaceOfThePngIsRefusedAtOnce) {
    // The font's image is read only when it is a regular file: a pipe would
    // stop the engine waiting for a writer. The alarm turns a hang into a failure.
    std::remove("font_pipe.png");
    ASSERT_EQ(mkfifo("font_pipe.png", 0644), 0);
    test::LogCapture cap;
    alarm(10);
    EXPECT_EQ(gfx::newfnt_png("font_pipe.png", u"A", "p", -1), "");
    alarm(0);
    EXPECT_EQ(cap.lines(),
              std::vector<std::string>{log_line(ERR, "Can't load font_pipe.png: failed to open file for reading")});
    EXPECT_EQ(gfx::__fonts.count("p"), 0u);
    std::remove("font_pipe.png");
}

// After any mix of unnamed and named fonts, deletions and a deleted chunk,
// the automatic name is the smallest number no font is called by.
#endif

TEST_F(Text, AutomaticNameIsAlwaysTheSmallestFreeNumber) {
    auto smallest_free = [] {
        for (unsigned n = 1;; n++)
            if (!gfx::__fonts.count(std::to_string(n))) return std::to_string(n);
    };
    const std::string text = "3|41=0303000|FFFF";
    ASSERT_TRUE(memory::newchk(16, "names"));
    memory::chunk("_ember_");
    std::vector<std::string> made;
    uint32_t seed = 99;
    auto rnd = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int step = 0; step < 400; step++) {
        ASSERT_EQ(gfx::_newfntname(), smallest_free()) << step;
        const unsigned op = rnd(8);
        if (op < 3) {
            made.push_back(gfx::newfnt(text));
        } else if (op < 5) {
            // Taken numbers, numbers ahead, and a text that only looks like one.
            std::string name = (rnd(4) ? "" : "0") + std::to_string(1 + rnd(30));
            if (!gfx::__fonts.count(name)) made.push_back(gfx::newfnt(text, name));
        } else if (op < 7 && !made.empty()) {
            const size_t k = rnd((unsigned)made.size());
            if (gfx::__fonts.count(made[k])) gfx::delfnt(made[k]);
            made.erase(made.begin() + (long)k);
        } else if (op == 7) {
            memory::chunk("names");
            made.push_back(gfx::newfnt(text));
            memory::chunk("_ember_");
            memory::delchk("names");  // its fonts go with it
            ASSERT_TRUE(memory::newchk(16, "names"));
            memory::chunk("_ember_");
        }
    }
    memory::delchk("names");
    memory::chunk("_ember_");
}

// A PNG whose header announces more pixels than surface images may have is
// refused from the header, before anything is decoded or requested.
TEST_F(Text, OversizedPngFontIsRefusedFromItsHeader) {
    std::vector<unsigned char> png;
    ASSERT_EQ(lodepng::encode(png, std::vector<unsigned char>(4, 0xFF), 1, 1), 0u);
    struct case_t { unsigned w, h; };
    for (const case_t& c : {case_t{24000, 24000}, {16385, 16384}, {1, 0x7FFFFFFF}}) {
        for (int i = 0; i < 4; i++) {
            png[16 + i] = (unsigned char)(c.w >> (24 - 8 * i));
            png[20 + i] = (unsigned char)(c.h >> (24 - 8 * i));
        }
        lodepng_chunk_generate_crc(&png[8]);
        ASSERT_EQ(lodepng::save_file(png, "huge.png"), 0u);
        int used = 0;
        memory::chkinfo(nullptr, &used, nullptr);
        test::LogCapture cap;
        EXPECT_EQ(gfx::newfnt_png("huge.png", u"AB", "huge", -1), "");
        EXPECT_EQ(cap.lines(), (std::vector<std::string>{log_line(
                                   ERR, "Can't load huge.png: image of " + std::to_string(c.w) + " x " +
                                            std::to_string(c.h) + " pixels is too large")}));
        EXPECT_FALSE(fnt("huge"));
        int used_after = 0;
        memory::chkinfo(nullptr, &used_after, nullptr);
        EXPECT_EQ(used_after, used);
    }
    std::remove("huge.png");
}

TEST_F(Text, MemoryRequestRefusedCreatesNothing) {
    ASSERT_TRUE(memory::newchk(16, "small"));
    memory::_set_realloc([](void*, size_t) -> void* { return nullptr; });
    test::LogCapture cap;
    EXPECT_EQ(gfx::newfnt("3|41=0303000|FFFF", "big", 100), "");
    memory::_set_realloc(nullptr);
    EXPECT_TRUE(cap.has(log_line(ERR, "Could not create font 'big': memory req failed.")));
    EXPECT_FALSE(fnt("big"));
    memory::chunk("_ember_");
    memory::delchk("small");
}

// Malformed font text never ends the program; readable entries still count.
TEST_F(Text, MalformedFontText) {
    struct case_t {
        std::string data;
        size_t glyphs;
        int default_adv;
        bool warns;
    };
    const case_t cases[] = {
        {"|", 0, 0, true},                                   // empty header
        {"zz|41=0101000|01", 1, 0, true},                    // header not hexadecimal
        {"5|41=01|01", 0, 5, true},                          // entry too short
        {"5|41=0101|01", 0, 5, true},                        // no offset
        {"5|4G=0101000|01", 0, 5, true},                     // code not hexadecimal
        {"5|=0101000|01", 0, 5, true},                       // no code
        {"5|410101000|01", 0, 5, true},                      // no "="
        {"5|410101000|42=0101000|01", 1, 5, true},           // no "=", and none borrowed from the next entry
        {"5|41=01x1000|01", 0, 5, true},                     // height not hexadecimal
        {"5|41=0101000|", 0, 5, true},                       // bits outside an empty bitmap
        {"5|41=0808000|FF", 0, 5, true},                     // 64 bits in a 1-byte bitmap
        {"5|41=010100FFFFFFFFFF|FF", 0, 5, true},            // offset far outside
        {"5||41=0101000|01", 1, 5, true},                    // an empty entry
        {"5|41=0101000|0", 0, 5, true},                      // an odd digit is no byte
        {"1FF|12345=0101000|01", 1, 0xFF, false},            // too large: cut to 8 and 16 bits
        {"5|41=0101000|41=0101000|41=0101000|01", 1, 5, false},
    };
    int i = 0;
    for (const case_t& c : cases) {
        std::string name = "m" + std::to_string(i++);
        test::LogCapture cap;
        std::string got = gfx::newfnt(c.data, name, -1);
        bool warned = cap.text().find(" !! ") != std::string::npos;
        ASSERT_EQ(got, name) << c.data;
        EXPECT_EQ(fnt(name)->wglyphs.size(), c.glyphs) << c.data;
        EXPECT_EQ(fnt(name)->default_adv, c.default_adv) << c.data;
        EXPECT_EQ(warned, c.warns) << c.data << "\n" << cap.text();
    }
    EXPECT_TRUE(fnt("m14")->wglyphs.count(0x2345));
}

// newfnt(expfnt()) gives an equal font, for a small font and for "default".
TEST_F(Text, ExportRoundTrip) {
    ASSERT_EQ(gfx::newfnt("7|5A=0302004|41=0303000|20AC=0109002|FF01A5C3E7", "small"), "small");
    for (const char* name : {"small", "default"}) {
        gfx::font(name);
        std::string text = gfx::expfnt();
        std::string copy = std::string(name) + "_copy";
        ASSERT_EQ(gfx::newfnt(text, copy, -1), copy);
        const font_t* a = fnt(name);
        const font_t* b = fnt(copy);
        EXPECT_EQ(a->default_adv, b->default_adv);
        EXPECT_EQ(a->line_h, b->line_h);
        EXPECT_EQ(a->max_w, b->max_w);
        ASSERT_EQ(a->wglyphs.size(), b->wglyphs.size());
        for (auto& [code, g] : a->wglyphs) {
            const glyph_t& h = b->wglyphs.at(code);
            EXPECT_EQ(g.w, h.w);
            EXPECT_EQ(g.h, h.h);
            EXPECT_EQ(g.yoff, h.yoff);
            EXPECT_EQ(g.offset, h.offset);
        }
        EXPECT_EQ(bitmap(a), bitmap(b)) << name;
    }
    gfx::font("small");
    EXPECT_EQ(gfx::expfnt().substr(0, 2), "7|");
}

TEST_F(Text, NoCurrentFont) {
    gfx::delfnt("default");
    test::LogCapture cap;
    int count = 5;
    EXPECT_EQ(gfx::fntinfo(&count), "");
    EXPECT_EQ(count, 0);
    EXPECT_EQ(gfx::expfnt(), "");
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{log_line(ERR, "No font is set."), log_line(ERR, "No font is set.")}));
    auto before = pixels();
    gfx::print(std::string("A"), 0, 0);
    EXPECT_EQ(gfx::print('A', 0, 0), 0);
    EXPECT_EQ(gfx::print(u'A', 0, 0), 0);
    EXPECT_EQ(gfx::strwidth(std::string("AB")), 0);
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(cap.lines().size(), 5u);
    EXPECT_TRUE(cap.has(log_line(ERR, "Attempt to draw text but no font is set.")));
    // font() now leaves none; selecting by name works again.
    gfx::font();
    EXPECT_EQ(gfx::__font, nullptr);
    gfx::font("smol");
    EXPECT_EQ(gfx::strwidth(std::string("A.")), 6);
    // Restore the built-in default as start-up made it.
    gfx::__font = nullptr;
    ASSERT_EQ(gfx::newfnt(gfx::__fnt_default, "default", -1), "default");
    EXPECT_EQ(gfx::__default_font, fnt("default"));
    EXPECT_EQ(gfx::__font, fnt("default"));
    EXPECT_EQ(fnt("default")->addr, 0);
}

// A deleted chunk takes its fonts along; the handles are never touched again.
TEST_F(Text, DeletingAChunkDropsItsFonts) {
    ASSERT_TRUE(memory::newchk(256, "extra"));
    ASSERT_EQ(gfx::newfnt("3|41=0303000|FFFF", "gone", -1), "gone");
    gfx::font("gone");
    memory::chunk("_ember_");
    test::LogCapture cap;
    memory::delchk("extra");
    EXPECT_FALSE(fnt("gone"));
    EXPECT_TRUE(cap.has(log_line(INFO, "Deleted font 'gone'.")));
    EXPECT_EQ(gfx::__font, gfx::__default_font);
    gfx::print(std::string("A"), 0, 0);
}

TEST_F(Text, DeletingASurfaceNamedLikeAFontRequestKeepsTheFont) {
    // Font "x" keeps its bitmap in a request named "x_font"; a surface of that
    // name must not take the font's bytes with it when deleted.
    ASSERT_EQ(gfx::newfnt("3|41=0303000|FFFF", "x", -1), "x");
    ASSERT_EQ(gfx::newsrf(4, 4, "x_font", -1), "x_font");
    uint8_t** font_bytes = fnt("x")->ptr;
    gfx::delsrf("x_font");
    std::vector<std::string> names;
    std::vector<int> addrs, sizes;
    memory::lsreqs(names, addrs, sizes);
    bool kept = false;
    for (size_t i = 0; i < names.size(); i++) kept |= names[i] == "x_font" && *font_bytes == memory::chkptr(addrs[i]);
    EXPECT_TRUE(kept);
    gfx::delfnt("x");
}

// ---- image fonts --------------------------------------------------------------------

TEST_F(Text, PngFontCutsInkBandsAtClearColumns) {
    const std::string path = EMBER_FIXTURES "/text_png/glyphs.png";
    test::LogCapture cap;
    ASSERT_EQ(gfx::newfnt_png(path, u"AB", "img", -1), "img");
    EXPECT_TRUE(cap.has(log_line(INFO, "The 2 glyphs font 'img' was loaded from " + path)));
    const font_t* f = fnt("img");
    EXPECT_EQ(f->default_adv, 3);
    EXPECT_EQ(f->max_w, 3);
    EXPECT_EQ(f->line_h, 6);
    EXPECT_EQ(f->size, 3u);
    struct want_t { char16_t c; int w, h, yoff; unsigned offset; std::vector<std::string> rows; };
    const want_t want[] = {
        {u'A', 3, 4, 1, 0, {".#.", "#.#", "###", "#.#"}},
        // The pixel differing from the background in alpha only is ink.
        {u'B', 2, 4, 2, 2, {"##", "##", "##", ".#"}},
    };
    for (const want_t& w : want) {
        const glyph_t& g = f->wglyphs.at(w.c);
        EXPECT_EQ(g.w, w.w);
        EXPECT_EQ(g.h, w.h);
        EXPECT_EQ(g.yoff, w.yoff);
        EXPECT_EQ(g.offset, w.offset);
        for (int r = 0; r < g.h; r++)
            for (int k = 0; k < g.w; k++) EXPECT_EQ(bit(f, g, r * g.w + k), w.rows[r][k] == '#') << (char)w.c;
    }
    EXPECT_EQ(f->glyphs.size(), 2u);

    // Ink touching the right edge never completes a glyph; the scan stops
    // after as many glyphs as characters; a repeated code keeps the first.
    struct count_t { std::u16string chars; size_t glyphs; };
    for (const count_t& c : {count_t{u"ABC", 2}, {u"A", 1}, {u"", 0}, {u"AA", 1}}) {
        std::string name = gfx::newfnt_png(path, c.chars, -1);
        ASSERT_FALSE(name.empty());
        EXPECT_EQ(fnt(name)->wglyphs.size(), c.glyphs);
        if (c.glyphs) {
            EXPECT_EQ(fnt(name)->wglyphs.at(u'A').w, 3);
        }
    }
}

// ---- printing ---------------------------------------------------------------------

TEST_F(Text, StringWidths) {
    struct case_t { const char* font; std::string s; int width; };
    const case_t cases[] = {
        {"default", "", 0},      {"default", "AB", 12},   {"default", " ", 6},
        {"default", "A\nB", 18}, {"default", "\xE9", 6},  {"smol", "A.", 6},
        {"smol", " ", 4},        {"smol", "Mil", 9},     {"smol", "#@", 12},
    };
    for (const case_t& c : cases) {
        gfx::font(c.font);
        EXPECT_EQ(gfx::strwidth(c.s), c.width) << c.font << " '" << c.s << "'";
    }
    gfx::font("default");
    EXPECT_EQ(gfx::strwidth(std::u16string(u"\u20AC\u0141x")), 18);
}

// Every character of this font advances 256 pixels, so a few million of
// them are wider than an int holds: the width stops at the largest int.
TEST_F(Text, WidthsBeyondAnIntSaturate) {
    ASSERT_EQ(gfx::newfnt("FF|41=FF01000|" + std::string(64, '0'), "wide"), "wide");
    ASSERT_EQ(fnt("wide")->wglyphs.size(), 1u);
    gfx::font("wide");
    struct case_t { size_t n; int width; };
    for (const case_t& c : {case_t{8388607, 2147483392}, {8388608, INT_MAX}, {20000000, INT_MAX}}) {
        EXPECT_EQ(gfx::strwidth(std::string(c.n, 'A')), c.width) << c.n;
        EXPECT_EQ(gfx::strwidth(std::string(c.n, 'z')), c.width) << c.n << ", no glyph";
        EXPECT_EQ(gfx::strwidth(std::u16string(c.n, u'A')), c.width) << c.n << ", wide";
    }
}

TEST_F(Text, PrintDrawsTheGlyphInTheSwappedFirstColour) {
    gfx::pal(7, 9);
    gfx::print(std::string("A"), 10, 20);
    const font_t* f = fnt("default");
    const glyph_t& g = f->glyphs.at('A');
    for (int y = 0; y < TH; y++)
        for (int x = 0; x < TW; x++) {
            bool in = x >= 10 && x < 15 && y >= 25 && y <= 30;
            bool ink = in && bit(f, g, (y - 25) * 5 + (x - 10));
            EXPECT_EQ(px(x, y), ink ? 9 : BG) << x << ", " << y;
        }
}

TEST_F(Text, PrintWithColourKeepsTheColours) {
    gfx::print(std::string("x"), 0, 0, 0x0102);
    EXPECT_EQ(gfx::__color_a, 2);
    EXPECT_EQ(gfx::__color_b, 1);
    EXPECT_EQ(gfx::print('x', 0, 0, 0x0304), 6);
    EXPECT_EQ(gfx::__color_a, 4);
    EXPECT_EQ(gfx::__color_b, 3);
}

TEST_F(Text, CharacterFormsReturnTheirAdvance) {
    EXPECT_EQ(gfx::print('A', 0, 0), 6);
    EXPECT_EQ(gfx::print(' ', 0, 0), 6);
    EXPECT_EQ(gfx::print(u'\u20AC', 6, 0), 6);
    gfx::font("smol");
    EXPECT_EQ(gfx::print('i', 0, 0), 2);
    EXPECT_EQ(gfx::print(u'\u20AC', 0, 0), 5);
    EXPECT_EQ(gfx::print('\n', 0, 0), 4);
    // A wide character draws its glyph: "€" at 6 equals the byte-string
    // reference of nothing but that glyph.
    gfx::font();
    gfx::cls(BG);
    gfx::print(std::u16string(u"\u20AC"), 3, 2);
    auto wide = pixels();
    gfx::cls(BG);
    gfx::print(u'\u20AC', 3, 2);
    EXPECT_EQ(pixels(), wide);
    EXPECT_NE(wide, std::vector<uint8_t>(TW * TH, BG));
}

// Clipped glyphs show exactly the visible part of the unclipped glyph.
TEST_F(Text, GlyphHalfAboveTheClipShowsItsLowerRows) {
    gfx::print(std::string("A"), 10, 20);
    auto whole = pixels();
    gfx::cls(BG);
    gfx::clip(0, 28, TW, TH);
    gfx::print(std::string("A"), 10, 20);
    for (int y = 0; y < TH; y++)
        for (int x = 0; x < TW; x++) EXPECT_EQ(px(x, y), y >= 28 ? whole[x + y * TW] : BG) << x << ", " << y;
}

TEST_F(Text, StringFarLeftOfTheClipStillShowsItsLastCharacter) {
    gfx::clip(20, 0, 20, TH);
    const std::string s = "ABCDEFGHIJ";
    gfx::print(s, 20 - 52, 4);
    EXPECT_EQ(pixels(), reference(std::vector<uint8_t>(TW * TH, BG), fnt("default"), s, 20 - 52, 4, 7));
    EXPECT_NE(pixels(), std::vector<uint8_t>(TW * TH, BG));
    // Its J is the only glyph visible, at 22 .. 26.
    for (int y = 0; y < TH; y++)
        for (int x = 0; x < TW; x++)
            if (px(x, y) != BG) {
                EXPECT_TRUE(x >= 22 && x <= 26) << x;
            }
}

TEST_F(Text, EmptyClipWritesNothing) {
    auto before = pixels();
    for (auto [w, h] : {std::pair{-1, 10}, {10, -1}, {0, 0}}) {
        gfx::clip(5, 5, w, h);
        for (int y = -12; y < TH; y += 3)
            for (int x = -12; x < TW; x += 3) gfx::print(std::string("AgB"), x, y);
    }
    EXPECT_EQ(pixels(), before);
}

// Every position around and across the clip edges, with and without camera:
// the engine's rejections, whole-glyph and clipped paths draw exactly what
// the plain reference draws.
TEST_F(Text, PrintMatchesTheReferenceEverywhere) {
    struct clip_t { int x, y, w, h; };
    const clip_t clips[] = {{0, 0, TW, TH}, {7, 5, 19, 13}, {13, 9, 1, 1}};
    const std::string strings[] = {"Ag|j", std::string("\xC3\xA9 x\xE9y", 6)};
    int checked = 0;
    for (const char* name : {"default", "smol"}) {
        gfx::font(name);
        const font_t* f = fnt(name);
        for (const clip_t& c : clips)
            for (const std::string& s : strings)
                for (int cam : {0, 3})
                    for (int y = -14; y < TH + 2; y += 1)
                        for (int x = -26; x < TW + 2; x += 1) {
                            gfx::cls(BG);
                            gfx::camera(cam, -cam);
                            gfx::clip(c.x, c.y, c.w, c.h);
                            auto before = pixels();
                            gfx::print(s, x, y);
                            auto want = reference(before, f, s, x, y, 7);
                            if (pixels() != want) {
                                ADD_FAILURE() << name << " '" << s << "' at " << x << ", " << y << " camera " << cam
                                              << " clip " << c.x << ", " << c.y << ", " << c.w << ", " << c.h;
                                return;
                            }
                            checked++;
                        }
    }
    EXPECT_GT(checked, 0);
}

TEST_F(Text, FarCoordinatesDrawNothing) {
    auto before = pixels();
    for (int x : {INT32_MIN, INT32_MIN + 3, INT32_MAX, INT32_MAX - 2})
        for (int y : {INT32_MIN, 0, INT32_MAX}) {
            gfx::camera(-5, 7);
            gfx::print(std::string("Abc"), x, y);
            gfx::print('A', x, y);
            gfx::print(u'A', x, y);
            gfx::camera(1000000, -1000000);
            gfx::print(std::string("Abc"), x, y);
            gfx::print('A', x, y);
        }
    EXPECT_EQ(pixels(), before);
}

// A font's bitmap is memory: writes to it show in the next print.
TEST_F(Text, BitmapWritesShowInPrint) {
    ASSERT_EQ(gfx::newfnt("3|41=0303000|0000", "blank", -1), "blank");
    gfx::font("blank");
    gfx::print(std::string("A"), 0, 0);
    EXPECT_EQ(pixels(), std::vector<uint8_t>(TW * TH, BG));
    memory::poke((unsigned)fnt("blank")->addr, 0x01);  // top-left pixel
    gfx::print(std::string("A"), 4, 3);
    EXPECT_EQ(px(4, 3), 7);
    EXPECT_EQ(px(5, 3), BG);
}

// ---- the font sheet ------------------------------------------------------------------

// docs/fonts.png shows every glyph of both built-in fonts as the engine draws
// them. EMBER_UPDATE_DOCS=1 rewrites it.
TEST_F(Text, FontSheetMatchesTheDocsPicture) {
    const int W = 200, H = 138;
    ASSERT_EQ(gfx::newsrf(W, H, "fontsheet", -1), "fontsheet");
    gfx::target("fontsheet");
    gfx::clip();
    gfx::cls(1);
    int y = 0;
    for (const char* name : {"default", "smol"}) {
        const font_t* f = fnt(name);
        gfx::font("default");
        gfx::print("\"" + std::string(name) + "\": " + std::to_string(f->wglyphs.size()) + " glyphs", 3, y - 2, 10);
        y += 11;
        gfx::font(name);
        gfx::color(7);
        std::vector<uint16_t> codes;
        for (auto& [c, g] : f->wglyphs) codes.push_back(c);
        std::sort(codes.begin(), codes.end());
        const int gap = f->max_w == 5 && f->default_adv == 5 ? 0 : 1;  // air between proportional glyphs
        for (size_t i = 0, x = 3; i < codes.size(); i++) {
            if (i && i % 32 == 0) {
                x = 3;
                y += f->line_h + gap;
            }
            x += gfx::print((char16_t)codes[i], (int)x, y) + gap;
        }
        y += f->line_h + 4;
    }
    gfx::srfshot(3, "fonts_sheet");
    gfx::target("dst");
    gfx::delsrf("fontsheet");
    const std::string docs = EMBER_FIXTURES "/../../docs/fonts.png";
    if (const char* u = std::getenv("EMBER_UPDATE_DOCS"); u && std::string(u) == "1") {
        ASSERT_EQ(system(("cp fonts_sheet.png " + docs).c_str()), 0);
    }
    std::vector<unsigned char> got, want;
    unsigned gw = 0, gh = 0, ww = 0, wh = 0;
    ASSERT_EQ(lodepng::decode(got, gw, gh, "fonts_sheet.png", LCT_RGB, 8), 0u);
    ASSERT_EQ(lodepng::decode(want, ww, wh, docs, LCT_RGB, 8), 0u) << "EMBER_UPDATE_DOCS=1 writes " << docs;
    EXPECT_EQ(gw, ww);
    EXPECT_EQ(gh, wh);
    EXPECT_TRUE(got == want) << "docs/fonts.png is out of date: run with EMBER_UPDATE_DOCS=1";
}

} // namespace
