-- Roles with their rights, the audit log index, security settings and the table of captured changes

CREATE TABLE roles (
    code TEXT PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    note TEXT NOT NULL DEFAULT '',
    builtin INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE role_rights (
    role_code TEXT NOT NULL REFERENCES roles (code) ON DELETE CASCADE,
    right_key TEXT NOT NULL,
    PRIMARY KEY (role_code, right_key)
);

INSERT INTO roles (code, name, note, builtin) VALUES
    ('chief_accountant', 'Главен счетоводител', 'Пълен достъп, приключване на периоди', 1),
    ('accountant', 'Оперативен счетоводител', 'Въвеждане и осчетоводяване, без приключване и настройки', 1),
    ('auditor', 'Одитор', 'Само преглед и справки', 1);

-- the chief accountant holds every right by rule and has no rows
INSERT INTO role_rights (role_code, right_key) VALUES
    ('accountant', 'ops.view'),
    ('accountant', 'ops.enter'),
    ('accountant', 'ops.delete'),
    ('accountant', 'ops.post'),
    ('accountant', 'sales.view'),
    ('accountant', 'sales.enter'),
    ('accountant', 'sales.delete'),
    ('accountant', 'sales.post'),
    ('accountant', 'buy.view'),
    ('accountant', 'buy.enter'),
    ('accountant', 'buy.delete'),
    ('accountant', 'buy.post'),
    ('accountant', 'bank.view'),
    ('accountant', 'bank.enter'),
    ('accountant', 'bank.delete'),
    ('accountant', 'bank.post'),
    ('accountant', 'vat.view'),
    ('accountant', 'vat.enter'),
    ('accountant', 'vat.delete'),
    ('accountant', 'vat.post'),
    ('accountant', 'fa.view'),
    ('accountant', 'fa.enter'),
    ('accountant', 'fa.delete'),
    ('accountant', 'fa.post'),
    ('accountant', 'inv.view'),
    ('accountant', 'inv.enter'),
    ('accountant', 'inv.delete'),
    ('accountant', 'inv.post'),
    ('accountant', 'hr.view'),
    ('accountant', 'hr.enter'),
    ('accountant', 'hr.delete'),
    ('accountant', 'hr.post'),
    ('accountant', 'rep.view'),
    ('accountant', 'fs.view'),
    ('accountant', 'nom.view'),
    ('accountant', 'nom.partners'),
    ('accountant', 'admin.view'),
    ('accountant', 'admin.audit'),
    ('auditor', 'ops.view'),
    ('auditor', 'sales.view'),
    ('auditor', 'buy.view'),
    ('auditor', 'bank.view'),
    ('auditor', 'vat.view'),
    ('auditor', 'fa.view'),
    ('auditor', 'inv.view'),
    ('auditor', 'hr.view'),
    ('auditor', 'rep.view'),
    ('auditor', 'fs.view'),
    ('auditor', 'nom.view'),
    ('auditor', 'admin.view'),
    ('auditor', 'admin.audit');

CREATE INDEX audit_log_entity ON audit_log (entity, entity_id);

INSERT OR IGNORE INTO settings (key, value) VALUES
    ('security.password_min_length', '10'),
    ('security.lock_after', '5'),
    ('security.lock_minutes', '15'),
    ('backup_interval_hours', '4');

-- row changes captured by the generated triggers until the next audit entry takes them
CREATE TABLE audit_pending (
    id INTEGER PRIMARY KEY,
    entity TEXT NOT NULL,
    entity_key TEXT NOT NULL,
    op TEXT NOT NULL CHECK (op IN ('insert', 'update', 'delete')),
    change TEXT NOT NULL
);

-- Lockout and authenticator codes of users, and the journal of sign-in attempts

ALTER TABLE users ADD COLUMN failed_count INTEGER NOT NULL DEFAULT 0;
ALTER TABLE users ADD COLUMN locked_until TEXT;
-- The key stays in the company file so that codes can be verified; 0 in totp_enabled with a key
-- is a key prepared and waiting for its first code.
ALTER TABLE users ADD COLUMN totp_secret TEXT;
ALTER TABLE users ADD COLUMN totp_enabled INTEGER NOT NULL DEFAULT 0;
-- A code is accepted only for a later time step than the last one, so a code cannot be used twice.
ALTER TABLE users ADD COLUMN totp_last_step INTEGER NOT NULL DEFAULT 0;

CREATE TABLE signin_log (
    id INTEGER PRIMARY KEY,
    ts TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime')),
    login TEXT NOT NULL,
    ok INTEGER NOT NULL,
    reason TEXT NOT NULL DEFAULT ''
);

CREATE INDEX signin_log_ts ON signin_log (ts);

-- The journal is evidence of who tried to get in: it is only ever appended to.
CREATE TRIGGER signin_log_no_update
BEFORE UPDATE ON signin_log
BEGIN
    SELECT RAISE(ABORT, 'Журналът на входовете не може да бъде променян.');
END;

CREATE TRIGGER signin_log_no_delete
BEFORE DELETE ON signin_log
BEGIN
    SELECT RAISE(ABORT, 'Журналът на входовете не може да бъде изтриван.');
END;
