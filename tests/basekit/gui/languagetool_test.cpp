// The translator tool on the GUI test bench (memory windows): nothing
// without its option; clicks in its window; frames around texts drawn by
// the text renderer (thickness, colour per font) and the highlight under
// the pointer; screenshots of every window as JPEG files with their index
// page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "basekit/fontsystem/fontmanager.h"
#include "basekit/fontsystem/sharedfonts.h"
#include "basekit/fontsystem/truetypefont.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/process/languagetool.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/gui/translator/capturejpeg.h"
#include "basekit/gui/windows/fontdrawingcache.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/gui/windows/windowbase.h"
#include "basekit/render/bitmap.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/render.h"
#include "platform/gdi.h"
#include "platform/image.h"
#include "platform/window.h"
#include "tests/support/fakeopener.h"
#include "tests/support/guibench.h"

namespace fs = std::filesystem;

namespace {

// Two frame colours (red, blue) and a magenta highlight.
const char kToolResources[] =
    "{ = Data\n"
    " HighlightColor = \"255 0 255 255\"\n"
    " { = FrameColors\n"
    "  c = \"255 0 0 255\"\n"
    "  c = \"0 0 255 255\"\n"
    " }\n"
    "}\n";

constexpr uint32_t kToolRed = 0xFFFF0000u, kToolBlue = 0xFF0000FFu, kToolWhite = 0xFFFFFFFFu, kMagenta = 0xFFFF00FFu;

// A window of one colour with one caption box of the text renderer.
class TextWindow : public CWindowBase {
public:
    TextWindow(const std::string& fileName, long id, const std::string& resId, long x, long y, uint32_t argb)
        : colour_(static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb),
                  255) {
        Create(fileName, id, x, y, 200, 100, 0);
        SetResID(resId);
    }
    void Draw(CTooltip*&) override {
        Render::Instance().FillRect(GetX(), GetY(), GetWidth(), GetHeight(), colour_);
        if (!font) return;
        FontDrawingCache::Style style;
        style.font = font;
        style.colour = TRGBA(0, 0, 0, 255);
        const int text[] = {'H', 'i', 0};
        cache_.Draw(style, text, GetX() + kBoxX, GetY() + kBoxY, kBoxWidth, kBoxHeight, 0);
    }
    // The caption box inside the window.
    static constexpr long kBoxX = 10, kBoxY = 10, kBoxWidth = 120, kBoxHeight = 40;
    CFont* font = nullptr;

private:
    Rgba colour_;
    FontDrawingCache cache_;
};

class LanguageToolTest : public GuiBenchTest {
protected:
    void SetUp() override {
        GuiBenchTest::SetUp();
        setenv("BASEKIT_FONT_DIRS", "/usr/share/fonts/truetype/dejavu", 1);
        opener_ = std::make_unique<testenv::FakeOpener>(Dir());
        font_ = std::make_unique<TrueTypeFont>(16);
        ASSERT_EQ(font_->Load("DejaVuSans.ttf", 0), 1) << "fonts-dejavu-core is not installed";
    }
    void TearDown() override {
        // The tool window goes before the frame does.
        delete glb->languageTool;
        glb->languageTool = new LanguageTool;
        font_.reset();
        opener_.reset();
        xFreeSharedFonts();
        FontManager::Instance().DetachAll();
        unsetenv("BASEKIT_FONT_DIRS");
        GuiBenchTest::TearDown();
    }

    LanguageTool& Tool() { return *glb->languageTool; }

    // The option on, the resource file there and the tool started.
    void Start() {
        fs::create_directories("xrs");
        testenv::WriteFile("xrs/languagetool.xrs", kToolResources);
        ASSERT_TRUE(Tool().ParseDebugOptions("ShowTextFrames", "Yes"));
        Tool().Create();
        ASSERT_TRUE(Tool().IsCreated());
    }

