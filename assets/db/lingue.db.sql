-- lingue.db of the default installation: the installed languages, their
-- keyboard accents and (generated from assets/texts/<code>.txt by
-- gen/db_texts.py) the 660 interface texts of each language.
-- The program only reads this database.
PRAGMA user_version = 1;

-- By position: list order, language code (as LINGUA_PARAMETRI and the recipe
-- databases use it), the language's own name. The list index is what the
-- machine state keeps; English comes first, Italian is the fallback of the
-- parameter names. The index also chooses the keyboard: 8 and 12 type
-- Cyrillic, 11 Greek, every other Latin; and 6, 8, 11 and 12 keep their
-- HACCP records in the log database instead of the text log.
CREATE TABLE LISTA_LINGUA (INDICE INT(2) NOT NULL, CODICE VARCHAR(5) NOT NULL, NOME VARCHAR(40),
  PRIMARY KEY (INDICE));
INSERT INTO LISTA_LINGUA VALUES
  (0, 'EN', 'English'),
  (1, 'IT', 'Italiano'),
  (2, 'DE', 'Deutsch'),
  (3, 'FR', 'Français'),
  (4, 'ES', 'Español'),
  (5, 'PT', 'Português'),
  (6, 'ZH', '简体中文'),
  (7, 'NL', 'Nederlands'),
  (8, 'RU', 'Русский'),
  (9, 'PL', 'Polski'),
  (10, 'SV', 'Svenska'),
  (11, 'EL', 'Ελληνικά'),
  (12, 'UK', 'Українська');

CREATE TABLE LINGUA (LINGUA VARCHAR(5) NOT NULL, INDICE INT(4) NOT NULL, STRINGA VARCHAR(40),
  PRIMARY KEY (LINGUA, INDICE));

-- The accent set of each language; 0 = no accents. Chinese is typed with
-- the Latin keys (names and passwords), without accents.
CREATE TABLE LISTA_CHARSET (LINGUA VARCHAR(5) NOT NULL, CHARSET INT(3) NOT NULL, PRIMARY KEY (LINGUA));
INSERT INTO LISTA_CHARSET VALUES ('EN', 0), ('IT', 1), ('DE', 2), ('FR', 3), ('ES', 4), ('PT', 5), ('ZH', 0),
  ('NL', 7), ('RU', 8), ('PL', 9), ('SV', 10), ('EL', 11), ('UK', 12);

-- By position: accent set, keyboard key, and the variants that key offers
-- (the first six characters). On the Latin keyboard keys 0-25 are the
-- letters A-Z; on the Cyrillic one 0-25 are U+0410-U+0429 (A to Shcha),
-- 26-28 E, Yu, Ya and 29-31 the hard sign, Yery and the soft sign; on the
-- Greek one 0-16 are Alpha to Rho and 17-23 Sigma to Omega.
CREATE TABLE CHARSET_ACCENTI (CHARSET INT(3) NOT NULL, TASTO INT(2) NOT NULL, ACCENTI VARCHAR(6),
  PRIMARY KEY (CHARSET, TASTO));
-- Italian: the grave and acute vowels, small and capital.
INSERT INTO CHARSET_ACCENTI VALUES
  (1, 0, 'àÀ'),
  (1, 4, 'èéÈÉ'),
  (1, 8, 'ìÌ'),
  (1, 14, 'òÒ'),
  (1, 20, 'ùÙ');
-- German.
INSERT INTO CHARSET_ACCENTI VALUES
  (2, 0, 'äÄ'),
  (2, 14, 'öÖ'),
  (2, 18, 'ß'),
  (2, 20, 'üÜ');
-- French: the ligatures on a and o; e with its three accents of every day
-- (the diaeresis, rare on e, gives way to the capitals).
INSERT INTO CHARSET_ACCENTI VALUES
  (3, 0, 'àâæÀÂÆ'),
  (3, 2, 'çÇ'),
  (3, 4, 'éèêÉÈÊ'),
  (3, 8, 'îïÎÏ'),
  (3, 14, 'ôœÔŒ'),
  (3, 20, 'ùûüÙÛÜ'),
  (3, 24, 'ÿŸ');
-- Spanish.
INSERT INTO CHARSET_ACCENTI VALUES
  (4, 0, 'áÁ'),
  (4, 4, 'éÉ'),
  (4, 8, 'íÍ'),
  (4, 13, 'ñÑ'),
  (4, 14, 'óÓ'),
  (4, 20, 'úüÚÜ');
-- Portuguese: a has four accented forms and the popup six places, so of
-- its capitals only Á and Ã (capital À and Â are rare).
INSERT INTO CHARSET_ACCENTI VALUES
  (5, 0, 'áâãàÁÃ'),
  (5, 2, 'çÇ'),
  (5, 4, 'éêÉÊ'),
  (5, 8, 'íÍ'),
  (5, 14, 'óôõÓÔÕ'),
  (5, 20, 'úÚ');
-- Dutch.
INSERT INTO CHARSET_ACCENTI VALUES
  (7, 0, 'àáÀ'),
  (7, 4, 'éëèÉË'),
  (7, 8, 'ïíÏ'),
  (7, 14, 'öóÖÓ'),
  (7, 20, 'üúÜ');
-- Russian: Yo on the key of E.
INSERT INTO CHARSET_ACCENTI VALUES
  (8, 5, 'ёЁ');
-- Polish.
INSERT INTO CHARSET_ACCENTI VALUES
  (9, 0, 'ąĄ'),
  (9, 2, 'ćĆ'),
  (9, 4, 'ęĘ'),
  (9, 11, 'łŁ'),
  (9, 13, 'ńŃ'),
  (9, 14, 'óÓ'),
  (9, 18, 'śŚ'),
  (9, 25, 'źżŹŻ');
-- Swedish.
INSERT INTO CHARSET_ACCENTI VALUES
  (10, 0, 'åäÅÄ'),
  (10, 4, 'éÉ'),
  (10, 14, 'öÖ');
-- Greek: the tonos and dialytika vowels, and the final sigma.
INSERT INTO CHARSET_ACCENTI VALUES
  (11, 0, 'άΆ'),
  (11, 4, 'έΈ'),
  (11, 6, 'ήΉ'),
  (11, 8, 'ίΊϊΪΐ'),
  (11, 14, 'όΌ'),
  (11, 17, 'ς'),
  (11, 19, 'ύΎϋΫΰ'),
  (11, 23, 'ώΏ');
-- Ukrainian: Ghe with upturn on Ghe; Ye on Ie and on E (the reversed E, which
-- Ukrainian does not use); I and Yi on I and on Yery and the hard sign, which
-- it does not use either; the apostrophe on the soft sign.
INSERT INTO CHARSET_ACCENTI VALUES
  (12, 3, 'ґҐ'),
  (12, 5, 'єЄ'),
  (12, 8, 'іІїЇ'),
  (12, 26, 'єЄ'),
  (12, 29, 'їЇ'),
  (12, 30, 'іІ'),
  (12, 31, '''');
-- Every set has a row for each of the 36 character keys, empty where a key
-- has no accents: a load overwrites only the keys that have rows, so a key
-- without a row would keep the accents of the language chosen before.
WITH RECURSIVE keys(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM keys WHERE n < 35)
  INSERT OR IGNORE INTO CHARSET_ACCENTI SELECT sets.CHARSET, keys.n, ''
  FROM (SELECT DISTINCT CHARSET FROM CHARSET_ACCENTI) AS sets, keys;
