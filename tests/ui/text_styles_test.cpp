/*
 * Checks that a text style takes its size from the font factor when it is first read and keeps it
 * from then on. The factors and the styles are shared by the whole process, so init() sets the
 * design window and drops the styles already read before every test and data row. A test that
 * wants another factor must therefore set it before its first read of a style.
 */
#include "support/test_data.h"
#include "ui/app_colors.h"
#include "ui/app_text_styles.h"
#include "ui/ui_scale.h"

#include <QApplication>
#include <QTest>

using namespace velumo;
using namespace Qt::StringLiterals;

class TextStylesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }
    void init()
    {
        // The height comes first, then the width: 900 high and 410 wide is the design window with
        // a factor of 1.
        updateUiScaleFactors(900, 410);
        AppTextStyles::resetForTests();
    }

    void sizesFollowTheFontFactor_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("body");
        QTest::addColumn<double>("title");
        QTest::addColumn<double>("small");
        QTest::newRow("design-window") << 410.0 << 900.0 << 13.0 << 20.0 << 11.0;
        // Expected sizes are the base sizes 13, 20 and 11 times the factor. Capped at 1.3, the
        // body size becomes 13 * 1.3 = 16.9; the wide window's 1.5 is cut to the same 1.3.
        QTest::newRow("large-window-capped-at-1.3") << 2000.0 << 1200.0 << 16.9 << 26.0 << 14.3;
        QTest::newRow("half-window") << 205.0 << 450.0 << 6.5 << 10.0 << 5.5;
        // Only the font factor counts: a window twice as wide is a factor of 1.5, not 2.
        QTest::newRow("wide-window") << 820.0 << 900.0 << 13.0 * 1.3 << 20.0 * 1.3 << 11.0 * 1.3;
    }
    void sizesFollowTheFontFactor()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, body);
        QFETCH(double, title);
        QFETCH(double, small);
        updateUiScaleFactors(height, width);
        QCOMPARE(AppTextStyles::body().pixelSize, body);
        QCOMPARE(AppTextStyles::title().pixelSize, title);
        QCOMPARE(AppTextStyles::small().pixelSize, small);
    }

    void styleKeepsTheSizeOfItsFirstUse()
    {
        updateUiScaleFactors(1200, 2000); // font factor 1.3
        // Held as a reference so that the address can be compared later, which shows that the
        // style was not built anew.
        const TextStyle &first = AppTextStyles::label();
        QCOMPARE(first.pixelSize, 18 * 1.3);
        updateUiScaleFactors(900, 410); // the window shrinks
        QCOMPARE(&AppTextStyles::label(), &first);
        QCOMPARE(AppTextStyles::label().pixelSize, 18 * 1.3);
        // A style read for the first time after the change carries the new factor.
        QCOMPARE(AppTextStyles::subtitle().pixelSize, 15.0);
    }

    void missingFontFactorReadsAsOne()
    {
        // The map has no font entry, so the body size stays 13; the icon factor of 2 must not leak
        // into it.
        setUiScaleFactors({{u"icon"_s, 2.0}});
        QCOMPARE(AppTextStyles::bodyBold().pixelSize, 13.0);
    }

    void stylesCarryWeightColourAndSlant()
    {
        QCOMPARE(AppTextStyles::body().weight, 400);
        QCOMPARE(AppTextStyles::body().color, AppColors::white);
        QCOMPARE(AppTextStyles::bodyBlack().color, AppColors::black);
        QCOMPARE(AppTextStyles::titleAmber().weight, 700);
        QCOMPARE(AppTextStyles::titleAmber().color, AppColors::amber);
        QVERIFY(AppTextStyles::titleAmberItalic().italic);
        QVERIFY(AppTextStyles::bodyItalic().italic);
        QVERIFY(!AppTextStyles::smallOnBackground().italic);
        // value_or() turns an absent background into an invalid colour, so the comparison fails
        // cleanly instead of reading an empty optional.
        QCOMPARE(AppTextStyles::smallOnBackground().background.value_or(QColor()), AppColors::background);
        QVERIFY(!AppTextStyles::small().background.has_value());
        const QFont font = AppTextStyles::title().font();
        QCOMPARE(font.pixelSize(), 20);
        QCOMPARE(font.weight(), QFont::Bold);
    }

    void coloursHoldTheirValues()
    {
        // rgba() puts alpha in the top byte: 0xDC27385C is the background colour 27385C at alpha
        // 220 of 255.
        QCOMPARE(AppColors::background.rgba(), 0xFF27385Cu);
        QCOMPARE(AppColors::backgroundTranslucent.rgba(), 0xDC27385Cu);
        QCOMPARE(AppColors::barBackground.rgba(), 0xF0303648u);
        QCOMPARE(AppColors::cardBackground.rgba(), 0xB43F4A72u);
        QCOMPARE(AppColors::routeThird.rgba(), 0xC8BF113Bu);
        QCOMPARE(AppColors::barTranslucent.rgba(), 0x64303648u);
        QCOMPARE(AppColors::amber.rgba(), 0xFFFFC107u);
    }
};

QTEST_MAIN(TextStylesTest)
#include "text_styles_test.moc"
