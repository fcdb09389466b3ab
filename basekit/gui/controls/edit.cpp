/*
 * Turns key, mouse, focus and timer messages into changes of one EditText, which holds the
 * characters, the caret index and the scroll position. GuiMsgHandler passes each message to its
 * handler, and a key that is no editing key goes on from HandleKey to TypingPath. Keys take effect
 * only while the control is highlighted and m_caretActive is set, so a click or the focus has to
 * come first. Draw reads the outcome back through VisibleText and CaretOffset. Create supplies the
 * font behind the width measure that scrolling and caret placement depend on.
 */
#include "basekit/gui/controls/edit.h"

#include <algorithm>

#include "basekit/device/inputreplay.h"
#include "basekit/device/mouse.h"
#include "basekit/fontsystem/font.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/gui/controls/validinput.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/gui/windows/windowbase.h"
#include "basekit/render/bitmap.h"
#include "basekit/render/render.h"

namespace {

constexpr long kLeftButtonAlone = 1;
// Alignment words of the text cache.
constexpr long kAlignEdit = 1;
constexpr long kAlignCentreH = 2;
constexpr long kAlignCentreV = 4;
constexpr long kCaretTop = 2;
// The character of Ctrl+A, and the colour behind selected text.
constexpr char kSelectAllCharacter[] = "\x01";
const Rgba kSelection(153, 204, 255, 255);

}  // namespace

Edit::Edit() {
    // The measure holds this object's address, so it is bound to this Edit and its current m_font.
    m_edit.SetMeasure([this](const int* text) { return MeasureWidth(text); });
}

// Destroying a password field with an active caret must also end the secret input mode that
// SetCaretActive switched on.
Edit::~Edit() { SetCaretActive(false); }

// Both margins come off: a field 100 wide lays its text out in 92. Fields narrower than the
// margins get 0, not a negative width.
int Edit::TextWidth() const { return static_cast<int>(std::max(0L, m_width - 2 * kTextMargin)); }

int Edit::MeasureWidth(const int* text) { return m_font ? m_font->GetTextWidth(text, -1, 0, 0) : 0; }

long Edit::Create(long id, const std::string& text, long x, long y, long width, long height, long maxLength,
                  long flags) {
    const long created = CControlBase::Create(id, x, y, width, height, GuiFlags(flags) | CNTRL_TABSTOP);
    if (!created) return created;
    SetBitmapCoords(0, 0);
    m_edit.SetMaxLength(static_cast<int>(maxLength));
    m_edit.SetPassword(IsFlag(CNTRL_PASSWORD));
    // The maximum length is not applied to this text. With a limit of 5, ten characters stay, and
    // typing is ignored until fewer than 5 are left.
    m_edit.SetText(text);
    if (glb && glb->winCtrl) {
        m_font = glb->winCtrl->GetDefaultFont();
        m_caretBitmap = glb->winCtrl->GetDefaultCaret();
    }
    SetMouseAreaXYWH(x, y, width, height);
    m_pressState = 0;
    SetCursor(CMouse::CURSOR_IBEAM);
    AddTimer(kBlinkPeriod);
    return 1;
}

bool Edit::SetText(const std::string& text) {
    // A selection left standing would let the next typed character wipe the new text.
    m_allSelected = false;
    m_edit.SetText(text);
    Invalidate();
    return true;
}

bool Edit::SetText(const char* text) { return SetText(std::string(text ? text : "")); }

std::string Edit::GetText() { return m_edit.GetText(); }

unsigned long Edit::GetTextLength() { return static_cast<unsigned long>(m_edit.GetLength()); }

// The index is clamped but the view does not scroll. A caret placed before the first visible
// character is drawn at the start of the visible text.
void Edit::SetCaretPos(int index) {
    m_edit.SetCaret(index);
    Invalidate();
}

// Sets up both conditions that HandleKey checks, the highlighted state and the active caret.
void Edit::ActivateCaret() {
    SetState(XGUI_HIGHLIGHT);
    SetCaretActive(true);
}

void Edit::SetCaretActive(bool on) {
    // Repeated calls stop here, so the input recorder is told only about real changes and its on
    // and off calls stay paired.
    if (m_caretActive == on) return;
    m_caretActive = on;
    if (IsFlag(CNTRL_PASSWORD)) InputReplay::Instance().SetSecretInput(on);
}

bool Edit::SetValidInputFilter(const std::string& name) {
    const ValidInput::Filter* filter = ValidInput::Instance().GetFilter(name);
    if (!filter) return false;
    m_edit.SetFilter(filter);
    return true;
}

bool Edit::SetRegularExpression(const std::string& pattern) {
    // The pattern is only stored here; it is first applied when a character is typed or pasted.
    m_edit.SetPattern(pattern);
    return true;
}

