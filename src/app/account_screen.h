#pragma once

#include "app/account_view.h"
#include "ui/asset_image.h"
#include "ui/icons.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace velumo {

class IconButton;
class LoadingOverlayHost;

/** The frame the three account screens share: a background image filling the window, an app bar with
 *  a title (and a back button where the screen has one), and the body under its own loading-overlay
 *  host. It is the screens' AccountView: the shared dialogs over its window, its overlay, its screen
 *  stack. */
class AccountScreen : public QWidget, public AccountView {
    Q_OBJECT
public:
    /** `backgroundAsset` is a resource path (":/assets/images/…"). */
    AccountScreen(const QString &backgroundAsset, bool hasBackButton, QWidget *parent = nullptr);
    ~AccountScreen() override;

    [[nodiscard]] LoadingOverlayHost *overlayHost() const { return m_host; }
    [[nodiscard]] QLabel *titleLabel() const { return m_title; }
    [[nodiscard]] IconButton *backButton() const { return m_back; }

    // AccountView
    [[nodiscard]] bool isShown() const override;
    QCoro::Task<> showMessage(QString title, QString text) override;
    QCoro::Task<bool> askYesNo(QString title, QString text, QString yesLabel, QString noLabel) override;
    void showOverlay() override;
    void hideOverlay() override;
    void close() override;
    void openHomeScreen() override;
    void openRegistration() override;
    void openPasswordChange() override;

protected:
    /** The area under the app bar where the screen puts its content. */
    [[nodiscard]] QVBoxLayout *bodyLayout() const { return m_bodyLayout; }
    void setTitle(const QString &title);
    /** Shows or hides the background image and the app bar (a plain background without them). */
    void setFrameShown(bool shown);
    /** The field that takes the keyboard focus when the screen is shown; none by default. */
    [[nodiscard]] virtual QWidget *initialFocus() const { return nullptr; }
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    AssetImage m_background; ///< decoded when the frame is first painted, at the size it is painted
    LoadingOverlayHost *m_host = nullptr;
    QWidget *m_appBar = nullptr;
    QLabel *m_title = nullptr;
    bool m_frameShown = true;
    IconButton *m_back = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    bool m_closed = false;
};

/** A rounded card in the card colour, holding the layout it is given. */
[[nodiscard]] QWidget *makeCard(QWidget *parent = nullptr);

/** A tappable row of the log-in form: an icon and a text in the body style. */
[[nodiscard]] QPushButton *makeActionRow(Icon icon, const QString &text, QWidget *parent = nullptr);

} // namespace velumo
