#include "platform/gdi.h"

namespace platform {

int GetDeviceCaps(HDC, int index) {
    switch (index) {
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case HORZRES: return 1024;
    case VERTRES: return 768;
    default: return 0;
    }
}

} // namespace platform
