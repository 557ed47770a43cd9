// A gallery of the shared view elements, dialogs and icons, to look at them together:
//   ui_gallery                              opens the gallery in a window
//   ui_gallery --screenshot out.png         writes a picture of the window and ends
//   ui_gallery --screenshot out.png --dialog  the same with the three-way question open
//   ui_gallery --screenshot out.png --text-dialog  the same with the text-input dialog open
//   ui_gallery --screenshot out.png --unsent-message --language de
//                                           the message that a text message could not be sent, in German
//   ui_gallery --screenshot out.png --kept-text "Bin gleich da"
//                                           the text-input dialog of a message, opened again with the kept text
#include "core/global_data.h"
#include "platform/async.h"
#include "ui/app_colors.h"
#include "ui/app_dialog.h"
#include "ui/app_text_field.h"
#include "ui/app_text_styles.h"
#include "ui/app_theme.h"
#include "ui/application_root.h"
#include "ui/icon_button.h"
#include "ui/link_text.h"
#include "ui/notification_class_gate.h"
#include "ui/parameter_input_field.h"
#include "ui/route_point_input_row.h"
#include "ui/screen_stack.h"
#include "ui/shared_dialogs.h"
#include "ui/text_controller.h"
#include "ui/ui_scale.h"

#include <memory>
#include <QApplication>
#include <QCommandLineParser>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

// The label has no parent yet; the layout it is added to hands it to the widget that owns the
// layout.
QLabel *styled(const QString &text, const TextStyle &style)
{
    auto *label = new QLabel(text);
    style.applyTo(label);
    return label;
}

QWidget *iconRow(std::initializer_list<Icon> icons, const QColor &color)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (Icon icon : icons)
        layout->addWidget(new IconView(icon, 26, color));
    // The stretch takes up the spare width, which keeps the icons together at the left.
    layout->addStretch(1);
    return row;
}

