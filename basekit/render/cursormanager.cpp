/*
 * Builds the one cursor manager on the first call of Instance.
 */
#include "basekit/render/cursormanager.h"

CursorManager& CursorManager::Instance() {
    static CursorManager manager;
    return manager;
}
