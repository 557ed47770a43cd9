-- A car's consumption measurements go with the car.
--
-- Measurements are reached only through a car of the reader that has their "carId". Left behind by a
-- deleted car, they would come with the next car stored under that id, whoever stores it (a user
-- the car was shared with knows the id). Deleting a car still never fails on its measurements: they
-- are deleted with it. Measurements that lost their car before this rule are unreachable and go.
DELETE FROM public."carConsumptionMeasurement" m
 WHERE NOT EXISTS (SELECT 1 FROM public."carData" c WHERE c."id" = m."carId");

ALTER TABLE public."carConsumptionMeasurement"
    ADD CONSTRAINT "carConsumptionMeasurement_carId_fkey"
    FOREIGN KEY ("carId") REFERENCES public."carData" ("id") ON UPDATE CASCADE ON DELETE CASCADE;