    // A left click at (x, y) of the tool window, delivered, then a frame.
    void ClickTool(int x, int y) {
        const HWND tool = Tool().GetWindow();
        ASSERT_TRUE(platform::PostMessage(tool, platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, platform::MakeLParam(x, y)));
        ASSERT_TRUE(platform::PostMessage(tool, platform::WM_LBUTTONUP, 0, platform::MakeLParam(x, y)));
        Pump();
        Frame();
    }

    void DrawBoundingRectOf(Bitmap* bitmap, CFont* font) {
        Tool().DrawBoundingRect(bitmap, static_cast<short>(bitmap->GetWidth()), static_cast<short>(bitmap->GetHeight()),
                                font);
    }

    uint32_t ToolPixel(int x, int y) {
        std::vector<uint8_t> pixels;
        int w = 0, h = 0;
        if (!platform::GetShownPicture(Tool().GetWindow(), pixels, w, h) || x >= w || y >= h) return 0;
        return testenv::PictureOf(pixels.data(), w, h, w * 4).At(x, y);
    }

    std::unique_ptr<TextWindow> MakeWindow(const std::string& fileName, long id, const std::string& resId, long x,
                                           long y, uint32_t argb) {
        auto window = std::make_unique<TextWindow>(fileName, id, resId, x, y, argb);
        window->font = font_.get();
        return window;
    }

    // The stamp of the manual clock's time, as the local time.
    std::string Stamp() {
        const time_t now = static_cast<time_t>(platform::UnixTime());
        tm local{};
        localtime_r(&now, &local);
        char text[32];
        strftime(text, sizeof text, "%Y%m%d_%H%M%S", &local);
        return text;
    }

    static std::set<std::string> FilesIn(const std::string& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        return names;
    }

    std::unique_ptr<TrueTypeFont> font_;
    std::unique_ptr<testenv::FakeOpener> opener_;
};

// ---- Without the option ----

TEST_F(LanguageToolTest, WithoutTheOptionNothingExistsAndNothingHappens) {
    fs::create_directories("xrs");
    testenv::WriteFile("xrs/languagetool.xrs", kToolResources);
    Tool().Create();
    EXPECT_FALSE(Tool().IsCreated());
    EXPECT_EQ(Tool().GetWindow(), nullptr);
    EXPECT_FALSE(Tool().IsDialogShow());

    auto window = MakeWindow("a.xrs", 1, "DLG_A", 100, 100, 0xFF808080u);
    Add(window.get());
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(LanguageTool::kScreenshotsMessage));
    MoveTo(150, 120);
    Redraw();
    EXPECT_FALSE(Tool().RedrawScreen());
    Tool().CheckTextFieldIntersect(0, 0, 800, 600);
    EXPECT_TRUE(Tool().GetHighlightAreas().empty());
    // The caption box keeps its text's look: no frame on its edge.
    const testenv::Picture back = Back();
    EXPECT_EQ(back.At(110, 149), 0xFF808080u);
    for (const auto& entry : fs::directory_iterator(".")) {
        EXPECT_NE(entry.path().filename().string().rfind("imgs_", 0), 0u) << entry.path();
    }
}

TEST_F(LanguageToolTest, OptionWithoutResourcesShowsTextsAnewButOpensNoWindow) {
    ASSERT_TRUE(Tool().ParseDebugOptions("showtextframes", "yes"));
    Tool().Create();
    EXPECT_TRUE(Tool().IsDialogShow());
    EXPECT_FALSE(Tool().IsCreated());
    EXPECT_EQ(Tool().GetWindow(), nullptr);
    EXPECT_NE(LogText().find("LanguageTool: could not load xrs/languagetool.xrs"), std::string::npos);
    // Other values turn it off; other names are not the tool's.
    EXPECT_TRUE(Tool().ParseDebugOptions("SHOWTEXTFRAMES", "no"));
    EXPECT_FALSE(Tool().IsDialogShow());
    EXPECT_FALSE(Tool().ParseDebugOptions("showframes", "yes"));
}

// ---- The tool window ----