long Edit::SetState(long state) {
    CControlBase::SetState(state);
    // Going to released ends the editing: the caret is switched off and its index goes back to 0.
    // Code that still needs the old index must save it before this call, as HandleFocus does.
    if (state == XGUI_RELEASED && m_parentWindow) {
        SetCaretActive(false);
        m_edit.SetCaret(0);
        Invalidate();
        Notify(GUIMSG_CLICKEDOUTSIDE);
    }
    return 1;
}

long Edit::SetPos(long x, long y) {
    CControlBase::SetPos(x, y);
    // The mouse area is a separate rectangle and has to follow each move, or clicks would still be
    // tested against the old place.
    SetMouseAreaXYWH(m_x, m_y, m_width, m_height);
    return 1;
}

long Edit::SetSize(long width, long height) {
    CControlBase::SetSize(width, height);
    SetMouseAreaXYWH(m_x, m_y, m_width, m_height);
    return 1;
}

// Passes 0 as the target, whereas the press and click messages in HandleMouse pass
// m_messagingTarget.
void Edit::Notify(long message, void* data) { SendGUIMessage(message, m_parentId, m_id, 0, data); }

void Edit::OnGuiCommandMsg(std::string command, const std::list<std::string>& args) {
    if (m_state == XGUI_DISABLED || m_state == XGUI_HIDDEN) return;
    if (command == "settext" && !args.empty()) SetText(args.front());
}

void Edit::TimerHandler(unsigned long period, unsigned long, bool) {
    if (period != kBlinkPeriod) return;
    // The phase flips on each tick even without an active caret; only the redraw depends on the
    // caret being in use.
    m_blinkOn = !m_blinkOn;
    if (m_parentWindow && m_caretActive && m_state != XGUI_RELEASED) Invalidate();
}

MSG_HANDLER_RESPONSE Edit::GuiMsgHandler(long msg, long a, long b, long c, void*) {
    if (m_state == XGUI_DISABLED || m_state == XGUI_HIDDEN) return MSG_NOT_HANDLED;
    // The meaning of c depends on the message: a KeyboardEvent pointer for keys, the button state
    // for the mouse and the gained flag for the focus.
    switch (msg) {
    case GUIMSG_KEY: return HandleKey(reinterpret_cast<const KeyboardEvent*>(c));
    case GUIMSG_MOUSE: return HandleMouse(a, b, c);
    case GUIMSG_FOCUS: HandleFocus(c); return MSG_NOT_HANDLED;
    default: return MSG_NOT_HANDLED;
    }
}

MSG_HANDLER_RESPONSE Edit::HandleKey(const KeyboardEvent* event) {
    if (!event || m_state != XGUI_HIGHLIGHT || !m_caretActive || event->GetState() != KeyboardEvent::STATE_PRESSED) {
        return MSG_NOT_HANDLED;
    }
    const bool readOnly = IsFlag(CNTRL_READONLY);
    const int width = TextWidth();
    bool taken = false;
    // (SPACE comes as a key and then as its character, which replaces.)
    if (m_allSelected && event->IsSpecial() && event->GetSpecialKey() != XKEY_SPACE) {
        m_allSelected = false;
        Invalidate();
        const SpecialKey key = event->GetSpecialKey();
        // m_allSelected is set only for a text that is not empty, so clearing it here is a real
        // change and is reported. Other special keys only end the selection and then act as usual
        // below: LEFT steps back from the end, where Ctrl+A put the caret.
        if (!readOnly && (key == XKEY_BSPACE || key == XKEY_DELETE)) {
            m_edit.SetText("");
            Notify(GUIMSG_TEXTCHANGED);
            return MSG_HANDLED;
        }
    }
    switch (event->GetSpecialKey()) {
    case XKEY_BSPACE:
        taken = !readOnly && m_edit.Backspace(width);
        if (taken) Notify(GUIMSG_TEXTCHANGED);
        break;
    // The key is only claimed here; the character event that follows inserts the space through
    // TypingPath.
    case XKEY_SPACE: taken = !readOnly; break;
    case XKEY_DELETE:
        taken = !readOnly && m_edit.Delete();
        if (taken) Notify(GUIMSG_TEXTCHANGED);
        break;
    case XKEY_HOME:
        if (!readOnly) m_edit.Home();
        taken = !readOnly;
        break;
    case XKEY_END:
        if (!readOnly) m_edit.End(width);
        taken = !readOnly;
        break;
    // LEFT and RIGHT also work in a read-only field, while HOME and END are left unhandled there.
    case XKEY_LEFT: taken = m_edit.Left(); break;
    case XKEY_RIGHT: taken = m_edit.Right(width); break;
    // A read-only field never reaches TypingPath, so it takes neither Ctrl+A nor a paste.
    default: return readOnly ? MSG_NOT_HANDLED : TypingPath(event);
    }
    if (taken) Invalidate();
    return taken ? MSG_HANDLED : MSG_NOT_HANDLED;
}

