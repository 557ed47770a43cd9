-- What crosses the own-rows line of the access rules on purpose, for the user rows: the user
-- directory, the e-mail check of the registration, and the changes of other users' trust lists.
--
-- Each function runs with its owner's rights (SECURITY DEFINER) so that it can reach rows the
-- caller cannot, checks the caller itself first, touches only what its name says, and runs with an
-- empty search_path so that no object of the caller's choosing can stand in for a table or an
-- operator. Anonymous callers reach only the e-mail check.

-- The public profile of users: id, name, user name and picture URL, never e-mail or address. A user
-- is listed for a signed-in caller when it is the caller, when it allows contact (and has a finished
-- account, i.e. an e-mail), or when it is one of the caller's trusted users (who accepted the
-- caller's request, and whose name the caller's trusted-user panel shows).
CREATE VIEW public."userDirectory" WITH (security_barrier = true) AS
SELECT u."id", u."name", u."userName", u."photoUrl", u."denyAllSocialContacts"
  FROM public."userData" u
 WHERE u."id" = (SELECT auth.uid())::text
    OR (u."denyAllSocialContacts" IS FALSE AND u."email" IS NOT NULL)
    OR u."id" = ANY (SELECT unnest(string_to_array(me."trustedUsers", ';'))
                       FROM public."userData" me
                      WHERE me."id" = (SELECT auth.uid())::text);
REVOKE ALL ON public."userDirectory" FROM PUBLIC, anon, authenticated;
GRANT SELECT ON public."userDirectory" TO authenticated;

-- Whether a user row holds this e-mail; answers only yes or no. The registration asks it before any
-- session exists. E-mails are stored trimmed and in lower case; the question is compared the same way.
CREATE FUNCTION public."userEmailExists"("email" text) RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = ''
AS $$
    SELECT EXISTS (SELECT 1 FROM public."userData" u
                    WHERE lower(btrim(u."email")) = lower(btrim("userEmailExists"."email")))
$$;
REVOKE ALL ON FUNCTION public."userEmailExists"(text) FROM PUBLIC, anon, authenticated;
GRANT EXECUTE ON FUNCTION public."userEmailExists"(text) TO anon, authenticated;

-- The caller accepts the trust request of "userId": the caller's id is added to that user's
-- "trustedUsers". Only a pending "trustedUserAdded" notification of that user to the caller allows
-- it. A missing list stays missing; a list that already holds the caller's id stays as it is.
CREATE FUNCTION public."userAddToTrustedUser"("userId" text) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = ''
AS $$
DECLARE
    caller text := (SELECT auth.uid())::text;
    listText text;
BEGIN
    IF caller IS NULL THEN
        RAISE EXCEPTION 'not signed in' USING ERRCODE = 'insufficient_privilege';
    END IF;
    IF NOT EXISTS (SELECT 1 FROM public."notifications" n
                    WHERE n."userId" = caller
                      AND n."sharedUserId" = "userAddToTrustedUser"."userId"
                      AND n."notificationClass" = 'trustedUserAdded') THEN
        RAISE EXCEPTION 'this user has not asked to trust the caller' USING ERRCODE = 'insufficient_privilege';
    END IF;
    SELECT u."trustedUsers" INTO listText
      FROM public."userData" u WHERE u."id" = "userAddToTrustedUser"."userId" FOR UPDATE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'the user has no row' USING ERRCODE = 'no_data_found';
    END IF;
    IF listText IS NULL OR strpos(listText, caller) > 0 THEN
        RETURN;
    END IF;
    UPDATE public."userData" u
       SET "trustedUsers" = CASE WHEN listText = '' THEN caller ELSE listText || ';' || caller END
     WHERE u."id" = "userAddToTrustedUser"."userId";
END
$$;
REVOKE ALL ON FUNCTION public."userAddToTrustedUser"(text) FROM PUBLIC, anon, authenticated;
GRANT EXECUTE ON FUNCTION public."userAddToTrustedUser"(text) TO authenticated;

-- The caller leaves the trust list of "userId": every entry equal to the caller's id goes. Taking
-- oneself out of a list needs no one's consent.
CREATE FUNCTION public."userRemoveFromTrustedUser"("userId" text) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = ''
AS $$
DECLARE
    caller text := (SELECT auth.uid())::text;
    listText text;
BEGIN
    IF caller IS NULL THEN
        RAISE EXCEPTION 'not signed in' USING ERRCODE = 'insufficient_privilege';
    END IF;
    SELECT u."trustedUsers" INTO listText
      FROM public."userData" u WHERE u."id" = "userRemoveFromTrustedUser"."userId" FOR UPDATE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'the user has no row' USING ERRCODE = 'no_data_found';
    END IF;
    IF listText IS NULL OR strpos(listText, caller) = 0 THEN
        RETURN;
    END IF;
    UPDATE public."userData" u
       SET "trustedUsers" = array_to_string(array_remove(string_to_array(listText, ';'), caller), ';')
     WHERE u."id" = "userRemoveFromTrustedUser"."userId";
END
$$;
REVOKE ALL ON FUNCTION public."userRemoveFromTrustedUser"(text) FROM PUBLIC, anon, authenticated;
GRANT EXECUTE ON FUNCTION public."userRemoveFromTrustedUser"(text) TO authenticated;

-- The caller leaves every trust list: in each list that holds the caller's id, its first entry equal
-- to that id goes. A user can take only itself out.
CREATE FUNCTION public."userDataRemoveFromAllTrustedUser"("userId" text) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = ''
AS $$
DECLARE
    caller text := (SELECT auth.uid())::text;
    listed record;
    entries text[];
    foundAt integer;
BEGIN
    IF caller IS NULL OR caller <> "userDataRemoveFromAllTrustedUser"."userId" THEN
        RAISE EXCEPTION 'a user can only take itself out of the trust lists' USING ERRCODE = 'insufficient_privilege';
    END IF;
    FOR listed IN SELECT u."id", u."trustedUsers" FROM public."userData" u
                   WHERE strpos(u."trustedUsers", caller) > 0
                   ORDER BY u."id" FOR UPDATE LOOP
        entries := string_to_array(listed."trustedUsers", ';');
        foundAt := array_position(entries, caller);
        IF foundAt IS NOT NULL THEN
            entries := entries[1:foundAt - 1] || entries[foundAt + 1:];
        END IF;
        UPDATE public."userData" u SET "trustedUsers" = array_to_string(entries, ';') WHERE u."id" = listed."id";
    END LOOP;
END
$$;
REVOKE ALL ON FUNCTION public."userDataRemoveFromAllTrustedUser"(text) FROM PUBLIC, anon, authenticated;
GRANT EXECUTE ON FUNCTION public."userDataRemoveFromAllTrustedUser"(text) TO authenticated;
