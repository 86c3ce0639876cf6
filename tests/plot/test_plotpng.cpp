// The PNG of the plot: written when the plot screen is left and at exit,
// decoded here with libpng and compared pixel by pixel with the frame; a
// file that cannot be written gives one line and changes nothing else.
#include <gtest/gtest.h>

#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/options.h"
#include "platform/png.h"
#include "plot/plot.h"
#include "plot_fixture.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui_harness.h"

void PlotAtExit();

namespace {

// The decoded file as 8-bit red, green, blue; empty when it can not be read.
std::vector<uint8_t> DecodePng(const std::string& path, int* width, int* height) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> rgb;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return rgb;
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    *width = (int)image.width;
    *height = (int)image.height;
    return rgb;
}

struct PngTest : PlotTest {
    std::string dir, file;
    void SetUp() override {
        PlotTest::SetUp();
        char tmpl[] = "/tmp/cdu-plotpng-XXXXXX";
        dir = mkdtemp(tmpl);
        file = dir + "/track.png";
        PlotSetPngFile(file.c_str());
    }
    void TearDown() override {
        unlink(file.c_str());
        rmdir(dir.c_str());
        PlotTest::TearDown();
    }
    // The file compared with the frame as it is now: every pixel in the
    // palette colour of the frame image, which is the pixel itself wherever
    // no text covers it.
    void ExpectFileShowsTheFrame() {
        int w = 0, h = 0;
        std::vector<uint8_t> rgb = DecodePng(file, &w, &h);
        ASSERT_EQ(w, GFX_WIDTH);
        ASSERT_EQ(h, GFX_HEIGHT);
        std::vector<uint8_t> frame(GFX_WIDTH * GFX_HEIGHT);
        GfxFrameImage(frame.data());
        uint8_t palette[16][3];
        GfxPaletteRgb(palette);
        int differ = 0, pixelsAsDrawn = 0;
        for (int y = 0; y < GFX_HEIGHT; y++)
            for (int x = 0; x < GFX_WIDTH; x++) {
                const uint8_t* p = &rgb[(y * GFX_WIDTH + x) * 3];
                const uint8_t* want = palette[frame[y * GFX_WIDTH + x]];
                differ += memcmp(p, want, 3) != 0;
                pixelsAsDrawn += frame[y * GFX_WIDTH + x] == GfxPixelAt(x, y);
            }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(pixelsAsDrawn, GFX_WIDTH * GFX_HEIGHT * 3 / 4);
    }
};

TEST_F(PngTest, LeavingThePlotWritesTheFrame) {
    Point(15, 0);
    Point(-10, 12);
    static const int keys[] = {KEY_ESC, 0};
    HarnessKeysLater(keys, 100);
    QueueRescueKeys();
    EXPECT_EQ(PlotCommand(0), 0);
    ExpectFileShowsTheFrame();

    // The track, the axes and the labels are in the picture.
    std::vector<uint8_t> frame(GFX_WIDTH * GFX_HEIGHT);
    GfxFrameImage(frame.data());
    EXPECT_EQ(frame[ScreenY(0) * GFX_WIDTH + ScreenX(112)], ColourScheme[SLOT_DATA].Text & 15);
    EXPECT_EQ(frame[ScreenY(0) * GFX_WIDTH + ScreenX(-200)], ColourScheme[SLOT_LABEL].Text & 15);
    int labelInk = 0;   // the "W" of the axis, cell (13, 22)
    for (int y = 240; y < 259; y++)
        for (int x = 168; x < 176; x++) labelInk += frame[y * GFX_WIDTH + x] == (ColourScheme[SLOT_LABEL].Text & 15);
    EXPECT_GT(labelInk, 10);
}

TEST_F(PngTest, AtExitThePlotIsDrawnAfreshWhenNotShown) {
    Point(15, 0);
    ASSERT_EQ(ConGraphicsMode(), 0);
    PlotAtExit();
    EXPECT_EQ(ConGraphicsMode(), 1);
    ExpectFileShowsTheFrame();
    EXPECT_EQ(GfxPixelAt(ScreenX(112), ScreenY(0)), ColourScheme[SLOT_DATA].Text & 15);
}

TEST_F(PngTest, AFileThatCanNotBeWrittenGivesOneLine) {
    std::string bad = dir + "/missing/track.png";
    PlotSetPngFile(bad.c_str());
    Point(15, 0);
    static std::string shown;
    shown.clear();
    HarnessProbe = [] {
        std::string row = ScreenText(10, 1, 80);
        if (row.find("Can not write") != std::string::npos) shown = row;
    };
    static const int esc[] = {KEY_ESC, 0}, key[] = {' ', 0};
    HarnessKeysLater(esc, 100);
    HarnessKeysLater(key, 300);
    QueueRescueKeys();
    EXPECT_EQ(PlotCommand(0), 0);
    EXPECT_NE(shown.find("/missing/track.png: No such file or directory"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Can not write ..."), std::string::npos) << shown;   // the path's end fits the box
    EXPECT_EQ(PlotEnabled, 1);
    EXPECT_EQ(ConGraphicsMode(), 1);   // the plot was given back under the box
    struct stat st;
    EXPECT_NE(stat(bad.c_str(), &st), 0);
}

TEST_F(PngTest, TheWriterRefusesImagesItCanNotEncode) {
    uint8_t pixels[4] = {0, 1, 2, 17};
    uint8_t palette[16][3] = {};
    char message[200];
    EXPECT_EQ(PlatWritePng(file.c_str(), pixels, 2, 2, palette, 16, message, sizeof message), 0);
    EXPECT_NE(strstr(message, "colour outside the palette"), nullptr) << message;
    EXPECT_EQ(PlatWritePng(file.c_str(), pixels, 0, 2, palette, 16, message, sizeof message), 0);
    struct stat st;
    EXPECT_NE(stat(file.c_str(), &st), 0);
}

// --plot-png=FILE names the file; an empty name is refused before the screen
// is touched.
TEST(PlotPngOption, NamesTheFileAndRefusesAnEmptyName) {
    struct Case { const char* label; const char* arg; int result; const char* file; };
    const Case cases[] = {
        {"a file", "--plot-png=/tmp/track.png", OPT_OK, "/tmp/track.png"},
        {"no file", "--plot-png=", OPT_ERROR, ""},
        {"no value", "--plot-png", OPT_ERROR, ""},
    };
    for (const Case& c : cases) {
        char* argv[] = {(char*)"cdu", (char*)c.arg, nullptr};
        CommandLine line;
        FILE* sink = fopen("/dev/null", "w");
        int result = ParseCommandLine(2, argv, &line, "cdu", "test", sink, sink);
        fclose(sink);
        EXPECT_EQ(result, c.result) << c.label;
        if (result == OPT_OK) {
            EXPECT_STREQ(line.PlotPng, c.file) << c.label;
        }
    }
}

}  // namespace
