/*
 * Checks isValidEmail() against a table of accepted and refused texts, and the rules by which
 * Observable calls its listeners. The listener tests write down each call and compare the record,
 * which covers order, repeated values and removal in the middle of a round.
 */
#include "auth/email_check.h"
#include "auth/observable.h"
#include "support/test_data.h"

#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;

/** The e-mail check of the account screens and the observable values of the redirect handling. */
class AccountChecksTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void checksEmailAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << u"a@b.de"_s << true;
        QTest::newRow("sub-domains-and-country") << u"a.b-c_d@sub.example.co.uk"_s << true;
        QTest::newRow("digits") << u"anna1987@mail-1.example.org"_s << true;
        QTest::newRow("single-letter-top-level") << u"a@b.c"_s << false;
        QTest::newRow("no-top-level") << u"a@b"_s << false;
        QTest::newRow("umlaut") << u"ä@b.de"_s << false;
        // A pattern that ends in "$" can also match before a final line break, so this row makes
        // sure the whole text is checked.
        QTest::newRow("final-line-break") << u"a@b.de\n"_s << false;
        QTest::newRow("trailing-blank") << u"a@b.de "_s << false;
        QTest::newRow("user-name-only") << u"anna"_s << false;
        QTest::newRow("two-ats") << u"a@b@c.de"_s << false;
        QTest::newRow("empty-part") << u"a..b@c.de"_s << false;
        // Mail standards allow a plus sign in the user part; this check does not.
        QTest::newRow("plus-sign") << u"a+b@c.de"_s << false;
        QTest::newRow("empty") << QString() << false;
    }
    void checksEmailAddresses()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(isValidEmail(text), valid);
    }

    void observableCallsListenersInOrderOnChangesOnly()
    {
        Observable<QString> value;
        QStringList calls;
        value.addListener([&calls](const QString &v) { calls << u"first "_s + v; });
        value.addListener([&calls, &value](const QString &v) {
            calls << u"second "_s + v + u" sees "_s + value.value(); // stored before the listeners run
        });
        value.set(u"a"_s);
        // The same value again calls nobody: three set() calls give four entries, two for "a" and
        // two for the empty text.
        value.set(u"a"_s);
        value.set(QString());
        QCOMPARE(calls, QStringList({u"first a"_s, u"second a sees a"_s, u"first "_s, u"second  sees "_s}));
    }

    void listenerRemovedDuringARoundIsNotCalledAgain()
    {
        Observable<bool> flag(false);
        int once = 0;
        int later = 0;
        // Declared ahead because the first listener captures it by reference; it gets its real id
        // only when the second listener is added.
        Observable<bool>::ListenerId second = 0;
        const auto first = flag.addListener([&](const bool &) {
            ++once;
            flag.removeListener(second); // removes the next one before it is reached
        });
        second = flag.addListener([&](const bool &) { ++later; });
        flag.set(true);
        QCOMPARE(once, 1);
        QCOMPARE(later, 0);
        flag.removeListener(first);
        // A real change, but with both listeners gone neither counter moves.
        flag.set(false);
        QCOMPARE(once, 1);
        QCOMPARE(flag.listenerCount(), 0);
    }
};

QTEST_GUILESS_MAIN(AccountChecksTest)
#include "account_checks_test.moc"
