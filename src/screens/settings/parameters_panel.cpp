/*
 * Lays out the parameters card and ties its widgets to the controller. The inputs work on the
 * controller's text controllers, so a rebuild can throw away the widgets without reading them back
 * first. A switch writes its flag at once, and flagsChanged brings the flags back to the switches
 * through syncSwitches. Saving awaits the controller and shows a dialog only when a field was
 * refused.
 */
#include "screens/settings/parameters_panel.h"

#include "core/global_data.h"
#include "l10n/language_texts.h"
#include "platform/async.h"
#include "ui/app_colors.h"
#include "ui/app_text_styles.h"
#include "ui/icon_button.h"
#include "screens/controls/on_off_switch.h"
#include "ui/parameter_input_field.h"
#include "ui/separator_line.h"
#include "ui/shared_dialogs.h"
#include "screens/controls/transparent_scroll_area.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

using Flag = ParametersController::Flag;
// The position links three things: the flag here, its pair of texts in rebuild and its entry in
// m_switches. A new flag needs the same place in all of them.
constexpr Flag kFlags[] = {Flag::calculationWithElevation, Flag::darkMode, Flag::automaticMeasurement,
                           Flag::debugMode};

} // namespace

ParametersPanel::ParametersPanel(QWidget *parent)
    : RoundedCard(AppColors::backgroundTranslucent, parent), m_controller(new ParametersController(this)),
      m_layout(new QVBoxLayout(this))
{
    setObjectName(u"parametersPanel"_s);
    m_layout->setContentsMargins(8, 8, 8, 8);
    connect(m_controller, &ParametersController::flagsChanged, this, &ParametersPanel::syncSwitches);
    rebuild();
}

void ParametersPanel::rebuild()
{
    // Deletion waits for the event loop, so the old content is taken out of the layout and hidden
    // now; otherwise it would show beside the new one until then.
    if (m_content != nullptr) {
        m_layout->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    // Both lists point into the old content. Emptying them keeps syncSwitches and callers of the
    // getters away from widgets about to be deleted.
    m_fields.clear();
    m_switches.clear();
    const LanguageTexts &texts = globalData().languageTexts;
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    auto *title = new QLabel(texts.parameters);
    title->setObjectName(u"parametersTitle"_s);
    AppTextStyles::title().applyTo(title);
    header->addWidget(title);
    header->addSpacing(10);
    m_save = new IconButton(Icon::contentSave, 30);
    m_save->setObjectName(u"saveParametersButton"_s);
    m_save->setColor(AppColors::white);
    connect(m_save, &QAbstractButton::clicked, this, [this] { fireAndForget(save()); });
    header->addWidget(m_save);
    header->addStretch(1);
    column->addLayout(header);
    column->addWidget(separatorLine(AppColors::white, 1));
    column->addSpacing(5);

    auto *rows = new QWidget;
    auto *rowColumn = new QVBoxLayout(rows);
    rowColumn->setContentsMargins(0, 0, 6, 0);
    rowColumn->setSpacing(15);
    const QList<ParameterField> fields = parameterFields(texts);
    // The index counts hidden fields too, because the controller has a text for each field of the
    // table, shown or not. It therefore also names the widget, while m_fields holds just the shown
    // ones.
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (!fields[i].shown)
            continue;
        auto *field = new ParameterInputField(m_controller->text(int(i)), fields[i].label, fields[i].explanation);
        field->setObjectName(u"parameter-%1"_s.arg(i));
        m_fields.append(field);
        rowColumn->addWidget(field);
    }
    const std::pair<QString, QString> switchTexts[] = {{texts.elevationOn, texts.elevationOff},
                                                       {texts.darkModeOn, texts.darkModeOff},
                                                       {texts.automaticMeasurementOn, texts.automaticMeasurementOff},
                                                       {texts.debugModeOn, texts.debugModeOff}};
    for (int i = 0; i < 4; ++i) {
        auto *toggle = new OnOffSwitch(switchTexts[i].first, switchTexts[i].second);
        toggle->setObjectName(u"parameterSwitch-%1"_s.arg(i));
        // Set before the signal is connected, so showing the current state does not write the flag
        // again.
        toggle->setChecked(ParametersController::flag(kFlags[i]));
        const Flag flag = kFlags[i];
        connect(toggle, &QAbstractButton::toggled, this, [this, flag](bool on) { m_controller->setFlag(flag, on); });
        m_switches.append(toggle);
        rowColumn->addWidget(toggle);
    }
    rowColumn->addStretch(1);

    QScrollArea *scroll = transparentScrollArea(rows, u"parametersScroll"_s);
    column->addWidget(scroll, 1);
    m_layout->addWidget(m_content);
}

void ParametersPanel::syncSwitches()
{
    for (int i = 0; i < m_switches.size(); ++i) {
        // Without the blocker setChecked would emit toggled, and the connection made in rebuild
        // would send the value back to setFlag.
        const QSignalBlocker blocker(m_switches[i]);
        m_switches[i]->setChecked(ParametersController::flag(kFlags[i]));
    }
}

QCoro::Task<> ParametersPanel::save()
{
    // The panel may be destroyed while the save is awaited; the pointer then turns null and
    // nothing of the panel is touched afterwards.
    const QPointer<ParametersPanel> self(this);
    const std::optional<QString> refused = co_await m_controller->saveParameters();
    // No label means every field was accepted, so there is nothing to tell.
    if (!self || !refused)
        co_return;
    const LanguageTexts &texts = globalData().languageTexts;
    const QString message = texts.errorOccurred + u"\n"_s + *refused;
    co_await showMessageDialog(this, message, texts.parameters);
}

} // namespace velumo
