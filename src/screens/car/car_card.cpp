/*
 * Builds the card of one car as a widget tree and turns clicks on it into calls on the list
 * controller. The constructor runs build() once and then registers applyScale(), which needs the
 * picture and the name label that build() creates. Clicks are split by who takes the press: the
 * chart link and the two buttons handle their own, while the texts, the picture and the mark let
 * theirs through, so that these count as a tap on the card. The figures and the active state are
 * read once during the build, so a later change of the record needs a new card to be seen.
 */
#include "screens/car/car_card.h"

#include "core/car_lookups.h"
#include "core/global_data.h"
#include "platform/async.h"
#include "screens/car/car_list_controller.h"
#include "screens/car/car_widgets.h"
#include "ui/app_colors.h"
#include "ui/picture_image.h"
#include "ui/app_text_styles.h"
#include "ui/icon_button.h"
#include "ui/list_tab_parts.h"
#include "ui/ui_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

/** A row that opens something when clicked: an icon and a text. */
class LinkRow : public QWidget {
public:
    LinkRow(Icon icon, const QString &text, std::function<void()> onClick) : m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 4, 0, 4);
        row->setSpacing(10);
        row->addWidget(new IconView(icon, 24, AppColors::white));
        auto *label = new QLabel(text);
        // Without a fixed format QLabel would guess it from the text and could read tags in it as
        // markup.
        label->setTextFormat(Qt::PlainText);
        AppTextStyles::bodyAmber().applyTo(label);
        row->addWidget(label, 1);
    }

protected:
    // Accepting the press makes this row the receiver of the release and keeps the press from the
    // card behind it, which would open the editor as well.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        // The release arrives here even when the pointer has left the row, so dragging off before
        // letting go cancels the click. An empty callback is skipped, as calling it would throw.
        if (rect().contains(event->position().toPoint()) && m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

// Makes a label that lets clicks fall through to the card. It has no parent yet; the layout it is
// put into gives it one.
QLabel *plainLabel(const QString &text, const TextStyle &style)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText); // a shared car carries another user's texts
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    style.applyTo(label);
    return label;
}

} // namespace

// The base is initialised before the members, so the colour is read while the pointer still holds
// the car, and only then is it moved into m_car. The car must not be null, and the list controller
// must outlive the card, which keeps only a reference to it.
CarCard::CarCard(std::shared_ptr<CarData> car, CarListController &list, QWidget *parent)
    : RoundedCard(QColor::fromRgba(car->carColor.argb), parent), m_car(std::move(car)), m_list(list)
{
    setObjectName(u"carCard"_s);
    setCursor(Qt::PointingHandCursor);
    build();
    followUiScale(this, [this] { applyScale(); });
}