TEST_F(LanguageToolTest, ResourcesGiveTheColours) {
    Start();
    EXPECT_EQ(Tool().GetHighlightColour(), (LanguageTool::Colour{255, 0, 255, 255}));
    EXPECT_EQ(Tool().GetFrameColours(),
              (std::vector<LanguageTool::Colour>{{255, 0, 0, 255}, {0, 0, 255, 255}}));
    int w = 0, h = 0;
    ASSERT_TRUE(platform::GetClientSize(Tool().GetWindow(), &w, &h));
    EXPECT_EQ(w, 220);
    EXPECT_EQ(h, 160);
}

TEST_F(LanguageToolTest, ResourcesWithoutFrameColoursGiveWhite) {
    fs::create_directories("xrs");
    testenv::WriteFile("xrs/languagetool.xrs", "{ = Data\n { = FrameColors\n  other = red\n }\n}\n");
    ASSERT_TRUE(Tool().ParseDebugOptions("showtextframes", "yes"));
    Tool().Create();
    ASSERT_TRUE(Tool().IsCreated());
    EXPECT_EQ(Tool().GetFrameColours(), (std::vector<LanguageTool::Colour>{{255, 255, 255, 255}}));
    EXPECT_EQ(Tool().GetHighlightColour(), (LanguageTool::Colour{255, 0, 0, 255}));
}

TEST_F(LanguageToolTest, ClicksOnTheButtonsBecomeCommands) {
    Start();
    const uint32_t face = ToolPixel(215, 150);
    EXPECT_EQ(face, 0xFFF0F0F0u);
    // Show frames: its box gets a mark; its caption is not framed although
    // frames are now on.
    EXPECT_FALSE(Tool().ShowsFrames());
    ClickTool(100, 45);
    EXPECT_TRUE(Tool().ShowsFrames());
    bool marked = false;
    for (int y = 39; y < 52; ++y) {
        for (int x = 7; x < 20; ++x) marked = marked || ToolPixel(x, y) == 0xFF000000u;
    }
    EXPECT_TRUE(marked);
    EXPECT_EQ(ToolPixel(25, 35), face);

    // Where "Bold frames" and "Font-variable frame color" overlap, the
    // earlier made takes the click.
    ClickTool(100, 72);
    EXPECT_EQ(Tool().GetFrameThickness(), 2);
    EXPECT_FALSE(Tool().HasFontVariableColours());
    ClickTool(100, 85);
    EXPECT_TRUE(Tool().HasFontVariableColours());
    ClickTool(100, 72);
    EXPECT_EQ(Tool().GetFrameThickness(), 1);

    // "Change frame color" steps through the colours, fully opaque.
    ClickTool(100, 105);
    EXPECT_EQ(Tool().GetFrameColour(), (LanguageTool::Colour{255, 0, 0, 255}));
    ClickTool(100, 105);
    EXPECT_EQ(Tool().GetFrameColour(), (LanguageTool::Colour{0, 255, 0, 255}));

    // A press on one button and a release on another is no click.
    platform::PostMessage(Tool().GetWindow(), platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, platform::MakeLParam(100, 15));
    platform::PostMessage(Tool().GetWindow(), platform::WM_LBUTTONUP, 0, platform::MakeLParam(100, 45));
    Tool().ProcessMessages();
    EXPECT_FALSE(Tool().AreScreenshotsRequested());
    EXPECT_TRUE(Tool().ShowsFrames());

    // Commands repaint the whole screen; "Screenshots" too, as its pictures
    // are taken in the draw pass.
    Frame();
    ASSERT_FALSE(Render::Instance().IsInvalidated());
    Tool().OnCommand(LanguageTool::CMD_SCREENSHOTS);
    EXPECT_TRUE(Tool().AreScreenshotsRequested());
    EXPECT_TRUE(Render::Instance().IsInvalidated());
    Frame();
    ASSERT_FALSE(Render::Instance().IsInvalidated());
    Tool().OnCommand(LanguageTool::CMD_CHANGE_FRAME_COLOR);
    EXPECT_TRUE(Render::Instance().IsInvalidated());
}

// ---- Frames and highlight ----

