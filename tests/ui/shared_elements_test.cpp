/*
 * Puts the shared widgets through Qt events and compares what they show and what their signals
 * report. init() builds a new parent window before every test and data row, and cleanup() destroys
 * it together with the widgets parented to it. Tests that need focus, visibility or laid-out
 * geometry add their widget to the window's layout and call showWindow() before they act. Spies
 * are attached before the action they count, so their sizes are exact numbers of emissions from
 * that point on.
 */
#include "support/test_data.h"
#include "model/picture.h"
#include "ui/app_colors.h"
#include "ui/app_dialog.h"
#include "ui/app_text_field.h"
#include "ui/disposable_stateful_builder.h"
#include "ui/icon_button.h"
#include "ui/notification_class_gate.h"
#include "ui/parameter_input_field.h"
#include "ui/rounded_fill.h"
#include "ui/route_point_input_row.h"
#include "ui/text_controller.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

// Sends the event straight to the widget instead of moving the pointer, so the result does not
// depend on where the real cursor is. sendEvent() delivers synchronously, which lets the caller
// check the new look on its next line.
void hover(QWidget *widget, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }
}

} // namespace

class SharedElementsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    // Runs before each data row as well, so no focus, text or child widget carries over from one
    // case to the next.
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(600, 800);
        // Constructing a layout with a widget as parent installs it there, so tests can rely on
        // m_window->layout() being non-null.
        new QVBoxLayout(m_window.get());
    }
    // Widgets created with the window as parent are deleted here, which is why the tests never
    // delete them, except where deletion itself is tested.
    void cleanup() { m_window.reset(); }

    // The rows vary the height against the radius. At 13 lines high with a radius of 10, the two
    // corners of one side would need 20 lines, so they cannot both be drawn in full. The radius of
    // 7.5 makes the curve end in the middle of a line.
    void roundedFillLooksLikeOneRoundedRect_data()
    {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<qreal>("radius");
        QTest::newRow("tall card") << QRect(7, 5, 300, 530) << 10.0;
        QTest::newRow("one strip high") << QRect(0, 0, 200, 50) << 10.0;
        QTest::newRow("lower than its corners") << QRect(4, 9, 120, 13) << 10.0;
        QTest::newRow("odd height, half a line of radius") << QRect(3, 40, 250, 301) << 7.5;
        QTest::newRow("square corners") << QRect(2, 2, 90, 200) << 0.0;
    }
    // Paints the same rectangle with fillRoundedRect() and with a single drawRoundedRect() on
    // identical backdrops, then looks for the largest difference in a colour channel.
    void roundedFillLooksLikeOneRoundedRect()
    {
        // Drawn in strips so that no single fill is large, the card must not show where they meet.
        QFETCH(QRect, rect);
        QFETCH(qreal, radius);
        // The colour has to be translucent for an overlap to show. Alpha 0xB4 is 180 of 255, about
        // 71 % cover; a line painted twice would reach about 91 % and differ from its neighbours,
        // while an opaque colour would hide the double painting.
        const QColor translucent = QColor::fromRgba(0xB43F4A72);
        // Each call paints a new image, so both drawings and the corner check start from the same
        // pixels. At 320 by 560 it holds the largest rectangle, which ends at x 307 and y 535.
        const auto backdrop = [] {
            QImage image(320, 560, QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&image);
            QLinearGradient gradient(0, 0, 320, 560);
            gradient.setColorAt(0, Qt::darkRed);
            gradient.setColorAt(1, Qt::cyan);
            painter.fillRect(image.rect(), gradient);
            return image;
        };
        QImage strips = backdrop();
        {
            // The extra scope ends the painter before the image is read.
            QPainter painter(&strips);
            fillRoundedRect(painter, rect, radius, translucent);
        }
        QImage whole = backdrop();
        {
            QPainter painter(&whole);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(translucent);
            painter.drawRoundedRect(QRectF(rect), radius, radius);
        }
        // Alpha is left out of the comparison because the gradient makes the backdrop opaque
        // everywhere.
        int worst = 0;
        for (int y = 0; y < whole.height(); ++y) {
            for (int x = 0; x < whole.width(); ++x) {
                const QRgb a = strips.pixel(x, y);
                const QRgb b = whole.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        }
        // There is no tolerance: one channel of one pixel being off by 1 fails the row.
        QCOMPARE(worst, 0);
        // With a radius of 0 the top-left pixel belongs to the fill, so this check would not hold
        // for the square row.
        if (radius > 0) // the corner stays the backdrop's
            QCOMPARE(strips.pixel(rect.topLeft()), backdrop().pixel(rect.topLeft()));
    }

    // displayText() is what the line edit paints and text() is what it holds, so the six letters
    // must appear as six dots and still be read back unchanged.
    void obscuredFieldShowsOneDotPerCharacter()
    {
        AppTextFieldOptions options;
        options.label = u"Password"_s;
        options.obscureText = true;
        auto *field = new AppTextField(std::move(options), m_window.get());
        field->setText(u"geheim"_s);
        QCOMPARE(field->lineEdit()->displayText(), u"••••••"_s);
        QCOMPARE(field->text(), u"geheim"_s);
    }

    // Checks three steps: the controller's text on construction, a change made in the controller,
    // and typing in the field.
    void fieldAndControllerFollowEachOther()
    {
        TextController controller(u"start"_s);
        AppTextFieldOptions options;
        options.label = u"Search"_s;
        options.controller = &controller;
        auto *field = new AppTextField(std::move(options), m_window.get());
        m_window->layout()->addWidget(field);
        showWindow();
        QCOMPARE(field->lineEdit()->text(), u"start"_s);
        QSignalSpy changed(field, &AppTextField::changed);
        QSignalSpy submitted(field, &AppTextField::submitted);

        controller.setText(u"from the screen"_s);
        QCOMPARE(field->lineEdit()->text(), u"from the screen"_s);

        // Without clearing, the typed letters would be added to the text set through the
        // controller.
        field->lineEdit()->clear();
        QTest::keyClicks(field->lineEdit(), u"Ulm"_s);
        QCOMPARE(controller.text(), u"Ulm"_s);
        QVERIFY(!changed.isEmpty());
        // Typing arrives letter by letter and may emit several times, so only the last emission is
        // expected to carry the whole word.
        QCOMPARE(changed.last().first().toString(), u"Ulm"_s);
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        QCOMPARE(submitted.size(), 1);
        QCOMPARE(submitted.first().first().toString(), u"Ulm"_s);
    }

    // Walks through the states in order: empty without focus the label rests, with focus it
    // floats, without focus it rests again, and with text but no focus it floats.
    void labelFloatsWhileFocusedOrFilled()
    {
        AppTextFieldOptions options;
        options.label = u"Street"_s;
        options.labelStyle = AppTextStyles::label();
        auto *field = new AppTextField(std::move(options), m_window.get());
        // A second focusable widget is needed to take the focus away from the field.
        auto *other = new QLineEdit(m_window.get());
        m_window->layout()->addWidget(field);
        m_window->layout()->addWidget(other);
        showWindow();
        // Showing the window may give the field the focus, so it is moved away explicitly before
        // the resting state is measured.
        other->setFocus();
        QVERIFY(!field->isLabelFloating());
        QCOMPARE(field->labelWidget()->font().pixelSize(), AppTextStyles::label().font().pixelSize());
        // Qt's y grows downwards, so a floating label must have a smaller y than this. The later
        // check does not wait, so the label has to have moved by the time setFocus() returns.
        const int restingY = field->labelWidget()->y();
        field->editor()->setFocus();
        QVERIFY(field->isLabelFloating());
        QCOMPARE(field->labelWidget()->font().pixelSize(), AppTextStyles::body().font().pixelSize());
        QVERIFY(field->labelWidget()->y() < restingY);
        other->setFocus();
        QVERIFY(!field->isLabelFloating());
        field->setText(u"Hauptstraße 1"_s);
        QVERIFY(field->isLabelFloating());
    }

    void multiLineFieldTakesNewLinesAndGrows()
    {
        AppTextFieldOptions options;
        options.label = u"Text message"_s;
        options.keyboardType = KeyboardType::multiline;
        options.maxLines = 100;
        auto *field = new AppTextField(std::move(options), m_window.get());
        m_window->layout()->addWidget(field);
        showWindow();
        QVERIFY(field->isMultiLine());
        QSignalSpy submitted(field, &AppTextField::submitted);
        // Taken while the field is empty, so that the height after two lines can be compared with
        // it.
        const int oneLine = field->plainTextEdit()->height();
        QTest::keyClicks(field->plainTextEdit(), u"one"_s);
        // In a multi-line field Return belongs to the text: it must add a line break and emit no
        // submitted signal.
        QTest::keyClick(field->plainTextEdit(), Qt::Key_Return);
        QTest::keyClicks(field->plainTextEdit(), u"two"_s);
        QCOMPARE(field->text(), u"one\ntwo"_s);
        QCOMPARE(submitted.size(), 0);
        QVERIFY(field->plainTextEdit()->height() > oneLine);
    }

    void routePointRowReportsItsActions()
    {
        // Created without a parent; the isAncestorOf() check below confirms that the row has
        // adopted it.
        auto *trailing = new QLabel(u"≡"_s);
        RoutePointInputRowOptions options;
        options.label = u"Start"_s;
        options.tooltip = u"Start of the route"_s;
        options.trailing = trailing;
        options.isCurrentLocationButton = true;
        auto *row = new RoutePointInputRow(std::move(options), m_window.get());
        m_window->layout()->addWidget(row);
        showWindow();
        QCOMPARE(row->locationButton()->glyph(), Icon::crosshairsGps);
        QCOMPARE(row->clearButton()->glyph(), Icon::clearPoint);
        QCOMPARE(row->locationButton()->size(), QSize(30, 30));
        QCOMPARE(row->field()->editor()->toolTip(), u"Start of the route"_s);
        QVERIFY(row->isAncestorOf(trailing));

        QSignalSpy location(row, &RoutePointInputRow::locationPressed);
        QSignalSpy clear(row, &RoutePointInputRow::clearRequested);
        QSignalSpy submitted(row, &RoutePointInputRow::submitted);
        QTest::mouseClick(row->locationButton(), Qt::LeftButton);
        QCOMPARE(location.size(), 1);
        // The button only reports the request. The double click further down must add exactly one
        // more, taking the count from 1 to 2.
        QTest::mouseClick(row->clearButton(), Qt::LeftButton);
        QCOMPARE(clear.size(), 1);
        // A double tap on the text clears like the clear button.
        QTest::mouseDClick(row->field()->editor(), Qt::LeftButton);
        QCOMPARE(clear.size(), 2);
        row->field()->editor()->setFocus();
        QTest::keyClicks(row->field()->editor(), u"Ulm"_s);
        // Key_Enter is the keypad key, whereas the other tests press Key_Return; both have to
        // submit.
        QTest::keyClick(row->field()->editor(), Qt::Key_Enter);
        QCOMPARE(submitted.size(), 1);
        QCOMPARE(submitted.first().first().toString(), u"Ulm"_s);

        RoutePointInputRowOptions stationOptions;
        stationOptions.label = u"Stop"_s;
        // Leaves isCurrentLocationButton at its default, which must give the charging station
        // glyph instead of the crosshairs.
        RoutePointInputRow stationRow(std::move(stationOptions));
        QCOMPARE(stationRow.locationButton()->glyph(), Icon::evStation);
    }

    void parameterFieldExplainsItself()
    {
        TextController controller(u"0.0004"_s);
        auto *parameter = new ParameterInputField(&controller, u"Air resistance"_s,
                                                  u"How much the air slows the car."_s, m_window.get());
        m_window->layout()->addWidget(parameter);
        showWindow();
        QCOMPARE(parameter->field()->text(), u"0.0004"_s);
        QSignalSpy submitted(parameter->field(), &AppTextField::submitted);
        // Submitting must leave the number as it was written, with no reformatting of "0.0004".
        QTest::keyClick(parameter->field()->editor(), Qt::Key_Return);
        QCOMPARE(controller.text(), u"0.0004"_s);

        QTest::mouseClick(parameter->infoButton(), Qt::LeftButton);
        const QList<AppDialog *> dialogs = openDialogs(m_window.get());
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs.first()->titleLabel()->text(), u"Air resistance"_s);
        // The dialog's parts are looked up by object name, so renaming "dialogText" or
        // "closeButton" breaks this test.
        auto *text = dialogs.first()->findChild<QLabel *>(u"dialogText"_s);
        QVERIFY(text != nullptr);
        QCOMPARE(text->text(), u"How much the air slows the car."_s);
        QTest::mouseClick(dialogs.first()->findChild<IconButton *>(u"closeButton"_s), Qt::LeftButton);
        // Checked without running an event loop, so a closed dialog must leave the list of open
        // ones immediately.
        QVERIFY(openDialogs(m_window.get()).isEmpty());
    }

    void thePlaceholderPictureIsThere()
    {
        // A resource that is missing or cannot be decoded gives a null image of size 0 by 0, so
        // comparing the size also proves that it was loaded.
        const QImage placeholder(u":/"_s + kPlaceholderImageAsset.toString());
        QCOMPARE(placeholder.size(), QSize(128, 128));
    }

    void anAmberIconStaysVisibleOnTheAmberHoverDisc()
    {
        // The selected tab of the home screen: an amber icon, hovered.
        IconButton selected(Icon::mapOutline, 30);
        selected.setColor(AppColors::amber);
        // The button is in no layout, so it has to be given its size by hand before it is grabbed.
        selected.resize(selected.sizeHint());
        // Counts exact matches only. Smoothed edge pixels are blends and drop out, which is why
        // the checks below use lower bounds rather than exact counts.
        const auto pixelsLike = [&selected](const QColor &colour) {
            const QImage image = selected.grab().toImage();
            int count = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    count += image.pixelColor(x, y).rgb() == colour.rgb() ? 1 : 0;
            return count;
        };
        // Finding none before the hover means that those counted afterwards come from the hovered
        // look.
        QCOMPARE(pixelsLike(AppColors::background), 0);
        hover(&selected, true);
        QVERIFY(pixelsLike(AppColors::amber) > 0);      // the disc
        QVERIFY(pixelsLike(AppColors::background) > 20); // the icon on it, in a colour of its own
    }

    // Hovering changes the colour but not the glyph, whereas setValue() changes both.
    void toggleShowsValueAndHover()
    {
        ToggleIconButton toggle(true, Icon::notificationsUnread, Icon::notificationsRead, AppColors::amber,
                                AppColors::white);
        QCOMPARE(toggle.glyph(), Icon::notificationsUnread);
        QCOMPARE(toggle.currentColor(), AppColors::amber);
        hover(&toggle, true);
        QCOMPARE(toggle.glyph(), Icon::notificationsUnread);
        QCOMPARE(toggle.currentColor(), AppColors::white);
        hover(&toggle, false);
        QCOMPARE(toggle.currentColor(), AppColors::amber);

        QSignalSpy pressed(&toggle, &IconButton::clicked);
        toggle.show();
        QTest::mouseClick(&toggle, Qt::LeftButton);
        QCOMPARE(pressed.size(), 1);
        QVERIFY(toggle.value()); // the owner decides the new value

        toggle.setValue(false);
        QCOMPARE(toggle.glyph(), Icon::notificationsRead);
        QCOMPARE(toggle.currentColor(), AppColors::white);
    }

    void gateShowsChildOnlyForItsClass_data()
    {
        QTest::addColumn<int>("itemClass");
        QTest::addColumn<int>("shownClass");
        QTest::addColumn<bool>("open");
        QTest::newRow("same-class") << int(NotificationClass::carShare) << int(NotificationClass::carShare) << true;
        QTest::newRow("other-class") << int(NotificationClass::placeShare) << int(NotificationClass::carShare) << false;
        // Equal classes are not enough: unknown opens the gate for nothing, not even for itself.
        QTest::newRow("both-unknown") << int(NotificationClass::unknown) << int(NotificationClass::unknown) << false;
    }
    void gateShowsChildOnlyForItsClass()
    {
        QFETCH(int, itemClass);
        QFETCH(int, shownClass);
        QFETCH(bool, open);
        auto *child = new QPushButton(u"accept"_s);
        auto *gate = new NotificationClassGate(static_cast<NotificationClass>(itemClass),
                                               static_cast<NotificationClass>(shownClass), child, m_window.get());
        m_window->layout()->addWidget(gate);
        // isVisible() is true only when all ancestors are shown too, so the window must be up
        // before an open gate can be told from a closed one.
        showWindow();
        QCOMPARE(gate->isOpen(), open);
        QCOMPARE(child->isVisible(), open);
        // A closed gate must also ask for no room, or it would leave a gap in the layout.
        if (!open)
            QCOMPARE(gate->sizeHint(), QSize(0, 0));
    }

    void builderRebuildsAndDisposes()
    {
        int builds = 0;
        int disposals = 0;
        // Kept outside the builder so that it can be called both while the builder lives and after
        // it is deleted.
        DisposableStatefulBuilder::Rebuild rebuild;
        QWidget *context = nullptr;
        auto *builder = new DisposableStatefulBuilder(
            [&](QWidget *ctx, DisposableStatefulBuilder::Rebuild again) -> QWidget * {
                ++builds;
                context = ctx;
                rebuild = std::move(again);
                return new QLabel(QString::number(builds));
            },
            [&] { ++disposals; }, m_window.get());
        // The first build happens inside the constructor, without waiting for the window to be
        // shown.
        QCOMPARE(builds, 1);
        QCOMPARE(context, builder);
        // QPointer becomes null when its widget is deleted, which makes the end of the replaced
        // child observable.
        QPointer<QWidget> first = builder->builtChild();
        QCOMPARE(static_cast<QLabel *>(first.data())->text(), u"1"_s);

        rebuild();
        QCOMPARE(builds, 2);
        QCOMPARE(static_cast<QLabel *>(builder->builtChild())->text(), u"2"_s);
        // No event loop runs here, so a child released with deleteLater() would stay alive until
        // these events are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());

        delete builder;
        QCOMPARE(disposals, 1);
        rebuild(); // a rebuild asked for after disposal does nothing
        QCOMPARE(builds, 2);
    }

private:
    // Key and focus tests need an active window, and activation is asynchronous on many platforms,
    // so this waits for it instead of assuming it.
    void showWindow()
    {
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    std::unique_ptr<QWidget> m_window;
};

QTEST_MAIN(SharedElementsTest)
#include "shared_elements_test.moc"
