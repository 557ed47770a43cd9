#include "ui/card_row.h"

#include "ui/ui_scale.h"

#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace velumo {

using namespace Qt::StringLiterals;

CardRow::CardRow(QWidget *parent) : QScrollArea(parent), m_content(new QWidget)
{
    setObjectName(u"cardRow"_s);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content->setObjectName(u"cardRowContent"_s);
    m_content->setAttribute(Qt::WA_TranslucentBackground);
    // Transparent without a style sheet: one here would be inherited by every card and polish each
    // of their widgets through the style-sheet machinery as the cards are built.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setWidget(m_content);
    // setWidget turns the background filling of the content on; a translucent widget that fills
    // its background is never painted beneath, and the space between the cards would show whatever
    // was on the screen before.
    m_content->setAutoFillBackground(false);
}

void CardRow::setCards(int count, CardBuilder builder)
{
    for (const QPointer<QWidget> &card : std::as_const(m_cards))
        delete card.data();
    m_cards = QList<QPointer<QWidget>>(std::max(0, count));
    m_builder = std::move(builder);
    horizontalScrollBar()->setValue(0);
    layoutCards();
}

QWidget *CardRow::builtCard(int index) const
{
    return index >= 0 && index < m_cards.size() ? m_cards[index].data() : nullptr;
}

QWidget *CardRow::ensureCardShown(int index)
{
    QWidget *card = build(index);
    if (card != nullptr)
        ensureWidgetVisible(card, m_endSpace, 0);
    return card;
}

void CardRow::fitCardWidthToWindow(int minimum)
{
    const int windowWidth = window() != nullptr ? window()->width() : width();
    setCardWidth(std::max(minimum, int(std::lround(windowWidth / scaleSizedBoxWidth()))));
}

void CardRow::setCardWidth(int width)
{
    if (width == m_cardWidth)
        return;
    m_cardWidth = std::max(1, width);
    layoutCards();
}

void CardRow::setEndSpace(int space)
{
    m_endSpace = std::max(0, space);
    layoutCards();
}

void CardRow::setSpacing(int spacing)
{
    m_spacing = std::max(0, spacing);
    layoutCards();
}

void CardRow::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    layoutCards();
}

void CardRow::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    layoutCards();
}

int CardRow::shownCardWidth() const
{
    // The width asked for is the whole window at the design size; with the end space before it the
    // card would run past the window's edge, so a card is never wider than the view less both ends.
    // The view lags behind a shrinking window until the layouts catch up: the window counts too.
    const int view = std::min(viewport()->width(), window()->width());
    return std::max(1, std::min(m_cardWidth, view - 2 * m_endSpace));
}

int CardRow::cardLeft(int index) const
{
    return m_endSpace + index * (shownCardWidth() + m_spacing);
}

QWidget *CardRow::build(int index)
{
    if (index < 0 || index >= m_cards.size())
        return nullptr;
    if (m_cards[index].isNull() && m_builder) {
        QWidget *card = m_builder(index);
        if (card == nullptr)
            return nullptr;
        card->setParent(m_content);
        card->setGeometry(cardLeft(index), 0, shownCardWidth(), m_content->height());
        card->show();
        m_cards[index] = card;
    }
    return m_cards[index].data();
}

void CardRow::layoutCards()
{
    const int count = int(m_cards.size());
    const int height = viewport()->height();
    const int cardWidth = shownCardWidth();
    const int width = count == 0 ? 0 : cardLeft(count - 1) + cardWidth + m_endSpace;
    m_content->resize(std::max(width, 1), std::max(height, 1));

    // The cards in view, and one more on each side, so that scrolling shows no gap.
    // What shows is at most the window's width: while the window shrinks, the cards take its new
    // width before the layouts have made the viewport narrower, and a card built for the old width
    // would be built for nothing.
    const int shown = std::min(viewport()->width(), window()->width());
    const int left = horizontalScrollBar()->value();
    const int stride = cardWidth + m_spacing;
    const int first = std::max(0, (left - m_endSpace) / stride - 1);
    const int last = std::min(count - 1, (left + shown - m_endSpace) / stride + 1);
    for (int i = first; i <= last; ++i)
        build(i);
    for (int i = 0; i < count; ++i) {
        if (QWidget *card = m_cards[i].data())
            card->setGeometry(cardLeft(i), 0, cardWidth, m_content->height());
    }
}

} // namespace velumo
