#include "shell/CVClipbrdRead.h"

#include "platform/Graphics.h"

#include <QBuffer>
#include <QImageReader>
#include <QMimeData>

#include <algorithm>
#include <optional>
#include <string>

QStringList ClipboardImageTypes(const QMimeData& Data)
{
    const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
    QStringList types;
    for (const QString& type : Data.formats())
        if (readable.contains(type.toLower().toLatin1()) && !types.contains(type))
            types.append(type);
    const auto rank = [](const QString& Type) {
        return Type.compare(QLatin1String("image/png"), Qt::CaseInsensitive) == 0   ? 0
               : Type.compare(QLatin1String("image/bmp"), Qt::CaseInsensitive) == 0 ? 1
                                                                                     : 2;
    };
    std::stable_sort(types.begin(), types.end(), [&](const QString& A, const QString& B) { return rank(A) < rank(B); });
    return types;
}

QImage ReadClipboardBytes(const QByteArray& Bytes, const QString&)
{
    QByteArray data = Bytes; // shared, not copied
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // The format is told by the bytes, not by the type they were offered as.
    QImageReader reader(&buffer);
    // A format that does not tell its size before decoding is read within Qt's own limit.
    const QSize size = reader.size();
    if (size.isValid())
        CheckPictureSize(size.width(), size.height());
    // Qt's reader refuses a decode beyond its allocation limit, a setting of the whole process that
    // other readers rely on, and the picture may be read on any thread: the limit stays as it is.
    // Instead the image is made here, at the size already checked and in the format the reader
    // decodes to, and the reader fills it without allocating one of its own. A format that does not
    // tell its size or pixel format before decoding is read within Qt's own limit.
    QImage image;
    if (size.isValid() && reader.imageFormat() != QImage::Format_Invalid)
        image = QImage(size, reader.imageFormat());
    if (!reader.read(&image))
        image = QImage();
    if (!image.isNull())
        CheckPictureSize(image.width(), image.height());
    return image;
}

QImage ReadFirstClipboardImage(const QStringList& Types,
                               const std::function<std::optional<QByteArray>(const QString& Type)>& Fetch)
{
    std::string tooLarge;
    for (const QString& type : Types) {
        try {
            const std::optional<QByteArray> bytes = Fetch(type);
            const QImage image = bytes ? ReadClipboardBytes(*bytes, type) : QImage();
            if (!image.isNull())
                return image;
        } catch (const EInvalidGraphic& e) {
            if (tooLarge.empty())
                tooLarge = e.Message;
        }
    }
    if (!tooLarge.empty())
        throw EInvalidGraphic(tooLarge);
    return QImage();
}

QImage ReadClipboardImage(const QMimeData& Data)
{
    const QStringList types = ClipboardImageTypes(Data);
    if (types.isEmpty())
        return Data.hasImage() ? qvariant_cast<QImage>(Data.imageData()) : QImage();
    return ReadFirstClipboardImage(types, [&Data](const QString& Type) { return std::optional(Data.data(Type)); });
}
