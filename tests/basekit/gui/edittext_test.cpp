// The text of an edit field: typing through the filter, the mapping and the
// pattern, pasting from the clipboard, the editing keys, scrolling by
// measured widths and password masking. Widths come from a fixed measure:
// '*' is 7 pixels, 'W' 30, every other character 10.
#include "basekit/gui/controls/edittext.h"

#include <gtest/gtest.h>

#include <string>

#include "basekit/resources/charconvert.h"
#include "platform/clipboard.h"
#include "tests/support/testenv.h"

namespace {

// Drives an EditText on its own, without a window or a font. The tests set the text, caret, filter
// or pattern, pass in characters or key calls along with a field width in pixels, and read back
// the text, the caret and the first visible index. FixedWidth is the measure the fixture installs,
// so the expected scroll positions can be worked out by hand. Caret and first visible index count
// code points, while GetText gives UTF-8. The clipboard and the character conversion outlive a
// test, so the fixture puts both back.
int FixedWidth(const int* text) {
    int width = 0;
    for (; *text; ++text) width += *text == '*' ? 7 : *text == 'W' ? 30 : 10;
    return width;
}

class EditTextTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        // The clipboard limit test reads its error back from logs/log.txt.
        testenv::EnableLogging();
        platform::ClearClipboard();
        edit.SetMeasure(&FixedWidth);
        // Room enough for the tests that set no limit of their own; with a maximum of 0 typed
        // characters are ignored.
        edit.SetMaxLength(100);
    }
    void TearDown() override {
        platform::ClearClipboard();
        // A conversion loaded by one test stays in the singleton and would turn the Euro signs of
        // a later one into code point 200.
        CharacterConvert::Instance().Reset();
        FoundationTest::TearDown();
    }
    // Types each character of utf8 into a wide field.
    void TypeAll(const std::string& utf8) {
        // One call per byte, so this suits ASCII only: a longer UTF-8 sequence would arrive in
        // broken pieces, which the field ignores.
        for (char c : utf8) edit.TypeCharacter(std::string(1, c), true, 1000);
    }
    EditText edit;
};

TEST_F(EditTextTest, TypingInsertsAtTheCaretUpToTheMaximumLength) {
    TypeAll("ac");
    edit.SetCaret(1);
    EXPECT_EQ(edit.TypeCharacter("b", true, 1000), EditText::Typed::Inserted);
    EXPECT_EQ(edit.GetText(), "abc");
    EXPECT_EQ(edit.GetCaret(), 2);
    EXPECT_EQ(edit.TypeCharacter("\xE2\x82\xAC" "x", true, 1000), EditText::Typed::Inserted);  // first code point only
    // The literal is split because c is a hex digit and would be read as part of the escape before
    // it.
    EXPECT_EQ(edit.GetText(), "ab\xE2\x82\xAC" "c");
    // Four code points (a, b, the Euro sign, c), though the text is six bytes long.
    EXPECT_EQ(edit.GetLength(), 4);
    // An empty string, a stray byte and a sequence cut short hold no complete code point to
    // insert.
    for (const char* bad : {"", "\xFF", "\xE2\x82"}) EXPECT_EQ(edit.TypeCharacter(bad, true, 1000), EditText::Typed::Ignored);

    // The text already has four characters, so the field is now full.
    edit.SetMaxLength(4);
    EXPECT_EQ(edit.TypeCharacter("d", true, 1000), EditText::Typed::Ignored);
    edit.SetMaxLength(0);
    // The maximum holds back typing only; SetText stores a text beyond it.
    edit.SetText("stored anyway");
    EXPECT_EQ(edit.GetText(), "stored anyway");
    EXPECT_EQ(edit.TypeCharacter("d", true, 1000), EditText::Typed::Ignored);
    EXPECT_EQ(edit.GetText(), "stored anyway");
}

TEST_F(EditTextTest, FilterSeesTheTypedCodePointAndThePatternTheMappedOne) {
    testenv::WriteFile("convert.xrs", "{ = Convert\n C = 200, 8364\n}\n");  // the Euro sign becomes 200
    ASSERT_TRUE(CharacterConvert::Instance().Load("convert.xrs"));
    ValidInput::Filter euroOnly;
    euroOnly.SetValidCharacters(8364, 8364);
    edit.SetFilter(&euroOnly);
    edit.SetPattern("^\xC3\x88$");  // U+00C8 is code point 200
    EXPECT_EQ(edit.TypeCharacter("\xC3\x88", true, 1000), EditText::Typed::Ignored);  // the filter refuses 200
    // The filter passes 8364, then the mapping makes it 200, which is what the pattern wants. Had
    // the pattern seen 8364, it would have refused.
    EXPECT_EQ(edit.TypeCharacter("\xE2\x82\xAC", true, 1000), EditText::Typed::Inserted);
    EXPECT_EQ(edit.GetCodePoints()[0], 200);
    EXPECT_EQ(edit.TypeCharacter("\xE2\x82\xAC", true, 1000), EditText::Typed::Ignored);  // the pattern refuses a second
}

