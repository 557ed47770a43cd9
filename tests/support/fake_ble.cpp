/*
 * Plays a Bluetooth LE adapter and a scanner in memory, so that connection code can be tested
 * without a radio. A write travels through received(), which assembles lines, to answer(), which
 * changes the echo and header state and builds the reply, and on to sendNotification(), which cuts
 * the reply into pieces queued on the event loop. The awaited operations yield to that loop before
 * they finish or throw, so the caller really suspends and queued pieces can arrive in between.
 * Time comes from a FakeClock that delays move forward, and recorded writes carry its value.
 */
#include "support/fake_ble.h"

#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <utility>

namespace velumo::Test {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

QCoro::Task<> yieldToEventLoop()
{
    const std::chrono::milliseconds none = 0ms;
    co_await QCoro::sleepFor(none);
}

namespace {
// A free function rather than a coroutine lambda: its parameters are copied into the coroutine
// frame, while a lambda's captures would be gone if the lambda were destroyed during the wait.
QCoro::Task<> advanceAndYield(FakeClock *clock, std::chrono::milliseconds duration)
{
    // The clock moves before the yield, so whatever runs during that turn of the loop already sees
    // the later time.
    clock->now += duration;
    co_await yieldToEventLoop();
}
} // namespace

std::function<QCoro::Task<>(std::chrono::milliseconds)> FakeClock::delay()
{
    return [this](std::chrono::milliseconds duration) { return advanceAndYield(this, duration); };
}

FakeBleCharacteristic::FakeBleCharacteristic(FakeElm327 &device, FakeCharacteristicLayout layout)
    : m_device(device), m_layout(std::move(layout))
{
}

QCoro::Task<> FakeBleCharacteristic::enableNotifications()
{
    ++enableCalls;
    co_await yieldToEventLoop();
    // Checked after the yield, so the error surfaces from a resumed coroutine. The attempt is
    // counted in enableCalls, but the characteristic keeps its former notifying state.
    if (m_device.failEnableNotifications)
        throw BleError(*m_device.failEnableNotifications);
    m_layout.notifying = true;
}

QCoro::Task<> FakeBleCharacteristic::write(QByteArray value, bool withoutResponse)
{
    // A failed write does not reach the adapter: it is missing from the recorded writes and gets
    // no answer.
    if (m_device.failWrite) {
        co_await yieldToEventLoop();
        throw BleError(*m_device.failWrite);
    }
    m_device.received(m_layout.uuid, value, withoutResponse);
    // The answer is already queued: its notifications may arrive before the write is confirmed.
    co_await yieldToEventLoop();
}

QList<FakeServiceLayout> FakeElm327::singleCharacteristicLayout()
{
    return {{u"0000ffe0-0000-1000-8000-00805f9b34fb"_s,
             {{u"0000ffe1-0000-1000-8000-00805f9b34fb"_s,
               {.write = false, .writeWithoutResponse = true, .notify = true, .indicate = false}}}}};
}

QList<FakeServiceLayout> FakeElm327::separateCharacteristicsLayout()
{
    return {{u"0000fff0-0000-1000-8000-00805f9b34fb"_s,
             {{u"0000fff1-0000-1000-8000-00805f9b34fb"_s, {.notify = true}},
              {u"0000fff2-0000-1000-8000-00805f9b34fb"_s, {.write = true}}}}};
}

FakeElm327::FakeElm327(QString name, QString remoteId, QList<FakeServiceLayout> layout, const FakeClock *clock)
    : m_name(std::move(name)), m_remoteId(std::move(remoteId)), m_layout(std::move(layout)), m_clock(clock)
{
    // Flattens the services into one list, in layout order; discoverServices() relies on that
    // order. Each characteristic copies its layout, so later changes of the notifying flag live
    // there and not in m_layout. It also refers back to this device, which must outlive any write
    // to it.
    for (const FakeServiceLayout &service : std::as_const(m_layout))
        for (const FakeCharacteristicLayout &characteristic : service.characteristics)
            m_characteristics.append(std::make_shared<FakeBleCharacteristic>(*this, characteristic));
}

FakeElm327::~FakeElm327() = default;

QCoro::Task<> FakeElm327::connectToDevice()
{
    ++connectCalls;
    co_await yieldToEventLoop();
    if (failConnect)
        throw BleError(*failConnect);
    if (notificationsResetOnConnect)
        for (const auto &characteristic : std::as_const(m_characteristics))
            characteristic->setNotifying(false);
}

QCoro::Task<QList<BleService>> FakeElm327::discoverServices()
{
    co_await yieldToEventLoop();
    if (failDiscover)
        throw BleError(*failDiscover);
    QList<BleService> services;
    // Runs on across services: with one characteristic in the first service and two in the second,
    // they take indexes 0, then 1 and 2. Repeated discovery hands out the same objects, with their
    // notification state.
    qsizetype next = 0;
    for (const FakeServiceLayout &service : std::as_const(m_layout)) {
        BleService found{.uuid = service.uuid, .characteristics = {}};
        for (qsizetype i = 0; i < service.characteristics.size(); ++i)
            found.characteristics.append(m_characteristics[next++]);
        services.append(std::move(found));
    }
    co_return services;
}

// Works per write, not per line: "ATZ\r" gives "ATZ", but a command sent in two writes gives two
// entries.
QStringList FakeElm327::commands() const
{
    QStringList list;
    for (const Write &write : writes)
        list << QString::fromUtf8(write.bytes).chopped(write.bytes.endsWith('\r') ? 1 : 0);
    return list;
}

QList<std::shared_ptr<FakeBleCharacteristic>> FakeElm327::characteristics() const
{
    return m_characteristics;
}

std::chrono::milliseconds FakeElm327::now() const
{
    return m_clock != nullptr ? m_clock->now : 0ms;
}

void FakeElm327::received(const QString &characteristic, const QByteArray &bytes, bool withoutResponse)
{
    writes.append({characteristic, bytes, withoutResponse, now()});
    // Unfinished input stays in the buffer for the next write, so "AT" followed by "Z\r" runs ATZ
    // once, and one write holding two lines gets two answers.
    m_line += bytes;
    qsizetype end = 0;
    while ((end = m_line.indexOf('\r')) >= 0) {
        // Case and outer blanks do not matter, but inner blanks are kept: "015b" is accepted,
        // while "01 5B" is answered with "?".
        const QString command = QString::fromUtf8(m_line.left(end)).trimmed().toUpper();
        m_line.remove(0, end + 1);
        if (command.isEmpty())
            continue;
        // Worked out even when the adapter is silent, because the command still changes the echo
        // and header state.
        const QByteArray reply = answer(command);
        if (!silent)
            sendNotification(reply);
    }
}

QByteArray FakeElm327::answer(const QString &command)
{
    // An echo shows the command as the adapter received it, before the command takes effect.
    QByteArray reply = m_echo ? command.toUtf8() + '\r' : QByteArray();
    // Must come before the general AT branch, which would answer "OK" and leave the state alone.
    if (command == u"ATZ"_s) {
        m_echo = true;
        m_headers = false;
        return reply + "\r\rELM327 v1.5\r\r>";
    }
    if (command.startsWith(u"AT"_s)) {
        if (command == u"ATE0"_s || command == u"ATE1"_s)
            m_echo = command.endsWith(u'1');
        else if (command == u"ATH0"_s || command == u"ATH1"_s)
            m_headers = command.endsWith(u'1');
        return reply + "OK\r\r>";
    }
    if (command != u"015B"_s && command != u"2101"_s)
        return reply + "?\r\r>";
    if (searching)
        reply += "SEARCHING...\r";
    if (noData)
        return reply + "NO DATA\r\r>";
    if (command == u"015B"_s) {
        // Two hex digits with a leading zero: 0x80 gives "41 5B 80 " and 5 gives "41 5B 05 ".
        // Values above 0xFF would print more digits, so keep the byte within 0 to 255.
        const QByteArray data = "41 5B " + QByteArray::number(bmwSocByte, 16).rightJustified(2, '0').toUpper() + ' ';
        // With headers on the adapter prints the whole CAN frame: the control byte and the padding too.
        return reply + (m_headers ? "7E8 03 " + data + "AA AA AA AA " : data) + "\r\r>";
    }
    // The last frame line already ends with "\r", so one more completes the usual "\r\r>".
    return reply + mgAnswer() + "\r>";
}

QByteArray FakeElm327::mgAnswer() const
{
    // A 27-byte answer of service 0x21: 0x61 0x01, then filler bytes counting up, with the state of
    // charge at byte 16, sent as ISO-TP frames: 6 bytes in the first frame, 7 in each one after.
    QList<int> bytes{0x61, 0x01};
    for (int i = 2; i < 27; ++i)
        bytes << (i == 16 ? mgSocByte : i);
    const auto hex = [](int byte) { return QByteArray::number(byte, 16).rightJustified(2, '0').toUpper(); };
    QByteArray text;
    if (!m_headers)
        text += "01B\r";
    // 27 bytes make four frames (6 + 7 + 7 + 7). Byte 16 falls in the third, which covers bytes 13
    // to 19: with 0x5A it reads "2: 0D 0E 0F 5A 11 12 13", or "7EC 22 0D 0E 0F 5A 11 12 13" with
    // headers on.
    for (qsizetype start = 0, frame = 0; start < bytes.size(); ++frame) {
        const qsizetype count = frame == 0 ? 6 : 7;
        if (m_headers)
            text += frame == 0 ? "7EC 10 1B" : "7EC " + hex(0x20 + int(frame % 16));
        else
            text += QByteArray::number(frame % 16, 16).toUpper() + ':';
        for (qsizetype i = start; i < std::min(start + count, bytes.size()); ++i)
            text += ' ' + hex(bytes[i]);
        text += '\r';
        start += count;
    }
    return text;
}

void FakeElm327::sendNotification(const QByteArray &bytes)
{
    // Chosen by what the characteristic can do, not by whether notifications are on; that is
    // checked when each piece is delivered. Without such a characteristic the bytes are dropped.
    const auto target =
        std::find_if(m_characteristics.begin(), m_characteristics.end(), [](const auto &characteristic) {
            const BleCharacteristicProperties properties = characteristic->properties();
            return properties.notify || properties.indicate;
        });
    if (target == m_characteristics.end())
        return;
    const std::weak_ptr<FakeBleCharacteristic> weak = *target;
    qsizetype start = 0;
    for (qsizetype piece = 0; start < bytes.size(); ++piece) {
        // The plan starts over for each call: sizes {3, 5} cut 10 bytes into 3, 5 and 2. The
        // minimum of 1 below keeps a size of 0 from looping forever.
        const qsizetype size = chunkPlan.isEmpty() ? 20 : chunkPlan[piece % chunkPlan.size()];
        const QByteArray chunk = bytes.mid(start, std::max<qsizetype>(size, 1));
        start += chunk.size();
        // Real adapters only notify once notifications are switched on.
        QTimer::singleShot(0, this, [weak, chunk] {
            if (const auto characteristic = weak.lock(); characteristic && characteristic->isNotifying())
                characteristic->deliver(chunk);
        });
    }
}

void FakeBleScanner::startScan(std::chrono::milliseconds timeout)
{
    if (m_scanning)
        stopScan();
    // The timeout is recorded but starts no timer, so a test ends the scan itself. A restart logs
    // "stop" before the new "start", and the empty list clears the earlier results.
    calls << u"start %1"_s.arg(timeout.count());
    m_scanning = true;
    publishResults({});
    if (failure)
        fail(*failure);
}

void FakeBleScanner::stopScan()
{
    calls << u"stop"_s;
    m_scanning = false;
}

void FakeBleScanner::find(const std::shared_ptr<BleDevice> &device)
{
    QList<std::shared_ptr<BleDevice>> list = results();
    // Compares pointers, so two device objects with the same remote id are both listed.
    if (!list.contains(device))
        list.append(device);
    publishResults(std::move(list));
}

void FakeBleScanner::fail(const QString &error)
{
    // Cleared first, so a handler of the error already sees the scan as ended. No "stop" is added
    // to the calls.
    m_scanning = false;
    publishError(error);
}

} // namespace velumo::Test
