#pragma once

#include <QString>
#include <QWidget>

namespace velumo {

class AppTextField;
class IconButton;
class TextController;

/** An input field for one numeric parameter: filled in the background colour, labelled with its
 *  title, with an information button at its end that shows the explanation in the message dialog.
 *  Submitting does nothing; the screen reads the controller when it saves. */
class ParameterInputField : public QWidget {
    Q_OBJECT
public:
    ParameterInputField(TextController *controller, const QString &title, const QString &explanation,
                        QWidget *parent = nullptr);
    [[nodiscard]] AppTextField *field() const { return m_field; }
    [[nodiscard]] IconButton *infoButton() const { return m_info; }

private:
    AppTextField *m_field;
    IconButton *m_info;
    QString m_title;
    QString m_explanation;
};

} // namespace velumo
