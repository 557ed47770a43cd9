/*
 * Builds the repeatable demo data: charging stations, network names, speed cameras and a
 * gazetteer. Stations and cameras are first scattered around the towns of one table and then
 * placed along a polyline of motorway points, with each of the two functions drawing from a
 * generator of its own that starts at a fixed seed. The draws form one sequence per function, so
 * adding, removing or reordering a draw changes everything generated after it. The gazetteer and
 * the network names involve no chance; they combine fixed lists with the town table.
 */
#include "poi_demo_data.h"

#include <QHash>

#include <cmath>
#include <cstdint>
#include <numbers>

namespace velumo::standin {

using namespace Qt::StringLiterals;

namespace {

/** A small generator with a fixed seed, the same sequence on every platform. */
class Dice {
public:
    // Equal seeds give equal sequences. Helpers take the generator by reference so that they
    // continue the caller's sequence; a copy would hand out the same numbers again.
    explicit Dice(std::uint64_t seed) : m_state(seed) {}
    /** Uniform in [0, 1). */
    double unit()
    {
        // The multiplication wraps modulo 2^64, which is well defined for unsigned integers. The
        // shift drops the low bits, the weakest of such a generator, and leaves 53, as many as a
        // double holds exactly. The largest result is (2^53 - 1) / 2^53, so 1.0 is never reached.
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(m_state >> 11) / double(std::uint64_t(1) << 53);
    }
    // Gives 0 to n - 1 for a positive n: with n = 3 a draw of 0.5 gives 1.5, cut to 1.
    int below(int n) { return int(unit() * n); }
    // The list must not be empty, and it must outlive the returned reference. Each entry is
    // equally likely, so a value listed twice comes up twice as often. Changing a list's length
    // alters which entries are picked, but not how many draws are used.
    template <typename T> const T &pick(const QList<T> &items) { return items[below(int(items.size()))]; }

private:
    std::uint64_t m_state;
};

// Names and networks hold umlauts and are read with fromUtf8; the postcodes are plain digits, for
// which fromLatin1 is enough. A null localNetwork must be tested before it is converted.
struct Town {
    const char *name;
    const char *postcode;
    double latitude;
    double longitude;
    int stations;     ///< how many charging stations around it
    int cameras;      ///< how many speed cameras around it
    double radiusKm;  ///< how far they spread
    const char *localNetwork; ///< the town's own utility, when it runs stations
};

// Real towns with approximate centres; the numbers of stations and cameras are made up.
const Town kTowns[] = {
    {"Stuttgart", "70173", 48.7758, 9.1829, 48, 30, 6.0, "Stadtwerke Stuttgart"},
    {"Esslingen am Neckar", "73728", 48.7420, 9.3070, 8, 5, 3.0, nullptr},
    {"Ludwigsburg", "71634", 48.8975, 9.1920, 10, 6, 3.0, nullptr},
    {"Böblingen", "71032", 48.6833, 9.0167, 8, 5, 3.0, nullptr},
    {"Tübingen", "72070", 48.5216, 9.0576, 8, 5, 3.0, "Stadtwerke Tübingen"},
    {"Reutlingen", "72764", 48.4914, 9.2043, 7, 5, 3.0, nullptr},
    {"Göppingen", "73033", 48.7036, 9.6526, 6, 4, 3.0, nullptr},
    {"Heilbronn", "74072", 49.1427, 9.2109, 9, 6, 3.5, nullptr},
    {"Karlsruhe", "76133", 49.0069, 8.4037, 14, 8, 4.5, "Stadtwerke Karlsruhe"},
    {"Pforzheim", "75175", 48.8922, 8.6946, 6, 4, 3.0, nullptr},
    {"Heidelberg", "69117", 49.3988, 8.6724, 9, 5, 3.5, nullptr},
    {"Ulm", "89073", 48.4011, 9.9876, 14, 10, 4.0, "SWU Stadtwerke Ulm"},
    {"Augsburg", "86150", 48.3705, 10.8978, 18, 12, 4.5, "swa Augsburg"},
    {"München", "80331", 48.1372, 11.5756, 56, 34, 7.0, "Stadtwerke München"},
    {"Freising", "85354", 48.4029, 11.7488, 5, 3, 2.5, nullptr},
    {"Dachau", "85221", 48.2600, 11.4342, 5, 3, 2.5, nullptr},
    {"Ingolstadt", "85049", 48.7665, 11.4258, 10, 6, 3.5, nullptr},
    {"Regensburg", "93047", 49.0134, 12.1016, 9, 6, 3.5, nullptr},
    {"Nürnberg", "90403", 49.4521, 11.0767, 18, 10, 5.0, "N-ERGIE"},
    {"Würzburg", "97070", 49.7913, 9.9534, 8, 5, 3.0, nullptr},
    {"Kempten (Allgäu)", "87435", 47.7286, 10.3158, 6, 4, 3.0, nullptr},
    {"Memmingen", "87700", 47.9878, 10.1811, 5, 4, 2.5, nullptr},
    {"Friedrichshafen", "88045", 47.6545, 9.4798, 6, 4, 3.0, nullptr},
    {"Konstanz", "78462", 47.6633, 9.1753, 6, 4, 3.0, nullptr},
    {"Freiburg im Breisgau", "79098", 47.9990, 7.8421, 12, 7, 4.0, nullptr},
    {"Rosenheim", "83022", 47.8561, 12.1289, 6, 4, 3.0, nullptr},
    {"Garmisch-Partenkirchen", "82467", 47.4921, 11.0958, 4, 3, 2.0, nullptr},
    {"Landsberg am Lech", "86899", 48.0478, 10.8780, 4, 3, 2.0, nullptr},
    {"Günzburg", "89312", 48.4527, 10.2713, 4, 3, 2.0, nullptr},
};

/** The motorway between Stuttgart and Munich, roughly: where the route of the demo accounts runs. */
const double kMotorway[][2] = {
    {48.7840, 9.1817}, {48.7220, 9.2010}, {48.6899, 9.1920}, {48.6750, 9.3800}, {48.6300, 9.5500},
    {48.5600, 9.7000}, {48.4300, 9.9000}, {48.4100, 10.0500}, {48.4600, 10.2800}, {48.4300, 10.6000},
    {48.4000, 10.8300}, {48.3800, 10.9700}, {48.3300, 11.1500}, {48.2700, 11.3500}, {48.1700, 11.4600},
    {48.1402, 11.5600},
};

// Shared by town stations and town cameras, so an edit here changes the streets of both.
const QStringList kStreets = {
    u"Hauptstraße"_s,    u"Bahnhofstraße"_s, u"Marktplatz"_s,    u"Schillerstraße"_s, u"Gartenstraße"_s,
    u"Industriestraße"_s, u"Lindenstraße"_s,  u"Kirchstraße"_s,   u"Goethestraße"_s,   u"Poststraße"_s,
    u"Mühlweg"_s,         u"Am Rathaus"_s,    u"Parkstraße"_s,    u"Uferstraße"_s,     u"Ringstraße"_s,
};

// listedByEnbw also affects the random sequence: makeStation takes extra draws for a listed
// network.
struct Network {
    QString name;
    QString operatorName;
    bool listedByEnbw;
};

// EnBW stands here twice to double its share: 2 of 12 picks, or 2 of 13 in a town with its own
// utility. The last entry has an operator but no network name.
const QList<Network> kTownNetworks = {
    {u"EnBW"_s, u"EnBW mobility+ AG und Co.KG"_s, true},
    {u"EnBW"_s, u"EnBW mobility+ AG und Co.KG"_s, true},
    {u"Aral pulse"_s, u"Aral AG"_s, true},
    {u"allego"_s, u"Allego GmbH"_s, true},
    {u"E.ON"_s, u"E.ON Drive GmbH"_s, true},
    {u"Shell Recharge"_s, u"Shell Deutschland GmbH"_s, true},
    {u"Mer"_s, u"Mer Germany GmbH"_s, false},
    {u"ALDI Süd"_s, u"ALDI SÜD Dienstleistungs-SE & Co. oHG"_s, false},
    {u"Lidl"_s, u"Lidl Dienstleistung GmbH & Co. KG"_s, true},
    {u"Kaufland"_s, u"Kaufland Dienstleistung GmbH & Co. KG"_s, true},
    {u"EWE Go"_s, u"EWE Go GmbH"_s, true},
    {QString(), u"Autohaus am Ring"_s, false},
};

// Picked with equal chance, one in five each.
const QList<Network> kMotorwayNetworks = {
    {u"IONITY"_s, u"IONITY GmbH"_s, true},
    {u"EnBW"_s, u"EnBW mobility+ AG und Co.KG"_s, true},
    {u"Tesla Supercharger"_s, u"Tesla Germany GmbH"_s, false},
    {u"Fastned"_s, u"Fastned Deutschland GmbH & Co KG"_s, true},
    {u"Aral pulse"_s, u"Aral AG"_s, true},
};

/** A point around (latitude, longitude) at most `radiusKm` away, spread more densely near the centre. */
std::pair<double, double> around(Dice &dice, double latitude, double longitude, double radiusKm)
{
    // The square root spreads points evenly over the area of the circle. A draw of 0.25 gives half
    // the radius, and the circle of half the radius holds just a quarter of the area.
    const double distanceKm = radiusKm * std::sqrt(dice.unit());
    const double bearing = dice.unit() * 2.0 * std::numbers::pi;
    // The bearing runs clockwise from north, so its cosine is the northward part. A degree of
    // latitude is about 111.195 km; a degree of longitude shrinks with the cosine of the latitude.
    // At 48° it is about 74.4 km, so 3 km due east adds about 0.0403°.
    const double dLat = distanceKm * std::cos(bearing) / 111.195;
    const double dLng = distanceKm * std::sin(bearing) / (111.195 * std::cos(latitude * std::numbers::pi / 180.0));
    return {latitude + dLat, longitude + dLng};
}

/** The length of the motorway from its point `leg` to the next, roughly (flat Earth is close enough). */
double motorwayLegKm(std::size_t leg)
{
    // Reads the point after `leg` as well, so `leg` must not be the last index; both callers loop
    // while leg + 1 is below the size.
    const double *a = kMotorway[leg];
    const double *b = kMotorway[leg + 1];
    return std::hypot((b[0] - a[0]) * 111.195, (b[1] - a[1]) * 111.195 * std::cos(a[0] * std::numbers::pi / 180.0));
}

double rounded(double value, double digits)
{
    // With 5 digits 48.123456 becomes 48.12346. Six decimals of a degree of latitude are about 0.1
    // m, five about 1 m.
    return std::round(value * std::pow(10.0, digits)) / std::pow(10.0, digits);
}

QList<StandinChargePoint> townChargePoints(Dice &dice)
{
    // One draw chooses the kind of station: 55 % have only AC, 30 % mix AC and DC, and 15 % are
    // fast chargers. The branches then use different numbers of draws, so moving a threshold also
    // shifts the sequence for later stations.
    const double roll = dice.unit();
    // One to four points; a third of these stations have 11 kW, the others 22 kW.
    if (roll < 0.55)
        return {{1 + dice.below(4), dice.below(3) == 0 ? 11.0 : 22.0, u"Typ2"_s}};
    if (roll < 0.85)
        return {{2, 22.0, u"Typ2"_s}, {1 + dice.below(2), 50.0, u"CCS"_s}, {1, 50.0, u"CHAdeMO"_s}};
    // Two, four or six points, at 150 or 300 kW with equal chance.
    return {{2 + 2 * dice.below(3), dice.below(2) == 0 ? 150.0 : 300.0, u"CCS"_s}};
}

/** A station near a point, a few metres off for EnBW as two providers' positions are. */
StandinStation makeStation(Dice &dice, qint64 id, double latitude, double longitude, const QString &city,
                           const QString &postcode, const Network &network, QList<StandinChargePoint> chargePoints)
{
    StandinStation station;
    station.goingElectricId = id;
    // Rounded before the EnBW position is derived below, so that the offset is measured from the
    // coordinates actually stored.
    station.latitude = rounded(latitude, 6);
    station.longitude = rounded(longitude, 6);
    station.street = dice.pick(kStreets) + u' ' + QString::number(1 + dice.below(120));
    station.name = station.street;
    station.city = city;
    station.postcode = postcode;
    station.network = network.name;
    station.operatorName = network.operatorName;
    station.chargePoints = std::move(chargePoints);
    // True for four draws out of five.
    station.alwaysOpen = dice.below(5) != 0;
    // About one station in 25 has a fault. The second draw, for the number of the charge point,
    // happens only then.
    if (dice.below(25) == 0)
        station.faultReport = u"Ladepunkt %1 außer Betrieb"_s.arg(1 + dice.below(2));
    // For other networks enbwId stays empty and the EnBW position stays at 0, 0, so test enbwId
    // before using those coordinates.
    if (network.listedByEnbw) {
        // Mostly numbers, now and then a text, as EnBW's identifiers come.
        station.enbwId = dice.below(8) == 0 ? u"BW-%1"_s.arg(70000 + id) : QString::number(150000 + id);
        // At most 0.025 km, that is 25 m, from the rounded position.
        const auto [enbwLat, enbwLng] = around(dice, station.latitude, station.longitude, 0.025);
        station.enbwLatitude = rounded(enbwLat, 6);
        station.enbwLongitude = rounded(enbwLng, 6);
    }
    return station;
}

} // namespace

QList<StandinStation> demoChargingStations()
{
    Dice dice(0x5EED0F1C);
    QList<StandinStation> stations;
    // Incremented before use, so the first station is 40001. The count runs on from the towns to
    // the motorway, which keeps the ids distinct.
    qint64 id = 40000;
    for (const Town &town : kTowns) {
        // A copy for each town: the local utility appended next must not end up in the shared list
        // or in the next town's choice.
        QList<Network> networks = kTownNetworks;
        if (town.localNetwork)
            networks.append({QString::fromUtf8(town.localNetwork), QString::fromUtf8(town.localNetwork), true});
        for (int i = 0; i < town.stations; ++i) {
            const auto [lat, lng] = around(dice, town.latitude, town.longitude, town.radiusKm);
            const Network &network = dice.pick(networks);
            // townChargePoints draws while the arguments are evaluated, before any draw in the
            // body of makeStation. No other argument draws, so the sequence does not depend on the
            // order of evaluation.
            stations.append(makeStation(dice, ++id, lat, lng, QString::fromUtf8(town.name),
                                        QString::fromLatin1(town.postcode), network, townChargePoints(dice)));
        }
    }
    // Fast chargers at the motorway, about every 12 km.
    for (std::size_t leg = 0; leg + 1 < std::size(kMotorway); ++leg) {
        const double *a = kMotorway[leg];
        const double *b = kMotorway[leg + 1];
        const double lengthKm = motorwayLegKm(leg);
        // The division is cut to a whole number, but each leg gets at least one station. The leg
        // from 48.46, 10.28 to 48.43, 10.60 is about 23.8 km long: 23.8 / 12 gives 1.98, so one
        // station.
        const int count = std::max(1, int(lengthKm / 12.0));
        for (int i = 0; i < count; ++i) {
            // Puts each station in the middle of its share of the leg: one station at 0.5, two at
            // 0.25 and 0.75. None falls on a point where two legs meet, where it could crowd a
            // neighbour; the scatter of up to 0.4 km comes on top.
            const double t = (i + 0.5) / count;
            const auto [lat, lng] = around(dice, a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, 0.4);
            const Network &network = dice.pick(kMotorwayNetworks);
            // Four, six, eight or ten points; a third of the stations have 150 kW, the others 300
            // kW.
            QList<StandinChargePoint> points{{4 + 2 * dice.below(4), dice.below(3) == 0 ? 150.0 : 300.0, u"CCS"_s}};
            stations.append(makeStation(dice, ++id, lat, lng, u"Raststätte"_s, QString(), network, std::move(points)));
            // Replaces the town street that makeStation picked. The name is copied from the
            // street, so the street has to be set first.
            stations.back().street = u"Rastanlage an der A8"_s;
            stations.back().name = stations.back().street;
        }
    }
    return stations;
}

QStringList demoNetworks()
{
    // Kept by hand: a network added to kTownNetworks or kMotorwayNetworks must be added here too,
    // or stations will carry a name this list lacks. Spelling and case count, and the stations use
    // "allego". Some names, such as "bp pulse", belong to no station.
    QStringList networks{u"Allego"_s, u"Aral pulse"_s, u"bp pulse"_s, u"E.ON"_s, u"EnBW"_s, u"EWE Go"_s,
                         u"Fastned"_s, u"IONITY"_s, u"Kaufland"_s, u"Lidl"_s, u"ALDI Süd"_s, u"Mer"_s,
                         u"Recharge"_s, u"Shell Recharge"_s, u"Tesla Supercharger"_s, u"allego"_s};
    // Town utilities come from the table itself, so a new one appears here without further edits.
    for (const Town &town : kTowns)
        if (town.localNetwork)
            networks.append(QString::fromUtf8(town.localNetwork));
    return networks;
}

QList<StandinSpeedCamera> demoSpeedCameras()
{
    // A generator separate from that of the stations, so changes to the station data leave the
    // cameras as they are.
    Dice dice(0xCA3E7A5);
    QList<StandinSpeedCamera> cameras;
    qint64 id = 4560000;
    // Repeated values act as weights: 50 makes up half of the limits, and "1" half of the types.
    const QList<int> townLimits{30, 50, 50, 50, 60, 70};
    const QList<QString> townTypes{u"1"_s, u"1"_s, u"2"_s, u"6"_s};
    for (const Town &town : kTowns) {
        for (int i = 0; i < town.cameras; ++i) {
            const auto [lat, lng] = around(dice, town.latitude, town.longitude, town.radiusKm);
            StandinSpeedCamera camera;
            camera.id = ++id;
            camera.latitude = rounded(lat, 5);
            camera.longitude = rounded(lng, 5);
            // Type, limit and street are drawn in this order; swapping the lines would change the
            // data from here on.
            camera.type = dice.pick(townTypes);
            camera.vmax = dice.pick(townLimits);
            camera.street = dice.pick(kStreets);
            camera.city = QString::fromUtf8(town.name);
            camera.zipCode = QString::fromLatin1(town.postcode);
            // Decided by the town's centre, so all cameras of a town share one state. Longitude
            // alone is not enough: Würzburg at 9.9534 lies west of 10.0 and gets Bayern only
            // through its latitude of 49.7913. Ulm at 9.9876 falls to Baden-Württemberg. A town
            // added to the table needs checking against both limits.
            camera.state = town.longitude < 10.0 && town.latitude < 49.5 ? u"Baden-Württemberg"_s : u"Bayern"_s;
            cameras.append(camera);
        }
    }
    const QList<int> motorwayLimits{80, 100, 120, 120, 130};
    const QList<QString> motorwayTypes{u"1"_s, u"2"_s, u"107"_s};
    for (std::size_t leg = 0; leg + 1 < std::size(kMotorway); ++leg) {
        const double *a = kMotorway[leg];
        const double *b = kMotorway[leg + 1];
        const double lengthKm = motorwayLegKm(leg);
        // As for the stations, but one for every full 3 km: the leg of about 23.8 km gets seven
        // cameras.
        const int count = std::max(1, int(lengthKm / 3.0));
        for (int i = 0; i < count; ++i) {
            // Drawn at random instead of evenly spaced, so cameras may lie close together. They
            // sit on the straight line between the two points, without sideways scatter.
            const double t = dice.unit();
            StandinSpeedCamera camera;
            camera.id = ++id;
            camera.latitude = rounded(a[0] + (b[0] - a[0]) * t, 5);
            camera.longitude = rounded(a[1] + (b[1] - a[1]) * t, 5);
            camera.type = dice.pick(motorwayTypes);
            camera.vmax = dice.pick(motorwayLimits);
            camera.street = u"A8"_s;
            // Uses the camera's own longitude, since a leg can cross the limit. City and postcode
            // stay empty on the motorway.
            camera.state = camera.longitude < 10.1 ? u"Baden-Württemberg"_s : u"Bayern"_s;
            cameras.append(camera);
        }
    }
    return cameras;
}

QList<StandinPlace> demoGazetteer()
{
    struct Entry {
        const char *name;
        const char *address;
        double latitude;
        double longitude;
        const char *type;
        const char *typeName;
    };
    // Real places with approximate coordinates.
    static const Entry entries[] = {
        {"Stuttgart Hauptbahnhof", "Arnulf-Klett-Platz 2, 70173 Stuttgart", 48.7840, 9.1817, "train_station", "Bahnhof"},
        {"Schlossplatz", "Schlossplatz, 70173 Stuttgart", 48.7784, 9.1800, "plaza", "Platz"},
        {"Königsbau", "Königstraße 26, 70173 Stuttgart", 48.7783, 9.1794, "shopping_mall", "Einkaufszentrum"},
        {"Mercedes-Benz Museum", "Mercedesstraße 100, 70372 Stuttgart", 48.7880, 9.2335, "museum", "Museum"},
        {"Porsche Museum", "Porscheplatz 1, 70435 Stuttgart", 48.8340, 9.1525, "museum", "Museum"},
        {"Wilhelma", "Wilhelma 13, 70376 Stuttgart", 48.8045, 9.2070, "zoo", "Zoo"},
        {"Fernsehturm Stuttgart", "Jahnstraße 120, 70597 Stuttgart", 48.7557, 9.1903, "tourist_attraction", "Sehenswürdigkeit"},
        {"Flughafen Stuttgart", "Flughafenstraße 32, 70629 Stuttgart", 48.6899, 9.1920, "airport", "Flughafen"},
        {"Residenzschloss Ludwigsburg", "Schlossstraße 30, 71634 Ludwigsburg", 48.9000, 9.1960, "castle", "Schloss"},
        {"Marktplatz Esslingen", "Marktplatz, 73728 Esslingen am Neckar", 48.7420, 9.3070, "plaza", "Platz"},
        {"Marktplatz Tübingen", "Am Markt, 72070 Tübingen", 48.5200, 9.0560, "plaza", "Platz"},
        {"Ulmer Münster", "Münsterplatz 21, 89073 Ulm", 48.3985, 9.9916, "church", "Kirche"},
        {"Ulm Hauptbahnhof", "Bahnhofplatz 1, 89073 Ulm", 48.3995, 9.9830, "train_station", "Bahnhof"},
        {"Augsburger Rathaus", "Rathausplatz 2, 86150 Augsburg", 48.3689, 10.8987, "city_hall", "Rathaus"},
        {"Augsburg Hauptbahnhof", "Viktoriastraße 1, 86150 Augsburg", 48.3655, 10.8856, "train_station", "Bahnhof"},
        {"Fuggerei", "Jakoberstraße 26, 86152 Augsburg", 48.3690, 10.9040, "tourist_attraction", "Sehenswürdigkeit"},
        {"Marienplatz", "Marienplatz, 80331 München", 48.1374, 11.5755, "plaza", "Platz"},
        {"Frauenkirche", "Frauenplatz 12, 80331 München", 48.1386, 11.5736, "church", "Kirche"},
        {"München Hauptbahnhof", "Bayerstraße 10A, 80335 München", 48.1402, 11.5600, "train_station", "Bahnhof"},
        {"Englischer Garten", "80538 München", 48.1642, 11.6056, "park", "Park"},
        {"Olympiapark", "Spiridon-Louis-Ring 21, 80809 München", 48.1731, 11.5466, "park", "Park"},
        {"BMW Welt", "Am Olympiapark 1, 80809 München", 48.1771, 11.5562, "museum", "Museum"},
        {"Deutsches Museum", "Museumsinsel 1, 80538 München", 48.1299, 11.5834, "museum", "Museum"},
        {"Allianz Arena", "Werner-Heisenberg-Allee 25, 80939 München", 48.2188, 11.6247, "stadium", "Stadion"},
        {"Flughafen München", "Nordallee 25, 85356 München-Flughafen", 48.3538, 11.7861, "airport", "Flughafen"},
        {"Schloss Nymphenburg", "Schloß Nymphenburg 1, 80638 München", 48.1583, 11.5033, "castle", "Schloss"},
        {"Karlsruher Schloss", "Schlossbezirk 10, 76131 Karlsruhe", 49.0137, 8.4044, "castle", "Schloss"},
        {"Heidelberger Schloss", "Schlosshof 1, 69117 Heidelberg", 49.4106, 8.7153, "castle", "Schloss"},
        {"Regensburger Dom", "Domplatz 1, 93047 Regensburg", 49.0195, 12.0979, "church", "Kirche"},
        {"Kaiserburg Nürnberg", "Auf der Burg 13, 90403 Nürnberg", 49.4580, 11.0757, "castle", "Schloss"},
        {"Würzburger Residenz", "Residenzplatz 2, 97070 Würzburg", 49.7929, 9.9386, "castle", "Schloss"},
        {"Zeppelin Museum", "Seestraße 22, 88045 Friedrichshafen", 47.6508, 9.4819, "museum", "Museum"},
        {"Lindauer Hafen", "Seepromenade, 88131 Lindau (Bodensee)", 47.5440, 9.6840, "marina", "Hafen"},
        {"Freiburger Münster", "Münsterplatz, 79098 Freiburg im Breisgau", 47.9955, 7.8522, "church", "Kirche"},
        {"Schloss Neuschwanstein", "Neuschwansteinstraße 20, 87645 Schwangau", 47.5576, 10.7498, "castle", "Schloss"},
        {"Zugspitze", "82475 Grainau", 47.4211, 10.9853, "tourist_attraction", "Sehenswürdigkeit"},
    };
    // Landmarks go in before towns, and the place search stops after five matches in list order.
    // With this list "stuttgart" therefore returns five landmarks and not the town entry.
    QList<StandinPlace> places;
    for (const Entry &entry : entries)
        places.append({u"standin-place-%1"_s.arg(places.size() + 1), QString::fromUtf8(entry.name),
                       QString::fromUtf8(entry.address) + u", Deutschland"_s, entry.latitude, entry.longitude,
                       QString::fromLatin1(entry.type), QString::fromUtf8(entry.typeName)});
    for (const Town &town : kTowns)
        places.append({u"standin-place-%1"_s.arg(places.size() + 1), QString::fromUtf8(town.name),
                       QString::fromLatin1(town.postcode) + u' ' + QString::fromUtf8(town.name) + u", Deutschland"_s,
                       town.latitude, town.longitude, u"locality"_s, u"Stadt"_s});
    return places;
}

} // namespace velumo::standin
