/*
 * Checks the helpers that turn text into URI parts and answer bytes into text. Qt Test calls each
 * slot ending in _data first and then runs the slot of the same name once per row, where QFETCH
 * reads a column by its name. The rows build on each other in meaning: strict decoding decides
 * which bytes count as UTF-8, the charset choice decides how a body is read, and decodeAnswer
 * joins the two.
 */
#include "poi/poi_text.h"

#include "support/test_data.h"

#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;

class PoiTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void encodesUriComponents_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("component");
        QTest::addColumn<QString>("segment");
        // "ü" is the two bytes C3 BC in UTF-8, so it becomes %C3%BC. The comma is escaped too, and
        // a blank becomes %20, not a plus sign.
        QTest::newRow("networks") << u"EnBW,ALDI Süd"_s << u"EnBW%2CALDI%20S%C3%BCd"_s << u"EnBW%2CALDI%20S%C3%BCd"_s;
        QTest::newRow("unreserved-marks") << u"A-z_0.9!~*'()"_s << u"A-z_0.9!~*'()"_s << u"A-z_0.9!~*'()"_s;
        // The text must stay one value: a bare "&" or "=" would start another query parameter, and
        // many readers take a bare "+" for a blank.
        QTest::newRow("query-delimiters") << u"1&networks=x;y+z"_s << u"1%26networks%3Dx%3By%2Bz"_s
                                          << u"1%26networks%3Dx%3By%2Bz"_s;
        QTest::newRow("path-delimiters") << u"../a/b?c#d%"_s << u"..%2Fa%2Fb%3Fc%23d%25"_s << u"..%2Fa%2Fb%3Fc%23d%25"_s;
        // Here the two encoders differ. A path segment of two bare dots means the parent
        // directory, so pathSegment escapes the dots. In the row above, the escaped slashes keep
        // the dots part of a longer segment, and they stay as they are.
        QTest::newRow("dots-only") << u".."_s << u".."_s << u"%2E%2E"_s;
        QTest::newRow("empty") << QString() << QString() << QString();
    }
    void encodesUriComponents()
    {
        QFETCH(QString, text);
        QFETCH(QString, component);
        QFETCH(QString, segment);
        QCOMPARE(uriComponent(text), component);
        QCOMPARE(pathSegment(text), segment);
    }

    void decodesUtf8Strictly_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ascii") << QByteArray("{\"a\":1}") << true;
        QTest::newRow("two-and-three-byte") << QByteArray("S\xC3\xBC\xC3\x9F \xE2\x82\xAC") << true;
        QTest::newRow("four-byte") << QByteArray("\xF0\x9F\x9A\x97") << true;
        QTest::newRow("stray-byte") << QByteArray("\"\xFF\"") << false;
        QTest::newRow("lone-continuation") << QByteArray("a\x80") << false;
        // E2 announces a sequence of three bytes, but the text ends after two.
        QTest::newRow("truncated") << QByteArray("\xE2\x82") << false;
        // These two bytes would give "/" (2F), which fits into one byte; UTF-8 forbids the longer
        // form.
        QTest::newRow("overlong-slash") << QByteArray("\xC0\xAF") << false;
        // Decoded by the bit pattern this is D800, half of a UTF-16 surrogate pair and no
        // character of its own.
        QTest::newRow("encoded-surrogate") << QByteArray("\xED\xA0\x80") << false;
        QTest::newRow("latin1-umlaut") << QByteArray("K\xF6nig") << false;
    }
    void decodesUtf8Strictly()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        const std::optional<QString> text = decodeUtf8Strict(bytes);
        QCOMPARE(text.has_value(), valid);
        // An empty optional must not be dereferenced. Encoding the text again has to give the same
        // bytes, which shows that nothing was replaced or dropped.
        if (valid)
            QCOMPARE(text->toUtf8(), bytes);
        // requireUtf8 has to throw for exactly those bytes for which decodeUtf8Strict gives no
        // text, so the two cannot drift apart.
        bool threw = false;
        try {
            requireUtf8(bytes);
        } catch (const PoiError &) {
            threw = true;
        }
        QCOMPARE(threw, !valid);
    }

    void choosesCharset_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<AnswerCharset>("fallback");
        QTest::addColumn<AnswerCharset>("charset");
        // In the rows that name a known charset the fallback is a different one, so a match proves
        // that the header decided.
        QTest::newRow("utf-8") << QByteArray("application/json; charset=UTF-8") << AnswerCharset::latin1
                               << AnswerCharset::utf8;
        QTest::newRow("quoted") << QByteArray("application/json;charset=\"utf-8\"") << AnswerCharset::latin1
                                << AnswerCharset::utf8;
        QTest::newRow("latin1") << QByteArray("text/html; charset=ISO-8859-1") << AnswerCharset::utf8
                                << AnswerCharset::latin1;
        QTest::newRow("ascii") << QByteArray("application/json; charset=us-ascii") << AnswerCharset::latin1
                               << AnswerCharset::usAscii;
        QTest::newRow("none-latin1-fallback") << QByteArray("application/json") << AnswerCharset::latin1
                                              << AnswerCharset::latin1;
        QTest::newRow("none-utf8-fallback") << QByteArray("application/json") << AnswerCharset::utf8
                                            << AnswerCharset::utf8;
        // A charset that is named but not known counts like none at all: the fallback applies.
        QTest::newRow("unknown") << QByteArray("application/json; charset=windows-1252") << AnswerCharset::latin1
                                 << AnswerCharset::latin1;
        QTest::newRow("no-content-type") << QByteArray() << AnswerCharset::latin1 << AnswerCharset::latin1;
    }
    void choosesCharset()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(AnswerCharset, fallback);
        QFETCH(AnswerCharset, charset);
        QCOMPARE(answerCharset(contentType, fallback), charset);
    }

    void decodesAnswers()
    {
        const QByteArray umlaut("K\xC3\xB6nig");
        QCOMPARE(decodeAnswer(umlaut, AnswerCharset::utf8), u"König"_s);
        // A UTF-8 body read as ISO-8859-1 is readable but mangled, as that charset says.
        QCOMPARE(decodeAnswer(umlaut, AnswerCharset::latin1), u"KÃ¶nig"_s);
        // The bytes C3 and B6 lie above 7F, the end of US-ASCII, so the body is refused and not
        // read with replacement letters.
        QVERIFY_THROWS_EXCEPTION(PoiError, (void)decodeAnswer(umlaut, AnswerCharset::usAscii));
        QVERIFY_THROWS_EXCEPTION(PoiError, (void)decodeAnswer(QByteArray("\xFF"), AnswerCharset::utf8));
        QCOMPARE(decodeAnswer(QByteArray("plain"), AnswerCharset::usAscii), u"plain"_s);
    }
};

QTEST_GUILESS_MAIN(PoiTextTest)
#include "poi_text_test.moc"
