/*
 * Wraps a widget in a vertical scroll area that paints no background of its own.
 */
#include "screens/controls/transparent_scroll_area.h"

#include <QScrollArea>

namespace velumo {

using namespace Qt::StringLiterals;

QScrollArea *transparentScrollArea(QWidget *content, const QString &objectName)
{
    // Created without a parent: the caller places it, and the area owns the content once setWidget
    // has run.
    auto *scroll = new QScrollArea;
    scroll->setObjectName(objectName);
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The last selector reaches the content itself, a child of the viewport.
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    content->setAutoFillBackground(false); // setWidget turned it on
    return scroll;
}

} // namespace velumo
