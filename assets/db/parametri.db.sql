-- parametri.db of the default installation: the numbered parameters with
-- their names, the overrides, the passwords, the rating plate, gas types,
-- tray models, burners, the model-code composition and the service tables.
-- The PARAMETRI and LINGUA_PARAMETRI rows are generated from
-- assets/db/parametri.txt and assets/texts/params_<code>.txt (gen/db_texts.py).
PRAGMA user_version = 1;

-- Column order is what the parameter merges copy by position: keep it.
CREATE TABLE PARAMETRI (NUMERO INT(5) NOT NULL, TIPO_FORNO INT(5) NOT NULL, NOME VARCHAR(40),
  DEFAULT_VALUE INT(10), MIN_VALUE INT(10), MAX_VALUE INT(10), UNITA_MISURA INT(5), SET_VALUE INT(10),
  DEC INT(5), INDICE_UTENTE INT(5), INDICE_VIS INT(5), PRIMARY KEY (NUMERO, TIPO_FORNO));
CREATE TABLE LINGUA_PARAMETRI (NUMERO INT(5) NOT NULL, LINGUA VARCHAR(5) NOT NULL, NOME VARCHAR(40),
  PRIMARY KEY (NUMERO, LINGUA));

-- Overrides: BOILER = P46 + 1, GAS = P47 + 1, MODELLO = P235, LAVAGGIO = P218 + 1,
-- 0 = any. VALORE in Celsius for temperatures. The cascade runs from the
-- general combination to the specific one; BOILER 2 (no boiler) is also what
-- a blocking descaling request applies for as long as it stands.
CREATE TABLE MOD_PARAMETRI (INDICE int(5) NOT NULL default '0', BOILER int(5) default NULL,
  GAS int(5) default NULL, MODELLO int(5) default NULL, NUMEROPAR int(5) default NULL,
  VALORE int(5) default NULL, LAVAGGIO int(5) default 0, PRIMARY KEY (INDICE));
INSERT INTO MOD_PARAMETRI VALUES
  -- No boiler, or the boiler blocked: nothing to drain at shutdown (P283 = 0
  -- drains 5 s only while a descaling request stands).
  (1, 2, 0, 0, 283, 0, 0),
  -- Gas heating: wider hysteresis and a slower chamber PID for the burners.
  (2, 0, 2, 0, 55, 4, 0),
  (3, 0, 2, 0, 289, 30, 0),
  (4, 0, 2, 0, 290, 300, 0),
  -- Six trays: a smaller boiler fills sooner.
  (5, 0, 0, 61, 36, 480, 0),
  (6, 0, 0, 61, 246, 240, 0),
  -- Twenty trays: a larger boiler needs longer to fill.
  (7, 0, 0, 201, 36, 900, 0),
  (8, 0, 0, 201, 246, 450, 0),
  (9, 0, 0, 202, 36, 900, 0),
  (10, 0, 0, 202, 246, 450, 0),
  -- Without washing system: no detergent check.
  (11, 0, 0, 0, 263, 0, 2);

-- Passwords of the four access levels (1 settings, 2 serial-number entry,
-- 3 user password, 4 technician). These first values are the installer's
-- choice: change them here, or on the oven's password pages.
CREATE TABLE PASSWORD (NUMERO INT(1) NOT NULL, PASSWD VARCHAR(20), PRIMARY KEY (NUMERO));
INSERT INTO PASSWORD VALUES (1, '1111'), (2, '2222'), (3, '3333'), (4, '4444');

-- The rating plate: a real oven has no row until the technician enters the
-- serial number at commissioning ("N.D." is shown meanwhile, and the oven
-- does not heat). The default installation is an oven already commissioned:
-- its model code is the one the composition below gives for its parameters.
CREATE TABLE DATI_TARGA (MATRICOLA VARCHAR(30), MODELLO VARCHAR(12));
INSERT INTO DATI_TARGA VALUES ('KV000001', 'CEM101');