TEST_F(EditTextTest, AnchoredAndBarePatterns) {
    // The pattern is tried on the text as it would stand after the insertion. Anchored, it binds
    // the whole: a fifth digit breaks {0,4}. Bare, one match anywhere is enough: "5a" still holds
    // a digit and passes, while "a" alone does not. An empty pattern lets the character through,
    // and one that does not compile refuses it.
    const struct {
        const char* pattern;
        const char* text;
        int caret;
        const char* typed;
        bool inserted;
    } cases[] = {
        {"^[0-9]*$", "123", 0, "a", false},   {"^[0-9]*$", "123", 2, "a", false},
        {"^[0-9]*$", "123", 3, "a", false},   {"^[0-9]*$", "123", 1, "4", true},
        {"[0-9]", "", 0, "a", false},         {"[0-9]", "5", 1, "a", true},
        {"^[0-9]{0,4}$", "1234", 4, "5", false}, {"(", "", 0, "a", false},  // does not compile
        {"", "x", 1, "y", true},
    };
    for (const auto& c : cases) {
        edit.SetPattern(c.pattern);
        edit.SetText(c.text);
        // The caret is clamped to the current length, so the text has to be set first.
        edit.SetCaret(c.caret);
        EXPECT_EQ(edit.TypeCharacter(c.typed, true, 1000) == EditText::Typed::Inserted, c.inserted)
            << c.pattern << " " << c.text << " " << c.typed;
    }
}

TEST_F(EditTextTest, PasteIsAllOrNothing) {
    ValidInput::Filter digitsAndDot;
    digitsAndDot.SetValidCharacters('0', '9');
    // Adds to the digits rather than replacing them: the pastes of plain digits below still pass.
    digitsAndDot.SetValidCharacters('.', '.');
    // Pasted does not promise a changed text: a paste over the maximum length and an empty
    // clipboard text both report it and insert nothing. NotPasted comes from the filter or the
    // pattern.
    const struct {
        const char* name;
        const char* pattern;
        const char* text;
        int caret;
        int maxLength;
        const char* clipboard;
        EditText::Typed result;
        const char* after;
    } cases[] = {
        {"inserts at the caret", "", "14", 1, 10, "23", EditText::Typed::Pasted, "1234"},
        {"fits exactly", "", "1", 1, 5, "2345", EditText::Typed::Pasted, "12345"},
        {"too long: nothing, still pasted", "", "", 0, 4, "12345", EditText::Typed::Pasted, ""},
        {"one character fails the filter", "", "1", 1, 10, "2a3", EditText::Typed::NotPasted, "1"},
        {"anchored length bound", "^[0-9]{0,4}$", "", 0, 10, "12345", EditText::Typed::NotPasted, ""},
        {"anchored length bound holds", "^[0-9]{0,4}$", "12", 2, 10, "34", EditText::Typed::Pasted, "1234"},
        {"one dot", "^[0-9]*\\.?[0-9]*$", "1.", 2, 10, "5.", EditText::Typed::NotPasted, "1."},
        {"character refused by the pattern", "^[0-9]*$", "", 0, 10, "1.", EditText::Typed::NotPasted, ""},
        {"empty clipboard text", "^[0-9]+$", "", 0, 10, "", EditText::Typed::Pasted, ""},
    };
    for (const auto& c : cases) {
        edit.SetFilter(&digitsAndDot);
        edit.SetPattern(c.pattern);
        edit.SetMaxLength(c.maxLength);
        edit.SetText(c.text);
        edit.SetCaret(c.caret);
        ASSERT_TRUE(platform::SetClipboardText(c.clipboard));
        EXPECT_EQ(edit.TypeCharacter("\x16", true, 1000), c.result) << c.name;
        EXPECT_EQ(edit.GetText(), c.after) << c.name;
        // Only where something went in does the caret move, to behind the pasted part: from 1 by
        // two characters to 3 in "1234". Counting bytes is right here because the clipboard texts
        // are ASCII.
        if (c.result == EditText::Typed::Pasted && std::string(c.after) != c.text) {
            EXPECT_EQ(edit.GetCaret(), c.caret + static_cast<int>(std::string(c.clipboard).size())) << c.name;
        }
    }
}

