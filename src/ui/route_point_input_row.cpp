/*
 * Assembles the row for one route point: a painted card with the text field and two buttons, and
 * an optional extra widget beside it. The options are used up during construction, and afterwards
 * the row only passes its children's signals on. It does not act on a press itself, so whoever
 * listens must look up the location or clear the point.
 */
#include "ui/route_point_input_row.h"

#include "ui/app_colors.h"
#include "ui/app_text_field.h"
#include "ui/icon_button.h"

#include <QHBoxLayout>
#include <QPainter>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {
constexpr int kButtonSide = 30;
constexpr int kButtonIcon = 20;

/** The rounded card behind the field and its buttons. */
class RowCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::cardBackground);
        // Only the rounded shape is painted, so the parent shows through at the corners.
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

IconButton *makeRowButton(Icon icon, QWidget *parent)
{
    auto *button = new IconButton(icon, kButtonIcon, parent);
    // The padding fills what the icon leaves free: (30 - 20) / 2 = 5 on each side. Keep the
    // difference even, or the integer division loses a pixel.
    button->setPadding((kButtonSide - kButtonIcon) / 2);
    button->setFixedSize(kButtonSide, kButtonSide);
    return button;
}
} // namespace

RoutePointInputRow::RoutePointInputRow(RoutePointInputRowOptions options, QWidget *parent) : QWidget(parent)
{
    auto *card = new RowCard(this);
    AppTextFieldOptions fieldOptions;
    fieldOptions.label = options.label;
    fieldOptions.controller = options.controller;
    fieldOptions.labelStyle = options.labelStyle;
    fieldOptions.floatingLabelStyle = AppTextStyles::small();
    fieldOptions.icon = options.icon;
    fieldOptions.showIcon = true;
    fieldOptions.iconColor = options.iconColor;
    fieldOptions.tooltip = options.tooltip;
    m_field = new AppTextField(std::move(fieldOptions), card);
    // The flag changes the icon alone; either kind of button emits locationPressed.
    m_location = makeRowButton(options.isCurrentLocationButton ? Icon::crosshairsGps : Icon::evStation, card);
    m_location->setObjectName(u"locationButton"_s);
    m_clear = makeRowButton(Icon::clearPoint, card);
    m_clear->setObjectName(u"clearButton"_s);

    auto *cardLayout = new QHBoxLayout(card);
    cardLayout->setContentsMargins(8, 3, 6, 3);
    cardLayout->setSpacing(3);
    // The field has the only stretch in the card, so it takes the spare width and the buttons keep
    // their fixed size.
    cardLayout->addWidget(m_field, 1);
    cardLayout->addWidget(m_location, 0, Qt::AlignVCenter);
    cardLayout->addWidget(m_clear, 0, Qt::AlignVCenter);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(card, 1);
    if (options.trailing != nullptr)
        layout->addWidget(options.trailing, 0, Qt::AlignVCenter);

    connect(m_location, &IconButton::clicked, this, &RoutePointInputRow::locationPressed);
    connect(m_clear, &IconButton::clicked, this, &RoutePointInputRow::clearRequested);
    // Shares the clear button's signal, so listeners cannot tell a double tap from a press.
    connect(m_field, &AppTextField::doubleTapped, this, &RoutePointInputRow::clearRequested);
    connect(m_field, &AppTextField::submitted, this, &RoutePointInputRow::submitted);
}

} // namespace velumo
