// The "Cursors" chunk of a resource database: its cursors go to the cursor
// manager.
#include "basekit/device/cursormanager.h"
#include "basekit/resources/resdata.h"

long CResData::LoadCursors() {
    if (!FindRootChunk("Cursors") || !EnterChunk()) return 1;
    CursorManager::Instance().LoadCursors(*this);
    ExitChunk();
    return 1;
}
