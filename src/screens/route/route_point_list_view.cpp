/*
 * Shows the editor's points as one input row each and turns mouse gestures into edits. A drag on a
 * row's handle becomes a move, and a sideways swipe on a middle row becomes a removal. The view
 * never reorders its rows itself: the editor changes the route and emits changed, and rebuild()
 * then replaces all rows. Between rebuilds, m_rows and m_handles share their indexes, which is how
 * eventFilter() gets from a widget to a point.
 */
#include "screens/route/route_point_list_view.h"

#include "platform/async.h"
#include "screens/route/route_point_list_editor.h"
#include "screens/route/route_point_search.h"
#include "ui/app_colors.h"
#include "ui/icon_button.h"
#include "ui/route_point_input_row.h"
#include "ui/ui_scale.h"

#include <QMouseEvent>
#include <QVBoxLayout>

#include <cmath>

namespace velumo {

namespace {
constexpr int kHandleSize = 30;
constexpr double kSwipeShare = 0.4; ///< share of the row's width a swipe must travel

/** The index of `object` in `widgets`, or -1. Compared as objects: an event filter is handed objects
 *  of any type, and casting one down to the list's type before knowing it is one is undefined. */
template<typename Widget>
int indexOfObject(const QList<Widget *> &widgets, const QObject *object)
{
    for (qsizetype i = 0; i < widgets.size(); ++i) {
        if (static_cast<const QObject *>(widgets[i]) == object)
            return int(i);
    }
    return -1;
}
} // namespace

RoutePointListView::RoutePointListView(RoutePointListEditor *editor, RoutePointSearch *search, bool tooltips,
                                       QWidget *parent)
    : QWidget(parent), m_editor(editor), m_search(search), m_tooltips(tooltips), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(10, 10, 10, 10);
    m_column->setSpacing(6);
    m_column->addStretch(1); // rows keep their height; they go in before it
    // Queued because move() and remove() are called from eventFilter(), while a row or handle is
    // still receiving its mouse event. The rows are replaced once control is back in the event
    // loop.
    connect(editor, &RoutePointListEditor::changed, this, &RoutePointListView::rebuild, Qt::QueuedConnection);
    rebuild();
    followUiScale(this, [this] { applyScale(); });
}

void RoutePointListView::applyScale()
{
    const int size = int(std::lround(kHandleSize * scaleIcon()));
    // The cast is valid because rebuild() puts nothing but IconView objects into this list.
    for (QWidget *handle : std::as_const(m_handles))
        static_cast<IconView *>(handle)->setIconSize(size);
}

void RoutePointListView::rebuild()
{
    for (RoutePointInputRow *row : std::as_const(m_rows))
        row->deleteLater();
    m_rows.clear();
    m_handles.clear();
    // Both values are indexes into the rows just dropped, so a gesture still under way is
    // cancelled.
    m_dragRow = m_swipeRow = -1;
    if (!m_editor)
        return;
    const int handleSize = int(std::lround(kHandleSize * scaleIcon()));
    for (int i = 0; i < m_editor->count(); ++i) {
        const RoutePoint &point = m_editor->point(i);
        auto *handle = new IconView(Icon::dragHandle, handleSize, AppColors::white);
        handle->setCursor(Qt::SizeVerCursor);
        handle->installEventFilter(this);
        RoutePointInputRowOptions options;
        options.label = m_editor->pointLabel(i);
        options.controller = m_editor->field(i);
        options.icon = m_editor->fieldIcon(i);
        options.iconColor = m_editor->fieldIconColor(i);
        options.trailing = handle;
        options.isCurrentLocationButton = RoutePointListEditor::typeButtonIsCurrentLocation(i);
        if (m_tooltips)
            options.tooltip = point.routePointFormattedAddress;
        auto *row = new RoutePointInputRow(std::move(options), this);
        row->installEventFilter(this);
        // The handlers keep a copy of the id, since the row's index may no longer fit the point by
        // the time a search ends.
        const QString id = point.routePointId;
        connect(row, &RoutePointInputRow::locationPressed, this, [this, id] {
            if (m_search)
                fireAndForget(m_search->onRoutePointIconTap(id));
        });
        connect(row, &RoutePointInputRow::submitted, this, [this, id](const QString &text) {
            if (m_search)
                fireAndForget(m_search->searchRoutePoint(text, id));
        });
        m_column->insertWidget(i, row);
        m_rows.append(row);
        m_handles.append(handle);
    }
}

// Counts the rows whose centre lies above y, the dragged row included, as the editor's move()
// expects. With centres at 20, 60, 100 and 140, a drop at 110 gives 3 and one at 150 gives 4, the
// row count.
int RoutePointListView::dropIndexAt(int y) const
{
    int index = 0;
    for (RoutePointInputRow *row : m_rows) {
        if (row->geometry().center().y() < y)
            ++index;
    }
    return index;
}

bool RoutePointListView::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
        return QWidget::eventFilter(watched, event);
    auto *mouse = static_cast<QMouseEvent *>(event);
    const int handleRow = indexOfObject(m_handles, watched);
    const int row = indexOfObject(m_rows, watched);
    if (handleRow >= 0) {
        if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            m_dragRow = handleRow;
            // Consuming the press keeps it from going on to the row, where it would start a swipe
            // as well.
            return true;
        }
        if (type == QEvent::MouseButtonRelease && m_dragRow == handleRow && m_editor) {
            const int from = m_dragRow;
            m_dragRow = -1;
            // Qt delivers the release to the handle that was pressed, wherever the pointer is by
            // then, so the position is mapped from global coordinates into this view's.
            const int to = dropIndexAt(mapFromGlobal(mouse->globalPosition()).toPoint().y());
            m_editor->move(from, to);
            return true;
        }
        return type == QEvent::MouseMove && m_dragRow >= 0;
    }
    if (row >= 0 && m_editor) {
        // The press is only noted and still passed on below, so the row's own handling goes on.
        // The first and last rows never start a swipe.
        if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && m_editor->canRemove(row)) {
            m_swipeRow = row;
            m_pressAt = mouse->globalPosition();
        } else if (type == QEvent::MouseButtonRelease && m_swipeRow == row) {
            m_swipeRow = -1;
            const QPointF travel = mouse->globalPosition() - m_pressAt;
            // Either direction counts. On a row 300 wide the travel must exceed 120, so 130 across
            // and 20 down removes the row, while 130 across and 140 down does not.
            if (std::abs(travel.x()) > kSwipeShare * m_rows[row]->width() && std::abs(travel.x()) > std::abs(travel.y()))
                m_editor->remove(row);
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velumo
