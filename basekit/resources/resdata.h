#pragma once
// CResData: the resource database, one object per loaded resource file
// (".xrs"). It is an NDRX container whose text is preprocessed first
// (#INCLUDE directives, scrambled files, the UTF-8 byte-order mark); after
// the import it opens the packed archives the file names and moves the
// chunks "Defines", "Values" and "Strings" (with the string files named in
// "StringFiles") and the media chunks into tables. The other chunks stay in
// the container for the callers' reads (dialog windows, "Data", ...).
//
// Every failure writes one error line on the log "gui.control.resdata" and
// returns 0.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/formats/definetables.h"
#include "basekit/foundation/formats/ndrx.h"
#include "basekit/export.h"

// One entry of the built-in flag and key tables.
using TResData = SDefineEntry;

class Bitmap;
class BitmapClip;
class CFont;
class CLList;
struct TRGBA;

// The frames of an animation (BitmapClip pointers) and the delay between
// them in milliseconds.
struct BASEKIT_API TCntrlAnim {
    CLList* frames = nullptr;
    long delay = 20;
};

class BASEKIT_API CResData : public CNDRX {
public:
    // Limits on outside input: the bytes read of one file, the text after
    // include expansion, the nesting of includes and the includes expanded
    // for one file.
    static constexpr unsigned long kMaxTextSize = 64ul * 1024 * 1024;
    static constexpr size_t kMaxIncludeDepth = 32;
    static constexpr long kMaxIncludes = 10000;
    // Define names longer than this are refused.
    static constexpr size_t kMaxDefineName = 31;

    CResData();
    // Copies share what the source loaded (opened archives and media
    // records): it is released with the last copy.
    CResData(const CResData& other);
    CResData& operator=(const CResData& other);
    long Load(const char* fileName) override;
    ~CResData() override;

    // Releases the previous content, imports the text and reads the tables.
    long Import(const char* text);
    // Releases everything loaded; always 1.
    long Free();
    std::string GetFileName() const { return fileName_; }

    // Defines and values.
    long GetResId(const char* name, long* id);
    std::string GetResName(long id) const;
    long GetResValue(long id) const;

    // Value valueIndex of the current item as a flag or hot-key expression:
    // names of the built-in tables separated by blanks, tabs or '|'. Flag
    // words are 32-bit: test them with &.
    long GetResFlags(long valueIndex, long* flags);
    long GetHotkey(long valueIndex, SpecialKey* key);

    // Enters (leaves) the sub-chunk "Data".
    long EnterDataChunk();
    long ExitDataChunk();

    // Texts of the string keys, from this file's string list.
    std::string GetResString(long id);
    std::string GetResString(long id, const char* defaultText);
    std::string GetResString(const char* key, const char* defaultText);
    std::string GetSecondResString(long id);
    std::string GetSecondResString(const char* key, const char* defaultText);

    // Media: the font of a define name in the shared font table, the named
    // bitmap (with its position in its sheet) and a colour name or value.
    // Value valueIndex of the current item names them; NULL or 0 when it is
    // missing.
    CFont* GetFont(long valueIndex);
    CFont* GetFont(const char* name);
    const BitmapClip* GetBm(const char* name, long* x, long* y);
    const BitmapClip* GetBitmap(long valueIndex, long* x, long* y);
    long GetColor(long valueIndex, TRGBA* colour);
    // The animation of that name (any letter case) in load order.
    TCntrlAnim* GetAnim(long valueIndex);

protected:
    long GetData(const TResData* table, const char* text, long* result);
    // A colour word or "red green blue alpha"; 0 with a logged reason.
    long ParseColorString(const char* text, TRGBA* colour);

    // The bytes of a file, unscrambled when it is stored scrambled; the
    // file's own size to fileSize when given. False when it cannot be read.
    static bool ReadUnscrambled(const std::string& path, std::string& bytes, unsigned long* fileSize);
    // The text of a resource file: unscrambled, without a byte-order mark,
    // up to its first zero byte. False when it cannot be read.
    static bool ReadResourceText(const std::string& path, std::string& text);
    long PreprocessFile(const char* fileName, std::string& text);

private:
    struct Owned;
    struct IncludeState;
    struct TBitmapRes;
    struct AnimationRecord;

    long ProcessIncludeDirectives(const std::string& text, const std::string& fileName, IncludeState& state,
                                  std::string& out);

    long SetupResources();
    // Makes the root current and moves onto its chunk of that name.
    bool FindRootChunk(const char* name);

    long LoadArchives();
    long SetupDefines();
    long SetupValues();

    long SetupStrings();
    long LoadStringFiles();
    long LoadStringFile(const char* path);
    long AddStringsFromStringsChunk(CNDRX& source);
    std::string Text(long id, bool second);
    std::string Text(const char* key, const char* defaultText, bool second);

    // The media chunks, each read beside what it fills, on the floors above
    // the resources: fonts and colours (with GetFont, GetColor) in
    // basekit/fontsystem, bitmaps and animations (with GetBm, GetBitmap,
    // GetAnim and the release of what they loaded) in basekit/render, the
    // defaults in basekit/gui/windows, cursors in basekit/device.
    long LoadFonts();
    long LoadBitmaps();
    long LoadBitmapW(TBitmapRes* entry, const char* defineName, const char* file);
    long Copybitmap(TBitmapRes* entry, Bitmap* sheet);
    // A "template" sub-chunk of "Bitmaps", on its "{" item.
    long LoadCompositeBitmapTemplate();
    long LoadAnimations();
    long SetupDefaults();
    long LoadColors();
    long LoadCursors();

    std::map<std::string, long> defines_;
    std::map<long, std::string> names_;
    std::map<long, long> values_;
    std::map<long, std::string> stringKeys_;
    std::shared_ptr<Owned> owned_;
    std::string fileName_;
};
