-- SAFE_stati_macchina.db: the safety copy of stati_macchina.db, identical at
-- installation; it replaces the state database when that file is missing.
.read stati_macchina.db.sql
