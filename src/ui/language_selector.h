#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;

namespace velumo {

/** Switches the interface language: "de" fills the language texts in German, every other value
 *  (also "DE") in English, and remembers the choice in the preference "lastLanguage"; then the
 *  signed-in user's `language` takes the same value, in memory only, and `onChanged` runs (the
 *  account screens pass one that builds them again in the new language). */
void selectLanguage(const QString &value, const std::function<void()> &onChanged = {});

/** A drop-down labelled "Language" with the entries "English" (value "en") and "German" (value
 *  "de"); its current entry is the language of the texts. Choosing another entry runs
 *  selectLanguage with the screen's callback. Its texts follow the language at each retranslate(). */
class LanguageSelector : public QWidget {
    Q_OBJECT
public:
    explicit LanguageSelector(std::function<void()> onChanged, QWidget *parent = nullptr);
    /** Reads the label, the entries and the current entry from the language texts again. */
    void retranslate();
    [[nodiscard]] QComboBox *comboBox() const { return m_combo; }
    /** The value of the current entry: "en" or "de". */
    [[nodiscard]] QString currentValue() const;

private:
    void onActivated(int index);

    std::function<void()> m_onChanged;
    QLabel *m_label;
    QComboBox *m_combo;
};

} // namespace velumo
