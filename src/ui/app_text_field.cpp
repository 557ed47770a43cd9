/*
 * Draws a form field whose label rests in the empty input and floats above it once there is focus
 * or text. The constructor picks a one-line or a multi-line editor and ties it to a text
 * controller; edits on either side reach the other, with m_syncing breaking the loop. Changes of
 * text, focus and size end in placeLabel(), which positions the label, reserves its room and asks
 * for a repaint. fitLines() sets the height of the multi-line editor. The widget itself paints
 * only the fill and the underline.
 */
#include "ui/app_text_field.h"

#include "ui/app_colors.h"
#include "ui/app_theme.h"
#include "ui/icon_button.h"
#include "ui/text_controller.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {
constexpr int kIconGap = 16;
constexpr int kIconSize = 24;
constexpr int kUnderlineRoom = 6;
constexpr int kSidePadding = 4;

Qt::InputMethodHints hintsFor(KeyboardType type)
{
    switch (type) {
    case KeyboardType::number:
        return Qt::ImhFormattedNumbersOnly;
    case KeyboardType::emailAddress:
        return Qt::ImhEmailCharactersOnly;
    case KeyboardType::multiline:
        return Qt::ImhMultiLine;
    case KeyboardType::text:
        break;
    }
    return Qt::ImhNone;
}
} // namespace

