/*
 * Builds the pieces that list tabs put together: a search card, a divider line and a scrolling
 * column inside a card. SearchCard leaves its signals unconnected and its height unset, so the tab
 * has to connect the field and the button and call applyScale(). The free functions add to, or
 * return, widgets and layouts that the caller goes on using.
 */
#include "ui/list_tab_parts.h"

#include "core/global_data.h"
#include "ui/app_colors.h"
#include "ui/app_text_field.h"
#include "ui/icon_button.h"
#include "ui/ui_scale.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

constexpr int kSearchCardHeight = 80;
constexpr int kClearIcon = 24;

} // namespace

SearchCard::SearchCard(TextController *controller, QWidget *parent) : RoundedCard(AppColors::cardBackground, parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 4, 13, 8);
    // The button has to exist before the field, which receives it as its suffix.
    m_clear = new IconButton(Icon::closeCircleOutline, kClearIcon);
    m_clear->setObjectName(u"clearSearchButton"_s);
    AppTextFieldOptions options;
    options.label = globalData().languageTexts.search;
    options.controller = controller;
    options.icon = Icon::homeSearch;
    options.showIcon = true;
    options.suffix = m_clear;
    m_field = new AppTextField(options);
    layout->addWidget(m_field);
}

void addSearchCard(QVBoxLayout *column, SearchCard *card)
{
    auto *margin = new QHBoxLayout;
    margin->setContentsMargins(10, 10, 10, 0);
    margin->addWidget(card);
    column->addLayout(margin);
    column->addSpacing(10);
}

void SearchCard::applyScale()
{
    // Both sizes are worked out from the design constants, not from the present ones, so repeated
    // calls do not add up. With both factors at 1.25 the glyph becomes 30 and the card 100 high.
    m_clear->setGlyphSize(int(std::lround(kClearIcon * scaleIcon())));
    setFixedHeight(int(std::lround(kSearchCardHeight * scaleSizedBoxHeight())));
}

QFrame *whiteDivider(int thickness)
{
    // It has no parent yet; adding it to a widget's layout gives it one.
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(thickness);
    line->setStyleSheet(u"background: white; border: none;"_s);
    return line;
}

// The card must not have a layout yet, because Qt refuses a second one on the same widget.
QVBoxLayout *addScrollingColumn(QWidget *card)
{
    auto *outer = new QVBoxLayout(card);
    outer->setContentsMargins(6, 6, 9, 10); // the card's inner margin beside its shadow
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The child selectors stop at the content widget, so widgets placed in the column keep their
    // own backgrounds.
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    outer->addWidget(scroll);
    auto *content = new QWidget;
    scroll->setWidget(content);
    // setWidget turns the content's filling on; the card's colour is to show through.
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 8);
    return column;
}

} // namespace velumo
