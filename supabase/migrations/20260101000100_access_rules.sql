-- Who may read and write what.
--
-- A user reads and writes only their own rows ("userId", or "id" for "userData", equal to the
-- signed-in user) and reaches another user's rows only through a grant that the other user made:
-- a share notification addressed to the reader grants read access to exactly the one car, place
-- or route it names. A notification may be sent only in the signed-in user's own name, and carries
-- the sender's name and picture from the sender's own row. Anonymous requests reach no table.
--
-- Later migrations add database functions for what crosses these lines on purpose (trust links,
-- the e-mail check of the registration, the user directory); those functions check the caller.

-- Privileges: nothing for anon; for signed-in users what each table's operations need.
REVOKE ALL ON
    public."apiKeys", public."googleApiCounter", public."userData", public."notifications",
    public."userDataSocial", public."routeConfiguration", public."globalParameter", public."carData",
    public."carConsumptionMeasurement", public."personalRoutesHeader", public."personalRoutesPoints",
    public."triplogs", public."triplogsStations", public."placeData", public."placeDataShared"
FROM anon, authenticated;

GRANT SELECT ON public."apiKeys" TO authenticated;
GRANT INSERT ON public."googleApiCounter" TO authenticated;
GRANT SELECT, INSERT, UPDATE ON public."userData" TO authenticated;
-- A receiver changes only the two flags of a notification: a changed sender or shared record would
-- forge a grant.
GRANT SELECT, INSERT, DELETE ON public."notifications" TO authenticated;
GRANT UPDATE ("read", "notificationPlatformSend") ON public."notifications" TO authenticated;
GRANT SELECT, INSERT, UPDATE, DELETE ON
    public."userDataSocial", public."routeConfiguration", public."globalParameter", public."carData",
    public."carConsumptionMeasurement", public."personalRoutesHeader", public."personalRoutesPoints",
    public."triplogs", public."triplogsStations", public."placeData", public."placeDataShared"
TO authenticated;

ALTER TABLE public."apiKeys" ENABLE ROW LEVEL SECURITY;
ALTER TABLE public."googleApiCounter" ENABLE ROW LEVEL SECURITY;
ALTER TABLE public."userData" ENABLE ROW LEVEL SECURITY;
ALTER TABLE public."notifications" ENABLE ROW LEVEL SECURITY;
ALTER TABLE public."userDataSocial" ENABLE ROW LEVEL SECURITY;
ALTER TABLE public."routeConfiguration" ENABLE ROW LEVEL SECURITY;
ALTER TABLE public."globalParameter" ENABLE ROW LEVEL SECURITY;
ALTER TABLE public."carData" ENABLE ROW LEVEL SECURITY;
ALTER TABLE public."carConsumptionMeasurement" ENABLE ROW LEVEL SECURITY;
ALTER TABLE public."personalRoutesHeader" ENABLE ROW LEVEL SECURITY;
ALTER TABLE public."personalRoutesPoints" ENABLE ROW LEVEL SECURITY;
ALTER TABLE public."triplogs" ENABLE ROW LEVEL SECURITY;
ALTER TABLE public."triplogsStations" ENABLE ROW LEVEL SECURITY;
ALTER TABLE public."placeData" ENABLE ROW LEVEL SECURITY;
ALTER TABLE public."placeDataShared" ENABLE ROW LEVEL SECURITY;

-- "(SELECT auth.uid())" is evaluated once per statement, not once per row.

CREATE POLICY "signed-in users read the keys" ON public."apiKeys"
    FOR SELECT TO authenticated USING (true);

CREATE POLICY "users count their own requests" ON public."googleApiCounter"
    FOR INSERT TO authenticated WITH CHECK ("userId" = (SELECT auth.uid())::text);

CREATE POLICY "users read their own row" ON public."userData"
    FOR SELECT TO authenticated USING ("id" = (SELECT auth.uid())::text);
CREATE POLICY "users add their own row" ON public."userData"
    FOR INSERT TO authenticated WITH CHECK ("id" = (SELECT auth.uid())::text);
CREATE POLICY "users change their own row" ON public."userData"
    FOR UPDATE TO authenticated
    USING ("id" = (SELECT auth.uid())::text) WITH CHECK ("id" = (SELECT auth.uid())::text);

-- Receivers read their notifications, senders the ones they sent (to withdraw them).
CREATE POLICY "receivers and senders read notifications" ON public."notifications"
    FOR SELECT TO authenticated
    USING ("userId" = (SELECT auth.uid())::text OR "sharedUserId" = (SELECT auth.uid())::text);
