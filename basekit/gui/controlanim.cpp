// CControlBase: state animations and animation lines. For now the control
// keeps what it is given and owns its lines; playing them comes with the
// control animations.
#include "basekit/foundation/containers/llist.h"
#include "basekit/gui/animline.h"
#include "basekit/gui/controlbase.h"
#include "basekit/gui/resdata.h"

void CControlBase::TimerHandler(unsigned long, unsigned long, bool) {}

// Stores the animation and its mode under the index of one of three states. A state outside these
// leaves index at -1, so nothing is stored, and the result is 1 on this path too. The pointer is
// kept as given, without a copy.
long CControlBase::SetAnimBitmap(TCntrlAnim* anim, long state, long mode) {
    int index = -1;
    if (state == XGUI_RELEASED) index = STATE_RELEASED_INDEX;
    if (state == XGUI_PRESSED) index = STATE_PRESSED_INDEX;
    if (state == XGUI_HIGHLIGHT) index = STATE_HIGHLIGHT_INDEX;
    if (index < 0) return 1;
    m_stateAnim[index] = anim;
    m_animMode[index] = mode;
    return 1;
}

long CControlBase::SetAnimLine(long, char*, unsigned long, unsigned long, TCntrlAnim*, unsigned long, unsigned long,
                               char*, char*, char*, char*, char*) {
    return 0;
}

long CControlBase::SetAnimLine_InsertNewAnimLine(CLList*, char*) { return 0; }

long CControlBase::SetFrameRate(long, long) { return 1; }

void CControlBase::AnimLineHandler(const BitmapClip*&, TCntrlAnim*&, TAnimLine*&, CLList*&, TPMode&, long) {}

void CControlBase::AnimLineHandlerAll() {}

// Frees from the inside out, because each line holds the only path shown here to its follow-up
// list: first the follow-up records, then their list, then the line, and last the state's list.
// Names and animations are left alone since the records do not own them. Each list pointer becomes
// null, so a second call finds nothing to free.
void CControlBase::DeleteAnimLines() {
    for (CLList*& lines : m_animLines) {
        if (!lines) continue;
        for (short ok = lines->First(); ok; ok = lines->Next()) {
            auto* line = static_cast<TAnimLine*>(lines->Get());
            if (line && line->next) {
                for (short more = line->next->First(); more; more = line->next->Next()) {
                    delete static_cast<TAnimLineNext*>(line->next->Get());
                }
                delete line->next;
            }
            delete line;
        }
        delete lines;
        lines = nullptr;
    }
    // The current lines point at records that the lists owned, so they must not outlive the loop
    // above.
    for (TAnimLine*& line : m_currentLine) line = nullptr;
}
