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

-- A dozen places of each of the two demo accounts: home and work, preferred charging stations that
-- are stations of the local GoingElectric and EnBW stand-ins, destinations and restaurants. Anna lives
-- in Stuttgart and writes English, Ben in Munich and writes German. Without a picture of their own they
-- show the placeholder.
INSERT INTO public."placeData" ("id", "userId", "name", "description", "remarks", "street", "postcode", "city",
                                "country", "shortAddress", "chargingStationID", "chargingStationEnbwID",
                                "locationLat", "locationLng", "placeColor", "placeType")
SELECT md5(owner || '-place-' || name)::uuid::text, owner, name, description, remarks, street, postcode, city,
       'Deutschland', street || ', ' || postcode || ' ' || city, station, enbw, lat, lng, colour, kind
  FROM (VALUES
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01', 'Home', 'Our flat, the wallbox is in the garage', 'Gate code 1234',
     'Hauptstraße 1', '70173', 'Stuttgart', '', '', 48.7760, 9.1770, 'FF2B5462', 0),
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01', 'Office', 'Velumo office, third floor', '',
     'Königstraße 28', '70173', 'Stuttgart', '', '', 48.7783, 9.1794, 'FF3F4A72', 1),
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01', 'Customer in Ulm', 'Meetings every other Tuesday', '',
     'Münsterplatz 1', '89073', 'Ulm', '', '', 48.3985, 9.9916, 'FF3F4A72', 1),
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01', 'Fast charger Schillerstraße', '50 kW, usually free in the morning',
     'https://maps.google.com/?cid=190010', 'Schillerstraße 36', '70173', 'Stuttgart', '40010', '190010',
     48.770656, 9.168186, 'FF1B5E20', 2),
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01', 'HPC Hauptstraße', '150 kW', '',
     'Hauptstraße 81', '70173', 'Stuttgart', '40012', '190012', 48.796862, 9.153581, 'FF1B5E20', 2),
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01', 'Charging stop Ulm', 'On the way to Munich', '',
     'Uferstraße 61', '89073', 'Ulm', '40135', '190135', 48.401863, 9.961554, 'FF1B5E20', 2),
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01', 'Charging stop Augsburg', '', '',
     'Uferstraße 95', '86150', 'Augsburg', '40148', '190148', 48.386961, 10.874630, 'FF1B5E20', 2),
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01', 'Wilhelma', 'Zoo and botanical garden', 'https://www.wilhelma.de',
     'Wilhelma 13', '70376', 'Stuttgart', '', '', 48.8045, 9.2070, 'FF8E24AA', 3),
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01', 'Fernsehturm', 'The view over the city', '',
     'Jahnstraße 120', '70597', 'Stuttgart', '', '', 48.7557, 9.1903, 'FF8E24AA', 3),
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01', 'Ben in Munich', '', '',
     'Marktplatz 2', '80331', 'München', '', '', 48.1372, 11.5756, 'FF8E24AA', 3),
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01', 'Trattoria am Markt', 'Best pizza in town', 'Closed on Mondays',
     'Marktplatz 5', '70173', 'Stuttgart', '', '', 48.7754, 9.1790, 'FFB71C1C', 5),
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01', 'burger corner', 'Opens at noon', '',
     'Lindenstraße 10', '70173', 'Stuttgart', '', '', 48.7790, 9.1700, 'FFB71C1C', 5),
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02', 'Zuhause', 'Wohnung mit Tiefgarage', 'Stellplatz 17',
     'Marktplatz 2', '80331', 'München', '', '', 48.1372, 11.5756, 'FF2B5462', 0),
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02', 'Büro', 'Dritter Stock', '',
     'Sonnenstraße 12', '80331', 'München', '', '', 48.1360, 11.5650, 'FF3F4A72', 1),
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02', 'Werkstatt Augsburg', 'Kunde, jeden Donnerstag', '',
     'Maximilianstraße 1', '86150', 'Augsburg', '', '', 48.3690, 10.8980, 'FF3F4A72', 1),
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02', 'Schnelllader Am Rathaus', '150 kW von EnBW',
     'https://maps.google.com/?cid=190188', 'Am Rathaus 73', '80331', 'München', '40188', '190188',
     48.109683, 11.559958, 'FF1B5E20', 2),
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02', 'Ladesäule Parkstraße', '50 kW', '',
     'Parkstraße 96', '80331', 'München', '40193', '190193', 48.140526, 11.582937, 'FF1B5E20', 2),
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02', 'Ladestopp Augsburg', 'Auf dem Weg nach Stuttgart', '',
     'Hauptstraße 112', '86150', 'Augsburg', '40151', '190151', 48.384607, 10.935458, 'FF1B5E20', 2),
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02', 'Ladestopp Ulm', '', '',
     'Parkstraße 91', '89073', 'Ulm', '40137', '190137', 48.377142, 9.977136, 'FF1B5E20', 2),
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02', 'Englischer Garten', 'Spaziergang am Sonntag', '',
     'Englischer Garten', '80538', 'München', '', '', 48.1642, 11.6056, 'FF8E24AA', 3),
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02', 'Olympiapark', '', 'https://www.olympiapark.de',
     'Spiridon-Louis-Ring 21', '80809', 'München', '', '', 48.1731, 11.5466, 'FF8E24AA', 3),
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02', 'Anna in Stuttgart', '', '',
     'Hauptstraße 1', '70173', 'Stuttgart', '', '', 48.7760, 9.1770, 'FF8E24AA', 3),
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02', 'Wirtshaus am Eck', 'Schweinebraten am Sonntag', 'Montag Ruhetag',
     'Tal 8', '80331', 'München', '', '', 48.1360, 11.5790, 'FFB71C1C', 5),
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02', 'eisdiele', 'Nur im Sommer', '',
     'Viktualienmarkt 3', '80331', 'München', '', '', 48.1351, 11.5763, 'FFB71C1C', 5)
  ) AS places (owner, name, description, remarks, street, postcode, city, station, enbw, lat, lng, colour, kind);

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

