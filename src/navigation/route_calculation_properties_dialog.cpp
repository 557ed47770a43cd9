/*
 * Builds the route-calculation dialog as a column of cards and keeps it in step with
 * `RouteCalculationProperties`. Data runs in a circle: a box or field calls a setter of the
 * properties, their `changed()` runs `sync()`, and `sync()` writes the state back into the widgets
 * with their signals blocked, so the circle ends there. Chips and result rows are built again only
 * when their list differs from the copy last shown. The save button waits for the store before it
 * closes the dialog, and the free functions at the end open the dialog and wait until it has
 * closed.
 */
#include "navigation/route_calculation_properties_dialog.h"

#include "core/global_data.h"
#include "model/enum_names.h"
#include "platform/async.h"
#include "ui/app_colors.h"
#include "ui/app_text_field.h"
#include "ui/app_text_styles.h"
#include "ui/icon_button.h"
#include "ui/screen_frame.h"
#include "ui/separator_line.h"
#include "ui/ui_scale.h"
#include "ui/wrapping_check_box.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace velumo {

using namespace Qt::StringLiterals;

/** The chips of the chosen networks, in rows that wrap at the widget's width. */
class ChipFlow : public QWidget {
public:
    using QWidget::QWidget;

    // Takes over `chips`: they come in without a parent and become children of this widget, in the
    // order in which they are laid out. The chips shown before are deleted.
    void setChips(const QList<QWidget *> &chips)
    {
        // Deleted later, not at once: a click on a chip's close button leads here through
        // `removeNetwork()` and `sync()`, so that button may still be sending its signal.
        for (QWidget *chip : std::as_const(m_chips))
            chip->deleteLater();
        m_chips = chips;
        for (QWidget *chip : chips) {
            chip->setParent(this);
            // A change of parent hides a widget, so each chip has to be shown explicitly.
            chip->show();
        }
        // No resize event comes when only the chips change, so they are placed for the present
        // width here.
        arrange(width());
        updateGeometry();
    }
    [[nodiscard]] const QList<QWidget *> &chips() const { return m_chips; }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    // Measures with the same `place()` that moves the chips, so the height asked for and the rows
    // laid out cannot disagree.
    [[nodiscard]] int heightForWidth(int width) const override { return place(width, false); }
    // Keeps the present width and asks for the height which that width needs; the floor of 1
    // covers a widget that has no width yet.
    [[nodiscard]] QSize sizeHint() const override { return {width(), heightForWidth(std::max(1, width()))}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        arrange(event->size().width());
    }

private:
    void arrange(int width)
    {
        // The height is dropped here; `updateGeometry()` makes the parent layout ask for it again,
        // since another width can mean another number of rows.
        place(width, true);
        updateGeometry();
    }

    /** Lays the chips out in rows of `width` (moving them when `move`); the height they take. */
    int place(int width, bool move) const
    {
        constexpr int gap = 6;
        int x = 0;
        int y = 0;
        int rowHeight = 0;
        for (QWidget *chip : m_chips) {
            const QSize size = chip->sizeHint();
            // The first chip of a row never wraps, so one wider than the whole row leaves no empty
            // row above it. Width 200 with chips 90, 80 and 60 wide: the second starts at 96 and
            // ends at 176, the third would run from 182 to 242 and starts a new row at 0.
            if (x > 0 && x + size.width() > width) {
                x = 0;
                y += rowHeight + gap;
                rowHeight = 0;
            }
            // A chip wider than the row is cut to the row's width, but never below one pixel.
            if (move)
                chip->setGeometry(QRect(QPoint(x, y), size.boundedTo(QSize(std::max(1, width), size.height()))));
            x += size.width() + gap;
            rowHeight = std::max(rowHeight, size.height());
        }
        // `y` is the top of the last row, so that row's height is still missing; no gap is added
        // below it.
        return m_chips.isEmpty() ? 0 : y + rowHeight;
    }

    // Owned through the Qt parent; the list gives their order.
    QList<QWidget *> m_chips;
};

