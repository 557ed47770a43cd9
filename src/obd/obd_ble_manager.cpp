/*
 * Talks to an OBD adapter over Bluetooth LE: commands leave through one write characteristic, and
 * answers come back as notifications in onDataReceived(). connect() has to run first, because it
 * sets the characteristic that sendCommand() needs and then initialises the adapter. requestSoc()
 * stores the make, which parseResponse() later uses to read the answer. Received text gathers in a
 * buffer until ">" arrives; each piece then loses its frame headers, is searched for a known reply
 * prefix and ends as a percentage on socStream. The coroutines hold a QPointer to the manager,
 * since it may be destroyed while they are suspended.
 */
#include "obd/obd_ble_manager.h"

#include "platform/log.h"

#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace velumo {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr auto kScanTimeout = 10s;

// Wraps the sleep in the QCoro::Task<> return type that ObdDelay requires.
QCoro::Task<> timerDelay(std::chrono::milliseconds duration)
{
    co_await QCoro::sleepFor(duration);
}

// An exception_ptr can only be inspected by rethrowing it. It must not be null here.
QString errorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"Unknown error"_s;
    }
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

QString flag(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

/** One byte written as two hexadecimal digits, or -1. */
int hexByte(const QString &token)
{
    if (token.size() != 2)
        return -1;
    const int high = hexDigit(token[0]);
    const int low = hexDigit(token[1]);
    // "1B" gives 1 * 16 + 11 = 27. A real byte is 0 to 255, so -1 cannot be mistaken for one.
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

/** An 11-bit CAN identifier as the adapter prints it before a frame with its headers on ("7E8"). */
bool isFrameHeader(const QString &token)
{
    // The first digit ends at 7 because 11 bits reach no further than 0x7FF.
    return token.size() == 3 && hexDigit(token[0]) >= 0 && hexDigit(token[0]) <= 7 && hexDigit(token[1]) >= 0 &&
           hexDigit(token[2]) >= 0;
}

QString hexText(int value, int digits)
{
    // Pads but does not cut: 27 with three digits gives "01B", while a longer number keeps all its
    // digits.
    return QString::number(value, 16).toUpper().rightJustified(digits, u'0');
}

} // namespace

QString withoutFrameHeaders(const QString &answer)
{
    // With headers on ("ATH1", which the initialisation sends) every CAN frame starts with the sender's
    // identifier and the ISO-TP control byte: "7EC 10 1B 61 01 …", "7EC 21 …". Read as data, they move
    // every later byte of a multi-frame answer. With headers off the adapter prints the same answer as
    // a length line and numbered lines of data ("01B", "0: 61 01 …", "1: …"), which is what the answers
    // are read from; frames with a header are turned into that form, their padding dropped.
    QStringList lines;
    QHash<QString, int> remaining; // data bytes still to come per sender, from its first frame
    const QStringList rawLines = answer.split(QRegularExpression(u"[\\r\\n]"_s));
    for (const QString &raw : rawLines) {
        const QStringList tokens = raw.split(u' ', Qt::SkipEmptyParts);
        QList<int> bytes;
        for (qsizetype i = 1; i < tokens.size(); ++i)
            bytes.append(hexByte(tokens[i]));
        // Only a header followed by nothing but two-digit bytes is converted; status texts and
        // lines already in the headers-off form pass through. The size check comes first because
        // an empty line has no tokens[0].
        if (tokens.size() < 2 || !isFrameHeader(tokens[0]) || bytes.contains(-1)) {
            lines.append(raw);
            continue;
        }
        const QString &sender = tokens[0];
        const int control = bytes.takeFirst();
        QStringList data;
        // Copies from the front of what is left of the frame, and no more than it holds. Bytes
        // beyond the count are the padding, which is dropped this way.
        const auto take = [&bytes, &data](qsizetype count) {
            for (qsizetype i = 0; i < std::min(count, bytes.size()); ++i)
                data.append(hexText(bytes[i], 2));
        };
        // The high half of the control byte is the frame type; the low half is a length or a frame
        // number, depending on that type. "10 1B" is type 1 with the length (0 << 8) | 0x1B = 27.
        switch (control >> 4) {
        case 0: // a single frame: its length, then the data
            take(control & 0x0F);
            lines.append(data.join(u' '));
            break;
        case 1: { // the first frame: a length of 12 bits, then the first data bytes
            if (bytes.isEmpty()) {
                lines.append(raw);
                break;
            }
            const int length = ((control & 0x0F) << 8) | bytes.takeFirst();
            take(length);
            // Of 27 bytes, a first frame with 6 leaves 21, which three consecutive frames of 7 use
            // up. The count is kept by sender so that interleaved answers of two control units do
            // not shorten each other.
            remaining.insert(sender, length - int(data.size()));
            lines.append(hexText(length, 3));
            lines.append(u"0: "_s + data.join(u' '));
            break;
        }
        case 2: { // a consecutive frame: its number, then data up to the length
            // Without an earlier first frame from this sender the length is unknown, so all bytes
            // are kept. Once the count is 0, a further frame gives a numbered line without data.
            const int left = remaining.value(sender, int(bytes.size()));
            take(left);
            remaining.insert(sender, left - int(data.size()));
            lines.append(hexText(control & 0x0F, 1) + u": "_s + data.join(u' '));
            break;
        }
        default:
            lines.append(raw);
        }
    }
    return lines.join(u'\r');
}

QString escapeControlCharacters(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\r':
            escaped += u"\\r"_s;
            break;
        case u'\n':
            escaped += u"\\n"_s;
            break;
        case u'\t':
            escaped += u"\\t"_s;
            break;
        // Doubled so that a backslash in the text cannot be read as the start of an escape.
        case u'\\':
            escaped += u"\\\\"_s;
            break;
        default:
            // Format characters are included because they can be invisible in a log. Escape
            // becomes "\x1b", and the zero-width space U+200B becomes "\x200b".
            if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
                escaped += u"\\x%1"_s.arg(uint(c.unicode()), c.unicode() > 0xFF ? 4 : 2, 16, QChar(u'0'));
            else
                escaped += c;
        }
    }
    return escaped;
}

