#pragma once

#include <QString>

#include <optional>

namespace tolmo {

// How a document is posted and which rights guard it. The numeric values
// are fixed: sell, buy and vop (0 to 2) are the invoice kinds.
enum class DocKind : int {
    sell = 0,    // sales invoices, credit and debit notes
    buy = 1,     // purchase invoices
    vop = 2,     // protocols under art. 117 of the VAT act
    bank = 3,    // bank statements
    cash = 4,    // cash receipt and payment vouchers
    order = 5,   // memorial orders and every other general document
    payroll = 6, // payroll sheets
    stock = 7,   // stock receipts
};

// The text key held by the `kind` columns ("sell", "buy", ...); empty for a
// value outside the enumeration.
QString docKindKey(DocKind kind);
// The kind whose key equals the text exactly (case-sensitive). "storno" is
// the key of the storno type but not a kind, so it gives nothing too.
std::optional<DocKind> docKindFromKey(const QString &key);
bool isInvoiceKind(DocKind kind);

// The short title printed for a document type code ("Фактура" for ФА and
// ФП); a code without a title is returned unchanged.
QString documentTitle(const QString &typeCode);

} // namespace tolmo