-- Gas types: row P137 + 1 is the configured one; it must exist on an electric
-- oven too (the rating plate is read with it). CO2 in tenths of a percent, CO in ppm.
CREATE TABLE TIPO_GAS (NUMERO INT(2) NOT NULL, TIPO VARCHAR(12), NOME VARCHAR(20),
  CO2_MIN INT(5), CO2_MAX INT(5), CO_MAX INT(5), PRIMARY KEY (NUMERO));
INSERT INTO TIPO_GAS VALUES
  (1, 'METANO', 'G20', 85, 95, 100),
  (2, 'METANO', 'G25', 85, 95, 100),
  (3, 'GPL', 'G30', 100, 115, 100),
  (4, 'PROPANO', 'G31', 95, 110, 100);

-- Tray models: row P150 + 1 is the configured one. By position: name, oven
-- size (copied into P235), heating groups, and per group the fan motor power
-- in watts (550 is the small motor: P171 = 1, else 2; a second group adds 4
-- with 550, else 8). No column may be named TIPO, NOME, MODELLO or MATRICOLA.
CREATE TABLE TEGLIE_FORNO (NUMERO INT(2) NOT NULL, DESCRIZIONE VARCHAR(20), DIMENSIONE INT(5),
  GRUPPI INT(2), POTENZA_1 INT(5), POTENZA_2 INT(5), PRIMARY KEY (NUMERO));
INSERT INTO TEGLIE_FORNO VALUES
  (1, '10 GN 1/1', 101, 1, 550, 0),
  (2, '6 GN 1/1', 61, 1, 550, 0),
  (3, '10 GN 2/1', 102, 1, 1100, 0),
  (4, '20 GN 1/1', 201, 2, 550, 550),
  (5, '20 GN 2/1', 202, 2, 1100, 1100);

-- The model code: C, then E (electric) or G (gas), then M (boiler) or V (no
-- boiler), then the tray model. By position: position, order, fragment, tray
-- condition (0 any, else P150 + 1), parameter (0 none), value (the parameter
-- must equal value - 1).
CREATE TABLE COMPOSIZIONE_MODELLO (POSIZIONE INT(2) NOT NULL, ORDINE INT(2) NOT NULL,
  FRAMMENTO VARCHAR(12), TEGLIE INT(2), PARAMETRO INT(5), VALORE INT(5), PRIMARY KEY (POSIZIONE, ORDINE));
INSERT INTO COMPOSIZIONE_MODELLO VALUES
  (1, 1, 'C', 0, 0, 0),
  (2, 1, 'E', 0, 47, 1),
  (2, 2, 'G', 0, 47, 2),
  (3, 1, 'M', 0, 46, 1),
  (3, 2, 'V', 0, 46, 2),
  (4, 1, '101', 1, 0, 0),
  (4, 2, '061', 2, 0, 0),
  (4, 3, '102', 3, 0, 0),
  (4, 4, '201', 4, 0, 0),
  (4, 5, '202', 5, 0, 0);

-- Burners of the gas models, per gas type: burner 1 (and 3 on 20 trays)
-- heats the chamber, burner 2 (and 4) the boiler of the models with one.
-- Fan speeds in rpm; mixer and orifice in tenths of a millimetre.
CREATE TABLE BRUCIATORE (INDICE_GAS INT(2) NOT NULL, TIPO_GAS INT(2) NOT NULL, DATI_TARGA VARCHAR(12) NOT NULL,
  IGN INT(5), MIN INT(5), MAX INT(5), MIX INT(5), ORIFIZIO INT(5), PRIMARY KEY (INDICE_GAS, TIPO_GAS, DATI_TARGA));
CREATE TEMP TABLE MODELS (CODE TEXT, BURNERS INT, HAS_BOILER INT, MAX_RPM INT);
INSERT INTO MODELS VALUES
  ('CGM101', 2, 1, 6000), ('CGV101', 1, 0, 6000), ('CGM061', 2, 1, 5000), ('CGV061', 1, 0, 5000),
  ('CGM102', 2, 1, 7000), ('CGV102', 1, 0, 7000), ('CGM201', 4, 1, 6000), ('CGV201', 3, 0, 6000),
  ('CGM202', 4, 1, 7000), ('CGV202', 3, 0, 7000);
