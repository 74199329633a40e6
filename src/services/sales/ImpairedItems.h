#pragma once

#include <QString>

namespace tolmo {

// The settlements of impaired receivables, as rows (payment_id,
// impairment_id): the payment or write-off that settled an item and the
// document that impaired that item. An impairment names its item by key
// ("doc:<invoice>" or "item:<open item>"), and a settlement names it by
// the invoice, else by the open item. The rows are found from the few
// impairments through the settlements' indexes, so a reader that needs
// them never steps through every settlement or every document of a year.
inline QString impairedSettlementsSql()
{
    return QStringLiteral(
        "SELECT s.payment_doc_id AS payment_id, i.document_id AS impairment_id FROM impairments i"
        " CROSS JOIN settlements s ON s.invoice_doc_id = CAST(substr(i.item_key, 5) AS INTEGER)"
        " WHERE i.item_key GLOB 'doc:*' AND i.item_key = 'doc:' || s.invoice_doc_id"
        " UNION ALL SELECT s.payment_doc_id, i.document_id FROM impairments i"
        " CROSS JOIN settlements s ON s.open_item_id = CAST(substr(i.item_key, 6) AS INTEGER)"
        " WHERE i.item_key GLOB 'item:*' AND s.invoice_doc_id IS NULL AND i.item_key = 'item:' || s.open_item_id");
}

} // namespace tolmo
