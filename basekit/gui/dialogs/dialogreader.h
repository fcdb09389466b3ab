#pragma once
// Reading window and control definitions of a resource file: the window
// chunk, the "Create" item of every control type and the common control
// keywords. The readers only read: they leave the values in plain records
// that the dialog hands to the controls. Every failure writes one error line
// on "gui.control.dialog" (the control's define name in it) and returns 0.
//
// The resource data must be in restart mode with the cursor in the chunk
// that is read, so that items are found anywhere in it.
#include <string>
#include <vector>

#include "basekit/device/keyboardevent.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/render/color.h"
#include "basekit/export.h"

class BitmapClip;
class CFont;
class CResData;
struct TCntrlAnim;

namespace dialogread {

BASEKIT_API const zr::log::Log& Logger();
// Logs message as an error, its "%s" (if any) replaced by name.
BASEKIT_API void LogNamed(const char* message, const std::string& name);

// ---- The window chunk ----

struct BASEKIT_API WindowDef {
    long x = 0;
    long y = 0;
    long width = 0;
    long height = 0;
    long flags = 0;
    bool hasFrameFlags = false;
    long frameFlags = 0;
    const BitmapClip* frameBitmap = nullptr;  // with frame flag 4 only
    bool hasOpacity = false;
    unsigned char opacity = 255;
    bool hasDragArea = false;
    long dragArea[4] = {};  // x, y, width, height
};

// Finds the window whose define name has the value id and enters its chunk
// (restart mode on, from the main chunk); its define name to name.
BASEKIT_API long EnterWindow(CResData& data, long id, std::string& name);

enum WindowRead {
    kWindowFailed = 0,    // no window can be created
    kWindowPlaceOnly = 1, // the place and flags read; a later item failed
    kWindowComplete = 2,
};
// Reads the items of the window itself, the cursor in its chunk.
BASEKIT_API WindowRead ReadWindow(CResData& data, WindowDef& def);

// ---- "Create" items ----

enum class Value : unsigned char {
    Skip,    // not read
    Long,    // a number
    Flags,   // a flag expression
    Hotkey,  // a key expression
    Text,    // the resource string of the value, the value itself without one
    Raw,     // the value as written
};

constexpr int kMaxCreateValues = 11;

struct BASEKIT_API CreateLayout {
    const char* missing;  // logged when the item is missing
    const char* bad;      // logged when a required value cannot be read
    int required;         // values 0 .. required - 1 must read
    int count;
    Value values[kMaxCreateValues];
};

struct BASEKIT_API CreateValues {
    long number[kMaxCreateValues] = {};  // numbers and flags; 0 by default
    std::string text[kMaxCreateValues];
    SpecialKey hotkey[kMaxCreateValues] = {};
    bool has[kMaxCreateValues] = {};
};

// The "Create" item of a control type (the GUICTRL_ codes); null for the
// key stealer, which no file describes.
BASEKIT_API const CreateLayout* CreateLayoutOf(long type);
// The one-line "CreateStatic" item of a window.
BASEKIT_API const CreateLayout& CreateStaticLayout();

// Finds "Create" in the current chunk and reads it.
BASEKIT_API long ReadCreate(CResData& data, const CreateLayout& layout, const std::string& defineName, CreateValues& out);
// Reads the current item by layout.
BASEKIT_API long ReadValues(CResData& data, const CreateLayout& layout, const std::string& defineName, CreateValues& out);

// ---- Common control keywords ----

struct BASEKIT_API AnimBitmapDef {
    TCntrlAnim* anim = nullptr;
    long state = 0;
    long mode = 0;
};

struct BASEKIT_API AnimLineDef {
    long type = 0;
    std::string name;
    unsigned long minBefore = 0;
    unsigned long maxBefore = 0;
    TCntrlAnim* anim = nullptr;  // null for "None"
    unsigned long minAfter = 0;
    unsigned long maxAfter = 0;
    std::string next[5];
    int nextCount = 0;  // 1 to 5
};

// The keywords in the order they are applied.
enum CommonKeyword {
    kBitmap,
    kAnimBitmap,
    kAnimLine,
    kEnterMessage,
    kLeaveMessage,
    kFont,
    kTextColor,
    kResizeRotated,
    kAlignX,
    kState,
    kTextArea,
    kTextOverflow,
    kBackgroundColor,
    kBorder,
    kCursor,
    kCommonKeywordCount
};

struct BASEKIT_API CommonDef {
    // Keywords 0 .. reached - 1 were read; when reading failed, the last of
    // them is the one that failed and is applied only as far as it read.
    int reached = 0;
    bool hasBitmapFlag = false;  // CNTRL_HASBITMAP for "Bitmap", "AnimBitmap", "AnimLine"
    bool hasBitmap = false;
    const BitmapClip* bitmaps[4] = {};
    std::vector<AnimBitmapDef> animBitmaps;
    std::vector<AnimLineDef> animLines;
    std::vector<std::string> enterMessages;
    std::vector<std::string> leaveMessages;
    bool hasFont = false;
    CFont* font = nullptr;
    bool hasTextColor = false;
    TRGBA textColor;
    bool resizeRotated = false;
    long alignX = 0;  // 1 for "right"
    bool hasState = false;
    long state = 0;
    bool hasTextArea = false;
    long textArea[4] = {};
    bool hasTextOverflow = false;
    int textOverflow = 0;  // 1 for "ellipsis"
    bool hasBackground = false;
    Rgba background;
    bool hasBorder = false;
    int borderWidth = 0;
    Rgba borderColor;
    bool hasCursor = false;
    std::string cursor;

    bool Reached(CommonKeyword keyword) const { return keyword < reached; }
};

// Reads the common keywords of the current chunk; kind names the control in
// messages ("button", "static", ...). Stops at the first failing keyword.
BASEKIT_API long ReadCommon(CResData& data, const char* kind, const std::string& defineName, CommonDef& def);

// The colour of a resource file as a pixel: red, green, blue and alpha byte
// by byte.
BASEKIT_API Rgba ToRgba(const TRGBA& colour);

// Reads value index as an unsigned number.
BASEKIT_API long GetULongValue(CResData& data, long index, unsigned long* value);

} // namespace dialogread
