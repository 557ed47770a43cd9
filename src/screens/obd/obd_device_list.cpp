/*
 * Supplies an item view with the found devices and paints each as a row with a connect button that
 * is only drawn, not a widget. The model compares a new list with the one it holds and reports
 * single changes and additions where it can, a reset otherwise. The delegate reads title and id
 * from the model by role. `buttonRect` gives the geometry for both painting and the click test, so
 * the two cannot drift apart; a left click inside it ends in `connectRequested` with the device's
 * id.
 */
#include "screens/obd/obd_device_list.h"

#include "ui/app_colors.h"
#include "ui/app_text_styles.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace velumo {

namespace {
const QColor kButtonFill = QColor::fromRgb(0xF3, 0xED, 0xF7);
// The alpha comes first in this form: 0xB3 is 179 of 255, white at about 70 percent.
const QColor kSubtitleColor = QColor::fromRgba(0xB3FFFFFF);
} // namespace

void ObdDeviceListModel::setRows(const QList<ObdDeviceRow> &rows)
{
    // Only the ids are compared, so a changed name does not count as another device. From A, B to
    // A, B, C the start is the same; B, A or A alone leads to a reset. The size is tested first
    // because `std::equal` reads as many new rows as there are old ones.
    const bool sameStart =
        rows.size() >= m_rows.size() && std::equal(m_rows.begin(), m_rows.end(), rows.begin(),
                                                   [](const ObdDeviceRow &a, const ObdDeviceRow &b) {
                                                       return a.remoteId == b.remoteId;
                                                   });
    if (!sameStart) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return;
    }
    // A scan adds devices at the end and renames those whose name arrives late: keep the rows (and
    // the view's hover and focus) and change only what changed.
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i] != rows[i]) {
            m_rows[i] = rows[i];
            Q_EMIT dataChanged(index(int(i)), index(int(i)));
        }
    }
    if (rows.size() > m_rows.size()) {
        // The range is inclusive and must be announced before the rows change: going from 2 rows
        // to 5 inserts 2 to 4.
        beginInsertRows({}, int(m_rows.size()), int(rows.size() - 1));
        m_rows.append(rows.mid(m_rows.size()));
        endInsertRows();
    }
}

int ObdDeviceListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ObdDeviceListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ObdDeviceRow &row = m_rows[index.row()];
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return row.title;
    if (role == RemoteIdRole)
        return row.remoteId;
    return {};
}

// Only stores the sizes. A view already laid out is not told and keeps its row heights until it
// asks for `sizeHint` again.
void ObdDeviceDelegate::setMetrics(Metrics metrics)
{
    m_metrics = metrics;
}

QRect ObdDeviceDelegate::buttonRect(const QRect &rowRect) const
{
    const QFontMetrics metrics(AppTextStyles::bodyBlack().font());
    const int width = metrics.horizontalAdvance(ObdSelectionTexts::connect) + 2 * m_metrics.buttonPadding;
    const int height = std::min(m_metrics.buttonHeight, rowRect.height());
    // `right()` is the last pixel inside the row, hence the + 1. For a row from 0 to 399, a
    // padding of 16 and a width of 100 the button starts at 284 and ends at 383, leaving 16 pixels
    // free.
    return {rowRect.right() - m_metrics.padding - width + 1, rowRect.top() + (rowRect.height() - height) / 2, width,
            height};
}

void ObdDeviceDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    if (option.state.testFlag(QStyle::State_MouseOver) || option.state.testFlag(QStyle::State_HasFocus))
        painter->fillRect(row, QColor::fromRgba(0x14FFFFFF));

    // The texts come from the radio: drawn as plain text, elided before the button.
    const QRect button = buttonRect(row);
    // One padding before the texts and one between them and the button: with the button at 284 and
    // a padding of 16 they start at 16 and are 252 wide.
    const QRect texts(row.left() + m_metrics.padding, row.top(), button.left() - m_metrics.padding - row.left() -
                                                                     m_metrics.padding,
                      row.height());
    const QFont titleFont = AppTextStyles::bodyBold().font();
    const QFont subtitleFont = AppTextStyles::body().font();
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    // Both lines are centred in the row as one block, not each for itself.
    const int block = titleMetrics.height() + subtitleMetrics.height();
    const int top = texts.top() + (texts.height() - block) / 2;
    painter->setFont(titleFont);
    painter->setPen(AppColors::white);
    painter->drawText(QRect(texts.left(), top, texts.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, texts.width()));
    painter->setFont(subtitleFont);
    painter->setPen(kSubtitleColor);
    painter->drawText(
        QRect(texts.left(), top + titleMetrics.height(), texts.width(), subtitleMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        subtitleMetrics.elidedText(index.data(ObdDeviceListModel::RemoteIdRole).toString(), Qt::ElideRight,
                                   texts.width()));

    // The raised button, lighter under the pointer.
    QPainterPath pill;
    pill.addRoundedRect(QRectF(button), button.height() / 2.0, button.height() / 2.0);
    bool hovered = false;
    // The mouse-over state holds for the whole row, so the button needs the position of the
    // pointer itself, mapped to the viewport in whose coordinates the row lies. Without an item
    // view the button is drawn as not hovered.
    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
        view != nullptr && option.state.testFlag(QStyle::State_MouseOver))
        hovered = button.contains(view->viewport()->mapFromGlobal(QCursor::pos()));
    painter->fillPath(pill, hovered ? AppColors::white : kButtonFill);
    painter->setFont(AppTextStyles::bodyBlack().font());
    painter->setPen(AppColors::black);
    painter->drawText(button, Qt::AlignCenter, ObdSelectionTexts::connect);
    painter->restore();
}

QSize ObdDeviceDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), m_metrics.rowHeight};
}

bool ObdDeviceDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    switch (event->type()) {
    case QEvent::MouseMove:
        // The button's hover look changes within the row, where the view repaints nothing itself.
        if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
            view->viewport()->update(option.rect);
        break;
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The test uses the rectangle the button was painted in. True marks the event as handled;
        // a release elsewhere in the row goes on to the base class.
        if (mouse->button() == Qt::LeftButton && buttonRect(option.rect).contains(mouse->position().toPoint())) {
            Q_EMIT connectRequested(index.data(ObdDeviceListModel::RemoteIdRole).toString());
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace velumo