namespace {

// Both heights are unscaled: `applyScale()` multiplies them by the height factor and rounds, so
// 300 at a factor of 1.15 becomes 345.
constexpr int kProviderListHeight = 300;
constexpr int kResultListHeight = 200;

// The card comes with its column layout in place, which is why callers can add rows through
// `layout()` right away.
RoundedCard *card(QWidget *parent)
{
    auto *frame = new RoundedCard(AppColors::cardBackground, parent);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(4);
    return frame;
}

QCheckBox *checkBox(const QString &text, QWidget *parent)
{
    auto *box = new WrappingCheckBox(text, parent);
    AppTextStyles::body().applyTo(box);
    box->setCursor(Qt::PointingHandCursor);
    return box;
}

/** A list of fixed height that scrolls its column of rows. */
QScrollArea *scrollingList(QWidget *rows, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setWidget(rows);
    // With the horizontal bar off nothing can be scrolled sideways, so the column has to follow
    // the width of the viewport.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Viewport and column are made transparent as well as the area itself, so that the card's
    // colour shows behind the rows.
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    return scroll;
}

// Sets a box without its `toggled` signal, which would call the setter of the properties again and
// start another round of `changed()` and `sync()`. A null box is accepted, because the hash
// lookups give null for a key they do not hold.
void setTicked(QCheckBox *box, bool ticked)
{
    if (box == nullptr || box->isChecked() == ticked)
        return;
    const QSignalBlocker blocker(box);
    box->setChecked(ticked);
}

// Fixes the order ac, dc, hpc for the rows. `powerClassBox()` holds the reverse mapping and
// `buildContent()` the texts in this order, so the three change together.
PowerClass powerClassAt(int index)
{
    return index == 0 ? PowerClass::ac : index == 1 ? PowerClass::dc : PowerClass::hpc;
}

} // namespace

// The content is built before `sync()` runs, as `sync()` uses the widgets made there. Without a
// window the dialog starts at 410 by 900.
RouteCalculationPropertiesDialog::RouteCalculationPropertiesDialog(std::shared_ptr<RouteConfiguration> configuration,
                                                                   const QString &title, QWidget *window)
    : AppDialog(title, new QWidget, window ? window->size() : QSize(410, 900)),
      m_properties(new RouteCalculationProperties(std::move(configuration), this)), m_window(window)
{
    setObjectName(u"routeCalculationProperties"_s);
    auto *holder = content();
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = scrollingList(buildContent(), holder);
    scroll->setObjectName(u"propertiesScroll"_s);
    layout->addWidget(scroll);

    m_save = makeCloseIconButton(this);
    connect(m_save, &QAbstractButton::clicked, this, [this] { fireAndForget(saveRouteConfiguration()); });
    addAction(m_save);

    // The signal does not say what changed, so `sync()` goes through the whole state each time.
    connect(m_properties, &RouteCalculationProperties::changed, this, [this] { sync(); });
    followUiScale(this, [this] { applyScale(); });
    sync();
}