TEST_F(EditTextTest, PasteTakesTheClipboardAsItIs) {
    testenv::WriteFile("convert.xrs", "{ = Convert\n C = 200, 8364\n}\n");
    ASSERT_TRUE(CharacterConvert::Instance().Load("convert.xrs"));
    // The zero byte is added as a std::string of length one, since inside a literal it would end
    // the text before "cut" was joined on.
    ASSERT_TRUE(platform::SetClipboardText("\xE2\x82\xAC\xFF" "b" + std::string(1, '\0') + "cut"));
    EXPECT_EQ(edit.TypeCharacter("\x16", true, 1000), EditText::Typed::Pasted);
    // No mapping, U+FFFD for the stray byte, the zero byte ends the text.
    EXPECT_EQ(edit.GetText(), "\xE2\x82\xAC\xEF\xBF\xBD" "b");
    EXPECT_EQ(edit.GetFirstVisible(), 0);  // no scrolling

    edit.SetText("");
    EXPECT_EQ(edit.TypeCharacter("\x16", false, 1000), EditText::Typed::Inserted);  // pasting off
    // With pasting off, 0x16 is stored like an ordinary character.
    EXPECT_EQ(edit.GetCodePoints()[0], 0x16);

    platform::ClearClipboard();
    // A cleared clipboard differs from one holding an empty text, which reports Pasted in the
    // table above.
    EXPECT_EQ(edit.TypeCharacter("\x16", true, 1000), EditText::Typed::NotPasted);
    ASSERT_TRUE(platform::SetClipboardText(std::string(platform::kMaxClipboardText + 1, '1')));
    edit.SetMaxLength(2000000);
    // A text too long for the field would still report Pasted, so this refusal comes from the
    // clipboard's own limit.
    EXPECT_EQ(edit.TypeCharacter("\x16", true, 1000), EditText::Typed::NotPasted);
    EXPECT_EQ(edit.GetLength(), 1);
    EXPECT_NE(testenv::ReadFile("logs/log.txt").find("gui.control.edit - ERROR Edit: clipboard text longer than"),
              std::string::npos);
}

TEST_F(EditTextTest, EditingKeysAtTheEnds) {
    edit.SetText("abc");
    // After SetText the caret stands at 0 with nothing before it, so both calls report false;
    // Delete then takes the a behind the caret.
    EXPECT_FALSE(edit.Backspace(1000));
    EXPECT_FALSE(edit.Left());
    EXPECT_TRUE(edit.Delete());
    EXPECT_EQ(edit.GetText(), "bc");
    EXPECT_TRUE(edit.Right(1000));
    EXPECT_TRUE(edit.Backspace(1000));
    EXPECT_EQ(edit.GetText(), "c");
    EXPECT_EQ(edit.GetCaret(), 0);
    edit.End(1000);
    EXPECT_EQ(edit.GetCaret(), 1);
    EXPECT_FALSE(edit.Right(1000));
    EXPECT_FALSE(edit.Delete());
    EXPECT_TRUE(edit.Left());
    edit.Home();
    EXPECT_EQ(edit.GetCaret(), 0);
    // Positions outside the text are clamped: -3 to 0, and 9 to 1, the length of "c".
    edit.SetCaret(-3);
    EXPECT_EQ(edit.GetCaret(), 0);
    edit.SetCaret(9);
    EXPECT_EQ(edit.GetCaret(), 1);
}

TEST_F(EditTextTest, TypingScrollsByFourWithinEightPixelsOfTheEdge) {
    for (char c : std::string("abcd")) edit.TypeCharacter(std::string(1, c), true, 50);
    EXPECT_EQ(edit.GetFirstVisible(), 0);  // 40 + 8 fits 50
    // Now 50 + 8 exceeds 50, so the view moves on by four characters and only the e, 10 pixels
    // wide, is left before the caret.
    edit.TypeCharacter("e", true, 50);
    EXPECT_EQ(edit.GetFirstVisible(), 4);
    EXPECT_EQ(edit.CaretOffset(50, false), 10);
    const int* visible = edit.VisibleText();
    EXPECT_EQ(visible[0], 'e');
    EXPECT_EQ(visible[1], 0);
}