TEST_F(LanguageToolTest, TextsGetFramesOneOrTwoPixelsWide) {
    Start();
    auto window = MakeWindow("a.xrs", 1, "DLG_A", 100, 100, 0xFF808080u);
    Add(window.get());
    MoveTo(700, 500);
    ClickTool(100, 45);  // show frames
    ASSERT_TRUE(Tool().ShowsFrames());
    // The caption box's bottom edge and left edge, away from the glyphs.
    const int left = 100 + TextWindow::kBoxX, bottom = 100 + TextWindow::kBoxY + TextWindow::kBoxHeight - 1;
    struct Case {
        bool bold;
        uint32_t ring1;  // second pixel from the edge
    } const cases[] = {{false, 0xFF808080u}, {true, kToolWhite}};
    for (const Case& c : cases) {
        if ((Tool().GetFrameThickness() == 2) != c.bold) ClickTool(100, 60);
        Redraw();
        const testenv::Picture back = Back();
        EXPECT_EQ(back.At(left + 60, bottom), kToolWhite) << c.bold;
        EXPECT_EQ(back.At(left + 60, bottom - 1), c.ring1) << c.bold;
        EXPECT_EQ(back.At(left + 60, bottom - 2), 0xFF808080u) << c.bold;
        EXPECT_EQ(back.At(left, bottom - 10), kToolWhite) << c.bold;
        EXPECT_EQ(back.At(left + 1, bottom - 10), c.ring1) << c.bold;
        EXPECT_EQ(back.At(left + 2, bottom - 10), 0xFF808080u) << c.bold;
        // Outside the box: the window.
        EXPECT_EQ(back.At(left - 1, bottom - 10), 0xFF808080u) << c.bold;
    }
}

TEST_F(LanguageToolTest, FontVariableColoursFollowTheFontsSeenSinceTheLastFullRedraw) {
    Start();
    ClickTool(100, 45);  // show frames
    ClickTool(100, 85);  // font-variable colours
    ASSERT_TRUE(Tool().HasFontVariableColours());
    int a = 0, b = 0, c = 0;
    CFont* fontA = reinterpret_cast<CFont*>(&a);
    CFont* fontB = reinterpret_cast<CFont*>(&b);
    CFont* fontC = reinterpret_cast<CFont*>(&c);
    Bitmap* bitmap = MakeBitmap(6, 5, 0xFF000000u);
    auto frameOf = [&](CFont* font) {
        DrawBoundingRectOf(bitmap, font);
        return testenv::PictureOf(bitmap).At(0, 0);
    };
    // The first font met takes the first colour, the second the second, a
    // third (past the two colours) the first again; a font seen before
    // keeps its colour.
    EXPECT_EQ(frameOf(fontA), kToolRed);
    EXPECT_EQ(frameOf(fontB), kToolBlue);
    EXPECT_EQ(frameOf(fontC), kToolRed);
    EXPECT_EQ(frameOf(fontB), kToolBlue);
    // A full redraw forgets the fonts seen.
    Render::Instance().InvalidateScreen();
    ASSERT_TRUE(Tool().RedrawScreen());
    EXPECT_EQ(frameOf(fontB), kToolRed);

    // One colour for all without the font-variable colours.
    ClickTool(100, 85);
    EXPECT_EQ(frameOf(fontB), kToolWhite);
}

TEST_F(LanguageToolTest, FramePixelsAreThoseCloserToTheEdgeThanTheThickness) {
    Start();
    ClickTool(100, 45);
    ClickTool(100, 60);  // bold
    Bitmap* bitmap = MakeBitmap(6, 5, 0xFF000000u);
    int font = 0;
    DrawBoundingRectOf(bitmap, reinterpret_cast<CFont*>(&font));
    testenv::Picture expected = testenv::PictureOf(bitmap);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) expected.Set(x, y, (x >= 2 && x <= 3 && y == 2) ? 0xFF000000u : kToolWhite);
    }
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(bitmap), expected, "bold_frame"));
    // An area larger than the bitmap writes only inside it.
    Bitmap* small = MakeBitmap(3, 3, 0xFF000000u);
    Tool().DrawBoundingRect(small, 10, 10, reinterpret_cast<CFont*>(&font));
    EXPECT_EQ(testenv::PictureOf(small).At(2, 2), 0xFF000000u);
    EXPECT_EQ(testenv::PictureOf(small).At(2, 0), kToolWhite);
}