CREATE POLICY "users send notifications in their own name" ON public."notifications"
    FOR INSERT TO authenticated WITH CHECK ("sharedUserId" = (SELECT auth.uid())::text);
CREATE POLICY "receivers mark their notifications" ON public."notifications"
    FOR UPDATE TO authenticated
    USING ("userId" = (SELECT auth.uid())::text) WITH CHECK ("userId" = (SELECT auth.uid())::text);
CREATE POLICY "receivers and senders delete notifications" ON public."notifications"
    FOR DELETE TO authenticated
    USING ("userId" = (SELECT auth.uid())::text OR "sharedUserId" = (SELECT auth.uid())::text);

-- The sender's name and picture come from the sender's own row, never from the request.
CREATE FUNCTION public."notificationSenderFromProfile"() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path = ''
AS $$
BEGIN
    SELECT coalesce(u."name", ''), coalesce(u."imageUint8ListString", '')
      INTO NEW."sharedUserName", NEW."sharedUserImageUint8ListString"
      FROM public."userData" u
     WHERE u."id" = NEW."sharedUserId";
    IF NOT FOUND THEN
        NEW."sharedUserName" := '';
        NEW."sharedUserImageUint8ListString" := '';
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public."notificationSenderFromProfile"() FROM PUBLIC, anon, authenticated;
CREATE TRIGGER "notificationSenderFromProfile" BEFORE INSERT ON public."notifications"
    FOR EACH ROW EXECUTE FUNCTION public."notificationSenderFromProfile"();

-- A live position is seen by its sharer and the one viewer, and written only by the sharer.
CREATE POLICY "sharer and viewer read a position" ON public."userDataSocial"
    FOR SELECT TO authenticated
    USING ("userId" = (SELECT auth.uid())::text OR "sharedToUser" = (SELECT auth.uid())::text);
CREATE POLICY "sharers add their position" ON public."userDataSocial"
    FOR INSERT TO authenticated WITH CHECK ("userId" = (SELECT auth.uid())::text);
CREATE POLICY "sharers change their position" ON public."userDataSocial"
    FOR UPDATE TO authenticated
    USING ("userId" = (SELECT auth.uid())::text) WITH CHECK ("userId" = (SELECT auth.uid())::text);
CREATE POLICY "sharers withdraw their position" ON public."userDataSocial"
    FOR DELETE TO authenticated USING ("userId" = (SELECT auth.uid())::text);

-- Tables whose rows belong to "userId" alone.
CREATE POLICY "owners use their configuration" ON public."routeConfiguration"
    FOR ALL TO authenticated
    USING ("userId" = (SELECT auth.uid())::text) WITH CHECK ("userId" = (SELECT auth.uid())::text);
CREATE POLICY "owners use their parameters" ON public."globalParameter"
    FOR ALL TO authenticated
    USING ("userId" = (SELECT auth.uid())::text) WITH CHECK ("userId" = (SELECT auth.uid())::text);
CREATE POLICY "owners use their trip logs" ON public."triplogs"
    FOR ALL TO authenticated
    USING ("userId" = (SELECT auth.uid())::text) WITH CHECK ("userId" = (SELECT auth.uid())::text);

-- Cars, places and routes: owners do everything; a share notification addressed to the reader
-- lets the reader see the one record it names.
CREATE POLICY "owners and share receivers read cars" ON public."carData"
    FOR SELECT TO authenticated
    USING ("userId" = (SELECT auth.uid())::text
           OR EXISTS (SELECT 1 FROM public."notifications" n
                       WHERE n."userId" = (SELECT auth.uid())::text
                         AND n."sharedUserId" = "carData"."userId"
                         AND n."sharedDataId" = "carData"."id"
                         AND n."notificationClass" = 'carShare'));
CREATE POLICY "owners add cars" ON public."carData"
    FOR INSERT TO authenticated WITH CHECK ("userId" = (SELECT auth.uid())::text);
CREATE POLICY "owners change cars" ON public."carData"
    FOR UPDATE TO authenticated
    USING ("userId" = (SELECT auth.uid())::text) WITH CHECK ("userId" = (SELECT auth.uid())::text);
CREATE POLICY "owners delete cars" ON public."carData"
    FOR DELETE TO authenticated USING ("userId" = (SELECT auth.uid())::text);

CREATE POLICY "owners and share receivers read places" ON public."placeData"
    FOR SELECT TO authenticated
    USING ("userId" = (SELECT auth.uid())::text
           OR EXISTS (SELECT 1 FROM public."notifications" n
                       WHERE n."userId" = (SELECT auth.uid())::text
                         AND n."sharedUserId" = "placeData"."userId"
                         AND n."sharedDataId" = "placeData"."id"
                         AND n."notificationClass" = 'placeShare'));
