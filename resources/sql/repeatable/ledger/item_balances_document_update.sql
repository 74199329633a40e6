-- A change that moves what a document asks, pays or reverses touches the items it touched before and
-- those it touches now.
CREATE TRIGGER item_balances_document_update
AFTER UPDATE OF id, status, storno_of, kind, type_code, number, related_doc_id, partner_id, doc_date, due_date,
                vat_base_cents, vat_amount_cents, prepaid_cents, currency, fx_base_cents, fx_vat_cents,
                fx_prepaid_cents ON documents
FOR EACH ROW
WHEN (NEW.status IS NOT OLD.status OR NEW.storno_of IS NOT OLD.storno_of
      OR ((NEW.status = 'posted' OR OLD.status = 'posted')
          AND (NEW.id IS NOT OLD.id OR NEW.kind IS NOT OLD.kind OR NEW.type_code IS NOT OLD.type_code
               OR NEW.number IS NOT OLD.number
               OR NEW.related_doc_id IS NOT OLD.related_doc_id OR NEW.partner_id IS NOT OLD.partner_id
               OR NEW.doc_date IS NOT OLD.doc_date OR NEW.due_date IS NOT OLD.due_date
               OR NEW.vat_base_cents IS NOT OLD.vat_base_cents OR NEW.vat_amount_cents IS NOT OLD.vat_amount_cents
               OR NEW.prepaid_cents IS NOT OLD.prepaid_cents OR NEW.currency IS NOT OLD.currency
               OR NEW.fx_base_cents IS NOT OLD.fx_base_cents OR NEW.fx_vat_cents IS NOT OLD.fx_vat_cents
               OR NEW.fx_prepaid_cents IS NOT OLD.fx_prepaid_cents)))
    AND (NEW.vat_base_cents IS NOT NULL OR OLD.vat_base_cents IS NOT NULL
         OR NEW.related_doc_id IS NOT NULL OR OLD.related_doc_id IS NOT NULL
         OR NEW.storno_of IS NOT NULL OR OLD.storno_of IS NOT NULL
         OR EXISTS (SELECT 1 FROM settlements WHERE payment_doc_id = NEW.id)
         OR EXISTS (SELECT 1 FROM fx_revaluations WHERE document_id = NEW.id))
BEGIN
    INSERT INTO document_touches (id, related_doc_id, storno_of, was_id, was_related_doc_id, was_storno_of)
        VALUES (NEW.id, NEW.related_doc_id, NEW.storno_of, OLD.id, OLD.related_doc_id, OLD.storno_of);
END;
