#pragma once

#include "screens/settings/parameters_controller.h"
#include "ui/screen_frame.h"

#include <QList>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace velumo {

class IconButton;
class OnOffSwitch;
class ParameterInputField;

/** The right-hand panel of the settings: the title "Parameters" with the save button, then a
 *  scrolling column of the parameter fields (label, information button) and the four switches. The
 *  texts typed stay in the controller when the panel is built again in another language. A refused
 *  field is named in a message and nothing is saved. */
class ParametersPanel : public RoundedCard {
    Q_OBJECT
public:
    explicit ParametersPanel(QWidget *parent = nullptr);

    [[nodiscard]] ParametersController &controller() { return *m_controller; }
    [[nodiscard]] IconButton *saveButton() const { return m_save; }
    /** The shown fields, in the order of the table. */
    [[nodiscard]] const QList<ParameterInputField *> &fields() const { return m_fields; }
    [[nodiscard]] const QList<OnOffSwitch *> &switches() const { return m_switches; }
    /** Builds the content again from the controller, in the current language. */
    void rebuild();

private:
    QCoro::Task<> save();
    void syncSwitches();

    ParametersController *m_controller;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    IconButton *m_save = nullptr;
    QList<ParameterInputField *> m_fields;
    QList<OnOffSwitch *> m_switches;
};

} // namespace velumo
