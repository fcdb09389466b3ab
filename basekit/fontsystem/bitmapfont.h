#pragma once
// CBitmapFont: text drawn with characters cut out of one image. Each
// character group of the font is a cell of the image; a line of text is the
// cells copied side by side. Rows of the image one cell height apart hold
// variants of the font (colours, states), chosen by the row of Print.
//
// A font is an item of the "Data" chunk of a resource file, keyed by the
// font's name: the image file, the number of groups N, the cell height and
// the spacing, then for each group k its characters, the cell's x (−1 for
// k × width), y and width.
#include <memory>
#include <string>
#include <vector>

#include "platform/window.h"
#include "basekit/export.h"

class Bitmap;
class CResData;

class BASEKIT_API CBitmapFont {
public:
    // One cell of the image and the characters it stands for.
    class CBitmapCharacter {
    public:
        CBitmapCharacter() = default;
        CBitmapCharacter(std::string characters, unsigned long x, unsigned long y, unsigned char width,
                         unsigned char height)
            : characters_(std::move(characters)), x_(x), y_(y), width_(width), height_(height) {}
        virtual ~CBitmapCharacter() = default;

        const std::string& GetCharacters() const { return characters_; }
        bool Serves(char c) const { return characters_.find(c) != std::string::npos; }
        unsigned long GetX() const { return x_; }
        unsigned long GetY() const { return y_; }
        unsigned char GetWidth() const { return width_; }
        unsigned char GetHeight() const { return height_; }

    private:
        std::string characters_;
        unsigned long x_ = 0;
        unsigned long y_ = 0;
        unsigned char width_ = 0;
        unsigned char height_ = 0;
    };

    // 0 left-aligned, 1 right-aligned, 2 centred; other values as 0.
    enum : unsigned long { kLeft = 0, kRight = 1, kCentred = 2 };

    CBitmapFont();
    // The font owns its characters and its image: it is not copied.
    CBitmapFont(const CBitmapFont&) = delete;
    CBitmapFont& operator=(const CBitmapFont&) = delete;
    virtual ~CBitmapFont();

    // Reads the font of that name and loads its image (unshared). 1 on
    // success; 0 after one error line on "font.bitmapfont", the characters
    // read so far staying until the next Create or Destroy.
    int Create(const char* name, CResData* resources, unsigned long orientation);
    // Frees the characters and the image; always 1.
    int Destroy();
    void SetPrintOrientation(unsigned long orientation) { orientation_ = orientation; }

    // Prints the text from the position on, each line areaWidth wide as
    // the orientation says; a line feed moves down by the cell height and
    // the line gap. Every other byte is drawn with the cell of the first
    // group that serves it, a control character too; bytes that no group
    // serves are left out and take no room. Row r takes
    // the cells r cell heights lower in the image.
    void Print(Bitmap* target, const platform::POINT* position, unsigned long areaWidth, unsigned long lineGap,
               const char* text, unsigned long row) const;

    unsigned long GetHeight() const { return height_; }
    unsigned long GetSpacing() const { return spacing_; }
    const Bitmap* GetImage() const { return image_.get(); }
    size_t GetNumCharacters() const { return characters_.size(); }

protected:
    // The first group serving c; NULL when none does.
    const CBitmapCharacter* GetCharacter(char c) const;
    void PrintLine(Bitmap* target, const platform::POINT* position, unsigned long areaWidth,
                   const std::vector<const CBitmapCharacter*>& characters, unsigned long row) const;

private:
    struct ReleaseImage {
        void operator()(Bitmap* image) const;
    };

    std::vector<std::unique_ptr<CBitmapCharacter>> characters_;
    std::unique_ptr<Bitmap, ReleaseImage> image_;
    unsigned long height_ = 0;
    unsigned long spacing_ = 0;
    unsigned long orientation_ = kLeft;
};