// Makes the widgets only: the boxes start unticked and get their state from `sync()`, while the
// list heights and the distance text come from `applyScale()`.
QWidget *RouteCalculationPropertiesDialog::buildContent()
{
    const LanguageTexts &texts = globalData().languageTexts;
    auto *column = new QWidget;
    column->setObjectName(u"propertiesColumn"_s);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 8, 0);
    layout->setSpacing(10);
    layout->addWidget(dialogDivider());

    // Card 1: the distance between the charging searches along the route, taken on Enter only.
    RoundedCard *distanceCard = card(column);
    AppTextFieldOptions distanceOptions;
    distanceOptions.label = texts.chargingSearchDistance;
    distanceOptions.keyboardType = KeyboardType::number;
    m_distance = new AppTextField(std::move(distanceOptions), distanceCard);
    m_distance->setObjectName(u"distanceField"_s);
    connect(m_distance, &AppTextField::submitted, this, [this](const QString &text) { submitDistance(text); });
    distanceCard->layout()->addWidget(m_distance);
    layout->addWidget(distanceCard);

    // Card 2: the providers.
    RoundedCard *providerCard = card(column);
    auto *providerRows = new QWidget;
    auto *providerColumn = new QVBoxLayout(providerRows);
    providerColumn->setContentsMargins(0, 0, 0, 0);
    for (const ChargingProvider provider : chargingProvidersInOrder()) {
        QCheckBox *box = checkBox(texts.chargingProviderNames.value(provider), providerRows);
        box->setObjectName(u"provider-"_s + enumName(provider));
        // The provider is captured by value, because the loop variable is gone by the time the box
        // is clicked.
        connect(box, &QCheckBox::toggled, this,
                [this, provider](bool ticked) { m_properties->setProviderTicked(provider, ticked); });
        // Keyed by `enumIndex()`, as in `providerBox()`; another key here would make the lookup
        // return null.
        m_providerBoxes.insert(enumIndex(provider), box);
        providerColumn->addWidget(box);
    }
    // Takes up the spare height, so that the rows stay together at the top.
    providerColumn->addStretch(1);
    m_providerList = scrollingList(providerRows, providerCard);
    m_providerList->setObjectName(u"providerList"_s);
    providerCard->layout()->addWidget(m_providerList);
    layout->addWidget(providerCard);

    // Card 3: the search over GoingElectric's networks, the chosen ones as chips, the results.
    RoundedCard *networkCard = card(column);
    AppTextFieldOptions searchOptions;
    searchOptions.label = texts.pleaseSelect;
    searchOptions.icon = Icon::magnify;
    searchOptions.showIcon = true;
    m_search = new AppTextField(std::move(searchOptions), networkCard);
    m_search->setObjectName(u"networkSearchField"_s);
    // Each change of the text searches again; the results come back through `changed()` and
    // `rebuildResults()`.
    connect(m_search, &AppTextField::changed, this, [this](const QString &text) { m_properties->searchNetworks(text); });
    networkCard->layout()->addWidget(m_search);
    m_refusal = new QLabel(networkCard);
    m_refusal->setObjectName(u"networkRefusal"_s);
    // A label guesses its format by default; as plain text, characters such as `<` in the message
    // are shown and not read as markup.
    m_refusal->setTextFormat(Qt::PlainText);
    m_refusal->setWordWrap(true);
    AppTextStyles::bodyRed().applyTo(m_refusal);
    networkCard->layout()->addWidget(m_refusal);
    m_chips = new ChipFlow(networkCard);
    m_chips->setObjectName(u"networkChips"_s);
    networkCard->layout()->addWidget(m_chips);
    auto *resultRows = new QWidget;
    m_resultColumn = new QVBoxLayout(resultRows);
    m_resultColumn->setContentsMargins(0, 0, 0, 0);
    // This stretch stays the last item of the column: `rebuildResults()` inserts its boxes before
    // it, and `resultBoxes()` passes over it because it holds no widget.
    m_resultColumn->addStretch(1);
    m_resultList = scrollingList(resultRows, networkCard);
    m_resultList->setObjectName(u"resultList"_s);
    networkCard->layout()->addWidget(m_resultList);
    layout->addWidget(networkCard);

    // Card 4: the power classes of the stations shown.
    RoundedCard *powerCard = card(column);
    // In the order of `powerClassAt()`: the index alone links a text to its class.
    const QString powerTexts[] = {texts.powerClassAc, texts.powerClassDc, texts.powerClassHpc};
    for (int i = 0; i < 3; ++i) {
        const PowerClass powerClass = powerClassAt(i);
        QCheckBox *box = checkBox(powerTexts[i], powerCard);
        box->setObjectName(u"powerClass-%1"_s.arg(i));
        connect(box, &QCheckBox::toggled, this,
                [this, powerClass](bool ticked) { m_properties->setPowerClassShown(powerClass, ticked); });
        m_powerBoxes.insert(i, box);
        powerCard->layout()->addWidget(box);
    }
    layout->addWidget(powerCard);

    // Card 5: the speed cameras and the route options, then the bike.
    RoundedCard *optionCard = card(column);
    // In the order of `kRouteOptions`, since the loop pairs both by index: index 2 is
    // `avoidFerries` in each. A new option needs its text at the same place.
    const QString optionTexts[] = {texts.showSpeedCamerasInOverview,
                                   texts.showSpeedCamerasInNavigation,
                                   texts.avoidFerries,
                                   texts.avoidTolls,
                                   texts.avoidBorders,
                                   texts.avoidUnpavedRoads,
                                   texts.avoidHighways,
                                   texts.alternativeRoutes};
    for (std::size_t i = 0; i < kRouteOptions.size(); ++i) {
        const RouteOption option = kRouteOptions[i];
        QCheckBox *box = checkBox(optionTexts[i], optionCard);
        box->setObjectName(u"option-%1"_s.arg(i));
        connect(box, &QCheckBox::toggled, this, [this, option](bool on) { m_properties->setOption(option, on); });
        m_optionBoxes.insert(int(option), box);
        optionCard->layout()->addWidget(box);
    }
    m_bike = checkBox(texts.ridingBike, optionCard);
    m_bike->setObjectName(u"bike"_s);
    // The bike row also changes whether highways are avoided; the box of that option follows
    // through `sync()`.
    connect(m_bike, &QCheckBox::toggled, this, [this](bool bike) { m_properties->setBike(bike); });
    optionCard->layout()->addWidget(m_bike);
    layout->addWidget(optionCard);
    layout->addStretch(1);
    return column;
}