CREATE TEMP TABLE BURNERS (B INT, CHAMBER INT);
INSERT INTO BURNERS VALUES (1, 1), (2, 0), (3, 1), (4, 0);
CREATE TEMP TABLE GASES (G INT, MIX INT, ORIFIZIO INT);
INSERT INTO GASES VALUES (1, 280, 65), (2, 280, 70), (3, 260, 45), (4, 260, 45);
-- Three burners on a model without boiler are burners 1 and 3 (both chamber).
INSERT INTO BRUCIATORE
  SELECT B, G, CODE, 3000, 1500, MAX_RPM, MIX, ORIFIZIO FROM MODELS, BURNERS, GASES
  WHERE (HAS_BOILER = 1 AND B <= BURNERS) OR (HAS_BOILER = 0 AND CHAMBER = 1 AND B <= BURNERS);
DROP TABLE MODELS;
DROP TABLE BURNERS;
DROP TABLE GASES;

-- Service records and inverter registers. The program creates these four
-- when they are missing; installed here with the same schema.
CREATE TABLE SERVICE_INFO (ID INT(1) NOT NULL, NUM_TEL VARCHAR(20), GG INT(2), MM INT(2), AA INT(2),
  EMAIL VARCHAR(30), NOME VARCHAR(30), PRIMARY KEY (ID));
INSERT INTO SERVICE_INFO VALUES (0, '', 0, 0, 0, '', '');
CREATE TABLE SERVICE_CALL (ID INT(1) NOT NULL, TEC_CODE INT(3), GG INT(2), MM INT(2), AA INT(2),
  NOME VARCHAR(30), PRIMARY KEY (ID));
CREATE TABLE MATR_NUMBERS (ID INT(1) NOT NULL, GG INT(2), MM INT(2), AA INT(2), NOME VARCHAR(30),
  SPECIAL INT(2) , PRIMARY KEY (ID));
-- The register set of each inverter type (TIPO = P182 x 2, plus 1 when P171
-- is 2): the drive maker's data, which the download writes into every
-- inverter that differs. Times in tenths of a second, frequencies in tenths
-- of a hertz, the motor current in tenths of an ampere (the 1100 W motor of
-- types 1 and 3 takes twice the 550 W motor's).
CREATE TABLE PARAM_INVERTER (ID INT(4) NOT NULL, TIPO INT(2) NOT NULL, SET_VALUE INT(4), MIN_VALUE INT(4),
  MAX_VALUE INT(4), DEF_VALUE INT(4), NOME VARCHAR(30), PRIMARY KEY (ID, TIPO));
CREATE TEMP TABLE DRIVE_TYPES (TIPO INT, CURRENT INT);
INSERT INTO DRIVE_TYPES VALUES (0, 26), (1, 52), (2, 26), (3, 52);
INSERT INTO PARAM_INVERTER
  SELECT 2000, TIPO, 50, 1, 600, 50, 'ACCELERATION TIME' FROM DRIVE_TYPES UNION ALL
  SELECT 2001, TIPO, 50, 1, 600, 50, 'DECELERATION TIME' FROM DRIVE_TYPES UNION ALL
  SELECT 2002, TIPO, 500, 100, 1000, 500, 'MAXIMUM FREQUENCY' FROM DRIVE_TYPES UNION ALL
  SELECT 2003, TIPO, 100, 0, 500, 100, 'MINIMUM FREQUENCY' FROM DRIVE_TYPES UNION ALL
  SELECT 2004, TIPO, CURRENT, 1, 100, CURRENT, 'MOTOR CURRENT' FROM DRIVE_TYPES;
DROP TABLE DRIVE_TYPES;