void CarCard::build()
{
    const LanguageTexts &texts = globalData().languageTexts;
    const CarData &car = *m_car;
    // The mark and the toggle both start from this one value, so they agree when the card appears.
    const bool active = isActiveCar(car.id);

    QVBoxLayout *column = addScrollingColumn(this);
    column->setSpacing(6);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    m_picture = new PictureTile(60);
    m_picture->setColor(QColor::fromRgba(car.carColor.argb));
    m_picture->setImage(pictureImage(car.carImage));
    m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    header->addWidget(m_picture);
    m_mark = new FilledCheckBox(QString());
    m_mark->setObjectName(u"activeMark"_s);
    m_mark->setChecked(active);
    m_mark->setFillColors(AppColors::amber, QColor::fromRgba(car.carColor.argb));
    m_mark->setAttribute(Qt::WA_TransparentForMouseEvents); // shows, cannot be changed here
    m_mark->setFocusPolicy(Qt::NoFocus);
    header->addWidget(m_mark);
    m_name = plainLabel(car.name, AppTextStyles::bodyBold());
    m_name->setObjectName(u"carName"_s);
    header->addWidget(m_name);
    header->addStretch(1);
    column->addLayout(header);

    // Each handler keeps its own share of the same record, not a copy of the car, so the
    // controller is handed exactly the object the card shows.
    const std::shared_ptr<CarData> shown = m_car;
    m_chartLink =
        new LinkRow(Icon::chartLine, texts.consumptionChart, [this, shown] { m_list.openConsumption(shown); });
    m_chartLink->setObjectName(u"chartLink"_s);
    column->addWidget(m_chartLink);

    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(u"color: rgba(255, 255, 255, 120);"_s);
    column->addWidget(divider);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_toggle = new ToggleIconButton(active, Icon::activeCar, Icon::inactiveCar, AppColors::amber, AppColors::white, 30);
    m_toggle->setObjectName(u"activeToggle"_s);
    connect(m_toggle, &QAbstractButton::clicked, this, [this, shown] { m_list.toggleActive(shown); });
    m_share = new IconButton(Icon::shareVariant, 30);
    m_share->setObjectName(u"shareButton"_s);
    // Sharing is a coroutine and a click handler cannot await it, so its task is handed on and the
    // click returns.
    connect(m_share, &QAbstractButton::clicked, this, [this, shown] { fireAndForget(m_list.shareCar(shown)); });
    buttons->addWidget(m_toggle);
    buttons->addWidget(m_share);
    buttons->addStretch(1);
    column->addLayout(buttons);

    // Appends one row at the end of the column, so the order of the calls below is the order on
    // screen and also the order in m_rows. Headings go in like any other row, just without an
    // icon.
    const auto addRow = [this, column](std::optional<Icon> icon, const QString &text, const TextStyle &style) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        if (icon) {
            auto *view = new IconView(*icon, 20, AppColors::white);
            view->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(view);
        }
        QLabel *label = plainLabel(text, style);
        m_rows.append(label);
        row->addWidget(label, 1);
        column->addLayout(row);
    };
    const CarCardTexts figures = carCardTexts(car);
    addRow(std::nullopt, texts.carModel, AppTextStyles::subtitle());
    addRow(std::nullopt, car.make, AppTextStyles::body());
    addRow(std::nullopt, car.description, AppTextStyles::body());
    // An empty plate or chassis number drops its whole row, icon included, so positions in m_rows
    // shift: the mileage is at index 5 with both numbers and at index 3 with neither.
    if (!car.plateNumber.isEmpty())
        addRow(Icon::cardTextOutline, car.plateNumber, AppTextStyles::body());
    if (!car.chassisNumber.isEmpty())
        addRow(Icon::fingerprint, car.chassisNumber, AppTextStyles::body());
    addRow(Icon::carCruiseControl, figures.mileage, AppTextStyles::body());
    addRow(Icon::battery, figures.stateOfCharge, AppTextStyles::body());
    addRow(std::nullopt, texts.currentConfiguration, AppTextStyles::subtitle());
    addRow(Icon::tire, tyreTypeText(car.carConsumptionTyreType), AppTextStyles::body());
    addRow(Icon::carSelect, roofTypeText(car.carConsumptionRoofType), AppTextStyles::body());
    addRow(Icon::truckTrailer, trailerTypeText(car.carConsumptionTrailerType), AppTextStyles::body());
    addRow(std::nullopt, texts.consumptions, AppTextStyles::subtitle());
    addRow(Icon::gaugeHigh, figures.maximumSpeed, AppTextStyles::body());
    addRow(Icon::carBattery, figures.batterySize, AppTextStyles::body());
    addRow(Icon::weightKilogram, figures.totalWeight, AppTextStyles::body());
    addRow(Icon::passengerWeight, figures.passengerWeight, AppTextStyles::body());
    addRow(Icon::recuperation, figures.recuperationFactor, AppTextStyles::body());
    addRow(Icon::chargingStations, figures.chargingTime, AppTextStyles::body());
    column->addStretch(1);
}

// Sizes the picture and the name for the current scale; a font scale of 1.2 makes the name 180
// pixels wide.
void CarCard::applyScale()
{
    m_picture->setSide(int(std::lround(60 * scaleIcon())));
    const int nameWidth = int(std::lround(150 * scaleFont()));
    m_name->setFixedWidth(nameWidth);
    // Shortened from the record's name, not from the label's own text, which may already be cut
    // and could not grow back at a larger scale.
    m_name->setText(m_name->fontMetrics().elidedText(m_car->name, Qt::ElideRight, nameWidth));
}

// Includes the headings but not the car's name, which sits in the header and is not in m_rows.
QStringList CarCard::rowTexts() const
{
    QStringList texts;
    for (const QLabel *row : m_rows)
        texts.append(row->text());
    return texts;
}

void CarCard::mousePressEvent(QMouseEvent *event)
{
    // Taken here so that the release comes here too: a tap beside the buttons opens the editor.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void CarCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the card opens nothing, as with the chart link.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_list.openCar(m_car);
    RoundedCard::mouseReleaseEvent(event);
}

} // namespace velumo
