-- conf_macchina.db of the default installation: the usage and service
-- counters, the boiler counters and the probe maxima, all zero. The program
-- only updates these rows, so every row must be installed. This is the
-- database that the flash backup copies.
PRAGMA user_version = 1;

-- Row 0: usage counters; row 1: service counters in the same columns (its
-- last four are stored as 0).
CREATE TABLE CONTATORI (NUMERO INT(2) NOT NULL, SCHEDA_ON INT(10), CONTA_MODO_CONV INT(10),
  CONTA_MODO_VAP INT(10), CONTA_MODO_MISTO INT(10), CONTA_MODO_CONV_ON INT(10), CONTA_MODO_VAP_ON INT(10),
  CONTA_MODO_MISTO_ON INT(10), CONTA_RAFF_PORTAPERTA INT(10), ON_CONDENS INT(10), ON_CARICO_BOILER INT(10),
  ON_UMIDIFICATORE INT(10), ON_DETERGENTE INT(10), ON_LAVAGGIO_CAMERA INT(10), CONTA_LAV_HARD INT(10),
  CONTA_LAV_SOFT INT(10), CONTA_ALLARMI_ON INT(10), PRIMARY KEY (NUMERO));
INSERT INTO CONTATORI VALUES
  (0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
  (1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);

-- Ten-minute units. A non-zero row-1 ORE_BOILER is a pending boiler drain.
CREATE TABLE CONTATORI_BOILER (NUMERO INT(2) NOT NULL, ORE_BOILER_ON INT(10), ORE_BOILER INT(10),
  GIORNI_DISINCRO INT(10), SCARICO_BOILER INT(10), PRIMARY KEY (NUMERO));
INSERT INTO CONTATORI_BOILER VALUES (0, 0, 0, 0, 0), (1, 0, 0, 0, 0);

-- One row per probe slot, INDICE 1 to 30 (slot k is INDICE k + 1).
CREATE TABLE MAX_SONDE (INDICE INT(2) NOT NULL, MAX_REL INT(5), MAX_ASS INT(5), PRIMARY KEY (INDICE));
WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 30)
  INSERT INTO MAX_SONDE SELECT i, 0, 0 FROM k;
