/*
 * Chooses which trip logs the tab shows, by sorting or searching the global list. Either result
 * goes through show, which replaces the row before it emits shownChanged, so a listener reads the
 * new content. The records are shared with the global list, not copied.
 */
#include "screens/triplog/triplog_list_controller.h"

#include "core/global_lists.h"
#include "screens/triplog/triplog_figures.h"

#include <algorithm>

namespace velumo {

QList<std::shared_ptr<Triplog>> triplogsSortedByChange(const QList<std::shared_ptr<Triplog>> &triplogs)
{
    QList<std::shared_ptr<Triplog>> sorted;
    sorted.reserve(triplogs.size());
    for (const auto &triplog : triplogs) {
        if (triplog)
            sorted.append(triplog);
    }
    // Nulls must be gone by now, as the comparison dereferences both sides.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto &a, const auto &b) { return a->changeDateTime < b->changeDateTime; });
    return sorted;
}

QList<std::shared_ptr<Triplog>> searchTriplogs(const QList<std::shared_ptr<Triplog>> &triplogs, const QString &text)
{
    const QString query = text.trimmed().toLower();
    QList<std::shared_ptr<Triplog>> found;
    for (const auto &triplog : triplogs) {
        if (!triplog)
            continue;
        const Triplog &t = *triplog;
        const auto contains = [&query](const QString &field) { return field.toLower().contains(query); };
        // An empty query is contained in any string, so blank text keeps every non-null record, in
        // list order rather than sorted.
        if (contains(t.name) || contains(t.reasonForTrip) || contains(t.driverName) || contains(t.carPlateNumber) ||
            contains(t.carName) || contains(triplogTypeText(t.tripLogType)))
            found.append(triplog);
    }
    return found;
}

TriplogListController::TriplogListController(QObject *parent) : QObject(parent)
{
    // Filled directly, without a signal, so the owner has to draw the first row itself.
    m_shown = triplogsSortedByChange(globalLists().triplogList);
}

void TriplogListController::show(QList<std::shared_ptr<Triplog>> triplogs)
{
    m_shown = std::move(triplogs);
    Q_EMIT shownChanged();
}

void TriplogListController::refreshTriplogList()
{
    show(triplogsSortedByChange(globalLists().triplogList));
}

void TriplogListController::filterTriplogs(const QString &text)
{
    show(searchTriplogs(globalLists().triplogList, text));
}

void TriplogListController::clearTriplogSearch()
{
    m_search.clear();
    refreshTriplogList();
}

} // namespace velumo
