#include "services/vat/CashVatService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/ledger/ChartService.h"

#include <QSqlQuery>
#include <QVariant>

#include <utility>

namespace tolmo {

bool CashVatRegime::covers(const QDate &date) const
{
    return from.isValid() && date.isValid() && from <= date && (!until.isValid() || date <= until);
}

CashVatService::CashVatService(const Database &database, QString userName)
    : db(database)
    , user(std::move(userName))
{
}

CashVatRegime CashVatService::regime() const
{
    CashVatRegime r;
    r.from = fromIsoDate(settingText(db, QStringLiteral("vat.cash_from")));
    r.until = fromIsoDate(settingText(db, QStringLiteral("vat.cash_until")));
    r.deferredOutput = settingText(db, QStringLiteral("vat.deferred_output"));
    if (r.deferredOutput.isEmpty())
        r.deferredOutput = QStringLiteral("4539");
    r.deferredInput = settingText(db, QStringLiteral("vat.deferred_input"));
    if (r.deferredInput.isEmpty())
        r.deferredInput = QStringLiteral("4538");
    return r;
}

IdResult CashVatService::setRegime(const QDate &from, const QDate &until, const QString &deferredOutput,
                                   const QString &deferredInput) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (from.isValid()) {
            if (from.day() != 1)
                return IdResult::failure(
                    QStringLiteral("Режимът се прилага от първия ден на месец (ЗДДС, чл. 151б, ал. 1)."));
            if (until.isValid() && until < from)
                return IdResult::failure(QStringLiteral("Краят на режима е след началото му."));
        }
        if (deferredOutput.isEmpty() || deferredInput.isEmpty() || deferredOutput == deferredInput)
            return IdResult::failure(QStringLiteral("Въведете две различни сметки за данъка, който чака плащане."));
        Transaction tx(db);
        const auto store = [this](const char *key, const QString &value) {
            db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET "
                                   "value = excluded.value"),
                    {QString::fromLatin1(key), value.isNull() ? QStringLiteral("") : value});
        };
        store("vat.cash_from", from.isValid() ? isoDate(from) : QString());
        store("vat.cash_until", until.isValid() ? isoDate(until) : QString());
        store("vat.deferred_output", deferredOutput);
        store("vat.deferred_input", deferredInput);
        writeAudit(db, user,
                   from.isValid() ? QStringLiteral("Касова отчетност на ДДС от %1").arg(from.toString(QStringLiteral("dd.MM.yyyy")))
                                  : QStringLiteral("Касовата отчетност на ДДС е изключена"),
                   QStringLiteral("settings"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QList<CashVatPayment> CashVatService::payments(qint64 invoiceId) const
{
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT p.id, p.doc_date, p.type_code || ' ' || COALESCE(p.number, ''), SUM(s.amount_cents), "
                       "EXISTS (SELECT 1 FROM cash_vat_protocols c JOIN documents x ON x.id = c.document_id "
                       "WHERE c.invoice_doc_id = s.invoice_doc_id AND c.payment_doc_id = p.id "
                       "AND (x.status = 'draft' OR NOT EXISTS (SELECT 1 FROM documents y WHERE y.storno_of = x.id))) "
                       "FROM settlements s JOIN documents p ON p.id = s.payment_doc_id WHERE s.invoice_doc_id = ? "
                       "AND p.status = 'posted' AND NOT EXISTS (SELECT 1 FROM documents y WHERE y.storno_of = p.id) "
                       "GROUP BY p.id ORDER BY p.doc_date, p.id"),
        {invoiceId});
    QList<CashVatPayment> list;
    while (q.next()) {
        CashVatPayment p;
        p.documentId = q.value(0).toLongLong();
        p.date = fromIsoDate(q.value(1).toString());
        p.reference = q.value(2).toString();
        p.amount = Money{q.value(3).toLongLong()};
        p.hasProtocol = q.value(4).toBool();
        list.append(p);
    }
    return list;
}

