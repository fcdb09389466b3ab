/*
 * Turns the window chunk, the "Create" items and the common control keywords of a resource file
 * into plain records. EnterWindow comes first: it positions the data in the chunk of one window,
 * and ReadWindow then reads that window's own items. For a control, CreateLayoutOf picks a table
 * row that ReadCreate and ReadValues follow value by value, while ReadCommon walks the optional
 * keywords in enum order. All readers share the cursor inside CResData, so FindItem, FirstItem and
 * NextItem decide which item the following Get calls read. Records are filled as reading proceeds,
 * so after a failure they still hold what was read before it.
 */
#include "basekit/gui/dialogs/dialogreader.h"

#include <cstring>

#include "basekit/foundation/formats/xrsserialization.h"
#include "basekit/foundation/formats/xstring.h"
#include "basekit/gui/dialogs/guictrl.h"
#include "basekit/resources/resdata.h"

namespace dialogread {

ZR_MODULE_LOG(Logger, "gui.control.dialog")

namespace {

// Bit of the frame flags that makes "FrameBitmap" mandatory in ReadWindow. Frame flags of 6 (4 +
// 2) contain it, frame flags of 3 (2 + 1) do not.
constexpr unsigned long kFrameFlagBitmap = 4;

// The "%s" in these texts is filled by LogNamed through text replacement, not by the logger's own
// formatting.
const char kBadCreate[] = "Unable to get the create data for \"%s\"";
const char kBadCntrlCreate[] = "Unable to get the cntrl create data for \"%s\"";
// Shared by several rows of the table. Without a "%s" the text is logged as it stands, so the
// define name passed along does not appear.
const char kMissingStatic[] = "\"Create\" keyword missing for static cntrl";
const char kMissingButton[] = "\"Create\" keyword missing for button cntrl";

using V = Value;

// Indexed by the GUICTRL_ codes.
const CreateLayout kLayouts[] = {
    /* Static */ {kMissingStatic, kBadCreate, 5, 6, {V::Text, V::Long, V::Long, V::Long, V::Long, V::Flags}},
    /* Button */
    {kMissingButton, kBadCreate, 5, 7, {V::Text, V::Long, V::Long, V::Long, V::Long, V::Hotkey, V::Flags}},
    /* Groupbox */
    {"\"Create\" keyword missing for groupbox cntrl", kBadCreate, 6, 6,
     {V::Text, V::Long, V::Long, V::Long, V::Long, V::Flags}},
    /* Radio */
    {kMissingButton, kBadCreate, 8, 8,
     {V::Text, V::Long, V::Long, V::Long, V::Long, V::Long, V::Hotkey, V::Flags}},
    /* Slider */
    {kMissingButton, kBadCreate, 9, 9,
     {V::Long, V::Long, V::Long, V::Long, V::Long, V::Long, V::Long, V::Long, V::Flags}},
    /* ComboboxEx */
    {"\"Create\" keyword missing for combobox cntrl", kBadCreate, 10, 10,
     {V::Long, V::Long, V::Long, V::Long, V::Long, V::Long, V::Long, V::Long, V::Hotkey, V::Flags}},
    /* Edit */
    {"\"Create\" keyword missing for edit cntrl (\"%s\")", kBadCntrlCreate, 7, 8,
     {V::Text, V::Long, V::Long, V::Long, V::Long, V::Long, V::Flags, V::Flags}},
    /* Checkbox */
    {"\"Create\" keyword missing for checkbox cntrl", kBadCreate, 6, 8,
     {V::Text, V::Long, V::Long, V::Long, V::Long, V::Long, V::Hotkey, V::Flags}},
    /* Scrolltext */
    {"\"Create\" keyword missing for scrolltext cntrl", kBadCreate, 7, 7,
     {V::Text, V::Long, V::Long, V::Long, V::Long, V::Long, V::Flags}},
    /* Timeout */
    {"\"Create\" keyword missing for timeout cntrl (\"%s\")", kBadCntrlCreate, 8, 8,
     {V::Long, V::Long, V::Long, V::Long, V::Long, V::Long, V::Long, V::Flags}},
    /* URL */
    {kMissingButton, kBadCreate, 8, 8, {V::Text, V::Text, V::Long, V::Long, V::Long, V::Long, V::Hotkey, V::Flags}},
    /* ControlContainer */
    {"\"Create\" keyword missing for menu cntrl", kBadCreate, 7, 7,
     {V::Skip, V::Long, V::Long, V::Long, V::Long, V::Hotkey, V::Flags}},
    /* Video */ {kMissingStatic, kBadCreate, 3, 4, {V::Raw, V::Long, V::Long, V::Flags}},
    /* ListView */
    {"\"Create\" keyword missing for ListView cntrl", kBadCreate, 9, 9,
     {V::Long, V::Long, V::Long, V::Long, V::Long, V::Long, V::Long, V::Long, V::Flags}},
    /* ProgressEx */
    {"\"Create\" keyword missing for progress cntrl (\"%s\")", kBadCntrlCreate, 5, 6,
     {V::Text, V::Long, V::Long, V::Long, V::Long, V::Flags}},
    /* KeyStealer */ {nullptr, nullptr, 0, 0, {}},
    /* TreeView */
    {"\"Create\" keyword missing for TreeView cntrl", kBadCreate, 8, 8,
     {V::Long, V::Long, V::Long, V::Long, V::Long, V::Long, V::Long, V::Flags}},
    /* TextView */
    {"\"Create\" keyword missing for TextView cntrl", kBadCreate, 7, 7,
     {V::Long, V::Long, V::Long, V::Long, V::Long, V::Long, V::Flags}},
    /* Tooltip */
    {"\"Create\" keyword missing for tooltip cntrl", kBadCreate, 6, 6,
     {V::Text, V::Long, V::Long, V::Long, V::Long, V::Flags}},
    /* Canvas */ {kMissingStatic, kBadCreate, 4, 4, {V::Long, V::Long, V::Long, V::Long}},
    /* DragHandle */
    {"\"Create\" keyword missing for drag handle cntrl", kBadCreate, 4, 4, {V::Long, V::Long, V::Long, V::Long}},
    /* Transparent */ {kMissingStatic, kBadCreate, 4, 5, {V::Long, V::Long, V::Long, V::Long, V::Flags}},
    /* BrowserControl */ {kMissingStatic, kBadCreate, 5, 6, {V::Raw, V::Long, V::Long, V::Long, V::Long, V::Flags}},
};
// CreateLayoutOf uses the type code as the row index, so rows must stay in the order of the codes.
// This check catches a missing or extra row, but two swapped rows would still pass it.
static_assert(sizeof(kLayouts) / sizeof(kLayouts[0]) == GUICTRL_BROWSERCONTROL + 1, "one layout per type");

// Has no text for a missing item, so it belongs with ReadValues on an item already found;
// ReadCreate would hand the null to LogNamed. Value 1 is skipped, which puts the four numbers at
// indexes 2 to 5 and the flags at 6.
const CreateLayout kCreateStatic = {
    nullptr, kBadCreate, 7, 7, {V::Text, V::Skip, V::Long, V::Long, V::Long, V::Long, V::Flags}};

// Reads one value by its kind; 0 when it is missing or unreadable.
long ReadValue(CResData& data, long index, Value kind, CreateValues& out) {
    // The index is both the position in the item and the slot in out, so a skipped value leaves a
    // gap instead of shifting the later ones. Skip reports success and therefore also satisfies a
    // required position.
    switch (kind) {
    case Value::Skip:
        return 1;
    case Value::Long:
        return data.GetLong(index, &out.number[index]);
    case Value::Flags:
        return data.GetResFlags(index, &out.number[index]);
    case Value::Hotkey:
        return data.GetHotkey(index, &out.hotkey[index]);
    case Value::Text:
    case Value::Raw: {
        const char* text = data.GetString(index);
        if (!text) return 0;
        // The written text is both the key and the fallback of the lookup. The result is stored as
        // a std::string, so the record keeps its own copy.
        out.text[index] = kind == Value::Text ? data.GetResString(text, text) : std::string(text);
        return 1;
    }
    }
    return 0;
}

// A null text matches nothing, so results of GetKeyword and GetString can be passed in unchecked.
bool IsWord(const char* text, const char* word) { return text && !xStricmp(text, word); }

// Runs read on every item of the current chunk whose keyword is keyword,
// in order; stops at the first that fails.
template <typename Read>
long ForEachItem(CResData& data, const char* keyword, Read read) {
    // A chunk without items counts as success, because the keywords read this way are optional.
    if (!data.FirstItem()) return 1;
    do {
        // The order matters: comments are passed over first, then other keywords, and read runs
        // only on a matching item, which is then the current one for its Get calls.
        if (!data.IsComment() && IsWord(data.GetKeyword(), keyword) && !read()) return 0;
    } while (data.NextItem());
    return 1;
}

// A missing "Bitmap" is success and leaves def untouched. On failure hasBitmapFlag is already set
// while hasBitmap stays false, so the two can differ.
long ReadBitmap(CResData& data, const char* kind, const std::string& name, CommonDef& def) {
    if (!data.FindItem("Bitmap")) return 1;
    def.hasBitmapFlag = true;
    long x = 0;
    long y = 0;
    // Exactly four names fill the four slots one by one. With any other count, 1 or 3 for example,
    // the first bitmap is used for all four.
    if (data.GetNumStrings() == 4) {
        for (long i = 0; i < 4; ++i) def.bitmaps[i] = data.GetBitmap(i, &x, &y);
    } else {
        const BitmapClip* clip = data.GetBitmap(0, &x, &y);
        for (auto& bitmap : def.bitmaps) bitmap = clip;
    }
    for (const BitmapClip* clip : def.bitmaps) {
        if (!clip) {
            Logger().Error("Unable to get the Bitmap's in the \"%s\" %s ctrl", name.c_str(), kind);
            return 0;
        }
    }
    def.hasBitmap = true;
    return 1;
}

// Collects one entry per "AnimBitmap" item. Entries completed before a failing item stay in
// def.animBitmaps; the failing one is not added.
long ReadAnimBitmaps(CResData& data, const char* kind, const std::string& name, CommonDef& def) {
    return ForEachItem(data, "AnimBitmap", [&] {
        def.hasBitmapFlag = true;
        AnimBitmapDef anim;
        anim.anim = data.GetAnim(0);
        if (!anim.anim || !data.GetResFlags(1, &anim.state) || !data.GetResFlags(2, &anim.mode)) {
            Logger().Error("Unable to get one of the anim bitmaps in the \"%s\" button", name.c_str());
            Logger().Error("Unable to get the AnimBitmap's in the \"%s\" %s ctrl", name.c_str(), kind);
            return false;
        }
        def.animBitmaps.push_back(anim);
        return true;
    });
}

// One "AnimLine" item; the reason to message when it cannot be read.
const char* ReadAnimLine(CResData& data, AnimLineDef& line) {
    // Values by position: 0 type, 1 name, 2 and 3 the times before, 4 the animation, 5 and 6 the
    // times after, 7 to 11 the next names. Null is returned on success; otherwise the text still
    // contains "%s" for the caller to fill.
    if (!data.GetResFlags(0, &line.type)) return "Unable to get the bitmap type from animLine in the \"%s\" button";
    const char* lineName = data.GetString(1);
    if (!lineName || !GetULongValue(data, 2, &line.minBefore) || !GetULongValue(data, 3, &line.maxBefore))
        return "Unable to get one of the animLine bitmaps in the \"%s\" button";
    line.name = lineName;
    // "None" is a line without animation; it is not looked up.
    const char* animation = data.GetString(4);
    if (!animation) return "animationname is invalid in the \"%s\" button";
    // For "None" line.anim stays null. A failed lookup returns an error instead, so a null
    // animation in a finished line can only mean "None".
    if (!IsWord(animation, "None")) {
        line.anim = data.GetAnim(4);
        if (!line.anim) return "animation is invalid in the \"%s\" button";
    }
    if (!GetULongValue(data, 5, &line.minAfter) || !GetULongValue(data, 6, &line.maxAfter))
        return "Unable to get one of the animLine bitmaps in the \"%s\" button";
    // Stops at the first gap, so the names in next are contiguous. With values 7 and 8 present and
    // 9 missing, nextCount is 2 and value 10 is not looked at.
    for (long i = 0; i < 5; ++i) {
        const char* next = data.GetString(7 + i);
        if (!next) break;
        line.next[i] = next;
        line.nextCount = static_cast<int>(i) + 1;
    }
    if (line.nextCount == 0) return "Unable to get one of the animLine new object in the \"%s\" button";
    return nullptr;
}

long ReadAnimLines(CResData& data, const char* kind, const std::string& name, CommonDef& def) {
    return ForEachItem(data, "AnimLine", [&] {
        def.hasBitmapFlag = true;
        AnimLineDef line;
        if (const char* reason = ReadAnimLine(data, line)) {
            // The specific reason is logged before the general line that names the kind of
            // control.
            LogNamed(reason, name);
            Logger().Error("Unable to get the AnimLines in the \"%s\" %s ctrl", name.c_str(), kind);
            return false;
        }
        def.animLines.push_back(std::move(line));
        return true;
    });
}

// Cannot fail: a missing item adds nothing and an unreadable value is left out. Three values with
// the second unreadable give two texts, so positions in texts need not match those in the item.
void ReadTexts(CResData& data, const char* keyword, std::vector<std::string>& texts) {
    if (!data.FindItem(keyword)) return;
    for (long i = 0, n = data.GetNumStrings(); i < n; ++i) {
        const char* text = data.GetString(i);
        if (text) texts.push_back(data.GetResString(text, text));
    }
}

// The colour of "Border": transparent black when it cannot be read.
Rgba ReadPixelColour(CResData& data, long index) {
    TRGBA colour(0, 0, 0, 0);
    // Returns a fixed colour, so nothing GetColor may have left in the local is used.
    if (!data.GetColor(index, &colour)) return Rgba(0, 0, 0, 0);
    return ToRgba(colour);
}

// An absent keyword is success. Only "Bitmap", "AnimBitmap", "AnimLine", "Font", "State" and
// "TextArea" can return 0 and so stop ReadCommon; the other keywords fall back to a default or are
// ignored when their value is unreadable.
long ReadCommonKeyword(CResData& data, CommonKeyword keyword, const char* kind, const std::string& name,
                       CommonDef& def) {
    const char* define = name.c_str();
    switch (keyword) {
    case kBitmap:
        return ReadBitmap(data, kind, name, def);
    case kAnimBitmap:
        return ReadAnimBitmaps(data, kind, name, def);
    case kAnimLine:
        return ReadAnimLines(data, kind, name, def);
    case kEnterMessage:
        ReadTexts(data, "EnterMessage", def.enterMessages);
        return 1;
    case kLeaveMessage:
        ReadTexts(data, "LeaveMessage", def.leaveMessages);
        return 1;
    case kFont:
        if (!data.FindItem("Font")) return 1;
        def.font = data.GetFont(0L);
        if (!def.font) {
            Logger().Error("Unable to get the font in the \"%s\" %s ctrl", define, kind);
            return 0;
        }
        // Set after the null check, so hasFont implies a usable pointer in def.font.
        def.hasFont = true;
        return 1;
    case kTextColor:
        if (!data.FindItem("TextColor")) return 1;
        // Set before the colour is read, because an unreadable colour is replaced by white and
        // still applied.
        def.hasTextColor = true;
        if (!data.GetColor(0, &def.textColor)) {
            Logger().Error("Unable to get the text color in the \"%s\" %s ctrl. Using white as default.", define, kind);
            def.textColor = TRGBA(255, 255, 255, 255);
        }
        return 1;
    case kResizeRotated: {
        bool on = false;
        // True only if the item exists, its value reads as a bool and that bool is true.
        def.resizeRotated = data.FindItem("ResizeRotated") && data.GetBool(0, &on) && on;
        return 1;
    }
    case kAlignX:
        if (!data.FindItem("AlignX")) {
            LogItemNotFound("AlignX", false);
            return 1;
        }
        // The match is exact: only "right" in lower case gives 1. Another word or no value gives
        // 0.
        def.alignX = data.GetString(0) && !std::strcmp(data.GetString(0), "right") ? 1 : 0;
        return 1;
    case kState:
        if (!data.FindItem("State")) return 1;
        if (!data.GetResFlags(0, &def.state)) {
            Logger().Error("Unable to get the state value for \"%s\" %s ctrl", define, kind);
            return 0;
        }
        def.hasState = true;
        return 1;
    case kTextArea:
        if (!data.FindItem("TextArea")) return 1;
        for (long i = 0; i < 4; ++i) {
            // If the third value is unreadable, textArea[0] and textArea[1] are already filled but
            // hasTextArea stays false, so the flag must be checked before the values are used.
            if (!data.GetLong(i, &def.textArea[i])) {
                Logger().Error("Unable to get the text area values for \"%s\"", define);
                return 0;
            }
        }
        def.hasTextArea = true;
        return 1;
    case kTextOverflow:
        if (!data.FindItem("TextOverflow")) return 1;
        def.hasTextOverflow = true;
        // Any other word, or none, gives 0 with hasTextOverflow still true.
        def.textOverflow = IsWord(data.GetString(0), "ellipsis") ? 1 : 0;
        return 1;
    case kBackgroundColor: {
        if (!data.FindItem("BackgroundColor")) return 1;
        def.hasBackground = true;
        TRGBA colour(0, 0, 0, 0);
        if (!data.GetColor(0, &colour)) {
            Logger().Error("Unable to get the background color in the \"%s\" %s ctrl. Using black as default.",
                           define, kind);
            // Alpha is 0 as well, so this default black is fully transparent.
            colour = TRGBA(0, 0, 0, 0);
        }
        def.background = ToRgba(colour);
        return 1;
    }
    case kBorder:
        if (!data.FindItem("Border")) return 1;
        def.hasBorder = true;
        {
            long width = 0;
            // An unreadable width becomes 0 without an error, and hasBorder stays true.
            def.borderWidth = data.GetLong(0, &width) ? static_cast<int>(width) : 0;
        }
        def.borderColor = ReadPixelColour(data, 1);
        return 1;
    case kCursor:
        // An item without a value is treated like a missing one, so hasCursor implies that a name
        // was present.
        if (!data.FindItem("Cursor") || !data.GetString(0)) return 1;
        def.hasCursor = true;
        def.cursor = data.GetString(0);
        return 1;
    case kCommonKeywordCount:
        break;
    }
    return 1;
}

} // namespace

// Replaces only the first "%s"; message must not be null. The finished text goes to the logger as
// an argument, not as the format, so a percent sign in a define name is printed literally.
void LogNamed(const char* message, const std::string& name) {
    std::string text = message;
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, name);
    Logger().Error("%s", text.c_str());
}

