// Arbitrary clipboard bytes pasted into an edit field with an input filter
// and an anchored pattern. The first byte picks the caret; the rest is the
// clipboard. A paste is all or nothing: the text either stays as it was or
// holds the pasted code points at the caret, within the maximum length, and
// still matches the pattern.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "basekit/foundation/formats/regexp.h"
#include "basekit/gui/controls/edittext.h"
#include "platform/clipboard.h"

namespace {

constexpr int kMaxLength = 24;
const char kStart[] = "ab.12";
const char kPattern[] = "^[0-9a-z]*\\.?[0-9a-z\\x{80}-\\x{FF}]*$";

int Width(const int* text) {
    int width = 0;
    for (; *text; ++text) width += (*text & 7) + 3;
    return width;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static ValidInput::Filter* const filter = [] {
        auto* made = new ValidInput::Filter;
        made->SetValidCharacters('0', '9');
        made->SetValidCharacters('a', 'z');
        made->SetValidCharacters('.', '.');
        made->SetValidCharacters(0x80, 0x10FFFF);
        return made;
    }();
    EditText edit;
    edit.SetMeasure(&Width);
    edit.SetMaxLength(kMaxLength);
    edit.SetFilter(filter);
    edit.SetPattern(kPattern);
    edit.SetPassword(data[0] & 0x80);
    edit.SetText(kStart);
    edit.SetCaret(data[0] & 7);
    const std::string before = edit.GetText();
    const int caret = edit.GetCaret();
    platform::SetClipboardText(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));

    const EditText::Typed result = edit.TypeCharacter("\x16", true, 40);
    const std::string after = edit.GetText();
    if (result != EditText::Typed::Pasted && result != EditText::Typed::NotPasted) std::abort();
    if (after != before) {
        RegExp check;
        if (result != EditText::Typed::Pasted || edit.GetLength() > kMaxLength || !check.Match(after, kPattern)) {
            std::abort();
        }
        if (after.compare(0, static_cast<size_t>(caret), before, 0, static_cast<size_t>(caret)) != 0) std::abort();
    }
    if (edit.GetCaret() < 0 || edit.GetCaret() > edit.GetLength()) std::abort();
    edit.End(40);
    if (edit.GetFirstVisible() > edit.GetCaret()) std::abort();
    while (edit.Backspace(40)) {
        if (edit.GetFirstVisible() > edit.GetCaret()) std::abort();
    }
    return 0;
}
