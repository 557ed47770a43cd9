/*
 * Shows entries as a scrolling list of cards inside a dialog and reports the row of the chosen
 * one. The model serves the entries by role, the delegate measures and paints them, and the list
 * turns a click or an activation into its chosen signal, with which the dialog finishes. The row
 * then travels back as the awaited answer. Measuring and painting repeat the same arithmetic, so a
 * change to one has to be made in the other as well.
 */
#include "screens/shared/choice_dialog.h"

#include "ui/app_colors.h"
#include "ui/app_text_styles.h"
#include "ui/ui_scale.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

constexpr int kRadius = 10;
constexpr int kElevation = 5;
// Both gaps are used unscaled, by sizeHint and paint alike, while the margins, the paddings and
// the picture side follow the scale factors.
constexpr int kTitleGap = 4;
constexpr int kPictureGap = 8;
constexpr int kListPadding = 8;

// Rounds to the nearest pixel but never below 1, so a small factor cannot make a size vanish: 10
// at 1.25 gives 12.5 and so 13, and 10 at 0.04 gives 0.4, rounds to 0 and is raised to 1.
int scaled(double size, double factor)
{
    return std::max(1, static_cast<int>(std::lround(size * factor)));
}

/** The height of `text` wrapped into `width` in `font`; one line's height for the empty text. */
int wrappedHeight(const QFont &font, const QString &text, int width)
{
    const QFontMetrics metrics(font);
    if (text.isEmpty())
        return metrics.height();
    // The rectangle is made far taller than a text needs, so only the width limits the wrapping. A
    // width of zero or less, as in a very narrow view, is raised to 1.
    return metrics.boundingRect(QRect(0, 0, std::max(1, width), 1 << 20), Qt::TextWordWrap, text).height();
}

} // namespace

ChoiceListModel::ChoiceListModel(QList<ChoiceEntry> entries, QObject *parent)
    : QAbstractListModel(parent), m_entries(std::move(entries))
{
}

int ChoiceListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invalid root index has children.
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

QVariant ChoiceListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const ChoiceEntry &entry = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return entry.title;
    case Qt::DecorationRole:
        // A null picture is given as an invalid variant, because sizeHint and paint test isValid
        // to decide whether to reserve room for it.
        return entry.picture.isNull() ? QVariant() : QVariant(entry.picture);
    case SubtitleLinesRole:
        return entry.subtitleLines;
    case Qt::AccessibleTextRole:
        return (QStringList{entry.title} + entry.subtitleLines).join(u'\n');
    default:
        return {};
    }
}

ChoiceCardDelegate::ChoiceCardDelegate(QListView *view) : QStyledItemDelegate(view), m_view(view) {}

void ChoiceCardDelegate::applyScale()
{
    m_margin = scaled(10, scaleSizedBoxWidth());
    m_paddingX = scaled(16, scaleSizedBoxWidth());
    m_paddingY = scaled(12, scaleSizedBoxHeight());
    m_pictureSide = scaled(20, scaleIcon());
    // The view lays its entries out again with the new sizes.
    Q_EMIT sizeHintChanged(QModelIndex());
}

// The width inside the card's padding: a viewport of 584 with the unscaled sizes leaves 584 - 20 -
// 32 = 532.
int ChoiceCardDelegate::textWidth() const
{
    return m_view->viewport()->width() - 2 * m_margin - 2 * m_paddingX;
}

// Adds up what paint will draw: the title beside the picture, the gap, the wrapped lines, then
// padding and margin on both sides. With the unscaled sizes, a picture, a title lower than 20 and
// no lines, that is 20 + 24 + 20 = 64. The height depends on the viewport's width, so it has to be
// asked for again after a resize.
QSize ChoiceCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const bool hasPicture = index.data(Qt::DecorationRole).isValid();
    const int titleWidth = textWidth() - (hasPicture ? m_pictureSide + kPictureGap : 0);
    int height = wrappedHeight(AppTextStyles::label().font(), index.data(Qt::DisplayRole).toString(), titleWidth);
    if (hasPicture)
        height = std::max(height, m_pictureSide);
    const QStringList lines = index.data(ChoiceListModel::SubtitleLinesRole).toStringList();
    if (!lines.isEmpty())
        height += kTitleGap;
    for (const QString &line : lines)
        height += wrappedHeight(AppTextStyles::body().font(), line, textWidth());
    return {m_view->viewport()->width(), height + 2 * m_paddingY + 2 * m_margin};
}

void ChoiceCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(option.rect).adjusted(m_margin, m_margin, -m_margin, -m_margin);

    // A raised card casts a soft shadow below it.
    painter->setPen(Qt::NoPen);
    // Five faint layers overlap, so the shadow is darkest near the card and fades outwards. The
    // last one reaches 2.5 to the sides and 5 below, which stays inside the unscaled margin of 10.
    // They are painted before the card, which covers their middle.
    for (int i = 1; i <= kElevation; ++i) {
        QPainterPath shadow;
        shadow.addRoundedRect(card.adjusted(-i / 2.0, i / 2.0, i / 2.0, i), kRadius + i / 2.0, kRadius + i / 2.0);
        painter->fillPath(shadow, QColor(0, 0, 0, 18));
    }
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    painter->setBrush(hovered ? AppColors::cardBackground.lighter(125) : AppColors::cardBackground);
    // The keyboard focus shows as an amber edge, apart from the mouse's hover.
    const bool focused = option.state.testFlag(QStyle::State_HasFocus) && m_view->hasFocus();
    painter->setPen(focused ? QPen(AppColors::amber, 2) : Qt::NoPen);
    painter->drawRoundedRect(card, kRadius, kRadius);

    const QRect content = card.toAlignedRect().adjusted(m_paddingX, m_paddingY, -m_paddingX, -m_paddingY);
    int left = content.left();
    const QVariant picture = index.data(Qt::DecorationRole);
    if (picture.isValid()) {
        const QImage image = qvariant_cast<QImage>(picture).scaledToHeight(m_pictureSide, Qt::SmoothTransformation);
        // A wide picture is cropped on the right instead of squeezed: 60 x 40 is scaled to 30 x
        // 20, and its left 20 columns are drawn. The title therefore starts at the same place
        // whatever the picture's proportions.
        const QRect box(left, content.top(), std::min(image.width(), m_pictureSide), m_pictureSide);
        painter->drawImage(box, image, QRect(QPoint(0, 0), box.size()));
        left += m_pictureSide + kPictureGap;
    }

    const TextStyle &titleStyle = AppTextStyles::label();
    painter->setFont(titleStyle.font());
    painter->setPen(titleStyle.color);
    const QString title = index.data(Qt::DisplayRole).toString();
    // At least the picture's height, as in sizeHint, so that a single title line is centred beside
    // the picture. The + 1 is needed because QRect's right() is the last column inside the
    // rectangle.
    const int titleHeight = std::max(picture.isValid() ? m_pictureSide : 0,
                                     wrappedHeight(titleStyle.font(), title, content.right() - left + 1));
    painter->drawText(QRect(left, content.top(), content.right() - left + 1, titleHeight),
                      Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, title);

    const TextStyle &lineStyle = AppTextStyles::body();
    painter->setFont(lineStyle.font());
    painter->setPen(lineStyle.color);
    int top = content.top() + titleHeight + kTitleGap;
    const QStringList lines = index.data(ChoiceListModel::SubtitleLinesRole).toStringList();
    for (const QString &line : lines) {
        const int height = wrappedHeight(lineStyle.font(), line, content.width());
        painter->drawText(QRect(content.left(), top, content.width(), height),
                          Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, line);
        top += height;
    }
    painter->restore();
}

ChoiceList::ChoiceList(QList<ChoiceEntry> entries, QWidget *parent)
    : QListView(parent), m_delegate(new ChoiceCardDelegate(this))
{
    setObjectName(u"choiceList"_s);
    setModel(new ChoiceListModel(std::move(entries), this));
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lays the cards out again when the view is resized, as their wrapping and height depend on
    // its width.
    setResizeMode(QListView::Adjust);
    setFrameShape(QFrame::NoFrame);
    // Together with the viewport's hover attribute this keeps the mouse-over state current, which
    // paint uses to lighten the card.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(u"QListView { background: transparent; }"_s);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(20);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) { Q_EMIT chosen(index.row()); });
    // Enter on the current card (and a double click, where the style activates on it).
    connect(this, &QAbstractItemView::activated, this,
            [this](const QModelIndex &index) { Q_EMIT chosen(index.row()); });
    followUiScale(this, [this] { m_delegate->applyScale(); });
}

// The whole entry including the margin around the painted card; empty for a row that does not
// exist.
QRect ChoiceList::cardRect(int row) const
{
    return visualRect(model()->index(row, 0));
}

ChoiceDialog::ChoiceDialog(const QString &title, QList<ChoiceEntry> entries, QWidget *parent)
    : AppDialog(title, new QWidget, kChoiceBoxSize, parent), m_list(new ChoiceList(std::move(entries)))
{
    QWidget *box = content();
    box->setObjectName(u"choiceBox"_s);
    // The list was made without a parent; adding it to this layout makes the box its owner.
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(m_list);
    followUiScale(box, [layout] {
        // The sides follow the width factor and the top and bottom the height factor: at 1.5 and
        // 1.25 the margins are 12 and 10.
        const int side = scaled(kListPadding, scaleSizedBoxWidth());
        const int topBottom = scaled(kListPadding, scaleSizedBoxHeight());
        layout->setContentsMargins(side, topBottom, side, topBottom);
    });
    connect(m_list, &ChoiceList::chosen, this, [this](int row) { finish(row); });
}

QCoro::Task<std::optional<int>> showChoiceDialog(QWidget *context, ChoiceDialog *dialog)
{
    // Added here and not in the constructor, so that a dialog whose close button needs an answer
    // of its own can be shown without this one.
    dialog->addCloseButton();
    const std::optional<QVariant> answer = co_await showAppDialog(context, dialog);
    if (!answer)
        co_return std::nullopt;
    co_return answer->toInt();
}

} // namespace velumo
