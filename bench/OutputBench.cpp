#include "OutputBench.h"

#include "DocumentPdf.h"

#include "data/Database.h"
#include "data/Document.h"
#include "services/company/CompanyService.h"
#include "services/documents/DocumentService.h"
#include "services/einvoice/EInvoiceService.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace tolmo::bench {

namespace {

constexpr int invoiceLines = 1000;

// A company registered for VAT with the accounts a sale posts to, and one
// customer; then the posted invoice. Its id, 0 when refused.
qint64 bigInvoice(const Database &db)
{
    Transaction tx(db);
    const char *const rows[][3] = {
        {"4", "group", nullptr}, {"411", "active", "4"}, {"4532", "passive", "4"},
        {"7", "group", nullptr}, {"702", "income", "7"}, {"703", "income", "7"},
    };
    const KeptStatement account(db, QStringLiteral("INSERT INTO accounts (code, parent_code, name, kind) VALUES (?, ?, ?, ?)"));
    for (const auto &row : rows) {
        account.exec({QString::fromLatin1(row[0]), row[2] ? QVariant(QString::fromLatin1(row[2])) : QVariant(),
                 QStringLiteral("Сметка %1").arg(QString::fromLatin1(row[0])), QString::fromLatin1(row[1])});
    }
    CompanyInfo info;
    info.name = QStringLiteral("Бринмарк Бенч ООД");
    info.eik = QStringLiteral("131234567");
    info.vatNumber = QStringLiteral("BG131234567");
    info.address = QStringLiteral("София, ул. „Шипка“ 1");
    info.representative = QStringLiteral("Иван Петров");
    info.iban = QStringLiteral("BG80BNBG96611020345678");
    CompanyService(db).insertCompany(info);
    db.exec(QStringLiteral("INSERT INTO partners (id, name, eik, vat_number, city, address) VALUES (1, 'Клиент ООД', "
                           "'123456789', 'BG123456789', 'Пловдив', 'бул. Марица 5')"));
    tx.commit();

    DocumentService service(db, QStringLiteral("bench"),
                            PostingAccounts{QStringLiteral("411"), QStringLiteral("401"), QStringLiteral("4531"),
                                            QStringLiteral("4532")});
    DocumentInput in;
    in.typeCode = QStringLiteral("ФА");
    in.date = QDate(2026, 3, 5);
    in.dueDate = in.date.addDays(14);
    in.partnerId = 1;
    in.basis = QStringLiteral("Продажба");
    for (int n = 1; n <= invoiceLines; ++n) {
        DocLine l;
        l.description = QStringLiteral("Стока № %1 — резервна част").arg(n);
        l.quantity = Decimal{qint64(n % 7 + 1) * Decimal::scale};
        l.price = Decimal{qint64(1000 + n * 37 % 90000) * 10000};
        l.discount = Decimal{n % 5 == 0 ? 5 * Decimal::scale : 0};
        l.unit = QStringLiteral("бр");
        in.docLines << l;
    }
    const IdResult r = service.save(in, true);
    if (!r.ok())
        std::fprintf(stderr, "output bench: %s\n", qPrintable(r.error));
    return r.ok() ? r.id : 0;
}

} // namespace

std::vector<Figure> outputFigures(const QString &folder)
{
    std::vector<Figure> figures;
    auto db = Database::open(QDir(folder).filePath(QStringLiteral("output.bmk")));
    const qint64 id = bigInvoice(*db);
    if (id == 0)
        return figures;
    const QString pdf = QDir(folder).filePath(QStringLiteral("invoice.pdf"));
    bool written = true;
    const double pdfMs = medianMs(3, [&] { written = writeDocumentPdf(*db, QStringLiteral("bench"), id, pdf) && written; });
    figures.push_back({QStringLiteral("PDF of a 1 000-line invoice"), pdfMs, QStringLiteral("ms"),
                       QStringLiteral("median of 3, %1 KiB, goal under 3 000 ms%2")
                           .arg(QFileInfo(pdf).size() / 1024)
                           .arg(written ? QString() : QStringLiteral(", NOT WRITTEN"))});
    const EInvoiceService service(*db, QStringLiteral("bench"));
    QByteArray xml;
    QString error;
    const double ublMs = medianMs(9, [&] { xml = service.xml(id, &error); });
    figures.push_back({QStringLiteral("UBL e-invoice of a 1 000-line invoice"), ublMs, QStringLiteral("ms"),
                       xml.isEmpty() ? QStringLiteral("refused: ") + error
                                     : QStringLiteral("median of 9, %1 KiB").arg(xml.size() / 1024)});
    const double readMs = medianMs(9, [&] { (void)readUbl(xml); });
    figures.push_back({QStringLiteral("UBL reader on that file"), readMs, QStringLiteral("ms"),
                       QStringLiteral("median of 9")});
    return figures;
}

} // namespace tolmo::bench
