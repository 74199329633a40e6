// The busy year beside ledger-cli and hledger: writes a company's posted
// documents as a plain-text journal both read, and times the program's own
// trial balance of the same year. bench/compare_ledger.sh runs the three.
//
//   brinmark_bench_ledger export <company.bmk> <journal> [documents lines]
//       builds the synthetic year into <company.bmk> when the file does not
//       exist yet (100 000 documents and 1 000 000 lines unless told), then
//       writes the journal.
//   brinmark_bench_ledger balance <company.bmk> [runs]
//       the trial balance of the company's busiest year, best of [runs] (3).
#include "SyntheticCompany.h"
#include "data/Database.h"
#include "services/reports/Reports.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlQuery>
#include <QTextStream>

#include <algorithm>

using namespace tolmo;

namespace {

// Cents as ledger-cli writes an amount: "-1234.05".
QByteArray ledgerAmount(qint64 cents)
{
    const qint64 whole = cents / 100;
    const qint64 rest = cents < 0 ? -(cents % 100) : cents % 100;
    QByteArray text = (cents < 0 && whole == 0 ? QByteArray("-") : QByteArray()) + QByteArray::number(whole);
    text += '.';
    if (rest < 10)
        text += '0';
    text += QByteArray::number(rest);
    return text;
}

// Texts of a payee line: ledger-cli ends the payee at a ";" (a note) and
// takes no line breaks.
QByteArray payeeText(const QByteArray &raw)
{
    QByteArray text = raw;
    text.replace('\n', ' ').replace('\r', ' ').replace(';', ',');
    return text.trimmed();
}

int exportJournal(const QString &company, const QString &journal, int documents, qint64 lines)
{
    QTextStream err(stderr);
    const bool fresh = !QFileInfo::exists(company);
    auto db = Database::open(company);
    if (fresh) {
        bench::SyntheticCompany plan;
        plan.documents = documents;
        plan.entryLines = lines;
        QElapsedTimer timer;
        timer.start();
        const bench::SyntheticStats stats = bench::buildSyntheticCompany(*db, plan);
        err << "built " << stats.documents << " documents, " << stats.entryLines << " entry lines in "
            << timer.elapsed() << " ms\n";
    }

    QSaveFile out(journal);
    if (!out.open(QIODevice::WriteOnly)) {
        err << "cannot write " << journal << '\n';
        return 1;
    }
    // The year's opening balances, as a transaction of its own on 1 January;
    // whatever they leave unbalanced goes to a virtual posting.
    QSqlQuery open = db->exec(QStringLiteral("SELECT fiscal_year, account_code, SUM(amount_cents) FROM opening_balances "
                                             "GROUP BY fiscal_year, account_code ORDER BY fiscal_year, account_code"));
    int year = 0;
    qint64 residue = 0;
    const auto closeOpening = [&] {
        if (year != 0 && residue != 0)
            out.write("    (начално салдо)  " + ledgerAmount(-residue) + '\n');
        if (year != 0)
            out.write("\n");
    };
    while (open.next()) {
        if (open.value(0).toInt() != year) {
            closeOpening();
            year = open.value(0).toInt();
            residue = 0;
            out.write(QByteArray::number(year) + "/01/01 * Начално салдо\n");
        }
        const qint64 cents = open.value(2).toLongLong();
        residue += cents;
        out.write("    " + open.value(1).toString().toUtf8() + "  " + ledgerAmount(cents) + '\n');
    }
    closeOpening();

    // One transaction per posted document, a debit and a credit posting per
    // entry line, in date order.
    QSqlQuery q = db->exec(QStringLiteral(
        "SELECT d.id, d.doc_date, d.type_code, COALESCE(d.number, ''), d.basis, e.debit_code, e.credit_code,"
        " e.amount_cents FROM documents d JOIN entries e ON e.document_id = d.id WHERE d.status = 'posted'"
        " ORDER BY d.doc_date, d.id, e.line_no"));
    qint64 current = 0;
    qint64 written = 0;
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        if (id != current) {
            if (current != 0)
                out.write("\n");
            current = id;
            QByteArray date = q.value(1).toString().toUtf8();
            date.replace('-', '/');
            out.write(date + " * " + payeeText((q.value(2).toString() + QLatin1Char(' ') + q.value(3).toString()
                                                + QStringLiteral(" ") + q.value(4).toString())
                                                   .toUtf8())
                      + '\n');
        }
        const qint64 cents = q.value(7).toLongLong();
        out.write("    " + q.value(5).toString().toUtf8() + "  " + ledgerAmount(cents) + '\n');
        out.write("    " + q.value(6).toString().toUtf8() + "  " + ledgerAmount(-cents) + '\n');
        ++written;
    }
    if (current != 0)
        out.write("\n");
    if (!out.commit()) {
        err << "cannot write " << journal << '\n';
        return 1;
    }
    err << "wrote " << written << " entry lines to " << journal << '\n';
    return 0;
}

int timeBalance(const QString &company, int runs)
{
    QTextStream out(stdout);
    if (!QFileInfo::exists(company)) {
        QTextStream(stderr) << "no company file " << company << '\n';
        return 1;
    }
    auto db = Database::open(company);
    const int year = db->scalar(QStringLiteral("SELECT CAST(substr(doc_date, 1, 4) AS INTEGER) FROM documents "
                                               "WHERE status = 'posted' GROUP BY 1 ORDER BY COUNT(*) DESC LIMIT 1"))
                         .toInt();
    const Reports reports(*db, false);
    const ReportRange range{QDate(year, 1, 1), QDate(year, 12, 31)};
    double best = 1e300;
    TrialBalance tb;
    for (int i = 0; i < std::max(1, runs); ++i) {
        QElapsedTimer timer;
        timer.start();
        tb = reports.trialBalance(range, false);
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    out << "trial balance " << year << ": " << QString::number(best, 'f', 1) << " ms (best of " << std::max(1, runs)
        << "), " << tb.rows.size() << " rows, debit " << ledgerAmount(tb.debit.cents) << '\n';
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args.at(1) == QLatin1String("export")) {
        const int documents = args.size() > 4 ? args.at(4).toInt() : 100000;
        const qint64 lines = args.size() > 5 ? args.at(5).toLongLong() : 1000000;
        if (documents < 1 || lines < 2LL * documents) {
            QTextStream(stderr) << "documents must be at least 1 and lines at least twice as many\n";
            return 2;
        }
        return exportJournal(args.at(2), args.at(3), documents, lines);
    }
    if (args.size() >= 3 && args.at(1) == QLatin1String("balance"))
        return timeBalance(args.at(2), args.size() > 3 ? args.at(3).toInt() : 3);
    QTextStream(stderr) << "brinmark_bench_ledger export <company.bmk> <journal> [documents lines]\n"
                           "brinmark_bench_ledger balance <company.bmk> [runs]\n";
    return 2;
}
