#include "services/documents/CorrectionService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/Document.h"
#include "services/common/Access.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/PeriodService.h"

#include <QSqlQuery>
#include <QVariant>

#include <utility>

namespace tolmo {

namespace {

// The stored month "yyyy-MM" as the lists show it, "MM.yyyy".
QString shownPeriod(const QString &stored)
{
    return stored.mid(5) + QLatin1Char('.') + stored.left(4);
}

} // namespace

bool isFinancialResult(const QString &account)
{
    return account.startsWith(QLatin1String("12"));
}

bool correctsThroughEquity(const QString &debit, const QString &credit)
{
    return isFinancialResult(debit) != isFinancialResult(credit);
}

CorrectionService::CorrectionService(const Database &database, QString userName)
    : db(database)
    , user(std::move(userName))
{
}

IdResult CorrectionService::create(const CorrectionInput &input) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("ops.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (!input.date.isValid())
            return IdResult::failure(QStringLiteral("Датата е във вид дд.мм.гггг."));
        // The month is stored as four digits of the year: years outside them
        // cannot be kept and are no month of the company's books anyway.
        const QDate corrected(input.year, input.month, 1);
        if (!corrected.isValid() || input.year < 1 || input.year > 9999)
            return IdResult::failure(QStringLiteral("Периодът на грешката е във вид мм.гггг."));
        // An error of the document's own month is reversed by a storno.
        if (corrected >= QDate(input.date.year(), input.date.month(), 1))
            return IdResult::failure(QStringLiteral("Корекцията е за период преди месеца на документа. Грешка от "
                                                    "текущия период се поправя със сторно."));
        const QString reason = input.reason.trimmed();
        if (reason.isEmpty())
            return IdResult::failure(QStringLiteral("Опишете грешката, която се коригира."));
        if (input.amount.cents <= 0)
            return IdResult::failure(QStringLiteral("Въведете положителна сума. Грешна статия се обръща, като се "
                                                    "разменят дебитът и кредитът."));

        const QString result = input.resultAccount.trimmed();
        if (!result.isEmpty()) {
            if (!correctsThroughEquity(input.debit, input.credit))
                return IdResult::failure(QStringLiteral("Сметка на прихода или разхода се посочва при корекция през "
                                                        "собствения капитал: едната сметка е от група 12 "
                                                        "„Финансови резултати“."));
            const bool resultSide = result.startsWith(QLatin1Char('6')) || result.startsWith(QLatin1Char('7'));
            if (!resultSide
                || !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = ? AND kind <> "
                                             "'group' AND active = 1)"),
                              {result})
                        .toBool())
                return IdResult::failure(QStringLiteral("Изберете сметка за приходи или разходи (раздел 6 или 7), "
                                                        "към която е грешката."));
            // Only an error of an earlier year goes through the equity, and
            // its year's income statement is restated (СС 8); one of this
            // year is booked on its account of income or expense itself.
            if (input.year >= input.date.year())
                return IdResult::failure(QStringLiteral("Грешка от текущата година се поправя направо по сметката на "
                                                        "прихода или разхода; през собствения капитал се поправят "
                                                        "грешки от минали години."));
        }
        const QString label = periodLabel(input.year, input.month);
        DocumentInput doc;
        doc.typeCode = QStringLiteral("МО");
        doc.date = input.date;
        doc.partnerId = input.partnerId;
        doc.partnerLabel = QStringLiteral("Корекция");
        doc.basis = QStringLiteral("Корекция за м. %1: %2").arg(label, reason);

        EntryLine line;
        line.debit = input.debit;
        line.credit = input.credit;
        line.amount = input.amount;
        line.note = reason;
        line.partnerId = input.partnerId;

        Transaction tx(db);
        DocumentService documents(db, user, PostingAccounts::standard());
        documents.rightsModule = QStringLiteral("ops");
        const IdResult saved = documents.saveLines(doc, {line}, false);
        if (!saved.ok())
            return saved;
        const QString stored = QStringLiteral("%1-%2")
                                   .arg(input.year, 4, 10, QLatin1Char('0'))
                                   .arg(input.month, 2, 10, QLatin1Char('0'));
        db.exec(QStringLiteral("INSERT INTO corrections (document_id, period, reason, result_account) VALUES (?, ?, ?, ?)"),
                {saved.id, stored, reason, result.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(result)});
        writeAudit(db, user, QStringLiteral("Корекция за период %1 като чернова").arg(label),
                   QStringLiteral("document"), saved.id);
        tx.commit();
        return IdResult::success(saved.id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QList<Correction> CorrectionService::corrections(const QDate &from, const QDate &to) const
{
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT d.id, d.type_code, COALESCE(d.number, ''), d.doc_date, c.period, c.reason, d.status, "
                       "(SELECT GROUP_CONCAT(e.debit_code || ' / ' || e.credit_code, ', ') FROM entries e "
                       "WHERE e.document_id = d.id), "
                       "(SELECT COALESCE(SUM(e.amount_cents), 0) FROM entries e WHERE e.document_id = d.id) "
                       "FROM corrections c JOIN documents d ON d.id = c.document_id "
                       "WHERE d.doc_date BETWEEN ? AND ? ORDER BY d.doc_date DESC, d.id DESC"),
        {isoDate(from), isoDate(to)});
    QList<Correction> list;
    while (q.next()) {
        Correction c;
        c.documentId = q.value(0).toLongLong();
        const QString type = q.value(1).toString();
        const QString number = q.value(2).toString();
        c.reference = number.isEmpty() ? type + QStringLiteral(" (чернова)") : type + QLatin1Char(' ') + number;
        c.date = fromIsoDate(q.value(3).toString());
        c.period = shownPeriod(q.value(4).toString());
        c.reason = q.value(5).toString();
        c.posted = q.value(6).toString() == QLatin1String("posted");
        c.accounts = q.value(7).isNull() ? QString() : q.value(7).toString();
        c.amount = Money{q.value(8).toLongLong()};
        list.append(c);
    }
    return list;
}

QString CorrectionService::periodOf(qint64 documentId) const
{
    const QVariant value = db.scalar(QStringLiteral("SELECT period FROM corrections WHERE document_id = ?"),
                                     {documentId});
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

} // namespace tolmo
