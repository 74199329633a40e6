-- The income statement of the year before the program's first year, entered once by line code for a
-- company whose earlier years were kept elsewhere: the comparative column of its first statements.
CREATE TABLE prior_income_lines (
    year INTEGER NOT NULL,
    line_code TEXT NOT NULL,
    amount_cents INTEGER NOT NULL,
    PRIMARY KEY (year, line_code)
);
