// Fuzzes the decoder of pictures other programs put on the clipboard (DecodeClipboardPicture): the
// program's BMP reader and Qt's readers behind the bounds on what a picture's bytes can hold. A decode
// either fails, raises the size message, or gives a picture within the limits; what it allocates is
// held by libFuzzer's -malloc_limit_mb (scripts/fuzz.sh passes its options through), since no picture
// may take memory for pixels its bytes cannot hold.
//
// The reader's unit is compiled in here directly: it needs only the drawing layer and Qt's image
// readers, while the shell's library would pull in every window of the program. No application object
// is made, so Qt's allocation limit stays at its default here.
#include "shell/CVClipbrdRead.cpp"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(Data), qsizetype(Size));
    try {
        const QImage image = DecodeClipboardPicture(bytes);
        if (!image.isNull() &&
            (image.width() > kMaxPictureSide || image.height() > kMaxPictureSide ||
             int64_t(image.width()) * image.height() > kMaxPicturePixels))
            std::abort();
    } catch (const EPictureTooLarge&) {
    }
    // The bounds on their own, for every format, whatever the bytes say.
    for (const TPictureFormat format : {TPictureFormat::PNG, TPictureFormat::JPEG, TPictureFormat::GIF,
                                        TPictureFormat::ICO, TPictureFormat::PNM, TPictureFormat::XBM,
                                        TPictureFormat::XPM}) {
        if (format != SniffPictureFormat(bytes))
            continue;
        try {
            BytesCanHoldPicture(bytes, format, QSize(int(Size % 70000) + 1, int(Size / 3 % 70000) + 1));
        } catch (const EPictureTooLarge&) {
        }
    }
    return 0;
}
