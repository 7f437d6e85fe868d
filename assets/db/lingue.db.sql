-- lingue.db of the default installation: the installed languages, their
-- keyboard accents and (generated from assets/texts/<code>.txt by
-- gen/db_texts.py) the 660 interface texts of each language.
-- The program only reads this database.
PRAGMA user_version = 1;

-- By position: list order, language code (as LINGUA_PARAMETRI and the recipe
-- databases use it), the language's own name. The list index is what the
-- machine state keeps; English comes first, Italian is the fallback of the
-- parameter names.
CREATE TABLE LISTA_LINGUA (INDICE INT(2) NOT NULL, CODICE VARCHAR(5) NOT NULL, NOME VARCHAR(40),
  PRIMARY KEY (INDICE));
INSERT INTO LISTA_LINGUA VALUES (0, 'EN', 'English'), (1, 'IT', 'Italiano');

CREATE TABLE LINGUA (LINGUA VARCHAR(5) NOT NULL, INDICE INT(4) NOT NULL, STRINGA VARCHAR(40),
  PRIMARY KEY (LINGUA, INDICE));

-- The accent set of each language; 0 = no accents.
CREATE TABLE LISTA_CHARSET (LINGUA VARCHAR(5) NOT NULL, CHARSET INT(3) NOT NULL, PRIMARY KEY (LINGUA));
INSERT INTO LISTA_CHARSET VALUES ('EN', 0), ('IT', 1);

-- By position: accent set, keyboard key (0-25 are the letters A-Z), and the
-- variants that key offers (the first six characters).
CREATE TABLE CHARSET_ACCENTI (CHARSET INT(3) NOT NULL, TASTO INT(2) NOT NULL, ACCENTI VARCHAR(6),
  PRIMARY KEY (CHARSET, TASTO));
-- Italian: the grave and acute vowels, small and capital.
INSERT INTO CHARSET_ACCENTI VALUES
  (1, 0, 'àÀ'),
  (1, 4, 'èéÈÉ'),
  (1, 8, 'ìÌ'),
  (1, 14, 'òÒ'),
  (1, 20, 'ùÙ');
