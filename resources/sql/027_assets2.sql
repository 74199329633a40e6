-- Register data of fixed assets, their life-cycle events, conservations, monthly output and asset counts

-- written only by the life-cycle operations; existing assets take the defaults
ALTER TABLE fixed_assets ADD COLUMN kind TEXT NOT NULL DEFAULT 'tangible';
ALTER TABLE fixed_assets ADD COLUMN group_name TEXT NOT NULL DEFAULT '';
ALTER TABLE fixed_assets ADD COLUMN object_id INTEGER REFERENCES objects (id);
ALTER TABLE fixed_assets ADD COLUMN location TEXT NOT NULL DEFAULT '';
ALTER TABLE fixed_assets ADD COLUMN custodian_id INTEGER REFERENCES employees (id);
ALTER TABLE fixed_assets ADD COLUMN method TEXT NOT NULL DEFAULT 'linear';
ALTER TABLE fixed_assets ADD COLUMN factor_micros INTEGER NOT NULL DEFAULT 2000000;
ALTER TABLE fixed_assets ADD COLUMN units_total_micros INTEGER NOT NULL DEFAULT 0;
ALTER TABLE fixed_assets ADD COLUMN salvage_cents INTEGER NOT NULL DEFAULT 0;
ALTER TABLE fixed_assets ADD COLUMN disposal_kind TEXT NOT NULL DEFAULT '';
ALTER TABLE fixed_assets ADD COLUMN disposal_book_cents INTEGER NOT NULL DEFAULT 0;
ALTER TABLE fixed_assets ADD COLUMN disposal_tax_cents INTEGER NOT NULL DEFAULT 0;

-- improvements, revaluations and impairments change the depreciation base from the month after their date
CREATE TABLE asset_events (
    id INTEGER PRIMARY KEY,
    asset_id INTEGER NOT NULL REFERENCES fixed_assets (id),
    event_date TEXT NOT NULL,
    kind TEXT NOT NULL CHECK (kind IN ('improvement', 'revaluation', 'impairment', 'transfer', 'commission', 'disposal', 'suspension')),
    amount_cents INTEGER NOT NULL DEFAULT 0,
    note TEXT NOT NULL DEFAULT '',
    from_text TEXT NOT NULL DEFAULT '',
    to_text TEXT NOT NULL DEFAULT '',
    document_id INTEGER REFERENCES documents (id),
    created_by TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX asset_events_asset ON asset_events (asset_id, event_date);

-- until_date NULL keeps the asset out of use until further notice
CREATE TABLE asset_suspensions (
    id INTEGER PRIMARY KEY,
    asset_id INTEGER NOT NULL REFERENCES fixed_assets (id),
    from_date TEXT NOT NULL,
    until_date TEXT,
    tax_too INTEGER NOT NULL DEFAULT 0,
    reason TEXT NOT NULL DEFAULT ''
);

CREATE TABLE asset_units (
    asset_id INTEGER NOT NULL REFERENCES fixed_assets (id),
    year INTEGER NOT NULL,
    month INTEGER NOT NULL,
    units_micros INTEGER NOT NULL,
    PRIMARY KEY (asset_id, year, month)
);

-- object_id and custodian_id NULL mean the count is not limited to one object or custodian
CREATE TABLE asset_counts (
    id INTEGER PRIMARY KEY,
    count_date TEXT NOT NULL,
    object_id INTEGER REFERENCES objects (id),
    custodian_id INTEGER REFERENCES employees (id),
    note TEXT NOT NULL DEFAULT '',
    closed INTEGER NOT NULL DEFAULT 0,
    created_by TEXT NOT NULL DEFAULT ''
);

-- a surplus line (expected 0) exists only while the asset is marked found
CREATE TABLE asset_count_lines (
    count_id INTEGER NOT NULL REFERENCES asset_counts (id) ON DELETE CASCADE,
    asset_id INTEGER NOT NULL REFERENCES fixed_assets (id),
    expected INTEGER NOT NULL DEFAULT 1,
    found INTEGER NOT NULL DEFAULT 0,
    note TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (count_id, asset_id)
);
