#pragma once

#include "ui/app_text_styles.h"
#include "ui/icons.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace velumo {

class IconView;
class TextController;

/** What kind of text a field takes; the multi-line kind lets Enter start a new line. */
enum class KeyboardType { text, multiline, number, emailAddress };

/** A line under an input field: its colour and thickness (0: none). */
struct Underline {
    QColor color = Qt::transparent;
    int width = 0;
};

/** How an AppTextField looks and behaves. The defaults are those of the plain labelled field. */
struct AppTextFieldOptions {
    QString label;
    /** Holds the text; the field makes its own when none is given. Not owned. */
    TextController *controller = nullptr;
    KeyboardType keyboardType = KeyboardType::text;
    bool obscureText = false;
    int minLines = 1;
    int maxLines = 1;
    /** Style of the label while it rests in the empty field; AppTextStyles::body() when not set. */
    std::optional<TextStyle> labelStyle;
    /** Style of the label once it floats above the text; AppTextStyles::body() when not set. */
    std::optional<TextStyle> floatingLabelStyle;
    std::optional<Icon> icon;
    bool showIcon = false;
    QColor iconColor = Qt::white;
    /** Shown at the end inside the field; the field takes it over. */
    QWidget *suffix = nullptr;
    /** The cursor's colour. */
    QColor color = Qt::white;
    /** Fill behind the field; none when invalid. */
    QColor fillColor;
    Underline focusedUnderline{Qt::white, 2};
    Underline idleUnderline{};
    QString tooltip;
};

/** A labelled text input in the application's look: the label rests in the empty field and floats
 *  above the text once the field has the focus or holds text; an optional icon before it and a
 *  suffix at its end; white text on the dark background and a white underline while focused. A
 *  field with more than one line takes multi-line input and grows between its minimum and maximum
 *  number of lines. Hidden characters show as "•". A floating label longer than the field wraps,
 *  and the field grows to hold it. */
class AppTextField : public QWidget {
    Q_OBJECT
public:
    explicit AppTextField(AppTextFieldOptions options, QWidget *parent = nullptr);
    ~AppTextField() override;

    [[nodiscard]] QString text() const;
    void setText(const QString &text);
    /** Replaces the label (a screen whose labels show the record's values). */
    void setLabel(const QString &label);
    [[nodiscard]] QString label() const { return m_options.label; }
    [[nodiscard]] TextController *controller() const { return m_controller; }
    /** The editing widget: a QLineEdit for single-line fields, a QPlainTextEdit otherwise. */
    [[nodiscard]] QWidget *editor() const;
    [[nodiscard]] QLineEdit *lineEdit() const { return m_line; }
    [[nodiscard]] QPlainTextEdit *plainTextEdit() const { return m_plain; }
    [[nodiscard]] bool isLabelFloating() const;
    [[nodiscard]] QLabel *labelWidget() const { return m_label; }
    [[nodiscard]] IconView *iconView() const { return m_iconView; }
    [[nodiscard]] bool isMultiLine() const { return m_plain != nullptr; }

Q_SIGNALS:
    /** Every change of the text (onChanged). */
    void changed(const QString &text);
    /** Enter in a single-line field (onSubmitted). */
    void submitted(const QString &text);
    void doubleTapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onEditorTextChanged();
    void placeLabel();
    void fitLines();

    AppTextFieldOptions m_options;
    TextController *m_controller;
    TextController *m_ownController = nullptr;
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_plain = nullptr;
    QLabel *m_label;
    IconView *m_iconView = nullptr;
    QWidget *m_inputRow;
    QVBoxLayout *m_column = nullptr;
    int m_floatHeight = 0;
    bool m_syncing = false;
};

} // namespace velumo