void obdStartScan(BleScanner &scanner)
{
    scanner.startScan(kScanTimeout);
}

// Calling an empty std::function throws, so a missing delay is replaced by the timer here and
// initAdapter() can call m_delay unchecked.
ObdBleManager::ObdBleManager(std::shared_ptr<BleScanner> scanner, ObdDelay delay, QObject *parent)
    : QObject(parent), m_scanner(std::move(scanner)), m_delay(delay ? std::move(delay) : ObdDelay(timerDelay))
{
}

ObdBleManager::~ObdBleManager() = default;

void ObdBleManager::log(const QString &message)
{
    appLogger()->debug("[ObdBleManager] {}", message);
}

void ObdBleManager::warn(const QString &message)
{
    // Why the adapter fails must show in the log viewer of a normal run, which leaves out debug lines.
    appLogger()->warn("[ObdBleManager] {}", message);
}

QCoro::Task<> ObdBleManager::connect(std::shared_ptr<BleDevice> device)
{
    const QPointer<ObdBleManager> self(this);
    log(u"Connecting to "_s + escapeControlCharacters(device->platformName()) + u"..."_s);
    // The error is carried out of the catch block so that logging, disconnecting and rethrowing
    // happen in one place, and only while the manager exists. If it is gone, the coroutine ends
    // without an error.
    std::exception_ptr failure;
    try {
        co_await device->connectToDevice();
        if (!self)
            co_return;
        // From here on disconnect() has this device to close, so a failure in a later step also
        // ends the link.
        m_device = device;
        const QList<BleService> services = co_await device->discoverServices();
        if (!self)
            co_return;
        bool writeFound = false;
        bool notifyFound = false;
        for (const BleService &service : services) {
            for (const std::shared_ptr<BleCharacteristic> &characteristic : service.characteristics) {
                const BleCharacteristicProperties properties = characteristic->properties();
                // The search does not stop at the first match: a later writable characteristic
                // replaces an earlier one. A characteristic with both kinds of property can serve
                // both directions.
                if (properties.write || properties.writeWithoutResponse) {
                    m_writeCharacteristic = characteristic;
                    log(u"Found WRITE Characteristic: "_s + characteristic->uuid());
                    writeFound = true;
                }
                if (properties.notify || properties.indicate) {
                    log(u"Found NOTIFY Characteristic: "_s + characteristic->uuid());
                    if (!characteristic->isNotifying()) {
                        co_await characteristic->enableNotifications();
                        if (!self)
                            co_return;
                        subscribe(characteristic);
                    }
                    notifyFound = true;
                }
            }
        }
        if (!writeFound || !notifyFound) {
            logServices(services);
            // Caught just below, so it takes the same path as a failed Bluetooth call.
            throw BleError(u"Could not find suitable RX/TX characteristics."_s);
        }
        co_await initAdapter();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self)
        co_return;
    warn(u"Connection Error: "_s + errorText(failure));
    disconnect();
    std::rethrow_exception(failure);
}

