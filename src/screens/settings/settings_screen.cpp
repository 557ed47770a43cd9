/*
 * Puts the settings tab together: an app bar with a title that adapts to the space it has, and two
 * panels in a sideways scrolling row. Window resizes and UI scale changes both end in applyScale,
 * which sets the panel widths and then lays out the title again. The app bar is watched
 * separately, since its own width decides whether the title wraps. A language change arrives from
 * the profile panel's callback and goes through retranslate.
 */
#include "screens/settings/settings_screen.h"

#include "core/global_data.h"
#include "l10n/language_texts.h"
#include "platform/async.h"
#include "screens/obd/obd_device_selection_screen.h"
#include "screens/settings/log_viewer_screen.h"
#include "screens/settings/parameters_panel.h"
#include "screens/settings/user_profile_panel.h"
#include "ui/app_colors.h"
#include "ui/icon_button.h"
#include "ui/scale_transition.h"
#include "ui/ui_scale.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace velumo {

using namespace Qt::StringLiterals;

// Nothing is awaited inside, so the task finishes in its first run. The static is filled once and
// each caller gets its own copy.
QCoro::Task<PackageVersion> readPackageVersion()
{
    // Compiled in: the project's version and the number of commits it was built from.
    static const PackageVersion version{QStringLiteral(VELUMO_VERSION), QStringLiteral(VELUMO_BUILD_NUMBER)};
    co_return PackageVersion(version);
}

// With "1.2" and "34" this gives " Version: 1.2 Build: 34". The leading blank matters: showTitle
// keeps it as the one place where the line may break.
QString versionText(const QString &version, const QString &build)
{
    return u" Version: "_s + version + u" Build: "_s + build;
}

// A window 1200 wide gives 400; one 600 wide would give 200 and is raised to 280. The minimum
// applies below 840.
int settingsPanelWidth(int windowWidth)
{
    return std::max(windowWidth / 3, 280);
}

SettingsScreen::SettingsScreen(QWidget *parent)
    : BackgroundPage(u":/assets/images/settings.png"_s, AppColors::backgroundTranslucent, parent)
{
    setObjectName(u"settingsScreen"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_appBar = new AppBar(QString(), AppColors::background);
    // showTitle passes HTML spans, which would appear as plain characters without this format.
    m_appBar->titleLabel()->setTextFormat(Qt::RichText);
    m_logViewer = m_appBar->addAction(Icon::logViewer, 30);
    m_logViewer->setObjectName(u"logViewerButton"_s);
    connect(m_logViewer, &QAbstractButton::clicked, this, &SettingsScreen::openLogViewer);
    m_obd = m_appBar->addAction(Icon::bluetooth, 30);
    m_obd->setObjectName(u"obdButton"_s);
    connect(m_obd, &QAbstractButton::clicked, this, [this] { fireAndForget(obdSelectAndConnect(this)); });
    outer->addWidget(m_appBar);
    // Taken before showTitle can raise the minimum height, so the bar can shrink back once the
    // title fits in one row again.
    m_oneLineBarHeight = m_appBar->minimumHeight();
    // Whether the title fits in one row is known only once the bar has its width.
    m_appBar->installEventFilter(this);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(u"settingsPanels"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    auto *row = new QWidget;
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(20, 10, 20, 10);
    rowLayout->setSpacing(10);
    // The callback lives in the panel and may run a rebuild of the whole screen, so it checks that
    // the screen still exists.
    const QPointer<SettingsScreen> self(this);
    m_profile = new UserProfilePanel([self] {
        if (self)
            self->retranslate();
    });
    m_parameters = new ParametersPanel;
    rowLayout->addWidget(m_profile);
    rowLayout->addWidget(m_parameters);
    // Two panels of a third each leave space in a wide window; the stretch takes it and keeps them
    // at the left.
    rowLayout->addStretch(1);
    m_scroll->setWidget(row);
    row->setAutoFillBackground(false); // setWidget turned it on
    outer->addWidget(m_scroll, 1);

    // From here on the title and both panels are used, so these calls come after all of them are
    // created.
    showTitle();
    fireAndForget(readVersion());
    followUiScale(this, [this] { applyScale(); });
}

// Until the version is there the title shows empty values; the second showTitle fills them in.
QCoro::Task<> SettingsScreen::readVersion()
{
    const QPointer<SettingsScreen> self(this);
    const PackageVersion version = co_await readPackageVersion();
    if (!self)
        co_return;
    m_version = version;
    showTitle();
}

QString SettingsScreen::titleText() const
{
    return globalData().languageTexts.settings + u":"_s + versionText(m_version.version, m_version.build);
}

// Can be called at any time and as often as needed: it starts again from one row and derives
// wrapping and bar height from the label's present width.
void SettingsScreen::showTitle()
{
    const double font = scaleFont();
    const QString title = globalData().languageTexts.settings + u":"_s;
    // Only the blank after the title may break: version and build stay together on one line.
    QString version = versionText(m_version.version, m_version.build).toHtmlEscaped();
    // Escaping came first, or the ampersands added here would be escaped as well. " Version: 1.2
    // Build: 34" becomes " Version:&nbsp;1.2&nbsp;Build:&nbsp;34".
    version = version.left(1) + version.mid(1).replace(u' ', u"&nbsp;"_s);
    const QString text = u"<span style=\"font-size:%1px; font-weight:bold;\">%2</span>"
                         u"<span style=\"font-size:%3px;\">%4</span>"_s.arg(std::lround(20 * font))
                             .arg(title.toHtmlEscaped())
                             .arg(std::lround(13 * font))
                             .arg(version);
    // One row when it fits beside the buttons; otherwise (German in a narrow window) version and build
    // go to a second line rather than being cut off.
    QLabel *label = m_appBar->titleLabel();
    // Wrapping left on from an earlier call would distort the size hint, which has to measure the
    // title as a single row.
    label->setWordWrap(false);
    m_appBar->setTitle(text);
    if (label->sizeHint().width() > label->width()) {
        label->setWordWrap(true);
        m_appBar->setTitle(text);
    }
    // Before the first layout the label can have no width; 0 then lets the one-line height win
    // below. Otherwise 8 pixels are added to the wrapped text's height.
    const int wrapped = label->width() > 0 ? label->heightForWidth(label->width()) + 8 : 0;
    m_appBar->setMinimumHeight(std::max(m_oneLineBarHeight, wrapped));
}

// Runs inside the signal of a selector that belongs to m_profile; this works because the panel's
// rebuild defers deleting its old widgets.
void SettingsScreen::retranslate()
{
    showTitle();
    m_profile->rebuild();
    m_parameters->rebuild();
}

void SettingsScreen::openLogViewer()
{
    fireAndForget(navigateWithScaleTransition(this, new LogViewerScreen));
}

// Measures the window rather than this page, and gives both panels the same width.
void SettingsScreen::applyScale()
{
    const int windowWidth = window() != nullptr ? window()->width() : width();
    const int panel = settingsPanelWidth(windowWidth);
    m_profile->setFixedWidth(panel);
    m_parameters->setFixedWidth(panel);
    showTitle();
}

bool SettingsScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed: it still goes to the base class, so the bar handles its resize
    // as usual.
    if (watched == m_appBar && event->type() == QEvent::Resize)
        showTitle();
    return BackgroundPage::eventFilter(watched, event);
}

void SettingsScreen::resizeEvent(QResizeEvent *event)
{
    BackgroundPage::resizeEvent(event);
    applyScale();
}

} // namespace velumo
