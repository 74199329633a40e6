-- The folder watched for bank statements

INSERT OR IGNORE INTO settings (key, value) VALUES
    ('bank.statement_folder', '');

-- Document rules, reviewed anomalies, reminders and planned tasks

-- Rule of choice: every condition a rule gives (partner, basis text) must hold, and among the rules
-- that hold the one with the most conditions wins; the basis text is found without regard to case.
CREATE TABLE doc_rules (
    id INTEGER PRIMARY KEY,
    doc_kind TEXT NOT NULL CHECK (doc_kind IN ('buy', 'sell')),
    partner_id INTEGER REFERENCES partners (id),
    basis_text TEXT NOT NULL DEFAULT '',
    account TEXT NOT NULL REFERENCES accounts (code),
    vat_rate_micros INTEGER,
    note TEXT NOT NULL DEFAULT '',
    active INTEGER NOT NULL DEFAULT 1
);

-- A finding marked as reviewed is not shown again; the key is its kind and its ref (duplicate:12-15, late:40).
CREATE TABLE anomaly_ack (
    kind TEXT NOT NULL,
    ref TEXT NOT NULL,
    acked_by TEXT,
    acked_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime')),
    PRIMARY KEY (kind, ref)
);

CREATE TABLE reminders (
    id INTEGER PRIMARY KEY,
    due_on TEXT NOT NULL,
    text TEXT NOT NULL CHECK (text <> ''),
    done INTEGER NOT NULL DEFAULT 0,
    created_by TEXT,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime'))
);

CREATE INDEX reminders_due ON reminders (done, due_on);

-- What the program does by itself while the company is open; day means the weekday (1 = Monday)
-- for a weekly task and the day of the month (1..28) for a monthly one.
CREATE TABLE tasks (
    key TEXT PRIMARY KEY,
    enabled INTEGER NOT NULL DEFAULT 0,
    every TEXT NOT NULL DEFAULT 'daily' CHECK (every IN ('daily', 'weekly', 'monthly')),
    day INTEGER NOT NULL DEFAULT 1,
    hour INTEGER NOT NULL DEFAULT 9 CHECK (hour BETWEEN 0 AND 23),
    last_run TEXT,
    last_ok INTEGER NOT NULL DEFAULT 1,
    last_message TEXT NOT NULL DEFAULT ''
);

-- Every task starts switched off: nothing runs by itself until the company asks for it.
INSERT INTO tasks (key, every, day, hour) VALUES ('rates', 'daily', 1, 17);
INSERT INTO tasks (key, every, day, hour) VALUES ('statements', 'daily', 1, 9);
INSERT INTO tasks (key, every, day, hour) VALUES ('monthly', 'monthly', 1, 9);
