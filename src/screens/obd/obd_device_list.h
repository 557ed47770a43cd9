#pragma once

#include "screens/obd/obd_device_selection_controller.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

namespace velumo {

/** The scan results as a list model: the row's title as its display text, the remote identifier
 *  under RemoteIdRole. Updates that only add devices at the end or rename them keep the rows. */
class ObdDeviceListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int RemoteIdRole = Qt::UserRole + 1;
    using QAbstractListModel::QAbstractListModel;

    void setRows(const QList<ObdDeviceRow> &rows);
    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<ObdDeviceRow> m_rows;
};

/** Draws a device row: the title, the remote identifier under it and the raised button
 *  "Verbinden" at its end; a click on the button emits connectRequested. Its sizes are set by the
 *  screen (setMetrics), which follows the scale factors. */
class ObdDeviceDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    struct Metrics {
        int rowHeight = 72;
        int padding = 16;
        int buttonHeight = 40;
        int buttonPadding = 24;
    };
    using QStyledItemDelegate::QStyledItemDelegate;

    void setMetrics(Metrics metrics);
    /** Where the button lies in a row's rectangle. */
    [[nodiscard]] QRect buttonRect(const QRect &rowRect) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

Q_SIGNALS:
    void connectRequested(const QString &remoteId);

private:
    Metrics m_metrics;
};

} // namespace velumo
