#pragma once
// The text of an edit field and the rules by which typing, pasting and the
// editing keys change it: code points with a caret and a first visible
// character, an input filter, a regular expression, a maximum length and
// password masking. Widths come from the field's font through a measure, so
// the view scrolls by steps of four characters to keep the caret visible.
#include <functional>
#include <string>

#include "basekit/foundation/containers/smartbuffer.h"
#include "basekit/gui/controls/validinput.h"
#include "basekit/export.h"

class BASEKIT_API EditText {
public:
    // The width in pixels of zero-terminated code points.
    using Measure = std::function<int(const int* text)>;

    // What a typed character did.
    enum class Typed {
        Ignored,   // the text is full, the character is not one, or it was refused
        Inserted,  // the character went in
        Pasted,    // the clipboard's text went in (or was too long: nothing went in)
        NotPasted  // no clipboard text, or a pasted character was refused
    };

    static constexpr int kAsterisk = 0x2A;
    static constexpr int kPasteCharacter = 0x16;
    static constexpr int kScrollStep = 4;

    EditText();

    void SetMeasure(Measure measure) { m_measure = std::move(measure); }
    void SetPassword(bool on) { m_password = on; }
    bool IsPassword() const { return m_password; }
    void SetMaxLength(int length) { m_maxLength = length; }
    int GetMaxLength() const { return m_maxLength; }
    // Null: every character passes.
    void SetFilter(const ValidInput::Filter* filter) { m_filter = filter; }
    // Empty: no check.
    void SetPattern(const std::string& pattern) { m_pattern = pattern; }

    // Replaces the text without any check; caret and first visible
    // character go to 0. Decoding stops at the first byte that is not UTF-8.
    void SetText(const std::string& utf8);
    // The real text as UTF-8, also in password mode.
    std::string GetText() const;
    int GetLength() const { return m_length; }
    const int* GetCodePoints() const { return m_text.GetBuffer(m_length + 1); }

    int GetCaret() const { return m_caret; }
    // Clamped to 0 .. the length.
    void SetCaret(int index);
    int GetFirstVisible() const { return m_firstVisible; }

    // A character event of the typing path: refused when the text is full,
    // when it does not decode to one code point, when it is a control
    // character (below U+0020: Ctrl with a letter; the paste character is
    // typed when pasting is off), when the filter rejects it
    // or, after the mapping to the fonts' special codes, when the pattern
    // finds no match in the text it would make. The paste character pastes
    // unless pasting is off. width is the field's width for scrolling.
    Typed TypeCharacter(const std::string& utf8, bool pasteAllowed, int width);
    // The clipboard's text at the caret, all or nothing: every code point
    // must pass the filter and the pattern as if typed alone, the whole text
    // after the paste must match the pattern, and the result must fit the
    // maximum length (an overlong paste inserts nothing but still counts as
    // Pasted). No mapping to special codes, no scrolling.
    Typed Paste();

    // The editing keys; true when the key was taken. Backspace and Delete
    // change the text whenever they are taken.
    bool Backspace(int width);
    bool Delete();
    void Home();
    void End(int width);
    bool Left();
    bool Right(int width);

    // Puts the caret under a pointer that is distance pixels right of the
    // field's left edge.
    void PlaceCaret(int distance, int width, bool centred);
    // The caret's distance from the text position when drawn.
    int CaretOffset(int width, bool centred);
    // What is drawn: the displayed text from the first visible character
    // (asterisks in password mode), zero-terminated; valid until the next
    // call of this object.
    const int* VisibleText();

private:
    bool IsCharacterValid(int codePoint) const;
    // The pattern against the text with the code point inserted at the caret.
    bool CheckRegExp(int codePoint) const;
    bool MatchesPattern(const int* text) const;
    void AddCharacterAtCursor(int codePoint);
    // The displayed (or real) characters from..to-1, zero-terminated, in the
    // scratch buffer, and their width.
    const int* Fill(int from, int to, bool real);
    int Width(int from, int to, bool real = false);
    int CentringOffset(int width, bool centred);
    void ScrollToCaretAfterTyping(int width);
    void ScrollForward(int width);
    void ScrollBack(int width);

    const ValidInput::Filter* m_filter = nullptr;
    std::string m_pattern;
    int m_firstVisible = 0;
    int m_caret = 0;
    int m_maxLength = 0;
    bool m_password = false;
    int m_length = 0;
    mutable SmartBuffer<int, 256> m_text;
    SmartBuffer<int, 256> m_scratch;
    Measure m_measure;
};
