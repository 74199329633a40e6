-- setup_admin: units of measure, company objects and the company's stored files (the logo)

-- The code is the identity of a unit and is never changed after insert; lists keep insertion order (rowid).
CREATE TABLE units (
    code TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1
);

INSERT INTO units (code, name) VALUES ('бр', 'брой');
INSERT INTO units (code, name) VALUES ('кг', 'килограм');
INSERT INTO units (code, name) VALUES ('г', 'грам');
INSERT INTO units (code, name) VALUES ('т', 'тон');
INSERT INTO units (code, name) VALUES ('л', 'литър');
INSERT INTO units (code, name) VALUES ('м', 'метър');
INSERT INTO units (code, name) VALUES ('м2', 'квадратен метър');
INSERT INTO units (code, name) VALUES ('м3', 'кубичен метър');
INSERT INTO units (code, name) VALUES ('ч', 'час');
INSERT INTO units (code, name) VALUES ('ден', 'ден');
INSERT INTO units (code, name) VALUES ('мес', 'месец');
INSERT INTO units (code, name) VALUES ('км', 'километър');
INSERT INTO units (code, name) VALUES ('компл', 'комплект');
INSERT INTO units (code, name) VALUES ('оп', 'опаковка');
INSERT INTO units (code, name) VALUES ('кВтч', 'киловатчас');

-- Offices, shops, warehouses and work sites; fixed assets and warehouses point to them by id,
-- so the code may change while the id stays.
CREATE TABLE objects (
    id INTEGER PRIMARY KEY,
    code TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    kind TEXT NOT NULL DEFAULT 'office' CHECK (kind IN ('office', 'store', 'warehouse', 'site', 'other')),
    address TEXT NOT NULL DEFAULT '',
    active INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE company_files (
    key TEXT PRIMARY KEY,
    mime TEXT NOT NULL,
    data BLOB NOT NULL,
    updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime'))
);
