/*
 * Turns picture files into small JPEGs and lets a user choose such a file, and checks both. The
 * tests write real pictures into a temporary folder, pass the paths to preparePickedImage() and
 * decode the resulting bytes again to see what was stored. Choosing is tested with a fake picker
 * installed through setImagePicker() and with the real file dialog, which is operated from the
 * test while its task is still waiting.
 */
#include "platform/image_picker.h"

#include "support/await.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

/** A picture with a coloured frame, so that a scaled copy still shows where its edges were. */
QImage testPicture(QSize size, bool transparent = false)
{
    QImage image(size, transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(transparent ? QColor(Qt::transparent) : QColor(Qt::darkBlue));
    QPainter painter(&image);
    // The pen is 4 wide and the rectangle lies 2 inside the picture, so the line reaches exactly
    // to the outer edge and no part of it is cut off.
    painter.setPen(QPen(Qt::red, 4));
    painter.drawRect(image.rect().adjusted(2, 2, -2, -2));
    return image;
}

} // namespace

class ImagePickerTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;

    // Gives the format explicitly, so the name may carry an extension that does not match the
    // content. A failed QVERIFY returns without a value, which is not possible here, so an
    // unwritable picture stops the program through qFatal.
    QString write(const QString &name, const QImage &image, const char *format)
    {
        const QString path = m_folder.filePath(name);
        if (!image.save(path, format))
            qFatal("cannot write the test picture %s", qPrintable(path));
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        QVERIFY(m_folder.isValid());
    }

    // Qt Test runs this after every test function and every row, also after a failed one, so a
    // fake picker does not stay installed for the next.
    void cleanup() { setImagePicker(nullptr); }

    void filterAdmitsTheNineExtensions()
    {
        // The whole text is compared, so order and spacing count too.
        QCOMPARE(imageFileFilter(), u"Images (*.jpg *.jpeg *.png *.bmp *.webp *.gif *.tif *.tiff *.apng)"_s);
    }

    void pictureIsScaledToFitAndStoredAsJpeg_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("original");
        QTest::addColumn<QSize>("stored");

        // The box is 200 by 200 and the longer side decides: 200 / 4000 is 0.05, and 3000 * 0.05
        // gives 150. For the upright picture below the height decides: 900 * 200 / 1200 is 150.
        QTest::newRow("photograph-4000x3000")
            << u"photo.jpg"_s << QByteArray("jpeg") << QSize(4000, 3000) << QSize(200, 150);
        QTest::newRow("portrait-png") << u"portrait.png"_s << QByteArray("png") << QSize(900, 1200) << QSize(150, 200);
        // A picture that already fits keeps its size; it is not enlarged to 200.
        QTest::newRow("small-stays-small") << u"icon.png"_s << QByteArray("png") << QSize(64, 48) << QSize(64, 48);
        QTest::newRow("webp") << u"square.webp"_s << QByteArray("webp") << QSize(800, 800) << QSize(200, 200);
        QTest::newRow("tiff") << u"wide.tiff"_s << QByteArray("tiff") << QSize(400, 100) << QSize(200, 50);
        QTest::newRow("bmp") << u"old.bmp"_s << QByteArray("bmp") << QSize(300, 300) << QSize(200, 200);
        // The file holds ordinary PNG data under an .apng name, so the extension must not get in
        // the way of decoding.
        QTest::newRow("apng-decodes-as-png")
            << u"moving.apng"_s << QByteArray("png") << QSize(500, 250) << QSize(200, 100);
    }
    void pictureIsScaledToFitAndStoredAsJpeg()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QFETCH(QSize, original);
        QFETCH(QSize, stored);

        const QString path = write(name, testPicture(original), format.constData());
        const std::optional<PickedImage> picked = preparePickedImage(path);
        QVERIFY(picked.has_value());
        QCOMPARE(picked->path, path);
        // The reported size and the size of the decoded bytes are checked separately, since they
        // could differ if one were taken before scaling.
        QCOMPARE(picked->size, stored);
        QVERIFY(picked->bytes.startsWith("\xFF\xD8")); // a JPEG
        const QImage decoded = QImage::fromData(picked->bytes);
        QCOMPARE(decoded.size(), stored);
        QCOMPARE(QImage::fromData(QByteArray::fromBase64(picked->base64().toLatin1())).size(), stored);
    }

    void transparentPartsTurnWhite()
    {
        const QString path = write(u"logo.png"_s, testPicture(QSize(100, 100), true), "png");
        const std::optional<PickedImage> picked = preparePickedImage(path);
        QVERIFY(picked.has_value());
        // The picture is small enough to stay unscaled, so (50, 50) is its middle, far from the
        // red frame.
        const QColor middle = QImage::fromData(picked->bytes).pixelColor(50, 50);
        // JPEG has no transparency, and Qt's transparent colour is black underneath, so pixels
        // that only lost their alpha would come out dark. The limit is 240 and not 255 because
        // JPEG compression may shift the white a little.
        QVERIFY2(middle.lightness() > 240, qPrintable(middle.name()));
    }

    void unreadableFileGivesNothingAndALogLine_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("text-named-jpg") << u"notes.jpg"_s << QByteArray("these are no pixels\n");
        // The length is given because the text contains zero bytes and would otherwise end at the
        // first. The 16 bytes are the signature and the start of the first block, with no picture
        // data behind them.
        QTest::newRow("truncated-png") << u"cut.png"_s << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
        // Empty content stands for a file that is not created at all.
        QTest::newRow("missing-file") << u"gone.png"_s << QByteArray();
    }
    void unreadableFileGivesNothingAndALogLine()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        const QString path = m_folder.filePath(name);
        if (!content.isEmpty()) {
            // The file lives in this block only, so it is closed and fully written before it is
            // read below.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        const Test::LogCapture log;
        QVERIFY(!preparePickedImage(path).has_value());
        // One failure makes one error record, and the record names the file.
        QCOMPARE(log.errors().size(), 1);
        QVERIFY2(log.errors().first().contains(name), qPrintable(log.errors().first()));
    }

    void pickingThroughThePicker_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("chosen") << false;
        QTest::newRow("cancelled") << true;
    }
    void pickingThroughThePicker()
    {
        QFETCH(bool, cancelled);
        auto picker = std::make_unique<FakeImagePicker>();
        // Ownership moves to the installed picker in the next line. This pointer stays usable
        // until cleanup() runs.
        FakeImagePicker *fake = picker.get();
        setImagePicker(std::move(picker));
        if (!cancelled)
            fake->answer = write(u"chosen.jpg"_s, testPicture(QSize(4000, 3000)), "jpeg");

        QWidget window;
        const Test::LogCapture log;
        const std::optional<PickedImage> picked = Test::await(pickImageFromLibrary(&window));
        QCOMPARE(fake->requests, 1);
        QCOMPARE(picked.has_value(), !cancelled);
        if (picked)
            QCOMPARE(picked->size, QSize(200, 150));
        // Neither choosing nor cancelling is worth a log line: a cancelled choice is a normal
        // outcome.
        QVERIFY(log.lines().isEmpty());
    }

    void fileDialogOpensWithoutBlockingAndAnswers_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("chosen");
        QTest::newRow("accepted") << u"accept"_s << true;
        QTest::newRow("rejected") << u"reject"_s << false;
        QTest::newRow("window-closed") << u"close-window"_s << false;
    }
    void fileDialogOpensWithoutBlockingAndAnswers()
    {
        QFETCH(QString, action);
        QFETCH(bool, chosen);
        const QString path = write(u"dialog.png"_s, testPicture(QSize(40, 40)), "png");
        // Held by pointer so that the last row can destroy the window while the dialog is open.
        auto window = std::make_unique<QWidget>();
        window->show();

        FileDialogImagePicker picker;
        // The task runs up to its first wait within this call, so the dialog can be looked for
        // right afterwards.
        QCoro::Task<std::optional<QString>> task = picker.chooseImageFile(window.get());
        // The task waits for the user: the dialog is open and nothing blocked.
        auto *dialog = window->findChild<QFileDialog *>(u"imagePickerDialog"_s);
        QVERIFY(dialog != nullptr);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->nameFilters(), QStringList{imageFileFilter()});
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        QVERIFY(!task.isReady());

        if (action == u"accept"_s) {
            dialog->setDirectory(m_folder.path());
            dialog->selectFile(path);
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the file dialog's version still runs.
            static_cast<QDialog *>(dialog)->accept(); // the file dialog's own accept checks the file
        } else if (action == u"reject"_s) {
            dialog->reject();
        } else {
            // The dialog is a child of the window and is deleted with it, so the pointer must not
            // be used from here on. The task still has to finish, with no answer.
            window.reset();
        }
        const std::optional<QString> answer = Test::await(std::move(task), std::chrono::seconds(10));
        QCOMPARE(answer.has_value(), chosen);
        if (chosen)
            QCOMPARE(QFileInfo(*answer).canonicalFilePath(), QFileInfo(path).canonicalFilePath());
    }
};

// The file dialog and the windows are widgets and need a QApplication, not just a core
// application.
QTEST_MAIN(ImagePickerTest)
#include "image_picker_test.moc"
