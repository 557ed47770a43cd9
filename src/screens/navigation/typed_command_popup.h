#pragma once

#include "speech/typed_command_backend.h"

#include <QFrame>
#include <QMargins>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace velumo {

/** The one-line input of a typed spoken command: a small panel at the bottom of its host with the
 *  waiting line of the speech input above a text field that has the focus. Enter gives the line,
 *  Escape dismisses it. */
class TypedCommandPopup : public QFrame {
    Q_OBJECT
public:
    explicit TypedCommandPopup(QWidget *host);

    [[nodiscard]] QLineEdit *field() const { return m_field; }
    [[nodiscard]] QLabel *prompt() const { return m_prompt; }
    /** Shows the popup over its host and focuses the field. */
    void open();
    /** The parts of the host the popup leaves free (its controls along an edge), asked at every
     *  placing. */
    void setHostMargins(std::function<QMargins()> margins);

Q_SIGNALS:
    void entered(const QString &line);
    void dismissed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void place();

    QLabel *m_prompt;
    QLineEdit *m_field;
    std::function<QMargins()> m_hostMargins;
};

/** Asks for one command line in a popup over `host`: the entered text, or nothing for Escape, a
 *  cancelled request, a host that goes away or no host at all. */
QCoro::Task<std::optional<QString>> askTypedCommand(QWidget *host, TypedLineRequest request);

/** Makes the popup the typed-command asker of the run: over the widget set with
 *  `setTypedCommandHost` while it exists (the popup is its child, so it is hidden with it and goes
 *  with it), else over the window active when it asks. */
void installTypedCommandPopup();

/** The widget the typed-command popup opens over from now on, and the margins of it that the popup
 *  leaves free; null: the active window again. The navigation screen sets itself while it exists. */
void setTypedCommandHost(QWidget *host, std::function<QMargins()> margins = {});
/** The widget set with `setTypedCommandHost`, while it exists. */
[[nodiscard]] QWidget *typedCommandHost();

} // namespace velumo
