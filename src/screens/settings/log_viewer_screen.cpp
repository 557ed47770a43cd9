/*
 * Shows the log lines kept in memory, filtered by a least level the user picks. The constructor
 * builds the bar, the level choice and the read-only text, then fills the text through `reload`.
 * That slot also runs on each change of the level and each press of the reload button; it takes
 * the lines afresh, passes them through `logLinesAtLeast` and replaces the whole text. Nothing
 * follows the log by itself, so lines written later appear only after the next reload.
 */
#include "screens/settings/log_viewer_screen.h"

#include "platform/log.h"
#include "ui/app_text_styles.h"
#include "ui/icon_button.h"
#include "ui/scale_transition.h"
#include "ui/screen_frame.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

const QColor kBackground = QColor::fromRgba(0xFF212121);
const QColor kCard = QColor::fromRgba(0xFF313131);

/** The level word of a formatted line ("2026-01-01 10:00:00.000 error …"), "" when it has none. */
QString levelOf(const QString &line)
{
    // Skipping empty parts keeps the level at index 2 even when several spaces separate the words.
    // "2026-01-01 10:00:00.000 error x" splits into date, time, "error", "x". A continuation line
    // whose third word happens to be no level name gives "".
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    if (words.size() < 3 || !logViewerLevels().contains(words[2]))
        return {};
    return words[2];
}

} // namespace

QStringList logViewerLevels()
{
    return {u"trace"_s, u"debug"_s, u"info"_s, u"warning"_s, u"error"_s, u"critical"_s};
}

QStringList logLinesAtLeast(const std::vector<QString> &lines, const QString &level)
{
    const QStringList levels = logViewerLevels();
    // The position in the list is the severity, so the order of `logViewerLevels` matters. A level
    // not in the list gives -1, raised here to 0, which is "trace" and lets every known level
    // through.
    const qsizetype least = std::max<qsizetype>(0, levels.indexOf(level));
    QStringList shown;
    // Carries the decision of the last line with a level on to the lines without one. Starting
    // with false drops continuation lines at the very top, whose own first line is no longer there
    // to tell their level. With "warning" chosen, an "info" line and its continuation go, an
    // "error" line and its continuation stay.
    bool keep = false;
    for (const QString &line : lines) {
        const QString lineLevel = levelOf(line);
        if (!lineLevel.isEmpty())
            keep = levels.indexOf(lineLevel) >= least;
        if (keep)
            shown.append(line);
    }
    return shown;
}

LogViewerScreen::LogViewerScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"logViewerScreen"_s);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, kBackground);
    setPalette(colours);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Like the lines it shows, which the application logs in English, its title is the same in
    // every language: the log viewer is read when reporting a fault.
    m_appBar = new AppBar(u"Log viewer"_s, kBackground);
    m_appBar->addBackButton(32);
    connect(m_appBar, &AppBar::backRequested, this, [this] { closeScreen(this); });
    IconButton *reloadButton = m_appBar->addAction(Icon::reload, 30);
    reloadButton->setObjectName(u"reloadLogButton"_s);
    connect(reloadButton, &QAbstractButton::clicked, this, &LogViewerScreen::reload);
    column->addWidget(m_appBar);

    auto *card = new RoundedCard(kCard);
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(10, 8, 10, 10);
    auto *levelRow = new QHBoxLayout;
    auto *levelLabel = new QLabel(u"Level"_s);
    AppTextStyles::body().applyTo(levelLabel);
    levelRow->addWidget(levelLabel);
    m_level = new QComboBox;
    m_level->setObjectName(u"logLevelChoice"_s);
    m_level->addItems(logViewerLevels());
    m_level->setCurrentText(u"debug"_s);
    // Connected only after the items and the default are set: both change the current text, and
    // `reload` would then use `m_text` before it is created.
    connect(m_level, &QComboBox::currentTextChanged, this, &LogViewerScreen::reload);
    levelRow->addWidget(m_level);
    levelRow->addStretch(1);
    cardColumn->addLayout(levelRow);
    m_text = new QPlainTextEdit;
    m_text->setObjectName(u"logText"_s);
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setStyleSheet(u"QPlainTextEdit { background: #313131; color: white; }"_s);
    QFont mono(u"monospace"_s);
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(12);
    m_text->setFont(mono);
    cardColumn->addWidget(m_text, 1);
    auto *margin = new QVBoxLayout;
    margin->setContentsMargins(10, 10, 10, 10);
    margin->addWidget(card);
    column->addLayout(margin, 1);
    // Comes last because `reload` reads `m_level` and writes `m_text`.
    reload();
}

void LogViewerScreen::reload()
{
    m_text->setPlainText(logLinesAtLeast(recentLogLines(), m_level->currentText()).join(u'\n'));
    // Replacing the text puts the view back at the top, so it is moved to the end, where the
    // newest lines are.
    m_text->verticalScrollBar()->setValue(m_text->verticalScrollBar()->maximum());
}

} // namespace velumo
