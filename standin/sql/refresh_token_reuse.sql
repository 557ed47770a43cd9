-- What the refresh grant needs to take a spent refresh token back as the hosted service does: when
-- the token was spent (the reuse interval counts from then), and which child of its parent a token
-- is (a refresh token is derived from its parent, so that the child of a presented parent can be
-- handed out again while only hashes are kept). Applied once per cluster, after the bootstrap; a
-- cluster made before it gets the columns here as well.
ALTER TABLE auth.refresh_tokens ADD COLUMN IF NOT EXISTS revoked_at timestamptz;
ALTER TABLE auth.refresh_tokens ADD COLUMN IF NOT EXISTS child_index integer NOT NULL DEFAULT 0;
CREATE INDEX IF NOT EXISTS refresh_tokens_session_idx ON auth.refresh_tokens (session_id);
CREATE INDEX IF NOT EXISTS refresh_tokens_parent_idx ON auth.refresh_tokens (parent_hash);
CREATE INDEX IF NOT EXISTS mailbox_sent_at_idx ON auth.mailbox (sent_at);
