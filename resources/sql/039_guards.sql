-- The guards of the database also hold against a REPLACE, the whole posted document is frozen, and closed months
-- and filed VAT months keep their rows

-- A REPLACE removes the row it collides with without firing that row's delete triggers (unless recursive triggers
-- are on, and plain sqlite3 leaves them off), so a row that must never be deleted is also guarded against a new or
-- changed row taking its key.

CREATE TRIGGER audit_no_replace
BEFORE INSERT ON audit_log
FOR EACH ROW
WHEN EXISTS (SELECT 1 FROM audit_log WHERE id = NEW.id)
BEGIN
    SELECT RAISE(ABORT, 'Одитната следа не може да бъде променяна.');
END;

CREATE TRIGGER signin_log_no_replace
BEFORE INSERT ON signin_log
FOR EACH ROW
WHEN EXISTS (SELECT 1 FROM signin_log WHERE id = NEW.id)
BEGIN
    SELECT RAISE(ABORT, 'Журналът на входовете не може да бъде изтриван.');
END;

CREATE TRIGGER book_adjustments_no_replace
BEFORE INSERT ON book_adjustments
FOR EACH ROW
WHEN EXISTS (SELECT 1 FROM book_adjustments WHERE id = NEW.id OR reverses = NEW.reverses)
BEGIN
    SELECT RAISE(ABORT, 'Корекция във втората книга не се изтрива; сторнирайте я.');
END;

CREATE TRIGGER attachments_no_replace_insert
BEFORE INSERT ON attachments
FOR EACH ROW
WHEN EXISTS (SELECT 1 FROM attachments WHERE id = NEW.id)
BEGIN
    SELECT RAISE(ABORT, 'Записът за прикачен файл не се изтрива. Съдържанието се унищожава след срока за съхранение.');
END;

CREATE TRIGGER attachments_no_replace_update
BEFORE UPDATE OF id ON attachments
FOR EACH ROW
WHEN NEW.id IS NOT OLD.id AND EXISTS (SELECT 1 FROM attachments WHERE id = NEW.id)
BEGIN
    SELECT RAISE(ABORT, 'Записът за прикачен файл не се изтрива. Съдържанието се унищожава след срока за съхранение.');
END;

-- A document collides with another through its id, its number within the type or the document it reverses.
CREATE TRIGGER documents_no_replace_posted_insert
BEFORE INSERT ON documents
FOR EACH ROW
WHEN EXISTS (SELECT 1 FROM documents d WHERE d.id = NEW.id AND d.status = 'posted')
    OR EXISTS (SELECT 1 FROM documents d WHERE d.type_code = NEW.type_code AND d.number_seq = NEW.number_seq AND d.status = 'posted')
    OR EXISTS (SELECT 1 FROM documents d WHERE d.storno_of = NEW.storno_of AND d.status = 'posted')
BEGIN
    SELECT RAISE(ABORT, 'Осчетоводен документ не може да бъде изтрит или заменен.');
END;

CREATE TRIGGER documents_no_replace_posted_update
BEFORE UPDATE OF id, type_code, number_seq, storno_of ON documents
FOR EACH ROW
WHEN EXISTS (SELECT 1 FROM documents d WHERE d.id <> OLD.id AND d.id = NEW.id AND d.status = 'posted')
    OR EXISTS (SELECT 1 FROM documents d WHERE d.id <> OLD.id AND d.type_code = NEW.type_code AND d.number_seq = NEW.number_seq AND d.status = 'posted')
    OR EXISTS (SELECT 1 FROM documents d WHERE d.id <> OLD.id AND d.storno_of = NEW.storno_of AND d.status = 'posted')
BEGIN
    SELECT RAISE(ABORT, 'Осчетоводен документ не може да бъде изтрит или заменен.');
END;

CREATE TRIGGER documents_no_replace_closed_insert
BEFORE INSERT ON documents
FOR EACH ROW
WHEN EXISTS (SELECT 1 FROM documents d WHERE d.id = NEW.id AND substr(d.doc_date, 1, 7) IN (SELECT ym FROM closed_months))
    OR EXISTS (SELECT 1 FROM documents d WHERE d.type_code = NEW.type_code AND d.number_seq = NEW.number_seq AND substr(d.doc_date, 1, 7) IN (SELECT ym FROM closed_months))
    OR EXISTS (SELECT 1 FROM documents d WHERE d.storno_of = NEW.storno_of AND substr(d.doc_date, 1, 7) IN (SELECT ym FROM closed_months))
BEGIN
    SELECT RAISE(ABORT, 'Периодът е приключен.');
END;

