/*
 * Keeps pixel regions as pixman objects behind HRGN handles. A handle comes from CreateRectRgn, is
 * reshaped or combined in place by the later calls, and belongs to the caller until DeleteRgn.
 * Calls that report a kind derive it from the number of rectangles pixman holds, and coordinates
 * go back to the caller as RECT values.
 */
#include "platform/region.h"

#include <pixman.h>

#include <cstring>
#include <new>

#include "platform/systemlib.h"

struct HRGN__ {
    pixman_region32_t region;
};

namespace platform {
namespace {

// Regions are used by programs that draw: the library is opened with the
// first region, and every region holds one of its objects.
#define PIXMAN_FUNCTIONS(X)                                                                            \
    X(pixman_region32_contains_rectangle)                                                              \
    X(pixman_region32_copy) X(pixman_region32_extents) X(pixman_region32_fini) X(pixman_region32_init) \
        X(pixman_region32_init_rect) X(pixman_region32_intersect) X(pixman_region32_n_rects)           \
            X(pixman_region32_not_empty) X(pixman_region32_rectangles) X(pixman_region32_subtract)     \
                X(pixman_region32_union)
PLATFORM_SYSTEM_LIBRARY(PixmanLibrary, "libpixman-1.so.0", PIXMAN_FUNCTIONS)

const PixmanLibrary& Pixman() { return *PixmanLibrary::Get(); }

// Needs r to be initialised, because the old rectangles are released before the new one is built.
// A width or height of zero or less, such as left 10 with right 4, gives an empty region.
void SetRect(pixman_region32_t* r, int left, int top, int right, int bottom) {
    Pixman().pixman_region32_fini(r);
    if (right > left && bottom > top) {
        Pixman().pixman_region32_init_rect(r, left, top, static_cast<unsigned>(right - left),
                                           static_cast<unsigned>(bottom - top));
    } else {
        Pixman().pixman_region32_init(r);
    }
}

int KindOf(pixman_region32_t* r) {
    int n = Pixman().pixman_region32_n_rects(r);
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    // The one test that the library could be opened. The other calls use Pixman() without it, as
    // holding a region means this test has passed.
    if (!PixmanLibrary::Get()) return nullptr;
    HRGN region = new (std::nothrow) HRGN__;
    if (!region) return nullptr;
    // SetRect releases what the region held before, so the new object has to be a valid empty
    // region first.
    Pixman().pixman_region32_init(&region->region);
    SetRect(&region->region, left, top, right, bottom);
    return region;
}

bool SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
    if (!region) return false;
    SetRect(&region->region, left, top, right, bottom);
    return true;
}

bool DeleteRgn(HRGN region) {
    if (!region) return false;
    Pixman().pixman_region32_fini(&region->region);
    delete region;
    return true;
}

int CombineRgn(HRGN destination, HRGN a, HRGN b, int mode) {
    // Only RGN_COPY may come without b; the other modes read it.
    if (!destination || !a || (mode != RGN_COPY && !b)) return RGN_ERROR;
    pixman_region32_t* d = &destination->region;
    bool ok = true;
    switch (mode) {
    case RGN_AND: ok = Pixman().pixman_region32_intersect(d, &a->region, &b->region); break;
    case RGN_OR: ok = Pixman().pixman_region32_union(d, &a->region, &b->region); break;
    case RGN_DIFF: ok = Pixman().pixman_region32_subtract(d, &a->region, &b->region); break;
    case RGN_COPY: ok = Pixman().pixman_region32_copy(d, &a->region); break;
    // Built as (a - b) joined with (b - a). Both halves go into temporaries, so destination may be
    // a or b without spoiling the second subtraction. With a spanning 0..10 and b 5..15 at equal
    // height, left is 0..5, right is 10..15, and the result is a COMPLEXREGION of two rectangles.
    case RGN_XOR: {
        pixman_region32_t left, right;
        Pixman().pixman_region32_init(&left);
        Pixman().pixman_region32_init(&right);
        ok = Pixman().pixman_region32_subtract(&left, &a->region, &b->region) &&
             Pixman().pixman_region32_subtract(&right, &b->region, &a->region) &&
             Pixman().pixman_region32_union(d, &left, &right);
        Pixman().pixman_region32_fini(&left);
        Pixman().pixman_region32_fini(&right);
        break;
    }
    default: return RGN_ERROR;
    }
    return ok ? KindOf(d) : RGN_ERROR;
}

bool RectInRegion(HRGN region, const RECT* r) {
    // An empty or inverted rectangle covers no pixel, so it never meets a region.
    if (!region || !r || r->right <= r->left || r->bottom <= r->top) return false;
    pixman_box32_t box{r->left, r->top, r->right, r->bottom};
    // Partial overlap counts as well as full containment.
    return Pixman().pixman_region32_contains_rectangle(&region->region, &box) != PIXMAN_REGION_OUT;
}

int GetRgnBox(HRGN region, RECT* box) {
    if (!region || !box) return RGN_ERROR;
    const pixman_box32_t* e = Pixman().pixman_region32_extents(&region->region);
    *box = RECT{e->x1, e->y1, e->x2, e->y2};
    // The extents of an empty region may still carry a position, so callers get all zeros instead.
    if (!Pixman().pixman_region32_not_empty(&region->region)) *box = RECT{0, 0, 0, 0};
    return KindOf(&region->region);
}

DWORD GetRegionData(HRGN region, DWORD size, RGNDATAHEADER* data) {
    if (!region) return 0;
    int count = 0;
    const pixman_box32_t* boxes = Pixman().pixman_region32_rectangles(&region->region, &count);
    // A RECT takes 16 bytes: a region of two rectangles has 32 bytes of them and needs 32 + 32 =
    // 64 in all.
    DWORD rectBytes = static_cast<DWORD>(count) * sizeof(RECT);
    DWORD needed = sizeof(RGNDATAHEADER) + rectBytes;
    if (!data || size < needed) return needed;
    data->dwSize = sizeof(RGNDATAHEADER);
    data->iType = 1;
    data->nCount = static_cast<DWORD>(count);
    data->nRgnSize = rectBytes;
    GetRgnBox(region, &data->rcBound);
    RECT* out = reinterpret_cast<RECT*>(data + 1);
    for (int i = 0; i < count; ++i) {
        RECT r{boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2};
        std::memcpy(out + i, &r, sizeof r);
    }
    return needed;
}

}  // namespace platform
