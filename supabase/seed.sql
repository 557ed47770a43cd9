-- Demo data for the local stand-in only; never apply it to a hosted project.
--
-- Two demo accounts that trust each other, with their profiles, and the API keys the application
-- reads after sign-in. The local stand-ins of the outside services accept these keys.
--   anna@velumo.test / anna-demo-1
--   ben@velumo.test  / ben-demo-1

INSERT INTO auth.users (id, email, encrypted_password, email_confirmed_at)
VALUES ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01', 'anna@velumo.test',
        extensions.crypt('anna-demo-1', extensions.gen_salt('bf')), now()),
       ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02', 'ben@velumo.test',
        extensions.crypt('ben-demo-1', extensions.gen_salt('bf')), now());

INSERT INTO public."userData" ("id", "language", "created_at", "lastLoggedIn", "email", "name", "userName",
                               "photoUrl", "imageUint8ListString", "address", "postcode", "city",
                               "denyAllSocialContacts", "trustedUsers")
VALUES ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01', 'en', '01.01.2026 09:00:00', '01.01.2026 09:00:00',
        'anna@velumo.test', 'Anna Demo', 'anna', '', '', 'Hauptstraße 1', '70173', 'Stuttgart', false,
        '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02'),
       ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02', 'de', '01.01.2026 09:00:00', '01.01.2026 09:00:00',
        'ben@velumo.test', 'Ben Demo', 'ben', '', '', 'Marktplatz 2', '80331', 'München', false,
        '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01');

INSERT INTO public."apiKeys" ("id", "key", "interfaceName")
VALUES ('standin-google', 'standin-google-key', 'google'),
       ('standin-enbw', 'standin-enbw-key', 'enbw'),
       ('standin-goingelectric', 'standin-goingelectric-key', 'goingelectric');

-- A third demo account with many records, for trying how a large account loads:
--   carla@velumo.test / carla-demo-1
-- 10 cars, 1,000 places, 200 stored routes of 5 points each and 2,000 trip logs of 3 stations each,
-- all made up here. Carla allows no contacts, so she stays out of the other users' directory.
INSERT INTO auth.users (id, email, encrypted_password, email_confirmed_at)
VALUES ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e03', 'carla@velumo.test',
        extensions.crypt('carla-demo-1', extensions.gen_salt('bf')), now());

INSERT INTO public."userData" ("id", "language", "created_at", "lastLoggedIn", "email", "name", "userName",
                               "photoUrl", "imageUint8ListString", "address", "postcode", "city",
                               "denyAllSocialContacts", "trustedUsers")
VALUES ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e03', 'en', '01.01.2026 09:00:00', '01.01.2026 09:00:00',
        'carla@velumo.test', 'Carla Demo', 'carla', '', '', 'Rheinuferweg 7', '50667', 'Köln', true, '');

INSERT INTO public."globalParameter" ("userId", "maxCountLastRoutes", "calculationWithElevation")
VALUES ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e03', 10, true);

INSERT INTO public."routeConfiguration" ("id", "userId", "moreThanOneRoute", "chargingProvider",
                                         "routeCalculationForVehicle", "distanceSearchChargingStationsinKm")
VALUES ('c3a1a000-0000-4000-8000-000000000001', '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e03', true, 'EnBW;Ionity', 0, 50.0);

INSERT INTO public."carData" ("id", "userId", "make", "plateNumber", "mileage", "name", "description",
                              "batteryNettoSizekWh", "actualSOC", "maximumSpeedKmh", "consumptionConstants",
                              "carColor", "carConsumptionTyreType", "carConsumptionRoofType",
                              "carConsumptionTrailerType", "actualCarConfiguration", "completeWeight",
                              "completeWeightPassengers", "recuperationFactor", "elevationEnergyFactor",
                              "auxiliaryPowerKw", "chargingTimePer100km", "activeCar")
SELECT md5('carla-car-' || g)::uuid::text, '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e03', 'Make ' || g, 'K-CD ' || (100 + g),
       12000.0 + 1000 * g, 'Car ' || g, 'Demo car number ' || g, 50.0 + g, 80.0, 150 + g,
       '{"0":[0.0004,0.02,11.0,1.0]}', 'FF3574F0', 1, 0, 0, 100, 1800.0 + 10 * g, 80.0, 0.6, 1.0, 0.5, 30.0,
       false
  FROM generate_series(1, 10) g;

INSERT INTO public."placeData" ("id", "userId", "name", "description", "remarks", "street", "postcode", "city",
                                "country", "shortAddress", "locationLat", "locationLng", "placeColor", "placeType")
