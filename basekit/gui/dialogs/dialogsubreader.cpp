/*
 * Parses the nested chunks and extra items of a control definition into plain definition structs,
 * without creating controls. A sub-chunk reader enters its chunk, reads it and leaves it again on
 * success and on failure, so the caller's cursor depth stays balanced. An absent optional
 * sub-chunk counts as success with its present flag not set; the progress bar's chunk is the
 * exception and yields 0. After a failure the struct or vector can be partly filled, so callers
 * must go by the return value. The column and tree walks switch the restart mode and put the saved
 * one back.
 */
#include "basekit/gui/dialogs/dialogsubreader.h"

#include <algorithm>

#include "basekit/foundation/formats/xstring.h"
#include "basekit/gui/dialogs/guictrl.h"
#include "basekit/resources/resdata.h"

namespace dialogread {

namespace {

// Enters the sub-chunk "{" name of the current chunk.
bool EnterSubChunk(CResData& data, const char* name) { return data.FindItem("{", name) && data.EnterChunk(); }

// "Flags" of a part: 1 without the item, 0 (after message) when unreadable.
long ReadPartFlags(CResData& data, const char* message, const std::string& name, bool& has, long& flags) {
    // An absent item leaves both has and flags alone, so the caller can tell "not written" from a
    // written value of 0.
    if (!data.FindItem("Flags")) return 1;
    if (!data.GetResFlags(0, &flags)) {
        // The message is a format with one "%s", which takes the control's name.
        LogNamed(message, name);
        return 0;
    }
    has = true;
    return 1;
}

// The flag only ever goes from false to true here, so the caller must initialise it. Single
// entries may still be null when the keyword is there.
void ReadBitmaps(CResData& data, const char* keyword, bool& has, const BitmapClip* (&bitmaps)[3]) {
    if (!data.FindItem(keyword)) return;
    has = true;
    long x = 0;
    long y = 0;
    for (long i = 0; i < 3; ++i) bitmaps[i] = data.GetBitmap(i, &x, &y);
}

// GetBitmap also hands back a position through its last two arguments; it is dropped here, since
// the callers keep only the bitmap.
const BitmapClip* Bitmap(CResData& data, long index) {
    long x = 0;
    long y = 0;
    return data.GetBitmap(index, &x, &y);
}

// The texts array must hold at least count entries. A missing string becomes an empty one, because
// building a std::string from a null pointer is undefined.
void ReadRawTexts(CResData& data, const char* keyword, bool& has, std::string* texts, int count) {
    if (!data.FindItem(keyword)) return;
    has = true;
    for (int i = 0; i < count; ++i) {
        const char* text = data.GetString(i);
        texts[i] = text ? text : "";
    }
}

// The low bound is applied last and wins when the range is empty: with a width of 0, Clamp(5, 0,
// -1) gives 0 and not -1.
long Clamp(long value, long low, long high) { return std::max(low, std::min(value, high)); }

// One "{" "Column", the cursor inside it.
long ReadColumn(CResData& data, long listId, long number, long headerHeight, ColumnDef& column) {
    // The title key and the width are both required, since the text area below is limited by the
    // width.
    if (!data.FindItem("Create") || !data.GetString(0) || !data.GetLong(1, &column.width)) {
        Logger().Error("CDialog::GetListView: Could not find create tag for column.");
        return 0;
    }
    // Taken while the cursor is still on "Create"; the searches below move it to other items, and
    // the title is looked up only at the end.
    const std::string key = data.GetString(0);
    // A colour that is written but unreadable falls back to black with alpha 255, which is also
    // the default of the struct.
    if (data.FindItem("TextColor") && !data.GetColor(0, &column.colour)) column.colour = TRGBA(0, 0, 0, 255);
    long* area = column.textArea;
    if (data.FindItem("TextArea")) {
        for (long i = 0; i < 4; ++i) {
            // All four values must be readable, unlike in ReadComboTextArea, where a missing one
            // keeps its default.
            if (!data.GetLong(i, &area[i])) {
                Logger().Error("CDialog::GetListView: Incorrect TextArea format. Expected left,top,width,height.");
                return 0;
            }
        }
        // Left and top are limited first, because the width and height limits are what remains to
        // the right and below. A size of -1 means all of that rest: with a column 100 wide and a
        // header 20 high, 10, 2, -1, 50 becomes 10, 2, 90, 18.
        area[0] = Clamp(area[0], 0, column.width - 1);
        area[1] = Clamp(area[1], 0, headerHeight - 1);
        area[2] = area[2] == -1 ? column.width - area[0] : Clamp(area[2], 0, column.width - area[0]);
        area[3] = area[3] == -1 ? headerHeight - area[1] : Clamp(area[3], 0, headerHeight - area[1]);
    } else {
        // Without the item the text may use the whole header cell.
        area[0] = 0;
        area[1] = 0;
        area[2] = column.width;
        area[3] = headerHeight;
    }
    if (!data.FindItem("Bitmap")) {
        Logger().Error("CDialog::GetListView: Could not find bitmap tag for column.");
        return 0;
    }
    for (long i = 0; i < 9; ++i) {
        column.bitmaps[i] = Bitmap(data, i);
        // All nine bitmaps are required; the first null one fails the column.
        if (!column.bitmaps[i]) return 0;
    }
    if (!data.FindItem("Flags") || !data.GetResFlags(0, &column.flags)) {
        Logger().Error("CDialog::GetListView: Could not find flags tag for column.");
        return 0;
    }
    if (data.FindItem("Font")) {
        column.font = data.GetFont(0L);
        // A missing font is logged but does not fail the column, so font can be null in a column
        // that was read successfully. The same holds for infoFont.
        if (!column.font) Logger().Error("Unable to get the font for the column %ld in control %ld", number, listId);
    }
    if (data.FindItem("InfoFont")) {
        column.infoFont = data.GetFont(0L);
        if (!column.infoFont) {
            Logger().Error("Unable to get the information font for the column %ld in control %ld", number, listId);
        }
    }
    column.title = data.GetResString(key.c_str(), nullptr);
    return 1;
}

} // namespace

// The create values and common items must both be readable; the items after them are optional and
// cannot make the result 0.
long ReadTooltip(CResData& data, const std::string& defineName, TooltipDef& def, bool& present) {
    present = false;
    if (!EnterSubChunk(data, "Tooltip")) return 1;
    present = true;
    // The create values are read with the layout registered for GUICTRL_TOOLTIP, a type that no
    // keyword in a file maps to.
    long ok = ReadCreate(data, *CreateLayoutOf(GUICTRL_TOOLTIP), defineName, def.create) &&
              ReadCommon(data, "tooltip", defineName, def.common);
    if (ok) {
        unsigned long value = 0;
        if (data.FindItem("ShowDelay")) {
            def.hasShowDelay = true;
            // The has flag records that the item is there, even when its number is unreadable and
            // 1500 is used instead.
            def.showDelay = data.GetULong(0, &value) ? value : 1500;
        }
        if (data.FindItem("Timeout")) {
            def.hasTimeout = true;
            def.timeout = data.GetULong(0, &value) ? value : 1500;
        }
        if (data.FindItem("Bitmap")) def.bitmap = Bitmap(data, 0);
        bool on = false;
        if (data.FindItem("Mirrored")) {
            def.hasMirrored = true;
            // GetBool's result is tested first, so an unreadable value counts as false whatever
            // "on" held from an earlier item.
            def.mirrored = data.GetBool(0, &on) && on;
        }
        if (data.FindItem("Downward")) {
            def.hasDownward = true;
            def.downward = data.GetBool(0, &on) && on;
        }
    }
    // Reached after a failed read too; without it the caller would go on searching inside the
    // tooltip chunk.
    data.ExitChunk();
    return ok;
}

// The flags are read first, and the common items only if that succeeds. The common items are read
// as those of a "static".
long ReadCaption(CResData& data, const std::string& defineName, CaptionDef& def, bool& present) {
    present = false;
    if (!EnterSubChunk(data, "Caption")) return 1;
    present = true;
    const long ok =
        ReadPartFlags(data, "Unable to get the flags for \"%s\" textfield", defineName, def.hasFlags, def.flags) &&
        ReadCommon(data, "static", defineName, def.common);
    data.ExitChunk();
    return ok;
}

// Expects the cursor inside the slider's own chunk, which lets it serve both a slider control and
// the "Slider" sub-chunk entered by ReadSliderSubChunk.
long ReadSlider(CResData& data, const std::string& defineName, bool extended, SliderDef& def) {
    if (!ReadCommon(data, "slider", defineName, def.common)) return 0;
    if (!ReadPartFlags(data, "Unable to get the flags for \"%s\" slider", defineName, def.hasFlags, def.flags)) {
        return 0;
    }
    if (extended) {
        // True only when the item exists and its number is readable; an unreadable delta is
        // treated as absent and is no failure.
        def.hasWheelDelta = data.FindItem("MouseWheelDelta") && data.GetLong(0, &def.wheelDelta);
        def.hasButtonDelta = data.FindItem("ButtonDelta") && data.GetLong(0, &def.buttonDelta);
    }
    static const struct {
        const char* name;
        const char* message;
    } kParts[] = {
        {"Up", "Unable to get the flags for \"%s\" up button"},
        {"Down", "Unable to get the flags for \"%s\" down button"},
        {"Drag", "Unable to get the flags for \"%s\" drag button"},
    };
    // The index links kParts, def.parts and the SliderPart values, so all three must keep the
    // order up, down, drag.
    for (int i = 0; i < 3; ++i) {
        SliderPartDef& part = def.parts[i];
        // Each part is optional; an absent one keeps present false and the next is tried.
        if (!EnterSubChunk(data, kParts[i].name)) continue;
        part.present = true;
        long ok = ReadPartFlags(data, kParts[i].message, defineName, part.hasFlags, part.flags) &&
                  ReadCommon(data, "button", defineName, part.common);
        if (ok && extended && i == kSliderDrag) {
            // Set for every extended drag part, even if neither bitmap item is written; the
            // entries are then null. The local flag only satisfies ReadBitmaps and is not kept.
            def.hasThumbBitmaps = true;
            bool has = false;
            ReadBitmaps(data, "DragBitmap", has, def.dragBitmaps);
            ReadBitmaps(data, "TrackBitmap", has, def.trackBitmaps);
        }
        data.ExitChunk();
        // Tested after ExitChunk, so that a failing part does not leave the cursor inside its
        // chunk.
        if (!ok) return 0;
    }
    return 1;
}

long ReadSliderSubChunk(CResData& data, const std::string& defineName, SliderDef& def, bool& present) {
    present = false;
    if (!EnterSubChunk(data, "Slider")) return 1;
    present = true;
    const long ok = ReadSlider(data, defineName, true, def);
    data.ExitChunk();
    return ok;
}

// Nothing here can fail: a missing event leaves its flag false. The counts 4, 3 and 3 must match
// the array sizes in EventsDef.
void ReadEvents(CResData& data, EventsDef& def, bool& present) {
    present = false;
    if (!EnterSubChunk(data, "Events")) return;
    present = true;
    ReadRawTexts(data, "OnBeforeBrowse", def.hasBeforeBrowse, def.beforeBrowse, 4);
    ReadRawTexts(data, "OnLoadEnd", def.hasLoadEnd, def.loadEnd, 3);
    ReadRawTexts(data, "OnResourceRedirect", def.hasResourceRedirect, def.resourceRedirect, 3);
    data.ExitChunk();
}

void ReadSelectionBitmaps(CResData& data, SelectionBitmapsDef& def) {
    ReadBitmaps(data, "StartBitmaps", def.hasStart, def.start);
    ReadBitmaps(data, "EndBitmaps", def.hasEnd, def.end);
}

// Walks all items of the chunk and reads those that open a "Column". The first bad column ends the
// walk with 0, while the columns before it stay in the vector.
long ReadListColumns(CResData& data, long listId, long headerHeight, std::vector<ColumnDef>& columns) {
    // Saved because the walk changes the mode and the caller relies on its own.
    const long restart = data.GetRestartMode();
    data.RestartMode(0);
    long ok = 1;
    for (long more = data.FirstItem(); more && ok; more = data.NextItem()) {
        const char* keyword = data.GetKeyword();
        const char* name = data.GetString(0);
        // The null tests come before the std::string construction and the comparison, which both
        // need a real pointer.
        if (data.IsComment() || !keyword || std::string(keyword) != "{" || !name || xStricmp(name, "Column")) {
            continue;
        }
        if (!data.EnterChunk()) continue;
        // Inside a column the items are looked up by name with restart mode on; it goes off again
        // before the walk resumes in the outer chunk.
        data.RestartMode(1);
        ColumnDef column;
        // The number given for messages is the count of columns read so far, so the first column
        // is reported as 0.
        ok = ReadColumn(data, listId, static_cast<long>(columns.size()), headerHeight, column);
        if (ok) columns.push_back(std::move(column));
        data.RestartMode(0);
        data.ExitChunk();
    }
    data.RestartMode(restart);
    return ok;
}

// Each "Text" item makes one row. A row without a usable font ends the reading with 0, and the
// rows before it stay in the vector.
long ReadListRows(CResData& data, const std::string& defineName, std::vector<RowDef>& rows) {
    for (long more = data.FirstItem(); more; more = data.NextItem()) {
        const char* keyword = data.GetKeyword();
        if (data.IsComment() || !keyword || xStricmp(keyword, "Text")) continue;
        RowDef row;
        row.font = data.GetFont(0L);
        if (!row.font) {
            Logger().Error("Unable to get the font in the \"%s\" ListView column.", defineName.c_str());
            return 0;
        }
        // Index 0 belongs to the font, so the cells start at 1: a string count of 3 gives two
        // cells. An unreadable text still adds an empty cell, which keeps later cells in their
        // columns.
        for (long i = 1, n = data.GetNumStrings(); i < n; ++i) {
            const char* text = data.GetString(i);
            row.cells.emplace_back(text ? text : "");
        }
        rows.push_back(std::move(row));
    }
    return 1;
}

// The levels are nested, each "Level" chunk lying inside the one above it. The loop enters a
// level, reads it and searches on from there without leaving, so depth counts the chunks that must
// be exited at the end.
void ReadTreeLevels(CResData& data, std::vector<LevelDef>& levels) {
    const long restart = data.GetRestartMode();
    data.RestartMode(0);
    int depth = 0;
    // FirstItem: the search starts at the chunk's first item.
    while (data.FirstItem() && data.FindItem("{", "Level") && data.EnterChunk()) {
        ++depth;
        LevelDef level;
        if (data.FindItem("Indent")) data.GetLong(0, &level.indent);
        // This walk runs to the end of the level's items, which is why the search for the next
        // level has to begin with FirstItem again.
        for (long more = data.FirstItem(); more; more = data.NextItem()) {
            const char* keyword = data.GetKeyword();
            long width = 0;
            // Columns whose width is unreadable are skipped and take no place in the list.
            if (!data.IsComment() && keyword && !xStricmp(keyword, "Column") && data.GetLong(0, &width)) {
                level.columns.push_back(width);
            }
        }
        levels.push_back(std::move(level));
    }
    while (depth-- > 0) data.ExitChunk();
    data.RestartMode(restart);
}

// Everything stands on one item: width, height, x and y at 0 to 3, the bitmaps at 4 to 7 and the
// flags at 8. Once the item exists, all of these are required.
long ReadExpandButton(CResData& data, const std::string& defineName, ExpandButtonDef& def, bool& present) {
    present = false;
    if (!data.FindItem("ExpandButton")) return 1;
    present = true;
    if (!data.GetLong(0, &def.width) || !data.GetLong(1, &def.height) || !data.GetLong(2, &def.x) ||
        !data.GetLong(3, &def.y)) {
        Logger().Error("Unable to get width / height ExpandButton.(%s)", defineName.c_str());
        return 0;
    }
    for (long i = 0; i < 4; ++i) {
        def.bitmaps[i] = Bitmap(data, 4 + i);
        if (!def.bitmaps[i]) return 0;
    }
    if (!data.GetResFlags(8, &def.flags)) {
        Logger().Error("Unable to get the flags for column in ListView. id(%s)", defineName.c_str());
        return 0;
    }
    return 1;
}

// The defaults are written before the search, so the area is usable even when the result is false.
bool ReadComboTextArea(CResData& data, long area[4]) {
    area[0] = 0;
    area[1] = 0;
    area[2] = -1;
    area[3] = -1;
    if (!data.FindItem("TextArea")) return false;
    for (long i = 0; i < 4; ++i) {
        long value = 0;
        // Read through a temporary so that only a successful read replaces a default: with only 5
        // and 3 readable in the first two places, the area is 5, 3, -1, -1.
        if (data.GetLong(i, &value)) area[i] = value;
    }
    return true;
}

long ReadComboButton(CResData& data, const std::string& defineName, ComboButtonDef& def) {
    if (!EnterSubChunk(data, "Button")) return 1;
    def.present = true;
    long ok = 1;
    // "Flags" takes precedence, and "Create" is then not looked at. With neither item the button
    // fails.
    if (data.FindItem("Flags")) {
        ok = data.GetResFlags(0, &def.flags);
        if (!ok) Logger().Error("Unable to get the flags for \"%s\" button", defineName.c_str());
        def.hasFlags = ok != 0;
    } else if (!data.FindItem("Create")) {
        Logger().Error("Unable to get the data for \"%s\" button control", defineName.c_str());
        ok = 0;
    } else {
        // The values at 1 to 4 are the offsets and the size, followed by the hotkey at 5 and the
        // flags at 6. hasFlags stays false on this path although flags is filled, which tells the
        // caller that the place comes from create.
        for (long i = 0; i < 4 && ok; ++i) ok = data.GetLong(1 + i, &def.create[i]);
        ok = ok && data.GetHotkey(5, &def.hotkey) && data.GetResFlags(6, &def.flags);
        if (!ok) Logger().Error("Unable to get the create data for \"%s\" button control", defineName.c_str());
    }
    ok = ok && ReadCommon(data, "button", defineName, def.common);
    data.ExitChunk();
    return ok;
}

// Only unreadable flags fail the drop list. The other items are optional and are skipped after
// such a failure.
long ReadDropList(CResData& data, const std::string& defineName, DropListDef& def) {
    if (!EnterSubChunk(data, "DropList")) return 1;
    def.present = true;
    long ok = ReadPartFlags(data, "Unable to get the flags for \"%s\" droplist", defineName, def.hasFlags, def.flags);
    if (ok) {
        if (data.FindItem("Bitmap")) {
            def.hasBitmaps = true;
            // Entries may be null; hasBitmaps says only that the item is written.
            for (long i = 0; i < 4; ++i) def.bitmaps[i] = Bitmap(data, i);
        }
        def.hasTextArea = ReadComboTextArea(data, def.textArea);
        def.hasFrameSize = data.FindItem("FrameSize") && data.GetLong(0, &def.frameSize);
        if (data.FindItem("FrameBitmap")) {
            def.hasFrameBitmap = true;
            def.frameBitmap = Bitmap(data, 0);
        }
    }
    data.ExitChunk();
    return ok;
}

// The bitmap is kept by name and not looked up here. Unreadable bitmap flags and area values
// become 0 and do not fail the bar.
long ReadProgressBar(CResData& data, BarDef& def) {
    if (!EnterSubChunk(data, "Bar")) return 0;
    if (data.FindItem("BarBitmap") && data.GetString(0)) {
        def.hasBitmap = true;
        def.bitmapName = data.GetString(0);
        if (!data.GetResFlags(1, &def.bitmapFlags)) def.bitmapFlags = 0;
    }
    if (data.FindItem("DisplayArea")) {
        for (long i = 0; i < 4; ++i) {
            if (!data.GetLong(i, &def.displayArea[i])) def.displayArea[i] = 0;
        }
    }
    data.ExitChunk();
    return 1;
}

} // namespace dialogread
