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
