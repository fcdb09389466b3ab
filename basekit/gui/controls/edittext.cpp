/*
 * Holds the text as zero-terminated code points and keeps its length, caret and first visible
 * character in step through each edit. A typed character passes the length, filter and pattern
 * checks before it is inserted, and a paste is assembled in a separate buffer and copied in only
 * once it is accepted. The caret stays between 0 and m_length, and the terminator stands at
 * m_length, which is why the moves below include it. Scrolling and caret placement get their
 * widths from Fill and the measure, which share m_scratch.
 */
#include "basekit/gui/controls/edittext.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <vector>

#include "basekit/resources/charconvert.h"
#include "basekit/foundation/formats/regexp.h"
#include "basekit/foundation/formats/unicode.h"
#include "basekit/foundation/logging/log.h"
#include "platform/clipboard.h"
#include "platform/error.h"

namespace {

ZR_MODULE_LOG(Logger, "gui.control.edit")

constexpr int kReplacement = 0xFFFD;
// Typing keeps the caret this far from the field's right edge.
constexpr int kTypingMargin = 8;
// Deleting back fits the tail this far inside the right edge.
constexpr int kBackMargin = 4;

// Clipboard text as code points: a byte sequence that is not UTF-8 becomes
// U+FFFD, a zero byte ends the text.
std::vector<int> DecodeClipboard(const std::string& text) {
    std::vector<int> out;
    int pos = 0;
    const int size = static_cast<int>(text.size());
    while (pos < size) {
        const int start = pos;
        int cp = ConvertUTF8toUSC4Char(text, pos);
        if (cp == 0) break;
        if (cp < 0) {
            cp = kReplacement;
            // When the decoder has not moved on, one byte is skipped, so the loop ends on
            // malformed input too.
            if (pos <= start) pos = start + 1;
        }
        out.push_back(cp);
    }
    return out;
}

}  // namespace

// The terminator is needed from the start, since an empty text can be read or drawn before
// SetText.
EditText::EditText() { m_text.GetBuffer(1)[0] = 0; }

void EditText::SetText(const std::string& utf8) {
    // The first pass only counts, the second writes. The extra place is for the terminator, which
    // m_length leaves out.
    const int count = ConvertUFT8StringToUCS4(utf8, nullptr, INT_MAX);
    ConvertUFT8StringToUCS4(utf8, m_text.GetBuffer(count + 1), count + 1);
    m_length = count;
    m_caret = 0;
    m_firstVisible = 0;
}

std::string EditText::GetText() const {
    std::string out;
    ConvertUCS2StringToUTF8(GetCodePoints(), out);
    return out;
}

void EditText::SetCaret(int index) { m_caret = std::clamp(index, 0, m_length); }

bool EditText::IsCharacterValid(int codePoint) const { return !m_filter || m_filter->IsUCS4CharacterValid(codePoint); }

bool EditText::MatchesPattern(const int* text) const {
    std::string utf8;
    // A code that has no UTF-8 form cannot match.
    if (!ConvertUCS2StringToUTF8(text, utf8)) return false;
    RegExp expression;
    return expression.Match(utf8, m_pattern);
}

bool EditText::CheckRegExp(int codePoint) const {
    if (m_pattern.empty()) return true;
    const int* text = GetCodePoints();
    std::vector<int> candidate(text, text + m_caret);
    candidate.push_back(codePoint);
    // The + 1 brings the terminator along. With "13", the caret at 1 and a typed "2", the
    // candidate is "123".
    candidate.insert(candidate.end(), text + m_caret, text + m_length + 1);
    return MatchesPattern(candidate.data());
}

void EditText::AddCharacterAtCursor(int codePoint) {
    // Room for the old text, the new character and the terminator. With length 3 and the caret at
    // 1, the move below shifts three values: two characters and the terminator.
    int* text = m_text.GetBuffer(m_length + 2);
    std::memmove(text + m_caret + 1, text + m_caret, sizeof(int) * static_cast<size_t>(m_length - m_caret + 1));
    text[m_caret] = codePoint;
    ++m_length;
}

