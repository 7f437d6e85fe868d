-- morvel.db of the default installation: the maker's recipe book. The
-- program reads it and writes only the favourite marks (RICETTA.PREFERITI)
-- and the current modifiable values (MODIFICA.SET_VALUE); it creates no
-- table here. The rows are generated from assets/db/morvel.txt by
-- gen/recipe_books.py. Temperatures are whole degrees Celsius; in a delta-T
-- phase (MODO_COT bit 5) SET_CAMERA is the difference above the core.
PRAGMA user_version = 1;

-- A recipe: its category (group 0: 1-7; group 1: 11-29 with 20 and 21 the
-- tray-timer programmes, and 30 and 40 leading to 31-39 and 41-49), the
-- finishing options (FINITURE: holding option << 4 | finishing option), the
-- favourite mark '*' or 'N', the tray layout shown in the lists (MULTILIVELLO:
-- 0 none, 9 free trays, 20 or 21 preset trays) and the list order.
CREATE TABLE RICETTA (ID_RICETTA INT(5) NOT NULL, CATEGORIA INT(5), FINITURE INT(5), PREFERITI VARCHAR(1),
  MULTILIVELLO INT(5), ORDINE INT(5), PRIMARY KEY (ID_RICETTA));
CREATE TABLE LINGUA_RICETTA (ID_LINGUA VARCHAR(5) NOT NULL, RICETTA INT(5) NOT NULL, NOME VARCHAR(40),
  PRIMARY KEY (ID_LINGUA, RICETTA));
CREATE TABLE LINGUA_CATEGORIA (ID_LINGUA VARCHAR(5) NOT NULL, CATEGORIA INT(5) NOT NULL, NOME VARCHAR(40),
  ORDINE INT(5), PRIMARY KEY (ID_LINGUA, CATEGORIA));
CREATE TABLE FASE (RICETTA INT(5) NOT NULL, N_FASE INT(2) NOT NULL, MODO_COT INT(5), SET_CAMERA INT(5),
  SET_SPILLONE INT(5), SET_UMIDITA INT(5), SET_TIMER INT(5), SET_VENTOLE INT(5), PREAP_SFIATO INT(5),
  SPORCO INT(5), PRIMARY KEY (RICETTA, N_FASE));
CREATE TABLE MULTISONDA (RICETTA INT(2) NOT NULL, FASE INT(2) NOT NULL, SP1 INT(5), SP2 INT(5), SP3 INT(5),
  SP4 INT(5), PRIMARY KEY (RICETTA, FASE));
-- The preheat of a recipe: mode (MODO_COT bits) and chamber temperature.
CREATE TABLE PRERISCALDO (RICETTA INT(5) NOT NULL, MODO_COT INT(5), SET_CAMERA INT(5), PRIMARY KEY (RICETTA));
-- What the cook may change before cooking, at most three per recipe, one of
-- each kind (TIPO 0 chamber, 1 time, 2 core, 3 humidity) of phase FASE.
CREATE TABLE MODIFICA (RICETTA INT(5) NOT NULL, TIPO INT(2) NOT NULL, FASE INT(2), VAL_MIN INT(5), VAL_MAX INT(5),
  SET_VALUE INT(5), DEFAULT_VALUE INT(5), PRIMARY KEY (RICETTA, TIPO));
-- The dishes a recipe is for, per language.
CREATE TABLE PIETANZA (ID_LINGUA VARCHAR(5) NOT NULL, RICETTA INT(5) NOT NULL, ID INT(5) NOT NULL,
  NOME_PIETANZA VARCHAR(40), PRIMARY KEY (ID_LINGUA, RICETTA, ID));
-- The preset trays of a tray-timer programme: TIPO as a tray's flags (0x0002
-- timer, 0x0001 core probe with its probe point in bits 12-15), VALORE the
-- minutes or the core temperature, VAL_START the minutes a timer starts with.
CREATE TABLE PIETANZA_LIVELLO (ID INT(5) NOT NULL, RICETTA INT(5) NOT NULL, TIPO INT(5), VALORE INT(5),
  VAL_START INT(5), ORDINE_VIS INT(5), PRIMARY KEY (ID));
CREATE TABLE LINGUA_PIETANZA_LIVELLO (ID INT(5) NOT NULL, ID_LINGUA VARCHAR(5) NOT NULL, NOME_LIVELLO VARCHAR(40),
  PRIMARY KEY (ID, ID_LINGUA));
-- Phases whose set-points follow the core value the cook chooses (x):
-- chamber := x + OFFSET_CAMERA, core := x - OFFSET_SPILLONE (read by position).
CREATE TABLE RICETTA_SPECIAL (ID_RICETTA INT(5) NOT NULL, FASE INT(2) NOT NULL, OFFSET_CAMERA INT(5),
  OFFSET_SPILLONE INT(5), PRIMARY KEY (ID_RICETTA, FASE));