-- Anna and Ben search for charging stations every 20 km along a route, so a route of the demo area
-- shows its search circles on the map page, and they see the speed cameras there.
INSERT INTO public."routeConfiguration" ("id", "userId", "avoidCountryBorders", "avoidFerries", "avoidHighways",
                                         "avoidTolls", "avoidUnpaved", "moreThanOneRoute", "showTrafficMarker",
                                         "showSpeedCameraMarker", "showSpeedCameraMarkerNavigation",
                                         "distanceSearchChargingStationsinKm", "routeCalculationForVehicle",
                                         "chargingProvider", "showChargingAC", "showChargingDC", "showChargingHPC")
VALUES ('c3a1a000-0000-4000-8000-0000000000a1', '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01', false, false, false,
        false, false, true, false, true, false, 20.0, 0, 'all', true, true, true),
       ('c3a1a000-0000-4000-8000-0000000000b1', '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02', false, false, false,
        false, false, true, false, true, false, 20.0, 0, 'all', true, true, true);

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
-- ---------------------------------------------------------------------------------------------------
-- Cars: two per demo account, with consumption constants for several configurations, and some hundred
-- consumption measurements per car along city, country-road and motorway speeds (made up here: a
-- parabola per car with a few per cent of noise, deterministic so every cluster gets the same rows).
-- Configuration keys: tyre index × 100 + roof index × 10 + trailer index (summer = 2, winter = 1,
-- all season = 3; no roof racks = 1, roof box = 2; no trailer = 1, trailer = 3).
-- ---------------------------------------------------------------------------------------------------

INSERT INTO public."carData" ("id", "userId", "make", "plateNumber", "chassisNumber", "mileage", "name",
                              "description", "batteryNettoSizekWh", "actualSOC", "maximumSpeedKmh",
                              "consumptionConstants", "carColor", "carImageUint8ListString", "calculatedCharging",
                              "carConsumptionTyreType", "carConsumptionRoofType", "carConsumptionTrailerType",
                              "actualCarConfiguration", "completeWeight", "completeWeightPassengers",
                              "recuperationFactor", "elevationEnergyFactor", "auxiliaryPowerKw",
                              "chargingTimePer100km", "activeCar")
VALUES ('5c0e8a41-7b2d-4c6e-9f10-3a4b5c6d7e01', '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01', 'Renault', 'S-VM 2204',
        'VF1AG000164123456', 38210.0, 'Zoe', 'Zoe R135 Z.E. 50', 52.0, 78.0, 140,
        '{"0":[0.0004,0.02,11.0,1.0],"211":[0.00042,0.018,10.8,1.0],"111":[0.00042,0.024,11.6,1.0],"121":[0.00058,0.024,11.6,1.0]}',
        'FF2E7D9A', '', '{}', 2, 1, 1, 211, 1577.0, 150.0, 30.0, 1.0, 0.5, 18.0, true),
       ('5c0e8a41-7b2d-4c6e-9f10-3a4b5c6d7e02', '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01', 'Tesla', 'S-VM 7500',
        '', 61480.0, 'Model 3', 'Model 3 Long Range', 75.0, 64.0, 200,
        '{"0":[0.0004,0.02,11.0,1.0],"311":[0.00036,0.016,10.2,1.0],"111":[0.00036,0.021,10.9,1.0],"313":[0.0007,0.03,13.0,1.0]}',
        'FF8E3B46', '', '{}', 3, 1, 1, 311, 1844.0, 150.0, 30.0, 1.0, 0.6, 12.5, false),
       ('5c0e8a41-7b2d-4c6e-9f10-3a4b5c6d7e03', '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02', 'Volkswagen', 'M-BD 358',
        'WVWZZZE1ZMP012345', 24950.0, 'ID.3', 'ID.3 Pro Performance', 58.0, 71.0, 160,
        '{"0":[0.0004,0.02,11.0,1.0],"111":[0.00040,0.023,11.9,1.0],"211":[0.00040,0.019,11.1,1.0],"221":[0.00056,0.019,11.1,1.0]}',
        'FF5D6B7A', '', '{}', 1, 1, 1, 111, 1812.0, 160.0, 30.0, 1.0, 0.5, 15.0, true),
       ('5c0e8a41-7b2d-4c6e-9f10-3a4b5c6d7e04', '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02', 'Hyundai', 'M-IQ 5200',
        '', 9870.0, 'Ioniq 5', 'Ioniq 5 AWD 77 kWh', 74.0, 55.0, 185,
        '{"0":[0.0004,0.02,11.0,1.0],"221":[0.00062,0.021,12.4,1.0],"211":[0.00046,0.021,12.4,1.0],"213":[0.00078,0.032,14.1,1.0]}',
        'FFC0C6D0', '', '{}', 2, 2, 1, 221, 2100.0, 160.0, 32.0, 1.0, 0.7, 10.0, false);

