// Decoding bmp, tga and ico images through SDL2_image: a plug-in of the
// image layer, loaded with the first such image, so programs that show no
// such picture never load SDL.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

// type: "BMP", "TGA" or "ICO". On success *pixels is a malloc'ed block of
// width × height pixels (blue, green, red, alpha; top-down), released with
// CasinoFreeImagePixels. The caller has checked the size in the header.
extern "C" __attribute__((visibility("default"))) int CasinoDecodeImageWithSdl(const uint8_t* data, size_t size,
                                                                               const char* type, int* width,
                                                                               int* height, uint8_t** pixels) {
    if (!data || size > 0x7FFFFFFF || !width || !height || !pixels) return 0;
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (!rw) return 0;
    SDL_Surface* loaded = IMG_LoadTyped_RW(rw, 1, type);
    if (!loaded) return 0;
    *width = loaded->w;
    *height = loaded->h;
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    if (!converted) return 0;
    const size_t stride = static_cast<size_t>(converted->w) * 4;
    auto* out = static_cast<uint8_t*>(std::malloc(stride * converted->h + 1));
    if (out) {
        SDL_LockSurface(converted);
        for (int y = 0; y < converted->h; ++y) {
            // ARGB8888 is blue, green, red, alpha in little-endian memory.
            std::memcpy(out + stride * y, static_cast<uint8_t*>(converted->pixels) + converted->pitch * y, stride);
        }
        SDL_UnlockSurface(converted);
    }
    SDL_FreeSurface(converted);
    *pixels = out;
    return out ? 1 : 0;
}

extern "C" __attribute__((visibility("default"))) void CasinoFreeImagePixels(uint8_t* pixels) { std::free(pixels); }
