#include "screens/route/personal_route_tile.h"

#include "core/global_data.h"
#include "screens/route/personal_routes_controller.h"
#include "ui/app_colors.h"
#include "ui/app_text_styles.h"
#include "ui/icon_button.h"
#include "ui/icons.h"
#include "ui/separator_line.h"
#include "ui/ui_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QHash>
#include <QPainter>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

constexpr int kButtonIcon = 30;
constexpr int kPointIcon = 20;

QLabel *plainLabel(const QString &text, const TextStyle &style)
{
    auto *label = new QLabel(text);
    // Shared routes come from other users: their texts are never read as markup.
    label->setTextFormat(Qt::PlainText);
    style.applyTo(label);
    return label;
}

/** A point row: the white list icon, the name, and the address below it when there is one. */
class RoutePointRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        const QRect row = option.rect.adjusted(2, 2, -2, -2);
        const int icon = int(std::lround(kPointIcon * scaleIcon()));
        if (const std::optional<Icon> glyph = iconFromRef(index.data(RoutePointRowsModel::iconRole).value<IconRef>()))
            paintIcon(*painter, QRectF(row.left(), row.top(), icon, icon), *glyph, AppColors::white);
        const QRect text = row.adjusted(icon + 8, 0, 0, 0);
        const QFontMetrics metrics(option.font);
        painter->setPen(AppColors::white);
        painter->setFont(option.font);
        painter->drawStaticText(text.topLeft(),
                                elided(index.data(Qt::DisplayRole).toString(), option.font, text.width()));
        const QString address = index.data(RoutePointRowsModel::addressRole).toString();
        if (!address.isEmpty()) {
            QFont small = option.font;
            // The application's fonts are sized in pixels; such a font has no point size to scale.
            if (small.pixelSize() > 0)
                small.setPixelSize(std::max(1, int(std::lround(small.pixelSize() * 0.85))));
            else
                small.setPointSizeF(small.pointSizeF() * 0.85);
            painter->setFont(small);
            painter->setPen(QColor(255, 255, 255, 200));
            painter->drawStaticText(QPoint(text.left(), text.top() + metrics.height()),
                                    elided(address, small, text.width()));
        }
        painter->restore();
    }

    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QFontMetrics metrics(option.font);
        const int icon = int(std::lround(kPointIcon * scaleIcon()));
        int height = metrics.height();
        if (!index.data(RoutePointRowsModel::addressRole).toString().isEmpty())
            height += int(metrics.height() * 0.85) + 2;
        return {100, std::max(icon, height) + 6};
    }

private:
    /** `text` cut to `width` in `font`, laid out once: eliding and shaping a text are most of a row's
     *  paint, and the rows repaint on every step of a scroll. */
    const QStaticText &elided(const QString &text, const QFont &font, int width) const
    {
        QString key = text;
        key += QChar(0);
        key += QString::number(width);
        key += QChar(0);
        key += font.key();
        auto found = m_texts.find(key);
        if (found == m_texts.end()) {
            if (m_texts.size() > 2000) // a long scroll through many points: start again
                m_texts.clear();
            QStaticText cut(QFontMetrics(font).elidedText(text, Qt::ElideRight, width));
            cut.setTextFormat(Qt::PlainText);
            cut.prepare(QTransform(), font);
            found = m_texts.insert(key, cut);
        }
        return *found;
    }

    mutable QHash<QString, QStaticText> m_texts;
};

/** The points' list. Its rows are measured (all of them, as their heights differ) when it lays
 *  itself out; a change of the icon size only asks for that, so a tile being built is measured once,
 *  at the size it is shown. */
class RoutePointListView : public QListView {
public:
    using QListView::QListView;
    using QAbstractItemView::scheduleDelayedItemsLayout;
};

} // namespace

RoutePointRowsModel::RoutePointRowsModel(std::shared_ptr<RouteData> route, QObject *parent)
    : QAbstractListModel(parent), m_route(std::move(route))
{
}

int RoutePointRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_route ? 0 : int(m_route->routePoints.size());
}

QVariant RoutePointRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const RoutePoint &point = m_route->routePoints[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return point.routePointName;
    case addressRole:
        return point.routePointFormattedAddress;
    case iconRole:
        return QVariant::fromValue(point.routePointIcon);
    default:
        return {};
    }
}

