#include "LedgerFixture.h"

#include "data/Database.h"
#include "data/Document.h"
#include "data/DocumentRepository.h"
#include "services/common/Access.h"
#include "services/documents/DocumentService.h"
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
    // @ the number of the settled document in the text
    static const QRegularExpression settles(QStringLiteral(R"(^@\s*(\d+)$)"));

    struct Settlement {
        int lineNo;
        int documentNo;
        qint64 cents;
    };

    struct Pending {
        Document doc;
        bool open = false;
        QList<Settlement> settlements;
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
        // Written while the payment is a draft: posting freezes them.
        for (const Settlement &s : std::as_const(pending.settlements)) {
            if (s.documentNo < 1 || s.documentNo > ids.size())
                qFatal("ledger fixture: document %d settles document %d, which is not above it", int(ids.size() + 1),
                       s.documentNo);
            db.exec(QStringLiteral("INSERT INTO settlements (payment_doc_id, line_no, invoice_doc_id, amount_cents) "
                                   "VALUES (?, ?, ?, ?)"),
                    {id, s.lineNo, ids.at(s.documentNo - 1), s.cents});
        }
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
    QSet<QString> ensured;
    const auto entry = [&](const QString &debit, const QString &credit, const QString &amount, const QString &line) {
        const std::optional<Money> money = Money::parse(amount);
        if (!money || money->cents == 0)
            broken(lineNo, line, "amount");
        // Each account once per load: the insert that ensures it compiles
        // the account's triggers every time.
        for (const QString &code : {debit, credit}) {
            if (!ensured.contains(code)) {
                ensureAccount(db, code);
                ensured.insert(code);
            }
        }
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
        if (line.startsWith(QLatin1Char(':')) || line.startsWith(QLatin1Char('~'))
            || line.startsWith(QLatin1Char('@'))) {
            if (!pending.open)
                broken(lineNo, line, "continuation without a document");
            const QString rest = line.mid(1).trimmed();
            if (line.startsWith(QLatin1Char(':'))) {
                pending.doc.basis = rest;
            } else if (line.startsWith(QLatin1Char('~'))) {
                pending.doc.lines.last().note = rest;
            } else {
                const QRegularExpressionMatch m = settles.match(line);
                if (!m.hasMatch())
                    broken(lineNo, line, "does not read as: @ number of the settled document");
                const EntryLine &paid = pending.doc.lines.last();
                pending.settlements.append({int(pending.doc.lines.size()), m.captured(1).toInt(), paid.amount.cents});
            }
            continue;
        }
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

void loadStatementYear(const Database &db)
{
    for (const char *code : {"101", "122", "204", "241", "401", "411", "501", "503"})
        ensureAccount(db, QString::fromLatin1(code));
    db.exec(QStringLiteral("INSERT INTO opening_balances (account_code, fiscal_year, partner_id, amount_cents) VALUES "
                           "('503', 2026, NULL, 2500000), ('501', 2026, NULL, 200000), ('101', 2026, NULL, -3000000), "
                           "('122', 2026, NULL, -800000), ('204', 2026, NULL, 1000000), ('241', 2026, NULL, -200000), "
                           "('411', 2026, ?, 500000), ('411', 2026, ?, 100000), ('401', 2026, ?, -300000)"),
            {partnerId(db, QStringLiteral("Клиент Едно")), partnerId(db, QStringLiteral("Клиент Три")),
             partnerId(db, QStringLiteral("Стар доставчик"))});
    const QList<qint64> ids = loadLedger(db, QStringLiteral(
        "2026-01-15 МО 503/411 5000,00 Клиент Едно\n"
        "2026-01-20 МО 401/503 3000,00 Стар доставчик\n"
        "2026-02-10 МО 411/703 10000,00 Клиент Едно\n"
        "+ 411/4532 2000,00\n"
        "2026-03-20 МО 503/411 12000,00 Клиент Едно\n"
        "2026-03-25 МО 4532/503 2000,00\n"
        "2026-04-01 МО 503/151 20000,00 Банка АД\n"
        // 7: the computer, paid by document 8
        "2026-05-05 МО 204/401 8000,00 Техника ООД\n"
        "+ 4531/401 1600,00\n"
        "2026-05-20 МО 401/503 9600,00 Техника ООД\n"
        "@ 7\n"
        "2026-06-01 МО 504/503 1000,00\n"
        "2026-06-10 МО 602/401 900,00 Чуждестранен доставчик\n"
        "2026-06-15 МО 401/504 900,00 Чуждестранен доставчик\n"
        "2026-07-01 МО 602/401 2000,00 Услуги ООД\n"
        "+ 4531/401 400,00\n"
        "2026-07-25 МО 4511/503 100,00\n"
        "2026-07-31 МО 604/421 3000,00\n"
        "+ 421/454 300,00\n"
        "+ 605/461 570,00\n"
        "2026-08-05 МО 421/503 2700,00\n"
        "+ 454/503 300,00\n"
        "+ 461/503 570,00\n"
        "2026-09-01 МО 122/111 800,00\n"
        // 17: the dividend through the withholding
        "2026-09-10 МО 122/425 5000,00\n"
        ": Дивидент с данък при източника 5 %: за 2025 г.\n"
        "+ 425/454 250,00\n"
        "~ Удържан данък при източника\n"
        "2026-09-20 МО 425/503 4750,00\n"
        "+ 454/503 250,00\n"
        "2026-10-01 МО 151/503 5000,00 Банка АД\n"
        "+ 621/503 300,00\n"
        "2026-10-25 МО 4511/503 100,00\n"
        "2026-12-01 МО 411/703 3000,00 Клиент Две\n"
        "+ 411/4532 600,00\n"
        "2026-12-31 МО 603/241 1500,00\n"
        "2026-12-31 МО 504/624 5,00\n"
        "2026-12-31 МО 691/4511 473,50\n"
        ": Корпоративен данък за 2026 г.: 10 % върху данъчна печалба\n"
        "~ Начислен корпоративен данък\n"));
    db.exec(QStringLiteral("INSERT INTO withholding (pay_date, kind, description, gross_cents, rate_micros, tax_cents, "
                           "document_id) VALUES ('2026-09-10', 'dividend', 'за 2025 г.', 500000, 5000000, 25000, ?)"),
            {ids.at(16)});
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

qint64 payReceivable(const Database &db, const QString &key, const QDate &date, Money amount, qint64 partnerId)
{
    DocumentInput pay;
    pay.typeCode = QStringLiteral("БИ");
    pay.date = date;
    pay.partnerId = partnerId;
    pay.basis = QStringLiteral("Плащане");
    pay.settlements = {SettlementInput{1, key, amount, Money{}}};
    EntryLine line;
    line.debit = QStringLiteral("503");
    line.credit = QStringLiteral("411");
    line.amount = amount;
    line.partnerId = partnerId;
    const IdResult paid = DocumentService(db, access::System, PostingAccounts::standard()).saveLines(pay, {line}, true);
    if (!paid.ok())
        qFatal("payment of %s: %s", qPrintable(key), qPrintable(paid.error));
    return paid.id;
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