-- Measurements: per car its battery, the parabola k0·v² + k1·v + k2 of one configuration, how many rows
-- and a seed of its own. Speeds: a third in town (25–55 km/h), the most on country roads (60–100) and
-- the rest on the motorway (105–150); each over 2 to 15 km, with ±8 % noise on the consumption.
INSERT INTO public."carConsumptionMeasurement" ("id", "carId", "speed", "socStart", "socEnd", "distance",
                                                "carConfiguration", "measurementTimeStamp")
SELECT 'seed-m-' || c.tag || '-' || g.i,
       c.car,
       m.speed,
       m.soc_start,
       round((m.soc_start - m.consumption * m.distance / c.battery)::numeric, 3)::double precision,
       m.distance,
       c.configuration,
       to_char((timestamptz '2026-01-05 06:00:00+00' + (g.i * 7 + c.seed) * interval '1 hour') AT TIME ZONE 'UTC',
               'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"')
  FROM (VALUES ('zoe', '5c0e8a41-7b2d-4c6e-9f10-3a4b5c6d7e01', '211', 52.0, 0.00042, 0.018, 10.8, 260, 1),
               ('zoe-w', '5c0e8a41-7b2d-4c6e-9f10-3a4b5c6d7e01', '111', 52.0, 0.00042, 0.024, 11.6, 60, 2),
               ('m3', '5c0e8a41-7b2d-4c6e-9f10-3a4b5c6d7e02', '311', 75.0, 0.00036, 0.016, 10.2, 240, 3),
               ('id3', '5c0e8a41-7b2d-4c6e-9f10-3a4b5c6d7e03', '111', 58.0, 0.00040, 0.023, 11.9, 280, 4),
               ('id3-s', '5c0e8a41-7b2d-4c6e-9f10-3a4b5c6d7e03', '211', 58.0, 0.00040, 0.019, 11.1, 60, 5),
               ('ioniq', '5c0e8a41-7b2d-4c6e-9f10-3a4b5c6d7e04', '221', 74.0, 0.00062, 0.021, 12.4, 220, 6))
       AS c(tag, car, configuration, battery, k0, k1, k2, n, seed)
 CROSS JOIN LATERAL generate_series(1, c.n) AS g(i)
 CROSS JOIN LATERAL (
     SELECT r.band, r.pick, r.noise, r.length, r.start
       FROM (SELECT (sin(g.i * 12.9898 + c.seed) * 43758.5453) - floor(sin(g.i * 12.9898 + c.seed) * 43758.5453) AS band,
                    (sin(g.i * 78.233 + c.seed) * 43758.5453) - floor(sin(g.i * 78.233 + c.seed) * 43758.5453) AS pick,
                    (sin(g.i * 39.346 + c.seed) * 43758.5453) - floor(sin(g.i * 39.346 + c.seed) * 43758.5453) AS noise,
                    (sin(g.i * 4.1414 + c.seed) * 43758.5453) - floor(sin(g.i * 4.1414 + c.seed) * 43758.5453) AS length,
                    (sin(g.i * 91.7 + c.seed) * 43758.5453) - floor(sin(g.i * 91.7 + c.seed) * 43758.5453) AS start) AS r
 ) AS u
 CROSS JOIN LATERAL (
     SELECT v.speed,
            round((2 + 13 * u.length)::numeric, 2)::double precision AS distance,
            round((60 + 35 * u.start)::numeric, 1)::double precision AS soc_start,
            (c.k0 * v.speed * v.speed + c.k1 * v.speed + c.k2) * (0.92 + 0.16 * u.noise) AS consumption
       FROM (SELECT round((CASE WHEN u.band < 0.3 THEN 25 + 30 * u.pick
                                WHEN u.band < 0.75 THEN 60 + 40 * u.pick
                                ELSE 105 + 45 * u.pick END)::numeric, 1)::double precision AS speed) AS v
 ) AS m;
-- ------------------------------------------------------------------------------ end of the cars ---

-- Stored routes of Anna and Ben, with stop-overs and charging stops at stations of the local
-- GoingElectric and EnBW stand-ins (their made-up demo data), for the routes tab and the route editor.
INSERT INTO public."personalRoutesHeader" ("id", "userId", "routeName", "routeDescription", "routeCardColor",
                                           "lastRoute", "lastDriven")
