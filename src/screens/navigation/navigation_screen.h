#pragma once

#include "navigation_session/navigation_controller.h"
#include "navigation_session/navigation_view.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;

namespace velumo {

class GuidancePlaceholderView;
class IconButton;
class LoadingOverlayHost;
class TileSource;

/** The navigation screen: an app bar with the back arrow (`_navigationEnd`) and the title, over the
 *  guidance view, inside a loading-overlay host of its own. On this platform the guidance view is the
 *  placeholder (`GuidancePlaceholderView`), whose gestures stand in for the platform's: press and hold
 *  asks whether the next point is reached, a double click listens for a spoken command, the microphone
 *  button records a voice message and "leave" leaves the screen.
 *
 *  The screen is a thin widget over `NavigationController`: it builds once, draws the controller's
 *  state in render(), and answers the controller's dialogs. It initialises the controller when it is
 *  made and runs `_navigationFinished` when it is left or goes. */
class NavigationScreen : public QWidget, public NavigationView {
    Q_OBJECT
public:
    /** `tiles`: the tile layer of the guidance view (the shared one of the run when null). */
    explicit NavigationScreen(NavigationServices services = defaultNavigationServices(), TileSource *tiles = nullptr,
                              QWidget *parent = nullptr);
    ~NavigationScreen() override;

    [[nodiscard]] NavigationController &controller() { return *m_controller; }
    [[nodiscard]] GuidancePlaceholderView *guidanceView() const { return m_guidanceView; }
    [[nodiscard]] IconButton *backButton() const { return m_back; }
    [[nodiscard]] LoadingOverlayHost *overlayHost() const { return m_host; }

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

private:
    void buildLayout(TileSource *tiles, std::shared_ptr<GuidanceService> guidance);
    void render();
    void applyScale();

    std::unique_ptr<NavigationController> m_controller;
    LoadingOverlayHost *m_host = nullptr;
    GuidancePlaceholderView *m_guidanceView = nullptr;
    IconButton *m_back = nullptr;
    QLabel *m_title = nullptr;
    bool m_left = false;
};

/** Opens a navigation screen for the current route over `context` with the scale transition. */
void openNavigationScreen(QWidget *context, NavigationServices services = defaultNavigationServices());

/** Makes the map page's navigate button open the navigation screen after its calculation. */
void installNavigationScreen();

} // namespace velumo
