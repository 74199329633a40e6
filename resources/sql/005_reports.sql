-- The closing entry type with its number series

INSERT INTO doc_types (code, name, kind, journal, numbering, pad_width) VALUES
    ('ПС', 'Приключвателна статия', 'order', 'Общ', 'auto', 0);

INSERT INTO doc_series (type_code, next_no) VALUES
    ('ПС', 1);

-- First statement layout and its account map, kept for files made before the statement forms

CREATE TABLE statement_lines (
    statement TEXT NOT NULL,
    code TEXT NOT NULL,
    sort INTEGER NOT NULL DEFAULT 0,
    label TEXT NOT NULL,
    formula TEXT,
    PRIMARY KEY (statement, code)
);

CREATE TABLE statement_map (
    id INTEGER PRIMARY KEY,
    statement TEXT NOT NULL,
    prefix TEXT NOT NULL,
    line_code TEXT NOT NULL,
    UNIQUE (statement, prefix, line_code)
);