VALUES ('a11ce000-0000-4000-8000-000000000001', '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01', 'Stuttgart to Augsburg',
        'Charging in Ulm on the way', 'FF27385C', false, '12.12.2026 08:15:00'),
       ('a11ce000-0000-4000-8000-000000000002', '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01', 'Weekend at Lake Constance',
        'Lunch in Ulm, charging in Memmingen', 'FF2B5462', false, '05.12.2026 09:30:00'),
       ('a11ce000-0000-4000-8000-000000000003', '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01', 'Office',
        'Charge at the office', 'FF4A3B6B', false, '01.01.1900 00:00:00'),
       ('be000000-0000-4000-8000-000000000001', '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02', 'Nach Augsburg',
        'Laden an der A8', 'FF27385C', false, '14.12.2026 17:05:00'),
       ('be000000-0000-4000-8000-000000000002', '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02', 'Messe Nürnberg',
        'Über Ingolstadt, Laden am Ziel', 'FF2B5462', false, '01.01.1900 00:00:00'),
       ('be000000-0000-4000-8000-000000000003', '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02', 'Ins Allgäu',
        'Ladestopp in Memmingen', 'FF4A3B6B', false, '30.11.2026 10:00:00');

-- Point types: 0 destination, 1 charging stop, 2 start, 4 stop-over, 6 destination with charging station.
INSERT INTO public."personalRoutesPoints" ("id", "routePointId", "routePointNumber", "routePointLat",
                                           "routePointLng", "routePointDescription", "routePointFormattedAddress",
                                           "routePointName", "routePointInputName", "routePointType",
                                           "chargingStationId", "chargingStationEnbwId", "placeId", "routePointIcon")
VALUES ('a11ce000-0000-4000-8000-000000000001', 'a11ce000-0001-4000-8000-000000000001', 0, 48.7784, 9.1800, '',
        'Hauptstraße 1, 70173 Stuttgart', 'Home', 'Home', 2, '', '', '', 'IconData(U+0F3C5)'),
       ('a11ce000-0000-4000-8000-000000000001', 'a11ce000-0001-4000-8000-000000000002', 1, 48.401863, 9.961554, '',
        'Uferstraße 61, Ulm', 'EnBW Ulm', 'Ulm', 1, '40135', '190135', '', 'IconData(U+0F5E7)'),
       ('a11ce000-0000-4000-8000-000000000001', 'a11ce000-0001-4000-8000-000000000003', 2, 48.3689, 10.8987, '',
        'Rathausplatz 2, 86150 Augsburg', 'Augsburg Town Hall', 'Augsburg', 0, '', '', '', 'IconData(U+0F041)'),
       ('a11ce000-0000-4000-8000-000000000002', 'a11ce000-0002-4000-8000-000000000001', 0, 48.7784, 9.1800, '',
        'Hauptstraße 1, 70173 Stuttgart', 'Home', 'Home', 2, '', '', '', 'IconData(U+0F3C5)'),
       ('a11ce000-0000-4000-8000-000000000002', 'a11ce000-0002-4000-8000-000000000002', 1, 48.3985, 9.9925, '',
        'Münsterplatz 21, 89073 Ulm', 'Ulm Minster', 'Ulm Münster', 4, '', '', '', 'IconData(U+0F5A0)'),
       ('a11ce000-0000-4000-8000-000000000002', 'a11ce000-0002-4000-8000-000000000003', 2, 47.994688, 10.199775, '',
        'Marktplatz 3, Memmingen', 'Memmingen Market Square', 'Memmingen', 1, '40284', '', '',
        'IconData(U+0F5E7)'),
       ('a11ce000-0000-4000-8000-000000000002', 'a11ce000-0002-4000-8000-000000000004', 3, 47.5555, 9.6916, '',
        'Seeparkweg 4, 88131 Lindau', 'Lindau Lakeside', 'Lindau', 0, '', '', '', 'IconData(U+0F041)'),
       ('a11ce000-0000-4000-8000-000000000003', 'a11ce000-0003-4000-8000-000000000001', 0, 48.7784, 9.1800, '',
        'Hauptstraße 1, 70173 Stuttgart', 'Home', 'Home', 2, '', '', '', 'IconData(U+0F3C5)'),
       ('a11ce000-0000-4000-8000-000000000003', 'a11ce000-0003-4000-8000-000000000002', 1, 48.797561, 9.161978, '',
        'Goethestraße 20, Stuttgart', 'Office', 'Office', 6, '40001', '', '', 'IconData(U+0F5E7)'),
       ('be000000-0000-4000-8000-000000000001', 'be000000-0001-4000-8000-000000000001', 0, 48.1374, 11.5755, '',
        'Marienplatz 2, 80331 München', 'Zuhause', 'Zuhause', 2, '', '', '', 'IconData(U+0F3C5)'),
       ('be000000-0000-4000-8000-000000000001', 'be000000-0001-4000-8000-000000000002', 1, 48.355034, 11.060488, '',
        'Rastanlage an der A8', 'IONITY A8', 'A8 Raststätte', 1, '40341', '190341', '', 'IconData(U+0F5E7)'),
       ('be000000-0000-4000-8000-000000000001', 'be000000-0001-4000-8000-000000000003', 2, 48.3689, 10.8987, '',
        'Rathausplatz 2, 86150 Augsburg', 'Augsburger Rathaus', 'Augsburg', 0, '', '', '', 'IconData(U+0F041)'),
       ('be000000-0000-4000-8000-000000000002', 'be000000-0002-4000-8000-000000000001', 0, 48.1374, 11.5755, '',
        'Marienplatz 2, 80331 München', 'Zuhause', 'Zuhause', 2, '', '', '', 'IconData(U+0F3C5)'),
       ('be000000-0000-4000-8000-000000000002', 'be000000-0002-4000-8000-000000000002', 1, 48.7665, 11.4258, '',
        'Rathausplatz 2, 85049 Ingolstadt', 'Ingolstadt', 'Ingolstadt', 4, '', '', '', 'IconData(U+0F5A0)'),
       ('be000000-0000-4000-8000-000000000002', 'be000000-0002-4000-8000-000000000003', 2, 49.419165, 11.096163, '',
        'Bahnhofstraße 101, Nürnberg', 'Messe Nürnberg', 'Nürnberg', 6, '40252', '', '', 'IconData(U+0F5E7)'),
       ('be000000-0000-4000-8000-000000000003', 'be000000-0003-4000-8000-000000000001', 0, 48.1374, 11.5755, '',
        'Marienplatz 2, 80331 München', 'Zuhause', 'Zuhause', 2, '', '', '', 'IconData(U+0F3C5)'),
       ('be000000-0000-4000-8000-000000000003', 'be000000-0003-4000-8000-000000000002', 1, 47.997702, 10.183198, '',
        'Schillerstraße 14, Memmingen', 'Laden Memmingen', 'Memmingen', 1, '40283', '', '', 'IconData(U+0F5E7)'),
       ('be000000-0000-4000-8000-000000000003', 'be000000-0003-4000-8000-000000000003', 2, 47.7267, 10.3139, '',
        'Residenzplatz 2, 87435 Kempten', 'Kempten', 'Kempten', 0, '', '', '', 'IconData(U+0F041)');

