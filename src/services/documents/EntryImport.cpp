#include "services/documents/EntryImport.h"
#include "services/common/ImportText.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/Document.h"
#include "data/DocumentRepository.h"
#include "data/Money.h"
#include "services/common/Access.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/PeriodService.h"
#include "services/common/CountText.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlQuery>

#include <stdexcept>

namespace tolmo {

namespace {

const QString defaultType = QStringLiteral("МО");
const QString defaultBasis = QStringLiteral("Импортирана операция");

// "d.M.yyyy" or ISO "yyyy-MM-dd"; only ASCII digits, so that QDate's
// lenient parsing cannot turn a stray sign or a short year into a date.
QDate parseDate(const QString &text)
{
    static const QRegularExpression bulgarian(QStringLiteral("^([0-9]{1,2})\\.([0-9]{1,2})\\.([0-9]{4})$"));
    static const QRegularExpression iso(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})$"));
    QRegularExpressionMatch m = bulgarian.match(text);
    if (m.hasMatch())
        return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    m = iso.match(text);
    if (m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    return QDate();
}

struct Collected {
    int firstRow = 0;
    QString key;
    DocumentInput input;
    QList<EntryLine> lines;
};

} // namespace

EntryImport::EntryImport(const Database &database, QString userName)
    : db(database)
    , user(std::move(userName))
{
}

EntryImportResult EntryImport::importCsv(const QString &text, bool amountsInLeva) const
{
    const auto failure = [](const QString &message) {
        EntryImportResult r;
        r.error = message;
        return r;
    };
    const auto rowFailure = [&failure](int row, const QString &message) {
        return failure(QStringLiteral("Ред %1: %2").arg(QString::number(row), message));
    };

    try {
        const QString refusal = access::denied(db, user, QStringLiteral("ops.enter"));
        if (!refusal.isEmpty())
            return failure(refusal);

        // The exact name and the EIK as given first, then the name in any
        // letter case: two partners whose names differ only in case are still
        // told apart by their exact spelling. A key that two partners share
        // is marked -1: taking either of them could book on the wrong one.
        QHash<QString, qint64> exactKeys;
        QHash<QString, qint64> foldedKeys;
        const auto addKey = [](QHash<QString, qint64> &keys, const QString &key, qint64 id) {
            const auto it = keys.constFind(key);
            keys.insert(key, it != keys.constEnd() && *it != id ? -1 : id);
        };
        {
            QSqlQuery q = db.exec(QStringLiteral("SELECT id, name, COALESCE(eik, '') FROM partners"));
            while (q.next()) {
                const qint64 id = q.value(0).toLongLong();
                const QString name = q.value(1).toString();
                addKey(exactKeys, name, id);
                addKey(foldedKeys, name.toLower(), id);
                const QString eik = q.value(2).toString();
                if (!eik.isEmpty())
                    addKey(exactKeys, eik, id);
            }
        }

        const DocumentRepository repository(db);
        const PeriodService periods(db, user);
        QHash<QString, bool> typeAllowed;
        const auto typeImportable = [&](const QString &code) {
            auto it = typeAllowed.constFind(code);
            if (it != typeAllowed.constEnd())
                return it.value();
            // A storno needs the document it cancels and a closing entry is
            // made by the year-end run; neither can come from a table.
            const std::optional<DocType> type = repository.docType(code);
            const bool ok = type && type->numbering == QLatin1String("auto") && code != QStringLiteral("СТ")
                            && code != QStringLiteral("ПС");
            typeAllowed.insert(code, ok);
            return ok;
        };
        // Nothing is written while the rows are read, so an answer of the
        // file holds for every row that asks the same again.
        QHash<QString, bool> accountAnswers;
        const auto accountUsable = [&](const QString &code) {
            auto it = accountAnswers.constFind(code);
            if (it == accountAnswers.constEnd())
                it = accountAnswers.insert(
                    code, db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = ? AND "
                                                   "kind <> 'group' AND active = 1)"),
                                    {code})
                              .toBool());
            return it.value();
        };
        QHash<int, bool> monthClosed;
        const auto periodClosed = [&](const QDate &date) {
            const int month = date.year() * 12 + date.month();
            auto it = monthClosed.constFind(month);
            if (it == monthClosed.constEnd())
                it = monthClosed.insert(month, periods.isClosed(date));
            return it.value();
        };

