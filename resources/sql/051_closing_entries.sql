-- The closing documents of the years, which every reader of a year's result leaves out together
-- with their stornos: found from this small index instead of a pass over every document.
CREATE INDEX documents_closing ON documents (type_code) WHERE type_code = 'ПС';