void ObdBleManager::subscribe(const std::shared_ptr<BleCharacteristic> &characteristic)
{
    // The same characteristic object subscribed twice would feed every answer into the buffer twice.
    QObject::connect(characteristic.get(), &BleCharacteristic::valueReceived, this, &ObdBleManager::onDataReceived,
                     Qt::UniqueConnection);
    // The shared pointer keeps the sender alive, as its connection would vanish with it. The
    // search prevents repeated entries.
    if (std::find(m_subscribed.begin(), m_subscribed.end(), characteristic) == m_subscribed.end())
        m_subscribed.push_back(characteristic);
}

QCoro::Task<> ObdBleManager::initAdapter()
{
    const QPointer<ObdBleManager> self(this);
    log(u"Initializing Adapter..."_s);
    const QString reset = u"ATZ"_s;
    co_await sendCommand(reset);
    if (!self)
        co_return;
    // A finished write only means that the reset was sent; the pause gives the adapter time to
    // restart before it has to take the next command.
    co_await m_delay(kResetPause);
    // ATE0 turns the command echo off, ATH1 turns headers on and ATSP6 selects CAN with 11-bit
    // identifiers, the header form that isFrameHeader() recognises. A failed write does not end
    // the sequence, because sendCommand() logs it and returns normally.
    for (const QString &command : {u"ATE0"_s, u"ATH1"_s, u"ATSP6"_s}) {
        if (!self)
            co_return;
        co_await sendCommand(command);
    }
    if (!self)
        co_return;
    log(u"Adapter Initialized."_s);
}

// The command is taken by value because a reference could dangle once the coroutine has been
// suspended.
QCoro::Task<> ObdBleManager::sendCommand(QString command)
{
    if (!m_writeCharacteristic) {
        warn(u"Cannot write: No connection."_s);
        co_return;
    }
    const QPointer<ObdBleManager> self(this);
    // Kept for the write: a disconnection meanwhile clears the field, not the characteristic.
    const std::shared_ptr<BleCharacteristic> characteristic = m_writeCharacteristic;
    const BleCharacteristicProperties properties = characteristic->properties();
    // A write with response is used only when the characteristic offers that and not the kind
    // without response.
    const bool withoutResponse = properties.writeWithoutResponse || !properties.write;
    const QByteArray bytes = (command + u'\r').toUtf8();
    QString failure;
    try {
        co_await characteristic->write(bytes, withoutResponse);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = u"Unknown error"_s;
    }
    if (!self)
        co_return;
    // Tests for null, not for empty, so that an exception with an empty message still counts as a
    // failure.
    if (failure.isNull())
        log(u"TX: "_s + command);
    else
        warn(u"Write Error: "_s + failure);
}

QCoro::Task<> ObdBleManager::requestSoc(QString make)
{
    // Stored before the write, because the answer arrives separately, possibly before the write
    // has completed.
    m_make = make;
    if (make == u"BMW"_s) {
        const QString command = u"015B"_s;
        co_await sendCommand(command);
    } else if (make == u"MG"_s) {
        const QString command = u"2101"_s;
        co_await sendCommand(command);
    }
}

void ObdBleManager::disconnect()
{
    if (m_device)
        m_device->disconnectFromDevice();
    // Without the write characteristic, later commands end with a warning. Clearing the buffer
    // keeps half an answer from being joined to the first one of the next link. The make and the
    // subscriptions stay.
    m_device.reset();
    m_writeCharacteristic.reset();
    m_receiveBuffer.clear();
    log(u"Disconnected."_s);
}

