#pragma once

#include "screens/notifications/notifications_dialog_controller.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class QScrollArea;
class QVBoxLayout;

namespace velumo {

/** The content of the notifications dialog: one card per entry of its controller, in list order,
 *  in a vertical scroll area. Cards are built in batches as the list scrolls towards its end, and
 *  rebuilt when the controller changes. Other users' texts are shown as plain text. */
class NotificationsView : public QWidget {
    Q_OBJECT
public:
    explicit NotificationsView(NotificationsDialogController &controller, QWidget *parent = nullptr);

    /** The card of entry `id` when it was built, else null. */
    [[nodiscard]] QWidget *card(const QString &id) const;
    [[nodiscard]] int builtCards() const;
    [[nodiscard]] QScrollArea *scrollArea() const { return m_scroll; }

    static constexpr int kBatch = 20;

private:
    void rebuild();
    void buildMore(int count);
    QWidget *buildCard(const std::shared_ptr<NotificationData> &entry);
    void applyScale();

    NotificationsDialogController &m_controller;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_cards = nullptr;
    int m_built = 0;
    int m_iconSize = 30;
    int m_pictureSize = 40;
};

/** Opens the notifications dialog titled `title` over the window of `context` and completes when it
 *  closed. Its choice becomes `shareSelection`; the close button, Escape or a click beside it leave
 *  the class `unknown` with empty ids. */
QCoro::Task<> showNotificationsDialog(QWidget *context, QString title);

} // namespace velumo