/** The gallery page: a card per group of elements on the dark background. */
QWidget *makeGallery()
{
    // Returned without a parent, so the caller has to take ownership. Everything created below
    // ends up under this page through the layouts or an explicit parent.
    auto *page = new QWidget;
    fillBackground(page, AppColors::backgroundTranslucent);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->setSpacing(10);

    // The app bar as the home screen shows it.
    auto *bar = new QWidget;
    fillBackground(bar, AppColors::barBackground);
    auto *barLayout = new QHBoxLayout(bar);
    // Together with the stretch added last, this centres the bar's contents whatever the window's
    // width.
    barLayout->addStretch(1);
    auto *reload = new IconButton(Icon::reload, 30);
    barLayout->addWidget(reload);
    barLayout->addSpacing(10);
    barLayout->addWidget(styled(u"Velumo Navigation"_s, AppTextStyles::title()));
    barLayout->addSpacing(10);
    // Nothing is connected to its clicks, so it stays at the value true; hovering still shows the
    // second colour.
    barLayout->addWidget(new ToggleIconButton(true, Icon::notificationsUnread, Icon::notificationsRead,
                                              AppColors::amber, AppColors::white, 30));
    barLayout->addStretch(1);
    layout->addWidget(bar);

    // Each cell shows the name of a style drawn in that style, so a wrong look can be traced to
    // its accessor directly.
    auto *styles = new QWidget;
    auto *stylesLayout = new QGridLayout(styles);
    stylesLayout->setContentsMargins(0, 0, 0, 0);
    stylesLayout->addWidget(styled(u"titleAmber"_s, AppTextStyles::titleAmber()), 0, 0);
    stylesLayout->addWidget(styled(u"subtitle"_s, AppTextStyles::subtitle()), 0, 1);
    stylesLayout->addWidget(styled(u"label"_s, AppTextStyles::label()), 0, 2);
    stylesLayout->addWidget(styled(u"body"_s, AppTextStyles::body()), 1, 0);
    stylesLayout->addWidget(styled(u"bodyBoldAmber"_s, AppTextStyles::bodyBoldAmber()), 1, 1);
    stylesLayout->addWidget(styled(u"bodyItalic"_s, AppTextStyles::bodyItalic()), 1, 2);
    stylesLayout->addWidget(styled(u"bodyRed"_s, AppTextStyles::bodyRed()), 2, 0);
    stylesLayout->addWidget(styled(u"bodyGreen"_s, AppTextStyles::bodyGreen()), 2, 1);
    stylesLayout->addWidget(styled(u"smallOnBackground"_s, AppTextStyles::smallOnBackground()), 2, 2);
    layout->addWidget(styles);

    // The options are moved into the field, so they must be complete before it is constructed and
    // are not used afterwards.
    AppTextFieldOptions search;
    search.label = u"Search"_s;
    search.icon = Icon::homeSearch;
    search.showIcon = true;
    auto *clear = new IconButton(Icon::closeCircleOutline, 22);
    clear->setPadding(4);
    search.suffix = clear;
    layout->addWidget(new AppTextField(std::move(search)));

    AppTextFieldOptions password;
    password.label = u"Password"_s;
    password.icon = Icon::lockOutline;
    password.showIcon = true;
    password.obscureText = true;
    password.labelStyle = AppTextStyles::label();
    auto *passwordField = new AppTextField(std::move(password));
    // Filled from the start, so the gallery shows a floating label here beside the resting one of
    // the empty search field.
    passwordField->setText(u"secret"_s);
    layout->addWidget(passwordField);

    // The two route rows show both variants: this one is filled and has the current location
    // button, the next is empty and uses the default button.
    RoutePointInputRowOptions start;
    start.label = u"Start"_s;
    start.icon = Icon::crosshairsGps;
    start.iconColor = AppColors::amber;
    start.isCurrentLocationButton = true;
    start.tooltip = u"Current location"_s;
    start.trailing = new IconView(Icon::dragHandle, 24);
    auto *startRow = new RoutePointInputRow(std::move(start));
    startRow->field()->setText(u"Hauptstraße 1, Ulm"_s);
    layout->addWidget(startRow);
    RoutePointInputRowOptions stop;
    stop.label = u"Destination"_s;
    stop.icon = Icon::evStation;
    stop.trailing = new IconView(Icon::dragHandle, 24);
    layout->addWidget(new RoutePointInputRow(std::move(stop)));

    // The field is given only a pointer to the controller. Making the page its parent keeps it
    // alive as long as the page and deletes it along with it.
    auto *constant = new TextController(u"0.00040"_s, page);
    layout->addWidget(new ParameterInputField(constant, u"Air resistance constant (normal 0.0004)"_s,
                                              u"How strongly the air slows the car."_s));

    // The sample mixes markup, a bare web address, a full one and a mail address, so the treatment
    // of each kind can be compared in one line.
    layout->addWidget(new LinkText(u"Remarks by Bob: <b>fast</b> chargers, see ionity.eu/en or "
                                   u"https://example.org/map — mail bob@host.de"_s));

    layout->addWidget(iconRow({Icon::mapOutline, Icon::mapMarkerMultipleOutline, Icon::viewList, Icon::starOutline,
                               Icon::carElectricOutline, Icon::accountGroup, Icon::cogOutline, Icon::bluetooth,
                               Icon::speechOutput, Icon::chargingStations, Icon::powerOff, Icon::chargingStation},
                              AppColors::white));
    layout->addWidget(iconRow({Icon::locationDot, Icon::locationPin, Icon::routePoint, Icon::textMessage,
                               Icon::explanation, Icon::markedUnread, Icon::activeCar, Icon::file, Icon::gaugeHigh,
                               Icon::carBattery, Icon::contentSave, Icon::deleteForeverOutline},
                              AppColors::amber));

    auto *buttons = new QWidget;
    auto *buttonLayout = new QHBoxLayout(buttons);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    // The first gate has matching classes and shows its icon. The second compares placeShare with
    // carShare, so it stays closed and should leave no gap before the stretch.
    buttonLayout->addWidget(new NotificationClassGate(NotificationClass::carShare, NotificationClass::carShare,
                                                      new IconButton(Icon::carMultiple, 30)));
    buttonLayout->addWidget(new NotificationClassGate(NotificationClass::placeShare, NotificationClass::carShare,
                                                      new IconButton(Icon::starBoxMultiple, 30)));
    buttonLayout->addStretch(1);
    auto *ask = makeFlatButton(u"cancel"_s);
    auto *confirm = makeRaisedButton(u"yes"_s);
    buttonLayout->addWidget(ask);
    buttonLayout->addWidget(confirm);
    layout->addWidget(buttons);
    // The page is also the connection's context object, so the connection ends with the page and
    // the captured pointer is not used after it is gone.
    QObject::connect(confirm, &QPushButton::clicked, page, [page] {
        // A click handler cannot wait for the answer, so the task is started and its result is
        // dropped.
        fireAndForget(
            showYesNoDialog(page, u"Delete entry"_s, u"Do you want to delete this Entry?"_s, u"yes"_s, u"cancel"_s));
    });
    // Takes the spare height, so the groups stay at the top instead of spreading over a tall
    // window.
    layout->addStretch(1);
    return page;
}

} // namespace

