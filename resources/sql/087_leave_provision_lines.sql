-- The lines of the provision for unused leave, which the corporate tax and the income statement read
-- every year: a small index of their own, as the tax lines have, rather than a pass over every document.
CREATE INDEX entries_leave_provision ON entries (document_id)
    WHERE (note LIKE '%Възнаграждения за неизползвани отпуски' OR note LIKE '%Осигуровки върху неизползвани отпуски');
