#pragma once
// RowPress: what a press on a row of a list or tree does to the selection.
// A press on another row selects it and reports 15 (selection changed). A
// press on the selected row reports 16 (reselected), and also 30 (double
// press) when it comes within 300 ms of the press that started the timing;
// a reselect outside that time starts it anew.
#include <cstdint>

#include "basekit/foundation/threads/tick.h"
#include "basekit/gui/windows/guidefs.h"
#include "basekit/export.h"

class BASEKIT_API RowPress {
public:
    static constexpr uint32_t kDoublePressMs = 300;

    // Row is whatever names a row (an index, an item pointer); notify is
    // called with each message, in order, after selection is set.
    template <typename Row, typename Notify>
    void Press(Row row, Row& selection, Notify&& notify) {
        if (row != selection) {
            selection = row;
            lastPress_ = Tick();
            notify(GUIMSG_SELECTIONCHANGED);
            return;
        }
        notify(GUIMSG_RESELECTED);
        if (lastPress_.Elapsed() < kDoublePressMs) {
            notify(GUIMSG_DOUBLECLICK);
        } else {
            lastPress_ = Tick();
        }
    }

private:
    Tick lastPress_;
};
