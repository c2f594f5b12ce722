#pragma once
// The newest clipboard picture as other programs read it: a PNG file and a 24-bit bottom-up BMP
// file, both made from the picture's 24-bit rows, and the maker that prepares both on a worker
// thread right after a copy, so that a paste in another program finds them ready.
#include "platform/Graphics.h"

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <memory>

// The picture as an RGB PNG (8 bits a channel), its rows filtered for photographs and deflated fast
// on several threads, band by band. With SeeThrough >= 0 (a transparent colour, as a clipboard item's
// tag), a tRNS chunk makes exactly the pixels of that colour fully transparent and leaves every other
// pixel opaque; the rows are the same either way. BandBytes is the filtered size of one band, each
// deflated on its own (tests make it small to get many bands). Returns an empty array when Cancel
// becomes true on the way.
QByteArray EncodeClipboardPNG(const TBitmap& Picture, TColor SeeThrough = -1, const std::atomic<bool>* Cancel = nullptr,
                              int64_t BandBytes = 1 << 20);
// The picture as a BMP file: 24 bits a pixel, rows bottom-up, as other programs expect it.
QByteArray EncodeClipboardBMP(const TBitmap& Picture);

// Makes the PNG and the BMP of one picture on a worker thread from its creation. Freeing the maker
// stops work that nobody waits for any more; the worker keeps what it reads alive itself.
class TClipboardImageMaker {
public:
    // Picture is not changed while it is shared. SeeThrough: its transparent colour, -1 for none,
    // which only the PNG carries.
    explicit TClipboardImageMaker(std::shared_ptr<const TBitmap> Picture, TColor SeeThrough = -1);
    ~TClipboardImageMaker();
    TClipboardImageMaker(const TClipboardImageMaker&) = delete;
    TClipboardImageMaker& operator=(const TClipboardImageMaker&) = delete;

    // Each waits until its file is made; empty when it could not be.
    QByteArray PNG() const;
    QByteArray BMP() const;

    struct TState;

private:
    std::shared_ptr<TState> FState;
};