// The name is written even when the function fails: empty for an unknown id, otherwise the define
// name that was searched for.
long EnterWindow(CResData& data, long id, std::string& name) {
    name = data.GetResName(id);
    if (name.empty()) {
        Logger().Error("CDialog::Create: Unknown id: %ld.", id);
        return 0;
    }
    data.RestartMode(1);
    // Windows are looked up from the main chunk, so the cursor has to return there before
    // FindItem, whichever chunk was entered earlier.
    data.MainChunk();
    if (!data.FindItem("{", "Window", name.c_str()) || !data.EnterChunk()) {
        Logger().Error("Unable to find specified window in the resource data %s", name.c_str());
        return 0;
    }
    return 1;
}

// The result grades how far reading came. If "Opacity" is unreadable after good frame flags,
// kWindowPlaceOnly is returned with hasFrameFlags true and hasOpacity false, and "DragArea" is no
// longer looked up.
WindowRead ReadWindow(CResData& data, WindowDef& def) {
    if (!data.FindItem("Create")) {
        Logger().Error("\"Create\" keyword missing for window");
        return kWindowFailed;
    }
    // Reading starts at value 1; value 0 of the item is not used here.
    if (!data.GetLong(1, &def.x) || !data.GetLong(2, &def.y) || !data.GetLong(3, &def.width) ||
        !data.GetLong(4, &def.height) || !data.GetResFlags(5, &def.flags)) {
        Logger().Error("Unable to get the windows create data");
        return kWindowFailed;
    }
    if (data.FindItem("FrameFlags")) {
        if (!data.GetResFlags(0, &def.frameFlags)) {
            Logger().Error("Unable to get the frame flags");
            return kWindowPlaceOnly;
        }
        // Set before the bitmap is looked up, so a missing title bar bitmap leaves hasFrameFlags
        // true with frameBitmap null.
        def.hasFrameFlags = true;
        if (static_cast<unsigned long>(def.frameFlags) & kFrameFlagBitmap) {
            if (!data.FindItem("FrameBitmap")) {
                Logger().Error("Unable to find the titlebar bitmap keyword");
                return kWindowPlaceOnly;
            }
            long x = 0;
            long y = 0;
            def.frameBitmap = data.GetBitmap(0, &x, &y);
            if (!def.frameBitmap) {
                Logger().Error("Unable to get all the titlebar bitmaps");
                return kWindowPlaceOnly;
            }
        }
    }
    if (data.FindItem("Opacity")) {
        long opacity = 0;
        if (!data.GetLong(0, &opacity)) {
            Logger().Error("Unable to get the opacity value");
            return kWindowPlaceOnly;
        }
        def.hasOpacity = true;
        // Keeps the low byte without clamping: 255 stays 255, 256 becomes 0.
        def.opacity = static_cast<unsigned char>(opacity & 0xFF);
    }
    if (data.FindItem("DragArea")) {
        for (long i = 0; i < 4; ++i) {
            if (!data.GetLong(i, &def.dragArea[i])) {
                Logger().Error("Unable to get the drag area");
                return kWindowPlaceOnly;
            }
        }
        def.hasDragArea = true;
    }
    return kWindowComplete;
}

