#pragma once

#include "ui/app_dialog.h"

#include <QAbstractListModel>
#include <QImage>
#include <QList>
#include <QListView>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>

#include <qcoro/qcorotask.h>

#include <optional>

namespace velumo {

/** One entry of a choice list: a title line, the lines under it, and a picture before the title
 *  (none when null). The texts are shown as plain text: they may come from another user or a
 *  search service. */
struct ChoiceEntry {
    QString title;
    QStringList subtitleLines;
    QImage picture;
};

/** The entries of a choice list. Qt::DisplayRole is the title, Qt::DecorationRole the picture and
 *  `SubtitleLinesRole` the lines under it. */
class ChoiceListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { SubtitleLinesRole = Qt::UserRole + 1 };

    explicit ChoiceListModel(QList<ChoiceEntry> entries, QObject *parent = nullptr);
    [[nodiscard]] int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<ChoiceEntry> m_entries;
};

/** Paints an entry as a raised card with rounded corners: the picture and the title in the label
 *  style, the lines under it in the body style, wrapped to the card's width. Its sizes follow the
 *  scale factors (`applyScale`). */
class ChoiceCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ChoiceCardDelegate(QListView *view);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    /** Takes the sizes from the scale factors and asks the view to lay its entries out again. */
    void applyScale();
    /** The side of an entry's picture. */
    [[nodiscard]] int pictureSide() const { return m_pictureSide; }

private:
    [[nodiscard]] int textWidth() const;

    QListView *m_view;
    int m_margin = 10;
    int m_paddingX = 16;
    int m_paddingY = 12;
    int m_pictureSide = 20;
};

/** The scrolling list of cards of a choice dialog. A click on a card, or Enter on the current one,
 *  emits `chosen` with its row. */
class ChoiceList : public QListView {
    Q_OBJECT
public:
    ChoiceList(QList<ChoiceEntry> entries, QWidget *parent = nullptr);
    [[nodiscard]] ChoiceCardDelegate *cardDelegate() const { return m_delegate; }
    /** Where the card of `row` is, in the coordinates of the viewport (for tests and screenshots). */
    [[nodiscard]] QRect cardRect(int row) const;

Q_SIGNALS:
    void chosen(int row);

private:
    ChoiceCardDelegate *m_delegate;
};

/** The frame the choice dialogs share: the title, a box 600 wide and 500 high with the scrolling
 *  list (an inner margin of 8), and no action of its own (each dialog adds its close button). A
 *  chosen card ends the dialog with its row as an int. */
class ChoiceDialog : public AppDialog {
    Q_OBJECT
public:
    ChoiceDialog(const QString &title, QList<ChoiceEntry> entries, QWidget *parent = nullptr);
    [[nodiscard]] ChoiceList *list() const { return m_list; }

private:
    ChoiceList *m_list;
};

/** The content size of the choice dialogs. */
inline constexpr QSize kChoiceBoxSize{600, 500};

/** Shows a choice dialog with the close button, which ends it without a choice; completes with the
 *  chosen row, or nothing when the dialog was closed, dismissed with Escape or by a click beside it. */
QCoro::Task<std::optional<int>> showChoiceDialog(QWidget *context, ChoiceDialog *dialog);

/** Shows a choice dialog built over `records` (one card per record, in their order) and completes
 *  with the very record of the chosen card, or nothing. */
template <typename T>
QCoro::Task<std::optional<T>> chooseRecord(QWidget *context, ChoiceDialog *dialog, QList<T> records)
{
    const std::optional<int> row = co_await showChoiceDialog(context, dialog);
    if (!row || *row < 0 || *row >= records.size())
        co_return std::nullopt;
    co_return std::optional<T>(records.at(*row));
}

} // namespace velumo
