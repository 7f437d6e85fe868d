-- utente.db of the default installation: the user's recipe book, with the
-- example recipes of a new oven (generated from assets/db/utente.txt by
-- gen/recipe_books.py) and the user's nine preheat slots. The program reads
-- and writes the recipes; it creates MULTISONDA only in an older database
-- that lacks it, and only updates PRERISCALDO. Set-points are stored as the
-- working recipe holds them, in the unit of display when they were saved
-- (this installation: Celsius).
PRAGMA user_version = 1;

-- CATEGORIA 9 an ordinary recipe, 20 or 21 a tray-timer recipe (one or two
-- columns); FINITURE the finishing options; PREFERITI '*' or 'N'.
CREATE TABLE RICETTA (ID_RICETTA INT(5) NOT NULL, CATEGORIA INT(5), FINITURE INT(5), PREFERITI VARCHAR(1),
  PRIMARY KEY (ID_RICETTA));
CREATE TABLE LINGUA_RICETTA (ID_LINGUA VARCHAR(5) NOT NULL, RICETTA INT(5) NOT NULL, NOME VARCHAR(40),
  PRIMARY KEY (ID_LINGUA, RICETTA));
CREATE TABLE FASE (RICETTA INT(5) NOT NULL, N_FASE INT(2) NOT NULL, MODO_COT INT(5), SET_CAMERA INT(5),
  SET_SPILLONE INT(5), SET_UMIDITA INT(5), SET_TIMER INT(5), SET_VENTOLE INT(5), PREAP_SFIATO INT(5),
  PRIMARY KEY (RICETTA, N_FASE));
CREATE TABLE MULTISONDA (RICETTA INT(2) NOT NULL, FASE INT(2) NOT NULL, SP1 INT(5), SP2 INT(5), SP3 INT(5),
  SP4 INT(5), PRIMARY KEY (RICETTA, FASE));
-- The 20 trays of a tray-timer recipe: VALORE minutes (or a core
-- temperature), TIPO the tray's flags.
CREATE TABLE LIVELLO (RICETTA INT(5) NOT NULL, ID_LIVELLO INT(2) NOT NULL, VALORE INT(5), TIPO INT(5),
  PRIMARY KEY (RICETTA, ID_LIVELLO));
CREATE TABLE LINGUA_LIVELLO (ID_LINGUA VARCHAR(5) NOT NULL, RICETTA INT(5) NOT NULL, LIVELLO INT(2) NOT NULL,
  NOME VARCHAR(40), PRIMARY KEY (ID_LINGUA, RICETTA, LIVELLO));

-- The preheat slots (RICETTA 0), Celsius: slot 0 convection, 2 combi, 4 steam;
-- the others unused until the cook stores one.
CREATE TABLE PRERISCALDO (INDICE INT(2) NOT NULL, MODO_COT INT(5), SET_CAMERA INT(5), SET_DEF INT(5),
  RICETTA INT(5), PRIMARY KEY (INDICE));
INSERT INTO PRERISCALDO VALUES (0, 1, 200, 0, 0), (1, 0, 0, 0, 0), (2, 2, 180, 0, 0), (3, 0, 0, 0, 0),
  (4, 4, 100, 0, 0), (5, 0, 0, 0, 0), (6, 0, 0, 0, 0), (7, 0, 0, 0, 0), (8, 0, 0, 0, 0);
