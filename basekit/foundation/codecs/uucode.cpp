/*
 * Turns bytes into lines of printable characters and back, six bits to a character. Each line
 * starts with its own byte count, by which the decoder tells real bytes from the filler of the
 * last group. Neither direction keeps anything between calls or adds a terminator.
 */
#include "basekit/foundation/codecs/uucode.h"

namespace {

constexpr unsigned long kLineBytes = 45;
constexpr unsigned long kLineChars = 79;

char Encode6(unsigned value) { return static_cast<char>(32 + (value & 63)); }

// The mask also maps the grave accent (96) to 0, so text that uses it in place of blanks decodes
// alike.
unsigned Decode6(char c) { return (static_cast<unsigned char>(c) - 32u) & 63u; }

bool EndsLine(char c) { return c == '\r' || c == '\n' || c == '\0'; }

} // namespace

unsigned long UUEncode(const char* in, char* out, unsigned long n) {
    const unsigned char* src = reinterpret_cast<const unsigned char*>(in);
    unsigned long written = 0;
    for (unsigned long done = 0; done < n;) {
        unsigned long count = n - done < kLineBytes ? n - done : kLineBytes;
        out[written++] = Encode6(static_cast<unsigned>(count));
        for (unsigned long g = 0; g < count; g += 3) {
            // Bytes past the end count as 0, and a short group still gives four characters: the
            // single byte 'A' becomes "!00", two blanks and a line feed.
            unsigned b0 = src[done + g];
            unsigned b1 = g + 1 < count ? src[done + g + 1] : 0;
            unsigned b2 = g + 2 < count ? src[done + g + 2] : 0;
            out[written++] = Encode6(b0 >> 2);
            out[written++] = Encode6((b0 << 4) | (b1 >> 4));
            out[written++] = Encode6((b1 << 2) | (b2 >> 6));
            out[written++] = Encode6(b2);
        }
        out[written++] = '\n';
        done += count;
    }
    return written;
}

unsigned long UUDecode(const char* in, char* out, unsigned long n, unsigned long outSize) {
    unsigned long pos = 0;
    unsigned long written = 0;
    while (pos < n) {
        // One line, at most 79 characters, padded with blanks.
        char line[kLineChars];
        unsigned long len = 0;
        while (pos < n && len < kLineChars && !EndsLine(in[pos])) line[len++] = in[pos++];
        if (pos < n && EndsLine(in[pos])) ++pos;
        for (unsigned long k = len; k < kLineChars; ++k) line[k] = ' ';

        unsigned long count = Decode6(line[0]);
        // A count of 0 ends the text; an empty line does so too, as its padding reads as a blank.
        if (count == 0) break;
        // A count can be as high as 63, whose 21 groups reach up to index 84; places beyond the 79
        // kept read as 0.
        auto at = [&line](unsigned long k) { return Decode6(k < kLineChars ? line[k] : ' '); };
        for (unsigned long b = 0, k = 1; b < count; b += 3, k += 4) {
            unsigned c0 = at(k), c1 = at(k + 1), c2 = at(k + 2), c3 = at(k + 3);
            const unsigned char bytes[3] = {
                static_cast<unsigned char>((c0 << 2) | (c1 >> 4)),
                static_cast<unsigned char>((c1 << 4) | (c2 >> 2)),
                static_cast<unsigned char>((c2 << 6) | c3),
            };
            for (unsigned long j = 0; j < 3 && b + j < count; ++j) {
                // The count comes from the text, so the space left is checked before every byte.
                if (written >= outSize) return written;
                out[written++] = static_cast<char>(bytes[j]);
            }
        }
    }
    return written;
}
