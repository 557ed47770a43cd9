/*
 * Turns the global parameters into a list of editable texts and back. `parameterFields` describes
 * each field by a pointer to its member in `GlobalParameter`, so reading, checking and writing are
 * generic loops over that list. The controller makes one text controller per field at
 * construction; `saveParameters` collects their texts, has them checked as a whole, and only then
 * replaces the global parameters and sends them to the database. Fields, texts and controllers are
 * matched by index alone, so their order must agree. The flags bypass this path and change the
 * global parameters at once.
 */
#include "screens/settings/parameters_controller.h"

#include "backend/database_backend_supabase.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "l10n/language_texts.h"
#include "model/number_text.h"
#include "ui/text_controller.h"

#include <cmath>

namespace velumo {

namespace {

// Sets the `number` pointer only. `kind` tells the loops below which of the member pointers may be
// followed, so the two must always be set together.
ParameterField numberField(QString label, QString explanation, double GlobalParameter::*member,
                           ParameterRange range = ParameterRange::anyFinite)
{
    ParameterField field;
    field.label = std::move(label);
    field.explanation = std::move(explanation);
    field.kind = ParameterKind::number;
    field.range = range;
    field.number = member;
    return field;
}

ParameterField integerField(QString label, QString explanation, int GlobalParameter::*member, ParameterRange range)
{
    ParameterField field;
    field.label = std::move(label);
    field.explanation = std::move(explanation);
    field.kind = ParameterKind::integer;
    field.range = range;
    field.integer = member;
    return field;
}

// Infinity and NaN are refused first, whatever the range. Integers come here as doubles, which
// hold every 32-bit int exactly. For `socDigits` both ends count: 0 and 20 pass, 21 does not;
// these are the same bounds `cutSocText` clamps its decimals to.
bool inRange(double value, ParameterRange range)
{
    if (!std::isfinite(value))
        return false;
    switch (range) {
    case ParameterRange::anyFinite:
        return true;
    case ParameterRange::notNegative:
        return value >= 0.0;
    case ParameterRange::period:
        return value >= 1.0;
    case ParameterRange::positive:
        return value > 0.0;
    case ParameterRange::socDigits:
        return value >= 0.0 && value <= 20.0;
    }
    return false;
}

// Gives a reference, so that `flag` and `setFlag` share one mapping from flag to member.
// `debugMode` leaves the switch and is returned at the end, which gives every path a member to
// refer to.
bool &flagMember(GlobalParameter &parameters, ParametersController::Flag flag)
{
    switch (flag) {
    case ParametersController::Flag::calculationWithElevation:
        return parameters.calculationWithElevation;
    case ParametersController::Flag::darkMode:
        return parameters.darkMode;
    case ParametersController::Flag::automaticMeasurement:
        return parameters.automaticMeasurement;
    case ParametersController::Flag::debugMode:
        break;
    }
    return parameters.debugMode;
}

} // namespace

// The order is the order of the texts and the meaning of `refusedField`. It must not depend on the
// language, since `saveParameters` looks up a label by index in a list built anew. A new parameter
// needs a range here that its users can cope with, as this is what `checkParameterTexts` tests
// against.
QList<ParameterField> parameterFields(const LanguageTexts &t)
{
    using R = ParameterRange;
    using P = GlobalParameter;
    QList<ParameterField> fields{
        numberField(t.tripLogDurationTitle, t.tripLogDurationInfo, &P::durationSaveTrip),
        numberField(t.batterySocTitle, t.batterySocInfo, &P::initialBatterySoc),
        numberField(t.nightViewSwitchTitle, t.nightViewSwitchInfo, &P::luxFactorForNightMode),
        numberField(t.navigationRefreshTimeTitle, t.navigationRefreshTimeInfo,
                    &P::speedCameraAndTrafficReportTimerSeconds, R::period),
        numberField(t.routeLineThicknessTitle, t.routeLineThicknessInfo, &P::polylineThickness, R::positive),
        numberField(t.chargingStationPerimeterTitle, t.chargingStationPerimeterInfo,
                    &P::distanceSearchForChargingStations, R::notNegative),
        numberField(t.chargingMarkerPerimeterTitle, t.chargingMarkerPerimeterInfo,
                    &P::distanceMarkerForChargingStations, R::notNegative),
        numberField(t.speedCameraWarningTitle, t.speedCameraWarningInfo, &P::distanceSpeedCameraWarningInMeter,
                    R::notNegative),
        numberField(t.instructionDistanceTitle, t.instructionDistanceInfo, &P::routeStepShowInstuctionsDistance,
                    R::notNegative),
        numberField(t.notificationTimerTitle, t.notificationTimerInfo, &P::notificationsAccessTime, R::period),
        numberField(t.speechCommandTimeWindowTitle, t.speechCommandTimeWindowInfo, &P::speechCommandMuteTime),
        integerField(t.socDecimalPlacesTitle, t.socDecimalPlacesInfo, &P::countDigitsSoc, R::socDigits),
        integerField(t.recentRoutesCountTitle, t.recentRoutesCountInfo, &P::maxCountLastRoutes, R::notNegative),
    };
    ParameterField path;
    path.label = t.backupPathTitle;
    path.explanation = t.backupPathInfo;
    path.kind = ParameterKind::text;
    path.text = &P::backupAndExportPath;
    fields.append(path);
    fields.append(numberField(t.speedSurchargeTitle, t.speedSurchargeInfo, &P::speedAverageFactor));
    fields.append(numberField(t.measurementPointDistanceTitle, t.measurementPointDistanceInfo,
                              &P::distanceRangeForMeasurementPoint, R::notNegative));
    fields.append(numberField(t.manualConsumptionChangeTitle, t.manualConsumptionChangeInfo,
                              &P::additionManualConsumption));
    // Not shown, yet a full member of the list: it gets a text and is checked and written back
    // like the others, which keeps the indices of fields and texts equal.
    ParameterField hidden = numberField(QString(), QString(), &P::distanceRangeForChargingStations, R::notNegative);
    hidden.shown = false;
    fields.append(hidden);
    return fields;
}

// Gives exactly one text per field, in field order; `checkParameterTexts` relies on this when it
// pairs them again.
QStringList parameterTexts(const QList<ParameterField> &fields, const GlobalParameter &parameters)
{
    QStringList texts;
    for (const ParameterField &field : fields) {
        switch (field.kind) {
        case ParameterKind::number:
            texts.append(doubleText(parameters.*field.number));
            break;
        case ParameterKind::integer:
            texts.append(QString::number(parameters.*field.integer));
            break;
        case ParameterKind::text:
            texts.append(parameters.*field.text);
            break;
        }
    }
    return texts;
}

ParameterCheck checkParameterTexts(const QList<ParameterField> &fields, const QStringList &texts,
                                   const GlobalParameter &current)
{
    // Starting from a copy of `current` keeps the members that have no field, such as the flags,
    // unchanged in the result.
    ParameterCheck check{current, std::nullopt};
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const ParameterField &field = fields[i];
        // `value` gives an empty string when there are fewer texts than fields, where indexing
        // would run past the end.
        const QString text = texts.value(i);
        bool good = false;
        switch (field.kind) {
        case ParameterKind::number:
            // Two conditions must hold: the text parses and the number lies in the field's range.
            // For a `period` field, 0.5 parses but is below 1, so `good` stays false and the check
            // ends at this field.
            if (const std::optional<double> value = parseTypedDecimal(text); value && inRange(*value, field.range)) {
                check.parameters.*field.number = *value;
                good = true;
            }
            break;
        case ParameterKind::integer:
            if (const std::optional<int> value = parseTypedInteger(text); value && inRange(double(*value), field.range)) {
                check.parameters.*field.integer = *value;
                good = true;
            }
            break;
        case ParameterKind::text:
            check.parameters.*field.text = text;
            good = true;
            break;
        }
        if (!good) {
            // Undoes the fields already written, making the check all or nothing. If field 3 is
            // refused, the new values of fields 0 to 2 are dropped too. Only the first refused
            // field is reported.
            check.parameters = current;
            check.refusedField = int(i);
            return check;
        }
    }
    return check;
}

