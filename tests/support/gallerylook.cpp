/*
 * Draws a complete set of window artwork in memory and writes it to the current directory as PNG
 * files, together with a resource script that refers to them, a short Theora clip and a small
 * language-tool script. The painters feed one list of pictures; WriteFiles saves that list, while
 * Resources builds it again to give each file its define, so names on disk and in the script
 * agree. Picture sizes and the script's coordinates are matched by hand. Call WriteFiles with the
 * intended output folder as the current directory, and Forget afterwards to drop the font variable
 * it sets.
 */
#include "tests/support/gallerylook.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "tests/support/pixels.h"
#include "tests/support/testenv.h"
#include "tests/support/theoraencoder.h"

namespace testenv::gallery {
namespace {

// The look's colours (0xAARRGGBB).
constexpr uint32_t kInk = 0xFF101820u;        // edges and marks
constexpr uint32_t kBackground = 0xFF2E4057u;  // the window
constexpr uint32_t kBand = 0xFF1C2A3Au;        // the window's handle band
// The script's Edit controls spell this colour again as "242 242 234 255", in decimal and in the
// order red, green, blue, alpha, so a new paper colour has to be changed there too.
constexpr uint32_t kPaper = 0xFFF2F2EAu;       // fields
// Four states: released, pressed, highlighted, disabled.
constexpr uint32_t kStates[4] = {0xFF4F86C6u, 0xFF2D5E99u, 0xFF8DB8E8u, 0xFF8A8A8Au};
// In the same order as kStates, since Pictures indexes both with one state number. Four spells out
// the upper-case forms, so a renamed suffix must change there as well.
constexpr const char* kStateNames[4] = {"up", "down", "hot", "off"};

// Passing the fill as the edge too gives a plain rectangle without an outline, as for the list's
// hover and selection bars.
Picture Box(int width, int height, uint32_t fill, uint32_t edge = kInk) {
    Picture picture;
    picture.width = width;
    picture.height = height;
    // Four bytes a pixel; the cast comes first so that the product is worked out in size_t rather
    // than int.
    picture.pixels.resize(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A box two pixels wide is all edge: the 2 by 14 caret never shows its fill.
            const bool onEdge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            picture.Set(x, y, onEdge ? edge : fill);
        }
    }
    return picture;
}

// A triangle of ink in the middle of a box, pointing up or down.
Picture Arrow(int size, uint32_t fill, bool up) {
    Picture picture = Box(size, size, fill);
    // The row counts from the tip, which is one pixel wide, and each further row is two pixels
    // wider. At size 16 there are five rows: pointing up they run from y 5 down to 9, pointing
    // down from y 10 up to 6, and the widest covers x 4 to 12.
    for (int row = 0; row < size / 3; ++row) {
        const int y = up ? size / 3 + row : size - 1 - size / 3 - row;
        for (int x = size / 2 - row; x <= size / 2 + row; ++x) picture.Set(x, y, kInk);
    }
    return picture;
}

// A cross of ink in a box.
Picture Cross(int size, uint32_t fill) {
    Picture picture = Box(size, size, fill);
    // Starts three pixels in, so the strokes stay clear of the edge: at size 16 they join (3,3) to
    // (12,12) and (12,3) to (3,12).
    for (int i = 3; i < size - 3; ++i) {
        picture.Set(i, i, kInk);
        picture.Set(size - 1 - i, i, kInk);
    }
    return picture;
}

// A tick: a green mark on transparency.
Picture Tick(int size) {
    Picture picture;
    picture.width = picture.height = size;
    // Zero bytes give alpha 0, which Check relies on to tell the mark from its surroundings.
    picture.pixels.assign(static_cast<size_t>(size) * size * 4, 0);
    // The short stroke falls to the right, two pixels thick through t. At size 14 its lower pixels
    // go from (2,7) to (5,10).
    for (int i = 0; i < size / 3; ++i) {
        for (int t = 0; t < 2; ++t) picture.Set(2 + i, size / 2 + i - t, 0xFF1FA34Au);
    }
    // The long stroke starts one column on at the height where the short one ended, then rises: at
    // size 14 from (6,10) to (12,4). The count keeps the last column at size - 2, inside the
    // picture.
    for (int i = 0; i < size - size / 3 - 3; ++i) {
        for (int t = 0; t < 2; ++t) picture.Set(2 + size / 3 + i, size / 2 + size / 3 - 1 - i - t, 0xFF1FA34Au);
    }
    return picture;
}

// A ticked box.
Picture Check(int size) {
    Picture picture = Box(size, size, kPaper);
    // Two pixels smaller than the box and placed one pixel in, so the tick cannot overwrite the
    // outline.
    const Picture tick = Tick(size - 2);
    for (int y = 0; y < tick.height; ++y) {
        for (int x = 0; x < tick.width; ++x) {
            // Copies only pixels with some alpha; copying the rest would punch transparent holes
            // into the paper.
            if (tick.At(x, y) >> 24) picture.Set(1 + x, 1 + y, tick.At(x, y));
        }
    }
    return picture;
}

// The window: the handle's band over the background, a one-pixel edge.
Picture Back() {
    Picture picture = Box(kWidth, kHeight, kBackground);
    // Rows 1 to 29, so that with the edge in row 0 the band fills the 30 rows given to the
    // DragHandle in the script.
    for (int y = 1; y < 30; ++y) {
        for (int x = 1; x < kWidth - 1; ++x) picture.Set(x, y, kBand);
    }
    return picture;
}

struct File {
    // Serves both as the path written and as the source of the define, so it must end in a
    // four-character extension such as ".png".
    std::string name;
    Picture picture;
};

// An entry added here gets its file and its define without further changes. The sizes have to
// follow the script's controls: the button's 100 by 40, the list's 400 by 100 and the column's
// 250, for example, appear in both places.
std::vector<File> Pictures() {
    std::vector<File> files = {{"back.png", Back()},
                               {"caret.png", Box(2, 14, kInk, kInk)},
                               {"tick.png", Tick(14)},
                               {"field.png", Box(150, 20, kPaper)},
                               {"thumb.png", Box(16, 16, kStates[0])},
                               {"bar.png", Box(150, 20, 0xFF1FA34Au, 0xFF0D5C26u)},
                               // The open combo list's background.
                               {"dropframe.png", Box(150, 60, kPaper)},
                               // What the program gives the canvas.
                               {"canvas.png", Box(60, 60, 0xFF7850A0u)},
                               // The list: its panel, the bar under the hovered
                               // row and the bar under the selected one.
                               {"list_up.png", Box(400, 100, kBand)},
                               {"list_down.png", Box(400, 20, kStates[1], kStates[1])},
                               {"list_hot.png", Box(400, 20, kStates[2], kStates[2])},
                               {"list_off.png", Box(400, 100, kStates[3])}};
    // Seven kinds in four states add 28 pictures to the 12 fixed ones.
    for (int state = 0; state < 4; ++state) {
        const std::string suffix = std::string("_") + kStateNames[state] + ".png";
        files.push_back({"button" + suffix, Box(100, 40, kStates[state])});
        // A released row is plain paper, like an empty field; only the other states take their
        // state colour.
        files.push_back({"row" + suffix, Box(150, 20, state == 0 ? kPaper : kStates[state])});
        files.push_back({"header" + suffix, Box(250, 20, kStates[state])});
        files.push_back({"up" + suffix, Arrow(16, kStates[state], true)});
        files.push_back({"down" + suffix, Arrow(16, kStates[state], false)});
        files.push_back({"close" + suffix, Cross(16, kStates[state])});
        // The pressed state is the ticked box. Released and disabled look the same, so a picture
        // of the screen cannot tell those two apart.
        files.push_back({"box" + suffix, state == 1 ? Check(16) : Box(16, 16, state == 2 ? kStates[2] : kPaper)});
    }
    return files;
}

// Four clips of one kind: released, pressed, highlighted, disabled.
std::string Four(const std::string& kind) {
    // The kind must be given in upper case to match the defines Resources makes: "BOX" gives
    // IDB_BOX_UP, IDB_BOX_DOWN and so on. The column headers need another order, highlighted
    // before pressed and no disabled clip, and so have their own string.
    return "IDB_" + kind + "_UP, IDB_" + kind + "_DOWN, IDB_" + kind + "_HOT, IDB_" + kind + "_OFF";
}

std::string Resources() {
    std::string bitmaps = "{ = Bitmaps\n";
    for (const File& file : Pictures()) {
        // Cuts the extension off: "list_up.png" becomes IDB_list_up here and IDB_LIST_UP after the
        // loop below.
        std::string define = "IDB_" + file.name.substr(0, file.name.size() - 4);
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF.
        for (char& c : define) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        bitmaps += " " + define + " = " + file.name + ", 0, 0, -1, -1\n";
    }
    bitmaps += "}\n";
    // Each column's header, unsorted, ascending and descending: normal,
    // highlighted, pressed.
    const std::string header = "IDB_HEADER_UP, IDB_HEADER_HOT, IDB_HEADER_DOWN";
    // Adjacent literals join at compile time, but a literal next to a call or a variable needs a
    // plus on each side. Every IDB_ name used below must come from a file in Pictures. The
    // ticker's width and delay are written in from constants, so code using those constants stays
    // in step with the script.
    return "{ = Defines\n"
           " IDW_GALLERY = 100\n IDC_HANDLE = 1\n IDC_DEAL = 2\n IDC_NAME = 3\n IDC_TITLE = 4\n IDC_LABEL = 5\n"
           " IDC_SOUND = 6\n IDC_LINK = 7\n IDC_SEATS = 8\n IDC_ONE = 9\n IDC_TWO = 10\n IDC_VOLUME = 11\n"
           " IDC_NEWS = 12\n IDC_GAME = 13\n IDC_GAMENAME = 14\n IDC_TICKER = 15\n IDC_LOAD = 16\n IDC_PIE = 17\n"
           " IDC_BOX = 18\n IDC_INNER = 19\n IDC_CANVAS = 20\n IDC_MOVIE = 21\n IDC_TREE = 22\n IDC_WEB = 23\n"
           " IDC_LIST = 24\n IDC_GLASS = 25\n IDC_CITY = 26\n IDC_CLOSE = 27\n"
           "}\n" +
           bitmaps +
           "{ = Fonts\n FONT_MAIN = DejaVuSans.ttf, 12\n FONT_BOLD = DejaVuSans-Bold.ttf, 13\n}\n"
           "{ = Strings\n TXT_NEWS = 1, \"Big news today: the tables open at eight, the wheel spins at nine "
           "and the last round starts at midnight.\"\n TXT_SITE = 2, \"https://example.org/help\"\n"
           // The texts of the title's CreateStatic and of the list's column.
           " IDC_TITLE = 3, \"Gallery\"\n TXT_TABLE = 4, \"Table\"\n}\n"
           "{ = Defaults\n Font = FONT_MAIN\n Caret = IDB_CARET\n Check = IDB_TICK\n"
           " Close = " + Four("CLOSE") + "\n Drop = " + Four("DOWN") + "\n ArrowUp = " + Four("UP") +
           "\n ArrowDown = " + Four("DOWN") + "\n}\n"
           "{ = Window, IDW_GALLERY\n"
           " Create = 0, 50, 40, 620, 440, 0\n"
           // Bit value 4 of the frame flags asks for the background bitmap.
           // A window draws no close button of its own and no control takes
           // the default close bitmaps, so the look places a button with them.
           " FrameFlags = XWIN_CLOSE\n"
           " FrameBitmap = IDB_BACK\n"
           " { = DragHandle, IDC_HANDLE\n  Create = 0, 0, 580, 30\n }\n"
           " { = Button, IDC_CLOSE\n  Create = \"\", 592, 7, 16, 16\n  Bitmap = " + Four("CLOSE") + "\n }\n"
           " CreateStatic = IDC_TITLE, x, 10, 35, 80, 16, 0\n"
           " { = Static, IDC_LABEL\n  Create = Label, 100, 35, 60, 16\n  Font = FONT_BOLD\n"
           "  TextColor = \"255 220 120 255\"\n }\n"
           " { = Button, IDC_DEAL\n  Create = Deal, 10, 60, 100, 40\n  Bitmap = " + Four("BUTTON") +
           "\n  Font = FONT_BOLD\n"
           "  { = Tooltip\n   Create = \"Deal the cards\", 0, 0, 120, 20, 0\n   Bitmap = IDB_FIELD\n  }\n }\n"
           " { = Checkbox, IDC_SOUND\n  Create = Sound, 10, 110, 100, 20, 16\n  Flags = CNTRL_HASBITMAP\n  Bitmap = " + Four("BOX") + "\n"
           "  { = Caption\n   TextColor = \"255 255 255 255\"\n  }\n }\n"
           " { = Edit, IDC_NAME\n  Create = \"\", 10, 140, 150, 20, 12, CNTRL_TABSTOP\n  Font = FONT_MAIN\n"
           "  BackgroundColor = \"242 242 234 255\"\n  TextColor = \"0 0 0 255\"\n }\n"
           " { = URL, IDC_LINK\n  Create = Help, TXT_SITE, 10, 170, 80, 20, NULL, 0\n  Font = FONT_MAIN\n"
           "  TextColor = \"140 200 255 255\"\n }\n"
           " { = Groupbox, IDC_SEATS\n  Create = Seats, 10, 200, 150, 80, 0\n"
           "  { = Radio, IDC_ONE\n   Create = One, 10, 20, 100, 20, 16, NULL, 0\n   Bitmap = " + Four("BOX") + "\n  }\n"
           "  { = Radio, IDC_TWO\n   Create = Two, 10, 50, 100, 20, 16, NULL, 0\n   Bitmap = " + Four("BOX") + "\n  }\n }\n"
           " { = Edit, IDC_CITY\n  Create = \"\", 10, 290, 150, 20, 12, CNTRL_TABSTOP\n  Font = FONT_MAIN\n"
           "  BackgroundColor = \"242 242 234 255\"\n  TextColor = \"0 0 0 255\"\n }\n"
           " { = Slider, IDC_VOLUME\n  Create = 170, 40, 16, 120, 0, 20, 3, 5, 0\n"
           "  { = Up\n   Bitmap = " + Four("UP") + "\n  }\n"
           "  { = Down\n   Bitmap = " + Four("DOWN") + "\n  }\n"
           "  { = Drag\n   Bitmap = IDB_THUMB\n  }\n }\n"
           " { = TextView, IDC_NEWS\n  Create = 200, 40, 150, 80, 16, 16, 0\n  Text = TXT_NEWS\n  Font = FONT_MAIN\n"
           "  TextColor = \"255 255 255 255\"\n }\n"
           " { = ComboboxEx, IDC_GAME\n  Create = 200, 130, 150, 20, 70, 20, 16, 16, NULL, 0\n"
           "  CreateStatic = IDC_GAMENAME, x, 0, 0, 150, 20, 0\n"
           "  { = DropList\n   Flags = CNTRL_HASBITMAP\n   Bitmap = " + Four("ROW") + "\n   TextArea = 4, 2, 130, 16\n"
           "   FrameBitmap = IDB_DROPFRAME\n  }\n"
           "  Font = FONT_MAIN\n  TextColor = \"0 0 0 255\"\n"
           "  Text = Poker\n  Text = Roulette\n  Text = Bingo\n  DefaultText = Poker\n }\n"
           " { = Scrolltext, IDC_TICKER\n  Create = Hello, 200, 160, " + std::to_string(kTickerWidth) + ", 20, 4, 0\n  Delay = " +
           std::to_string(kTickerDelay) + "\n"
           "  Text = \"News ticker\"\n  Font = FONT_MAIN\n }\n"
           " { = ProgressEx, IDC_LOAD\n  Create = Loading, 200, 190, 150, 20\n  Bitmap = IDB_BAR\n"
           "  { = Bar\n   DisplayArea = 5, 5, 140, 10\n  }\n }\n"
           " { = Timeout, IDC_PIE\n  Create = 380, 40, 80, 80, 40, 40, 30, 0\n  Bitmap = IDB_FIELD\n }\n"
           " { = ControlContainer, IDC_BOX\n  Create = 0, 380, 130, 180, 60, NULL, 0\n"
           "  { = Button, IDC_INNER\n   Create = Inside, 10, 10, 100, 40\n   Bitmap = " + Four("BUTTON") +
           "\n  }\n }\n"
           // A canvas reads no more than its place: the program gives it its
           // bitmap.
           " { = Canvas, IDC_CANVAS\n  Create = 470, 40, 60, 60\n }\n"
           " { = Video, IDC_MOVIE\n  Create = gallery.ogv, 540, 40\n }\n"
           " { = TreeView, IDC_TREE\n  Create = 200, 220, 200, 100, 20, 16, 16, 0\n"
           "  { = Level\n   Indent = 20\n   Column = 180\n  }\n }\n"
           " { = BrowserControl, IDC_WEB\n  Create = about:blank, 420, 220, 180, 100\n }\n"
           // A header button draws its bitmaps only with CNTRL_HASBITMAP among
           // the column's flags; its title is the string of the first value.
           // The list draws its panel and the bars under the hovered and the
           // selected row only with CNTRL_HASBITMAP.
           " { = ListView, IDC_LIST\n  Create = 10, 330, 400, 100, 20, 16, 16, 20, 0\n"
           "  Flags = CNTRL_HASBITMAP\n  Bitmap = " + Four("LIST") + "\n"
           "  { = Column\n   Create = TXT_TABLE, 250\n   Bitmap = " + header + ", " + header + ", " + header +
           "\n   Flags = CNTRL_HASBITMAP\n   TextArea = 4, 2, -1, 16\n  }\n"
           "  Text = FONT_MAIN, One\n  Text = FONT_MAIN, Two\n  Text = FONT_MAIN, Three\n  Text = FONT_MAIN, Four\n"
           "  Text = FONT_MAIN, Five\n  Text = FONT_MAIN, Six\n  Text = FONT_MAIN, Seven\n  Text = FONT_MAIN, Eight\n"
           " }\n"
           " { = Transparent, IDC_GLASS\n  Create = 420, 340, 100, 60\n }\n"
           "}\n";
}

} // namespace

