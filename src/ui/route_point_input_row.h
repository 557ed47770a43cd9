#pragma once

#include "ui/app_text_styles.h"
#include "ui/icons.h"

#include <QColor>
#include <QString>
#include <QWidget>

namespace velumo {

class AppTextField;
class IconButton;
class TextController;

/** How a RoutePointInputRow looks. */
struct RoutePointInputRowOptions {
    QString label;
    /** Holds the point's text; not owned. The row makes its own when none is given. */
    TextController *controller = nullptr;
    TextStyle labelStyle = AppTextStyles::body();
    Icon icon = Icon::findReplace;
    QColor iconColor = Qt::white;
    /** Shown at the end of the row, outside the card; the row takes it over. */
    QWidget *trailing = nullptr;
    /** The location button shows the GPS crosshairs when set, a charging station otherwise. */
    bool isCurrentLocationButton = false;
    QString tooltip;
};

/** The input row of one route point: a card holding the point's text field (with its tooltip and
 *  leading icon), a location button and a clear button, and the trailing element after the card.
 *  A double tap on the text clears like the clear button. */
class RoutePointInputRow : public QWidget {
    Q_OBJECT
public:
    explicit RoutePointInputRow(RoutePointInputRowOptions options, QWidget *parent = nullptr);
    [[nodiscard]] AppTextField *field() const { return m_field; }
    [[nodiscard]] IconButton *locationButton() const { return m_location; }
    [[nodiscard]] IconButton *clearButton() const { return m_clear; }

Q_SIGNALS:
    /** The location button was pressed (onLocationPressed). */
    void locationPressed();
    /** The clear button was pressed or the text double-tapped (onClear). */
    void clearRequested();
    /** The text was submitted with Enter (onSubmitted). */
    void submitted(const QString &text);

private:
    AppTextField *m_field;
    IconButton *m_location;
    IconButton *m_clear;
};

} // namespace velumo