MSG_HANDLER_RESPONSE Edit::TypingPath(const KeyboardEvent* event) {
    // Keys without a character pass on to the window.
    if (event->IsSpecial()) return MSG_NOT_HANDLED;
    // Ctrl+A selects the whole text.
    if (event->GetCharacter() == kSelectAllCharacter) {
        m_allSelected = m_edit.GetLength() > 0;
        m_edit.SetCaret(m_edit.GetLength());
        Invalidate();
        return MSG_HANDLED;
    }
    // Sent before the text changes, so GetText still gives the old text at this point.
    Notify(GUIMSG_KEY, const_cast<KeyboardEvent*>(event));
    // A character typed over the selected text replaces it; one that is
    // refused leaves it as it was.
    const std::string replaced = m_allSelected ? m_edit.GetText() : std::string();
    // The text is emptied before the checks so that they judge the replacement alone. A full field
    // with 5 of 5 characters can then still take the new one.
    if (m_allSelected) m_edit.SetText("");
    const EditText::Typed typed =
        m_edit.TypeCharacter(event->GetCharacter(), !IsFlag(CNTRL_NOPASTE), TextWidth());
    if (m_allSelected) {
        m_allSelected = false;
        Invalidate();
        if (typed != EditText::Typed::Inserted && typed != EditText::Typed::Pasted) {
            m_edit.SetText(replaced);
            // SetText left the caret and the view at 0; End returns them to the end of the
            // restored text.
            m_edit.End(TextWidth());
        }
    }
    if (typed == EditText::Typed::Inserted || typed == EditText::Typed::Pasted) {
        Invalidate();
        Notify(GUIMSG_TEXTCHANGED);
    }
    // A refused character is answered as handled too.
    return MSG_HANDLED;
}

MSG_HANDLER_RESPONSE Edit::HandleMouse(long x, long y, long buttons) {
    // The comparison is exact, so the left button held together with another one counts as not
    // down.
    const bool down = buttons == kLeftButtonAlone;
    long newState = m_state;
    MSG_HANDLER_RESPONSE answer = MSG_NOT_HANDLED;
    if (m_mouseArea.IsPntInRect(x, y)) {
        if (m_state != XGUI_PRESSED) newState = XGUI_HIGHLIGHT;
        SendGUIMessage(GUIMSG_PRESSED, m_parentId, m_id, m_messagingTarget, nullptr);
        // As in the drag button, the pointer must be seen inside with the button up before a press
        // counts.
        if (m_pressState == 0 && !down) {
            m_pressState = 1;
        } else if (m_pressState == 1 && down && m_parentWindow) {
            newState = XGUI_PRESSED;
            SendGUIMessage(GUIMSG_PRESSED, m_parentId, m_id, m_messagingTarget, nullptr);
            // Active before the focus comes, the caret stays in the view the
            // click is placing it in.
            SetCaretActive(true);
            m_parentWindow->SetFocus(this);
            Notify(GUIMSG_FOCUS);
            m_allSelected = false;
            // Must follow SetFocus, whose focus handling may move the caret to the end. The
            // pointer is made relative to the text: x 150 in a field at 100 gives 46. This runs on
            // each message while the button is held, so the caret follows a drag.
            m_edit.PlaceCaret(static_cast<int>(x - m_x - kTextMargin), TextWidth(), IsFlag(CNTRL_CENTERH));
            answer = MSG_HANDLED;
        } else if (m_pressState == 1 && m_state == XGUI_PRESSED) {
            // Back to highlight, the state in which HandleKey accepts keys.
            newState = XGUI_HIGHLIGHT;
            SendGUIMessage(GUIMSG_CLICKED, m_parentId, m_id, m_messagingTarget, nullptr);
            answer = MSG_HANDLED;
        }
    } else {
        // Sliding out of the field while pressed ends the press without a click, but the field
        // stays in editing.
        if (m_state == XGUI_PRESSED) {
            newState = XGUI_HIGHLIGHT;
            SetCaretActive(true);
        }
        // Only a fresh press outside ends the editing. After a press that slid out, m_pressState
        // is still 1 until the button is seen up, so the held button does not release the field.
        if (down && m_state == XGUI_HIGHLIGHT && m_pressState == 0) newState = XGUI_RELEASED;
        if (!down && (m_state == XGUI_HIGHLIGHT || m_state == XGUI_RELEASED)) m_pressState = 0;
    }
    // SetFocus may have changed m_state since newState was chosen, so the comparison uses its
    // present value.
    if (newState != m_state) {
        SetState(newState);
        if (m_state == XGUI_RELEASED) Notify(GUIMSG_CLICKEDOUTSIDE);
        if (m_state == XGUI_PRESSED) SetCaretActive(true);
        Invalidate();
    }
    return answer;
}

