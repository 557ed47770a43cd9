// The OBD adapter selection in a window, to look at it:
//   obd_selection_preview                          a fake scan that finds three adapters, one nameless
//   obd_selection_preview --system                 the system's scanner (without an adapter: its error)
//   obd_selection_preview --screenshot out.png     writes a picture of the window and ends
#include "core/global_data.h"
#include "obd/obd_ble_manager.h"
#include "platform/async.h"
#include "screens/obd/obd_device_selection_screen.h"
#include "support/fake_ble.h"
#include "ui/application_root.h"
#include "ui/screen_stack.h"
#include "ui/ui_scale.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLabel>
#include <QTimer>

#include <memory>

using namespace velumo;
using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption screenshot(u"screenshot"_s, u"Write a picture of the window to <file> and end."_s,
                                        u"file"_s);
    const QCommandLineOption system(u"system"_s, u"Scan with the system's Bluetooth stack."_s);
    const QCommandLineOption width(u"width"_s, u"Window width."_s, u"pixels"_s, u"410"_s);
    const QCommandLineOption height(u"height"_s, u"Window height."_s, u"pixels"_s, u"900"_s);
    parser.addOptions({screenshot, system, width, height});
    parser.process(app);

    std::shared_ptr<Test::FakeBleScanner> fake;
    if (!parser.isSet(system)) {
        fake = std::make_shared<Test::FakeBleScanner>();
        globalData().obdBleManager = std::make_shared<ObdBleManager>(fake);
    }
    const QSize size(parser.value(width).toInt(), parser.value(height).toInt());
    updateUiScaleFactors(size.height(), size.width());
    auto rootOwner = std::make_unique<ApplicationRoot>([] { return new QLabel(u"Settings"_s); });
    ApplicationRoot &root = *rootOwner;
    root.resize(size);
    root.show();
    fireAndForget(obdSelectAndConnect(root.screens()->top()));
    if (fake) {
        // What a scan in a car park finds, a little later than the screen opens.
        QTimer::singleShot(100, &app, [fake] {
            fake->find(std::make_shared<Test::FakeElm327>(u"OBDII"_s, u"00:1D:A5:68:98:8B"_s));
            fake->find(std::make_shared<Test::FakeElm327>(QString(), u"5C:F3:70:A1:0E:42"_s));
            fake->find(std::make_shared<Test::FakeElm327>(u"IOS-Vlink"_s, u"D8:E3:5E:21:7B:C9"_s));
        });
    }
    if (parser.isSet(screenshot)) {
        const QString file = parser.value(screenshot);
        QTimer::singleShot(1000, &app, [&root, &app, file] { app.exit(root.grab().save(file) ? 0 : 1); });
    }
    const int code = QApplication::exec();
    rootOwner.reset();
    QCoreApplication::sendPostedEvents();
    resetGlobalData();
    return code;
}
