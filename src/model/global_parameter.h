#pragma once

#include <QString>

namespace velumo {

/** The user's navigation and display parameters, one row per user found by the user's id (the record
 *  has no id of its own). `maxCountLastRoutes` and `countDigitsSoc` are whole numbers; every other
 *  number is a real. The defaults hold until the user's row is loaded, and for good when there is
 *  none. */
struct GlobalParameter {
    double durationSaveTrip = 10.0; ///< minutes
    int maxCountLastRoutes = 10;
    double initialBatterySoc = 90.0;                 ///< per cent
    double routeStepShowInstuctionsDistance = 100.0; ///< metres
    double luxFactorForNightMode = 30.0;
    bool automaticNightDayMode = false;
    bool calculationWithElevation = false;
    bool automaticMeasurement = false;
    bool debugMode = false;
    double speedCameraAndTrafficReportTimerSeconds = 30.0; ///< period of the navigation refresh
    double polylineThickness = 6.0;                        ///< pixels
    double distanceSearchForChargingStations = 500.0;      ///< metres
    double distanceRangeForChargingStations = 100.0;
    double distanceRangeForMeasurementPoint = 1.0;     ///< km
    double distanceMarkerForChargingStations = 5000.0; ///< metres
    double distanceSpeedCameraWarningInMeter = 2000.0;
    double notificationsAccessTime = 10.0; ///< period of the notification poll, seconds
    double speechCommandMuteTime = 3.0;    ///< seconds
    double speedAverageFactor = 1.0;       ///< multiplies the average speed in the energy model
    double additionManualConsumption = 0.05;
    int countDigitsSoc = 1; ///< decimal places of a shown state of charge
    QString backupAndExportPath = QStringLiteral("/storage/emulated/0/Download/");
    bool exportGPX = false;
    bool darkMode = false;

    /** The defaults above; the only constructor. */
    [[nodiscard]] static GlobalParameter init() { return GlobalParameter{}; }

    bool operator==(const GlobalParameter &) const = default;
};

} // namespace velumo
