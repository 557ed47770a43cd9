// The picture decoder on any bytes, as another user's picture arrives with a shared position:
// base64 text of an image file. The bytes go in as the image file (base64-encoded here) and, once
// more, as the text itself. Whatever it decodes is a PNG or JPEG within the limits of a shared picture.

#include "fuzz_support.h"

#include "navigation/map_screen.h"
#include "ui/picture_image.h"

#include <QGuiApplication>
#include <QImage>

using namespace velumo;

namespace {

void decode(const QString &base64)
{
    const QImage picture = decodeSharedPicture(base64);
    if (picture.isNull())
        return;
    fuzz::require(picture.width() <= kLargestPictureSide && picture.height() <= kLargestPictureSide,
                  "a decoded picture keeps within the size limit");
    fuzz::require(!pictureFormat(QByteArray::fromBase64(base64.toLatin1())).isEmpty(),
                  "only a PNG or JPEG file decodes");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The application decodes with a GUI application in place (image plugins, fonts of SVG texts).
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "velumo-fuzz";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *application = new QGuiApplication(argc, argv);
    (void)application;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzz::inputView(data, size).toByteArray();
    decode(QString::fromLatin1(bytes.toBase64()));
    decode(QString::fromLatin1(bytes));
    return 0;
}
