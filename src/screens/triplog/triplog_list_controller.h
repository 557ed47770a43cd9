#pragma once

#include "model/triplog.h"
#include "ui/text_controller.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace velumo {

/** The trip logs, oldest change first (`changeDateTime`); equal times keep their order. Null
 *  entries are left out. */
[[nodiscard]] QList<std::shared_ptr<Triplog>> triplogsSortedByChange(const QList<std::shared_ptr<Triplog>> &triplogs);

/** The trip logs that a search text matches, in their order: the text, trimmed and lower-cased, is
 *  contained in the lower-cased name, reason, driver name, plate number, car name or shown trip type
 *  (in the current language). A blank text matches every trip log. */
[[nodiscard]] QList<std::shared_ptr<Triplog>> searchTriplogs(const QList<std::shared_ptr<Triplog>> &triplogs,
                                                             const QString &text);

/** The trip-log tab's row and search, without any widget. The row holds records of the global
 *  trip-log list, which the tab itself never changes: all of them sorted on a refresh, the matches
 *  in list order on a submitted search. */
class TriplogListController : public QObject {
    Q_OBJECT
public:
    explicit TriplogListController(QObject *parent = nullptr);

    [[nodiscard]] const QList<std::shared_ptr<Triplog>> &shown() const { return m_shown; }
    [[nodiscard]] TextController &search() { return m_search; }

    /** `refreshTriplogList`: every trip log sorted; a search text stays in the field. */
    void refreshTriplogList();
    /** `filterTriplogs`: the trip logs the submitted text matches. */
    void filterTriplogs(const QString &text);
    /** `clearTriplogSearch`: empties the field and shows every trip log sorted. */
    void clearTriplogSearch();

Q_SIGNALS:
    void shownChanged();

private:
    void show(QList<std::shared_ptr<Triplog>> triplogs);

    TextController m_search;
    QList<std::shared_ptr<Triplog>> m_shown;
};

} // namespace velumo