PersonalRouteTile::PersonalRouteTile(std::shared_ptr<RouteData> route, QWidget *parent)
    : RoundedCard(QColor::fromRgba(route->routeCardColor.argb), parent), m_route(std::move(route))
{
    setObjectName(u"personalRouteTile"_s);
    const LanguageTexts &texts = globalData().languageTexts;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 11, 12); // the card's inner margin beside its shadow
    column->setSpacing(4);

    m_name = plainLabel(m_route->routeName, AppTextStyles::title());
    m_name->setObjectName(u"routeName"_s);
    column->addWidget(m_name);
    column->addSpacing(6);
    m_description = plainLabel(m_route->routeDescription, AppTextStyles::body());
    m_description->setObjectName(u"routeDescription"_s);
    column->addWidget(m_description);
    column->addWidget(separatorLine(AppColors::white, 1));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    const auto addButton = [&](Icon icon, const char *name) {
        auto *button = new IconButton(icon, kButtonIcon);
        button->setObjectName(QString::fromLatin1(name));
        button->setColor(AppColors::white);
        buttons->addWidget(button);
        return button;
    };
    m_navigate = addButton(Icon::navigationVariantOutline, "navigateButton");
    m_calculate = addButton(Icon::mapClock, "calculateButton");
    m_properties = addButton(Icon::routeOptions, "propertiesButton");
    m_information = addButton(Icon::informationBoxOutline, "informationButton");
    m_share = addButton(Icon::shareVariant, "shareButton");
    buttons->addStretch();
    column->addLayout(buttons);
    column->addSpacing(10);

    column->addWidget(plainLabel(texts.lastTrip, AppTextStyles::bodyBold()));
    column->addWidget(separatorLine(AppColors::amber, 2));
    m_lastTrip = plainLabel(lastTripText(*m_route, texts.neverDriven), AppTextStyles::body());
    m_lastTrip->setObjectName(u"lastTrip"_s);
    column->addWidget(m_lastTrip);
    column->addSpacing(10);

    column->addWidget(plainLabel(texts.routingPoints, AppTextStyles::bodyBold()));
    column->addWidget(separatorLine(AppColors::amber, 2));
    auto *points = new RoutePointListView;
    m_points = points;
    m_points->setObjectName(u"routePointList"_s);
    m_points->setModel(new RoutePointRowsModel(m_route, m_points));
    m_points->setItemDelegate(new RoutePointRowDelegate(m_points));
    m_points->setFrameShape(QFrame::NoFrame);
    m_points->setSelectionMode(QAbstractItemView::NoSelection);
    m_points->setFocusPolicy(Qt::NoFocus);
    m_points->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_points->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Transparent through the palette: a style sheet of its own would polish every tile's list
    // separately, which cost more than building the tile.
    QPalette transparent = m_points->palette();
    transparent.setColor(QPalette::Base, Qt::transparent);
    m_points->setPalette(transparent);
    m_points->setAutoFillBackground(false);
    m_points->viewport()->setAutoFillBackground(false);
    column->addWidget(m_points, 1);

    const QString id = m_route->id;
    connect(m_navigate, &IconButton::clicked, this, [this, id] { Q_EMIT navigateRequested(id); });
    connect(m_calculate, &IconButton::clicked, this, [this, id] { Q_EMIT calculateRequested(id); });
    connect(m_properties, &IconButton::clicked, this, [this, id] { Q_EMIT propertiesRequested(id); });
    connect(m_information, &IconButton::clicked, this, [this, id] { Q_EMIT informationRequested(id); });
    connect(m_share, &IconButton::clicked, this, [this, id] { Q_EMIT shareRequested(id); });
    // The points are part of the card: a click on them opens the editor as a click beside them does.
    connect(m_points, &QListView::clicked, this, [this, id] { Q_EMIT editRequested(id); });
    followUiScale(this, [this] { applyScale(); });
}

void PersonalRouteTile::applyScale()
{
    const int icon = int(std::lround(kButtonIcon * scaleIcon()));
    for (IconButton *button : {m_navigate, m_calculate, m_properties, m_information, m_share})
        button->setGlyphSize(icon);
    static_cast<RoutePointListView *>(m_points)->scheduleDelayedItemsLayout();
}

void PersonalRouteTile::elideTexts()
{
    const int width = std::max(10, contentsRect().width() - 19);
    m_name->setText(m_name->fontMetrics().elidedText(m_route->routeName, Qt::ElideRight, width));
    m_description->setText(m_description->fontMetrics().elidedText(m_route->routeDescription, Qt::ElideRight, width));
}

void PersonalRouteTile::resizeEvent(QResizeEvent *event)
{
    RoundedCard::resizeEvent(event);
    elideTexts();
}

void PersonalRouteTile::mouseReleaseEvent(QMouseEvent *event)
{
    // A click that no button takes opens the editor.
    if (event->button() == Qt::LeftButton) {
        Q_EMIT editRequested(m_route->id);
        event->accept();
        return;
    }
    RoundedCard::mouseReleaseEvent(event);
}

} // namespace velumo