EditText::Typed EditText::TypeCharacter(const std::string& utf8, bool pasteAllowed, int width) {
    // Checked before the paste character is looked at, so a full text ignores Ctrl+V as well. The
    // limit starts at 0, so nothing can be typed before SetMaxLength.
    if (m_length >= m_maxLength) return Typed::Ignored;
    int pos = 0;
    const int codePoint = ConvertUTF8toUSC4Char(utf8, pos);
    if (codePoint <= 0) return Typed::Ignored;
    if (codePoint == kPasteCharacter && pasteAllowed) return Paste();
    // Control characters (Ctrl with a letter) are keys, not text; the ones
    // an edit acts on come as keys of their own.
    if ((codePoint < 0x20 && codePoint != kPasteCharacter) || !IsCharacterValid(codePoint)) return Typed::Ignored;
    // The filter has judged the code as typed; the pattern sees the mapped code, which is also the
    // one stored.
    const int mapped = CharacterConvert::Instance().Convert2Special(codePoint);
    if (!CheckRegExp(mapped)) return Typed::Ignored;
    AddCharacterAtCursor(mapped);
    ++m_caret;
    ScrollToCaretAfterTyping(width);
    return Typed::Inserted;
}

EditText::Typed EditText::Paste() {
    std::string clipboard;
    if (!platform::GetClipboardText(clipboard)) {
        // Only an oversized clipboard is logged; any other failure just reports NotPasted.
        if (platform::GetLastError() == E2BIG) {
            Logger().Error("Edit: clipboard text longer than %zu bytes not pasted", platform::kMaxClipboardText);
        }
        return Typed::NotPasted;
    }
    const std::vector<int> pasted = DecodeClipboard(clipboard);
    // Each code point as if typed alone into the current text; the answer
    // depends on the code point only, so each is checked once.
    std::map<int, bool> checked;
    for (int codePoint : pasted) {
        auto [entry, fresh] = checked.emplace(codePoint, false);
        if (fresh) entry->second = IsCharacterValid(codePoint) && CheckRegExp(codePoint);
        if (!entry->second) return Typed::NotPasted;
    }
    const long after = static_cast<long>(m_length) + static_cast<long>(pasted.size());
    // With 8 characters, a limit of 10 and 3 pasted, 11 is too long and the text stays as it is.
    if (after > m_maxLength) return Typed::Pasted;
    const int* text = GetCodePoints();
    std::vector<int> result(text, text + m_caret);
    result.insert(result.end(), pasted.begin(), pasted.end());
    result.insert(result.end(), text + m_caret, text + m_length + 1);
    // A pattern that bounds the whole text holds for the text after the paste.
    if (!m_pattern.empty() && !pasted.empty() && !MatchesPattern(result.data())) return Typed::NotPasted;
    // The result already ends with the old terminator, so this one copy replaces text and
    // terminator together.
    std::memcpy(m_text.GetBuffer(static_cast<long>(result.size())), result.data(), sizeof(int) * result.size());
    m_length = static_cast<int>(after);
    m_caret += static_cast<int>(pasted.size());
    return Typed::Pasted;
}

bool EditText::Backspace(int width) {
    if (m_caret <= 0) return false;
    int* text = m_text.GetBuffer(m_length + 1);
    // The tail moves left over the deleted character: with length 5 and the caret at 3, two
    // characters and the terminator move.
    std::memmove(text + m_caret - 1, text + m_caret, sizeof(int) * static_cast<size_t>(m_length - m_caret + 1));
    --m_length;
    --m_caret;
    ScrollBack(width);
    return true;
}

bool EditText::Delete() {
    if (m_caret >= m_length) return false;
    int* text = m_text.GetBuffer(m_length + 1);
    // The caret stays where it is, so no scrolling is needed. With length 5 and the caret at 3,
    // one character and the terminator move.
    std::memmove(text + m_caret, text + m_caret + 1, sizeof(int) * static_cast<size_t>(m_length - m_caret));
    --m_length;
    return true;
}