void RouteCalculationPropertiesDialog::applyScale()
{
    // Built again as a whole for the new size: the list heights, the dialog's size, and the distance
    // as the configuration holds it.
    m_providerList->setFixedHeight(int(std::lround(kProviderListHeight * scaleSizedBoxHeight())));
    m_resultList->setFixedHeight(int(std::lround(kResultListHeight * scaleSizedBoxHeight())));
    // The window is held weakly; when it is gone or was never given, the dialog keeps the size it
    // has.
    if (m_window)
        setRequestedContentSize(m_window->size());
    // Replaces whatever stands in the field, so a distance typed but not submitted is lost when
    // the scale changes.
    m_distance->setText(m_properties->distanceText());
}

QCheckBox *RouteCalculationPropertiesDialog::providerBox(ChargingProvider provider) const
{
    return m_providerBoxes.value(enumIndex(provider));
}

QCheckBox *RouteCalculationPropertiesDialog::powerClassBox(PowerClass powerClass) const
{
    // The reverse of `powerClassAt()`, with everything but ac and dc at index 2.
    return m_powerBoxes.value(powerClass == PowerClass::ac ? 0 : powerClass == PowerClass::dc ? 1 : 2);
}

QCheckBox *RouteCalculationPropertiesDialog::optionBox(RouteOption option) const
{
    return m_optionBoxes.value(int(option));
}

// Reads the boxes from the layout itself, so there is no second list to keep in step when the
// results are rebuilt.
QList<QCheckBox *> RouteCalculationPropertiesDialog::resultBoxes() const
{
    QList<QCheckBox *> boxes;
    for (int i = 0; i < m_resultColumn->count(); ++i) {
        if (auto *box = qobject_cast<QCheckBox *>(m_resultColumn->itemAt(i)->widget()))
            boxes.append(box);
    }
    return boxes;
}

QList<QWidget *> RouteCalculationPropertiesDialog::chips() const
{
    return m_chips->chips();
}

// Finds the chip by the `network` property that `rebuildChips()` sets; null when no chip carries
// the name.
IconButton *RouteCalculationPropertiesDialog::chipCloseButton(const QString &network) const
{
    for (QWidget *chip : m_chips->chips()) {
        if (chip->property("network").toString() == network)
            return chip->findChild<IconButton *>();
    }
    return nullptr;
}

void RouteCalculationPropertiesDialog::sync()
{
    const RouteCalculationProperties &properties = *m_properties;
    for (const ChargingProvider provider : chargingProvidersInOrder())
        setTicked(providerBox(provider), properties.isProviderTicked(provider));
    for (int i = 0; i < 3; ++i)
        setTicked(m_powerBoxes.value(i), properties.isPowerClassShown(powerClassAt(i)));
    for (const RouteOption option : kRouteOptions)
        setTicked(optionBox(option), properties.isOptionOn(option));
    setTicked(m_bike, properties.isBike());
    m_refusal->setText(properties.refusal());
    m_refusal->setVisible(!properties.refusal().isEmpty());
    // Rebuilt only for a different list. Ticking a result changes the chosen networks but not the
    // results, so the row just clicked stays in place while the chips are replaced.
    if (m_shownChips != properties.chosenNetworks())
        rebuildChips();
    if (m_shownResults != properties.searchResults())
        rebuildResults();
    // Decided after the rebuilds, because the lists tested here are the copies those have just
    // refreshed.
    m_chips->setVisible(!m_shownChips.isEmpty());
    m_resultList->setVisible(!m_shownResults.isEmpty());
    // Comes last, as rebuilt result boxes start unticked. It also unticks the row of a network
    // whose chip was removed, or whose name was refused.
    for (QCheckBox *box : resultBoxes())
        setTicked(box, properties.isNetworkChosen(box->property("network").toString()));
}

