#include "ui/picture_image.h"

#include <QBuffer>
#include <QImageReader>

namespace velumo {

using namespace Qt::StringLiterals;

QImage decodePictureBytes(const QByteArray &encoded)
{
    if (encoded.isEmpty() || encoded.size() > kLargestPictureBytes)
        return {};
    QBuffer buffer;
    buffer.setData(encoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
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