void EditText::Home() {
    m_caret = 0;
    m_firstVisible = 0;
}

void EditText::End(int width) {
    m_caret = m_length;
    ScrollForward(width);
}

bool EditText::Left() {
    if (m_caret <= 0) return false;
    // The view follows in steps of four: from caret 8 and first visible 8, the caret goes to 7 and
    // the view to 4.
    --m_caret;
    while (m_caret < m_firstVisible) m_firstVisible = std::max(m_firstVisible - kScrollStep, 0);
    return true;
}

bool EditText::Right(int width) {
    if (m_caret >= m_length) return false;
    ++m_caret;
    ScrollForward(width);
    return true;
}

const int* EditText::Fill(int from, int to, bool real) {
    // A range that runs backwards counts as empty, so its width is that of an empty text.
    const int count = std::max(to - from, 0);
    int* out = m_scratch.GetBuffer(count + 1);
    const int* text = GetCodePoints();
    for (int i = 0; i < count; ++i) out[i] = m_password && !real ? kAsterisk : text[from + i];
    out[count] = 0;
    return out;
}

int EditText::Width(int from, int to, bool real) {
    const int* text = Fill(from, to, real);
    return m_measure ? m_measure(text) : 0;
}

void EditText::ScrollToCaretAfterTyping(int width) {
    // In a width of 92 the text before the caret may take up to 84 pixels. A step never goes past
    // the caret, which also ends the loop in a very narrow field.
    while (m_firstVisible < m_caret && Width(m_firstVisible, m_caret) + kTypingMargin > width) {
        m_firstVisible = std::min(m_firstVisible + kScrollStep, m_caret);
    }
}

void EditText::ScrollForward(int width) {
    // From the first visible character through the one after the caret.
    while (m_firstVisible < m_caret && Width(m_firstVisible, std::min(m_caret + 1, m_length)) >= width) {
        m_firstVisible = std::min(m_firstVisible + kScrollStep, m_caret);
    }
}

void EditText::ScrollBack(int width) {
    // When deleting has brought the caret to the left edge of the view, the view moves back to
    // show as much of the tail as fits. Ten remaining characters of 10 pixels in a width of 92
    // have a limit of 88: eight fit, the ninth makes 90, so the view starts at index 2.
    if (m_caret != 0 && m_caret == m_firstVisible && m_firstVisible > 0) {
        int first = 0;
        for (int i = m_length - 1; i >= 0; --i) {
            if (Width(i, m_length, true) > width - kBackMargin) {
                first = i + 1;
                break;
            }
        }
        m_firstVisible = first;
    }
    // The view never starts after the caret.
    m_firstVisible = std::min(m_firstVisible, m_caret);
}

// Measures the whole text, not just the visible part: 40 pixels in a width of 92 give 46 - 20 =
// 26. A text wider than the field gives a negative offset.
int EditText::CentringOffset(int width, bool centred) { return centred ? width / 2 - Width(0, m_length) / 2 : 0; }

void EditText::PlaceCaret(int distance, int width, bool centred) {
    const int offset = CentringOffset(width, centred);
    m_caret = m_firstVisible;
    int passed = 0;
    while (m_caret < m_length) {
        // The caret stops before the first character whose middle lies right of the pointer. With
        // characters of 10 pixels and no centring, distance 24 stops at index 2, whose middle is
        // 25, and distance 26 goes on to 3.
        if (Width(m_caret, m_caret + 1) / 2 + offset + passed > distance) break;
        // Measured afresh from the first visible character, as CaretOffset does, so placing and
        // drawing the caret agree.
        passed = Width(m_firstVisible, m_caret + 1);
        ++m_caret;
    }
}

int EditText::CaretOffset(int width, bool centred) {
    return Width(m_firstVisible, m_caret) + CentringOffset(width, centred);
}

const int* EditText::VisibleText() { return Fill(m_firstVisible, m_length, false); }
