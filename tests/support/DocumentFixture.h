#pragma once

// The company the document service tests start from: in memory, with the
// small posting chart of LedgerFixture.h, and the document service with the
// usual receivable, payable and VAT accounts.
#include "LedgerFixture.h"

#include "data/Database.h"
#include "data/Document.h"
#include "services/documents/DocumentService.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <memory>

namespace tolmo::test {

// The days the document scenarios happen on.
inline const QDate march5(2026, 3, 5);
inline const QDate march15(2026, 3, 15);

// "debit/credit cents" per entry line.
inline QStringList describe(const QList<EntryLine> &lines)
{
    QStringList out;
    for (const EntryLine &l : lines)
        out << QStringLiteral("%1/%2 %3").arg(l.debit, l.credit).arg(l.amount.cents);
    return out;
}

// An entry line of two accounts and an amount in cents.
inline EntryLine entryLine(const QString &debit, const QString &credit, qint64 cents, const QString &note = QString())
{
    EntryLine line;
    line.debit = debit;
    line.credit = credit;
    line.amount = Money{cents};
    line.note = note;
    return line;
}

// An item line; quantity and price in millionths.
inline DocLine itemLine(const QString &description, qint64 quantityMicros, qint64 priceMicros, qint64 itemId = 0)
{
    DocLine line;
    line.description = description;
    line.quantity = Decimal{quantityMicros};
    line.price = Decimal{priceMicros};
    line.itemId = itemId;
    return line;
}

// A posted invoice of a service (703) of `netEuros` and its 20 % VAT to a
// Bulgarian customer registered for VAT, due a month later: its item's key.
inline QString serviceInvoice(const Database &db, const QString &user, const QDate &date, qint64 netEuros)
{
    DocumentInput in;
    in.typeCode = QStringLiteral("ФА");
    in.date = date;
    in.partnerId = partnerId(db, QStringLiteral("Длъжник ООД"), QStringLiteral("BG"), QStringLiteral("BG123456789"));
    in.dueDate = date.addMonths(1);
    in.docLines = {itemLine(QStringLiteral("Услуга"), Decimal::scale, netEuros * Decimal::scale)};
    in.docLines.first().accountCode = QStringLiteral("703");
    const IdResult sale = DocumentService(db, user, PostingAccounts::standard()).save(in, true);
    if (!sale.ok())
        qFatal("invoice: %s", qPrintable(sale.error));
    return QStringLiteral("doc:%1").arg(sale.id);
}

class DocumentCompany {
public:
    DocumentCompany()
        : db(Database::openInMemory())
    {
        seedChart(*db);
    }

    DocumentService service(const QString &user = QStringLiteral("Иван")) const
    {
        return DocumentService(*db, user, PostingAccounts::standard());
    }

    // The Bulgarian customer registered for VAT that sales go to.
    qint64 vatClient() const
    {
        return partnerId(*db, QStringLiteral("Клиент ООД"), QStringLiteral("BG"), QStringLiteral("BG123456789"));
    }

    qint64 count(const QString &table) const
    {
        return db->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toLongLong();
    }

    std::unique_ptr<Database> db;
};

} // namespace tolmo::test
