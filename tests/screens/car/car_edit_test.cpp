/*
 * Drives the car editor's controller and screen against a test backend and compares three places:
 * the editor's working copy, the global car list and the rows of the carData table. Edits reach
 * the copy through the submit and set functions, and saving, deleting, going back or ticking
 * decides what happens to the list, the active car and the table. One backend session serves all
 * tests, while the global data, the signed-in user and the request log are renewed before each.
 * Some requests run on after the call that started them, so tests wait for a number of answers
 * before reading what those requests change.
 */
#include "car_test_support.h"

#include "backend/car_operations.h"
#include "backend/table_test_support.h"
#include "core/car_lookups.h"
#include "screens/car/car_edit_controller.h"
#include "screens/car/car_edit_screen.h"
#include "platform/async.h"
#include "platform/image_picker.h"
#include "ui/app_dialog.h"
#include "ui/app_text_field.h"
#include "ui/color_picker_dialog.h"
#include "ui/icon_button.h"
#include "ui/ui_scale.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::json;

namespace velumo {

namespace {

/** A stored car of the test, as the load would give it. */
CarData storedCar(const QString &id)
{
    // Fields not set here keep the defaults of CarData, and the label tests rely on that: mileage
    // and charge are zero, the plate is empty, the recuperation factor is 30.0.
    CarData car;
    car.id = id;
    car.modelState = ModelState::filled;
    car.name = u"Zoe"_s;
    car.make = u"Renault"_s;
    car.description = u"Zoe R135"_s;
    car.batteryNettoSizekWh = 75.0;
    car.maximumSpeedKmh = 140;
    car.completeWeight = 1577.5;
    // Constants exist for configuration 0 only, so a test that picks another configuration can see
    // the editor add a list.
    car.consumptionConstants.insert(u"0"_s, QList<double>{0.0004, 0.02, 11.0, 1.0});
    return car;
}

} // namespace

/** The car editor against the backend stand-in: labels, submit-only fields, the configuration, and
 *  the flows that save, delete or leave a car. */
class CarEditTest : public QObject {
    Q_OBJECT

    using CarListOf = QList<std::shared_ptr<CarData>>;

    // Made once and shared by all tests, so rows and logged requests of earlier tests would still
    // be there without the steps in `init`.
    std::unique_ptr<Test::TableSession> m_session;
    // Replaced before each test. Queries filtered by this user see no cars of earlier tests.
    Test::UserSession m_me;
    // The controller works on this very object, so it has to live as long as the editor that was
    // opened with it.
    std::unique_ptr<Test::FakeCarEditView> m_view;
    // Counts calls of the callback handed to the editor. Only `init` sets it back, so opening a
    // second editor within a test would go on counting.
    int m_callbacks = 0;
    // Not reset between tests, so ids keep differing for the whole run.
    int m_counter = 0;

    // Replaces the view, which gives the test fresh counters, answers and messages. An editor from
    // an earlier call must not be used afterwards, because its view is destroyed here.
    std::unique_ptr<CarEditController> open(const CarData &car)
    {
        m_view = std::make_unique<Test::FakeCarEditView>();
        return std::make_unique<CarEditController>(*m_view, car, [this] { ++m_callbacks; });
    }

    // The third id for a user id beginning with 1a2b3c4d is car-3-1a2b3c4d: the number separates
    // the cars of a run, the user part those of different users.
    QString newId() { return u"car-%1-%2"_s.arg(++m_counter).arg(m_me.userId.left(8)); }

    /** A car of the signed-in user, stored in the backend and in the global list. */
    std::shared_ptr<CarData> addStoredCar(const QString &name)
    {
        CarData car = storedCar(newId());
        car.name = name;
        car.userId = m_me.userId;
        // This insert does not count as a logged request: backWithoutSaveKeepsTheList adds a car
        // this way and still expects an empty log.
        m_session->insertRow(u"carData"_s, {{"id", car.id.toStdString()},
                                            {"userId", m_me.userId.toStdString()},
                                            {"name", name.toStdString()},
                                            {"activeCar", false}});
        // The list and the test hold the same object, so a test can compare pointers and notice
        // whether an edit reached the list's record.
        auto shared = std::make_shared<CarData>(car);
        globalLists().carList.append(shared);
        return shared;
    }

