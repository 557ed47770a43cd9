// The choice dialogs with demo data, to look at them and to take the screenshots in docs/screenshots:
//   choice_dialog_gallery --dialog places --language de --screenshot out.png
// Dialogs: places, route-points, stations, cars, trusted-users. Without --screenshot the window stays
// open. The demo records are made up here; the users are the seed's demo users.
#include "core/global_data.h"
#include "core/global_lists.h"
#include "platform/async.h"
#include "screens/shared/car_chooser_dialog.h"
#include "screens/shared/charging_station_choice_dialog.h"
#include "screens/shared/found_places_dialog.h"
#include "screens/shared/trusted_user_picker_dialog.h"
#include "ui/app_colors.h"
#include "ui/application_root.h"
#include "ui/screen_stack.h"
#include "ui/ui_scale.h"

#include <QApplication>
#include <QBuffer>
#include <QCommandLineParser>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <memory>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

// Only the name and the short address get demo values; the other fields stay as PlaceData::empty()
// sets them. The address may be an empty string, and both place lists below hold one such record.
PlaceData place(const QString &name, const QString &address)
{
    PlaceData record = PlaceData::empty();
    record.name = name;
    record.shortAddress = address;
    return record;
}

RoutePoint routePoint(const QString &name, const QString &address)
{
    RoutePoint point;
    point.routePointName = name;
    point.routePointFormattedAddress = address;
    return point;
}

// `available` may be negative, which stands for an unknown number of free points: -1 of 8 is shown
// as "? / 8 ", while 0 of 4 is shown as "0 / 4 ".
ChargingStation station(const QString &operatorName, const QString &address, int available, int all)
{
    ChargingStation record = ChargingStation::init();
    record.operatorName = operatorName;
    record.shortAddress = address;
    record.availableChargePoints = available;
    record.numberOfChargePoints = all;
    return record;
}

