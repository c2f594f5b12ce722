#pragma once
// The newest clipboard picture as other programs read it: a PNG file and a 24-bit bottom-up BMP
// file, both made from the picture's 24-bit rows, and the maker that prepares both on a worker
// thread right after a copy, so that a paste in another program finds them ready.
#include "platform/Graphics.h"

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <memory>

// The picture as an RGB PNG (8 bits a channel, no alpha; transparency is not carried), its rows
// filtered for photographs and deflated fast on several threads, band by band. BandBytes is the
// filtered size of one band, each deflated on its own (tests make it small to get many bands).
// Returns an empty array when Cancel becomes true on the way.
QByteArray EncodeClipboardPNG(const TBitmap& Picture, const std::atomic<bool>* Cancel = nullptr,
                              int64_t BandBytes = 1 << 20);
// The picture as a BMP file: 24 bits a pixel, rows bottom-up, as other programs expect it.
QByteArray EncodeClipboardBMP(const TBitmap& Picture);

// Makes the PNG and the BMP of one picture on a worker thread from its creation. Freeing the maker
// stops work that nobody waits for any more; the worker keeps what it reads alive itself.
class TClipboardImageMaker {
public:
    // Picture is not changed while it is shared.
    explicit TClipboardImageMaker(std::shared_ptr<const TBitmap> Picture);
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
