#pragma once

#include "ui/screen_frame.h"

class QFrame;
class QVBoxLayout;

namespace velumo {

class AppTextField;
class IconButton;
class TextController;

/** The list tabs' search card: a rounded card, as wide as its place and 80 high at the design size,
 *  holding a field labelled "Search" with the "homeSearch" icon and a clear button at its end. The
 *  tab decides what Enter (`field()`'s `submitted`) and the clear button do. */
class SearchCard : public RoundedCard {
    Q_OBJECT
public:
    /** `controller` holds the field's text (not owned). */
    explicit SearchCard(TextController *controller, QWidget *parent = nullptr);

    [[nodiscard]] AppTextField *field() const { return m_field; }
    [[nodiscard]] IconButton *clearButton() const { return m_clear; }
    /** The height and the clear button's glyph for the current scale factors; the tab calls it from
     *  its own re-layout. */
    void applyScale();

private:
    AppTextField *m_field;
    IconButton *m_clear;
};

/** Places a list tab's search card in the tab's column: 10 px in from the sides and the top, 10 px
 *  above what follows. */
void addSearchCard(QVBoxLayout *column, SearchCard *card);

/** A white line across a card between its sections. */
[[nodiscard]] QFrame *whiteDivider(int thickness = 1);

/** Fills `card` with a vertically scrolling, transparent column (the card paints its colour under it)
 *  and gives the column's layout. For cards whose content may be longer than the card. */
[[nodiscard]] QVBoxLayout *addScrollingColumn(QWidget *card);

} // namespace velumo