/** A small drawn picture of a car body in `colour`, as a user's photo would be stored (JPEG). */
Picture drawnCar(const QColor &colour)
{
    QImage image(200, 200, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so the background is filled before anything is drawn on
    // it.
    image.fill(QColor(0xE8, 0xEE, 0xF4));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    QPainterPath body;
    // The lower box spans y 92 to 146 and the cabin y 58 to 108, so they overlap by 16 pixels.
    // simplified() merges the two outlines; with the path's default odd-even fill the overlap
    // would stay unpainted.
    body.addRoundedRect(QRectF(18, 92, 164, 54), 18, 18);
    body.addRoundedRect(QRectF(52, 58, 96, 50), 16, 16);
    painter.drawPath(body.simplified());
    painter.setBrush(QColor(0x30, 0x36, 0x48));
    // The wheels reach from y 128 to 168 and cross the lower edge of the body at 146, so they are
    // drawn after it to lie on top.
    painter.drawEllipse(QPointF(58, 148), 20, 20);
    painter.drawEllipse(QPointF(142, 148), 20, 20);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer writes straight into `bytes`, which is declared first so that it outlives the
    // buffer.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 50);
    return Picture::fromEncoded(bytes);
}

// The record is shared, because one car goes both into the chooser's list and into
// globalLists().currentCar.
std::shared_ptr<CarData> car(const QString &name, const QString &description, Picture picture)
{
    auto record = std::make_shared<CarData>();
    record->name = name;
    record->description = description;
    record->carImage = std::move(picture);
    return record;
}

// The user name doubles as the id, so demo users in one list need different user names.
UserData user(const QString &name, const QString &userName)
{
    UserData record = UserData::init();
    record.id = userName;
    record.name = name;
    record.userName = userName;
    return record;
}

/** Opens the dialog and forgets its answer: the gallery only shows it. */
void openDialog(const QString &kind, bool german, QWidget *context)
{
    // Four kinds are matched by their exact text. The last branch has no condition, so
    // "trusted-users" and any other text open the user picker.
    if (kind == u"places"_s) {
        const QList<PlaceData> places =
            german ? QList<PlaceData>{place(u"Bäckerei Sommer"_s, u"Sendlinger Straße 12, 80331 München"_s),
                                      place(u"Bäckerei Sommer"_s, u"Leopoldstraße 80, 80802 München"_s),
                                      place(u"Bäckerei am Markt"_s, u"Viktualienmarkt 3, 80331 München"_s),
                                      place(u"Bäckerei Hofpfisterei"_s, QString())}
                   : QList<PlaceData>{place(u"Bakery Sommer"_s, u"Königstraße 12, 70173 Stuttgart"_s),
                                      place(u"Bakery Sommer"_s, u"Tübinger Straße 40, 70178 Stuttgart"_s),
                                      place(u"Market Bakery"_s, u"Marktplatz 3, 70173 Stuttgart"_s),
                                      place(u"Bakery at the station"_s, QString())};
        // Nothing waits for the answer, so openDialog() returns while the dialog is still open;
        // main() ends the waiting task when it destroys the window.
        fireAndForget(showFoundPlacesDialog(context, places));
    } else if (kind == u"route-points"_s) {
        const QList<RoutePoint> points{routePoint(u"Bodensee-Therme"_s, u"Zur Therme 2, 88709 Meersburg"_s),
                                       routePoint(u"Bodensee-Therme"_s, u"Promenade 1, 78464 Konstanz"_s),
                                       routePoint(u"Seepark Lindau"_s, u"Seeparkweg 4, 88131 Lindau"_s)};
        fireAndForget(showFoundRoutePointsDialog(context, points));
    } else if (kind == u"stations"_s) {
        // One station for each case of the availability text: some points free, none free, and an
        // unknown number.
        const QList<ChargingStation> stations{
            station(u"EnBW"_s, u"Marktplatz 2, 80331 München"_s, 2, 6),
            station(u"Stadtwerke München"_s, u"Rosenheimer Straße 15, 81667 München"_s, 0, 4),
            station(u"IONITY"_s, u"Autobahnraststätte Vaterstetten, 85591 Vaterstetten"_s, -1, 8)};
        fireAndForget(showChargingStationChoiceDialog(context, stations));
    } else if (kind == u"cars"_s) {
        const QList<std::shared_ptr<CarData>> cars{
            car(german ? u"Familienauto"_s : u"Family car"_s, u"VW ID. Buzz Pro"_s, drawnCar(QColor(0xF2, 0xA9, 0x00))),
            car(german ? u"Stadtflitzer"_s : u"City runabout"_s, u"VW e-up!"_s, drawnCar(QColor(0x2E, 0x7D, 0x32))),
            car(german ? u"Dienstwagen"_s : u"Company car"_s, u"Hyundai IONIQ 6"_s, Picture::placeholder())};
        // Set before the chooser opens, because its close button answers with the active car, here
        // the second one.
        globalLists().currentCar = cars[1];
        fireAndForget(showCarChooserDialog(context, cars));
    } else {
        // The seed's demo users trust each other; a third trusted user shows a longer list.
        const QList<UserData> users =
            german ? QList<UserData>{user(u"Anna Demo"_s, u"anna"_s), user(u"Clara Beispiel"_s, u"clara"_s)}
                   : QList<UserData>{user(u"Ben Demo"_s, u"ben"_s), user(u"Clara Example"_s, u"clara"_s)};
        fireAndForget(showTrustedUserPickerDialog(context, users));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption dialog(u"dialog"_s, u"The dialog to open."_s, u"kind"_s, u"places"_s);
    const QCommandLineOption language(u"language"_s, u"en or de."_s, u"language"_s, u"en"_s);
    const QCommandLineOption screenshot(u"screenshot"_s, u"Write a picture of the window to <file> and end."_s,
                                        u"file"_s);
    const QCommandLineOption width(u"width"_s, u"Window width."_s, u"pixels"_s, u"410"_s);
    const QCommandLineOption height(u"height"_s, u"Window height."_s, u"pixels"_s, u"900"_s);
    parser.addOptions({dialog, language, screenshot, width, height});
    // process() ends the program by itself after --help or an unknown option, so the lines below
    // run only with options that were understood.
    parser.process(app);

    const bool german = parser.value(language) == u"de"_s;
    setLanguageTexts(globalData().languageTexts, german ? AppLanguages::de : AppLanguages::en, nullptr);
    const QSize size(parser.value(width).toInt(), parser.value(height).toInt());
    // The height goes first here and the width second, the reverse of QSize's own order.
    updateUiScaleFactors(size.height(), size.width());
    // Held by a unique_ptr so that the window can be destroyed by hand below, while the
    // application object still exists.
    auto rootOwner = std::make_unique<ApplicationRoot>([] { return makePlaceholderPage(); });
    ApplicationRoot &root = *rootOwner;
    root.resize(size);
    root.show();
    openDialog(parser.value(dialog), german, root.screens()->top());
    if (parser.isSet(screenshot)) {
        const QString file = parser.value(screenshot);
        // The 300 ms let the loop lay out and paint the dialog before the window is grabbed.
        // Capturing `root` by reference holds because the window is destroyed only after exec()
        // has returned. The exit code is 0 when the picture was written and 1 when it was not.
        QTimer::singleShot(300, &app, [&root, &app, file] { app.exit(root.grab().save(file) ? 0 : 1); });
    }
    const int code = QApplication::exec();
    rootOwner.reset();                    // closes the open dialog, which releases its waiting task…
    QCoreApplication::sendPostedEvents(); // …from the event queue, so let it finish before leaving
    // Comes after the window is gone, so no widget of it is left to read the global texts.
    resetGlobalData();
    return code;
}
