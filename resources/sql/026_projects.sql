-- The dimension of projects, set when the first project is made

INSERT OR IGNORE INTO settings (key, value) VALUES
    ('projects.dimension', '');

-- Projects with their budgets, and the rules that share common costs among cost centres

-- code and name of a project live in its value of the projects dimension
CREATE TABLE projects (
    id INTEGER PRIMARY KEY,
    value_id INTEGER NOT NULL UNIQUE REFERENCES dimension_values (id),
    kind TEXT NOT NULL DEFAULT 'project' CHECK (kind IN ('project', 'contract', 'construction', 'grant')),
    partner_id INTEGER REFERENCES partners (id),
    contract_no TEXT NOT NULL DEFAULT '',
    contract_date TEXT,
    start_date TEXT,
    end_date TEXT,
    contract_cents INTEGER NOT NULL DEFAULT 0,
    planned_cost_cents INTEGER NOT NULL DEFAULT 0,
    completion_micros INTEGER,
    status TEXT NOT NULL DEFAULT 'active' CHECK (status IN ('active', 'closed')),
    note TEXT NOT NULL DEFAULT ''
);

CREATE TABLE project_budget (
    id INTEGER PRIMARY KEY,
    project_id INTEGER NOT NULL REFERENCES projects (id) ON DELETE CASCADE,
    code TEXT NOT NULL,
    name TEXT NOT NULL,
    amount_cents INTEGER NOT NULL DEFAULT 0,
    accounts TEXT NOT NULL DEFAULT '',
    UNIQUE (project_id, code)
);

-- source_value_id NULL shares the expenses of the lines without a value in the dimension
CREATE TABLE allocation_rules (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    dimension_id INTEGER NOT NULL REFERENCES dimensions (id),
    source_value_id INTEGER REFERENCES dimension_values (id),
    accounts TEXT NOT NULL DEFAULT '6',
    key_kind TEXT NOT NULL DEFAULT 'fixed' CHECK (key_kind IN ('fixed', 'revenue', 'direct')),
    key_label TEXT NOT NULL DEFAULT '',
    active INTEGER NOT NULL DEFAULT 1
);

-- weights count only for the fixed key; the other keys keep 0
CREATE TABLE allocation_targets (
    rule_id INTEGER NOT NULL REFERENCES allocation_rules (id) ON DELETE CASCADE,
    value_id INTEGER NOT NULL REFERENCES dimension_values (id),
    weight_micros INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (rule_id, value_id)
);
