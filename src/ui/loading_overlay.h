#pragma once

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace velumo {

/** The content of the loading overlay: a white disc with a spinning ring and the logo inside it,
 *  centred 10 px left of the middle and 200 px above it. It covers its host and takes its input. */
class LoadingOverlayContent : public QWidget {
    Q_OBJECT
public:
    explicit LoadingOverlayContent(QWidget *parent = nullptr);
    /** Where the disc and the logo go for a host of size w × h. */
    [[nodiscard]] static QRect ringRect(QSize hostSize);
    [[nodiscard]] static QRect logoRect(QSize hostSize);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation *m_spin;
    int m_angle = 0;
};

/** A host of a loading overlay: holds one body widget and an overlay on top of it that is shown and
 *  hidden at once (no fade). Overlay control from any widget below a host goes through
 *  LoadingOverlayHost::of(widget). */
class LoadingOverlayHost : public QWidget {
    Q_OBJECT
public:
    explicit LoadingOverlayHost(QWidget *body, QWidget *parent = nullptr);
    [[nodiscard]] QWidget *body() const { return m_body; }
    void showOverlay();
    void hideOverlay();
    [[nodiscard]] bool isOverlayShown() const;
    /** The nearest host at or above the widget, or null. */
    [[nodiscard]] static LoadingOverlayHost *of(QWidget *widget);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_body;
    LoadingOverlayContent *m_overlay;
};

/** Places a screen body inside a loading-overlay host of its own. */
[[nodiscard]] LoadingOverlayHost *wrapWithLoadingOverlay(QWidget *body, QWidget *parent = nullptr);

/** Shows the overlay of the host above `context` and hides it again when it goes out of scope, on
 *  every path out of the operation, errors included. */
class OverlayGuard {
public:
    explicit OverlayGuard(QWidget *context);
    ~OverlayGuard();
    OverlayGuard(const OverlayGuard &) = delete;
    OverlayGuard &operator=(const OverlayGuard &) = delete;
    /** Hides now (the destructor then does nothing). */
    void release();

private:
    QPointer<LoadingOverlayHost> m_host;
};

} // namespace velumo
