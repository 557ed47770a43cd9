#include "support/test_data.h"
#include "ui/asset_image.h"

#include <QImage>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;

/** Images of the assets: decoded off the UI thread after the paint that asks for them, from the
 *  stored size that covers the box. */
class AssetImageTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_path;

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        // The design size red, twice the design size blue: the colour tells which one was decoded.
        QImage design(2, 2, QImage::Format_RGB32);
        design.fill(Qt::red);
        QImage twice(4, 4, QImage::Format_RGB32);
        twice.fill(Qt::blue);
        m_path = m_dir.filePath(u"swatch.png"_s);
        QVERIFY(design.save(m_path));
        QVERIFY(twice.save(m_dir.filePath(u"swatch@2x.png"_s)));
    }

    void decodesTheStoredSizeThatCoversTheBox_data()
    {
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("smaller-than-the-design") << QSize(1, 1) << QColor(Qt::red);
        QTest::newRow("the-design-size") << QSize(2, 2) << QColor(Qt::red);
        QTest::newRow("between-the-two") << QSize(3, 3) << QColor(Qt::blue);
        QTest::newRow("larger-than-both") << QSize(8, 8) << QColor(Qt::blue);
    }
    void decodesTheStoredSizeThatCoversTheBox()
    {
        QFETCH(QSize, box);
        QFETCH(QColor, colour);
        const QImage image = AssetImage::decode(m_path, box);
        QCOMPARE(image.size(), box);
        QCOMPARE(image.pixelColor(0, 0), colour);
    }

    void readsAnAssetWholeByItsSuffix_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::newRow("png") << u"swatch.png"_s << QSize(2, 2);
        QTest::newRow("png-at-twice") << u"swatch@2x.png"_s << QSize(4, 4);
        QTest::newRow("jpeg-through-its-plugin") << u"photo.jpg"_s << QSize(3, 5);
        QTest::newRow("missing") << u"nothing.png"_s << QSize();
    }
    void readsAnAssetWholeByItsSuffix()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QImage photo(3, 5, QImage::Format_RGB32);
        photo.fill(Qt::green);
        QVERIFY(photo.save(m_dir.filePath(u"photo.jpg"_s)));
        const QImage image = readAssetImage(m_dir.filePath(name));
        QCOMPARE(image.isNull(), !size.isValid());
        if (size.isValid())
            QCOMPARE(image.size(), size);
    }

    void decodesAfterThePaintThatAsksAndRepaintsItsWidget()
    {
        QWidget owner;
        AssetImage image(m_path);
        QCOMPARE(image.designSize(), QSize(2, 2)); // from the file's header
        QVERIFY(image.pixmapFor(QSize(2, 2), &owner).isNull()); // nothing yet: the paint goes on without it
        QTRY_VERIFY(!image.pixmapFor(QSize(2, 2), &owner).isNull());
        QCOMPARE(image.pixmapFor(QSize(2, 2), &owner).size(), QSize(2, 2));
        // A new size: the former picture serves until the new one is there.
        QCOMPARE(image.pixmapFor(QSize(4, 4), &owner).size(), QSize(2, 2));
        QTRY_COMPARE(image.pixmapFor(QSize(4, 4), &owner).size(), QSize(4, 4));

        AssetImage missing(m_dir.filePath(u"none.png"_s));
        QVERIFY(missing.designSize().isEmpty());
        QVERIFY(missing.pixmapFor(QSize(2, 2), &owner).isNull());
    }
};

QTEST_MAIN(AssetImageTest)
#include "asset_image_test.moc"