-- ---------------------------------------------------------------------------------------------------
-- Trip logs of Anna and Ben: a year of drives (2026), 300 each, one a day, on the six routes each of
-- them drives most, some with a charging stop. Per car the odometer runs on from trip to trip and ends at the
-- car's mileage; the state of charge falls by each leg's energy at the car's consumption (varied a
-- little per trip) and rises at a charging stop; a trip's consumption is the share of the battery its
-- legs used. The trip logs change as they end, so the tab's oldest-first order is the order driven.
-- Station types: 0 destination, 1 charging stop, 2 start.
-- ---------------------------------------------------------------------------------------------------
CREATE TEMPORARY TABLE seed_trips ON COMMIT DROP AS
WITH routes (owner, route, car, plate, car_name, car_description, car_mileage, battery, per100, name, reason,
             trip_type, from_address, from_lat, from_lng, to_address, to_lat, to_lng, km, stop_name, stop_km,
             color) AS (
    VALUES
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01', 0, 'zoe', 'S-VM 2204', 'Zoe', 'Zoe R135 Z.E. 50', 38210.0, 52.0, 16.5,
     'Office Böblingen', 'Project work at the office', 'office', 'Hauptstraße 1, 70173 Stuttgart', 48.7784, 9.1800,
     'Konrad-Zuse-Straße 4, 71034 Böblingen', 48.6833, 9.0110, 24.0, NULL, NULL, 'FF27385C'),
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01', 1, 'zoe', 'S-VM 2204', 'Zoe', 'Zoe R135 Z.E. 50', 38210.0, 52.0, 16.5,
     'Shopping in Esslingen', 'Weekly shopping', 'privat', 'Hauptstraße 1, 70173 Stuttgart', 48.7784, 9.1800,
     'Bahnhofstraße 2, 73728 Esslingen', 48.7394, 9.3047, 14.0, NULL, NULL, 'FF2B5462'),
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01', 2, 'zoe', 'S-VM 2204', 'Zoe', 'Zoe R135 Z.E. 50', 38210.0, 52.0, 16.5,
     'Customer in Ulm', 'Customer visit', 'office', 'Hauptstraße 1, 70173 Stuttgart', 48.7784, 9.1800,
     'Münsterplatz 1, 89073 Ulm', 48.3985, 9.9916, 93.0, 'Charging at Aichelberg', 41.0, 'FF4A3B6B'),
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01', 3, 'model3', 'S-VM 7500', 'Model 3', 'Model 3 Long Range', 61480.0, 75.0,
     15.5, 'Trade fair Heilbronn', 'Trade fair', 'office', 'Hauptstraße 1, 70173 Stuttgart', 48.7784, 9.1800,
     'Europaplatz 1, 74076 Heilbronn', 49.1427, 9.2109, 54.0, NULL, NULL, 'FF8E3B46'),
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01', 4, 'model3', 'S-VM 7500', 'Model 3', 'Model 3 Long Range', 61480.0, 75.0,
     15.5, 'Weekend at Lake Constance', 'Weekend trip', 'privat', 'Hauptstraße 1, 70173 Stuttgart', 48.7784, 9.1800,
     'Hafenstraße 6, 88045 Friedrichshafen', 47.6543, 9.4790, 170.0, 'Charging at Tuningen', 98.0, 'FF2E7D9A'),
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01', 5, 'zoe', 'S-VM 2204', 'Zoe', 'Zoe R135 Z.E. 50', 38210.0, 52.0, 16.5,
     'Friends in Tübingen', 'Visiting friends', 'privat', 'Hauptstraße 1, 70173 Stuttgart', 48.7784, 9.1800,
     'Am Markt 1, 72070 Tübingen', 48.5200, 9.0556, 45.0, NULL, NULL, 'FF2B5462'),
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02', 0, 'id3', 'M-BD 358', 'ID.3', 'ID.3 Pro Performance', 24950.0, 58.0, 16.8,
     'Büro Garching', 'Arbeit im Büro', 'office', 'Marienplatz 2, 80331 München', 48.1374, 11.5755,
     'Lichtenbergstraße 8, 85748 Garching', 48.2649, 11.6713, 22.0, NULL, NULL, 'FF27385C'),
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02', 1, 'id3', 'M-BD 358', 'ID.3', 'ID.3 Pro Performance', 24950.0, 58.0, 16.8,
     'Starnberger See', 'Ausflug', 'privat', 'Marienplatz 2, 80331 München', 48.1374, 11.5755,
     'Seepromenade 1, 82319 Starnberg', 47.9990, 11.3434, 30.0, NULL, NULL, 'FF2E7D9A'),
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02', 2, 'id3', 'M-BD 358', 'ID.3', 'ID.3 Pro Performance', 24950.0, 58.0, 16.8,
     'Kunde in Augsburg', 'Kundentermin', 'office', 'Marienplatz 2, 80331 München', 48.1374, 11.5755,
     'Rathausplatz 2, 86150 Augsburg', 48.3689, 10.8987, 75.0, 'Laden in Adelzhausen', 38.0, 'FF4A3B6B'),
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02', 3, 'ioniq5', 'M-IQ 5200', 'Ioniq 5', 'Ioniq 5 AWD 77 kWh', 9870.0, 74.0,
     19.0, 'Familie in Rosenheim', 'Familienbesuch', 'privat', 'Marienplatz 2, 80331 München', 48.1374, 11.5755,
     'Max-Josefs-Platz 1, 83022 Rosenheim', 47.8561, 12.1289, 65.0, NULL, NULL, 'FF8E3B46'),
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02', 4, 'ioniq5', 'M-IQ 5200', 'Ioniq 5', 'Ioniq 5 AWD 77 kWh', 9870.0, 74.0,
     19.0, 'Wochenende in Garmisch', 'Wandern in den Bergen', 'privat', 'Marienplatz 2, 80331 München', 48.1374,
     11.5755, 'Richard-Strauss-Platz 1, 82467 Garmisch-Partenkirchen', 47.4921, 11.0958, 90.0, 'Laden in Murnau',
     50.0, 'FF2E7D9A'),
    ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02', 5, 'id3', 'M-BD 358', 'ID.3', 'ID.3 Pro Performance', 24950.0, 58.0, 16.8,
     'Messe Freising', 'Messebesuch', 'office', 'Marienplatz 2, 80331 München', 48.1374, 11.5755,
     'Marienplatz 7, 85354 Freising', 48.4029, 11.7488, 40.0, NULL, NULL, 'FF4A3B6B')
), trips AS (
    SELECT r.*, o.driver, o.city, o.postcode, o.street, g,
           md5('seed-trip-' || o.tag || '-' || g)::uuid::text AS trip_id,
           -- One drive a day, six days in seven, leaving at the route's usual time.
           date '2026-01-02' + ((g - 1) + (g - 1) / 6) * interval '1 day'
               + (ARRAY[interval '7 hours 45 minutes', interval '16 hours 30 minutes', interval '8 hours',
                        interval '9 hours 15 minutes', interval '9 hours', interval '14 hours 30 minutes'])[r.route + 1]
               + (g % 4) * interval '5 minutes' AS started,
           (r.per100 + (g % 5 - 2) * 0.4) / r.battery AS pct_per_km,
           (95 - (g * 13) % 30)::double precision AS soc_start
      FROM (VALUES ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01', 'anna', 'Anna Demo', 'Stuttgart', '70173', 'Hauptstraße 1'),
                   ('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02', 'ben', 'Ben Demo', 'München', '80331', 'Marktplatz 2'))
           AS o(owner, tag, driver, city, postcode, street)
     CROSS JOIN generate_series(1, 300) AS g
      JOIN routes r ON r.owner = o.owner AND r.route = (g * 5 + g / 7) % 6
)
SELECT t.*,
       -- The odometer before this trip: the car's mileage less what it drove from here on.
       t.car_mileage - sum(t.km) OVER (PARTITION BY t.owner, t.car ORDER BY t.g DESC) AS km_start,
       t.started + (t.km / CASE WHEN t.km > 60 THEN 80.0 ELSE 45.0 END) * interval '1 hour'
           + CASE WHEN t.stop_name IS NULL THEN interval '0' ELSE interval '25 minutes' END AS ended,
       round((t.soc_start - coalesce(t.stop_km, 0) * t.pct_per_km)::numeric, 1)::double precision AS soc_at_stop,
       least(95.0, round((t.soc_start - coalesce(t.stop_km, 0) * t.pct_per_km)::numeric, 1)::double precision + 30.0)
           AS soc_after_stop
  FROM trips t;

