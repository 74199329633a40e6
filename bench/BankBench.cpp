#include "BankBench.h"

#include "data/Database.h"
#include "services/bank/BankService.h"
#include "services/company/CompanyService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

namespace tolmo::bench {

namespace {

const QString chief = QStringLiteral("Главна");
constexpr int openItems = 30000;
constexpr int movements = 5000;
constexpr int bankPartners = 3000;

// A Bulgarian IBAN with its check digits for the account number n.
QString ibanOf(int n)
{
    const QString bban = QStringLiteral("UBBS8002%1").arg(n, 10, 10, QLatin1Char('0'));
    QString digits;
    for (const QChar c : bban + QStringLiteral("BG00"))
        digits += c.isDigit() ? QString(c) : QString::number(c.unicode() - 'A' + 10);
    int remainder = 0;
    for (const QChar c : std::as_const(digits))
        remainder = (remainder * 10 + c.digitValue()) % 97;
    return QStringLiteral("BG%1%2").arg(98 - remainder, 2, 10, QLatin1Char('0')).arg(bban);
}

} // namespace

std::vector<Figure> bankFigures(const QString &folder)
{
    const QString name = QStringLiteral("statement import: 5 000 movements, 30 000 open items");
    const QString path = QDir(folder).filePath(QStringLiteral("bank.bmk"));
    QFile::remove(path);
    auto db = Database::open(path);
    CompanyInfo info;
    info.name = QStringLiteral("Банка ООД");
    info.eik = QStringLiteral("123456786");
    info.iban = QStringLiteral("BG80BNBG96611020345678");
    const IdResult created = CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2026, chief);
    if (!created.ok())
        return {{name, 0, QStringLiteral("s"), QStringLiteral("COMPANY NOT CREATED: %1").arg(created.error)}};
    {
        // Half sales, half purchases, spread over the partners, numbered
        // with the leading zeros of the main series.
        Transaction tx(*db);
        for (int p = 1; p <= bankPartners; ++p)
            db->exec(QStringLiteral("INSERT INTO partners (name, iban) VALUES (?, ?)"),
                     {QStringLiteral("Контрагент %1 ООД").arg(p), ibanOf(p)});
        const qint64 firstPartner = db->scalar(QStringLiteral("SELECT MIN(id) FROM partners WHERE name LIKE 'Контрагент %'")).toLongLong();
        for (int i = 0; i < openItems; ++i) {
            const bool sale = i % 2 == 0;
            db->exec(QStringLiteral("INSERT INTO documents (type_code, kind, doc_date, partner_id, vat_base_cents, vat_amount_cents, "
                                    "status, number) VALUES (?, ?, ?, ?, ?, ?, 'posted', ?)"),
                     {sale ? QStringLiteral("ФА") : QStringLiteral("ФП"), sale ? QStringLiteral("sell") : QStringLiteral("buy"),
                      isoDate(QDate(2026, 1, 1).addDays(i % 28)), firstPartner + i % bankPartners, 10000 + i, 2000,
                      QStringLiteral("%1").arg(i + 1, 10, 10, QLatin1Char('0'))});
        }
        tx.commit();
    }
    QString csv = QStringLiteral("Дата;Сума;Контрагент;Сметка на контрагента;Основание\n");
    for (int m = 0; m < movements; ++m) {
        const int item = (m * 6) % openItems; // every third movement names an invoice of its partner
        const bool sale = item % 2 == 0;
        const int partner = 1 + item % bankPartners;
        csv += QStringLiteral("%1;%2%3,00;Контрагент %4 ООД;%5;%6\n")
                   .arg(QDate(2026, 2, 1).addDays(m % 20).toString(QStringLiteral("dd.MM.yyyy")))
                   .arg(sale ? QString() : QStringLiteral("-"))
                   .arg(50 + m % 70)
                   .arg(partner)
                   .arg(m % 3 == 2 ? QString() : ibanOf(partner))
                   .arg(m % 3 == 0 ? QStringLiteral("плащане по ф-ра %1").arg(item + 1) : QStringLiteral("превод %1").arg(m));
    }
    QElapsedTimer timer;
    timer.start();
    const IdResult imported = BankService(*db, chief).importStatement(csv.toUtf8(), QStringLiteral("bench.csv"), 0);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const QString outcome =
        imported.ok()
            ? QStringLiteral("%1 entry lines, %2 settled")
                  .arg(db->scalar(QStringLiteral("SELECT COUNT(*) FROM entries e JOIN documents d ON d.id = e.document_id "
                                                 "WHERE d.type_code = 'БИ'")).toLongLong())
                  .arg(db->scalar(QStringLiteral("SELECT COUNT(*) FROM settlements")).toLongLong())
            : QStringLiteral("IMPORT FAILED: %1").arg(imported.error);
    return {{name, seconds, QStringLiteral("s"), QStringLiteral("goal: under 3 s; one run; %1").arg(outcome)}};
}

} // namespace tolmo::bench
