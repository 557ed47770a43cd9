/*
 * Checks how a text is cut into plain pieces and web addresses, how a label shows those pieces,
 * and which addresses may be opened. A recording opener takes the place of the real one before
 * each test, so a link that is followed ends up in a list and no browser starts. The splitting
 * tests compare a compact text form of the pieces. The label tests activate links by piece number,
 * as the label's own markup does, and the last test hands addresses straight to the opening
 * function.
 */
#include "support/test_data.h"
#include "ui/link_text.h"

#include <QApplication>
#include <QTest>
#include <QTextDocument>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

/** Records what would be opened instead of starting a browser. */
class RecordingOpener : public LinkOpener {
public:
    // The list is borrowed, not owned, and must outlive the opener.
    explicit RecordingOpener(QList<QUrl> *opened) : m_opened(opened) {}
    void open(const QUrl &url) override { m_opened->append(url); }

private:
    QList<QUrl> *m_opened;
};

/** Spans as "plain:text" / "link:text->url", joined with " | ". */
QString describe(const std::vector<LinkSpan> &spans)
{
    QStringList parts;
    // The two-argument form of arg() fills both places in one pass, so a "%2" inside the span's
    // text is not replaced in turn. Without spans the joined result is an empty string, as the row
    // for the empty text expects.
    for (const LinkSpan &span : spans)
        parts << (span.isLink() ? u"link:%1->%2"_s.arg(span.text, span.url.toString()) : u"plain:%1"_s.arg(span.text));
    return parts.join(u" | "_s);
}

} // namespace

class LinkTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }
    void init()
    {
        m_opened.clear();
        setLinkOpener(std::make_unique<RecordingOpener>(&m_opened));
    }
    // Takes the recorder out again, since it points into this test object.
    void cleanup() { setLinkOpener(nullptr); }

    void splitsTextIntoPlainTextAndAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("spans");
        QTest::newRow("plain-text") << u"no address here"_s << u"plain:no address here"_s;
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("http-address-unchanged") << u"http://x.org"_s << u"link:http://x.org->http://x.org"_s;
        // A space ends the address. The https scheme is added to the target only; the visible text
        // stays as typed.
        QTest::newRow("address-without-scheme-with-path")
            << u"see example.com/a b"_s << u"plain:see  | link:example.com/a->https://example.com/a | plain: b"_s;
        // The comma directly after the query belongs to the address here, unlike the full stop
        // after a bare host in the next row.
        QTest::newRow("https-address-with-query")
            << u"at https://maps.example.org/x?q=1, ok"_s
            << u"plain:at  | link:https://maps.example.org/x?q=1,->https://maps.example.org/x?q=1, | plain: ok"_s;
        QTest::newRow("sentence-full-stop")
            << u"Visit ionity.eu."_s << u"plain:Visit  | link:ionity.eu->https://ionity.eu | plain:."_s;
        QTest::newRow("e-mail-address-stays-plain") << u"mail bob@host.de now"_s << u"plain:mail bob@host.de now"_s;
        QTest::newRow("e-mail-with-dotted-name") << u"bob.smith@host.de"_s << u"plain:bob.smith@host.de"_s;
        // An ending of one letter or of digits makes no address, while two letters are enough, as
        // in "a.de".
        QTest::newRow("too-short-ending") << u"a.b and 1.2.3"_s << u"plain:a.b and 1.2.3"_s;
        // A bare name that merely starts with the letters "http" still gets its scheme.
        QTest::newRow("name-starting-with-http")
            << u"httpbin.org/get"_s << u"link:httpbin.org/get->https://httpbin.org/get"_s;
        QTest::newRow("markup-is-text") << u"<b>x</b> example.com"_s
                                        << u"plain:<b>x</b>  | link:example.com->https://example.com"_s;
        QTest::newRow("two-addresses") << u"a.de b.de"_s
                                       << u"link:a.de->https://a.de | plain:  | link:b.de->https://b.de"_s;
    }
    void splitsTextIntoPlainTextAndAddresses()
    {
        QFETCH(QString, text);
        QFETCH(QString, spans);
        QCOMPARE(describe(splitLinkText(text)), spans);
    }

    void showsMarkupLiterally()
    {
        LinkText label(u"<b>bold</b> <a href=\"file:///etc/passwd\">x</a> <img src=\"y\"> & example.com"_s);
        // The label's rich text holds the user's text escaped: no tag of theirs survives.
        QVERIFY(!label.text().contains(u"<b>"_s));
        QVERIFY(!label.text().contains(u"href=\"file"_s));
        QVERIFY(!label.text().contains(u"<img"_s));
        QVERIFY(label.text().contains(u"&lt;b&gt;bold&lt;/b&gt;"_s));
        QVERIFY(label.text().contains(u"&amp;"_s));
        // With this property on, QLabel would open links itself and pass by the installed opener.
        QVERIFY(!label.openExternalLinks());
        QTextDocument rendered;
        rendered.setHtml(label.text());
        // Rendering the markup undoes the escaping, so the reader must see exactly the characters
        // of the original text, tags included.
        QCOMPARE(rendered.toPlainText(), label.linkText());
    }

    void opensOnlyTheAddressesOfTheText()
    {
        LinkText label(u"go to example.com/a b or http://x.org"_s);
        QCOMPARE(label.spans().size(), std::size_t(4));
        Q_EMIT label.linkActivated(u"span:1"_s);
        Q_EMIT label.linkActivated(u"span:3"_s);
        QCOMPARE(m_opened, (QList<QUrl>{QUrl(u"https://example.com/a"_s), QUrl(u"http://x.org"_s)}));
        // References that are not our own, a plain piece or out of range open nothing.
        Q_EMIT label.linkActivated(u"file:///etc/passwd"_s);
        // Piece 0 is plain text, 9 lies past the four pieces, and -1 checks that a negative number
        // is not used as an index.
        Q_EMIT label.linkActivated(u"span:0"_s);
        Q_EMIT label.linkActivated(u"span:9"_s);
        Q_EMIT label.linkActivated(u"span:-1"_s);
        QCOMPARE(m_opened.size(), 2);
    }

    void openerAcceptsOnlyWebAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << u"https://example.com/x"_s << true;
        QTest::newRow("http") << u"http://example.com"_s << true;
        QTest::newRow("file") << u"file:///etc/passwd"_s << false;
        QTest::newRow("javascript") << u"javascript:alert(1)"_s << false;
        // The scheme alone is not enough: this address has an accepted one but an empty host.
        QTest::newRow("no-host") << u"https:///path"_s << false;
        QTest::newRow("mailto") << u"mailto:bob@host.de"_s << false;
    }
    void openerAcceptsOnlyWebAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        openLink(QUrl(url));
        // init() emptied the list, so its size tells whether this one address got through.
        QCOMPARE(m_opened.size(), opened ? 1 : 0);
    }

private:
    QList<QUrl> m_opened;
};

QTEST_MAIN(LinkTextTest)
#include "link_text_test.moc"
