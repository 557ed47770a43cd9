#pragma once

#include "app/home_screen_controller.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

class QLabel;
class QSpacerItem;
class QStackedWidget;

namespace velumo {

class HomeScreen;
class IconButton;
class LoadingOverlayHost;
class ToggleIconButton;

/** Builds the widget of one page of the home screen when it is first shown. */
using HomePageFactory = std::function<QWidget *(HomePage page, HomeScreen &home)>;

/** The real services: the reload's seven loads in their order, the notification poll and the
 *  notifications button of the notification functions. */
[[nodiscard]] HomeScreenServices defaultHomeScreenServices();
/** The pages of the areas that exist; an area still to come shows an empty page. */
[[nodiscard]] HomePageFactory defaultHomePages();

/** The main screen after log-in: an app bar (reload, the title "Velumo Navigation", the
 *  notifications toggle), the seven pages in a paged view (map, personal routes, trip log, places,
 *  cars, online functions, settings) and a bottom bar with one icon per page. The page shown and the
 *  bar's selection always agree. A page is built the first time it is shown.
 *
 *  Its controller starts the notification poll when the screen is made and stops it (if it is still
 *  its own) when the screen goes. The reload replaces this screen by a new one, which starts on the
 *  map page with a poll of its own. */
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    explicit HomeScreen(HomeScreenServices services = defaultHomeScreenServices(),
                        HomePageFactory pages = defaultHomePages(), QWidget *parent = nullptr);
    ~HomeScreen() override;

    [[nodiscard]] HomeScreenController &controller() { return *m_controller; }
    /** The page's widget once it was built, else null (the pages' "view keys"). */
    [[nodiscard]] QWidget *page(HomePage page) const;
    /** Shows page `index` at once, without animation (the page controller's jump). */
    void jumpToPage(int index);
    [[nodiscard]] int shownPage() const;

    [[nodiscard]] IconButton *reloadButton() const { return m_reload; }
    [[nodiscard]] ToggleIconButton *notificationButton() const { return m_notifications; }
    [[nodiscard]] QList<IconButton *> barItems() const { return m_barItems; }
    [[nodiscard]] LoadingOverlayHost *overlayHost() const { return m_host; }

    /** The title of the app bar, the same in every language. */
    static constexpr const char *kTitle = "Velumo Navigation";

private:
    void render();
    /** Sizes the icons and gaps by the current scale factors. */
    void applyScale();
    void ensurePage(int index);
    void onReplaceRequested();

    HomeScreenServices m_services;
    HomePageFactory m_pageFactory;
    HomeScreenController *m_controller;
    LoadingOverlayHost *m_host = nullptr;
    QStackedWidget *m_pages = nullptr;
    std::array<QWidget *, kHomePageCount> m_slots{};
    std::array<QPointer<QWidget>, kHomePageCount> m_built{};
    IconButton *m_reload = nullptr;
    ToggleIconButton *m_notifications = nullptr;
    QList<IconButton *> m_barItems;
    QList<QSpacerItem *> m_barGaps;
};

/** Takes `current` off its screen stack at once and opens `next` in its place with the scale
 *  transition. When `current` is on no stack any more, `next` is dropped. */
void replaceScreen(QWidget *current, QWidget *next);

} // namespace velumo