INSERT INTO public."triplogs" ("id", "carDescription", "carName", "carMilage", "carPlateNumber", "distance",
                               "driverCity", "driverName", "driverPostcode", "driverUserId", "endKmMileage",
                               "consumptionSOC", "endTripDateTime", "changeDateTime", "fromPlaceLatitude",
                               "fromPlaceLongitude", "name", "reasonForTrip", "startTripDateTime",
                               "startKmMileage", "toPlaceLatitude", "toPlaceLongitude", "fromPlaceAddress",
                               "toPlaceAddress", "tripLogType", "userId", "triplogColor", "tempTriplog",
                               "driverAddress")
SELECT trip_id, car_description, car_name, km_start + km, plate, km, city, driver, postcode, owner, km_start + km,
       round((km * pct_per_km)::numeric, 1)::double precision,
       to_char(ended, 'DD.MM.YYYY HH24:MI:SS'), to_char(ended + interval '5 minutes', 'DD.MM.YYYY HH24:MI:SS'),
       from_lat, from_lng, name, reason, to_char(started, 'DD.MM.YYYY HH24:MI:SS'), km_start, to_lat, to_lng,
       from_address, to_address, trip_type, owner, color, false, street
  FROM seed_trips;

INSERT INTO public."triplogsStations" ("id", "index", "triplogStationType", "triplogStationId", "name",
                                       "socReached", "socLeaved", "distanceToTriplogStation",
                                       "reachedTripStationDateTime", "leaveTripStationDateTime", "address",
                                       "positionLat", "positionLng")