TEST_F(LanguageToolTest, TheTextFieldUnderThePointerIsHighlighted) {
    Start();
    auto window = MakeWindow("a.xrs", 1, "DLG_A", 100, 100, 0xFF808080u);
    Add(window.get());
    ClickTool(100, 45);  // show frames
    const int left = 100 + TextWindow::kBoxX, top = 100 + TextWindow::kBoxY;
    const int bottom = top + TextWindow::kBoxHeight - 1;
    // The bench shows no cursor, so a move alone paints nothing: redraw.
    MoveTo(left + 100, top + 1);
    Redraw();
    const testenv::Picture back = Back();
    ASSERT_EQ(Tool().GetHighlightAreas().size(), 1u);
    // Two pixels of highlight over the frame, the inside untouched.
    EXPECT_EQ(back.At(left + 30, bottom), kMagenta);
    EXPECT_EQ(back.At(left + 30, bottom - 1), kMagenta);
    EXPECT_EQ(back.At(left + 30, bottom - 2), 0xFF808080u);
    EXPECT_EQ(back.At(left + 1, bottom - 10), kMagenta);
    EXPECT_EQ(back.At(left + 2, bottom - 10), 0xFF808080u);

    // Away from the field: only the frame again.
    MoveTo(700, 500);
    Redraw();
    EXPECT_TRUE(Tool().GetHighlightAreas().empty());
    EXPECT_EQ(Back().At(left + 30, bottom), kToolWhite);

    // Outside a draw pass: the pointer's move alone asks for a full redraw.
    EXPECT_FALSE(Tool().RedrawScreen());
    Post(platform::WM_MOUSEMOVE, 0, platform::MakeLParam(600, 500));
    Pump();
    EXPECT_TRUE(Tool().RedrawScreen());
    EXPECT_TRUE(Render::Instance().IsInvalidated());
}

// ---- Screenshots ----

