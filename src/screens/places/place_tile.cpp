/*
 * Builds one place card from top to bottom in the constructor and keeps pointers to the parts that
 * change later. Sizes that depend on the interface scale are set in applyScale(), and the
 * shortened name is recomputed at each resize, both from constants or the place itself rather than
 * from what is shown. Clicks leave the tile as signals carrying the place's id, so nothing here
 * changes the place.
 */
#include "screens/places/place_tile.h"

#include "core/global_data.h"
#include "poi/place_search.h"
#include "ui/app_colors.h"
#include "ui/app_text_styles.h"
#include "ui/icon_button.h"
#include "ui/link_text.h"
#include "ui/picture_image.h"
#include "ui/ui_scale.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

// Sides in unscaled units; applyScale() multiplies them by scaleIcon(), so a factor of 1.5 gives a
// picture of 90 and button icons of 45.
constexpr int kPictureSide = 60;
constexpr int kButtonIcon = 30;

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(u"background: white; border: none;"_s);
    return line;
}

QLabel *plainLabel(const QString &text, const TextStyle &style)
{
    auto *label = new QLabel(text);
    // Texts of places come from other users too: never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    style.applyTo(label);
    return label;
}

// Gives a null pixmap both for a place without a picture and for one whose picture yields a null
// image, so the caller has one case to test.
QPixmap picturePixmap(const PlaceData &place)
{
    const QImage image = place.placeImage ? pictureImage(*place.placeImage) : QImage();
    if (image.isNull())
        return {};
    return QPixmap::fromImage(image);
}

} // namespace

// The base class is initialised first and reads the colour through `place`; only then is the
// pointer moved into m_place. From there on the body has to use m_place, since `place` is empty.
PlaceTile::PlaceTile(std::shared_ptr<PlaceData> place, QWidget *parent)
    : RoundedCard(QColor::fromRgba(place->placeColor.argb), parent), m_place(std::move(place))
{
    setObjectName(u"placeTile"_s);
    const LanguageTexts &texts = globalData().languageTexts;
    // The texts of a place are short and the tile as high as the row: they are laid straight onto the
    // card, which paints its colour under them.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 11, 12); // the card's inner margin beside its shadow
    column->setSpacing(4);

    m_picture = new QLabel;
    m_picture->setObjectName(u"placePicture"_s);
    m_picture->setAlignment(Qt::AlignCenter);
    column->addWidget(m_picture, 0, Qt::AlignHCenter);
    column->addSpacing(5);

    m_name = plainLabel(m_place->name, AppTextStyles::title());
    m_name->setObjectName(u"placeName"_s);
    // The name stays on one line because elideName() cuts it to the width of the card; with
    // wrapping on, that cut would not match the layout.
    m_name->setWordWrap(false);
    column->addWidget(m_name);
    column->addWidget(divider());

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    const auto addButton = [&](Icon icon, const char *name) {
        auto *button = new IconButton(icon, kButtonIcon);
        button->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(button);
        return button;
    };
    m_navigate = addButton(Icon::navigationVariantOutline, "navigateButton");
    m_calculate = addButton(Icon::mapClock, "calculateButton");
    m_share = addButton(Icon::shareVariant, "shareButton");
    m_publish = addButton(Icon::earth, "publishButton");
    buttons->addStretch();
    column->addLayout(buttons);
    column->addSpacing(10);

    addSection(column, texts.typeOfPlace, plainLabel(placeTypeName(m_place->placeType), AppTextStyles::body()));
    // Sections appear in the order of these calls. Without remarks no LinkText is made and
    // m_remarks stays null, so users of remarksText() must test it.
    if (!m_place->description.isEmpty())
        addSection(column, texts.description, plainLabel(m_place->description, AppTextStyles::body()));
    addSection(column, texts.address, plainLabel(m_place->shortAddress, AppTextStyles::body()));
    if (!m_place->remarks.isEmpty()) {
        m_remarks = new LinkText(m_place->remarks);
        m_remarks->setObjectName(u"placeRemarks"_s);
        m_remarks->setWordWrap(true);
        addSection(column, texts.placeRemarks, m_remarks);
    }
    column->addStretch();

    // The four button signals carry the id as it was when the tile was built, held by value in
    // each lambda.
    const QString id = m_place->id;
    connect(m_navigate, &IconButton::clicked, this, [this, id] { Q_EMIT navigateRequested(id); });
    connect(m_calculate, &IconButton::clicked, this, [this, id] { Q_EMIT calculateRequested(id); });
    connect(m_share, &IconButton::clicked, this, [this, id] { Q_EMIT shareRequested(id); });
    connect(m_publish, &IconButton::clicked, this, [this, id] { Q_EMIT publishRequested(id); });
    followUiScale(this, [this] { applyScale(); });
}

// Each heading is also recorded in m_headings, so headings() reports them in the order in which
// the sections were added.
void PlaceTile::addSection(QVBoxLayout *column, const QString &heading, QWidget *content)
{
    QLabel *title = plainLabel(heading, AppTextStyles::bodyBold());
    title->setObjectName(u"placeHeading"_s);
    m_headings.append(title);
    column->addWidget(title);
    column->addWidget(divider());
    auto *indented = new QHBoxLayout;
    indented->setContentsMargins(8, 0, 0, 0);
    indented->addWidget(content);
    column->addLayout(indented);
}

QStringList PlaceTile::headings() const
{
    QStringList result;
    for (const QLabel *heading : m_headings)
        result.append(heading->text());
    return result;
}

void PlaceTile::applyScale()
{
    const int icon = int(std::lround(kButtonIcon * scaleIcon()));
    for (IconButton *button : {m_navigate, m_calculate, m_share, m_publish})
        button->setGlyphSize(icon);
    const int side = int(std::lround(kPictureSide * scaleIcon()));
    m_picture->setFixedSize(side, side);
    // The picture is taken afresh from the place at each scaling, so quality is not lost by
    // scaling an already reduced one. The aspect ratio is kept: 120 by 60 becomes 60 by 30 when
    // the side is 60. A null pixmap skips scaled() and leaves the label empty.
    const QPixmap pixmap = picturePixmap(*m_place);
    m_picture->setPixmap(pixmap.isNull() ? QPixmap()
                                         : pixmap.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void PlaceTile::elideName()
{
    // 19 is the sum of the column's left and right margins, 8 and 11, so a contents width of 219
    // leaves 200 for the name. The text is cut from m_place->name, not from the label, so a wider
    // card brings the dropped letters back.
    const int width = std::max(10, contentsRect().width() - 19);
    m_name->setText(m_name->fontMetrics().elidedText(m_place->name, Qt::ElideRight, width));
}

void PlaceTile::resizeEvent(QResizeEvent *event)
{
    RoundedCard::resizeEvent(event);
    elideName();
}

// The release arrives here because the header's mousePressEvent accepts the press. Other mouse
// buttons go on to the base class.
void PlaceTile::mouseReleaseEvent(QMouseEvent *event)
{
    // A click that no button takes opens the editor.
    if (event->button() == Qt::LeftButton) {
        Q_EMIT editRequested(m_place->id);
        event->accept();
        return;
    }
    RoundedCard::mouseReleaseEvent(event);
}

} // namespace velumo
