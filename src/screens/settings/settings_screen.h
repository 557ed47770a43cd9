#pragma once

#include "ui/screen_frame.h"

#include <QString>

#include <qcoro/qcorotask.h>

class QHBoxLayout;
class QScrollArea;

namespace velumo {

class IconButton;
class ParametersPanel;
class UserProfilePanel;

/** The application's version and build number. */
struct PackageVersion {
    QString version;
    QString build;
};

/** The version of this build; the first call of a run reads it, later calls get the same answer. */
[[nodiscard]] QCoro::Task<PackageVersion> readPackageVersion();

/** The title row's second text: " Version: " and the version, " Build: " and the build number. */
[[nodiscard]] QString versionText(const QString &version, const QString &build);

/** The width of each settings panel in a window `windowWidth` wide: a third of it, at least 280. */
[[nodiscard]] int settingsPanelWidth(int windowWidth);

/** The settings tab: the title "Settings:" with the version and build, the log viewer and OBD adapter
 *  buttons, and the user profile and parameters panels side by side in a row that scrolls sideways.
 *  A change of the language builds the title and both panels again (typed texts stay). */
class SettingsScreen : public BackgroundPage {
    Q_OBJECT
public:
    explicit SettingsScreen(QWidget *parent = nullptr);

    [[nodiscard]] AppBar *appBar() const { return m_appBar; }
    [[nodiscard]] IconButton *logViewerButton() const { return m_logViewer; }
    [[nodiscard]] IconButton *obdButton() const { return m_obd; }
    [[nodiscard]] UserProfilePanel *profilePanel() const { return m_profile; }
    [[nodiscard]] ParametersPanel *parametersPanel() const { return m_parameters; }
    [[nodiscard]] QString titleText() const;
    void openLogViewer();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> readVersion();
    void showTitle();
    void retranslate();
    void applyScale();

    AppBar *m_appBar = nullptr;
    IconButton *m_logViewer = nullptr;
    IconButton *m_obd = nullptr;
    QScrollArea *m_scroll = nullptr;
    UserProfilePanel *m_profile = nullptr;
    ParametersPanel *m_parameters = nullptr;
    PackageVersion m_version;
    int m_oneLineBarHeight = 0; ///< the app bar's height while the title takes one line
};

} // namespace velumo
