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