CREATE TRIGGER documents_no_replace_closed_update
BEFORE UPDATE OF id, type_code, number_seq, storno_of ON documents
FOR EACH ROW
WHEN EXISTS (SELECT 1 FROM documents d WHERE d.id <> OLD.id AND d.id = NEW.id AND substr(d.doc_date, 1, 7) IN (SELECT ym FROM closed_months))
    OR EXISTS (SELECT 1 FROM documents d WHERE d.id <> OLD.id AND d.type_code = NEW.type_code AND d.number_seq = NEW.number_seq AND substr(d.doc_date, 1, 7) IN (SELECT ym FROM closed_months))
    OR EXISTS (SELECT 1 FROM documents d WHERE d.id <> OLD.id AND d.storno_of = NEW.storno_of AND substr(d.doc_date, 1, 7) IN (SELECT ym FROM closed_months))
BEGIN
    SELECT RAISE(ABORT, 'Периодът е приключен.');
END;

-- Only the paid mark of a posted document still changes; the currency, the cash accounting and OSS marks, the due
-- date, the number range and who made and posted it are as fixed as its header.
CREATE TRIGGER documents_posted_frozen
BEFORE UPDATE ON documents
FOR EACH ROW
WHEN OLD.status = 'posted'
    AND (NEW.id IS NOT OLD.id
         OR NEW.due_date IS NOT OLD.due_date
         OR NEW.range_id IS NOT OLD.range_id
         OR NEW.currency IS NOT OLD.currency
         OR NEW.fx_rate_micros IS NOT OLD.fx_rate_micros
         OR NEW.fx_base_cents IS NOT OLD.fx_base_cents
         OR NEW.fx_vat_cents IS NOT OLD.fx_vat_cents
         OR NEW.cash_vat IS NOT OLD.cash_vat
         OR NEW.oss_country IS NOT OLD.oss_country
         OR NEW.oss_kind IS NOT OLD.oss_kind
         OR NEW.created_by IS NOT OLD.created_by
         OR NEW.created_at IS NOT OLD.created_at
         OR NEW.posted_by IS NOT OLD.posted_by
         OR NEW.posted_at IS NOT OLD.posted_at)
BEGIN
    SELECT RAISE(ABORT, 'Осчетоводен документ не може да бъде променян.');
END;

CREATE TRIGGER entries_no_replace_insert
BEFORE INSERT ON entries
FOR EACH ROW
WHEN EXISTS (SELECT 1 FROM entries e JOIN documents d ON d.id = e.document_id
             WHERE e.id = NEW.id AND d.status = 'posted')
BEGIN
    SELECT RAISE(ABORT, 'Статиите на осчетоводен документ не могат да се променят.');
END;

CREATE TRIGGER entries_no_replace_update
BEFORE UPDATE OF id ON entries
FOR EACH ROW
WHEN NEW.id IS NOT OLD.id
    AND EXISTS (SELECT 1 FROM entries e JOIN documents d ON d.id = e.document_id
                WHERE e.id = NEW.id AND d.status = 'posted')
BEGIN
    SELECT RAISE(ABORT, 'Статиите на осчетоводен документ не могат да се променят.');
END;

-- an analytic value may not join a posted line either
CREATE TRIGGER entry_dims_no_join_posted
BEFORE UPDATE ON entry_dims
FOR EACH ROW
WHEN EXISTS (SELECT 1 FROM entries e JOIN documents d ON d.id = e.document_id
             WHERE e.id = NEW.entry_id AND d.status = 'posted')
BEGIN
    SELECT RAISE(ABORT, 'Статиите на осчетоводен документ не могат да се променят.');
END;

CREATE TRIGGER document_lines_no_replace_insert
BEFORE INSERT ON document_lines
FOR EACH ROW
WHEN EXISTS (SELECT 1 FROM document_lines l JOIN documents d ON d.id = l.document_id
             WHERE l.id = NEW.id AND d.status = 'posted')
BEGIN
    SELECT RAISE(ABORT, 'Редовете на осчетоводен документ не могат да се променят.');
END;

CREATE TRIGGER document_lines_no_replace_update
BEFORE UPDATE OF id ON document_lines
FOR EACH ROW
WHEN NEW.id IS NOT OLD.id
    AND EXISTS (SELECT 1 FROM document_lines l JOIN documents d ON d.id = l.document_id
                WHERE l.id = NEW.id AND d.status = 'posted')
BEGIN
    SELECT RAISE(ABORT, 'Редовете на осчетоводен документ не могат да се променят.');
END;

CREATE TRIGGER settlements_no_replace
BEFORE INSERT ON settlements
FOR EACH ROW
WHEN EXISTS (SELECT 1 FROM settlements s JOIN documents d ON d.id = s.payment_doc_id
             WHERE s.id = NEW.id AND d.status = 'posted')
