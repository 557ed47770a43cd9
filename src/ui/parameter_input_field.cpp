/*
 * Builds a labelled text field with an information button as its suffix and wires that button to a
 * message dialog. The typed text goes through the controller the caller passes in, so the widget
 * keeps no value of its own.
 */
#include "ui/parameter_input_field.h"

#include "platform/async.h"
#include "ui/app_colors.h"
#include "ui/app_text_field.h"
#include "ui/app_text_styles.h"
#include "ui/icon_button.h"
#include "ui/shared_dialogs.h"

#include <QVBoxLayout>

namespace velumo {

using namespace Qt::StringLiterals;

ParameterInputField::ParameterInputField(TextController *controller, const QString &title, const QString &explanation,
                                         QWidget *parent)
    : QWidget(parent), m_title(title), m_explanation(explanation)
{
    m_info = new IconButton(Icon::explanation, 24);
    m_info->setObjectName(u"infoButton"_s);
    m_info->setPadding(4);

    AppTextFieldOptions options;
    options.label = title;
    options.controller = controller;
    options.labelStyle = AppTextStyles::body();
    options.floatingLabelStyle = AppTextStyles::body();
    // The button goes into the field as its suffix, so the outer layout holds the field alone.
    options.suffix = m_info;
    options.fillColor = AppColors::background;
    options.focusedUnderline = {AppColors::grey, 5};
    options.idleUnderline = {AppColors::grey, 1};
    m_field = new AppTextField(std::move(options), this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_field);

    // A click comes long after the constructor's references may have ended, so the dialog reads
    // the title and explanation from the copies in the members.
    connect(m_info, &IconButton::clicked, this,
            [this] { fireAndForget(showMessageDialog(this, m_explanation, m_title)); });
}

} // namespace velumo
