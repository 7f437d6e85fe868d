-- stati_macchina.db of the default installation: the resume row and the
-- configuration row, the programmed start and the copy of the working recipe
-- (recipe 1, in the tables of a user recipe). The program only updates these
-- rows (it creates MULTISONDA itself when missing), so every row is installed.
-- SAFE_stati_macchina.db is the same file; it replaces a missing one.
PRAGMA user_version = 1;

-- Row 0: the resume row, all zero (nothing to resume; LINGUA holds the
-- language index). Row 1: the configuration row: no database changed since
-- the last backup, brightness 100 %, never commissioned or restored.
CREATE TABLE CONF_MACCHINA (NUMERO INT(2) NOT NULL, NUM_F INT(5), STATI INT(5), STATO INT(10),
  COPIA_STRUCT INT(10), MORVEL INT(5), NUM_P INT(5), SOTTOSTATO INT(5), TIMER INT(5), LINGUA INT(5),
  PRIMARY KEY (NUMERO));
INSERT INTO CONF_MACCHINA VALUES (0, 0, 0, 0, 0, 0, 0, 0, 0, 0), (1, 0, 100, 0, 0, 0, 0, 0, 0, 0);

-- The programmed start: row 0, all zero while none is programmed.
CREATE TABLE BUF_DATA (NUMERO INT(2) NOT NULL, GIORNO INT(2), MESE INT(2), ANNO INT(2), MINUTI INT(2),
  ORA INT(2), DUMMI INT(2), PRIMARY KEY (NUMERO));
INSERT INTO BUF_DATA VALUES (0, 0, 0, 0, 0, 0, 0);

-- The working-recipe copy: exactly one row each in RICETTA, LINGUA_RICETTA and
-- LINGUA_CATEGORIA, 15 phases and 20 tray levels, all empty.
CREATE TABLE RICETTA (ID_RICETTA INT(5) NOT NULL, CATEGORIA INT(5), FINITURE INT(5), PREFERITI VARCHAR(1),
  PRIMARY KEY (ID_RICETTA));
INSERT INTO RICETTA VALUES (1, 1, 0, 'N');
CREATE TABLE LINGUA_RICETTA (ID_LINGUA VARCHAR(5) NOT NULL, RICETTA INT(5) NOT NULL, NOME VARCHAR(40));
INSERT INTO LINGUA_RICETTA VALUES ('EN', 1, '');
CREATE TABLE LINGUA_CATEGORIA (ID_LINGUA VARCHAR(5) NOT NULL, CATEGORIA INT(5) NOT NULL, NOME VARCHAR(40));
INSERT INTO LINGUA_CATEGORIA VALUES ('EN', 1, '');
CREATE TABLE FASE (RICETTA INT(5) NOT NULL, N_FASE INT(2) NOT NULL, MODO_COT INT(5), SET_CAMERA INT(5),
  SET_SPILLONE INT(5), SET_UMIDITA INT(5), SET_TIMER INT(5), SET_VENTOLE INT(5), PREAP_SFIATO INT(5),
  PRIMARY KEY (RICETTA, N_FASE));
WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 15)
  INSERT INTO FASE SELECT 1, i, 0, 0, 0, 0, 0, 0, 0 FROM k;
CREATE TABLE LIVELLO (RICETTA INT(5) NOT NULL, ID_LIVELLO INT(2) NOT NULL, VALORE INT(5), TIPO INT(5),
  PRIMARY KEY (RICETTA, ID_LIVELLO));
CREATE TABLE LINGUA_LIVELLO (ID_LINGUA VARCHAR(5) NOT NULL, RICETTA INT(5) NOT NULL, LIVELLO INT(2) NOT NULL,
  NOME VARCHAR(40));
WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 20)
  INSERT INTO LIVELLO SELECT 1, i, 0, 0 FROM k;
WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 20)
  INSERT INTO LINGUA_LIVELLO SELECT 'EN', 1, i, '' FROM k;