SELECT md5('carla-place-' || g)::uuid::text, '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e03', 'Place ' || g,
       'A place Carla keeps, number ' || g, 'Parking behind the house', 'Musterstraße ' || g,
       lpad((50000 + g)::text, 5, '0'), 'Köln', 'Deutschland', 'Musterstraße ' || g || ', Köln',
       50.9 + (g % 100) * 0.001, 6.9 + (g / 100) * 0.01, 'FF35F05A', g % 6
  FROM generate_series(1, 1000) g;

INSERT INTO public."personalRoutesHeader" ("id", "userId", "routeName", "routeDescription", "routeCardColor",
                                           "lastRoute", "lastDriven")
SELECT md5('carla-route-' || g)::uuid::text, '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e03', 'Route ' || g,
       'Cologne to somewhere, number ' || g, 'FFBF113B', false, '01.02.2026 08:00:00'
  FROM generate_series(1, 200) g;

INSERT INTO public."personalRoutesPoints" ("id", "routePointId", "routePointNumber", "routePointLat",
                                           "routePointLng", "routePointDescription", "routePointFormattedAddress",
                                           "routePointName", "routePointInputName", "routePointType",
                                           "chargingStationId", "chargingStationEnbwId", "placeId", "routePointIcon")
SELECT md5('carla-route-' || g)::uuid::text, md5('carla-point-' || g || '-' || p)::uuid::text, p,
       50.94 + p * 0.2, 6.96 + g * 0.01, 'Stop ' || p, 'Straße ' || p || ', 5067' || p || ' Ort ' || p,
       'Point ' || p || ' of route ' || g, 'Ort ' || p, CASE p WHEN 0 THEN 2 WHEN 4 THEN 0 ELSE 4 END,
       '', '', '', 'IconData(U+0E41E)'
  FROM generate_series(1, 200) g, generate_series(0, 4) p;

INSERT INTO public."triplogs" ("id", "carDescription", "carName", "carMilage", "carPlateNumber", "distance",
                               "driverCity", "driverName", "driverPostcode", "driverUserId", "endKmMileage",
                               "consumptionSOC", "endTripDateTime", "changeDateTime", "fromPlaceLatitude",
                               "fromPlaceLongitude", "name", "reasonForTrip", "startTripDateTime",
                               "startKmMileage", "toPlaceLatitude", "toPlaceLongitude", "fromPlaceAddress",
                               "toPlaceAddress", "tripLogType", "userId", "triplogColor", "tempTriplog",
                               "driverAddress")
SELECT md5('carla-trip-' || g)::uuid::text, 'Demo car number 1', 'Car 1', 12000.0 + g * 50, 'K-CD 101', 48.5,
       'Köln', 'Carla Demo', '50667', '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e03', 12048.5 + g * 50, 12.5,
       to_char(timestamp '2024-01-01 09:00' + g * interval '9 hours', 'DD.MM.YYYY HH24:MI:SS'),
       to_char(timestamp '2024-01-01 10:00' + g * interval '9 hours', 'DD.MM.YYYY HH24:MI:SS'),
       50.94, 6.96, 'Trip ' || g, CASE g % 3 WHEN 0 THEN 'Customer visit' ELSE 'Shopping' END,
       to_char(timestamp '2024-01-01 08:00' + g * interval '9 hours', 'DD.MM.YYYY HH24:MI:SS'),
       12000.0 + g * 50, 50.73, 7.10, 'Rheinuferweg 7, Köln', 'Münsterplatz 1, Bonn',
       CASE g % 2 WHEN 0 THEN 'office' ELSE 'privat' END, '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e03', 'FF102030',
       false, 'Rheinuferweg 7'
  FROM generate_series(1, 2000) g;

INSERT INTO public."triplogsStations" ("id", "index", "triplogStationType", "triplogStationId", "name",
                                       "socReached", "socLeaved", "distanceToTriplogStation",
                                       "reachedTripStationDateTime", "leaveTripStationDateTime", "address",
                                       "positionLat", "positionLng")
SELECT md5('carla-trip-' || g)::uuid::text, s, CASE s WHEN 0 THEN 2 WHEN 2 THEN 0 ELSE 1 END,
       md5('carla-station-' || g || '-' || s)::text, 'Station ' || s || ' of trip ' || g, 80.0 - 10 * s,
       90.0 - 10 * s, 24.25 * s,
       to_char(timestamp '2024-01-01 08:00' + g * interval '9 hours' + s * interval '30 minutes',
               'DD.MM.YYYY HH24:MI:SS'),
       to_char(timestamp '2024-01-01 08:10' + g * interval '9 hours' + s * interval '30 minutes',
               'DD.MM.YYYY HH24:MI:SS'),
       'Station street ' || s || ', Köln', 50.94 - 0.1 * s, 6.96 + 0.07 * s
  FROM generate_series(1, 2000) g, generate_series(0, 2) s;
