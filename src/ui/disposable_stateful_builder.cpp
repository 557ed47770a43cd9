/*
 * Hosts one replaceable child widget in a layout without margins, starting with a build in the
 * constructor. The guarded pointer in the rebuild function makes late calls do nothing once this
 * widget is gone.
 */
#include "ui/disposable_stateful_builder.h"

#include <QVBoxLayout>

namespace velumo {

DisposableStatefulBuilder::DisposableStatefulBuilder(Builder builder, std::function<void()> onDispose, QWidget *parent)
    : QWidget(parent), m_builder(std::move(builder)), m_onDispose(std::move(onDispose))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

DisposableStatefulBuilder::~DisposableStatefulBuilder()
{
    // Runs before QWidget's destructor deletes the children, so the callback still finds the
    // content alive.
    if (m_onDispose)
        m_onDispose();
}

void DisposableStatefulBuilder::rebuild()
{
    QPointer<DisposableStatefulBuilder> self(this);
    Rebuild again = [self] {
        if (self)
            self->rebuild();
    };
    QWidget *next = m_builder ? m_builder(this, std::move(again)) : nullptr;
    // A builder may return the same widget again; it then stays in place.
    if (m_child && m_child != next) {
        layout()->removeWidget(m_child);
        m_child->hide();
        // The old content may be the one that asked for the rebuild, from inside its own handler.
        m_child->deleteLater();
    }
    if (next != nullptr && next != m_child)
        layout()->addWidget(next);
    m_child = next;
}

} // namespace velumo
