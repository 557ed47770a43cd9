/*
 * Checks which picture bytes are decoded and which are refused, for raw bytes and for their Base64
 * text. The samples are mostly encoded on the spot from one small image, so no picture files are
 * needed. Refused samples must first be readable by Qt itself, which shows that the format and not
 * a damaged sample causes the refusal. A last group puts a misleading signature in front of other
 * data to show that decoding does not fall back to guessing.
 */
#include "ui/picture_image.h"
#include "support/test_data.h"

#include <QBuffer>
#include <QImage>
#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

QByteArray encodedAs(const char *format)
{
    // The sides differ, so a result with width and height swapped would fail the size check.
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Ends the whole run when the format cannot be written. Returning empty bytes would blur a
    // missing image plugin with a refused format.
    if (!image.save(&buffer, format))
        qFatal("no writer for %s", format);
    return bytes;
}

/** A GIF of one pixel (Qt reads GIF, it writes none). */
QByteArray onePixelGif()
{
    return QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7");
}

QByteArray smallSvg()
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"6\"><rect width=\"8\" height=\"6\"/></svg>";
}

} // namespace

/** Pictures from outside (other users' cars, places and profile pictures) decode as PNG or JPEG only. */
class PictureImageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void decodesTheFormatsTheApplicationWrites_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("png") << encodedAs("png");
        QTest::newRow("jpeg") << encodedAs("jpeg");
    }
    void decodesTheFormatsTheApplicationWrites()
    {
        QFETCH(QByteArray, bytes);
        const QImage image = decodePictureBytes(bytes);
        QCOMPARE(image.size(), QSize(8, 6));
        QCOMPARE(decodePictureText(QString::fromLatin1(bytes.toBase64())).size(), QSize(8, 6));
    }

    void refusesEveryOtherFormat_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("gif") << onePixelGif();
        QTest::newRow("bmp") << encodedAs("bmp");
        QTest::newRow("ppm") << encodedAs("ppm");
        QTest::newRow("xpm") << encodedAs("xpm");
        QTest::newRow("ico") << encodedAs("ico");
        QTest::newRow("tiff") << encodedAs("tiff");
        QTest::newRow("webp") << encodedAs("webp");
        QTest::newRow("svg") << smallSvg();
    }
    void refusesEveryOtherFormat()
    {
        QFETCH(QByteArray, bytes);
        // Qt's own detection reads them: the refusal is the decoder's choice, not a broken file.
        QVERIFY(!QImage::fromData(bytes).isNull());
        // No format is named for these bytes, and both ways in, raw and as text, must then give a
        // null image.
        QVERIFY(pictureFormat(bytes).isEmpty());
        QVERIFY(decodePictureBytes(bytes).isNull());
        QVERIFY(decodePictureText(QString::fromLatin1(bytes.toBase64())).isNull());
    }

    void readsOnlyWithTheDecoderTheFirstBytesName_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("format");
        // The signature of one format before the file of another: no other decoder is tried.
        QTest::newRow("png-signature-before-a-gif")
            << QByteArray("\x89PNG\r\n\x1a\n") + onePixelGif() << QByteArray("png");
        QTest::newRow("jpeg-signature-before-a-bmp")
            << QByteArray("\xff\xd8\xff") + encodedAs("bmp") << QByteArray("jpeg");
        // The signature is enough to name the format but holds no picture, so decoding still
        // fails.
        QTest::newRow("png-signature-alone") << QByteArray("\x89PNG\r\n\x1a\n") << QByteArray("png");
    }
    void readsOnlyWithTheDecoderTheFirstBytesName()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, format);
        // The name follows from the first bytes and promises nothing about the rest: here it is
        // given, and the image is null all the same.
        QCOMPARE(pictureFormat(bytes), format);
        QVERIFY(decodePictureBytes(bytes).isNull());
    }
};

QTEST_MAIN(PictureImageTest)
#include "picture_image_test.moc"
