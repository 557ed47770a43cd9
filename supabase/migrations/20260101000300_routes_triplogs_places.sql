-- Stored routes, trip logs and places.
--
-- Who reaches these rows is set by the access rules: a route's points and a trip log's stations
-- follow the owner of their header row, a route or place shared through a notification is readable
-- by its receiver, and published places carry their publisher, who alone changes them.
--
-- A saved route is written in place (an upsert of its header, then its points replaced), so its
-- header row lives on across saves. "lastAccess" orders the last routes when the surplus beyond the
-- user's maximum is purged, newest first: every save of a route counts as its latest use, as a new
-- row did when a save deleted the header and wrote it again.

CREATE FUNCTION public."personalRoutesHeaderTouch"() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path = ''
AS $$
BEGIN
    NEW."lastAccess" := clock_timestamp();
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public."personalRoutesHeaderTouch"() FROM PUBLIC, anon, authenticated;
CREATE TRIGGER "personalRoutesHeaderTouch" BEFORE UPDATE ON public."personalRoutesHeader"
    FOR EACH ROW EXECUTE FUNCTION public."personalRoutesHeaderTouch"();

-- The purge reads a user's last routes by their last use.
CREATE INDEX "personalRoutesHeader_lastAccess_idx"
    ON public."personalRoutesHeader" ("userId", "lastRoute", "lastAccess" DESC);
