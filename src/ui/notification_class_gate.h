#pragma once

#include "model/enums.h"

#include <QPointer>
#include <QWidget>

namespace velumo {

/** Shows its child only when the item's notification class is the class it is meant for (and that
 *  class is known); otherwise it takes no room at all. */
class NotificationClassGate : public QWidget {
    Q_OBJECT
public:
    NotificationClassGate(NotificationClass itemClass, NotificationClass shownClass, QWidget *child,
                          QWidget *parent = nullptr);
    void setItemClass(NotificationClass itemClass);
    [[nodiscard]] bool isOpen() const;
    [[nodiscard]] QWidget *child() const { return m_child; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

private:
    void refresh();

    NotificationClass m_itemClass;
    NotificationClass m_shownClass;
    QPointer<QWidget> m_child;
};

} // namespace velumo
