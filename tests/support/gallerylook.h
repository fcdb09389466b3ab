#pragma once
// The dialog gallery's demo look: one window definition with a control of
// every type, in a resource file with DejaVu Sans (fonts-dejavu-core, found
// through BASEKIT_FONT_DIRS only, never through the machine's font set-up)
// and simple bitmaps drawn here: buttons, boxes and rows in four states,
// arrows, the drop and close buttons, the caret and the check mark, so that
// every control shows. The headless gallery and the galleries on a virtual
// X server open the same dialog and compare it with the same pictures.
#include <string>

namespace testenv::gallery {

constexpr long kWindow = 100;
constexpr int kLeft = 50, kTop = 40, kWidth = 620, kHeight = 440;  // the dialog on the 800 x 600 screen

// Control ids.
constexpr long kHandle = 1, kDeal = 2, kName = 3, kTitle = 4, kLabel = 5, kSound = 6, kLink = 7, kSeats = 8,
               kOne = 9, kTwo = 10, kVolume = 11, kNews = 12, kGame = 13, kGameName = 14, kTicker = 15, kLoad = 16,
               kPie = 17, kBox = 18, kInner = 19, kCanvas = 20, kMovie = 21, kTree = 22, kWeb = 23, kList = 24,
               kGlass = 25, kCity = 26, kClose = 27;

// The ticker's width and the milliseconds between its steps.
constexpr long kTickerWidth = 150, kTickerDelay = 40;

// Writes "gallery.xrs" with its pictures, its video ("gallery.ogv") and
// "xrs/languagetool.xrs" (the translator's frame colours) into the current
// folder, and points BASEKIT_FONT_DIRS at the DejaVu fonts. False when a
// file could not be written.
bool WriteFiles();
// Unsets BASEKIT_FONT_DIRS again.
void Forget();

} // namespace testenv::gallery
