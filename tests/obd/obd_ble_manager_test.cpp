/*
 * Drives an ObdBleManager against a fake ELM327 adapter and judges it by the charge values it
 * emits, the bytes it writes and the lines it logs. init() gives each test a fresh clock, manager,
 * log capture and signal spy; a test then usually connects a fake device, requests a make's state
 * of charge and delivers notification bytes. The manager gathers those bytes in its receive buffer
 * until a ">" arrives, then parses them and emits through socStream. The make passed to requestSoc
 * decides which answer forms are read, so it has to be requested before the bytes are delivered.
 */
#include "obd/obd_ble_manager.h"
#include "support/await.h"
#include "support/fake_ble.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace velumo;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Test::FakeCharacteristicLayout;
using Test::FakeServiceLayout;

// These are the 16-bit numbers FFE1, FFF1 and FFF2 written out on the Bluetooth base UUID. The
// tests expect kFfe1 as the write characteristic of the "single" layout and kFff2 as that of
// "separate".
const QString kFfe1 = u"0000ffe1-0000-1000-8000-00805f9b34fb"_s;
const QString kFff1 = u"0000fff1-0000-1000-8000-00805f9b34fb"_s;
const QString kFff2 = u"0000fff2-0000-1000-8000-00805f9b34fb"_s;

// Setting notifying makes the characteristic report that its notifications are already on before
// the manager touches it.
FakeCharacteristicLayout characteristic(const QString &uuid, BleCharacteristicProperties properties,
                                        bool notifying = false)
{
    return {uuid, properties, notifying};
}

// The GATT layouts the connection table names.
QList<FakeServiceLayout> layoutNamed(const QString &name)
{
    const BleCharacteristicProperties write{.write = true};
    const BleCharacteristicProperties writeWithoutResponse{.writeWithoutResponse = true};
    const BleCharacteristicProperties notify{.notify = true};
    if (name == u"single")
        return Test::FakeElm327::singleCharacteristicLayout();
    if (name == u"separate")
        return Test::FakeElm327::separateCharacteristicsLayout();
    // Two characteristics can be written, a1 and the later b1. The tests expect b1, so the search
    // must go on after its first match and across services.
    if (name == u"last-writable-wins")
        return {{u"a"_s, {characteristic(u"a1"_s, write), characteristic(u"a2"_s, notify)}},
                {u"b"_s, {characteristic(u"b1"_s, writeWithoutResponse)}}};
    // rx offers indications but not notifications, and has to be accepted as the receiving side
    // all the same.
    if (name == u"indicate-only")
        return {{u"s"_s, {characteristic(u"rx"_s, {.indicate = true}), characteristic(u"tx"_s, write)}}};
    if (name == u"both-write-modes")
        return {{u"s"_s, {characteristic(u"c"_s, {.write = true, .writeWithoutResponse = true, .notify = true})}}};
    if (name == u"already-notifying")
        return {{u"s"_s, {characteristic(u"c"_s, {.writeWithoutResponse = true, .notify = true}, true)}}};
    // Neither service can notify. The second one holds a characteristic with no properties at all,
    // so that the listing of services in the log has more than one entry to show.
    if (name == u"no-notify")
        return {{u"s"_s, {characteristic(u"w"_s, write)}}, {u"t"_s, {characteristic(u"x"_s, {})}}};
    if (name == u"no-write")
        return {{u"s"_s, {characteristic(u"n"_s, notify)}}};
    if (name == u"empty")
        return {};
    // Ends the run, so a mistyped layout name in a table cannot pass as an empty layout.
    qFatal("unknown layout");
}

/** What the link logged under its own prefix, without the prefix. */
QStringList linkLines(const Test::LogCapture &log, const QStringList &starts = {})
{
    QStringList found;
    for (const QString &line : log.lines()) {
        // The prefix is searched for, not expected at the start, because the capture puts the
        // level in front, as in "debug: [ObdBleManager] TX: 015B".
        const qsizetype at = line.indexOf(u"[ObdBleManager] "_s);
        if (at < 0)
            continue;
        // 16 is the length of "[ObdBleManager] " with its trailing space; it must change together
        // with the prefix, here and in linkLinesWithLevels.
        const QString message = line.mid(at + 16);
        // An empty list of starts keeps all of the link's lines. Otherwise a line stays if it
        // begins with one of them, in the order it was logged.
        if (starts.isEmpty() || std::any_of(starts.begin(), starts.end(),
                                            [&message](const QString &s) { return message.startsWith(s); }))
            found << message;
    }
    return found;
}

/** What the link logged, as "<level>: <message>" without the prefix. */
QStringList linkLinesWithLevels(const Test::LogCapture &log)
{
    QStringList found;
    for (const QString &line : log.lines()) {
        const qsizetype at = line.indexOf(u"[ObdBleManager] "_s);
        // left(at) keeps the level and its colon, so "debug: [ObdBleManager] TX: 015B" becomes
        // "debug: TX: 015B".
        if (at >= 0)
            found << line.left(at) + line.mid(at + 16);
    }
    return found;
}

// Takes the first argument of each emission in order, so a comparison also catches a value that
// was emitted twice or in the wrong order.
QList<double> values(const QSignalSpy &spy)
{
    QList<double> list;
    for (const QList<QVariant> &arguments : spy)
        list << arguments.at(0).toDouble();
    return list;
}

} // namespace

