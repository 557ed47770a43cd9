/*
 * Lets the user switch the interface language through a drop-down with two entries. A choice
 * arrives in onActivated(), which compares it with the language of the global texts and hands a
 * different one to selectLanguage(); that refills the shared texts and then runs the screen's
 * callback. The label and entries are not refreshed by the switch itself: they stay as they are
 * until retranslate() runs.
 */
#include "ui/language_selector.h"

#include "core/global_data.h"
#include "l10n/language_texts.h"
#include "ui/app_colors.h"
#include "ui/app_text_styles.h"
#include "ui/app_theme.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace velumo {

using namespace Qt::StringLiterals;

void selectLanguage(const QString &value, const std::function<void()> &onChanged)
{
    GlobalData &data = globalData();
    const AppLanguages language = value == u"de"_s ? AppLanguages::de : AppLanguages::en;
    // The texts are refilled before the callback runs, so a screen that builds itself again there
    // already reads the new language.
    setLanguageTexts(data.languageTexts, language, data.preferences());
    data.currentUser->language = language;
    if (onChanged)
        onChanged();
}

LanguageSelector::LanguageSelector(std::function<void()> onChanged, QWidget *parent)
    : QWidget(parent), m_onChanged(std::move(onChanged)), m_label(new QLabel(this)), m_combo(new QComboBox(this))
{
    setObjectName(u"languageSelector"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_label);
    layout->addWidget(m_combo);
    AppTextStyles::small().applyTo(m_label);
    AppTextStyles::body().applyTo(m_combo);
    m_combo->setObjectName(u"languageChoice"_s);
    useThemedLook(m_combo, ThemedPart::languageChoice);
    // activated is sent for choices made by the user, not for setCurrentIndex(), so filling the
    // box in code starts no switch.
    connect(m_combo, &QComboBox::activated, this, &LanguageSelector::onActivated);
    retranslate();
}

void LanguageSelector::retranslate()
{
    const LanguageTexts &texts = globalData().languageTexts;
    // Clearing and refilling moves the current index, which would otherwise send change signals to
    // whoever listens to the box.
    const QSignalBlocker blocker(m_combo);
    m_label->setText(texts.languageLabel);
    m_combo->clear();
    m_combo->addItem(texts.english, u"en"_s);
    m_combo->addItem(texts.german, u"de"_s);
    // The index follows the order of the two addItem() calls above: 0 is English, 1 is German.
    m_combo->setCurrentIndex(texts.language == AppLanguages::de ? 1 : 0);
}

QString LanguageSelector::currentValue() const
{
    return m_combo->currentData().toString();
}

void LanguageSelector::onActivated(int index)
{
    const QString value = m_combo->itemData(index).toString();
    // Choosing the entry that is already current changes nothing, as with any drop-down.
    const QString current = globalData().languageTexts.language == AppLanguages::de ? u"de"_s : u"en"_s;
    if (value == current)
        return;
    selectLanguage(value, m_onChanged);
}

} // namespace velumo
