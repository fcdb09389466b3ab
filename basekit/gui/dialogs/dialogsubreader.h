#pragma once
// Reading the sub-chunks and extra items of control definitions: tooltips,
// captions, scroll bars, browser events, list columns and rows, tree levels
// and expand buttons, the combo box's button and drop list, the progress
// bar. Like the readers of dialogreader.h they only read, log every failure
// on "gui.control.dialog" and return 0; the cursor stands in the control's
// chunk (restart mode on) and is left there.
#include <string>
#include <vector>

#include "basekit/gui/dialogs/dialogreader.h"
#include "basekit/export.h"

namespace dialogread {

// "{" "Tooltip": the tooltip of a static, button or check box.
struct BASEKIT_API TooltipDef {
    CreateValues create;  // text, x, y, width, height, flags
    CommonDef common;
    bool hasShowDelay = false;
    unsigned long showDelay = 1500;
    bool hasTimeout = false;
    unsigned long timeout = 1500;
    const BitmapClip* bitmap = nullptr;  // "Bitmap", when it names one
    bool hasMirrored = false;
    bool mirrored = false;
    bool hasDownward = false;
    bool downward = false;
};
// The "{" "Tooltip" sub-chunk; 1 without one (present false). defineName
// is the owning control's.
BASEKIT_API long ReadTooltip(CResData& data, const std::string& defineName, TooltipDef& def, bool& present);

// "{" "Caption" of radio buttons and check boxes.
struct BASEKIT_API CaptionDef {
    bool hasFlags = false;
    long flags = 0;  // replaces the low 16 flag bits
    CommonDef common;
};
// 1 without a caption chunk (present stays false).
BASEKIT_API long ReadCaption(CResData& data, const std::string& defineName, CaptionDef& def, bool& present);

// A button of a scroll bar: "{" "Up", "Down" or "Drag".
struct BASEKIT_API SliderPartDef {
    bool present = false;
    bool hasFlags = false;
    long flags = 0;
    CommonDef common;
};

// The slider of a control, or the "Slider" sub-chunk of a text, list, tree
// view or combo box.
struct BASEKIT_API SliderDef {
    CommonDef common;
    bool hasFlags = false;
    long flags = 0;
    bool hasWheelDelta = false;
    long wheelDelta = 0;
    bool hasButtonDelta = false;
    long buttonDelta = 0;
    SliderPartDef parts[3];  // up, down, drag
    bool hasThumbBitmaps = false;
    const BitmapClip* dragBitmaps[3] = {};   // normal, pressed, highlighted as written
    const BitmapClip* trackBitmaps[3] = {};
};
enum SliderPart { kSliderUp, kSliderDown, kSliderDrag };
// extended: the scroll bar kind (wheel and button deltas, thumb bitmaps).
BASEKIT_API long ReadSlider(CResData& data, const std::string& defineName, bool extended, SliderDef& def);
// The "Slider" sub-chunk; 1 without one (present false).
BASEKIT_API long ReadSliderSubChunk(CResData& data, const std::string& defineName, SliderDef& def, bool& present);

// "Events" of a browser control: the texts of each subscription, missing
// ones empty.
struct BASEKIT_API EventsDef {
    bool hasBeforeBrowse = false;
    std::string beforeBrowse[4];
    bool hasLoadEnd = false;
    std::string loadEnd[3];
    bool hasResourceRedirect = false;
    std::string resourceRedirect[3];
};
BASEKIT_API void ReadEvents(CResData& data, EventsDef& def, bool& present);

// "StartBitmaps" and "EndBitmaps" of list and tree views.
struct BASEKIT_API SelectionBitmapsDef {
    bool hasStart = false;
    const BitmapClip* start[3] = {};
    bool hasEnd = false;
    const BitmapClip* end[3] = {};
};
BASEKIT_API void ReadSelectionBitmaps(CResData& data, SelectionBitmapsDef& def);

struct BASEKIT_API ColumnDef {
    std::string title;
    long width = 0;
    TRGBA colour = TRGBA(0, 0, 0, 255);
    long textArea[4] = {};  // left, top, width, height, limited to the header cell
    const BitmapClip* bitmaps[9] = {};
    long flags = 0;
    CFont* font = nullptr;
    CFont* infoFont = nullptr;
};
// The "{" "Column" sub-chunks of a list view, in order.
BASEKIT_API long ReadListColumns(CResData& data, long listId, long headerHeight, std::vector<ColumnDef>& columns);

struct BASEKIT_API RowDef {
    CFont* font = nullptr;
    std::vector<std::string> cells;  // raw texts, the first cell first
};
BASEKIT_API long ReadListRows(CResData& data, const std::string& defineName, std::vector<RowDef>& rows);

// The levels of a tree view, the top one first.
struct BASEKIT_API LevelDef {
    long indent = 0;
    std::vector<long> columns;
};
BASEKIT_API void ReadTreeLevels(CResData& data, std::vector<LevelDef>& levels);

struct BASEKIT_API ExpandButtonDef {
    long width = 0;
    long height = 0;
    long x = 0;
    long y = 0;
    const BitmapClip* bitmaps[4] = {};  // collapsed normal, highlight, expanded normal, highlight
    long flags = 0;
};
BASEKIT_API long ReadExpandButton(CResData& data, const std::string& defineName, ExpandButtonDef& def, bool& present);

// "TextArea" of a combo box or its drop list: left and top 0, width and
// height -1 when missing; false without the item.
BASEKIT_API bool ReadComboTextArea(CResData& data, long area[4]);

// "{" "Button" of a combo box.
struct BASEKIT_API ComboButtonDef {
    bool present = false;
    bool hasFlags = false;  // then the button keeps its place
    long flags = 0;
    long create[4] = {};  // x offset, y offset, width, height
    SpecialKey hotkey = XKEY_NONE;
    CommonDef common;
};
BASEKIT_API long ReadComboButton(CResData& data, const std::string& defineName, ComboButtonDef& def);

// "{" "DropList" of a combo box.
struct BASEKIT_API DropListDef {
    bool present = false;
    bool hasFlags = false;
    long flags = 0;
    bool hasBitmaps = false;
    const BitmapClip* bitmaps[4] = {};
    bool hasTextArea = false;
    long textArea[4] = {0, 0, -1, -1};
    bool hasFrameSize = false;
    long frameSize = 0;
    bool hasFrameBitmap = false;
    const BitmapClip* frameBitmap = nullptr;
};
BASEKIT_API long ReadDropList(CResData& data, const std::string& defineName, DropListDef& def);

// "{" "Bar" of a progress bar; 0 without one, without a message.
struct BASEKIT_API BarDef {
    bool hasBitmap = false;
    std::string bitmapName;
    long bitmapFlags = 0;
    long displayArea[4] = {};
};
BASEKIT_API long ReadProgressBar(CResData& data, BarDef& def);

} // namespace dialogread