AppTextField::AppTextField(AppTextFieldOptions options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_controller(m_options.controller), m_label(new QLabel(this)),
      m_inputRow(new QWidget(this))
{
    // Without a controller from outside the field makes its own as a child, so the rest of the
    // code can use m_controller without a null check.
    if (m_controller == nullptr) {
        m_ownController = new TextController({}, this);
        m_controller = m_ownController;
    }
    if (!m_options.labelStyle)
        m_options.labelStyle = AppTextStyles::body();
    if (!m_options.floatingLabelStyle)
        m_options.floatingLabelStyle = AppTextStyles::body();
    // Keeps 1 <= minLines <= maxLines, which std::clamp in fitLines() relies on. A minimum of 4
    // with a maximum of 1 becomes 4 and 4, and so gets the multi-line editor.
    m_options.minLines = std::max(1, m_options.minLines);
    m_options.maxLines = std::max(m_options.minLines, m_options.maxLines);

    const TextStyle &body = AppTextStyles::body();
    QWidget *editorWidget = nullptr;
    // This choice holds for the field's lifetime: one of m_line and m_plain is set, and the other
    // methods branch on it. Password echo and submitting with Enter exist in the one-line editor
    // alone.
    if (m_options.maxLines > 1) {
        m_plain = new QPlainTextEdit(m_inputRow);
        m_plain->setFrameShape(QFrame::NoFrame);
        m_plain->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        m_plain->setTabChangesFocus(true);
        m_plain->document()->setDocumentMargin(0);
        // Filled before the signal is connected, so the initial text is not reported as a change.
        m_plain->setPlainText(m_controller->text());
        m_plain->viewport()->setAutoFillBackground(false);
        connect(m_plain, &QPlainTextEdit::textChanged, this, &AppTextField::onEditorTextChanged);
        editorWidget = m_plain;
    } else {
        m_line = new QLineEdit(m_inputRow);
        m_line->setFrame(false);
        m_line->setText(m_controller->text());
        if (m_options.obscureText)
            m_line->setEchoMode(QLineEdit::Password);
        connect(m_line, &QLineEdit::textChanged, this, &AppTextField::onEditorTextChanged);
        connect(m_line, &QLineEdit::returnPressed, this, [this] { Q_EMIT submitted(m_line->text()); });
        editorWidget = m_line;
    }
    editorWidget->setObjectName(u"appTextFieldEditor"_s);
    // Another text colour, and the multi-line editor with its viewport and scroll bars, need a sheet
    // of their own.
    if (m_plain != nullptr || m_options.color != QColor(Qt::white))
        editorWidget->setStyleSheet(appTextFieldEditorRules(m_options.color));
    else
        useThemedLook(editorWidget, ThemedPart::textFieldEditor);
    body.applyTo(editorWidget);
    editorWidget->setInputMethodHints(hintsFor(m_options.keyboardType));
    editorWidget->installEventFilter(this);
    // A scroll area receives its mouse events on the viewport, so double clicks in the multi-line
    // editor are seen there.
    if (m_plain != nullptr)
        m_plain->viewport()->installEventFilter(this);
    if (!m_options.tooltip.isEmpty())
        editorWidget->setToolTip(m_options.tooltip);

    connect(m_controller, &TextController::textChanged, this, [this](const QString &text) {
        // Skips the echo of the field's own edit. Equal text is left alone too, as setting it
        // again would lose the cursor position.
        if (m_syncing || text == this->text())
            return;
        // The editor's change signal still runs onEditorTextChanged(), which then emits changed()
        // but does not write back to the controller.
        m_syncing = true;
        if (m_line != nullptr)
            m_line->setText(text);
        else
            m_plain->setPlainText(text);
        m_syncing = false;
        placeLabel();
    });

    auto *rowLayout = new QHBoxLayout(m_inputRow);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(4);
    rowLayout->addWidget(editorWidget, 1);
    // The layout reparents the suffix to the input row, which then owns it.
    if (m_options.suffix != nullptr)
        rowLayout->addWidget(m_options.suffix, 0, Qt::AlignVCenter);

    const QFontMetrics floating(m_options.floatingLabelStyle->font());
    const QFontMetrics resting(m_options.labelStyle->font());
    const QFontMetrics text(body.font());
    m_floatHeight = floating.height() + 2;
    const int lineHeight = std::max(text.height(), resting.height()) + 6;
    if (m_line != nullptr)
        m_line->setMinimumHeight(lineHeight);

    m_column = new QVBoxLayout;
    const int side = m_options.fillColor.isValid() ? 12 : kSidePadding;
    // The top margin is the floating label's room, and placeLabel() enlarges it when the label
    // wraps. The bottom margin keeps the text clear of the underline.
    m_column->setContentsMargins(side, m_floatHeight, side, kUnderlineRoom);
    m_column->setSpacing(0);
    m_column->addWidget(m_inputRow);

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(kIconGap);
    if (m_options.showIcon && m_options.icon) {
        // The icon stands beside the first line of text, before the underline.
        m_iconView = new IconView(*m_options.icon, kIconSize, m_options.iconColor, this);
        const int firstLine = m_line != nullptr ? lineHeight : QFontMetrics(body.font()).lineSpacing() + 8;
        auto *iconColumn = new QVBoxLayout;
        // Centres the icon on the first line: with a line of 30 and an icon of 24 it starts 3
        // pixels below the label's room. A line lower than the icon gives 0 instead of a negative
        // offset.
        iconColumn->setContentsMargins(0, m_floatHeight + std::max(0, (firstLine - kIconSize) / 2), 0, 0);
        iconColumn->addWidget(m_iconView);
        iconColumn->addStretch(1);
        outer->addLayout(iconColumn);
    }
    outer->addLayout(m_column, 1);

    m_label->setText(m_options.label);
    m_label->setTextFormat(Qt::PlainText);
    // The resting label lies over the editor, so clicks must pass through it to set the focus.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->raise();
    fitLines();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

AppTextField::~AppTextField() = default;

QString AppTextField::text() const
{
    return m_line != nullptr ? m_line->text() : m_plain->toPlainText();
}

void AppTextField::setText(const QString &text)
{
    // Goes through the controller, whose signal then brings the text into the editor.
    m_controller->setText(text);
}

void AppTextField::setLabel(const QString &label)
{
    if (label == m_options.label)
        return;
    m_options.label = label;
    m_label->setText(label);
    placeLabel();
}

QWidget *AppTextField::editor() const
{
    return m_line != nullptr ? static_cast<QWidget *>(m_line) : m_plain;
}

bool AppTextField::isLabelFloating() const
{
    return editor()->hasFocus() || !text().isEmpty();
}

void AppTextField::onEditorTextChanged()
{
    const QString current = text();
    if (!m_syncing) {
        m_syncing = true;
        m_controller->setText(current);
        m_syncing = false;
    }
    fitLines();
    placeLabel();
    Q_EMIT changed(current);
}

// Counts the wrapped lines of each text block, with at least one for a block that is empty or not
// laid out yet. With limits of 2 and 5 and a line spacing of 20, three lines give a height of 68;
// nine are cut to five, give 108 and allow the scroll bar.
void AppTextField::fitLines()
{
    if (m_plain == nullptr)
        return;
    // Grow with the text between the minimum and maximum number of lines, then scroll.
    int lines = 0;
    for (QTextBlock block = m_plain->document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() != nullptr ? block.layout()->lineCount() : 1);
    lines = std::clamp(lines, m_options.minLines, m_options.maxLines);
    const int lineHeight = QFontMetrics(m_plain->font()).lineSpacing();
    const int height = lines * lineHeight + 8;
    m_plain->setFixedHeight(height);
    m_plain->setVerticalScrollBarPolicy(lines >= m_options.maxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

// Runs after each change of text, focus or size. It first settles the room above the input, then
// puts the label either at the top or over the first line.
void AppTextField::placeLabel()
{
    const bool floating = isLabelFloating();
    const TextStyle &style = floating ? *m_options.floatingLabelStyle : *m_options.labelStyle;
    style.applyTo(m_label);
    const QRect row = m_inputRow->geometry();
    // The row starts after the icon and the side padding, so the label lines up with the text.
    const int x = row.x();
    const int available = std::max(1, width() - x);
    // The floating label wraps over as many lines as it needs above the text; room for them is kept
    // whether it floats or not, so the field keeps its height when the focus comes and goes.
    // A label on one line keeps the usual room: its wrapped bounding box can be a pixel higher than the
    // font's height, which made every field of the log-in form taller and the form scroll.
    const QFontMetrics floatingMetrics(m_options.floatingLabelStyle->font());
    const int wrappedHeight =
        floatingMetrics.boundingRect(QRect(0, 0, available, QWIDGETSIZE_MAX), Qt::TextWordWrap, m_options.label).height();
    const int oneLineHeight =
        floatingMetrics.boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), Qt::TextWordWrap, m_options.label)
            .height();
    // With a usual room of 18, a label that wraps to a height of 34 gets 36.
    const int top = wrappedHeight > oneLineHeight ? std::max(m_floatHeight, wrappedHeight + 2) : m_floatHeight;
    const QMargins margins = m_column->contentsMargins();
    // A new margin invalidates the layout, and the resize that may follow calls this method again;
    // it then finds the margin already right.
    if (margins.top() != top)
        m_column->setContentsMargins(margins.left(), top, margins.right(), margins.bottom());
    int y = 0;
    if (floating) {
        m_label->setWordWrap(true);
        // Lifts the width limit the resting state has set, or the resize below would be cut to it.
        m_label->setMaximumWidth(QWIDGETSIZE_MAX);
        m_label->resize(available, std::max(m_label->heightForWidth(available), m_label->fontMetrics().height()));
    } else {
        m_label->setWordWrap(false);
        m_label->adjustSize();
        m_label->setMaximumWidth(available);
        // The row of a multi-line editor is as high as all its lines, so the first line's height
        // is worked out instead. For a row at 18, a line of 30 and a label of 20, the label goes
        // to 23.
        const int firstLine = m_line != nullptr ? row.height() : QFontMetrics(m_plain->font()).lineSpacing() + 8;
        y = row.y() + (firstLine - m_label->height()) / 2;
    }
    m_label->move(x, std::max(0, y));
    m_label->raise();
    // The underline depends on the focus as well, and a focus change is handled by calling this
    // method.
    update();
}

void AppTextField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeLabel();
}

bool AppTextField::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // Qt switches the focus widget before it sends these events, so isLabelFloating() already
        // sees the new state.
        if (watched == editor())
            placeLabel();
        break;
    case QEvent::MouseButtonDblClick:
        Q_EMIT doubleTapped();
        break;
    case QEvent::Resize:
        // The filter runs before the editor has handled its resize, when the lines are still
        // wrapped for the old width. The queued call measures them afterwards, and is dropped if
        // the field is destroyed first.
        if (watched == editor() || (m_plain != nullptr && watched == m_plain->viewport()))
            QMetaObject::invokeMethod(
                this,
                [this] {
                    fitLines();
                    placeLabel();
                },
                Qt::QueuedConnection);
        break;
    default:
        break;
    }
    // Nothing is consumed here, so a double click still selects a word in the editor.
    return QWidget::eventFilter(watched, event);
}

void AppTextField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect row = m_inputRow->geometry();
    // Must match the side margin set in the constructor: it widens the row back to the full
    // painted area.
    const int side = m_options.fillColor.isValid() ? 12 : kSidePadding;
    const QRect area(row.x() - side, 0, row.width() + 2 * side, height());
    if (m_options.fillColor.isValid()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(area).adjusted(0, 0, 0, 4), 4, 4); // rounded top corners only
        // The path reaches 4 pixels below the area, and the clip cuts off that part with the lower
        // rounded corners.
        painter.setClipRect(area);
        painter.fillPath(path, m_options.fillColor);
        painter.setClipping(false);
    }
    // The underline sits on the last pixel rows: at a height of 50 a width of 2 fills rows 48 and
    // 49. A width of zero or a fully transparent colour draws nothing.
    const Underline &line = editor()->hasFocus() ? m_options.focusedUnderline : m_options.idleUnderline;
    if (line.width > 0 && line.color.alpha() > 0)
        painter.fillRect(QRect(area.x(), area.bottom() + 1 - line.width, area.width(), line.width), line.color);
}

} // namespace velumo