TEST_F(LanguageToolTest, ScreenshotsOfThreeWindowsGoToOneFolderWithTheirIndex) {
    Start();
    clock.SetWall(1262303999);
    auto a = MakeWindow("res/lobby.xrs", 1, "DLG_A", 0, 0, 0xFFFF0000u);
    auto b = MakeWindow("res/table.xrs", 2, "DLG_B", 300, 0, 0xFF0000FFu);
    auto c = MakeWindow("res/cashier.xrs", 3, "DLG_C", 0, 300, 0xFFFFFF00u);
    Add(a.get());
    Add(b.get());
    Add(c.get());
    ClickTool(100, 15);

    const std::string stamp = Stamp();
    const std::string folder = "imgs_" + stamp;
    ASSERT_TRUE(fs::is_directory(folder));
    const std::vector<CWindowBase*> list = Manager().GetWindowList();
    ASSERT_EQ(list.size(), 3u);
    // From the last of the list to the first.
    std::string expected = "<html><body>\n";
    std::set<std::string> files = {"index_" + stamp + ".html"};
    for (size_t i = 0; i < 3; ++i) {
        CWindowBase* window = list[2 - i];
        const std::string name = std::to_string(i) + "_" + window->GetResID() + "_" + stamp;
        expected += "<br><img src=\"" + name + ".jpg\"/> \n<br><b> Image : " + name + "</b>\n<br><b> File : " +
                    window->GetFileName() + "\n";
        files.insert(name + ".jpg");

        // Each picture shows its window alone on green.
        const std::string jpeg = testenv::ReadFile(folder + "/" + name + ".jpg");
        ASSERT_GT(jpeg.size(), 2u);
        EXPECT_EQ(static_cast<uint8_t>(jpeg[0]), 0xFF);
        EXPECT_EQ(static_cast<uint8_t>(jpeg[1]), 0xD8);
        platform::Image image;
        ASSERT_EQ(platform::DecodeImage(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size(),
                                        platform::IMAGE_JPG, image),
                  platform::DecodeResult::Ok);
        ASSERT_EQ(image.width, 800);
        ASSERT_EQ(image.height, 600);
        const testenv::Picture picture = testenv::PictureOf(image.pixels.data(), 800, 600, 800 * 4);
        for (CWindowBase* other : list) {
            const uint32_t seen = picture.At(other->GetX() + 180, other->GetY() + 80) & 0xFFFFFFu;
            const uint32_t want = other == window ? (other == a.get() ? 0xFF0000u : other == b.get() ? 0x0000FFu : 0xFFFF00u)
                                                  : 0x00FF00u;
            for (int shift : {0, 8, 16}) {
                EXPECT_NEAR(static_cast<int>((seen >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 16)
                    << name << " at window " << other->GetResID();
            }
        }
    }
    expected += "</body></html>";
    EXPECT_EQ(testenv::ReadFile(folder + "/index_" + stamp + ".html"), expected);
    EXPECT_EQ(FilesIn(folder), files);
    EXPECT_FALSE(Tool().AreScreenshotsRequested());
    // The page goes to the opener (refused here: the test's folder is not
    // the program's).
    EXPECT_NE(LogText().find("xShowURL: Refused to open '" + Dir() + "/" + folder + "/index_" + stamp + ".html'"),
              std::string::npos);

    // The message does the same as the button, once.
    clock.Advance(1000);
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(LanguageTool::kScreenshotsMessage));
    msgcoord::Coordinator::Instance().ProcessQueue();
    Redraw();
    ASSERT_TRUE(fs::is_directory("imgs_" + Stamp()));
    EXPECT_EQ(FilesIn("imgs_" + Stamp()).size(), 4u);
    clock.Advance(1000);
    Redraw();
    EXPECT_FALSE(fs::exists("imgs_" + Stamp()));
}

TEST_F(LanguageToolTest, CapturesThatCannotBeReadOrDecodedGiveNoJpeg) {
    testenv::WriteFile("bad.bmp", "BM this is no bitmap");
    EXPECT_FALSE(languagetool::ConvertCaptureToJpeg("bad.bmp", "bad.jpg"));
    EXPECT_FALSE(languagetool::ConvertCaptureToJpeg("missing.bmp", "missing.jpg"));
    EXPECT_FALSE(fs::exists("bad.jpg"));
    EXPECT_FALSE(fs::exists("missing.jpg"));
    EXPECT_NE(LogText().find("LanguageTool: could not decode the capture bad.bmp."), std::string::npos);
}

TEST_F(LanguageToolTest, NamesFromWindowsStayInsideTheFolderAndOutOfThePageMarkup) {
    Start();
    auto hostile = MakeWindow("<b>\"x\"&.xrs", 1, "../../up/x\\y:z", 0, 0, 0xFF808080u);
    auto plain = MakeWindow("p.xrs", 2, "DLG_P", 0, 0, 0xFF808080u);
    Tool().OnCommand(LanguageTool::CMD_SCREENSHOTS);
    // Entries without a window are counted too.
    Tool().SaveToScreenToFile({plain.get(), nullptr, hostile.get()});
    const std::string stamp = Stamp();
    const std::string folder = "imgs_" + stamp;
    const std::string name = "0_.._.._up_x_y_z_" + stamp;
    EXPECT_EQ(FilesIn(folder), (std::set<std::string>{"index_" + stamp + ".html", name + ".jpg",
                                                      "2_DLG_P_" + stamp + ".jpg"}));
    for (const auto& entry : fs::recursive_directory_iterator(Dir())) {
        const std::string extension = entry.path().extension().string();
        if (extension == ".jpg" || extension == ".bmp") {
            EXPECT_EQ(entry.path().parent_path(), fs::path(Dir()) / folder) << entry.path();
        }
    }
    const std::string page = testenv::ReadFile(folder + "/index_" + stamp + ".html");
    EXPECT_NE(page.find("<br><b> File : &lt;b&gt;&quot;x&quot;&amp;.xrs\n"), std::string::npos) << page;
}

} // namespace
