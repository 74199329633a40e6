#include "LedgerFixture.h"

#include "data/Database.h"
#include "data/Document.h"
#include "data/DocumentRepository.h"
#include "services/ledger/Ledger.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace tolmo::test {

namespace {

QString kindOfSection(QChar section)
{
    switch (section.unicode()) {
    case '1':
        return QStringLiteral("passive");
    case '4':
        return QStringLiteral("active_passive");
    case '6':
        return QStringLiteral("expense");
    case '7':
        return QStringLiteral("income");
    default:
        return QStringLiteral("active");
    }
}

void addAccount(const Database &db, const QString &code, const QString &kind, const QString &name)
{
    const QString section = code.left(1);
    if (code.size() > 1)
        db.exec(QStringLiteral("INSERT OR IGNORE INTO accounts (code, name, kind) VALUES (?, ?, 'group')"),
                {section, QStringLiteral("Раздел %1").arg(section)});
    db.exec(QStringLiteral("INSERT OR IGNORE INTO accounts (code, parent_code, name, kind) VALUES (?, ?, ?, ?)"),
            {code, code.size() > 1 ? QVariant(section) : QVariant(), name, kind});
}

[[noreturn]] void broken(int lineNo, const QString &line, const char *why)
{
    qFatal("ledger fixture line %d (%s): %s", lineNo, qPrintable(line), why);
}

} // namespace

void seedChart(const Database &db)
{
    struct Row {
        const char *code;
        const char *kind;
        const char *name;
    };
    static const Row rows[] = {
        {"101", "passive", "Основен капитал"},
        {"302", "active", "Материали"},
        {"304", "active", "Стоки"},
        {"401", "passive", "Доставчици"},
        {"411", "active", "Клиенти"},
        {"4531", "active", "Начислен ДДС за покупките"},
        {"4532", "passive", "Начислен ДДС за продажбите"},
        {"501", "active", "Каса в евро"},
        {"503", "active", "Разплащателна сметка в евро"},
        {"601", "expense", "Разходи за материали"},
        {"602", "expense", "Разходи за външни услуги"},
        {"702", "income", "Приходи от продажби на стоки"},
        {"703", "income", "Приходи от продажби на услуги"},
    };
    Transaction tx(db);
    for (const Row &row : rows)
        addAccount(db, QString::fromUtf8(row.code), QString::fromLatin1(row.kind), QString::fromUtf8(row.name));
    tx.commit();
}

void ensureAccount(const Database &db, const QString &code)
{
    addAccount(db, code, kindOfSection(code.at(0)), QStringLiteral("Сметка %1").arg(code));
}

qint64 partnerId(const Database &db, const QString &name, const QString &country, const QString &vatNumber)
{
    const QVariant id = db.scalar(QStringLiteral("SELECT id FROM partners WHERE name = ?"), {name});
    if (id.isValid() && !id.isNull())
        return id.toLongLong();
    const QSqlQuery q = db.exec(QStringLiteral("INSERT INTO partners (name, country, vat_number) VALUES (?, ?, ?)"),
                                {name, country, vatNumber.isEmpty() ? QVariant() : QVariant(vatNumber)});
    return q.lastInsertId().toLongLong();
}

