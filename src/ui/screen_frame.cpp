#include "ui/screen_frame.h"

#include "ui/app_text_styles.h"
#include "ui/icon_button.h"
#include "ui/rounded_fill.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>

namespace velumo {

using namespace Qt::StringLiterals;

AppBar::AppBar(const QString &title, const QColor &background, QWidget *parent)
    : QWidget(parent), m_background(background), m_row(new QHBoxLayout(this)), m_title(new QLabel(title, this))
{
    setObjectName(u"appBar"_s);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_row->setContentsMargins(4, 4, 4, 4);
    m_row->setSpacing(0);
    m_row->addStretch(1);
    m_title->setObjectName(u"screenTitle"_s);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    // The title is laid over the row by placeTitle(), centred on the whole bar.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    AppTextStyles::title().applyTo(m_title);
    setMinimumHeight(m_title->sizeHint().height() + 16);
}

IconButton *AppBar::addBackButton(int size)
{
    if (m_back != nullptr)
        return m_back;
    m_back = new IconButton(Icon::arrowLeft, size, this);
    m_back->setObjectName(u"backButton"_s);
    m_back->setPadding(4);
    m_row->insertWidget(0, m_back);
    connect(m_back, &IconButton::clicked, this, &AppBar::backRequested);
    setMinimumHeight(std::max(minimumHeight(), m_back->sizeHint().height() + 8));
    placeTitle();
    return m_back;
}

IconButton *AppBar::addAction(Icon icon, int size)
{
    auto *button = new IconButton(icon, size, this);
    button->setPadding(4);
    m_row->addWidget(button);
    m_actions.append(button);
    setMinimumHeight(std::max(minimumHeight(), button->sizeHint().height() + 8));
    placeTitle();
    return button;
}

void AppBar::setTitle(const QString &title)
{
    m_title->setText(title);
    placeTitle();
}

void AppBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
}

void AppBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeTitle();
}

void AppBar::placeTitle()
{
    // Centred on the bar, but never under a button: the room is what the buttons leave on the
    // wider side, taken on both sides.
    int start = 0;
    if (m_back != nullptr)
        start = m_back->geometry().right() + 1;
    int end = width();
    for (const IconButton *action : std::as_const(m_actions))
        end = std::min(end, action->geometry().left());
    const int side = std::max(start, width() - end);
    const int centredRoom = width() - 2 * side;
    if (centredRoom >= m_title->sizeHint().width()) {
        m_title->setAlignment(Qt::AlignCenter);
        m_title->setGeometry(side, 0, centredRoom, height());
    } else {
        // Too many buttons to centre it: the title takes the room beside them instead of vanishing.
        const int left = start + 12;
        m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_title->setGeometry(left, 0, std::max(0, end - left), height());
    }
    m_title->raise();
}

namespace {

/** The pictures of the backgrounds, decoded once per run: the screens that show them open again and
 *  again. UI thread only. */
QImage backgroundImage(const QString &resource)
{
    static QHash<QString, QImage> decoded;
    auto found = decoded.find(resource);
    if (found == decoded.end())
        found = decoded.insert(resource, QImage(resource));
    return *found;
}

} // namespace

BackgroundPage::BackgroundPage(const QString &imageResource, const QColor &veil, QWidget *parent)
    : QWidget(parent), m_image(backgroundImage(imageResource)), m_veil(veil)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BackgroundPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_image.isNull()) {
        // Cover: scaled until both sides are filled, the overflow cut evenly on both ends. Scaled once
        // per size: the lists above it repaint it on every step of a scroll.
        const QSize covered = m_image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        if (m_scaled.size() != covered)
            m_scaled = QPixmap::fromImage(m_image.scaled(covered, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        painter.drawPixmap(QPoint((width() - covered.width()) / 2, (height() - covered.height()) / 2), m_scaled);
    }
    painter.fillRect(rect(), m_veil);
}

RoundedCard::RoundedCard(const QColor &color, QWidget *parent) : QWidget(parent), m_color(color)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The shadow is painted by the card itself inside its margin: an effect would render the whole
    // card, children included, into an image on every repaint.
    setContentsMargins(0, 0, 3, 4);
}

void RoundedCard::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void RoundedCard::setRadius(double radius)
{
    m_radius = radius;
    update();
}

void RoundedCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect card = rect().adjusted(0, 0, -3, -4);
    for (int i = 1; i <= 3; ++i)
        fillRoundedRect(painter, card.translated(i, i + 1), m_radius, QColor(0, 0, 0, 30));
    fillRoundedRect(painter, card, m_radius, m_color);
}

} // namespace velumo
