#pragma once

#include "navigation_session/navigation_controller.h"
#include "navigation_session/navigation_view.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace velumo {

class GuidancePlaceholderView;
class TextSpeaker;
class IconButton;
class IconView;
class LoadingOverlayHost;
class ScrollingText;
class TileSource;
class VoiceMessageRecording;

/** The navigation screen: the app bar (back arrow, the active car's picture, the title, the guidance,
 *  speech-output, instruction and station switches), the guidance view filling the body, over it the
 *  seven side buttons at the left edge, the message and instruction panels and, at the top, the slot of
 *  the route's stop overview; all inside a loading-overlay host of its own. On this platform the
 *  guidance view is the placeholder (`GuidancePlaceholderView`), whose gestures stand in for the
 *  platform's: press and hold asks whether the next point is reached, a double click listens for a
 *  spoken command, the microphone button records a voice message and "leave" ends the navigation as
 *  the back arrow does.
 *
 *  The screen is a thin widget over `NavigationController`: it builds once, draws the controller's
 *  state in render(), and answers the controller's dialogs and screens. It initialises the controller
 *  when it is made, starts the refresh tick when it is first drawn, and runs `_navigationFinished`
 *  (which stops the tick) when it is left or goes. */
class NavigationScreen : public QWidget, public NavigationView {
    Q_OBJECT
public:
    /** The side buttons, from the top (390 pixels above the body's bottom) down to the bottom one (30). */
    enum class SideButton { obd, logViewer, info, socAtNextStop, messages, positionSharing, followMyLocation };
    static constexpr int kSideButtonCount = 7;

    /** `tiles`: the tile layer of the guidance view (the shared one of the run when null). */
    explicit NavigationScreen(NavigationServices services = defaultNavigationServices(), TileSource *tiles = nullptr,
                              QWidget *parent = nullptr);
    ~NavigationScreen() override;

    [[nodiscard]] NavigationController &controller() { return *m_controller; }
    [[nodiscard]] GuidancePlaceholderView *guidanceView() const { return m_guidanceView; }
    [[nodiscard]] IconButton *backButton() const { return m_back; }
    [[nodiscard]] LoadingOverlayHost *overlayHost() const { return m_host; }
    [[nodiscard]] QPushButton *carButton() const { return m_carButton; }
    [[nodiscard]] QLabel *titleLabel() const { return m_title; }
    [[nodiscard]] IconButton *guidanceButton() const { return m_guidanceButton; }
    [[nodiscard]] IconButton *speechOutputButton() const { return m_speechOutputButton; }
    [[nodiscard]] IconButton *instructionsButton() const { return m_instructionsButton; }
    [[nodiscard]] IconButton *stationsButton() const { return m_stationsButton; }
    [[nodiscard]] IconButton *sideButton(SideButton which) const { return m_sideButtons[std::size_t(which)]; }
    [[nodiscard]] QWidget *messagePanel() const { return m_messagePanel; }
    [[nodiscard]] ScrollingText *messageText() const { return m_messageText; }
    [[nodiscard]] QWidget *instructionPanel() const { return m_instructionPanel; }
    [[nodiscard]] QLabel *instructionDistance() const { return m_instructionDistance; }

    /** The area at the top, full width and `navigationStopOverviewHeight` high, that holds the route's
     *  stop overview (a `RouteStopOverview` of the screen's route from the start). */
    [[nodiscard]] QWidget *stopOverviewSlot() const { return m_stopOverviewSlot; }
    /** Puts `panel` into the stop-overview slot (the screen owns it; a panel set before is deleted).
     *  `render()` calls `rebuild` on every redraw, also at each refresh tick. A panel with a signal
     *  `longPressed()` gets it connected to `_openRoutePlanning`. */
    void setStopOverview(QWidget *panel, std::function<void()> rebuild = {});

    // -- NavigationView ----------------------------------------------------------------------------------------
    [[nodiscard]] bool isShown() const override { return !m_left; }
    void redraw() override { render(); }
    void showOverlay() override;
    void hideOverlay() override;
    QCoro::Task<bool> askYesNo(QString title, QString text, QString yesLabel, QString noLabel) override;
    QCoro::Task<std::optional<bool>> askYesNoClose(QString title, QString text, QString yesLabel,
                                                   QString noLabel) override;
    QCoro::Task<> showSocAtNextStopDialog(std::shared_ptr<RouteData> route) override;
    /** Leaves the screen: the trip is settled (`_navigationFinished`), then the screen closes. */
    void leave() override;
    QCoro::Task<std::optional<UserData>> pickShareUser() override;
    QCoro::Task<> openCarList() override;
    void openLogViewer() override;
    QCoro::Task<> openRoutePlanning(std::shared_ptr<RouteData> route, std::function<void()> routeChanged) override;
    QCoro::Task<bool> toggleVoiceMessageRecording() override;
    /** Reads the text aloud where a text-to-speech engine is installed, else shows it in a message
     *  dialog titled with the sender's name. */
    QCoro::Task<> presentTextMessage(NotificationData message) override;
    QCoro::Task<> showSpeechCommandHelp() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    /** A long press on the stop overview: the route planning. */
    void openRoutePlanningFromOverview();

private:
    void buildLayout(TileSource *tiles, std::shared_ptr<GuidanceService> guidance);
    QWidget *buildAppBar();
    void buildPanels(QWidget *body);
    void buildSideButtons(QWidget *body);
    void connectControls();
    void render();
    void applyScale();
    /** Places the panels, the slot and the side buttons over the guidance view. */
    void placeOverlays();

    std::unique_ptr<NavigationController> m_controller;
    std::shared_ptr<VoiceMessageRecording> m_recording;
    LoadingOverlayHost *m_host = nullptr;
    QWidget *m_body = nullptr;
    GuidancePlaceholderView *m_guidanceView = nullptr;
    IconButton *m_back = nullptr;
    QPushButton *m_carButton = nullptr;
    QLabel *m_title = nullptr;
    IconButton *m_guidanceButton = nullptr;
    IconButton *m_speechOutputButton = nullptr;
    IconButton *m_instructionsButton = nullptr;
    IconButton *m_stationsButton = nullptr;
    std::array<IconButton *, kSideButtonCount> m_sideButtons{};
    std::array<QWidget *, kSideButtonCount> m_sideBackgrounds{};
    QWidget *m_stopOverviewSlot = nullptr;
    QVBoxLayout *m_stopOverviewLayout = nullptr;
    QPointer<QWidget> m_stopOverview;
    std::function<void()> m_rebuildStopOverview;
    QWidget *m_messagePanel = nullptr;
    ScrollingText *m_messageText = nullptr;
    QWidget *m_instructionPanel = nullptr;
    IconView *m_instructionIcon = nullptr;
    QLabel *m_instructionDistance = nullptr;
    ScrollingText *m_instructionText = nullptr;
    /** The text-to-speech engine; null where none is installed (asked once). */
    TextSpeaker *speaker();
    std::unique_ptr<TextSpeaker> m_speaker;
    bool m_speakerChecked = false;
    QString m_carPictureKey; ///< the picture the car button shows, to skip decoding it again
    bool m_left = false;
    bool m_built = false;
};

/** Opens a navigation screen for the current route over `context` with the scale transition. */
void openNavigationScreen(QWidget *context, NavigationServices services = defaultNavigationServices());

/** Makes the map page's navigate button open the navigation screen after its calculation. */
void installNavigationScreen();

} // namespace velumo