CREATE POLICY "owners add places" ON public."placeData"
    FOR INSERT TO authenticated WITH CHECK ("userId" = (SELECT auth.uid())::text);
CREATE POLICY "owners change places" ON public."placeData"
    FOR UPDATE TO authenticated
    USING ("userId" = (SELECT auth.uid())::text) WITH CHECK ("userId" = (SELECT auth.uid())::text);
CREATE POLICY "owners delete places" ON public."placeData"
    FOR DELETE TO authenticated USING ("userId" = (SELECT auth.uid())::text);

CREATE POLICY "owners and share receivers read routes" ON public."personalRoutesHeader"
    FOR SELECT TO authenticated
    USING ("userId" = (SELECT auth.uid())::text
           OR EXISTS (SELECT 1 FROM public."notifications" n
                       WHERE n."userId" = (SELECT auth.uid())::text
                         AND n."sharedUserId" = "personalRoutesHeader"."userId"
                         AND n."sharedDataId" = "personalRoutesHeader"."id"
                         AND n."notificationClass" = 'routeShare'));
CREATE POLICY "owners add routes" ON public."personalRoutesHeader"
    FOR INSERT TO authenticated WITH CHECK ("userId" = (SELECT auth.uid())::text);
CREATE POLICY "owners change routes" ON public."personalRoutesHeader"
    FOR UPDATE TO authenticated
    USING ("userId" = (SELECT auth.uid())::text) WITH CHECK ("userId" = (SELECT auth.uid())::text);
CREATE POLICY "owners delete routes" ON public."personalRoutesHeader"
    FOR DELETE TO authenticated USING ("userId" = (SELECT auth.uid())::text);

-- Rows without an owner column follow the row they belong to. The header's own rule decides who
-- sees a route's points (so a shared route shows its points); only the route's owner writes them.
CREATE POLICY "readers of a route read its points" ON public."personalRoutesPoints"
    FOR SELECT TO authenticated
    USING (EXISTS (SELECT 1 FROM public."personalRoutesHeader" h WHERE h."id" = "personalRoutesPoints"."id"));
CREATE POLICY "owners of a route write its points" ON public."personalRoutesPoints"
    FOR ALL TO authenticated
    USING (EXISTS (SELECT 1 FROM public."personalRoutesHeader" h
                    WHERE h."id" = "personalRoutesPoints"."id" AND h."userId" = (SELECT auth.uid())::text))
    WITH CHECK (EXISTS (SELECT 1 FROM public."personalRoutesHeader" h
                         WHERE h."id" = "personalRoutesPoints"."id" AND h."userId" = (SELECT auth.uid())::text));

CREATE POLICY "owners of a trip log use its stations" ON public."triplogsStations"
    FOR ALL TO authenticated
    USING (EXISTS (SELECT 1 FROM public."triplogs" t
                    WHERE t."id" = "triplogsStations"."id" AND t."userId" = (SELECT auth.uid())::text))
    WITH CHECK (EXISTS (SELECT 1 FROM public."triplogs" t
                         WHERE t."id" = "triplogsStations"."id" AND t."userId" = (SELECT auth.uid())::text));

CREATE POLICY "owners of a car use its measurements" ON public."carConsumptionMeasurement"
    FOR ALL TO authenticated
    USING (EXISTS (SELECT 1 FROM public."carData" c
                    WHERE c."id" = "carConsumptionMeasurement"."carId" AND c."userId" = (SELECT auth.uid())::text))
    WITH CHECK (EXISTS (SELECT 1 FROM public."carData" c
                         WHERE c."id" = "carConsumptionMeasurement"."carId" AND c."userId" = (SELECT auth.uid())::text));

-- Published places are read by every signed-in user and changed only by the user who published them.
CREATE POLICY "signed-in users read published places" ON public."placeDataShared"
    FOR SELECT TO authenticated USING (true);
CREATE POLICY "users publish places in their own name" ON public."placeDataShared"
    FOR INSERT TO authenticated WITH CHECK ("userId" = (SELECT auth.uid())::text);
CREATE POLICY "publishers change their places" ON public."placeDataShared"
    FOR UPDATE TO authenticated
    USING ("userId" = (SELECT auth.uid())::text) WITH CHECK ("userId" = (SELECT auth.uid())::text);
CREATE POLICY "publishers withdraw their places" ON public."placeDataShared"
    FOR DELETE TO authenticated USING ("userId" = (SELECT auth.uid())::text);
