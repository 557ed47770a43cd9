-- The fifteen tables of Velumo's hosted backend.
--
-- Identifiers are camelCase and quoted, as the application names them (typos included). Dates are
-- text "dd.MM.yyyy HH:mm:ss" and consumption-measurement times ISO-8601 text, because the
-- application reads them back in exactly that form; JSON maps are text too. Identifiers are text,
-- not uuid, since the application also writes empty ones. Columns the application never writes
-- have defaults. Only the cascades the application relies on exist: route points go with their
-- route header, trip-log stations with their trip log.

-- API keys of the outside services, read after sign-in.
CREATE TABLE public."apiKeys" (
    "id"            text PRIMARY KEY DEFAULT gen_random_uuid()::text,
    "key"           text,
    "interfaceName" text
);

-- One row per counted Google route calculation; written only.
CREATE TABLE public."googleApiCounter" (
    "id"            text PRIMARY KEY,
    "userId"        text NOT NULL,
    "accessDate"    text NOT NULL,
    "googleApiName" text NOT NULL,
    "count"         integer NOT NULL
);

-- One row per user; "id" is the authentication service's user id.
CREATE TABLE public."userData" (
    "id"                    text PRIMARY KEY,
    "language"              text,
    "created_at"            text,
    "lastLoggedIn"          text,
    "email"                 text,
    "name"                  text,
    "userName"              text,
    "photoUrl"              text,
    "imageUint8ListString"  text,
    "address"               text,
    "postcode"              text,
    "city"                  text,
    "denyAllSocialContacts" boolean,
    "trustedUsers"          text,
    "sessionId"             text
);
CREATE INDEX "userData_email_idx" ON public."userData" ("email");
CREATE INDEX "userData_userName_idx" ON public."userData" ("userName");

-- Messages and share offers; "userId" is the receiver, "sharedUserId" the sender.
CREATE TABLE public."notifications" (
    "id"                             text PRIMARY KEY,
    "userId"                         text NOT NULL,
    "sharedUserId"                   text,
    "sharedUserName"                 text,
    "sharedUserImageUint8ListString" text,
    "sharedDataId"                   text,
    "carDescriptionShared"           text,
    "placeDescriptionShared"         text,
    "routeDescriptionShared"         text,
    "notificationClass"              text,
    "messageTitle"                   text,
    "messageText"                    text,
    "messageAudio"                   text,
    "read"                           boolean,
    "notificationPlatformSend"       boolean,
    "notificationDateTime"           text,
    -- Set when the row is made; the load orders by it.
    "createTimestamp"                timestamptz NOT NULL DEFAULT clock_timestamp()
);
CREATE INDEX "notifications_userId_idx" ON public."notifications" ("userId", "createTimestamp");
CREATE INDEX "notifications_sharedUserId_idx" ON public."notifications" ("sharedUserId");

-- Live position shares: one row per sharing user ("userId") and viewer ("sharedToUser").
CREATE TABLE public."userDataSocial" (
    "userId"                  text NOT NULL,
    "sharedToUser"            text NOT NULL,
    "actualPositionLatitude"  double precision,
    "actualPositionLongitude" double precision,
    "actualPositionDateTime"  text,
    PRIMARY KEY ("userId", "sharedToUser")
);
CREATE INDEX "userDataSocial_sharedToUser_idx" ON public."userDataSocial" ("sharedToUser");

CREATE TABLE public."routeConfiguration" (
    "id"                                 text PRIMARY KEY,
    "userId"                             text NOT NULL,
    "avoidCountryBorders"                boolean,
    "avoidFerries"                       boolean,
    "avoidHighways"                      boolean,
    "avoidTolls"                         boolean,
    "avoidUnpaved"                       boolean,
    "moreThanOneRoute"                   boolean,
    "showTrafficMarker"                  boolean,
    "showSpeedCameraMarker"              boolean,
    "showSpeedCameraMarkerNavigation"    boolean,
    "distanceSearchChargingStationsinKm" double precision,
    "routeCalculationForVehicle"         integer,
    "chargingProvider"                   text,
    "showChargingAC"                     boolean,
    "showChargingDC"                     boolean,
    "showChargingHPC"                    boolean
);
CREATE INDEX "routeConfiguration_userId_idx" ON public."routeConfiguration" ("userId");

