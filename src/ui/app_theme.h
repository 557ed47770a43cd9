#pragma once

class QColor;
class QScrollArea;
class QString;
class QWidget;

namespace velumo {

/** Gives the application its look: the Fusion style with a fixed dark palette in the application's
 *  colours (the system's light or dark setting cannot be read with this toolkit), the text font, and
 *  the style of tooltips and scroll bars. Applying it again does nothing. */
void applyAppTheme();

/** The shared parts whose look the application's style sheet holds, each found by its class and its
 *  object name or a property: a scroll area made transparent, a row of
 *  the account screens (property "actionRow"), the language choice's combo box ("languageChoice")
 *  and the one-line editor of an AppTextField ("appTextFieldEditor"). */
enum class ThemedPart { transparentScrollArea, actionRow, languageChoice, textFieldEditor };

/** Gives a shared part its look: the application's sheet holds it once `applyAppTheme` ran; before,
 *  and in programs that never apply it, the widget gets the part's rules as a sheet of its own. The
 *  widget must carry the name or property the part is found by. */
void useThemedLook(QWidget *widget, ThemedPart part);

/** The style rules of an AppTextField's editor with the given text (and cursor) colour; the
 *  application's sheet holds them for white. */
[[nodiscard]] QString appTextFieldEditorRules(const QColor &textColor);

/** Makes a scroll area and the content it is going to show transparent, so that what lies behind
 *  shows through (the scroll bars are transparent anyway). Call it before either is shown: the rules
 *  are chosen when a widget is polished. Names the content. */
void makeScrollAreaTransparent(QScrollArea *scroll, QWidget *content);

/** Fills the widget's background with a colour (bars, panels, a screen's own background). */
void fillBackground(QWidget *widget, const QColor &color);

} // namespace velumo