TEST_F(EditTextTest, ScrollingNeverPassesTheCaret) {
    edit.SetText("abcdefghij");
    // Nothing fits, so the view moves up to the caret at 10 and shows an empty text.
    edit.End(0);  // a field without width
    EXPECT_EQ(edit.GetFirstVisible(), 10);
    EXPECT_EQ(edit.VisibleText()[0], 0);
    edit.Home();
    // The caret stands at 1 after the x; a full step of four would carry the view past it, so it
    // stops at 1.
    edit.TypeCharacter("x", true, -5);
    EXPECT_EQ(edit.GetFirstVisible(), 1);
    EXPECT_TRUE(edit.Backspace(-5));
    EXPECT_LE(edit.GetFirstVisible(), edit.GetCaret());

    edit.SetText("aWb");  // a character wider than the field
    // The W takes 30 pixels in a field of 20. After either step the view starts right at the
    // caret, at 1 and then at 2.
    EXPECT_TRUE(edit.Right(20));
    EXPECT_EQ(edit.GetFirstVisible(), 1);
    EXPECT_TRUE(edit.Right(20));
    EXPECT_EQ(edit.GetFirstVisible(), 2);

    edit.SetText("abc");
    edit.End(0);
    EXPECT_TRUE(edit.Backspace(0));  // the view follows the caret back
    EXPECT_EQ(edit.GetFirstVisible(), 2);
    EXPECT_EQ(edit.VisibleText()[0], 0);
}

TEST_F(EditTextTest, EndAndBackspaceScrollBack) {
    edit.SetText("abcdefghij");
    // From index 0 the text takes 100 pixels and from 4 still 60; from 8 the remaining 20 fit into
    // 44.
    edit.End(44);
    EXPECT_EQ(edit.GetFirstVisible(), 8);
    edit.Backspace(44);
    EXPECT_EQ(edit.GetFirstVisible(), 8);
    // The caret is at 8, where the view starts. Four characters before it take 40 of the 44 pixels
    // and a fifth would not fit, so the view backs up to 4.
    edit.Backspace(44);  // the caret reaches the view's left edge: the tail fills the field again
    EXPECT_EQ(edit.GetFirstVisible(), 4);
    EXPECT_TRUE(edit.Left());
    EXPECT_EQ(edit.GetFirstVisible(), 4);
    edit.SetCaret(3);
    // The caret goes to 2, before the view's start at 4, and the view returns to 0.
    EXPECT_TRUE(edit.Left());
    EXPECT_EQ(edit.GetFirstVisible(), 0);
}

TEST_F(EditTextTest, PasswordShowsAndMeasuresAsterisks) {
    edit.SetPassword(true);
    edit.SetText("WWWWWWWWWW");
    EXPECT_EQ(edit.GetText(), "WWWWWWWWWW");
    EXPECT_EQ(edit.VisibleText()[0], '*');
    edit.End(44);  // 10 asterisks are 70 pixels
    // From index 4 six asterisks take 42 of the 44 pixels. Measured as letters of 30 the view
    // would have to move further.
    EXPECT_EQ(edit.GetFirstVisible(), 4);
    EXPECT_EQ(edit.CaretOffset(44, false), 42);
    for (int i = 0; i < 6; ++i) edit.Backspace(44);
    // Backing up measures the real text: two of its letters overflow 40.
    EXPECT_EQ(edit.GetCaret(), 4);
    // One W of 30 pixels fits into 44, two do not, so the view goes back by one only. Four
    // asterisks, 28 pixels, would have brought it to 0.
    EXPECT_EQ(edit.GetFirstVisible(), 3);
}

TEST_F(EditTextTest, CaretUnderThePointer) {
    // The caret goes to the nearer side of the character hit: b covers 10 to 20, so 14 lands
    // before it and 15 behind it; W covers 20 to 50, so 34 is still before it. Centred, the start
    // at 15 is taken off first: 29 counts as 14. For a password the asterisks count: the second
    // covers 7 to 14, and 10 is already its right half. Distances outside the text give its ends.
    const struct {
        bool password;
        bool centred;
        int distance;
        int caret;
    } cases[] = {
        {false, false, 14, 1}, {false, false, 15, 2}, {false, false, 34, 2}, {false, false, 500, 5},
        {false, true, 14, 0},  {false, true, 29, 1},  {true, false, 10, 2},  {true, false, -1, 0},
    };
    for (const auto& c : cases) {
        edit.SetPassword(c.password);
        edit.SetText("abWcd");  // 70 pixels; centred in 100 the text starts at 15
        edit.PlaceCaret(c.distance, 100, c.centred);
        EXPECT_EQ(edit.GetCaret(), c.caret) << c.distance << " " << c.centred << " " << c.password;
    }
    edit.SetPassword(false);
    edit.SetCaret(2);
    // The centred start at 15 plus the 20 pixels of "ab".
    EXPECT_EQ(edit.CaretOffset(100, true), 35);
}

} // namespace
