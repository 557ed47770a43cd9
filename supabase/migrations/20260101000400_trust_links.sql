-- A user's own list of trusted users gains an entry only when the listed user accepts the request
-- (through "userAddToTrustedUser", which runs with its owner's rights). Through the table itself a
-- user may keep, reorder or drop the entries of its own list, never add one: otherwise a user could
-- list anybody and read that user's profile through the directory, which shows a caller's trusted
-- users even when they deny contact.
--
-- An entry that the list did not hold is dropped silently rather than refused, so that a profile
-- save from a list held in memory still stores everything else (for instance after the other user
-- left the list in between).

CREATE FUNCTION public."userDataKeepTrustLinks"() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path = ''
AS $$
DECLARE
    granted text[] := '{}';
    kept text[] := '{}';
    entry text;
BEGIN
    -- The trust functions and the database's own maintenance run as other roles.
    IF current_user NOT IN ('anon', 'authenticated') THEN
        RETURN NEW;
    END IF;
    IF NEW."trustedUsers" IS NULL OR NEW."trustedUsers" = '' THEN
        RETURN NEW;
    END IF;
    IF TG_OP = 'UPDATE' THEN
        IF NEW."trustedUsers" IS NOT DISTINCT FROM OLD."trustedUsers" THEN
            RETURN NEW;
        END IF;
        IF OLD."trustedUsers" IS NOT NULL AND OLD."trustedUsers" <> '' THEN
            granted := string_to_array(OLD."trustedUsers", ';');
        END IF;
    END IF;
    FOREACH entry IN ARRAY string_to_array(NEW."trustedUsers", ';') LOOP
        IF entry = ANY (granted) THEN
            kept := kept || entry;
        END IF;
    END LOOP;
    NEW."trustedUsers" := array_to_string(kept, ';');
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION public."userDataKeepTrustLinks"() FROM PUBLIC, anon, authenticated;
CREATE TRIGGER "userDataKeepTrustLinks" BEFORE INSERT OR UPDATE OF "trustedUsers" ON public."userData"
    FOR EACH ROW EXECUTE FUNCTION public."userDataKeepTrustLinks"();

-- A trust request is accepted once. Otherwise a user whom the asker later took off the list could
-- put itself back with the old request; the asker has to ask again for that. Which requests were
-- accepted is kept outside the interface's schema, and goes with the request when it is deleted.
CREATE SCHEMA IF NOT EXISTS private;
REVOKE ALL ON SCHEMA private FROM PUBLIC;
CREATE TABLE private."acceptedTrustRequests" (
    "notificationId" text PRIMARY KEY REFERENCES public."notifications" ("id") ON DELETE CASCADE,
    "acceptedAt"     timestamptz NOT NULL DEFAULT now()
);

CREATE OR REPLACE FUNCTION public."userAddToTrustedUser"("userId" text) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = ''
AS $$
DECLARE
    caller text := (SELECT auth.uid())::text;
    listText text;
    request text;
BEGIN
    IF caller IS NULL THEN
        RAISE EXCEPTION 'not signed in' USING ERRCODE = 'insufficient_privilege';
    END IF;
    SELECT u."trustedUsers" INTO listText
      FROM public."userData" u WHERE u."id" = "userAddToTrustedUser"."userId" FOR UPDATE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'the user has no row' USING ERRCODE = 'no_data_found';
    END IF;
    -- A missing list stays missing; a list that already holds the caller's id stays as it is.
    IF listText IS NULL OR strpos(listText, caller) > 0 THEN
        RETURN;
    END IF;
    SELECT n."id" INTO request
      FROM public."notifications" n
     WHERE n."userId" = caller
       AND n."sharedUserId" = "userAddToTrustedUser"."userId"
       AND n."notificationClass" = 'trustedUserAdded'
       AND NOT EXISTS (SELECT 1 FROM private."acceptedTrustRequests" a WHERE a."notificationId" = n."id")
     ORDER BY n."createTimestamp", n."id"
     LIMIT 1
       FOR UPDATE OF n;
    IF request IS NULL THEN
        RAISE EXCEPTION 'this user has no open request to trust the caller' USING ERRCODE = 'insufficient_privilege';
    END IF;
    INSERT INTO private."acceptedTrustRequests" ("notificationId") VALUES (request);
    UPDATE public."userData" u
       SET "trustedUsers" = CASE WHEN listText = '' THEN caller ELSE listText || ';' || caller END
     WHERE u."id" = "userAddToTrustedUser"."userId";
END
$$;
REVOKE ALL ON FUNCTION public."userAddToTrustedUser"(text) FROM PUBLIC, anon, authenticated;
GRANT EXECUTE ON FUNCTION public."userAddToTrustedUser"(text) TO authenticated;
