#pragma once

#include <QWidget>

#include <functional>

namespace velumo {

class LoadingOverlayHost;
class ScreenStack;

/** The window's root view: the navigation stack inside the root loading-overlay host, the red error
 *  alerts of the logger, and the UI scale factors, recomputed from the window size on every resize
 *  (screens follow them through followUiScale, ui/ui_scale.h). */
class ApplicationRoot : public QWidget {
    Q_OBJECT
public:
    /** `startView` builds the first screen (the log-in screen once accounts exist). */
    explicit ApplicationRoot(std::function<QWidget *()> startView, QWidget *parent = nullptr);
    [[nodiscard]] ScreenStack *screens() const { return m_stack; }
    [[nodiscard]] LoadingOverlayHost *overlayHost() const { return m_host; }
    /** Shows a short red alert over the window. */
    void showAlert(const QString &title, const QString &message);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void hideAlertsWhenEmpty();

    ScreenStack *m_stack;
    LoadingOverlayHost *m_host;
    QWidget *m_alerts;
};

/** The start view's placeholder page, shown until the log-in screen exists. */
[[nodiscard]] QWidget *makePlaceholderPage(QWidget *parent = nullptr);

} // namespace velumo
