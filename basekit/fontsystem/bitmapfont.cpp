/*
 * Draws text by copying cells of one image side by side. Create reads the font's item, stores its
 * groups as cells in their order and loads the image last. Print cuts the text into lines and
 * looks up a cell for each byte; PrintLine then measures a line, places it by the orientation and
 * copies its cells. Both only read the font, and they draw nothing unless the last Create
 * succeeded.
 */
#include "basekit/fontsystem/bitmapfont.h"

#include <climits>
#include <cstdint>
#include <new>

#include "basekit/foundation/logging/log.h"
#include "basekit/resources/resdata.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/render.h"

namespace {

ZR_MODULE_LOG(Logger, "font.bitmapfont")

// The value the resource form writes for "k × width".
constexpr uint32_t kCellAfterPrevious = 0xFFFFFFFFu;

// Positions are summed in 64 bits and tested here before a cast to int, so a large sum is refused
// instead of wrapping.
bool FitsInt(int64_t value) { return value >= INT_MIN && value <= INT_MAX; }

}  // namespace

void CBitmapFont::ReleaseImage::operator()(Bitmap* image) const { BitmapManager::Instance().Destroy(image); }

CBitmapFont::CBitmapFont() = default;

CBitmapFont::~CBitmapFont() { Destroy(); }

// Height, spacing and orientation keep their values; with the cells and the image gone, Print
// draws nothing.
int CBitmapFont::Destroy() {
    characters_.clear();
    image_.reset();
    return 1;
}

int CBitmapFont::Create(const char* name, CResData* resources, unsigned long orientation) {
    Destroy();
    orientation_ = orientation;
    if (!resources || !resources->EnterDataChunk()) {
        return Logger().Error("CBitmapFont::Create: Couldn't find datachunk in res script.");
    }
    if (!name || !resources->FindItem(name)) return Logger().Error("CBitmapFont::Create: Unable to find font data.");

    const char* file = resources->GetString(0);
    unsigned long groups = 0, height = 0, spacing = 0;
    if (!file || !resources->GetULong(1, &groups) || !resources->GetULong(2, &height) ||
        !resources->GetULong(3, &spacing)) {
        return Logger().Error("CBitmapFont::Create: Couldn't start of font data.");
    }
    // Copied now, so that loading the image after the chunk is left does not depend on the pointer
    // from GetString.
    const std::string imageFile = file;
    height_ = height;
    spacing_ = spacing;

    // Each group needs four values, so a count beyond the item's values
    // fails at the first missing one.
    for (unsigned long k = 0; k < groups; ++k) {
        // Values 0 to 3 are the font's own, so group 2, for example, reads values 12 to 15.
        const long first = 4 + 4 * static_cast<long>(k);
        const char* characters = resources->GetString(first);
        unsigned long x = 0, y = 0, width = 0;
        if (!characters || !resources->GetULong(first + 1, &x) || !resources->GetULong(first + 2, &y) ||
            !resources->GetULong(first + 3, &width)) {
            return Logger().Error("CBitmapFont::Create: Couldn't get character coords.");
        }
        // Compared in 32 bits, so that −1 is recognised even where unsigned long is wider. Group 3
        // with width 8 then gets x 24; the product uses the group's own width, which suits cells
        // of equal width.
        if (static_cast<uint32_t>(x) == kCellAfterPrevious) x = static_cast<uint32_t>(k * width);
        std::unique_ptr<CBitmapCharacter> character(new (std::nothrow) CBitmapCharacter(
            characters, x, y, static_cast<unsigned char>(width), static_cast<unsigned char>(height_)));
        if (!character) return Logger().Error("CBitmapFont::Create: Unable to allocate character object.");
        characters_.push_back(std::move(character));
    }

    if (!resources->ExitDataChunk()) return Logger().Error("CBitmapFont::Create: Couldn't exit data chunk.");
    // Loaded last: after an earlier failure image_ is still null, and PrintLine draws nothing even
    // though some cells were kept.
    image_.reset(BitmapManager::Instance().Load(imageFile, true));
    if (!image_) return Logger().Error("CBitmapFont::Create: Unable to load bitmap.");
    return 1;
}

const CBitmapFont::CBitmapCharacter* CBitmapFont::GetCharacter(char c) const {
    for (const auto& character : characters_) {
        if (character->Serves(c)) return character.get();
    }
    return nullptr;
}

void CBitmapFont::Print(Bitmap* target, const platform::POINT* position, unsigned long areaWidth, unsigned long lineGap,
                        const char* text, unsigned long row) const {
    if (!target || !position || !text) return;
    platform::POINT at = *position;
    std::vector<const CBitmapCharacter*> line;
    for (const char* p = text;; ++p) {
        // The terminator closes a line as a line feed does, so the last line is drawn too. An
        // empty line draws nothing, but its line feed still moves the position down.
        if (*p == '\n' || *p == '\0') {
            PrintLine(target, &at, areaWidth, line, row);
            line.clear();
            if (*p == '\0') return;
            const int64_t next = int64_t(at.y) + int64_t(height_) + int64_t(uint32_t(lineGap));
            if (!FitsInt(next)) return;  // below anything that can be drawn
            at.y = static_cast<int32_t>(next);
        } else if (const CBitmapCharacter* character = GetCharacter(*p)) {
            line.push_back(character);
        }
    }
}

void CBitmapFont::PrintLine(Bitmap* target, const platform::POINT* position, unsigned long areaWidth,
                            const std::vector<const CBitmapCharacter*>& characters, unsigned long row) const {
    if (characters.empty() || !image_ || !target || !position) return;
    // Widths and offsets are signed: a line wider than the area starts left
    // of the position.
    int64_t lineWidth = int64_t(spacing_) * int64_t(characters.size() - 1);
    // There is one gap fewer than cells: three cells of width 8 with spacing 2 make 28.
    for (const CBitmapCharacter* c : characters) lineWidth += c->GetWidth();
    int64_t x = position->x;
    // In an area of 100 a line of 28 moves right by 72, or by 36 when centred.
    if (orientation_ == kRight) x += int64_t(uint32_t(areaWidth)) - lineWidth;
    if (orientation_ == kCentred) x += (int64_t(uint32_t(areaWidth)) - lineWidth) / 2;

    // The row's cells lie height × row lower; rows beyond the image draw
    // nothing.
    const int64_t rowOffset = row > INT_MAX ? int64_t(INT_MAX) + 1 : int64_t(height_) * int64_t(row);
    for (const CBitmapCharacter* c : characters) {
        const int64_t sourceY = rowOffset + int64_t(c->GetY());
        if (FitsInt(x) && FitsInt(sourceY) && c->GetX() <= INT_MAX) {
            Render::Instance().Blit(image_.get(), target, static_cast<int>(x), position->y, static_cast<int>(c->GetX()),
                                    static_cast<int>(sourceY), c->GetWidth(), c->GetHeight(), 255);
        }
        // A cell that was not drawn still takes its width, so the ones after it keep their places.
        x += int64_t(spacing_) + c->GetWidth();
    }
}