QList<CashVatItem> CashVatService::items(bool openOnly) const
{
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT d.id, d.kind, d.type_code, COALESCE(d.number, ''), d.doc_date, COALESCE(p.name, ''), "
                       "COALESCE(d.vat_base_cents, 0), COALESCE(d.vat_amount_cents, 0) FROM documents d LEFT JOIN "
                       "partners p ON p.id = d.partner_id WHERE d.cash_vat = 1 AND d.status = 'posted' AND "
                       "d.storno_of IS NULL AND NOT EXISTS (SELECT 1 FROM documents x WHERE x.storno_of = d.id) "
                       "ORDER BY d.doc_date, d.id"));
    QList<CashVatItem> list;
    while (q.next()) {
        CashVatItem item;
        item.documentId = q.value(0).toLongLong();
        item.sale = q.value(1).toString() == QLatin1String("sell");
        item.reference = q.value(2).toString() + QLatin1Char(' ') + q.value(3).toString();
        item.date = fromIsoDate(q.value(4).toString());
        item.partnerName = q.value(5).toString();
        item.base = Money{q.value(6).toLongLong()};
        item.vat = Money{q.value(7).toLongLong()};
        list.append(item);
    }
    QList<CashVatItem> result;
    for (CashVatItem &item : list) {
        for (const CashVatPayment &p : payments(item.documentId))
            item.paid += p.amount;
        item.protocolled = Money{db.scalar(QStringLiteral("SELECT COALESCE(SUM(c.vat_cents), 0) FROM cash_vat_protocols "
                                                          "c JOIN documents x ON x.id = c.document_id WHERE "
                                                          "c.invoice_doc_id = ? AND x.status = 'posted' AND NOT EXISTS "
                                                          "(SELECT 1 FROM documents y WHERE y.storno_of = x.id)"),
                                           {item.documentId})
                                     .toLongLong()};
        if (!openOnly || item.vat != item.protocolled)
            result.append(item);
    }
    return result;
}

bool CashVatService::chargedAtExit(const CashVatItem &invoice, const CashVatRegime &regime)
{
    // Leaving the regime ends the wait on payment for the supplies made under
    // it (ЗДДС, глава седемнадесета „а“): the tax of our own sales still
    // unpaid is charged on the last day. A purchase keeps its wait, since the
    // regime may be its supplier's.
    return invoice.sale && regime.until.isValid() && invoice.date.isValid() && invoice.date <= regime.until;
}

bool CashVatService::hasExitProtocol(qint64 invoiceId) const
{
    return db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM cash_vat_protocols c JOIN documents x ON x.id = "
                                    "c.document_id WHERE c.invoice_doc_id = ? AND c.payment_doc_id IS NULL AND "
                                    "(x.status = 'draft' OR NOT EXISTS (SELECT 1 FROM documents y WHERE y.storno_of = "
                                    "x.id)))"),
                     {invoiceId})
        .toBool();
}

int CashVatService::pending(int year, int month) const
{
    const QDate first(year, month, 1);
    if (!first.isValid())
        return 0;
    const QDate end = first.addMonths(1).addDays(-1);
    const CashVatRegime r = regime();
    int count = 0;
    for (const CashVatItem &item : items(true)) {
        const bool atExit = chargedAtExit(item, r);
        Money paidInRegime;
        for (const CashVatPayment &p : payments(item.documentId)) {
            if (atExit && p.date > r.until)
                break;
            paidInRegime += p.amount;
            if (!p.hasProtocol && p.date <= end)
                ++count;
        }
        if (atExit && r.until <= end && paidInRegime < item.base + item.vat && !hasExitProtocol(item.documentId))
            ++count;
    }
    return count;
}

IdResult CashVatService::ensureAccounts() const
{
    const CashVatRegime r = regime();
    struct Wanted {
        QString code;
        QString name;
        QString kind;
    };
    const Wanted wanted[] = {
        {r.deferredOutput, QStringLiteral("ДДС по продажби при касова отчетност"), QStringLiteral("passive")},
        {r.deferredInput, QStringLiteral("ДДС по покупки при касова отчетност"), QStringLiteral("active")},
    };
    const ChartService chart(db, access::System);
    for (const Wanted &w : wanted) {
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = ?)"), {w.code}).toBool())
            continue;
        AccountInput input;
        input.code = w.code;
        input.name = w.name;
        input.kind = w.kind;
        const IdResult result = chart.save(input, true);
        if (!result.ok())
            return result;
    }
    return IdResult::success();
}

} // namespace tolmo