BEGIN
    SELECT RAISE(ABORT, 'Разплащанията на осчетоводен документ не могат да се променят.');
END;

-- The VAT of a posted document keeps its amounts and its rows: the deal, the period and the flags may still be
-- corrected while the month is not filed, and entries missing from older documents may still be added.
CREATE TRIGGER vat_entries_no_replace_insert
BEFORE INSERT ON vat_entries
FOR EACH ROW
WHEN EXISTS (SELECT 1 FROM vat_entries v JOIN documents d ON d.id = v.document_id
             WHERE v.id = NEW.id AND d.status = 'posted')
BEGIN
    SELECT RAISE(ABORT, 'Записите по ДДС на осчетоводен документ не могат да бъдат изтривани.');
END;

CREATE TRIGGER vat_entries_no_replace_update
BEFORE UPDATE OF id ON vat_entries
FOR EACH ROW
WHEN NEW.id IS NOT OLD.id
    AND EXISTS (SELECT 1 FROM vat_entries v JOIN documents d ON d.id = v.document_id
                WHERE v.id = NEW.id AND d.status = 'posted')
BEGIN
    SELECT RAISE(ABORT, 'Записите по ДДС на осчетоводен документ не могат да бъдат изтривани.');
END;

-- the part booked as tax credit is an amount like the others; the id keeps the row what it was
CREATE TRIGGER vat_entries_posted_frozen
BEFORE UPDATE OF id, deductible_cents ON vat_entries
FOR EACH ROW
WHEN (NEW.id IS NOT OLD.id OR NEW.deductible_cents IS NOT OLD.deductible_cents)
    AND (SELECT status FROM documents WHERE id = OLD.document_id) = 'posted'
BEGIN
    SELECT RAISE(ABORT, 'Сумите по ДДС на осчетоводен документ не могат да бъдат променяни.');
END;

-- A closed month is opened again only by reopening it, which keeps the row: deleting or replacing its row, moving
-- it to another month or rewriting who closed it would open or move the month without a trace.
CREATE TRIGGER periods_closed_no_delete
BEFORE DELETE ON periods
FOR EACH ROW
WHEN OLD.status = 'closed'
BEGIN
    SELECT RAISE(ABORT, 'Приключен период не може да бъде изтрит; отключете го.');
END;

CREATE TRIGGER periods_closed_no_replace
BEFORE INSERT ON periods
FOR EACH ROW
WHEN EXISTS (SELECT 1 FROM periods WHERE year = NEW.year AND month = NEW.month AND status = 'closed')
BEGIN
    SELECT RAISE(ABORT, 'Приключен период не може да бъде изтрит; отключете го.');
END;

CREATE TRIGGER periods_no_move
BEFORE UPDATE OF year, month ON periods
FOR EACH ROW
WHEN NEW.year IS NOT OLD.year OR NEW.month IS NOT OLD.month
BEGIN
    SELECT RAISE(ABORT, 'Периодът е месец от годината и не се премества.');
END;

CREATE TRIGGER periods_closed_frozen
BEFORE UPDATE OF closed_by, closed_at ON periods
FOR EACH ROW
WHEN OLD.status = 'closed' AND NEW.status = 'closed'
    AND (NEW.closed_by IS NOT OLD.closed_by OR NEW.closed_at IS NOT OLD.closed_at)
BEGIN
    SELECT RAISE(ABORT, 'Приключен период не може да бъде променян.');
END;

-- Unfiling a VAT month clears filed_at and keeps the row, so the row of a filed month stays.
CREATE TRIGGER vat_periods_filed_no_delete
BEFORE DELETE ON vat_periods
FOR EACH ROW
WHEN OLD.filed_at IS NOT NULL
BEGIN
    SELECT RAISE(ABORT, 'Данъчният период е подаден в НАП.');
END;

CREATE TRIGGER vat_periods_filed_no_replace
BEFORE INSERT ON vat_periods
FOR EACH ROW
WHEN EXISTS (SELECT 1 FROM vat_periods WHERE year = NEW.year AND month = NEW.month AND filed_at IS NOT NULL)
BEGIN
    SELECT RAISE(ABORT, 'Данъчният период е подаден в НАП.');
END;

CREATE TRIGGER vat_periods_filed_no_move
BEFORE UPDATE OF year, month ON vat_periods
FOR EACH ROW
WHEN OLD.filed_at IS NOT NULL AND (NEW.year IS NOT OLD.year OR NEW.month IS NOT OLD.month)
BEGIN
    SELECT RAISE(ABORT, 'Данъчният период е подаден в НАП.');
END;
