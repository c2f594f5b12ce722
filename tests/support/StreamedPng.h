#pragma once
// PNG files of any size written a row at a time through zlib, for the tests of pictures pasted from
// other programs: only one row of the picture is ever in memory, and rows of one colour compress to
// almost nothing, so a file of a picture of hundreds of megapixels stays small.
#include <QByteArray>

#include <cstdint>
#include <vector>

namespace streamed_png {

// PNG colour types.
enum TColourType : uint8_t { ctGrey = 0, ctRGB = 2, ctPalette = 3, ctGreyAlpha = 4, ctRGBA = 6 };

// A pixel given as 8-bit red, green, blue, alpha.
struct TRGBA {
    uint8_t R, G, B, A;
    bool operator==(const TRGBA&) const = default;
};

// A pixel of the picture that differs from its background.
struct TMark {
    int X, Y;
    TRGBA Colour;
};

struct TPngSpec {
    int W = 0, H = 0;
    int BitDepth = 8;
    TColourType ColourType = ctRGBA;
    TRGBA Background{0, 0, 0, 0}; // every pixel that no mark sets
    std::vector<TMark> Marks;
    // A file that claims W x H and holds no pixels: the header (and the palette), then the start of
    // the pixel data, cut short.
    bool HeaderOnly = false;
};

// The file of Spec. The colours are stored in the colour type and depth asked for: grey takes the
// red channel; depths below 8 keep the top bits; a palette holds the background first, then each
// mark's colour, with their alphas in a tRNS chunk.
QByteArray StreamedPng(const TPngSpec& Spec);

// Colour laid on white paper, as a 24-bit picture shows a pixel with transparency.
TRGBA OnWhite(TRGBA Colour);

} // namespace streamed_png
