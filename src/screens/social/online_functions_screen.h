#pragma once

#include "screens/social/online_functions_controller.h"
#include "ui/screen_frame.h"

#include <QList>

class QVBoxLayout;

namespace velumo {

class IconButton;
class OnOffSwitch;
class RoundedCard;

/** The "Online functions" tab: the deny-all switch and the trusted-users panel (reload, add, and per
 *  row a voice message, a text message and removal), over the controller, and the banner over the
 *  tab while the panel records. Rows hand their user's id to the actions. */
class OnlineFunctionsScreen : public BackgroundPage {
    Q_OBJECT
public:
    explicit OnlineFunctionsScreen(QWidget *parent = nullptr);
    OnlineFunctionsScreen(std::shared_ptr<OnlineFunctionsPrompts> prompts, QWidget *parent);

    [[nodiscard]] OnlineFunctionsController &controller() { return *m_controller; }
    [[nodiscard]] AppBar *appBar() const { return m_appBar; }
    [[nodiscard]] OnOffSwitch *denySwitch() const { return m_deny; }
    [[nodiscard]] IconButton *reloadButton() const { return m_reload; }
    [[nodiscard]] IconButton *addButton() const { return m_add; }
    /** The rows' widgets, one per trusted user in list order. */
    [[nodiscard]] const QList<QWidget *> &rows() const { return m_rowWidgets; }
    /** "Message recording is active!" over the top of the tab; shown while recording. */
    [[nodiscard]] QWidget *recordingBanner() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void render();

    OnlineFunctionsController *m_controller;
    AppBar *m_appBar = nullptr;
    OnOffSwitch *m_deny = nullptr;
    IconButton *m_reload = nullptr;
    IconButton *m_add = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QList<QWidget *> m_rowWidgets;
    RoundedCard *m_banner = nullptr;
};

/** The prompts answered with the shared dialogs over the window of `context`. */
[[nodiscard]] std::shared_ptr<OnlineFunctionsPrompts> makeDialogOnlineFunctionsPrompts(QWidget *context);

} // namespace velumo