CREATE TABLE public."globalParameter" (
    -- Never written by the application, but selected by its save.
    "id"                                      text PRIMARY KEY DEFAULT gen_random_uuid()::text,
    "userId"                                  text NOT NULL UNIQUE,
    "durationSaveTrip"                        double precision,
    "maxCountLastRoutes"                      integer,
    "initialBatterySoc"                       double precision,
    "luxFactorForNightMode"                   double precision,
    "notificationsAccessTime"                 double precision,
    "automaticNightDayMode"                   boolean,
    "automaticMeasurement"                    boolean,
    "debugMode"                               boolean,
    "calculationWithElevation"                boolean,
    "speedCameraAndTrafficReportTimerSeconds" double precision,
    "speechCommandMuteTime"                   double precision,
    "polylineThickness"                       double precision,
    "countDigitsSoc"                          integer,
    "distanceSearchForChargingStations"       double precision,
    "distanceRangeForChargingStations"        double precision,
    "distanceRangeForMeasurementPoint"        double precision,
    "routeStepShowInstuctionsDistance"        double precision,
    "distanceMarkerForChargingStations"       double precision,
    "distanceSpeedCameraWarningInMeter"       double precision,
    "speedAverageFactor"                      double precision,
    "additionManualConsumption"               double precision,
    "backupAndExportPath"                     text,
    "exportGPX"                               boolean,
    "darkMode"                                boolean
);

CREATE TABLE public."carData" (
    "id"                        text PRIMARY KEY,
    "userId"                    text NOT NULL,
    "make"                      text,
    "plateNumber"               text,
    "chassisNumber"             text,
    "mileage"                   double precision,
    "name"                      text,
    "description"               text,
    "batteryNettoSizekWh"       double precision,
    "actualSOC"                 double precision,
    "maximumSpeedKmh"           integer,
    "consumptionConstants"      text,
    "carColor"                  text,
    "carImageUint8ListString"   text,
    "calculatedCharging"        text,
    "carConsumptionTyreType"    integer,
    "carConsumptionRoofType"    integer,
    "carConsumptionTrailerType" integer,
    "actualCarConfiguration"    integer,
    "completeWeight"            double precision,
    "completeWeightPassengers"  double precision,
    "recuperationFactor"        double precision,
    "elevationEnergyFactor"     double precision,
    "auxiliaryPowerKw"          double precision,
    "chargingTimePer100km"      double precision,
    -- Written as the text "TRUE"/"FALSE" by the active-car switch only; a new car is not active.
    "activeCar"                 boolean NOT NULL DEFAULT false
);
CREATE INDEX "carData_userId_idx" ON public."carData" ("userId");

-- No foreign key to the car: deleting a car must not fail on its measurements.
CREATE TABLE public."carConsumptionMeasurement" (
    "id"                   text PRIMARY KEY,
    "carId"                text NOT NULL,
    "speed"                double precision,
    "socStart"             double precision,
    "socEnd"               double precision,
    "distance"             double precision,
    "carConfiguration"     text,
    -- ISO-8601 UTC text of fixed width, so that gte/lte compare it correctly.
    "measurementTimeStamp" text
);
CREATE INDEX "carConsumptionMeasurement_carId_idx" ON public."carConsumptionMeasurement" ("carId", "carConfiguration");

CREATE TABLE public."personalRoutesHeader" (
    "id"               text PRIMARY KEY,
    "userId"           text NOT NULL,
    "routeName"        text NOT NULL,
    "routeDescription" text NOT NULL,
    "routeCardColor"   text,
    "lastRoute"        boolean NOT NULL,
    "lastDriven"       text,
    -- Never written by the application; the purge of surplus last routes orders by it.
    "lastAccess"       timestamptz NOT NULL DEFAULT clock_timestamp()
);
CREATE INDEX "personalRoutesHeader_userId_idx" ON public."personalRoutesHeader" ("userId", "lastRoute");

