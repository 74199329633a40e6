-- The columns each user has hidden in each view

-- One row per user and view key without its argument, so rep.gl:503 and rep.gl:411 share their choice;
-- the user name is '' while nobody is signed in. The hidden column titles are joined by line feeds.
CREATE TABLE view_columns (
    user_name TEXT NOT NULL,
    view TEXT NOT NULL,
    hidden TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (user_name, view)
);
