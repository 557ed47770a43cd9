#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

namespace velumo {

/** One load of the user's data, with the name its failure is logged under. */
struct ReloadStep {
    QString name;
    std::function<QCoro::Task<>()> run;
    /** The names of earlier steps that must have ended before this one starts; the others start
     *  with the run, side by side. */
    QStringList after = {};
};

/** The loads after a log-in: the API keys, the texts in the signed-in user's language, the global
 *  parameters, the purge of the surplus last routes, the cars, the places, the published places,
 *  the personal routes, the trip logs, the route configuration. They are independent of each other
 *  and run side by side, so that a log-in waits for the slowest load, not for their sum; only the
 *  purge waits for the global parameters, which give how many last routes stay. (The purge touches
 *  the route list only while the routes tab shows last routes, which no log-in finds: the log-out
 *  resets the lists.) */
[[nodiscard]] QList<ReloadStep> logInLoadSteps();

/** The loads of the home screen's reload, side by side: the global parameters, the cars, the
 *  places, the published places, the personal routes, the trip logs, the route configuration. */
[[nodiscard]] QList<ReloadStep> homeReloadSteps();

/** Starts every step once the steps it waits for have ended, each in the order of the list. A step
 *  that fails is logged ("<context>: <step>: <error>") and the others run on; `keepGoing` is asked
 *  before a waiting step starts and at the end, and a step whose turn comes when it says no (the
 *  screen that started the run has gone) does not start. Gives whether every step ran and
 *  `keepGoing` still holds. */
QCoro::Task<bool> runLoadSteps(QList<ReloadStep> steps, QString context, std::function<bool()> keepGoing);

} // namespace velumo
