-- What a hosted Supabase project already has before its migrations run, as far as the migrations and
-- the stand-in's authentication service need it: the roles anon and authenticated, the extensions
-- schema with pgcrypto, the auth schema with its users and auth.uid(), and the default privileges
-- that hand new public tables and functions to both roles (row-level security then decides).
-- Applied once per cluster, before supabase/migrations.

DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'anon') THEN
        CREATE ROLE anon NOLOGIN NOINHERIT;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'authenticated') THEN
        CREATE ROLE authenticated NOLOGIN NOINHERIT;
    END IF;
END
$$;

CREATE SCHEMA IF NOT EXISTS extensions;
CREATE EXTENSION IF NOT EXISTS pgcrypto WITH SCHEMA extensions;
GRANT USAGE ON SCHEMA extensions TO anon, authenticated;

GRANT USAGE ON SCHEMA public TO anon, authenticated;
ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT ALL ON TABLES TO anon, authenticated;
ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT ALL ON SEQUENCES TO anon, authenticated;
ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT ALL ON FUNCTIONS TO anon, authenticated;

CREATE SCHEMA IF NOT EXISTS auth;
GRANT USAGE ON SCHEMA auth TO anon, authenticated;

-- The claims of the request's token, set per request by the REST interface.
CREATE OR REPLACE FUNCTION auth.jwt() RETURNS jsonb
    LANGUAGE sql STABLE
AS $$
    SELECT coalesce(nullif(current_setting('request.jwt.claims', true), ''), '{}')::jsonb
$$;

CREATE OR REPLACE FUNCTION auth.uid() RETURNS uuid
    LANGUAGE sql STABLE
AS $$
    SELECT nullif(auth.jwt() ->> 'sub', '')::uuid
$$;

CREATE OR REPLACE FUNCTION auth.role() RETURNS text
    LANGUAGE sql STABLE
AS $$
    SELECT nullif(auth.jwt() ->> 'role', '')
$$;

-- The accounts. Column names follow the hosted service's table.
CREATE TABLE auth.users (
    id                   uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    aud                  text NOT NULL DEFAULT 'authenticated',
    role                 text NOT NULL DEFAULT 'authenticated',
    email                text NOT NULL,
    encrypted_password   text NOT NULL,
    email_confirmed_at   timestamptz,
    confirmation_sent_at timestamptz,
    recovery_sent_at     timestamptz,
    last_sign_in_at      timestamptz,
    raw_app_meta_data    jsonb NOT NULL DEFAULT '{"provider":"email","providers":["email"]}',
    raw_user_meta_data   jsonb NOT NULL DEFAULT '{}',
    created_at           timestamptz NOT NULL DEFAULT now(),
    updated_at           timestamptz NOT NULL DEFAULT now()
);
CREATE UNIQUE INDEX users_email_key ON auth.users (lower(email));

CREATE TABLE auth.sessions (
    id         uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    user_id    uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
    amr        text NOT NULL DEFAULT 'password',
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now()
);

-- Single-use refresh tokens, kept as SHA-256 hashes.
CREATE TABLE auth.refresh_tokens (
    token_hash  text PRIMARY KEY,
    session_id  uuid NOT NULL REFERENCES auth.sessions (id) ON DELETE CASCADE,
    user_id     uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
    parent_hash text,
    revoked     boolean NOT NULL DEFAULT false,
    created_at  timestamptz NOT NULL DEFAULT now()
);

-- A PKCE flow between a sign-up or reset mail and the code exchange.
CREATE TABLE auth.flow_state (
    id                    uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    user_id               uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
    code_challenge        text NOT NULL,
    code_challenge_method text NOT NULL,
    authentication_method text NOT NULL,
    auth_code             text UNIQUE,
    auth_code_issued_at   timestamptz,
    created_at            timestamptz NOT NULL DEFAULT now()
);

-- The tokens of the links in confirmation and reset mails, kept as SHA-256 hashes.
CREATE TABLE auth.one_time_tokens (
    token_hash    text PRIMARY KEY,
    token_type    text NOT NULL,
    user_id       uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
    flow_state_id uuid REFERENCES auth.flow_state (id) ON DELETE CASCADE,
    created_at    timestamptz NOT NULL DEFAULT now()
);

-- The mails the service would have sent; readable through GET /auth/v1/mailbox.
CREATE TABLE auth.mailbox (
    id        bigserial PRIMARY KEY,
    recipient text NOT NULL,
    kind      text NOT NULL,
    link      text NOT NULL,
    sent_at   timestamptz NOT NULL DEFAULT now()
);

CREATE OR REPLACE FUNCTION auth.iso(value timestamptz) RETURNS text
    LANGUAGE sql IMMUTABLE
AS $$
    SELECT to_char(value AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"')
$$;

-- A user as the authentication service answers it.
CREATE OR REPLACE FUNCTION auth.user_json(u auth.users) RETURNS json
    LANGUAGE sql STABLE
AS $$
    SELECT json_strip_nulls(json_build_object(
        'id', u.id,
        'aud', u.aud,
        'role', u.role,
        'email', u.email,
        'email_confirmed_at', auth.iso(u.email_confirmed_at),
        'phone', '',
        'confirmation_sent_at', auth.iso(u.confirmation_sent_at),
        'recovery_sent_at', auth.iso(u.recovery_sent_at),
        'confirmed_at', auth.iso(u.email_confirmed_at),
        'last_sign_in_at', auth.iso(u.last_sign_in_at),
        'app_metadata', u.raw_app_meta_data,
        'user_metadata', u.raw_user_meta_data,
        'identities', json_build_array(json_build_object(
            'identity_id', u.id,
            'id', u.id,
            'user_id', u.id,
            'identity_data', json_build_object('email', u.email, 'email_verified', u.email_confirmed_at IS NOT NULL,
                                               'phone_verified', false, 'sub', u.id),
            'provider', 'email',
            'email', u.email,
            'last_sign_in_at', auth.iso(u.last_sign_in_at),
            'created_at', auth.iso(u.created_at),
            'updated_at', auth.iso(u.updated_at))),
        'created_at', auth.iso(u.created_at),
        'updated_at', auth.iso(u.updated_at),
        'is_anonymous', false))
$$;

REVOKE ALL ON ALL TABLES IN SCHEMA auth FROM PUBLIC, anon, authenticated;