// Reads the options, sets up texts and scale factors, builds the window and opens the requested
// dialogs, all before the event loop starts. The order matters because the gallery reads the
// factors, and the message dialogs the texts, as they are built.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption screenshot(u"screenshot"_s, u"Write a picture of the window to <file> and end."_s,
                                        u"file"_s);
    const QCommandLineOption dialog(u"dialog"_s, u"Open the three-way question."_s);
    const QCommandLineOption textDialog(u"text-dialog"_s, u"Open the text-input dialog."_s);
    // Width, height and language have defaults, so value() returns usable text even when the
    // option is not given.
    const QCommandLineOption width(u"width"_s, u"Window width."_s, u"pixels"_s, u"600"_s);
    const QCommandLineOption height(u"height"_s, u"Window height."_s, u"pixels"_s, u"1000"_s);
    const QCommandLineOption language(u"language"_s, u"Language of the texts: en or de."_s, u"code"_s, u"en"_s);
    const QCommandLineOption unsentMessage(u"unsent-message"_s,
                                           u"Open the message that a text message could not be sent."_s);
    const QCommandLineOption keptText(u"kept-text"_s, u"Open a text message's input holding <text>."_s, u"text"_s);
    parser.addOptions({screenshot, dialog, textDialog, width, height, language, unsentMessage, keptText});
    // Ends the program by itself after --help or an unknown option, so the code below sees only
    // options that were parsed.
    parser.process(app);

    // Anything but exactly "de" gives English, including a misspelt code.
    const AppLanguages shownLanguage = parser.value(language) == u"de"_s ? AppLanguages::de : AppLanguages::en;
    setLanguageTexts(globalData().languageTexts, shownLanguage, nullptr);
    // A reference into the global data, so it may be used only until resetGlobalData() at the end.
    const LanguageTexts &texts = globalData().languageTexts;
    const QSize size(parser.value(width).toInt(), parser.value(height).toInt());
    // Has to come before the gallery is built: a text style keeps the size of its first use, so a
    // later call would not change labels that are already styled.
    updateUiScaleFactors(size.height(), size.width());
    // Held by a pointer rather than as a plain local, so that the window can be destroyed at a
    // chosen point after the loop, while the application still exists.
    auto rootOwner = std::make_unique<ApplicationRoot>([] { return makeGallery(); });
    ApplicationRoot &root = *rootOwner;
    root.resize(size);
    root.show();
    // The dialog options are tested independently, so several given together each open their
    // dialog on the same top screen. Their answers are dropped, as only the look matters here.
    if (parser.isSet(dialog)) {
        QWidget *page = root.screens()->top();
        fireAndForget(showYesNoCloseDialog(page, u"Navigation"_s,
                                           u"The route has not been driven to its end. Save the trip log?"_s, u"yes"_s,
                                           u"no"_s));
    }
    if (parser.isSet(textDialog))
        fireAndForget(showTextInputDialog(root.screens()->top(), u"Message to Bob"_s, u"cancel"_s, u"send"_s));
    if (parser.isSet(unsentMessage))
        fireAndForget(showMessageDialog(root.screens()->top(), texts.textMessageNotSent, texts.textMessage));
    // The text given on the command line is passed as the last argument, so the input opens
    // already filled with it.
    if (parser.isSet(keptText))
        fireAndForget(showTextInputDialog(root.screens()->top(), texts.sendTextMessageTitle, texts.cancel, texts.yes,
                                          parser.value(keptText)));
    if (parser.isSet(screenshot)) {
        const QString file = parser.value(screenshot);
        // The timer fires inside the event loop, 200 ms after it is set, which gives the window
        // and its dialogs time to be laid out and painted. The file name is captured by value
        // because it goes out of scope before then, while root and app outlive the loop. The exit
        // code is 0 if the picture was saved and 1 if not.
        QTimer::singleShot(200, &app, [&root, &app, file] { app.exit(root.grab().save(file) ? 0 : 1); });
    }
    // Returns the code passed to app.exit() in a screenshot run; otherwise the loop runs until the
    // gallery is closed.
    const int code = QApplication::exec();
    rootOwner.reset();                    // closes an open dialog, which releases its waiting task…
    QCoreApplication::sendPostedEvents(); // …from the event queue, so let it finish before leaving
    // Comes last because the window and any task released just before may still read the global
    // texts.
    resetGlobalData();
    return code;
}