ParametersController::ParametersController(QObject *parent)
    : QObject(parent), m_fields(parameterFields(globalData().languageTexts))
{
    const QStringList texts = parameterTexts(m_fields, globalLists().globalParameters);
    // Parented to the controller, which thereby owns them. The texts are a copy taken now: a later
    // change of the global parameters does not reach them, and typing does not reach the
    // parameters before `saveParameters`.
    for (const QString &text : texts)
        m_texts.append(new TextController(text, this));
}

bool ParametersController::flag(Flag flag)
{
    return flagMember(globalLists().globalParameters, flag);
}

// Takes effect in memory at once but is not sent to the database here. The next successful
// `saveParameters` includes it, because that starts from the global parameters as they are then.
// The signal is emitted even when the flag already had this value.
void ParametersController::setFlag(Flag flag, bool on)
{
    flagMember(globalLists().globalParameters, flag) = on;
    Q_EMIT flagsChanged();
}

QCoro::Task<std::optional<QString>> ParametersController::saveParameters()
{
    QStringList texts;
    for (const TextController *text : std::as_const(m_texts))
        texts.append(text->text());
    // Checked against the present global parameters rather than those at construction, so flags
    // switched in between are kept.
    const ParameterCheck check = checkParameterTexts(m_fields, texts, globalLists().globalParameters);
    if (check.refusedField) {
        // Named in the language shown now, which may have changed since the panel was made.
        QString label = parameterFields(globalData().languageTexts).value(*check.refusedField).label;
        co_return label;
    }
    // Set before the wait, so code that runs while the save is suspended already sees the new
    // values. On a refusal the function has returned above, leaving both memory and database
    // untouched.
    globalLists().globalParameters = check.parameters;
    co_await databaseBackend().globalParametersSave(check.parameters);
    co_return std::nullopt;
}

} // namespace velumo
