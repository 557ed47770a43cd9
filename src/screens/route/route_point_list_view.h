#pragma once

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace velumo {

class IconView;
class RoutePointInputRow;
class RoutePointListEditor;
class RoutePointSearch;

/** The rows of a route editor's points, built again whenever the points change: per point its
 *  label, its field (Enter searches the text), its type button and a drag handle at the end. Dragging
 *  a handle moves the point to where it is dropped; swiping a middle row sideways removes its point
 *  (the first and last rows do not move aside). */
class RoutePointListView : public QWidget {
    Q_OBJECT
public:
    /** `tooltips`: each field shows its point's address as its tooltip. */
    RoutePointListView(RoutePointListEditor *editor, RoutePointSearch *search, bool tooltips,
                       QWidget *parent = nullptr);

    [[nodiscard]] const QList<RoutePointInputRow *> &rows() const { return m_rows; }
    [[nodiscard]] QWidget *dragHandle(int row) const { return m_handles.value(row); }
    /** The drop position for a drag released at `y` (in this widget): the number of rows whose middle
     *  lies above it, the dragged row included. */
    [[nodiscard]] int dropIndexAt(int y) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void applyScale();

    QPointer<RoutePointListEditor> m_editor;
    QPointer<RoutePointSearch> m_search;
    bool m_tooltips;
    QVBoxLayout *m_column;
    QList<RoutePointInputRow *> m_rows;
    QList<QWidget *> m_handles;
    int m_dragRow = -1;   ///< the row whose handle is held
    int m_swipeRow = -1;  ///< the row being swiped
    QPointF m_pressAt;    ///< where the swipe started, global
};

} // namespace velumo
