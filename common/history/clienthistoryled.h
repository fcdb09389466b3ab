#pragma once
// The client side of a table's history board: the last results drawn as
// small symbol pictures into a canvas control of a game dialog, in the
// manner of an LED board. The layout (where each symbol's pictures lie in
// the symbols bitmap, their sizes and spacing, the board's possible places)
// comes from the sub-chunk "HistoryLed" of the game's resource data; the
// history itself arrives from the server as "WinHistoryArray".
//
// The board keeps pointers to the dialog and its canvas: destroy the board
// (or let it go) before the dialog object goes.
#include <string>
#include <vector>

#include "common/export.h"
#include "common/history/historyled.h"

class Bitmap;
class BitmapClip;
class Canvas;
class CCommNode;
class CDialog;
class CResData;

class COMMON_API CClientHistoryLed : public CHistoryLed {
public:
    // The most places, symbols, places per symbol and board positions a
    // resource file may declare, and the most symbol pictures in all.
    static constexpr unsigned long kMaxCount = 4096;
    static constexpr unsigned long kMaxPictures = 65536;

    struct Point {
        long x = 0;
        long y = 0;
    };
    // A symbol picture's size as the resource file gives it.
    struct Size {
        long height = 0;
        long width = 0;
    };

    CClientHistoryLed() = default;
    CClientHistoryLed(const CClientHistoryLed&) = delete;
    CClientHistoryLed& operator=(const CClientHistoryLed&) = delete;
    ~CClientHistoryLed() override;

    using CHistoryLed::Create;
    // Builds the board from the resource data's "HistoryLed" and the
    // dialog's canvas, its clean background copied from the background
    // (none: transparent). 1 at once when already created; 0 on any
    // resource problem (logged).
    int Create(CDialog* dialog, CResData* resources, Bitmap* background);
    void Destroy() override;

    // Takes "WinHistoryArray" from the node's received message: 1 without
    // one, 0 (logged) when it cannot be read.
    int ProcessIncomingData(CCommNode* node);
    // Draws the board anew and publishes "HistoryLed.LastNumber" with the
    // newest result. Entries that name no symbol draw nothing.
    void ShowHistory();
    // Moves the board to a player position with the background there; 0 for
    // a position out of range or a board not created.
    int SetShowPosition(unsigned long position, Bitmap* background);
    // The entries before the first one without a result.
    long GetHistorySize();
    unsigned long* GetArray() { return MutableHistory(); }

    bool IsCreated() const { return created_; }
    // What the canvas shows (owned by the board).
    const Bitmap* GetCanvasBitmap() const { return canvasBitmap_; }

protected:
    int GetData(CResData* resources);
    int CreateArrays();
    int LoadBitmaps(CResData* resources);
    int InitStatic(Bitmap* background);
    void ShowVertical();
    void ShowHorizontal();
    void Clear();
    void Invalidate();

private:
    int ReadPlainItems(CResData& data);
    int ReadSubChunks(CResData& data);
    // The sub-chunk's first count items (comments skipped), values longs
    // each, in order.
    int ReadLongs(CResData& data, const char* name, unsigned long count, unsigned long values, std::vector<long>& out);
    // Draws every entry; across: places run along x.
    void Show(bool across);
    void ReleaseBitmaps();

    unsigned long numSymbolPositions_ = 0;
    unsigned long numPlayerPositions_ = 0;
    unsigned long numHistory_ = 0;
    unsigned long numSymbols_ = 0;
    // Per symbol, NumSymbolPositions (x, y) pairs; x = -1: not drawn there.
    std::vector<Point> symbolPictures_;
    std::vector<Size> symbolSizes_;
    std::vector<Point> playerPositions_;
    Point symbolSpaces_;
    unsigned long canvasId_ = 0;
    long layout_ = 0;
    CDialog* dialog_ = nullptr;
    Canvas* canvas_ = nullptr;
    std::string symbolsBitmapName_;
    const BitmapClip* symbolsBitmap_ = nullptr;
    Bitmap* canvasBitmap_ = nullptr;
    Bitmap* cleanBackground_ = nullptr;
    bool created_ = false;
};