void ObdBleManager::onDataReceived(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() is lazy: the conversion to QString does the work, so hasError() must be asked
    // afterwards. Being stateless, the decoder treats a character cut off at the end of a
    // notification as an error.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        appLogger()->warn("[ObdBleManager] Skipped a notification that is not UTF-8 text: {}",
                          QString::fromLatin1(bytes.toHex(' ')));
        return;
    }
    m_receiveBuffer += text;
    if (!m_receiveBuffer.contains(u'>')) {
        if (m_receiveBuffer.size() > kReceiveBufferLimit) {
            appLogger()->warn("[ObdBleManager] Receive buffer cleared: {} characters without \">\"",
                              m_receiveBuffer.size());
            m_receiveBuffer.clear();
        }
        return;
    }
    // Take the buffer first: parsing publishes, and a listener may disconnect meanwhile.
    const QStringList pieces = std::exchange(m_receiveBuffer, QString()).split(u'>');
    const QPointer<ObdBleManager> self(this);
    for (const QString &piece : pieces) {
        const QString answer = piece.trimmed();
        // Splitting leaves an empty piece after a closing ">", and the two status texts carry no
        // data.
        if (answer.isEmpty() || answer == u"SEARCHING..."_s || answer == u"STOPPED"_s)
            continue;
        parseResponse(answer);
        // A listener of socStream may have deleted the manager during the call.
        if (!self)
            return;
    }
}

void ObdBleManager::parseResponse(const QString &text)
{
    log(u"RX Raw: "_s + escapeControlCharacters(text));
    QString compact = withoutFrameHeaders(text);
    // Joining the lines lets a prefix be found across a line break. The length line and the line
    // numbers stay in the text and count in the offsets below.
    compact.remove(u' ').remove(u'\r').remove(u'\n').remove(u':');

    // This prefix is tried whatever the make is. "41 5B CC" gives 204 * 100 / 255 = 80 %. The six
    // characters are the prefix and one byte.
    if (const qsizetype i = compact.indexOf(u"415B"_s); i >= 0) {
        if (compact.size() < i + 6)
            return;
        const int a = parseHex(compact.mid(i + 4, 2));
        // Integer product, then real division.
        const double soc = double(a * 100) / 255.0;
        log(u"Parsed BMW SoC: "_s + QString::number(soc, 'f', 1) + u'%');
        Q_EMIT socStream(soc);
        return;
    }
    if (m_make == u"MG"_s) {
        const qsizetype i = compact.indexOf(u"6101"_s);
        if (i < 0)
            return;
        const QString rest = compact.mid(i + 4);
        if (rest.size() < 32)
            return;
        const double soc = parseHex(rest.mid(30, 2));
        log(u"Parsed MG SoC: "_s + QString::number(soc, 'f', 1) + u'%');
        Q_EMIT socStream(soc);
    }
}

int ObdBleManager::parseHex(const QString &text)
{
    // A sign may lead, as integer parsers take it; everything else must be a hexadecimal digit.
    const qsizetype start = text.startsWith(u'+') || text.startsWith(u'-') ? 1 : 0;
    // Empty text or a lone sign has no digits and is invalid from the start.
    bool valid = start < text.size();
    int value = 0;
    for (qsizetype i = start; valid && i < text.size(); ++i) {
        const int digit = hexDigit(text[i]);
        valid = digit >= 0;
        // A bad digit adds -1, but the loop then ends and the value is discarded.
        value = value * 16 + digit;
    }
    if (!valid) {
        warn(u"Hex Parse Error: "_s + escapeControlCharacters(text));
        return 0;
    }
    return text.startsWith(u'-') ? -value : value;
}

void ObdBleManager::logServices(const QList<BleService> &services)
{
    // connect() calls this when a direction is missing. It also accepts writeWithoutResponse and
    // indicate, which these two flags do not show.
    for (const BleService &service : services) {
        appLogger()->debug("Service: {}", service.uuid);
        for (const std::shared_ptr<BleCharacteristic> &characteristic : service.characteristics) {
            const BleCharacteristicProperties properties = characteristic->properties();
            appLogger()->debug(" - Char: {} [Write: {}, Notify: {}]", characteristic->uuid(), flag(properties.write),
                               flag(properties.notify));
        }
    }
}

} // namespace velumo