/** The OBD link against a fake ELM327 adapter: receiving and parsing, connecting over the GATT
 *  layouts adapters have, and the requests of the two makes. */
class ObdBleManagerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void init()
    {
        // The clock is reset before the manager takes its delay from it. Fake devices get the
        // address of the same member, so write times and the manager's waits share one time line.
        m_clock = Test::FakeClock{};
        m_manager = std::make_unique<ObdBleManager>(std::make_shared<Test::FakeBleScanner>(), m_clock.delay());
        m_log = std::make_unique<Test::LogCapture>();
        // The spy attaches to the manager's signal, so the manager must exist first.
        m_soc = std::make_unique<QSignalSpy>(m_manager.get(), &ObdBleManager::socStream);
    }

    void cleanup()
    {
        // The spy goes before the manager it watches, and the log capture goes last so that it
        // still covers the manager's destruction.
        m_soc.reset();
        m_manager.reset();
        m_log.reset();
    }

    // --- receiving and parsing ---

    void parsesAnswers_data()
    {
        // A BMW answer is 41 5B and one data byte, scaled from 255 to 100 %: 0x80 is 128, and 128
        // * 100 / 255 gives 50.196. The MG byte is the percentage itself: 0x5A is 90. The raw line
        // is logged with its outer white space trimmed and inner line ends escaped.
        QTest::addColumn<QString>("make");
        QTest::addColumn<QList<QByteArray>>("notifications");
        QTest::addColumn<QList<double>>("published");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("bufferAfter");

        // Filler between 6101 and the value. Its length matters, not its content: the value is
        // looked for right after these 30 characters.
        const QString mgDigits = u"0123456789ABCDEF0123456789ABCD"_s; // 30 characters
        // An empty make means that parsesAnswers sends no request at all; the BMW form is read
        // even so. The answer is also split in the middle, ahead of its line ends.
        QTest::newRow("bmw-answer-in-two-notifications")
            << u""_s << QList<QByteArray>{"41 5B 80", "\r\r>"} << QList<double>{50.19607843137255}
            << QStringList{u"RX Raw: 41 5B 80"_s, u"Parsed BMW SoC: 50.2%"_s} << u""_s;
        QTest::newRow("searching-prefix")
            << u"BMW"_s << QList<QByteArray>{"SEARCHING...\r41 5B 80\r\r>"} << QList<double>{50.19607843137255}
            << QStringList{u"RX Raw: SEARCHING...\\r41 5B 80"_s, u"Parsed BMW SoC: 50.2%"_s} << u""_s;
        // With headers on, the answer begins with the sender's identifier 7E8 and the length 03.
        // Neither may be taken for data, and the 41 5B is found behind them.
        QTest::newRow("headers-on-single-frame")
            << u"BMW"_s << QList<QByteArray>{"7E8 03 41 5B FF \r", "\r>"} << QList<double>{100.0}
            << QStringList{u"RX Raw: 7E8 03 41 5B FF"_s, u"Parsed BMW SoC: 100.0%"_s} << u""_s;
        // One prompt is enough to have all of the buffer handled: the text behind it is logged as
        // a piece of its own, gives no value, and does not stay in the buffer.
        QTest::newRow("complete-answer-then-half-of-the-next")
            << u"BMW"_s << QList<QByteArray>{"41 5B 80\r\r>41 5B"} << QList<double>{50.19607843137255}
            << QStringList{u"RX Raw: 41 5B 80"_s, u"Parsed BMW SoC: 50.2%"_s, u"RX Raw: 41 5B"_s} << u""_s;
        QTest::newRow("two-answers-in-one-notification")
            << u"BMW"_s << QList<QByteArray>{"41 5B 00\r>41 5B FF\r>"} << QList<double>{0.0, 100.0}
            << QStringList{u"RX Raw: 41 5B 00"_s, u"Parsed BMW SoC: 0.0%"_s, u"RX Raw: 41 5B FF"_s,
                           u"Parsed BMW SoC: 100.0%"_s}
            << u""_s;
        // Without a ">" nothing is logged or parsed, and the text stays in the buffer with its
        // line end.
        QTest::newRow("answer-without-prompt-waits")
            << u"BMW"_s << QList<QByteArray>{"41 5B", " 80\r"} << QList<double>{} << QStringList{}
            << u"41 5B 80\r"_s;
        QTest::newRow("mg-layout") << u"MG"_s
                                   << QList<QByteArray>{"0: 61 01 ", (mgDigits + u"5A\r"_s).toUtf8(), "\r>"}
                                   << QList<double>{90.0}
                                   << QStringList{u"RX Raw: 0: 61 01 "_s + mgDigits + u"5A"_s, u"Parsed MG SoC: 90.0%"_s}
                                   << u""_s;
        // The AA bytes pad the CAN frame to its full length. The value is the byte right behind 41
        // 5B, so they have no effect.
        QTest::newRow("headers-on-single-frame-with-padding")
            << u"BMW"_s << QList<QByteArray>{"7E8 03 41 5B 80 AA AA AA AA\r\r>"} << QList<double>{50.19607843137255}
            << QStringList{u"RX Raw: 7E8 03 41 5B 80 AA AA AA AA"_s, u"Parsed BMW SoC: 50.2%"_s} << u""_s;
        // Headers on: the frames' identifiers and control bytes are not data; the last frame is padded.
        // Byte 16 (from the 0x61) is read, as from the same answer with headers off.
        QTest::newRow("mg-headers-on-multi-frame")
            << u"MG"_s
            << QList<QByteArray>{"7EC 10 12 61 01 02 03 04 05\r7EC 21 06 07 08 09 0A 0B 0C\r",
                                 "7EC 22 0D 0E 0F 5A 11 AA AA\r\r>"}
            << QList<double>{90.0}
            << QStringList{u"RX Raw: 7EC 10 12 61 01 02 03 04 05\\r7EC 21 06 07 08 09 0A 0B 0C\\r"
                           "7EC 22 0D 0E 0F 5A 11 AA AA"_s,
                           u"Parsed MG SoC: 90.0%"_s}
            << u""_s;
        // Without spaces, line ends and colons, 30 characters stand between 6101 and 5A: 28 digits
        // of data and the line numbers 1 and 2. That is the same distance as in mgDigits, although
        // the value is byte 16 of the data. The leading 012 is the length, 18 bytes.
        QTest::newRow("mg-headers-off-multi-frame")
            << u"MG"_s
            << QList<QByteArray>{"012\r0: 61 01 02 03 04 05\r1: 06 07 08 09 0A 0B 0C\r2: 0D 0E 0F 5A 11\r\r>"}
            << QList<double>{90.0}
            << QStringList{u"RX Raw: 012\\r0: 61 01 02 03 04 05\\r1: 06 07 08 09 0A 0B 0C\\r2: 0D 0E 0F 5A 11"_s,
                           u"Parsed MG SoC: 90.0%"_s}
            << u""_s;
        // The first frame announces 0x12 = 18 bytes, but the two frames carry 6 + 7 = 13. Byte 16
        // is not there, so no value may be emitted.
        QTest::newRow("mg-headers-on-answer-cut-short")
            << u"MG"_s << QList<QByteArray>{"7EC 10 12 61 01 02 03 04 05\r7EC 21 06 07 08 09 0A 0B 0C\r\r>"}
            << QList<double>{}
            << QStringList{u"RX Raw: 7EC 10 12 61 01 02 03 04 05\\r7EC 21 06 07 08 09 0A 0B 0C"_s} << u""_s;
        // A single digit follows the filler where the value needs two, so nothing is emitted; the
        // raw line is still logged.
        QTest::newRow("mg-one-digit-short") << u"MG"_s << QList<QByteArray>{(u"6101"_s + mgDigits + u"5>"_s).toUtf8()}
                                            << QList<double>{} << QStringList{u"RX Raw: 6101"_s + mgDigits + u"5"_s}
                                            << u""_s;
        // MG accepts both forms, and the log line names the form that matched, not the requested
        // make. The next row shows that BMW does not accept the MG form.
        QTest::newRow("mg-reads-the-bmw-form") << u"MG"_s << QList<QByteArray>{"41 5B 80>"}
                                               << QList<double>{50.19607843137255}
                                               << QStringList{u"RX Raw: 41 5B 80"_s, u"Parsed BMW SoC: 50.2%"_s}
                                               << u""_s;
        QTest::newRow("bmw-ignores-the-mg-form")
            << u"BMW"_s << QList<QByteArray>{(u"6101"_s + mgDigits + u"5A>"_s).toUtf8()} << QList<double>{}
            << QStringList{u"RX Raw: 6101"_s + mgDigits + u"5A"_s} << u""_s;
        // Two characters are present, so the form matches; G1 then fails to convert, counts as 0
        // and is emitted as 0.0 after a log line. In the next row the second digit is missing, the
        // form does not match, and nothing is emitted.
        QTest::newRow("data-byte-not-hexadecimal")
            << u"BMW"_s << QList<QByteArray>{"41 5B G1\r\r>"} << QList<double>{0.0}
            << QStringList{u"RX Raw: 41 5B G1"_s, u"Hex Parse Error: G1"_s, u"Parsed BMW SoC: 0.0%"_s} << u""_s;
        QTest::newRow("data-byte-cut-short") << u"BMW"_s << QList<QByteArray>{"41 5B 8\r>"} << QList<double>{}
                                             << QStringList{u"RX Raw: 41 5B 8"_s} << u""_s;
        QTest::newRow("adapter-reply") << u"BMW"_s << QList<QByteArray>{"OK\r\r>"} << QList<double>{}
                                       << QStringList{u"RX Raw: OK"_s} << u""_s;
        QTest::newRow("no-data") << u"BMW"_s << QList<QByteArray>{"SEARCHING...\rNO DATA\r\r>"} << QList<double>{}
                                 << QStringList{u"RX Raw: SEARCHING...\\rNO DATA"_s} << u""_s;
        // A piece that is empty or consists of just SEARCHING... or STOPPED is passed over before
        // logging, which is why no lines are expected. In the row above, more text follows the
        // word, so the piece is logged.
        QTest::newRow("lone-prompt-and-skipped-pieces")
            << u"BMW"_s << QList<QByteArray>{">", " SEARCHING... >STOPPED\r>"} << QList<double>{} << QStringList{}
            << u""_s;
        // Escape followed by [2J clears the screen of a terminal, so it must reach the log in
        // escaped form. The backslash is doubled so that a real one can be told from an escape.
        QTest::newRow("control-characters-escaped-in-the-log")
            << u"BMW"_s << QList<QByteArray>{"41 5B 80\x1b[2J\\\r>"} << QList<double>{50.19607843137255}
            << QStringList{u"RX Raw: 41 5B 80\\x1b[2J\\\\"_s, u"Parsed BMW SoC: 50.2%"_s} << u""_s;
        // The middle notification is not valid UTF-8 and is dropped whole. The text before it
        // stays in the buffer and joins with what comes after.
        QTest::newRow("invalid-utf8-skipped")
            << u"BMW"_s << QList<QByteArray>{"41 5B ", "\xff\xfe\x80", "80\r>"} << QList<double>{50.19607843137255}
            << QStringList{u"RX Raw: 41 5B 80"_s, u"Parsed BMW SoC: 50.2%"_s} << u""_s;
    }

    void parsesAnswers()
    {
        QFETCH(QString, make);
        QFETCH(QList<QByteArray>, notifications);
        QFETCH(QList<double>, published);
        QFETCH(QStringList, lines);
        QFETCH(QString, bufferAfter);

        const auto device = connectQuietly(u"single"_s);
        // The request is made first because it sets the make for parsing. The device is silent, so
        // nothing but the bytes below reaches the buffer.
        if (!make.isEmpty())
            Test::await(m_manager->requestSoc(make));
        // Drops what the connection and the request logged, so that the comparison sees just the
        // receiving side.
        m_log->clear();
        for (const QByteArray &bytes : notifications)
            device->characteristics().first()->deliver(bytes);

        QCOMPARE(values(*m_soc), published);
        QCOMPARE(linkLines(*m_log, {u"RX Raw"_s, u"Parsed"_s, u"Hex Parse"_s}), lines);
        QCOMPARE(m_manager->receiveBuffer(), bufferAfter);
        // Holds for the malformed rows too: bad input from the adapter must not be logged as an
        // error.
        QVERIFY(m_log->errors().isEmpty());
    }

    void notificationThatIsNotTextIsLoggedAndSkipped()
    {
        const auto device = connectQuietly(u"single"_s);
        device->characteristics().first()->deliver("41 5B");
        // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 cannot continue one, so the whole
        // notification is rejected, including its valid first byte.
        device->characteristics().first()->deliver(QByteArray("\x01\xc3\x28", 3));
        // The half answer from before must survive the rejected notification.
        QCOMPARE(m_manager->receiveBuffer(), u"41 5B"_s);
        QVERIFY(m_log->errors().isEmpty()); // no uncaught error, no alert
        const QStringList lines = m_log->lines();
        QVERIFY(std::any_of(lines.begin(), lines.end(), [](const QString &line) {
            return line.startsWith(u"warning: [ObdBleManager] Skipped a notification"_s) &&
                   line.endsWith(u"01 c3 28"_s);
        }));
    }

    void receiveBufferIsCapped()
    {
        const auto device = connectQuietly(u"single"_s);
        const auto characteristic = device->characteristics().first();
        // One character short of the limit and without a ">", so that the next single characters
        // test both sides of the boundary.
        const QByteArray filler(int(ObdBleManager::kReceiveBufferLimit) - 1, 'A');
        characteristic->deliver(filler);
        characteristic->deliver("B");
        // A buffer that is exactly full is kept; it is the character beyond the limit that clears
        // it.
        QCOMPARE(m_manager->receiveBuffer().size(), ObdBleManager::kReceiveBufferLimit);
        characteristic->deliver("C");
        // The new character is discarded along with the rest. The log counts it as well: 4096 in
        // the buffer and one more make 4097.
        QVERIFY(m_manager->receiveBuffer().isEmpty());
        QVERIFY(m_log->contains(u"[ObdBleManager] Receive buffer cleared: 4097 characters without \">\""_s));
        // The link goes on with the next answer.
        characteristic->deliver("41 5B 80\r>");
        QCOMPARE(values(*m_soc), QList<double>{50.19607843137255});
    }

    // --- connecting ---

    void connectsAndInitialisesTheAdapter()
    {
        const auto device = std::make_shared<Test::FakeElm327>(u"OBDII"_s, u"AA:BB:CC:DD:EE:FF"_s,
                                                               Test::FakeElm327::singleCharacteristicLayout(),
                                                               &m_clock);
        device->chunkPlan = {3}; // the answers arrive in small pieces, between the writes
        Test::await(m_manager->connect(device));
        // Gives replies that are still queued a chance to arrive before the log is read.
        Test::await(Test::yieldToEventLoop());

        QCOMPARE(m_manager->device(), std::shared_ptr<BleDevice>(device));
        QCOMPARE(m_manager->writeCharacteristic()->uuid(), kFfe1);
        // ATZ has to come first because it resets the adapter and would undo the other settings.
        // ATE0 switches the echo off, ATH1 the frame headers on, and ATSP6 selects the CAN
        // protocol.
        QCOMPARE(device->commands(), (QStringList{u"ATZ"_s, u"ATE0"_s, u"ATH1"_s, u"ATSP6"_s}));
        QList<qint64> times;
        for (const auto &write : device->writes) {
            QVERIFY(write.withoutResponse);
            times << write.at.count();
        }
        // The adapter gets one second on the fake clock to restart after ATZ; the other three
        // commands follow with no pause between them.
        QCOMPARE(times, (QList<qint64>{0, 1000, 1000, 1000}));
        QVERIFY(!device->echo());
        QVERIFY(device->headers());
        const QStringList steps = linkLines(*m_log, {u"Connecting"_s, u"Found"_s, u"Init"_s, u"TX"_s, u"Adapter"_s});
        QCOMPARE(steps, (QStringList{u"Connecting to OBDII..."_s, u"Found WRITE Characteristic: "_s + kFfe1,
                                     u"Found NOTIFY Characteristic: "_s + kFfe1, u"Initializing Adapter..."_s,
                                     u"TX: ATZ"_s, u"TX: ATE0"_s, u"TX: ATH1"_s, u"TX: ATSP6"_s,
                                     u"Adapter Initialized."_s}));
        // The adapter's replies arrived through the subscription and were only logged.
        QCOMPARE(linkLines(*m_log, {u"RX Raw"_s}),
                 (QStringList{u"RX Raw: ATZ\\r\\r\\rELM327 v1.5"_s, u"RX Raw: ATE0\\rOK"_s, u"RX Raw: OK"_s,
                              u"RX Raw: OK"_s}));
        // Replies to the setup commands pass through the same parser as answers, and must not be
        // taken for a state of charge.
        QVERIFY(m_soc->isEmpty());
        QVERIFY(m_log->errors().isEmpty());
    }

    void choosesCharacteristics_data()
    {
        // Each row names a layout and, where wanted, the step that fails. The expectations cover
        // the characteristic chosen, the write mode, how often notifications were switched on, the
        // error text and the number of disconnects.
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("writeCharacteristic"); // empty: none after the attempt
        QTest::addColumn<bool>("withoutResponse");
        QTest::addColumn<int>("notificationsSwitchedOn");
        QTest::addColumn<QString>("error"); // empty: the connection is ready
        QTest::addColumn<int>("disconnects");

        const QString noSuitable = u"Could not find suitable RX/TX characteristics."_s;
        QTest::newRow("one-characteristic-both-ways") << u"single"_s << u""_s << kFfe1 << true << 1 << u""_s << 0;
        QTest::newRow("separate-characteristics") << u"separate"_s << u""_s << kFff2 << false << 1 << u""_s << 0;
        QTest::newRow("last-writable-wins") << u"last-writable-wins"_s << u""_s << u"b1"_s << true << 1 << u""_s
                                            << 0;
        QTest::newRow("indications-count-as-notify") << u"indicate-only"_s << u""_s << u"tx"_s << false << 1
                                                     << u""_s << 0;
        QTest::newRow("without-response-preferred") << u"both-write-modes"_s << u""_s << u"c"_s << true << 1
                                                    << u""_s << 0;
        // Switching on what is already on is skipped, so the count is 0, yet the connection still
        // becomes ready.
        QTest::newRow("already-notifying-is-not-switched-on")
            << u"already-notifying"_s << u""_s << u"c"_s << true << 0 << u""_s << 0;
        QTest::newRow("no-notifying-characteristic") << u"no-notify"_s << u""_s << u""_s << false << 0 << noSuitable
                                                     << 1;
        // Notifications were already switched on for n before the missing write side was noticed,
        // hence the 1. Without a notifying characteristic, as in the row above, it stays 0.
        QTest::newRow("no-writable-characteristic") << u"no-write"_s << u""_s << u""_s << false << 1 << noSuitable
                                                    << 1;
        QTest::newRow("no-services") << u"empty"_s << u""_s << u""_s << false << 0 << noSuitable << 1;
        // A connection that never came about needs no disconnect. From discovery on, a failure has
        // to close the link, so those rows expect 1.
        QTest::newRow("connection-fails") << u"single"_s << u"connect"_s << u""_s << false << 0
                                          << u"connect failed"_s << 0;
        QTest::newRow("discovery-fails") << u"single"_s << u"discover"_s << u""_s << false << 0
                                         << u"discover failed"_s << 1;
        // The count is of attempts, so the failed one is included.
        QTest::newRow("notification-switch-fails")
            << u"single"_s << u"notify"_s << u""_s << false << 1 << u"notify failed"_s << 1;
        // Failed writes during the setup are logged but not thrown, so connect() still succeeds
        // and keeps its characteristic.
        QTest::newRow("writes-fail-but-the-link-stays")
            << u"single"_s << u"write"_s << kFfe1 << true << 1 << u""_s << 0;
    }

    void choosesCharacteristics()
    {
        QFETCH(QString, layout);
        QFETCH(QString, failure);
        QFETCH(QString, writeCharacteristic);
        QFETCH(bool, withoutResponse);
        QFETCH(int, notificationsSwitchedOn);
        QFETCH(QString, error);
        QFETCH(int, disconnects);

        const auto device = std::make_shared<Test::FakeElm327>(u"OBDII"_s, u"AA:BB:CC:DD:EE:FF"_s,
                                                               layoutNamed(layout), &m_clock);
        // The fake throws this text and the table expects it unchanged, so the manager must pass
        // the message on. With an empty failure none of the branches below applies.
        const QString failureText = failure + u" failed"_s;
        if (failure == u"connect")
            device->failConnect = failureText;
        else if (failure == u"discover")
            device->failDiscover = failureText;
        else if (failure == u"notify")
            device->failEnableNotifications = failureText;
        else if (failure == u"write")
            device->failWrite = failureText;

        QString thrown;
        try {
            Test::await(m_manager->connect(device));
        } catch (const BleError &e) {
            // Other exception types are not caught here and fail the test. If connect() succeeds,
            // thrown stays empty, which is what a ready connection has in the table.
            thrown = QString::fromUtf8(e.what());
        }

        QCOMPARE(thrown, error);
        QCOMPARE(device->disconnectCalls, disconnects);
        int switchedOn = 0;
        for (const auto &c : device->characteristics())
            switchedOn += c->enableCalls;
        QCOMPARE(switchedOn, notificationsSwitchedOn);
        const QStringList lines = linkLines(*m_log);
        if (error.isEmpty()) {
            QCOMPARE(m_manager->writeCharacteristic()->uuid(), writeCharacteristic);
            QCOMPARE(m_manager->device(), std::shared_ptr<BleDevice>(device));
            if (failure == u"write") {
                // The fake records a write once it has succeeded, so the four failed setup
                // commands show up in the log alone.
                QVERIFY(device->writes.isEmpty());
                QCOMPARE(lines.count(u"Write Error: write failed"_s), 4);
            } else {
                QCOMPARE(device->commands(), (QStringList{u"ATZ"_s, u"ATE0"_s, u"ATH1"_s, u"ATSP6"_s}));
                for (const auto &write : device->writes) {
                    QCOMPARE(write.characteristic, writeCharacteristic);
                    QCOMPARE(write.withoutResponse, withoutResponse);
                }
            }
            QVERIFY(lines.contains(u"Adapter Initialized."_s));
        } else {
            // After a failure the manager must hold neither device nor characteristic, or a later
            // request would write to a link that is gone.
            QVERIFY(!m_manager->writeCharacteristic());
            QVERIFY(!m_manager->device());
            QVERIFY(device->writes.isEmpty());
            // "Disconnected." closes the log even when connect() itself failed and the device saw
            // no disconnect call.
            QCOMPARE(lines.mid(lines.size() - 2), (QStringList{u"Connection Error: "_s + error, u"Disconnected."_s}));
        }
    }

    void missingCharacteristicLogsTheServices()
    {
        const auto device = std::make_shared<Test::FakeElm327>(u"OBDII"_s, u"X"_s, layoutNamed(u"no-notify"_s));
        QVERIFY_THROWS_EXCEPTION(BleError, Test::await(m_manager->connect(device)));
        QStringList services;
        // These lines carry no "[ObdBleManager]" prefix, so linkLines would drop them and the full
        // log has to be searched.
        for (const QString &line : m_log->lines())
            if (line.contains(u"Service: "_s) || line.contains(u" - Char: "_s))
                services << line;
        QCOMPARE(services, (QStringList{u"debug: Service: s"_s, u"debug:  - Char: w [Write: true, Notify: false]"_s,
                                        u"debug: Service: t"_s, u"debug:  - Char: x [Write: false, Notify: false]"_s}));
    }

    void nameFromTheRadioIsEscapedInTheLog()
    {
        // Unescaped, the line break in the name would split one log entry in two.
        const auto device = std::make_shared<Test::FakeElm327>(u"OBD\nII\x1b"_s);
        Test::await(m_manager->connect(device));
        QVERIFY(linkLines(*m_log).contains(u"Connecting to OBD\\nII\\x1b..."_s));
    }

    void secondConnectionRunsAgainAndKeepsEarlierSubscriptions()
    {
        const auto first = connectQuietly(u"single"_s);
        const auto second = std::make_shared<Test::FakeElm327>(
            u"Other"_s, u"11:22:33:44:55:66"_s, Test::FakeElm327::separateCharacteristicsLayout(), &m_clock);
        // A silent second adapter keeps its setup replies out of the buffer, so the two answers
        // below are all there is to parse.
        second->silent = true;
        Test::await(m_manager->connect(second));
        QCOMPARE(m_manager->device(), std::shared_ptr<BleDevice>(second));
        QCOMPARE(m_manager->writeCharacteristic()->uuid(), kFff2);
        QCOMPARE(second->commands(), (QStringList{u"ATZ"_s, u"ATE0"_s, u"ATH1"_s, u"ATSP6"_s}));
        // Both devices still reach the link.
        first->characteristics().first()->deliver("41 5B 00>");
        second->characteristics().first()->deliver("41 5B FF>");
        QCOMPARE(values(*m_soc), (QList<double>{0.0, 100.0}));
    }

    void reconnectionToTheSameDeviceDeliversEachAnswerOnce()
    {
        const auto device = connectQuietly(u"single"_s);
        // The fake forgets that notifications were on when it is connected again, so the manager
        // has to switch them on a second time.
        device->notificationsResetOnConnect = true;
        Test::await(m_manager->connect(device));
        // One call for each connection. The manager must not attach a second receiver as well, or
        // the answer below would be emitted twice.
        QCOMPARE(device->characteristics().first()->enableCalls, 2);
        device->characteristics().first()->deliver("41 5B 80\r>");
        QCOMPARE(values(*m_soc), QList<double>{50.19607843137255});
    }

    // --- requests ---

    void requestsTheStateOfCharge_data()
    {
        // An answer repeats the request with 0x40 added to its first byte: 015B is answered by 41
        // 5B and 2101 by 61 01. The carriage return ends the command for the adapter.
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("make");
        QTest::addColumn<bool>("writeFails");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<bool>("withoutResponse");
        QTest::addColumn<QString>("line");

        QTest::newRow("bmw") << true << u"single"_s << u"BMW"_s << false << QByteArray("015B\r") << true
                             << u"TX: 015B"_s;
        QTest::newRow("mg") << true << u"single"_s << u"MG"_s << false << QByteArray("2101\r") << true
                            << u"TX: 2101"_s;
        QTest::newRow("write-with-response") << true << u"separate"_s << u"BMW"_s << false << QByteArray("015B\r")
                                             << false << u"TX: 015B"_s;
        // An unknown make, which includes a known one in other letters, writes nothing and logs
        // nothing.
        QTest::newRow("make-is-case-sensitive") << true << u"single"_s << u"bmw"_s << false << QByteArray() << false
                                                << u""_s;
        QTest::newRow("other-make") << true << u"single"_s << u"Tesla"_s << false << QByteArray() << false << u""_s;
        QTest::newRow("not-connected") << false << u"single"_s << u"BMW"_s << false << QByteArray() << false
                                       << u"Cannot write: No connection."_s;
        // The error takes the place of the TX line, so TX in the log means that the write went
        // through.
        QTest::newRow("write-fails") << true << u"single"_s << u"MG"_s << true << QByteArray() << false
                                     << u"Write Error: link lost"_s;
    }

    void requestsTheStateOfCharge()
    {
        QFETCH(bool, connected);
        QFETCH(QString, layout);
        QFETCH(QString, make);
        QFETCH(bool, writeFails);
        QFETCH(QByteArray, written);
        QFETCH(bool, withoutResponse);
        QFETCH(QString, line);

        std::shared_ptr<Test::FakeElm327> device;
        if (connected) {
            device = connectQuietly(layout);
            // Removes the four setup commands, so that the one write expected below is the request
            // itself.
            device->writes.clear();
            // Set after connecting, so that the setup still succeeds and the request is the first
            // write to fail.
            if (writeFails)
                device->failWrite = u"link lost"_s;
        }
        Test::await(m_manager->requestSoc(make)); // never throws
        // The make is remembered in all rows, even if it is unknown, there is no connection or the
        // write fails.
        QCOMPARE(m_manager->make(), std::optional<QString>(make));
        const QStringList lines = linkLines(*m_log);
        if (line.isEmpty())
            QVERIFY(lines.isEmpty());
        else
            QCOMPARE(lines, QStringList{line});
        if (!device)
            return;
        if (written.isEmpty()) {
            QVERIFY(device->writes.isEmpty());
        } else {
            QCOMPARE(device->writes.size(), 1);
            QCOMPARE(device->writes.first().bytes, written);
            QCOMPARE(device->writes.first().withoutResponse, withoutResponse);
        }
    }

    void readsTheStateOfChargeFromTheAdapter_data()
    {
        // Here the fake adapter produces the answers itself. chunkPlan sets how it cuts them into
        // notifications, so that pieces can end in the middle of a byte or a header.
        QTest::addColumn<QString>("make");
        QTest::addColumn<bool>("headersOff");
        QTest::addColumn<bool>("searching");
        QTest::addColumn<QList<int>>("chunkPlan");
        QTest::addColumn<double>("soc");

        QTest::newRow("bmw-headers-on") << u"BMW"_s << false << false << QList<int>{} << 50.19607843137255;
        QTest::newRow("bmw-searching-in-small-pieces") << u"BMW"_s << false << true << QList<int>{1, 4, 2}
                                                       << 50.19607843137255;
        QTest::newRow("mg-headers-off-multi-frame") << u"MG"_s << true << false << QList<int>{7} << 90.0;
        // What the initialisation sets: the answers carry the frame headers.
        QTest::newRow("mg-headers-on-multi-frame") << u"MG"_s << false << false << QList<int>{} << 90.0;
        QTest::newRow("mg-headers-on-in-small-pieces") << u"MG"_s << false << true << QList<int>{3, 11, 5} << 90.0;
        QTest::newRow("bmw-headers-off") << u"BMW"_s << true << false << QList<int>{} << 50.19607843137255;
    }

    void readsTheStateOfChargeFromTheAdapter()
    {
        QFETCH(QString, make);
        QFETCH(bool, headersOff);
        QFETCH(bool, searching);
        QFETCH(QList<int>, chunkPlan);
        QFETCH(double, soc);

        const auto device = std::make_shared<Test::FakeElm327>(u"OBDII"_s, u"AA:BB:CC:DD:EE:FF"_s,
                                                               Test::FakeElm327::singleCharacteristicLayout(),
                                                               &m_clock);
        Test::await(m_manager->connect(device));
        // The setup leaves the headers on with ATH1; ATH0 takes that back for the rows that want
        // plain answers.
        if (headersOff)
            Test::await(m_manager->sendCommand(u"ATH0"_s));
        // Both settings come after the setup, so they shape the answer to the request and not the
        // replies to the AT commands.
        device->searching = searching;
        device->chunkPlan = chunkPlan;
        Test::await(m_manager->requestSoc(make));
        // The answer arrives through the event loop after requestSoc has returned, so the test has
        // to wait for it.
        QTRY_COMPARE(m_soc->size(), 1);
        QCOMPARE(m_soc->first().first().toDouble(), soc);
        // A complete answer must leave nothing behind that could end up in front of the next one.
        QVERIFY(m_manager->receiveBuffer().isEmpty());
    }

    // A normal run's log viewer leaves out debug lines: why the adapter fails shows as a warning, while
    // the values and steps stay debug.
    void failuresAreWarningsAndValuesDebug_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("value") << u"value"_s
                               << QStringList{u"debug: TX: 015B"_s, u"debug: RX Raw: 41 5B 80"_s,
                                              u"debug: Parsed BMW SoC: 50.2%"_s};
        QTest::newRow("not-hexadecimal") << u"hex"_s
                                         << QStringList{u"debug: TX: 015B"_s, u"debug: RX Raw: 41 5B G1"_s,
                                                        u"warning: Hex Parse Error: G1"_s,
                                                        u"debug: Parsed BMW SoC: 0.0%"_s};
        QTest::newRow("not-connected") << u"not-connected"_s
                                       << QStringList{u"warning: Cannot write: No connection."_s};
        QTest::newRow("write-fails") << u"write"_s << QStringList{u"warning: Write Error: link lost"_s};
        QTest::newRow("connection-fails") << u"connect"_s
                                          << QStringList{u"debug: Connecting to OBDII..."_s,
                                                         u"warning: Connection Error: connect failed"_s,
                                                         u"debug: Disconnected."_s};
    }

    void failuresAreWarningsAndValuesDebug()
    {
        QFETCH(QString, situation);
        QFETCH(QStringList, lines);
        auto device = std::make_shared<Test::FakeElm327>(u"OBDII"_s, u"AA:BB:CC:DD:EE:FF"_s,
                                                         Test::FakeElm327::singleCharacteristicLayout(), &m_clock);
        if (situation == u"connect") {
            // This case keeps the whole log, because the lines of the connection attempt are what
            // it checks.
            device->failConnect = u"connect failed"_s;
            QVERIFY_THROWS_EXCEPTION(BleError, Test::await(m_manager->connect(device)));
        } else if (situation != u"not-connected") {
            // With no replies from the adapter, the log holds just the request and the bytes
            // delivered below.
            device->silent = true;
            Test::await(m_manager->connect(device));
            // Cut here so that the expected lines begin with the request, not with the setup.
            m_log->clear();
            // After a failed write no bytes are delivered, so the warning is the single line
            // expected.
            if (situation == u"write")
                device->failWrite = u"link lost"_s;
            Test::await(m_manager->requestSoc(u"BMW"_s));
            if (situation == u"value")
                device->characteristics().first()->deliver("41 5B 80\r\r>");
            else if (situation == u"hex")
                device->characteristics().first()->deliver("41 5B G1\r\r>");
        } else {
            Test::await(m_manager->requestSoc(u"BMW"_s));
        }
        QCOMPARE(linkLinesWithLevels(*m_log), lines);
    }

    void disconnectForgetsTheLink()
    {
        const auto device = connectQuietly(u"single"_s);
        // Leaves half an answer in the buffer. If disconnect() kept it, it would run into the
        // first answer of the next connection.
        device->characteristics().first()->deliver("41 5B");
        m_log->clear();
        m_manager->disconnect();
        QCOMPARE(device->disconnectCalls, 1);
        QVERIFY(!m_manager->device());
        QVERIFY(!m_manager->writeCharacteristic());
        QVERIFY(m_manager->receiveBuffer().isEmpty());
        // A request after the disconnect must end in a warning without reaching the old device.
        Test::await(m_manager->requestSoc(u"BMW"_s));
        QCOMPARE(linkLines(*m_log), (QStringList{u"Disconnected."_s, u"Cannot write: No connection."_s}));
    }

    void startScanRunsForTenSeconds()
    {
        // obdStartScan works on the scanner it is given, so no manager takes part.
        Test::FakeBleScanner scanner;
        obdStartScan(scanner);
        // The fake notes the time limit in milliseconds: 10000 is ten seconds.
        QCOMPARE(scanner.calls, QStringList{u"start 10000"_s});
        QVERIFY(scanner.isScanning());
    }

private:
    /** A fake adapter that answers nothing, connected and initialised, with the log cleared. */
    std::shared_ptr<Test::FakeElm327> connectQuietly(const QString &layout)
    {
        auto device = std::make_shared<Test::FakeElm327>(u"OBDII"_s, u"AA:BB:CC:DD:EE:FF"_s, layoutNamed(layout),
                                                         &m_clock);
        // Set before connecting, so that even the setup commands go unanswered and the receive
        // buffer starts empty.
        device->silent = true;
        Test::await(m_manager->connect(device));
        m_log->clear();
        return device;
    }

    // Declared first and so destroyed last: fake devices hold its address, and the manager's delay
    // comes from it.
    Test::FakeClock m_clock;
    std::unique_ptr<ObdBleManager> m_manager;
    std::unique_ptr<Test::LogCapture> m_log;
    std::unique_ptr<QSignalSpy> m_soc;
};

// A core application is enough, since the tests need an event loop but no display.
QTEST_GUILESS_MAIN(ObdBleManagerTest)
#include "obd_ble_manager_test.moc"