SELECT trip_id, s.index, s.type, md5(trip_id || '-station-' || s.index), s.name, s.soc_reached, s.soc_left, s.km,
       to_char(s.reached, 'DD.MM.YYYY HH24:MI:SS'), to_char(s.left_at, 'DD.MM.YYYY HH24:MI:SS'), s.address, s.lat,
       s.lng
  FROM seed_trips t
 CROSS JOIN LATERAL (
     SELECT 0 AS index, 2 AS type, t.from_address AS name, t.soc_start AS soc_reached, t.soc_start AS soc_left,
            0.0::double precision AS km, t.started AS reached, t.started AS left_at, t.from_address AS address,
            t.from_lat AS lat, t.from_lng AS lng
     UNION ALL
     SELECT 1, 1, t.stop_name, t.soc_at_stop, t.soc_after_stop, t.stop_km,
            t.started + (t.stop_km / 80.0) * interval '1 hour',
            t.started + (t.stop_km / 80.0) * interval '1 hour' + interval '25 minutes', t.stop_name,
            t.from_lat + (t.to_lat - t.from_lat) * t.stop_km / t.km, t.from_lng + (t.to_lng - t.from_lng) * t.stop_km / t.km
      WHERE t.stop_name IS NOT NULL
     UNION ALL
     SELECT CASE WHEN t.stop_name IS NULL THEN 1 ELSE 2 END, 0, t.to_address,
            round((CASE WHEN t.stop_name IS NULL THEN t.soc_start - t.km * t.pct_per_km
                        ELSE t.soc_after_stop - (t.km - t.stop_km) * t.pct_per_km END)::numeric, 1)::double precision,
            round((CASE WHEN t.stop_name IS NULL THEN t.soc_start - t.km * t.pct_per_km
                        ELSE t.soc_after_stop - (t.km - t.stop_km) * t.pct_per_km END)::numeric, 1)::double precision,
            t.km, t.ended, t.ended, t.to_address, t.to_lat, t.to_lng
 ) AS s;
-- --------------------------------------------------------------------------- end of the trip logs ---

-- The routes Anna and Ben drove last, for the routes tab's second mode.
INSERT INTO public."personalRoutesHeader" ("id", "userId", "routeName", "routeDescription", "routeCardColor",
                                           "lastRoute", "lastDriven")
VALUES ('a11ce000-0000-4000-8000-000000000011', '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01', 'Augsburg Town Hall', '',
        'FF27385C', true, '15.12.2026 17:40:00'),
       ('a11ce000-0000-4000-8000-000000000012', '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01', 'Ulm Minster', '',
        'FF27385C', true, '10.12.2026 11:20:00'),
       ('be000000-0000-4000-8000-000000000011', '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02', 'Augsburger Rathaus', '',
        'FF27385C', true, '16.12.2026 07:50:00'),
       ('be000000-0000-4000-8000-000000000012', '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02', 'Kempten', '',
        'FF27385C', true, '08.12.2026 15:10:00');