QList<qint64> loadLedger(const Database &db, const QString &text)
{
    // date type debit/credit amount [partner]
    static const QRegularExpression head(
        QStringLiteral(R"(^(\d{4}-\d{2}-\d{2})\s+(\S+)\s+(\d+)/(\d+)\s+(-?[\d\s]+,\d{2})(?:\s+(.+))?$)"));
    // + debit/credit amount
    static const QRegularExpression more(QStringLiteral(R"(^\+\s*(\d+)/(\d+)\s+(-?[\d\s]+,\d{2})$)"));

    struct Pending {
        Document doc;
        bool open = false;
    };
    const DocumentRepository repo(db);
    QList<qint64> ids;
    Pending pending;
    int lineNo = 0;

    Transaction tx(db);
    const auto flush = [&] {
        if (!pending.open)
            return;
        const std::optional<DocType> type = repo.docType(pending.doc.typeCode);
        const qint64 id = repo.insertDraft(pending.doc);
        QString number = QString::number(id);
        std::optional<qint64> seq;
        if (type->numbering == QLatin1String("auto")) {
            seq = repo.takeNextNumber(type->code, 0);
            number = DocumentRepository::formatNumber(*seq, type->padWidth);
        }
        repo.markPosted(id, number, seq, QStringLiteral("fixture"));
        ids.append(id);
        pending = Pending();
    };
    const auto entry = [&](const QString &debit, const QString &credit, const QString &amount, const QString &line) {
        const std::optional<Money> money = Money::parse(amount);
        if (!money || money->cents == 0)
            broken(lineNo, line, "amount");
        ensureAccount(db, debit);
        ensureAccount(db, credit);
        EntryLine e;
        e.debit = debit;
        e.credit = credit;
        e.amount = *money;
        e.note = QStringLiteral("Ред %1 от фикстурата").arg(lineNo);
        pending.doc.lines.append(e);
    };

    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        ++lineNo;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('+'))) {
            const QRegularExpressionMatch m = more.match(line);
            if (!m.hasMatch() || !pending.open)
                broken(lineNo, line, "continuation without a document");
            entry(m.captured(1), m.captured(2), m.captured(3), line);
            continue;
        }
        const QRegularExpressionMatch m = head.match(line);
        if (!m.hasMatch())
            broken(lineNo, line, "does not read as: date type debit/credit amount [partner]");
        flush();
        const QDate date = fromIsoDate(m.captured(1));
        const std::optional<DocType> type = repo.docType(m.captured(2));
        if (!date.isValid() || !type)
            broken(lineNo, line, "date or type");
        pending.open = true;
        pending.doc.typeCode = type->code;
        pending.doc.kind = docKindFromKey(type->kind).value_or(DocKind::order);
        pending.doc.date = date;
        pending.doc.basis = QStringLiteral("Фикстура");
        if (!m.captured(6).isEmpty())
            pending.doc.partnerId = partnerId(db, m.captured(6).trimmed());
        entry(m.captured(3), m.captured(4), m.captured(5), line);
    }
    flush();
    tx.commit();
    return ids;
}

Money postedBalance(const Database &db, const QString &code)
{
    return Money{db.scalar(QStringLiteral("SELECT COALESCE(SUM(CASE WHEN e.debit_code = ? THEN e.amount_cents "
                                          "ELSE 0 END) - SUM(CASE WHEN e.credit_code = ? THEN e.amount_cents "
                                          "ELSE 0 END), 0) FROM entries e JOIN documents d ON d.id = "
                                          "e.document_id WHERE d.status = 'posted'"),
                           {code, code})
                     .toLongLong()};
}

QString trialBalanceProblem(const Database &db)
{
    QList<int> years;
    {
        QSqlQuery q = db.exec(QStringLiteral("SELECT DISTINCT CAST(substr(doc_date, 1, 4) AS INTEGER) FROM documents "
                                             "WHERE status = 'posted' ORDER BY 1"));
        while (q.next())
            years.append(q.value(0).toInt());
    }
    QStringList accounts;
    {
        QSqlQuery q = db.exec(QStringLiteral("SELECT code FROM accounts WHERE kind <> 'group' ORDER BY code"));
        while (q.next())
            accounts.append(q.value(0).toString());
    }
    const Ledger ledger(db);
    QStringList problems;
    for (int year : years) {
        Money debit, credit, opening, closing;
        for (const QString &code : accounts) {
            const Turnover t = ledger.turnover(code, QDate(year, 1, 1), QDate(year, 12, 31));
            debit += t.debit;
            credit += t.credit;
            opening += t.opening;
            closing += t.opening + t.debit - t.credit;
        }
        if (debit != credit)
            problems << QStringLiteral("%1: дебит %2, кредит %3").arg(year).arg(debit.toString(), credit.toString());
        if (opening != closing)
            problems << QStringLiteral("%1: начално салдо %2, крайно %3")
                            .arg(year)
                            .arg(opening.toString(), closing.toString());
    }
    return problems.join(QStringLiteral("; "));
}

qint64 insertDraft(const Database &db, const QDate &date)
{
    Document doc;
    doc.typeCode = QStringLiteral("МО");
    doc.kind = DocKind::order;
    doc.date = date;
    doc.basis = QStringLiteral("Захранване на касата");
    EntryLine line;
    line.debit = QStringLiteral("501");
    line.credit = QStringLiteral("503");
    line.amount = Money{10000};
    doc.lines = {line};
    return DocumentRepository(db).insertDraft(doc);
}

} // namespace tolmo::test
