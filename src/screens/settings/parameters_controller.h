#pragma once

#include "model/global_parameter.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace velumo {

struct LanguageTexts;
class TextController;

/** How a parameter's text is read back. */
enum class ParameterKind { number, integer, text };

/** What a parameter's value may be. A value outside its range is refused like a text that does not
 *  parse: a period of 0 would make a timer fire without pause, a negative count or distance would
 *  reach the purges and searches, a thickness of 0 hides the route. */
enum class ParameterRange {
    anyFinite,   ///< any finite number
    notNegative, ///< counts and distances
    period,      ///< at least 1 (seconds)
    positive,    ///< above 0 (the route line's thickness)
    socDigits,   ///< 0 to 20 decimal places
};

/** One field of the parameters panel: its label and explanation in the current language, and the
 *  member of `GlobalParameter` it shows. Exactly one of the three member pointers is set. */
struct ParameterField {
    QString label;
    QString explanation;
    ParameterKind kind = ParameterKind::number;
    ParameterRange range = ParameterRange::anyFinite;
    double GlobalParameter::*number = nullptr;
    int GlobalParameter::*integer = nullptr;
    QString GlobalParameter::*text = nullptr;
    bool shown = true; ///< false for the one kept without a field (`distanceRangeForChargingStations`)
};

/** The eighteen parameter fields in the order the panel shows them; the hidden one last. */
[[nodiscard]] QList<ParameterField> parameterFields(const LanguageTexts &texts);

/** The texts of the fields for `parameters`: numbers in their shortest form that reads back ("10.0",
 *  "0.05"), integers in decimal digits, the path unchanged. */
[[nodiscard]] QStringList parameterTexts(const QList<ParameterField> &fields, const GlobalParameter &parameters);

/** The outcome of reading every field: the parameters with all values taken, or the index of the
 *  first field (in the shown order) whose text does not parse or lies outside its range. */
struct ParameterCheck {
    GlobalParameter parameters;
    std::optional<int> refusedField;
};

/** Reads every text into a copy of `current`; nothing is taken when one field is refused. */
[[nodiscard]] ParameterCheck checkParameterTexts(const QList<ParameterField> &fields, const QStringList &texts,
                                                 const GlobalParameter &current);

/** The parameters panel without widgets: one text controller per field, filled once from the global
 *  parameters; `saveParameters` checks every field first and then applies and stores them all, or
 *  nothing. The switches change the global flags at once (`setFlag`); they reach the backend with the
 *  next save. */
class ParametersController : public QObject {
    Q_OBJECT
public:
    explicit ParametersController(QObject *parent = nullptr);

    [[nodiscard]] const QList<ParameterField> &fields() const { return m_fields; }
    [[nodiscard]] TextController *text(int field) const { return m_texts.value(field); }

    /** The four switches, in the order shown. */
    enum class Flag { calculationWithElevation, darkMode, automaticMeasurement, debugMode };
    [[nodiscard]] static bool flag(Flag flag);
    void setFlag(Flag flag, bool on);

    /** Checks every field; when all are good they go into the global parameters and the backend
     *  stores them (its error reaches the caller). Gives the refused field's label instead, and then
     *  changes nothing. */
    [[nodiscard]] QCoro::Task<std::optional<QString>> saveParameters();

Q_SIGNALS:
    void flagsChanged();

private:
    QList<ParameterField> m_fields;
    QList<TextController *> m_texts;
};

} // namespace velumo
