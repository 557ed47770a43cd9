#pragma once

#include <QList>
#include <QPointer>
#include <QScrollArea>

#include <functional>

namespace velumo {

/** The list tabs' row of cards: cards of one width side by side, scrolling horizontally, with a
 *  space at both ends and between the cards; every card is as high as the row. A card is built
 *  only when it comes into view (or next to it), so a long list costs what is shown. Replacing
 *  the cards drops the built ones. */
class CardRow : public QScrollArea {
    Q_OBJECT
public:
    /** Builds card `index`; the row takes it over. */
    using CardBuilder = std::function<QWidget *(int index)>;

    explicit CardRow(QWidget *parent = nullptr);

    /** Replaces every card: `count` cards, each made by `builder` when it is first needed. */
    void setCards(int count, CardBuilder builder);
    [[nodiscard]] int count() const { return int(m_cards.size()); }
    /** The card once it was built, else null. */
    [[nodiscard]] QWidget *builtCard(int index) const;
    /** Builds the card if needed and scrolls it into view. */
    QWidget *ensureCardShown(int index);

    void setCardWidth(int width);
    /** Cards as wide as the window in design units (the whole width at the design size), at least
     *  `minimum`; the tab calls it from its own re-layout. */
    void fitCardWidthToWindow(int minimum = 1);
    /** The width asked for; a card is shown at most as wide as the view less both end spaces. */
    [[nodiscard]] int cardWidth() const { return m_cardWidth; }
    [[nodiscard]] int shownCardWidth() const;
    /** The space before the first card and after the last. */
    void setEndSpace(int space);
    void setSpacing(int spacing);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void layoutCards();
    QWidget *build(int index);
    [[nodiscard]] int cardLeft(int index) const;

    QWidget *m_content;
    QList<QPointer<QWidget>> m_cards;
    CardBuilder m_builder;
    int m_cardWidth = 300;
    int m_endSpace = 20;
    int m_spacing = 10;
};

} // namespace velumo