bool WriteFiles() {
    for (const File& file : Pictures()) {
        // Stops at the first picture that cannot be written; those already saved stay on disk.
        if (!WritePng(file.name, file.picture)) return false;
    }
    TheoraVideo video;
    // All four frames are alike, so which of them is showing makes no difference to the colour
    // expected.
    video.frames.assign(4, SolidColour{81, 90, 240});
    const std::vector<unsigned char> ogv = EncodeTheora(video);
    if (ogv.empty()) return false;
    // Built from a pair of iterators, so zero bytes inside the clip do not cut it short.
    WriteFile("gallery.ogv", std::string(ogv.begin(), ogv.end()));
    WriteFile("gallery.xrs", Resources());
    std::error_code ignored;
    // With an error_code this does not throw, and a folder that already exists is no error.
    std::filesystem::create_directories("xrs", ignored);
    WriteFile("xrs/languagetool.xrs", "{ = Data\n HighlightColor = \"255 0 255 255\"\n { = FrameColors\n"
                                      "  c = \"255 80 80 255\"\n  c = \"80 255 80 255\"\n }\n}\n");
    // Comes last, so an early return leaves the environment untouched. The folder has to hold
    // DejaVuSans.ttf and DejaVuSans-Bold.ttf, the two files the Fonts section names.
    setenv("BASEKIT_FONT_DIRS", "/usr/share/fonts/truetype/dejavu", 1);
    return true;
}

// Removes the variable outright instead of bringing back an earlier value, and leaves the written
// files in place. Does nothing when the variable is not set.
void Forget() { unsetenv("BASEKIT_FONT_DIRS"); }

} // namespace testenv::gallery
