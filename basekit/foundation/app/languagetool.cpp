#include "basekit/foundation/app/languagetool.h"

#include "basekit/foundation/formats/xstring.h"

bool LanguageTool::ParseDebugOptions(const char* name, const char* value) {
    if (!name || xStricmp(name, "showtextframes") != 0) return false;
    m_showTextFrames = value && xStricmp(value, "yes") == 0;
    return true;
}

// The tool window that shows the frames is not built yet: nothing is drawn
// or recorded.
void LanguageTool::DrawBoundingRect(Bitmap*, short, short, CFont*) {}

void LanguageTool::CheckTextFieldIntersect(long, long, long, long) {}
