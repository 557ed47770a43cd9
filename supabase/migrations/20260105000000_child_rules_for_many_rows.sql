-- The rules of the rows without an owner column stay cheap for many rows.
--
-- A trip log's stations, a route's points and a car's measurements are reached through the row
-- they belong to. Asked per child row (EXISTS over the parent), the rule costs one look-up of the
-- parent for every row read; written as an IN over the ids of the caller's own parents, it is one
-- list per statement, read through the owner index of the parent table, and the child rows come
-- through the index of their parent column. Who sees and writes what does not change.

DROP POLICY "readers of a route read its points" ON public."personalRoutesPoints";
DROP POLICY "owners of a route write its points" ON public."personalRoutesPoints";
DROP POLICY "owners of a trip log use its stations" ON public."triplogsStations";
DROP POLICY "owners of a car use its measurements" ON public."carConsumptionMeasurement";

CREATE POLICY "owners of a route use its points" ON public."personalRoutesPoints"
    FOR ALL TO authenticated
    USING ("id" IN (SELECT h."id" FROM public."personalRoutesHeader" h
                     WHERE h."userId" = (SELECT auth.uid())::text))
    WITH CHECK ("id" IN (SELECT h."id" FROM public."personalRoutesHeader" h
                          WHERE h."userId" = (SELECT auth.uid())::text));

-- The receiver of a route share reads the points of exactly the shared route, as its header.
CREATE POLICY "share receivers read a shared route's points" ON public."personalRoutesPoints"
    FOR SELECT TO authenticated
    USING ("id" IN (SELECT h."id"
                      FROM public."notifications" n
                      JOIN public."personalRoutesHeader" h
                        ON h."id" = n."sharedDataId" AND h."userId" = n."sharedUserId"
                     WHERE n."userId" = (SELECT auth.uid())::text
                       AND n."notificationClass" = 'routeShare'));

CREATE POLICY "owners of a trip log use its stations" ON public."triplogsStations"
    FOR ALL TO authenticated
    USING ("id" IN (SELECT t."id" FROM public."triplogs" t WHERE t."userId" = (SELECT auth.uid())::text))
    WITH CHECK ("id" IN (SELECT t."id" FROM public."triplogs" t WHERE t."userId" = (SELECT auth.uid())::text));

CREATE POLICY "owners of a car use its measurements" ON public."carConsumptionMeasurement"
    FOR ALL TO authenticated
    USING ("carId" IN (SELECT c."id" FROM public."carData" c WHERE c."userId" = (SELECT auth.uid())::text))
    WITH CHECK ("carId" IN (SELECT c."id" FROM public."carData" c WHERE c."userId" = (SELECT auth.uid())::text));

-- The owner column of every table that rules or loads filter by has an index; published places
-- lacked one for the rules of their publisher.
CREATE INDEX "placeDataShared_userId_idx" ON public."placeDataShared" ("userId");
