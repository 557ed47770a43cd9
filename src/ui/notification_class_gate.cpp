/*
 * Keeps a child widget visible only while two notification classes agree, and collapses to nothing
 * otherwise. Construction and every class change end in refresh, which applies isOpen to the child
 * and the gate, while the size hints ask the same test.
 */
#include "ui/notification_class_gate.h"

#include <QHBoxLayout>

namespace velumo {

NotificationClassGate::NotificationClassGate(NotificationClass itemClass, NotificationClass shownClass, QWidget *child,
                                             QWidget *parent)
    : QWidget(parent), m_itemClass(itemClass), m_shownClass(shownClass), m_child(child)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The child may be null, and the guarded pointer turns null if the child is deleted first.
    if (m_child)
        layout->addWidget(m_child);
    refresh();
}

void NotificationClassGate::setItemClass(NotificationClass itemClass)
{
    m_itemClass = itemClass;
    refresh();
}

bool NotificationClassGate::isOpen() const
{
    // Two unknown classes are equal, yet they keep the gate closed.
    return m_itemClass == m_shownClass && m_itemClass != NotificationClass::unknown;
}

QSize NotificationClassGate::sizeHint() const
{
    return isOpen() ? QWidget::sizeHint() : QSize(0, 0);
}

QSize NotificationClassGate::minimumSizeHint() const
{
    return isOpen() ? QWidget::minimumSizeHint() : QSize(0, 0);
}

void NotificationClassGate::refresh()
{
    const bool open = isOpen();
    if (m_child)
        m_child->setVisible(open);
    // A closed gate leaves no gap in the row it sits in.
    setVisible(open);
    // The hints depend on the class, so the surrounding layout has to ask for them again.
    updateGeometry();
}

} // namespace velumo
