#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

class QComboBox;
class QPlainTextEdit;

namespace velumo {

class AppBar;

/** The levels the log viewer can show from, least severe first (spdlog's names). */
[[nodiscard]] QStringList logViewerLevels();

/** The lines of `lines` (the log's ring, formatted "date time level message") whose level is
 *  `level` or more severe; a line of no known level (a stack trace's continuation) goes with the
 *  line before it. */
[[nodiscard]] QStringList logLinesAtLeast(const std::vector<QString> &lines, const QString &level);

/** The in-app log viewer: the last lines the application logger kept (already redacted: no key,
 *  token or password reaches them), newest at the bottom, in dark colours, with a choice of the least
 *  level shown and a reload. The back arrow closes it. */
class LogViewerScreen : public QWidget {
    Q_OBJECT
public:
    explicit LogViewerScreen(QWidget *parent = nullptr);

    [[nodiscard]] QPlainTextEdit *text() const { return m_text; }
    [[nodiscard]] QComboBox *levelChoice() const { return m_level; }
    [[nodiscard]] AppBar *appBar() const { return m_appBar; }
    /** Reads the log's lines again. */
    void reload();

private:
    AppBar *m_appBar;
    QComboBox *m_level;
    QPlainTextEdit *m_text;
};

} // namespace velumo
