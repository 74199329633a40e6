-- Saved report definitions and the schedules that mail reports

CREATE TABLE report_templates (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    spec TEXT NOT NULL,
    created_by TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);

-- a saved report is sent under the view key "rep.q:" and its id; removing the report removes these rows
CREATE TABLE report_schedules (
    id INTEGER PRIMARY KEY,
    view_key TEXT NOT NULL,
    title TEXT NOT NULL,
    recipients TEXT NOT NULL,
    frequency TEXT NOT NULL CHECK (frequency IN ('daily', 'weekly', 'monthly')),
    day INTEGER NOT NULL DEFAULT 1,
    period TEXT NOT NULL DEFAULT 'prev_month' CHECK (period IN ('prev_month', 'month', 'ytd')),
    format TEXT NOT NULL DEFAULT 'xlsx' CHECK (format IN ('xlsx', 'pdf', 'csv')),
    active INTEGER NOT NULL DEFAULT 1,
    last_run TEXT,
    last_result TEXT NOT NULL DEFAULT ''
);