void Edit::HandleFocus(long gained) {
    if (gained == 1) {
        // A field reached by Tab or given the focus takes the typing behind
        // its text; a click places the caret afterwards, and a field given
        // the focus back puts it where it stood.
        if (!m_caretActive) m_edit.End(TextWidth());
        SetCaretActive(true);
        if (glb && glb->winCtrl) glb->winCtrl->RemoveFocusFromAllWindowsBut(m_parentWindow);
        if (m_state != XGUI_HIGHLIGHT) SetState(XGUI_HIGHLIGHT);
        if (m_parentWindow) Notify(GUIMSG_FOCUS);
        return;
    }
    // The index has to be saved first, because SetState below resets the caret to 0. If the caret
    // is already inactive, the index saved earlier is kept.
    if (m_caretActive) m_caretAtFocusLoss = m_edit.GetCaret();
    SetCaretActive(false);
    m_allSelected = false;
    if (m_state != XGUI_RELEASED) {
        SetState(XGUI_RELEASED);
        Notify(GUIMSG_CLICKEDOUTSIDE);
        Invalidate();
    }
}

// Back from a box that was over it, the caret stands where it stood.
void Edit::OnFocusGivenBack() {
    // The index is clamped: if 9 was saved and the text now has 4 characters, the caret goes to 4.
    m_edit.SetCaret(m_caretAtFocusLoss);
    Invalidate();
}

void Edit::Draw(long x, long y) {
    CControlBase::Draw(x, y);
    if (m_state == XGUI_HIDDEN) return;
    const long textX = m_x + m_bitmapX + x + kTextMargin;
    const long width = TextWidth();
    const long textY = m_y + m_bitmapY + y;
    // The alignment is a set of bits: centring both ways gives 1 + 2 + 4 = 7.
    long align = kAlignEdit;
    if (IsFlag(CNTRL_CENTERH)) align |= kAlignCentreH;
    if (IsFlag(CNTRL_CENTERV)) align |= kAlignCentreV;
    FontDrawingCache::Style style;
    style.font = m_font;
    style.colour = m_textColor;
    style.overflow = m_textOverflow;
    style.ellipsisStart = m_ellipsisStart;
    style.ellipsisLength = m_ellipsisLength;
    // This points into the scratch buffer of m_edit, which CaretOffset overwrites. The text must
    // therefore be drawn before the caret's place is computed.
    const int* visible = m_edit.VisibleText();
    Render& render = Render::Instance();
    if (m_allSelected && m_caretActive) {
        // The selected text on the selection colour.
        const long shown = std::min(static_cast<long>(MeasureWidth(visible)), width);
        // The selection covers only the text, not the field: 40 pixels of centred text in a width
        // of 92 start at (92 - 40) / 2 = 26. The fill comes before the text so that it lies behind
        // it.
        const long left = IsFlag(CNTRL_CENTERH) ? (width - shown) / 2 : 0;
        render.FillRect(static_cast<int>(textX + left), static_cast<int>(textY + kCaretTop), static_cast<int>(shown),
                        static_cast<int>(m_height - 2 * kCaretTop), kSelection);
    }
    m_cache.Draw(style, visible, textX, textY, width, m_height, align);

    if (!m_caretActive || !m_blinkOn || m_state == XGUI_DISABLED || !render.IsApplicationActive()) return;
    const long caretX = textX + m_edit.CaretOffset(static_cast<int>(width), IsFlag(CNTRL_CENTERH));
    if (!m_caretBitmap) {
        // Without a caret picture in the look: a line in the text's colour.
        const Rgba colour = m_textColor.alpha ? Rgba(m_textColor.red, m_textColor.green, m_textColor.blue, 255)
                                              : Rgba(0, 0, 0, 255);
        render.FillRect(static_cast<int>(caretX), static_cast<int>(textY + kCaretTop), 1,
                        static_cast<int>(m_height - 2 * kCaretTop), colour);
        return;
    }
    long caretY = textY + kCaretTop;
    // The centring adds to the top inset: a picture 12 high in a field 20 high stands at 2 + 4 = 6
    // below the text's top.
    if (IsFlag(CNTRL_CENTERV)) caretY += (m_height - m_caretBitmap->GetHeight()) / 2;
    render.Blit(m_caretBitmap, static_cast<int>(caretX), static_cast<int>(caretY), 255);
}
