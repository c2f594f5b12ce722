#pragma once
// Another program's picture, read from what it offers on the clipboard.
#include <QByteArray>
#include <QImage>
#include <QStringList>

#include <functional>
#include <optional>

class QMimeData;

// The offered types that are read, best first: PNG, BMP, then the others Qt reads in the order offered.
QStringList ClipboardImageTypes(const QMimeData& Data);

// The picture in Bytes, offered as Type; null when they do not read. Raises EInvalidGraphic with the
// size message when their header gives a size beyond the program's limits (checked before any pixel
// is decoded). Safe on any thread: nothing shared is changed.
QImage ReadClipboardBytes(const QByteArray& Bytes, const QString& Type);

// The picture of the first of Types whose bytes (Fetch: nothing when they cannot be had) read. Null
// when none reads; raises EInvalidGraphic with the size message when none reads and some type held a
// picture beyond the limits.
QImage ReadFirstClipboardImage(const QStringList& Types,
                               const std::function<std::optional<QByteArray>(const QString& Type)>& Fetch);

// The picture of the first of Data's image types that reads, trying image/png, then image/bmp, then
// the other types Qt reads in the order they are offered (ReadFirstClipboardImage). On the GUI thread:
// the bytes come through Data.
// Data that offers no such type gives its in-process image (QMimeData::setImageData), if any.
// A null image when nothing reads; raises EInvalidGraphic with the size message when nothing reads
// and some type held a picture beyond the limits.
QImage ReadClipboardImage(const QMimeData& Data);
