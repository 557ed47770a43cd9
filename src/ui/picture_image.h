#pragma once

#include "model/picture.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace velumo {

/** The largest encoded picture and the largest side that pictures from outside (another user's
 *  picture, a stored record) are decoded with: anything bigger is refused before decoding. */
inline constexpr qsizetype kLargestPictureBytes = 3 * 1024 * 1024;
inline constexpr int kLargestPictureSide = 2048;

/** "png" or "jpeg" when the bytes start as a file of that format does; empty for any other. These
 *  are the formats the application writes (a chosen picture is stored as JPEG). */
[[nodiscard]] QByteArray pictureFormat(const QByteArray &encoded);
/** Decodes the bytes of a PNG or JPEG file under the limits above, with that format's decoder
 *  alone; a null image when they are no such picture or too large. */
[[nodiscard]] QImage decodePictureBytes(const QByteArray &encoded);
/** The same for the stored form, base64 text; a null image for text that is not base64. */
[[nodiscard]] QImage decodePictureText(const QString &base64);
/** The image of a record's picture: an asset from the application's resources, or its bytes
 *  decoded under the limits. */
[[nodiscard]] QImage pictureImage(const Picture &picture);

} // namespace velumo
