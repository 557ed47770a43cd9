#pragma once

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace velumo {

/** One load of the user's data, with the name its failure is logged under. */
struct ReloadStep {
    QString name;
    std::function<QCoro::Task<>()> run;
};

/** The loads after a log-in, strictly in this order: the API keys, the texts in the signed-in
 *  user's language, the global parameters, the purge of the surplus last routes, the cars, the
 *  places, the published places, the personal routes, the trip logs, the route configuration. */
[[nodiscard]] QList<ReloadStep> logInLoadSteps();

/** The loads of the home screen's reload, in this order: the global parameters, the cars, the
 *  places, the published places, the personal routes, the trip logs, the route configuration. */
[[nodiscard]] QList<ReloadStep> homeReloadSteps();

/** Runs the steps one after the other. A step that fails is logged ("<context>: <step>: <error>")
 *  and the next one runs; `keepGoing` is asked after each step and ends the run when it says no (the
 *  screen that started it has gone). Gives whether every step ran. */
QCoro::Task<bool> runLoadSteps(QList<ReloadStep> steps, QString context, std::function<bool()> keepGoing);

} // namespace velumo
