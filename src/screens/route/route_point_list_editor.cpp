/*
 * Edits a route's points in place and keeps a parallel list of text fields, where the field at an
 * index belongs to the point at that index. Methods that add, remove or move points therefore
 * change both lists together. Most edits then correct the types by position and emit changed, on
 * which the rows are rebuilt. The exceptions matter to callers: dropVisitedPoints() leaves the
 * types alone, and applyTypeButton() neither corrects them nor emits.
 */
#include "screens/route/route_point_list_editor.h"

#include "core/global_data.h"
#include "l10n/language_texts.h"
#include "routing/route_utilities.h"
#include "ui/app_colors.h"

using namespace Qt::StringLiterals;

namespace velumo {

// A null route is replaced by a new, empty one, so m_route can be dereferenced everywhere without
// a check. Unlike replaceRoute(), this leaves the point types as they came.
RoutePointListEditor::RoutePointListEditor(std::shared_ptr<RouteData> route, bool fieldsFromNames, QObject *parent)
    : QObject(parent), m_route(route ? std::move(route) : std::make_shared<RouteData>())
{
    for (const RoutePoint &point : std::as_const(m_route->routePoints))
        m_fields.append(new TextController(fieldsFromNames ? point.routePointName : QString(), this));
}

void RoutePointListEditor::replaceRoute(std::shared_ptr<RouteData> route)
{
    m_route = route ? std::move(route) : std::make_shared<RouteData>();
    // qDeleteAll() frees the fields but leaves their pointers in the list, so the clear() after it
    // is needed.
    qDeleteAll(m_fields);
    m_fields.clear();
    for (qsizetype i = 0; i < m_route->routePoints.size(); ++i)
        m_fields.append(new TextController(QString(), this));
    normalizePointTypes();
    Q_EMIT changed();
}

void RoutePointListEditor::dropVisitedPoints()
{
    QList<RoutePoint> &points = m_route->routePoints;
    // Going backwards means a removal shifts only positions already handled. With points 2 and 3
    // of five visited, 3 goes first, 2 is still at its place, and the old 0, 1 and 4 remain.
    for (qsizetype i = points.size() - 1; i >= 1; --i) {
        if (!points[i].visited)
            continue;
        points.removeAt(i);
        // The fields stay beside their points, so the rows never read past the points.
        if (i < m_fields.size())
            delete m_fields.takeAt(i);
    }
    Q_EMIT changed();
}

int RoutePointListEditor::indexOf(const QString &routePointId) const
{
    for (int i = 0; i < count(); ++i) {
        if (m_route->routePoints[i].routePointId == routePointId)
            return i;
    }
    return -1;
}

// The index must be valid, as it is not checked. The start sits at 0, so the first middle point is
// numbered 1.
QString RoutePointListEditor::pointLabel(int index) const
{
    const LanguageTexts &texts = globalData().languageTexts;
    const RoutePoint &p = point(index);
    QString label;
    switch (p.routePointType) {
    case RoutePointType::start:
        label = texts.routePointTypeStart;
        break;
    case RoutePointType::stopover:
        label = QString::number(index) + u". "_s + texts.routePointTypeStopover;
        break;
    case RoutePointType::chargingStation:
        label = QString::number(index) + u". "_s + texts.routePointTypeChargingStation;
        break;
    case RoutePointType::destination:
        label = texts.routePointTypeDestination;
        break;
    case RoutePointType::destinationWithChargingStation:
        label = texts.routePointTypeDestinationWithChargingStation;
        break;
    case RoutePointType::currentLocation:
        // Returns early because applyTypeButton() gives such a point this same text as its name,
        // and appending it would show it twice.
        return texts.routePointTypeCurrentLocation;
    case RoutePointType::empty:
        return texts.routePointTypeEmpty;
    }
    // This tests the state of the route, not of the point; fieldIconColor() looks at the point's
    // own state.
    if (m_route->modelState == ModelState::empty)
        return label;
    return label + u" - "_s + p.routePointName;
}

Icon RoutePointListEditor::fieldIcon(int index) const
{
    const RoutePointType type = point(index).routePointType;
    if (isChargingType(type))
        return Icon::evStation;
    if (type == RoutePointType::currentLocation)
        return Icon::crosshairsGps;
    return Icon::findReplace;
}

QColor RoutePointListEditor::fieldIconColor(int index) const
{
    return point(index).modelState == ModelState::empty ? AppColors::white : AppColors::greenAccent;
}

// For example, moving the last of start A, charging stop B and destination C to the front gives C
// as start, A as stopover and B as destination with charging station. A lone point takes the first
// branch and so never becomes a destination.
void RoutePointListEditor::normalizePointTypes()
{
    QList<RoutePoint> &points = m_route->routePoints;
    const qsizetype n = points.size();
    for (qsizetype j = 0; j < n; ++j) {
        RoutePointType &type = points[j].routePointType;
        if (j == 0) {
            if (type != RoutePointType::currentLocation)
                type = RoutePointType::start;
        } else if (j < n - 1) {
            if (type != RoutePointType::chargingStation)
                type = RoutePointType::stopover;
        } else {
            type = isChargingType(type) ? RoutePointType::destinationWithChargingStation
                                        : RoutePointType::destination;
        }
    }
}

void RoutePointListEditor::move(int oldIndex, int newIndex)
{
    if (oldIndex < 0 || oldIndex >= count() || newIndex < 0 || newIndex > count())
        return;
    // Taking the row out shifts the later ones up by one. With four rows, moving 0 to 4 ends at 3,
    // the last valid position, and moving 1 to 2 changes nothing.
    if (oldIndex < newIndex)
        --newIndex;
    m_route->routePoints.move(oldIndex, newIndex);
    m_fields.move(oldIndex, newIndex);
    normalizePointTypes();
    Q_EMIT changed();
}

bool RoutePointListEditor::remove(int index)
{
    if (!canRemove(index))
        return false;
    m_route->routePoints.removeAt(index);
    delete m_fields.takeAt(index);
    normalizePointTypes();
    Q_EMIT changed();
    return true;
}

void RoutePointListEditor::addPoint()
{
    QList<RoutePoint> &points = m_route->routePoints;
    // With three points the new one goes to index 2, before the destination. The size is signed,
    // so an empty list gives -1, which is raised to 0.
    points.insert(std::max<qsizetype>(0, points.size() - 1), RoutePoint{});
    routeSetMarkers(*m_route);
    routeSetIcons(*m_route);
    // The new field goes last and takes the destination's text, so the destination keeps what it shows.
    m_fields.append(new TextController(QString(), this));
    // Fields "A", "", "C" become "A", "", "", "C": the appended field takes over "C" and the field
    // that held it is emptied for the new point. A first point has no neighbour to take text from.
    if (m_fields.size() >= 2) {
        m_fields.last()->setText(m_fields[m_fields.size() - 2]->text());
        m_fields[m_fields.size() - 2]->clear();
    }
    normalizePointTypes();
    Q_EMIT changed();
}

void RoutePointListEditor::applyFoundRoutePoint(int index, const RoutePoint &found)
{
    if (index < 0 || index >= count())
        return;
    RoutePoint copy = routePointCopy(found);
    copy.modelState = ModelState::filled;
    m_route->routePoints[index] = std::move(copy);
    // The name is read from the stored point because the local copy has been moved from.
    m_fields[index]->setText(m_route->routePoints[index].routePointName);
    // The found point brings a type of its own, which has to be fitted to its position.
    normalizePointTypes();
    routeSetMarkers(*m_route);
    routeSetIcons(*m_route);
    Q_EMIT changed();
}

// Emits nothing, so the rows show the new type only after a later rebuild() or another change that
// emits.
bool RoutePointListEditor::applyTypeButton(int index)
{
    if (index < 0 || index >= count())
        return false;
    RoutePoint &p = m_route->routePoints[index];
    if (index == count() - 1) {
        p.routePointType = RoutePointType::destinationWithChargingStation;
    } else if (index != 0) {
        p.routePointType = RoutePointType::chargingStation;
    } else {
        p.routePointType = RoutePointType::currentLocation;
        p.modelState = ModelState::filled;
        p.routePointName = globalData().languageTexts.routePointTypeCurrentLocation;
    }
    return isChargingType(p.routePointType);
}

} // namespace velumo