-- The points of a route, under the route's "id"; they go when their header goes.
CREATE TABLE public."personalRoutesPoints" (
    "id"                         text NOT NULL REFERENCES public."personalRoutesHeader" ("id") ON DELETE CASCADE,
    "routePointId"               text,
    "routePointNumber"           integer NOT NULL,
    "routePointLat"              double precision,
    "routePointLng"              double precision,
    "routePointDescription"      text,
    "routePointFormattedAddress" text,
    "routePointName"             text,
    "routePointInputName"        text,
    "routePointType"             integer,
    "chargingStationId"          text,
    "chargingStationEnbwId"      text,
    "placeId"                    text,
    "routePointIcon"             text NOT NULL,
    PRIMARY KEY ("id", "routePointNumber")
);

CREATE TABLE public."triplogs" (
    "id"                 text PRIMARY KEY,
    "carDescription"     text,
    "carName"            text,
    "carMilage"          double precision,
    "carPlateNumber"     text,
    "distance"           double precision,
    "driverCity"         text,
    "driverName"         text,
    "driverPostcode"     text,
    "driverUserId"       text,
    "endKmMileage"       double precision,
    "consumptionSOC"     double precision,
    "endTripDateTime"    text,
    "changeDateTime"     text,
    "fromPlaceLatitude"  double precision,
    "fromPlaceLongitude" double precision,
    "name"               text NOT NULL,
    "reasonForTrip"      text,
    "startTripDateTime"  text,
    "startKmMileage"     double precision,
    "toPlaceLatitude"    double precision,
    "toPlaceLongitude"   double precision,
    "fromPlaceAddress"   text,
    "toPlaceAddress"     text,
    "tripLogType"        text,
    "userId"             text NOT NULL,
    "triplogColor"       text,
    "tempTriplog"        boolean NOT NULL,
    "driverAddress"      text
);
CREATE INDEX "triplogs_userId_idx" ON public."triplogs" ("userId", "tempTriplog");

-- The stations of a trip log, under the trip log's "id"; they go when their trip log goes.
CREATE TABLE public."triplogsStations" (
    "id"                         text NOT NULL REFERENCES public."triplogs" ("id") ON DELETE CASCADE,
    "index"                      integer NOT NULL,
    "triplogStationType"         integer,
    "triplogStationId"           text NOT NULL,
    "name"                       text,
    "socReached"                 double precision,
    "socLeaved"                  double precision,
    "distanceToTriplogStation"   double precision,
    "reachedTripStationDateTime" text,
    "leaveTripStationDateTime"   text,
    "address"                    text,
    "positionLat"                double precision,
    "positionLng"                double precision
);
CREATE INDEX "triplogsStations_id_idx" ON public."triplogsStations" ("id", "index");

CREATE TABLE public."placeData" (
    "id"                        text PRIMARY KEY,
    "userId"                    text NOT NULL,
    "name"                      text,
    "description"               text,
    "remarks"                   text,
    "street"                    text,
    "postcode"                  text,
    "city"                      text,
    "country"                   text,
    "shortAddress"              text,
    "chargingStationID"         text,
    "chargingStationEnbwID"     text,
    "locationLat"               double precision,
    "locationLng"               double precision,
    "placeColor"                text,
    "placeType"                 integer,
    "placeImageUint8ListString" text
);
CREATE INDEX "placeData_userId_idx" ON public."placeData" ("userId");

-- Places published to every user. The application never writes "userId": the row takes its
-- owner from the request's signed-in user.
CREATE TABLE public."placeDataShared" (
    "id"                        text PRIMARY KEY,
    "userId"                    text NOT NULL DEFAULT (auth.uid())::text,
    "sharedByUserName"          text,
    "name"                      text,
    "description"               text,
    "remarks"                   text,
    "street"                    text,
    "postcode"                  text,
    "city"                      text,
    "country"                   text,
    "shortAddress"              text,
    "chargingStationID"         text,
    "chargingStationEnbwID"     text,
    "locationLat"               double precision,
    "locationLng"               double precision,
    "placeColor"                text,
    "placeType"                 integer,
    "placeImageUint8ListString" text,
    "rating"                    double precision
);
