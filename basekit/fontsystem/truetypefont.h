#pragma once
// TrueTypeFont: the CFont of TrueType (and "tbf") files. Lays text out on
// one line or word-wrapped in a box, centred or right-justified, and draws
// it with FontRender in its colour.
#include "basekit/fontsystem/font.h"
#include "basekit/fontsystem/fontmanager.h"
#include "basekit/fontsystem/fontrender.h"
#include "basekit/export.h"

class BASEKIT_API TrueTypeFont : public CFont {
public:
    explicit TrueTypeFont(long size);
    ~TrueTypeFont() override = default;

    long Load(const char* fileName, short unused) override;
    long CreateColor(TRGBA colour) override;
    unsigned long Text(Bitmap* bitmap, const int* text, short x, short y, short width, short height, TRGBA* colour,
                       TTextInfo* info, long flags) override;
    unsigned long Text(Bitmap* bitmap, const char* text, short x, short y, short width, short height, TRGBA* colour,
                       TTextInfo* info, long flags) override;
    int DoLineBreak(std::string& text, std::vector<std::string>& lines, short maxWidth) override;
    short GetTextWidth(const int* text, short maxWidth, short unused1, long unused2) override;
    short GetTextWidth(const char* text, short maxWidth, short unused1, long unused2) override;
    short GetTextHeight(const int* text, short maxWidth, short unused1, long unused2) override;
    short GetTextHeight(const char* text, short maxWidth, short unused1, long unused2) override;
    long QueryFlag() override { return 1; }

    bool SetFont(const char* fileName);
    // Keeps red, green and blue; the alpha is always 255.
    void SetColor(const TRGBA& colour);
    const TRGBA& GetColor() const { return m_colour; }
    // The tight box of the whole text.
    CRect GetTextBoundingBox(const int* text);
    CRect GetTextBoundingBox(const char* text);
    const SmartPointer<FontManager::Font>& GetFontFace() const { return m_font; }

    // The number of code points of the first line of text in maxWidth
    // (a line break is taken with its line); lineBox gets the line's tight
    // box. 0 when not even one code point fits.
    int checkLineBreak(const int* text, short maxWidth, CRect& lineBox);
    // The layout box of the text word-wrapped in maxWidth (-1: one line)
    // and its number of lines.
    CRect getWordWrapBB(const int* text, short maxWidth, int& lines);

private:
    CRect Box(const int* text, int count);
    int Fit(const int* text, int length, short maxWidth, CRect& lineBox);
    // box: the tight box of the whole text.
    void renderTextNoWordWrapped(const int* text, const CRect& box, Bitmap* bitmap, short& x, short& y, short width,
                                 short height, long flags);
    void renderTextWordWrapped(const int* text, Bitmap* bitmap, short& x, short& y, short width, short height,
                               long flags);
    void RenderText(const int* text, Bitmap* bitmap, int x, int y, bool rightJustify, int count, const CRect& clip);

    SmartPointer<FontManager::Font> m_font;
    long m_fontSize = 8;
    TRGBA m_colour;
    FontRender m_render;
};