        QList<Collected> documents;
        // Quoted as spreadsheets quote: a note "Наем; декември" or one of
        // two lines is one field.
        const QList<importtext::DelimitedRecord> rows = importtext::delimitedRecords(text);
        for (const importtext::DelimitedRecord &record : rows) {
            const int rowNo = record.line;
            const QStringList &fields = record.fields;

            // Header rows only before the first document: later a line of
            // text is a mistake to be shown, not skipped.
            if (documents.isEmpty() && !fields.at(0).isEmpty() && !importtext::startsWithDigit(fields.at(0)))
                continue;

            if (fields.size() < 7)
                return rowFailure(rowNo, QStringLiteral("очакват се поне 7 полета: дата;вид;номер;основание;дебит;"
                                                        "кредит;сума."));
            const QDate date = parseDate(fields.at(0));
            if (!date.isValid())
                return rowFailure(rowNo, QStringLiteral("невалидна дата „%1“ (дд.мм.гггг).").arg(fields.at(0)));
            if (periodClosed(date))
                return rowFailure(rowNo, QStringLiteral("периодът %1 е приключен.")
                                             .arg(date.toString(QStringLiteral("MM.yyyy"))));
            QString type = fields.at(1).toUpper();
            if (type.isEmpty())
                type = defaultType;
            if (!typeImportable(type))
                return rowFailure(rowNo, QStringLiteral("вид „%1“ не се импортира; използвайте МО, БИ, ПКО, РКО или "
                                                        "друг с автоматична номерация.")
                                             .arg(type));
            const QString &debit = fields.at(4);
            const QString &credit = fields.at(5);
            if (!accountUsable(debit) || !accountUsable(credit))
                return rowFailure(rowNo,
                                  QStringLiteral("няма активна аналитична сметка %1 или %2.").arg(debit, credit));
            if (debit == credit)
                return rowFailure(rowNo, QStringLiteral("дебит и кредит са една и съща сметка."));
            const std::optional<Money> parsed = Money::parse(fields.at(6));
            if (!parsed || parsed->cents <= 0)
                return rowFailure(rowNo, QStringLiteral("невалидна сума „%1“.").arg(fields.at(6)));
            Money amount = *parsed;
            if (amountsInLeva) {
                amount = eurFromBgn(amount);
                // A positive amount in leva never vanishes into a line of 0.
                if (amount.cents < 1)
                    amount.cents = 1;
            }
            qint64 partnerId = 0;
            if (fields.size() >= 8 && !fields.at(7).isEmpty()) {
                const QString &name = fields.at(7);
                partnerId = exactKeys.value(name, 0);
                if (partnerId == 0)
                    partnerId = foldedKeys.value(name.toLower(), 0);
                if (partnerId == 0)
                    return rowFailure(rowNo, QStringLiteral("няма контрагент „%1“ (име или ЕИК).").arg(name));
                if (partnerId < 0)
                    return rowFailure(rowNo, QStringLiteral("„%1“ отговаря на повече от един контрагент; посочете ЕИК "
                                                            "или точното наименование.")
                                                 .arg(name));
            }

            EntryLine line;
            line.debit = debit;
            line.credit = credit;
            line.amount = amount;
            line.note = fields.size() >= 9 ? fields.at(8) : QString();
            line.partnerId = partnerId;

            const QString key = QStringList{isoDate(date), type, fields.at(2), fields.at(3)}.join(QLatin1Char('|'));
            if (documents.isEmpty() || documents.last().key != key) {
                Collected doc;
                doc.firstRow = rowNo;
                doc.key = key;
                doc.input.typeCode = type;
                doc.input.date = date;
                doc.input.partnerLabel = QStringLiteral("Импорт");
                // The source's number goes only into the basis: the draft
                // takes the company's own number when it is posted.
                doc.input.basis = fields.at(3).isEmpty() ? defaultBasis : fields.at(3);
                if (!fields.at(2).isEmpty())
                    doc.input.basis += QStringLiteral(" (№ %1)").arg(fields.at(2));
                documents.append(doc);
            }
            documents.last().lines.append(line);
        }
        if (documents.isEmpty())
            return failure(QStringLiteral("Файлът няма редове със статии."));

        EntryImportResult result;
        Transaction tx(db);
        DocumentService service(db, user, PostingAccounts::standard());
        service.rightsModule = QStringLiteral("ops");
        for (const Collected &doc : documents) {
            const IdResult saved = service.saveLines(doc.input, doc.lines, false);
            if (!saved.ok())
                return rowFailure(doc.firstRow, saved.error); // the transaction rolls back
            result.documentIds.append(saved.id);
            result.entries += int(doc.lines.size());
        }
        result.documents = int(documents.size());
        writeAudit(db, user,
                   QStringLiteral("Импортирани %1 (%2) като чернови%3")
                       .arg(countText(result.documents, QStringLiteral("документ"), QStringLiteral("документа")),
                            countText(result.entries, QStringLiteral("статия"), QStringLiteral("статии")),
                            amountsInLeva ? QStringLiteral(", суми от лева по 1,95583") : QString()),
                   QStringLiteral("document"));
        tx.commit();
        return result;
    } catch (const DbError &e) {
        return failure(e.message);
    } catch (const std::overflow_error &) {
        return failure(valueTooLarge());
    }
}

} // namespace tolmo
