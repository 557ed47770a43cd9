/*
 * Tests the window size at a first start and the round trip of a saved geometry through an INI
 * file in a temporary directory. That file is removed before each test function and data row, so a
 * start counts as the first unless the test itself has saved something before.
 */
#include "support/test_data.h"
#include "ui/window_geometry.h"

#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;

/** The window opens whole on the screen at its first start and where it was left at later ones. */
class WindowGeometryTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    [[nodiscard]] QString settingsFile() const { return m_dir.filePath(u"window.ini"_s); }

private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }
    void init() { QFile::remove(settingsFile()); }

    void firstSizeIsTheDesignSizeShrunkToTheScreen_data()
    {
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("laptop-1366x768-with-a-panel") << QSize(1366, 740) << QSize(410, 740);
        QTest::newRow("tall-screen") << QSize(1280, 1024) << QSize(410, 900);
        QTest::newRow("narrow-and-low") << QSize(320, 480) << QSize(320, 480);
        // A default QSize is -1 x -1, so taking the smaller value per axis without a validity
        // check would yield a negative size.
        QTest::newRow("no-screen-known") << QSize() << QSize(410, 900);
    }
    void firstSizeIsTheDesignSizeShrunkToTheScreen()
    {
        QFETCH(QSize, available);
        QFETCH(QSize, expected);
        QCOMPARE(firstWindowSize(QSize(410, 900), available), expected);
    }

    void firstStartFitsTheWindowIntoTheAvailableArea()
    {
        QSettings settings(settingsFile(), QSettings::IniFormat);
        QWidget window;
        // The height of 5000 is meant to exceed the screen, so that the limit is what decides the
        // result; the width of 410 must come through unchanged.
        restoreWindowGeometry(&window, settings, QSize(410, 5000));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(window.size(), QSize(410, area.height()));
        QVERIFY(area.contains(window.geometry()));
        // Still resizable: nothing fixed its size.
        QCOMPARE(window.minimumSize(), QSize(0, 0));
        QCOMPARE(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    }

    void laterStartsRestoreTheLastSizeAndPosition()
    {
        const QRect left(QPoint(30, 40), QSize(380, 300));
        {
            // The inner scope ends the first window and its QSettings, whose destructor writes
            // pending changes to the file before the second pair reads it.
            QSettings settings(settingsFile(), QSettings::IniFormat);
            QWidget window;
            window.setGeometry(left);
            window.show();
            // Saving waits until the window system has shown the window, so that the geometry
            // saved is one it has settled.
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            saveWindowGeometry(&window, settings);
        }
        QSettings settings(settingsFile(), QSettings::IniFormat);
        QWidget window;
        restoreWindowGeometry(&window, settings, QSize(410, 900));
        // 380 x 300 differs from the 410 x 900 passed as first size, so a match proves that the
        // saved values were used.
        QCOMPARE(window.size(), left.size());
        QCOMPARE(window.geometry().topLeft(), left.topLeft());
    }
};

QTEST_MAIN(WindowGeometryTest)
#include "window_geometry_test.moc"
