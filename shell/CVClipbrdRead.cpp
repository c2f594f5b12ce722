#include "shell/CVClipbrdRead.h"

#include "platform/Graphics.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QMimeData>
#include <QPixelFormat>
#include <QThread>

#include <algorithm>
#include <optional>
#include <string>

namespace {

// The offered types that Qt reads, best first: PNG, BMP, then the others in the order offered.
QStringList ReadableTypes(const QMimeData& Data)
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

bool OnGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Qt's reader refuses a decode above its allocation limit (a process-wide setting, in MB). For its
// life this raises the limit to what a picture of Size decoded to Format takes, when that is more;
// only on the GUI thread, so that no reader on another thread sees the change.
class TAllocationLimitScope {
public:
    TAllocationLimitScope(QSize Size, QImage::Format Format)
    {
        const int limit = QImageReader::allocationLimit();
        if (!Size.isValid() || limit == 0 || !OnGuiThread())
            return;
        // Qt's reader here decodes to at most 64 bits a pixel, and holds any picture to at least 32
        // against its limit, whatever it decodes to.
        const int64_t bits = Format == QImage::Format_Invalid
                                 ? 64
                                 : std::max<int64_t>(32, QImage::toPixelFormat(Format).bitsPerPixel());
        const int64_t rowBytes = (int64_t(Size.width()) * bits + 31) / 32 * 4;
        const int64_t megabytes = (rowBytes * Size.height() + (1 << 20) - 1) >> 20;
        if (megabytes > limit) {
            FSaved = limit;
            QImageReader::setAllocationLimit(int(megabytes));
        }
    }
    ~TAllocationLimitScope()
    {
        if (FSaved)
            QImageReader::setAllocationLimit(*FSaved);
    }
    TAllocationLimitScope(const TAllocationLimitScope&) = delete;
    TAllocationLimitScope& operator=(const TAllocationLimitScope&) = delete;

private:
    std::optional<int> FSaved;
};

// The picture in Bytes; null when they do not read. Raises EInvalidGraphic when their
// header gives a size beyond the program's limits.
QImage ReadBytes(QByteArray Bytes)
{
    QBuffer buffer(&Bytes);
    buffer.open(QIODevice::ReadOnly);
    // The format is told by the bytes, not by the type they were offered as.
    QImageReader reader(&buffer);
    // A format that does not tell its size before decoding is read within Qt's own limit.
    const QSize size = reader.size();
    if (size.isValid())
        CheckPictureSize(size.width(), size.height());
    QImage image;
    {
        const TAllocationLimitScope limit(size, reader.imageFormat());
        image = reader.read();
    }
    if (!image.isNull())
        CheckPictureSize(image.width(), image.height());
    return image;
}

} // namespace

QImage ReadClipboardImage(const QMimeData& Data)
{
    const QStringList types = ReadableTypes(Data);
    if (types.isEmpty())
        return Data.hasImage() ? qvariant_cast<QImage>(Data.imageData()) : QImage();
    std::string tooLarge;
    for (const QString& type : types) {
        try {
            const QImage image = ReadBytes(Data.data(type));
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
