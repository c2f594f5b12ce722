#pragma once
// Another program's picture, read from what it offers on the clipboard.
#include <QImage>

class QMimeData;

// The picture of the first of Data's image types that reads, trying image/png, then image/bmp, then
// the other types Qt reads in the order they are offered. Each type's size is read from its header
// and checked against the program's limits before any pixel is decoded; Qt's allocation limit is
// raised for the decode as far as that size needs (on the GUI thread only) and put back after it.
// Data that offers no such type gives its in-process image (QMimeData::setImageData), if any.
// A null image when nothing reads; raises EInvalidGraphic with the size message when nothing reads
// and some type held a picture beyond the limits.
QImage ReadClipboardImage(const QMimeData& Data);
