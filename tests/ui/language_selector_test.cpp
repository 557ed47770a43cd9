/*
 * Checks that choosing a language reaches the places that keep it: the global texts, the current
 * user and the stored preference. Each test starts in English with fresh global data and
 * preferences held in memory. One test calls the selection function directly, the other goes
 * through the drop-down and then asks the widget to translate itself again.
 */
#include "core/global_data.h"
#include "platform/preferences.h"
#include "support/test_data.h"
#include "ui/language_selector.h"

#include <QComboBox>
#include <QLabel>
#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;

/** The language choice of the account screens and the user profile. */
class LanguageSelectorTest : public QObject {
    Q_OBJECT
private:
    MemoryPreferences *m_preferences = nullptr; ///< owned by GlobalData

private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }
    void init()
    {
        resetGlobalData();
        auto preferences = std::make_unique<MemoryPreferences>();
        // The plain pointer is taken before the move, which leaves the unique_ptr empty. It serves
        // until the global data is reset.
        m_preferences = preferences.get();
        globalData().setPreferences(std::move(preferences));
        setLanguageTexts(globalData().languageTexts, AppLanguages::en, nullptr);
    }
    void cleanup() { resetGlobalData(); }

    void selectsTheLanguageOfTheValue_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<AppLanguages>("language");
        QTest::addColumn<QString>("stored");
        QTest::newRow("german") << u"de"_s << AppLanguages::de << u"de"_s;
        QTest::newRow("english") << u"en"_s << AppLanguages::en << u"en"_s;
        // The comparison keeps case: "DE" counts as English, and "en" is stored, not the text that
        // was passed in.
        QTest::newRow("upper-case-is-not-german") << u"DE"_s << AppLanguages::en << u"en"_s;
    }
    void selectsTheLanguageOfTheValue()
    {
        QFETCH(QString, value);
        QFETCH(AppLanguages, language);
        QFETCH(QString, stored);
        // init() leaves the language at English, where a call that does nothing would pass the
        // language check. Starting from German makes the English rows a real switch.
        if (language == AppLanguages::en)
            setLanguageTexts(globalData().languageTexts, AppLanguages::de, nullptr);
        int calls = 0;
        selectLanguage(value, [&calls] { ++calls; });
        QCOMPARE(globalData().languageTexts.language, language);
        QCOMPARE(globalData().currentUser->language, language);
        QCOMPARE(m_preferences->getString(u"lastLanguage"_s), std::optional<QString>(stored));
        QCOMPARE(calls, 1);
    }

    void dropDownShowsTheLanguageAndSwitchesIt()
    {
        int rebuilds = 0;
        LanguageSelector selector([&rebuilds] { ++rebuilds; });
        QCOMPARE(selector.findChild<QLabel *>()->text(), u"Language"_s);
        QCOMPARE(selector.comboBox()->itemText(0), u"English"_s);
        QCOMPARE(selector.comboBox()->itemText(1), u"German"_s);
        QCOMPARE(selector.currentValue(), u"en"_s);

        selector.comboBox()->activated(0); // the current entry again: nothing
        QCOMPARE(rebuilds, 0);
        // setCurrentIndex() does not emit activated(), which QComboBox keeps for a choice by the
        // user, so the test emits it in the next line.
        selector.comboBox()->setCurrentIndex(1);
        selector.comboBox()->activated(1);
        QCOMPARE(rebuilds, 1);
        QCOMPARE(globalData().languageTexts.language, AppLanguages::de);

        selector.retranslate();
        QCOMPARE(selector.findChild<QLabel *>()->text(), u"Sprache"_s);
        QCOMPARE(selector.comboBox()->itemText(1), u"Deutsch"_s);
        // The value stays a language code while the visible names change with the language.
        QCOMPARE(selector.currentValue(), u"de"_s);
    }
};

QTEST_MAIN(LanguageSelectorTest)
#include "language_selector_test.moc"