const CreateLayout* CreateLayoutOf(long type) {
    // The key stealer's row only holds its place so that later codes index correctly. Its messages
    // are null and must not reach LogNamed, hence null is returned for it as for codes out of
    // range.
    if (type < 0 || type > GUICTRL_BROWSERCONTROL || type == GUICTRL_KEYSTEALER) return nullptr;
    return &kLayouts[type];
}

const CreateLayout& CreateStaticLayout() { return kCreateStatic; }

long ReadCreate(CResData& data, const CreateLayout& layout, const std::string& defineName, CreateValues& out) {
    if (!data.FindItem("Create")) {
        LogNamed(layout.missing, defineName);
        return 0;
    }
    return ReadValues(data, layout, defineName, out);
}

// Only the first layout.required values are mandatory. A button has 5 required of 7: an unreadable
// hotkey at index 5 leaves has[5] false, and the flags at index 6 are still tried. The count must
// not exceed kMaxCreateValues, the size of the arrays in out.
long ReadValues(CResData& data, const CreateLayout& layout, const std::string& defineName, CreateValues& out) {
    for (int i = 0; i < layout.count; ++i) {
        out.has[i] = ReadValue(data, i, layout.values[i], out) != 0;
        if (!out.has[i] && i < layout.required) {
            LogNamed(layout.bad, defineName);
            return 0;
        }
    }
    return 1;
}

long ReadCommon(CResData& data, const char* kind, const std::string& defineName, CommonDef& def) {
    // The enum values drive the loop, so reordering CommonKeyword changes the reading order.
    for (int k = 0; k < kCommonKeywordCount; ++k) {
        // Raised before the read so that a failing keyword counts as reached. If kFont (5) fails,
        // reached is 6: Reached(kFont) is true and Reached(kTextColor) is false.
        def.reached = k + 1;
        if (!ReadCommonKeyword(data, static_cast<CommonKeyword>(k), kind, defineName, def)) return 0;
    }
    return 1;
}

// Copies by component, so the two colour types need not share a memory layout.
Rgba ToRgba(const TRGBA& colour) { return Rgba(colour.red, colour.green, colour.blue, colour.alpha); }

long GetULongValue(CResData& data, long index, unsigned long* value) { return data.GetULong(index, value); }

} // namespace dialogread