INSERT INTO public."personalRoutesPoints" ("id", "routePointId", "routePointNumber", "routePointLat",
                                           "routePointLng", "routePointDescription", "routePointFormattedAddress",
                                           "routePointName", "routePointInputName", "routePointType",
                                           "chargingStationId", "chargingStationEnbwId", "placeId", "routePointIcon")
VALUES ('a11ce000-0000-4000-8000-000000000011', 'a11ce000-0011-4000-8000-000000000001', 0, 48.7784, 9.1800, '',
        'Hauptstraße 1, 70173 Stuttgart', 'Home', 'Home', 2, '', '', '', 'IconData(U+0F3C5)'),
       ('a11ce000-0000-4000-8000-000000000011', 'a11ce000-0011-4000-8000-000000000002', 1, 48.3689, 10.8987, '',
        'Rathausplatz 2, 86150 Augsburg', 'Augsburg Town Hall', 'Augsburg', 0, '', '', '', 'IconData(U+0F041)'),
       ('a11ce000-0000-4000-8000-000000000012', 'a11ce000-0012-4000-8000-000000000001', 0, 48.7784, 9.1800, '',
        'Hauptstraße 1, 70173 Stuttgart', 'Home', 'Home', 2, '', '', '', 'IconData(U+0F3C5)'),
       ('a11ce000-0000-4000-8000-000000000012', 'a11ce000-0012-4000-8000-000000000002', 1, 48.3985, 9.9925, '',
        'Münsterplatz 21, 89073 Ulm', 'Ulm Minster', 'Ulm Münster', 0, '', '', '', 'IconData(U+0F041)'),
       ('be000000-0000-4000-8000-000000000011', 'be000000-0011-4000-8000-000000000001', 0, 48.1374, 11.5755, '',
        'Marienplatz 2, 80331 München', 'Zuhause', 'Zuhause', 2, '', '', '', 'IconData(U+0F3C5)'),
       ('be000000-0000-4000-8000-000000000011', 'be000000-0011-4000-8000-000000000002', 1, 48.3689, 10.8987, '',
        'Rathausplatz 2, 86150 Augsburg', 'Augsburger Rathaus', 'Augsburg', 0, '', '', '', 'IconData(U+0F041)'),
       ('be000000-0000-4000-8000-000000000012', 'be000000-0012-4000-8000-000000000001', 0, 48.1374, 11.5755, '',
        'Marienplatz 2, 80331 München', 'Zuhause', 'Zuhause', 2, '', '', '', 'IconData(U+0F3C5)'),
       ('be000000-0000-4000-8000-000000000012', 'be000000-0012-4000-8000-000000000002', 1, 47.7267, 10.3139, '',
        'Residenzplatz 2, 87435 Kempten', 'Kempten', 'Kempten', 0, '', '', '', 'IconData(U+0F041)');

-- Messages and share offers between the two demo accounts, each worded in its sender's language, as
-- the application composes them; none raised on the desktop yet, so the first poll after a log-in
-- raises them. The sender's name and picture come from the sender's row (a trigger).
INSERT INTO public."notifications" ("id", "userId", "sharedUserId", "sharedDataId", "carDescriptionShared",
                                    "placeDescriptionShared", "routeDescriptionShared", "notificationClass",
                                    "messageTitle", "messageText", "read", "notificationPlatformSend",
                                    "notificationDateTime")
VALUES ('0b5e7c10-0000-4000-8000-000000000001', '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01',
        '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02', '', '', '', '', 'textMessage', 'Textnachricht',
        'Bin um halb sieben an der Ladesäule am Marktplatz. Kommst du auch?', false, false, '16.12.2026 18:02:11'),
       ('0b5e7c10-0000-4000-8000-000000000002', '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01',
        '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02', 'be000000-0000-4000-8000-000000000002', '', '', 'Messe Nürnberg',
        'routeShare', 'Route', 'Route geteilt', false, false, '16.12.2026 18:05:40'),
       ('0b5e7c10-0000-4000-8000-000000000003', '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01',
        '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02', '5c0e8a41-7b2d-4c6e-9f10-3a4b5c6d7e03', 'ID.3 Pro Performance', '',
        '', 'carShare', 'Fahrzeug', 'Fahrzeug geteilt', true, false, '15.12.2026 09:14:03'),
       ('0b5e7c10-0000-4000-8000-000000000004', '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02',
        '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01', '', '', '', '', 'textMessage', 'Text message',
        'Running ten minutes late, the charger in Ulm was busy.', false, false, '16.12.2026 17:48:30'),
       ('0b5e7c10-0000-4000-8000-000000000005', '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02',
        '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01', 'a11ce000-0000-4000-8000-000000000001', '', '',
        'Stuttgart to Augsburg', 'routeShare', 'Route', 'Route shared', false, false, '16.12.2026 17:50:12'),
       ('0b5e7c10-0000-4000-8000-000000000006', '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02',
        '6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01',
        md5('6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01' || '-place-' || 'Home')::uuid::text, '', 'Home', '',
        'placeShare', 'Favorites', 'Favorites shared', true, false, '14.12.2026 12:30:00');
