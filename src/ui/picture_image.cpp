#include "ui/picture_image.h"

#include <QBuffer>
#include <QImageReader>

namespace velumo {

using namespace Qt::StringLiterals;

QByteArray pictureFormat(const QByteArray &encoded)
{
    if (encoded.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (encoded.startsWith("\xff\xd8\xff"))
        return "jpeg";
    return {};
}

QImage decodePictureBytes(const QByteArray &encoded)
{
    if (encoded.isEmpty() || encoded.size() > kLargestPictureBytes)
        return {};
    // Only the decoder of the format the first bytes name: the bytes may come from another user, and
    // the other plug-ins Qt finds (gif, svg, tiff, webp, …) need not read them.
    const QByteArray format = pictureFormat(encoded);
    if (format.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(encoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kLargestPictureSide || size.height() > kLargestPictureSide)
        return {};
    return reader.read();
}

QImage decodePictureText(const QString &base64)
{
    // Four characters of base64 carry three bytes.
    if (base64.isEmpty() || base64.size() > kLargestPictureBytes / 3 * 4 + 4)
        return {};
    const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    return decodePictureBytes(*decoded);
}

QImage pictureImage(const Picture &picture)
{
    if (picture.isAsset())
        return QImage(u":/"_s + picture.assetPath);
    return decodePictureBytes(picture.encoded);
}

} // namespace velumo
