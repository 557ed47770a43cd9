#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace velumo {

/** The disc of the loading overlay: a white disc with a spinning ring and the logo inside it. It
 *  paints what lies beneath it from a picture taken once the overlay is up (and again after a
 *  resize), so that each frame of the spin repaints the disc alone and not the screen below it. It
 *  is a child of the overlay's host, above the overlay, so that the screen below knows it is covered. */
class LoadingSpinner : public QWidget {
    Q_OBJECT
public:
    explicit LoadingSpinner(QWidget *parent = nullptr);
    /** Turns the ring to `degrees` and repaints the disc (the animation does it 60 times a second). */
    void setAngle(int degrees);
    [[nodiscard]] int angle() const { return m_angle; }
    /** Where the logo goes, in the disc's coordinates. */
    void setLogoRect(const QRect &rect) { m_logo = rect; }
    /** Takes the picture of what lies beneath again, once the events waiting now are handled; until
     *  then the disc is drawn over the screen below as it is. */
    void refreshBackdrop();
    [[nodiscard]] bool hasBackdrop() const { return !m_backdrop.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void takeBackdrop();
    void dropBackdrop();

    QVariantAnimation *m_spin;
    QPixmap m_backdrop;
    QRect m_logo;
    int m_angle = 0;
    bool m_capturing = false;
    bool m_backdropPending = false;
};

/** The loading overlay over a host: transparent, it covers the host and takes its input; the
 *  spinner's disc sits over it, centred 10 px left of the middle and 200 px above it. */
class LoadingOverlayContent : public QWidget {
    Q_OBJECT
public:
    explicit LoadingOverlayContent(QWidget *parent = nullptr);
    /** Where the disc and the logo go for a host of size w × h. */
    [[nodiscard]] static QRect ringRect(QSize hostSize);
    [[nodiscard]] static QRect logoRect(QSize hostSize);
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
    [[nodiscard]] LoadingSpinner *spinner() const { return m_spinner; }
    /** The nearest host at or above the widget, or null. */
    [[nodiscard]] static LoadingOverlayHost *of(QWidget *widget);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeOverlay();

    QWidget *m_body;
    LoadingOverlayContent *m_overlay;
    LoadingSpinner *m_spinner;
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