    // Reads the table with SQL instead of trusting the editor's own state. The result is an array,
    // with size 0 once the car is deleted.
    Json carRows(const QString &id)
    {
        return m_session->fixture.sqlRows(u"SELECT * FROM \"carData\" WHERE id = $1"_s, {id});
    }

    /** Waits until `count` REST requests were answered since the log was cleared: the active-car
     *  switches run without anyone waiting for them. */
    void settle(int count) { QTRY_COMPARE_WITH_TIMEOUT(m_session->answeredRequests(), count, 10000); }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_session = std::make_unique<Test::TableSession>();
    }

    void init()
    {
        resetGlobalData();
        // Has to follow the reset, because the texts are kept in the global data. The expected
        // labels in the tests are these English texts.
        setLanguageTexts(globalData().languageTexts, AppLanguages::en, nullptr);
        m_callbacks = 0;
        m_me = m_session->fixture.newUser(u"driver"_s);
        m_session->signInAs(m_me);
        // Comes last, so that `settle` and the checks for an empty log see only what the test
        // itself causes.
        m_session->clearRequests();
    }

    void cleanupTestCase() { m_session.reset(); }

    // A new car shows the caption, for some fields with a unit behind it. A stored car shows a
    // text value alone, and a figure such as 75.0 in front of its caption.
    void labels_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("label");
        const auto row = [](const char *name, bool stored, CarField field, const QString &label) {
            QTest::newRow(name) << stored << int(field) << label;
        };
        row("new-name", false, CarField::name, u"Car name"_s);
        row("new-mileage", false, CarField::mileage, u"Mileage"_s);
        row("new-battery", false, CarField::batterySize, u"Netto battery size (kW/h) kWh"_s);
        row("new-speed", false, CarField::maximumSpeed, u"Max. driven speed (km/h) km/h"_s);
        row("new-auxiliary", false, CarField::auxiliaryPower, u"Auxiliary power (kW)"_s);
        row("stored-name", true, CarField::name, u"Zoe"_s);
        row("stored-model", true, CarField::model, u"Zoe R135"_s);
        // An empty text, a zero mileage and a zero charge fall back to the caption, whereas a zero
        // charging time is shown as 0.0.
        row("stored-empty-plate", true, CarField::plateNumber, u"License plate"_s);
        row("stored-zero-mileage", true, CarField::mileage, u"Mileage"_s);
        row("stored-zero-soc", true, CarField::stateOfCharge, u"SOC"_s);
        row("stored-battery", true, CarField::batterySize, u"75.0 - Netto battery size (kW/h)"_s);
        row("stored-weight", true, CarField::totalWeight, u"1577.5 - Total weight (kg)"_s);
        row("stored-speed", true, CarField::maximumSpeed, u"140 - Max. driven speed (km/h)"_s);
        row("stored-recuperation", true, CarField::recuperationFactor, u"30.0 - Recuperation factor (%)"_s);
        row("stored-charging", true, CarField::chargingTime, u"0.0 - Charging time per 100 km (Min.)"_s);
    }
    void labels()
    {
        QFETCH(bool, stored);
        QFETCH(int, field);
        QFETCH(QString, label);
        // The stored flag picks the starting car: one with values, or the blank one that the
        // editor gets for a new entry.
        const auto editor = open(stored ? storedCar(u"c"_s) : CarData::init());
        QCOMPARE(editor->label(static_cast<CarField>(field)), label);
        // The fields start empty: a stored car shows its values in the labels only.
        QCOMPARE(editor->field(static_cast<CarField>(field)).text(), QString());
    }

    // Mileage and charge change from caption to value with unit as soon as they are not zero. The
    // mileage label rounds to whole kilometres, so 12345.6 reads 12346 km, and the plate is turned
    // into capitals.
    void labelsShowSubmittedValues()
    {
        const auto editor = open(storedCar(u"c"_s));
        QCOMPARE(editor->submit(CarField::mileage, u"12345.6"_s), FieldSubmit::taken);
        QCOMPARE(editor->label(CarField::mileage), u"12346 km"_s);
        QCOMPARE(editor->submit(CarField::stateOfCharge, u"80"_s), FieldSubmit::taken);
        QCOMPARE(editor->label(CarField::stateOfCharge), u"80 %"_s);
        QCOMPARE(editor->submit(CarField::plateNumber, u"s-vm 100"_s), FieldSubmit::taken);
        QCOMPARE(editor->label(CarField::plateNumber), u"S-VM 100"_s);
    }

    // Every row starts from the stored car, so a label still showing 75.0, 1577.5 or 140 proves
    // that the input left the value alone.
    void submits_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("label"); // the stored car's label afterwards
        const auto row = [](const char *name, CarField field, const QString &text, FieldSubmit result,
                            const QString &label) {
            QTest::newRow(name) << int(field) << text << int(result) << label;
        };
        row("plate-upper-case", CarField::plateNumber, u"m-ev 7"_s, FieldSubmit::taken, u"M-EV 7"_s);
        row("chassis-upper-case", CarField::chassisNumber, u"vf1ag"_s, FieldSubmit::taken, u"VF1AG"_s);
        row("battery", CarField::batterySize, u"52"_s, FieldSubmit::taken, u"52.0 - Netto battery size (kW/h)"_s);
        // Only a point separates decimals. With the comma the text is no number at all, and 75.0
        // stays.
        row("battery-comma", CarField::batterySize, u"52,5"_s, FieldSubmit::notANumber,
            u"75.0 - Netto battery size (kW/h)"_s);
        // Zero and negative sizes are readable numbers but make no sense for a battery, so they
        // get a different result from unreadable text.
        row("battery-zero", CarField::batterySize, u"0"_s, FieldSubmit::refused, u"75.0 - Netto battery size (kW/h)"_s);
        row("battery-negative", CarField::batterySize, u"-5"_s, FieldSubmit::refused,
            u"75.0 - Netto battery size (kW/h)"_s);
        // Qt's own conversion accepts inf and nan as numbers, so a successful conversion is not
        // enough. Both must be turned away before they reach the car.
        row("battery-infinite", CarField::batterySize, u"inf"_s, FieldSubmit::notANumber,
            u"75.0 - Netto battery size (kW/h)"_s);
        row("weight-nan", CarField::totalWeight, u"nan"_s, FieldSubmit::notANumber, u"1577.5 - Total weight (kg)"_s);
        row("weight-empty", CarField::totalWeight, QString(), FieldSubmit::notANumber, u"1577.5 - Total weight (kg)"_s);
        row("speed-whole", CarField::maximumSpeed, u"160"_s, FieldSubmit::taken, u"160 - Max. driven speed (km/h)"_s);
        // The speed is a whole number: 150.5 is rejected rather than cut to 150.
        row("speed-fraction", CarField::maximumSpeed, u"150.5"_s, FieldSubmit::notANumber,
            u"140 - Max. driven speed (km/h)"_s);
        // The lower limit depends on the field: the zero refused for the battery is a valid
        // recuperation factor.
        row("recuperation-zero-allowed", CarField::recuperationFactor, u"0"_s, FieldSubmit::taken,
            u"0.0 - Recuperation factor (%)"_s);
    }
    // Each result has its own way of being reported. Unreadable input logs an error without a
    // message, a refused value shows one message without an error, and a taken value does neither.
    void submits()
    {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(int, result);
        QFETCH(QString, label);
        // Created before the editor, so that errors logged from the opening onwards are captured.
        const Test::LogCapture log;
        const auto editor = open(storedCar(u"c"_s));
        QCOMPARE(int(editor->submit(static_cast<CarField>(field), text)), result);
        QCOMPARE(editor->label(static_cast<CarField>(field)), label);
        const bool logged = !log.errors().isEmpty();
        QCOMPARE(logged, result == int(FieldSubmit::notANumber));
        // Polls, since the message may reach the view only after `submit` has returned.
        QTRY_COMPARE(m_view->messages.size(), result == int(FieldSubmit::refused) ? 1 : 0);
        if (result == int(FieldSubmit::refused))
            QVERIFY(m_view->messages[0].text.startsWith(u"Netto battery size (kW/h)\n"_s));
    }

    // The three types are the digits of the number, tyre first, then roof, then trailer: 1, 1 and
    // 2 give 112, and 3, 2 and 4 give 324.
    void configuration_data()
    {
        QTest::addColumn<int>("tyre");
        QTest::addColumn<int>("roof");
        QTest::addColumn<int>("trailer");
        QTest::addColumn<int>("configuration");
        QTest::newRow("winter-none-camper") << 1 << 1 << 2 << 112;
        QTest::newRow("all-empty") << 0 << 0 << 0 << 0;
        QTest::newRow("all-season-box-bike-rack") << 3 << 2 << 4 << 324;
    }
    void configuration()
    {
        QFETCH(int, tyre);
        QFETCH(int, roof);
        QFETCH(int, trailer);
        QFETCH(int, configuration);
        CarData car = storedCar(u"c"_s);
        // Starting at 200 with a list of its own shows whether constants survive when the car
        // leaves their configuration.
        car.carConsumptionTyreType = CarConsumptionTyreType::summer;
        car.actualCarConfiguration = 200;
        car.consumptionConstants.insert(u"200"_s, QList<double>{0.0005, 0.03, 12.0, 1.1});
        const auto editor = open(car);
        // Each setter replaces one digit. For the first row the number goes from 200 to 100, then
        // 110, then 112.
        editor->setTyreType(static_cast<CarConsumptionTyreType>(tyre));
        editor->setRoofType(static_cast<CarConsumptionRoofType>(roof));
        editor->setTrailerType(static_cast<CarConsumptionTrailerType>(trailer));
        const CarData &copy = *editor->car();
        QCOMPARE(copy.actualCarConfiguration, configuration);
        const QString key = QString::number(configuration);
        QVERIFY(copy.consumptionConstants.value(key).has_value());
        // Key 0 is left out because the stored car already brings its own list for it, which must
        // not be replaced by the defaults.
        if (key != u"0"_s)
            QCOMPARE(*copy.consumptionConstants.value(key), defaultConsumptionConstants);
        // Constants already there stay; the new list is the car's own.
        QCOMPARE(*copy.consumptionConstants.value(u"0"_s), QList<double>({0.0004, 0.02, 11.0, 1.0}));
        QCOMPARE(*copy.consumptionConstants.value(u"200"_s), QList<double>({0.0005, 0.03, 12.0, 1.1}));
        (*editor->car()->consumptionConstants[key])[2] = 99.0;
        // The write above went to the third constant of the car's list. If the editor shared the
        // default list instead of copying it, this value would now be 99.0 for other cars too.
        QCOMPARE(defaultConsumptionConstants[2], 11.0);
        // The record given to the editor is not touched.
        QCOMPARE(car.actualCarConfiguration, 200);
    }

    void storedConfigurationIsKeptWhenOpening()
    {
        // The number stored with the car counts, even when it disagrees with the three types.
        CarData car = storedCar(u"c"_s);
        // Winter tyres alone would give 100. Opening must neither change the stored 0 to that nor
        // add a list under the key 100.
        car.carConsumptionTyreType = CarConsumptionTyreType::winter;
        car.actualCarConfiguration = 0;
        const auto editor = open(car);
        QCOMPARE(editor->car()->actualCarConfiguration, 0);
        QVERIFY(!editor->car()->consumptionConstants.contains(u"100"_s));
    }

    // Follows a new car from the first input through saving to its row, including what saving
    // fills in by itself.
    void newCarIsSaved()
    {
        const auto editor = open(CarData::init());
        // A new car has its id before it is saved, and the row is looked up by it later.
        const QString id = editor->car()->id;
        editor->submit(CarField::name, u"e-Golf"_s);
        editor->submit(CarField::plateNumber, u"hh-eg 1"_s);
        editor->submit(CarField::batterySize, u"32"_s);
        editor->setTyreType(CarConsumptionTyreType::winter);
        editor->setColor(Color{0xFF336699});
        // Typed but never submitted: not taken.
        editor->field(CarField::mileage).setText(u"12345"_s);

        // Waits for the saving itself. The view is closed and the callback has run by then, but
        // the switch of the active car may still be under way.
        Test::await(editor->saveCar());
        QCOMPARE(m_view->closes, 1);
        QCOMPARE(m_callbacks, 1);
        QCOMPARE(globalLists().carList.size(), 1);
        // The working copy itself enters the list, so the pointers are equal.
        QCOMPARE(globalLists().carList[0], editor->car());
        QCOMPARE(editor->car()->modelState, ModelState::filled);

        // Saving and the switch to the new car make four requests together. Reading the row
        // earlier could miss the active flag.
        settle(4);
        const Json rows = carRows(id);
        QCOMPARE(rows.size(), std::size_t(1));
        const Json &row = rows[0];
        QCOMPARE(row["userId"].get<std::string>(), m_me.userId.toStdString());
        QCOMPARE(row["name"].get<std::string>(), std::string("e-Golf"));
        QCOMPARE(row["plateNumber"].get<std::string>(), std::string("HH-EG 1"));
        QCOMPARE(row["batteryNettoSizekWh"].get<double>(), 32.0);
        // The 12345 typed into the field was not submitted, so the row keeps zero.
        QCOMPARE(row["mileage"].get<double>(), 0.0);
        // Winter tyres with no roof load and no trailer: 1, 0, 0.
        QCOMPARE(row["actualCarConfiguration"].get<int>(), 100);
        QCOMPARE(row["carColor"].get<std::string>(), std::string("FF336699"));
        // The constants are stored as one text holding JSON, so the configuration number appears
        // as a quoted key inside it.
        QVERIFY(QString::fromStdString(row["consumptionConstants"].get<std::string>()).contains(u"\"100\""_s));
        // Saved without a picture: the default picture is stored.
        QFile asset(u":/assets/images/ElectricCar.jpg"_s);
        QVERIFY(asset.open(QIODevice::ReadOnly));
        // The file's bytes are stored unchanged as Base64, neither scaled nor encoded again.
        QCOMPARE(row["carImageUint8ListString"].get<std::string>(), asset.readAll().toBase64().toStdString());
        QVERIFY(activeCarIdsInBackend().contains(id));
    }

    void pictureComesFromThePicker()
    {
        const auto editor = open(storedCar(u"c"_s));
        // The first request brings no picture and must leave the car as it was. Answers are queued
        // before the call that uses them.
        m_view->pictures.push_back(std::nullopt);
        Test::await(editor->choosePicture());
        QCOMPARE(editor->car()->carImageUint8ListString, QString());
        const QByteArray jpeg("\xFF\xD8\xFF\xE0 stand-in", 14);
        m_view->pictures.push_back(jpeg);
        Test::await(editor->choosePicture());
        QCOMPARE(m_view->pictureRequests, 2);
        // The text for the table and the picture for display have to change together, both from
        // the same bytes.
        QCOMPARE(editor->car()->carImageUint8ListString, QString::fromLatin1(jpeg.toBase64()));
        QCOMPARE(editor->car()->carImage, Picture::fromEncoded(jpeg));
    }

    void pictureTileTakesThePickedFile()
    {
        // A photograph larger than a picture is kept: it is stored scaled down, as JPEG.
        QTemporaryDir folder;
        const QString path = folder.filePath(u"zoe.png"_s);
        QImage photo(800, 600, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        QVERIFY(photo.save(path));
        // The picker is set for the whole application and handed over with its ownership, so its
        // answer is filled in first.
        auto picker = std::make_unique<FakeImagePicker>();
        picker->answer = path;
        setImagePicker(std::move(picker));
        // Runs even when a check ends the test early, so later tests do not meet this picker.
        const auto restore = qScopeGuard([] { setImagePicker(nullptr); });

        CarEditScreen screen(storedCar(u"p"_s), [] {});
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTest::mouseClick(screen.pictureTile(), Qt::LeftButton);
        // The click returns before the picture has been loaded and scaled, so the test polls for
        // it.
        QTRY_VERIFY(!screen.controller().car()->carImageUint8ListString.isEmpty());
        const QImage stored = QImage::fromData(
            QByteArray::fromBase64(screen.controller().car()->carImageUint8ListString.toLatin1()), "JPEG");
        // The picked file is a PNG and is decoded here as JPEG only, so a file stored unconverted
        // would give an empty size. 800 by 600 shrinks to a quarter of each side, which keeps the
        // proportions.
        QCOMPARE(stored.size(), QSize(200, 150));
    }

    // Deletes the same car twice, first answering the question with no and then with yes, so the
    // first round shows that nothing happens without consent.
    void deleteStoredActiveCar()
    {
        const auto kept = addStoredCar(u"Kept"_s);
        const auto gone = addStoredCar(u"Gone"_s);
        globalLists().currentCar = gone;
        // The editor works on a copy, so the entry in the list cannot be found by comparing
        // pointers.
        const auto editor = open(*gone);

        m_view->answers = {false};
        Test::await(editor->deleteCar());
        QCOMPARE(m_view->questions, QStringList({u"Delete entry"_s}));
        QCOMPARE(m_view->closes, 0);
        QCOMPARE(globalLists().carList.size(), 2);
        QCOMPARE(carRows(gone->id).size(), std::size_t(1));

        m_view->answers = {true};
        Test::await(editor->deleteCar());
        QCOMPARE(m_view->closes, 1);
        // One call in total: the declined attempt did not run the callback.
        QCOMPARE(m_callbacks, 1);
        QCOMPARE(globalLists().carList, CarListOf({kept}));
        QCOMPARE(carRows(gone->id).size(), std::size_t(0));
        QCOMPARE(carRows(kept->id).size(), std::size_t(1));
        // A new default car, outside the list, is the active one now.
        QVERIFY(!globalLists().carList.contains(globalLists().currentCar));
        QCOMPARE(globalLists().currentCar->modelState, ModelState::empty);
        // The deletion is already done here; the remaining wait is for the switch of the active
        // car.
        settle(3);
        // The default car has no row of its own, so no car of this user is active in the table.
        QCOMPARE(activeCarIdsInBackend(), QStringList());
    }

    // A car that was never saved has nothing to delete, so there is no question, no request and no
    // callback.
    void deleteNewCarOnlyCloses()
    {
        const auto editor = open(CarData::init());
        Test::await(editor->deleteCar());
        QCOMPARE(m_view->closes, 1);
        QCOMPARE(m_callbacks, 0);
        QVERIFY(m_view->questions.isEmpty());
        QVERIFY(m_session->requests().isEmpty());
    }

    // Going back still runs the callback, but name and trailer were changed in the working copy
    // only and the list's record keeps its values.
    void backWithoutSaveKeepsTheList()
    {
        const auto car = addStoredCar(u"Original"_s);
        const auto editor = open(*car);
        editor->submit(CarField::name, u"Edited"_s);
        editor->setTrailerType(CarConsumptionTrailerType::caravan);
        editor->back();
        QCOMPARE(m_view->closes, 1);
        QCOMPARE(m_callbacks, 1);
        QCOMPARE(globalLists().carList[0], car);
        QCOMPARE(car->name, u"Original"_s);
        QCOMPARE(car->actualCarConfiguration, 0);
        QVERIFY(m_session->requests().isEmpty());
    }

    void activeTickStaysAfterBack()
    {
        const auto car = addStoredCar(u"Tick"_s);
        const auto editor = open(*car);
        QVERIFY(!editor->isActive());
        editor->tickActive(true);
        // The working copy itself is the active car: later edits reach it in memory.
        QCOMPARE(globalLists().currentCar, editor->car());
        editor->submit(CarField::stateOfCharge, u"64"_s);
        editor->back();
        // Shows two objects for one car after leaving: the active one has the edited charge of 64,
        // the one in the list still 0.
        QCOMPARE(globalLists().currentCar->actualSOC, 64.0);
        QCOMPARE(car->actualSOC, 0.0);
        editor->tickActive(false); // unticking does nothing
        // The check goes by id, so it also holds for the list's record, which is not the active
        // object.
        QVERIFY(isActiveCar(car->id));
        settle(2);
        QCOMPARE(activeCarIdsInBackend(), QStringList({car->id}));
    }

    void screenTakesInputAndFollowsTheScale()
    {
        // The height comes first in this call, the width second, the reverse of `resize`.
        updateUiScaleFactors(900, 410);
        int changes = 0;
        CarEditScreen screen(storedCar(u"w"_s), [&changes] { ++changes; });
        screen.resize(410, 900);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QCOMPARE(screen.fieldWidget(CarField::batterySize)->label(), u"75.0 - Netto battery size (kW/h)"_s);
        QVERIFY(!screen.activeBox()->isChecked());

        // Enter takes the field over and the label shows the new value; typing alone does not.
        QLineEdit *plate = screen.fieldWidget(CarField::plateNumber)->lineEdit();
        plate->setText(u"s-ab 1"_s);
        QCOMPARE(screen.controller().car()->plateNumber, QString());
        QTest::keyClick(plate, Qt::Key_Return);
        QCOMPARE(screen.controller().car()->plateNumber, u"S-AB 1"_s);
        QCOMPARE(screen.fieldWidget(CarField::plateNumber)->label(), u"S-AB 1"_s);

        // The lists set the configuration.
        screen.roofList()->setCurrentIndex(2);
        // Changing the index from code does not make a QComboBox emit `activated`, so the test
        // sends the signal a user's choice would cause.
        Q_EMIT screen.roofList()->activated(2);
        // Roof 2 is the middle digit, with no tyre type and no trailer: 020.
        QCOMPARE(screen.controller().car()->actualCarConfiguration, 20);

        // The colour follows the picker while the dialog is open.
        fireAndForget(screen.chooseColor());
        // The colour task lasts as long as its dialog is open, so it was started without waiting
        // and the dialog is looked up here.
        QTRY_COMPARE(openDialogs(&screen).size(), 1);
        QColorDialog *picker = colorPickerOf(openDialogs(&screen).first());
        QVERIFY(picker);
        // A QColor given three parts is opaque, which explains the leading FF in the expected
        // colour.
        picker->setCurrentColor(QColor(0x11, 0x22, 0x33));
        QCOMPARE(screen.controller().car()->carColor, Color{0xFF112233});
        openDialogs(&screen).first()->finish(true);
        QTRY_VERIFY(openDialogs(&screen).isEmpty());
        QCOMPARE(screen.controller().car()->carColor, Color{0xFF112233});

        // Ticking makes the working copy active; unticking leaves it ticked.
        QTest::mouseClick(screen.activeBox(), Qt::LeftButton);
        QVERIFY(screen.activeBox()->isChecked());
        QCOMPARE(globalLists().currentCar, screen.controller().car());
        // A plain check box would clear itself on this click, so the screen has to set the tick
        // again.
        QTest::mouseClick(screen.activeBox(), Qt::LeftButton);
        QVERIFY(screen.activeBox()->isChecked());

        // Half the window: the icons follow the factors.
        const int icon = screen.saveButton()->glyphSize();
        // Both sides are halved, so the icon halves whichever factor it follows.
        updateUiScaleFactors(450, 205);
        QCOMPARE(screen.saveButton()->glyphSize(), icon / 2);
        // Lets the requests caused by the tick finish, so they do not run on into another test's
        // log.
        settle(2);
    }

private:
    // Filters by user because the table is shared by the whole run, and sorts so that the lists
    // compare reliably. It stands outside the slots, since Qt Test would run a private slot as a
    // test.
    QStringList activeCarIdsInBackend()
    {
        QStringList ids;
        for (const auto &row : m_session->fixture.sqlRows(
                 u"SELECT id FROM \"carData\" WHERE \"userId\" = $1 AND \"activeCar\" ORDER BY id"_s, {m_me.userId}))
            ids.append(QString::fromStdString(row["id"].get<std::string>()));
        return ids;
    }
};

} // namespace velumo

// Starts a widget application and runs the slots. The include after it is needed because the
// Q_OBJECT class is defined in a source file.
QTEST_MAIN(velumo::CarEditTest)
#include "car_edit_test.moc"