void RouteCalculationPropertiesDialog::rebuildChips()
{
    m_shownChips = m_properties->chosenNetworks();
    QList<QWidget *> chips;
    for (const QString &network : std::as_const(m_shownChips)) {
        auto *chip = new QFrame;
        chip->setObjectName(u"networkChip"_s);
        chip->setProperty("network", network);
        // Selected by object name, because `QLabel` is itself a `QFrame`: a plain `QFrame` rule
        // would draw the rounded background behind the name as well.
        chip->setStyleSheet(
            u"QFrame#networkChip { background: rgba(255, 255, 255, 40); border-radius: 14px; }"_s);
        auto *row = new QHBoxLayout(chip);
        row->setContentsMargins(10, 2, 4, 2);
        row->setSpacing(2);
        auto *name = new QLabel(network, chip);
        // Network names come from outside the program's texts and are shown character by
        // character, not as markup.
        name->setTextFormat(Qt::PlainText);
        AppTextStyles::body().applyTo(name);
        row->addWidget(name);
        auto *close = new IconButton(Icon::closeCircleOutline, 16, chip);
        close->setPadding(3);
        close->setColor(AppColors::white);
        // Holds its own copy of the name: the list it came from is replaced while this very click
        // is being handled.
        connect(close, &QAbstractButton::clicked, this, [this, network] { m_properties->removeNetwork(network); });
        row->addWidget(close);
        chips.append(chip);
    }
    m_chips->setChips(chips);
}

void RouteCalculationPropertiesDialog::rebuildResults()
{
    m_shownResults = m_properties->searchResults();
    // `resultBoxes()` hands back a separate list, so taking boxes out of the layout does not
    // disturb the loop.
    for (QCheckBox *box : resultBoxes()) {
        // Out of the layout at once, since the deletion waits for the event loop and `sync()` asks
        // for the result boxes again right after this.
        m_resultColumn->removeWidget(box);
        box->hide();
        box->deleteLater(); // may be the box whose tick led here
    }
    QWidget *rows = m_resultList->widget();
    for (qsizetype i = 0; i < m_shownResults.size(); ++i) {
        const QString network = m_shownResults[i];
        QCheckBox *box = checkBox(network, rows);
        box->setProperty("network", network);
        connect(box, &QCheckBox::toggled, this,
                [this, network](bool ticked) { m_properties->setNetworkChosen(network, ticked); });
        // The index puts the box before the closing stretch and keeps the order of the search
        // results.
        m_resultColumn->insertWidget(int(i), box);
    }
}

void RouteCalculationPropertiesDialog::submitDistance(const QString &text)
{
    try {
        m_properties->submitDistance(text);
    } catch (...) {
        // Not taken: the distance keeps its value, and the error goes where unhandled errors go.
        onZoneError(std::current_exception());
    }
}

QCoro::Task<> RouteCalculationPropertiesDialog::saveRouteConfiguration()
{
    // A second click while the store is running, or one after the dialog has finished, does
    // nothing.
    if (m_saving || isFinished())
        co_return;
    m_saving = true;
    // The dialog can be closed and deleted during the store, so it is touched afterwards only if
    // it still exists.
    const QPointer<RouteCalculationPropertiesDialog> self(this);
    co_await m_properties->saveRouteConfiguration();
    if (self)
        finish(true);
}

QCoro::Task<> showRouteCalculationPropertiesDialog(QWidget *context, std::shared_ptr<RouteConfiguration> configuration,
                                                   QString title)
{
    QWidget *window = context ? context->window() : nullptr;
    auto *dialog = new RouteCalculationPropertiesDialog(std::move(configuration), title, window);
    // Started before the dialog is awaited, because the dialog may be gone afterwards. It is not
    // waited for: the dialog opens at once, and a search finds nothing until the names have
    // arrived.
    fireAndForget(dialog->properties().loadNetworkList());
    co_await showAppDialog(context, dialog);
}

QCoro::Task<> openRouteCalculationProperties(QWidget *context, std::shared_ptr<RouteConfiguration> configuration)
{
    co_await showRouteCalculationPropertiesDialog(context, std::move(configuration),
                                                  globalData().languageTexts.routeCalculationProperties);
}

} // namespace velumo
