// Writing the revenue agency's files into the folder the user picks.
#include "BrinmarkTest.h"
#include "DocumentFixture.h"
#include "VatFixture.h"
#include "ViewsFixture.h"

#include "data/DocumentRepository.h"
#include "services/company/CompanyAdmin.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/SettlementService.h"
#include "services/vat/NapExport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

// Runs NapExport against a real company database and a real folder, then checks what it returns,
// what lies in the folder and what the audit log says. The tests share the members db and dir,
// which init resets before each test function, so no test may count on files or documents of
// another. The supplier note tests go further back: they enter purchases and notes through
// DocumentService, read the month through VatService and follow the amounts down to the text of
// the exported line.
class TstNapExport : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;
    // One folder serves the whole test object and is deleted with it; between tests only its
    // contents are cleared, by init.
    QTemporaryDir dir;

    // Sorted by file name, so expected lists are alphabetical: POKUPKI.TXT before PRODAGBI.TXT,
    // the reverse of the order in which write reports them.
    QStringList written() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }

    // Built anew on each call, because init replaces the database and a kept service would still
    // refer to the old one.
    DocumentService documents() const { return DocumentService(*db, chief, PostingAccounts::standard()); }

    // A posted purchase of goods to 304 at 20 %, in one amount.
    qint64 purchase(qint64 supplier, const QString &number, const QDate &date, qint64 euros) const
    {
        // VAT comes on top of the base: 400 euros at 20 % give 80 of VAT and an invoice of 480,
        // the figure the balances below start from.
        DocumentInput in;
        in.typeCode = QStringLiteral("ФП");
        in.date = date;
        in.number = number;
        in.partnerId = supplier;
        in.basis = QStringLiteral("Стоки");
        in.posting.account = QStringLiteral("304");
        in.posting.base = eur(euros);
        in.posting.vatRate = percent(20);
        const IdResult r = documents().save(in, true);
        // QVERIFY cannot be used here, as it leaves with a plain return and this method returns an
        // id. qFatal ends the whole run instead.
        if (!r.ok())
            qFatal("purchase: %s", qPrintable(r.error));
        return r.id;
    }

    // The month's files as the export writes them.
    NapFiles filesOf(int month) const
    {
        // Everything is read from the database again on each call, so calling it before and after
        // a change shows whether the change reached that month's files.
        const VatService::Month m = VatService(*db).month(2026, month);
        return buildNapFiles(NapExport(*db, chief).header(2026, month), m.vatReturn, m.sales, m.purchases, m.vies);
    }

    // Makes a fixed-width file easy to compare: simplified shrinks each run of padding to one
    // blank and trims the ends. Latin-1 turns each byte into one character, so digits, dates and
    // Latin letters come out right, but Cyrillic text does not and must not be looked for in the
    // result.
    static QStringList napLines(const QByteArray &bytes)
    {
        QStringList out;
        for (const QString &line : QString::fromLatin1(bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            out << line.simplified();
        return out;
    }

    // A note line for one unit at a whole euro price. Decimal holds scaled integers, so
    // Decimal::scale itself is the quantity 1. priceLine(100) stands for 100 of base and 20 of
    // VAT, 120 in all.
    static DocLine priceLine(qint64 euros)
    {
        DocLine line;
        line.description = QStringLiteral("Отстъпка от цената");
        line.quantity = Decimal{Decimal::scale};
        line.price = Decimal{euros * Decimal::scale};
        line.vatRate = percent(20);
        return line;
    }

    // Needed by a test that exports a month with supplies abroad. A failed check here marks the
    // test as failed but leaves only this helper, not the calling test.
    void setSubmitter()
    {
        NapSubmitter s;
        s.name = QStringLiteral("Мария Иванова Петрова");
        s.id = QStringLiteral("7501020018");
        s.city = QStringLiteral("София");
        s.postCode = QStringLiteral("1000");
        s.address = QStringLiteral("ул. Тест 1");
        s.role = QStringLiteral("A");
        const IdResult r = CompanyAdmin(*db, chief).setSubmitter(s);
        QVERIFY2(r.ok(), qPrintable(r.error));
    }

private Q_SLOTS:
    // Qt Test calls this before each test function.
    void init()
    {
        db = openCompany();
        // removeRecursively deletes the folder itself too, so it has to be made again under the
        // same path before anything can be written there.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
    }

    // Checks the set of names first, then the sales file byte for byte against the same month
    // built in memory.
    void writesTheFourFiles()
    {
        fullMonth(*db);
        setSubmitter();
        const IdResult r = NapExport(*db, chief).write(2026, 3, dir.path());
        QVERIFY2(r.ok(), qPrintable(r.error));
        // On success the id of the result is the number of files written, not the key of a record.
        QCOMPARE(r.id, 4);
        QCOMPARE(written(), (QStringList{"DEKLAR.TXT", "POKUPKI.TXT", "PRODAGBI.TXT", "VIES.TXT"}));
        const VatService::Month m = VatService(*db).month(2026, 3);
        const NapFiles files =
            buildNapFiles(NapExport(*db, chief).header(2026, 3), m.vatReturn, m.sales, m.purchases, m.vies);
        QFile sales(QDir(dir.path()).filePath("PRODAGBI.TXT"));
        QVERIFY(sales.open(QIODevice::ReadOnly));
        QCOMPARE(sales.readAll(), files.sales);
        QFile vies(QDir(dir.path()).filePath("VIES.TXT"));
        QVERIFY(vies.open(QIODevice::ReadOnly));
        QVERIFY(vies.readAll().contains("7501020018"));
    }

    // The files carry the submitter's personal number.
    void needsTheRightToViewVat()
    {
        // The month and the submitter are complete, so the user is the only thing that differs
        // from the successful export above.
        fullMonth(*db);
        setSubmitter();
        const IdResult r = NapExport(*db, nobody).write(2026, 3, dir.path());
        QVERIFY(!r.ok());
        QVERIFY(written().isEmpty());
    }

    // The month has supplies abroad but setSubmitter is not called. The message goes on with the
    // missing fields, hence startsWith. The other three files are held back as well, so the
    // refusal leaves no partial set behind.
    void viesNeedsTheSubmitter()
    {
        fullMonth(*db);
        const IdResult r = NapExport(*db, chief).write(2026, 3, dir.path());
        QVERIFY(r.error.startsWith(QStringLiteral("За VIES декларацията липсват данни за подаващия: ")));
        QVERIFY(written().isEmpty());
    }

    // A VIES.TXT of an earlier set of the month, whose supply abroad was
    // since corrected away, is taken out of the folder: filed beside the new
    // return it would declare a supply the return no longer has.
    void withoutSuppliesAbroadThereIsNoViesFile()
    {
        // The month is left without documents, and no submitter is entered: the export must still
        // succeed, since those details are asked for only when a VIES file is due.
        QFile stale(QDir(dir.path()).filePath("VIES.TXT"));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("VHR032026...\r\n");
        stale.close();
        QStringList removed;
        // The fourth argument would receive the names written and is not wanted here; the fifth
        // receives the names taken out of the folder.
        const IdResult r = NapExport(*db, chief).write(2026, 3, dir.path(), nullptr, &removed);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(written(), (QStringList{"DEKLAR.TXT", "POKUPKI.TXT", "PRODAGBI.TXT"}));
        QCOMPARE(removed, QStringList{"VIES.TXT"});
        // An empty purchase ledger still gives a file, of zero bytes. QFileInfo also reports 0 for
        // a file that is missing, so this check relies on the list of names compared before it.
        QCOMPARE(QFileInfo(QDir(dir.path()).filePath("POKUPKI.TXT")).size(), 0);
        QCOMPARE(db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1")).toString(),
                 QStringLiteral("Създадени файлове за НАП за период 03.2026: DEKLAR.TXT, PRODAGBI.TXT, POKUPKI.TXT; "
                                "премахнат VIES.TXT от предишно създаване"));
    }

    // What was written is noted in the audit log; a refusal notes nothing.
    void notesTheFilesInTheAuditLog()
    {
        fullMonth(*db);
        setSubmitter();
        const QString lastAction = QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1");
        QStringList names;
        const IdResult r = NapExport(*db, chief).write(2026, 3, dir.path(), &names);
        QVERIFY2(r.ok(), qPrintable(r.error));
        // The names come in the order of writing, which the audit text repeats, and not in the
        // alphabetical order of written().
        QCOMPARE(names, (QStringList{"DEKLAR.TXT", "PRODAGBI.TXT", "POKUPKI.TXT", "VIES.TXT"}));
        QCOMPARE(db->scalar(lastAction).toString(),
                 QStringLiteral("Създадени файлове за НАП за период 03.2026: DEKLAR.TXT, PRODAGBI.TXT, POKUPKI.TXT, "
                                "VIES.TXT"));
        QCOMPARE(db->scalar(QStringLiteral("SELECT user_name FROM audit_log ORDER BY id DESC LIMIT 1")).toString(),
                 chief);

        // Without a VAT number the company's export is refused. The folder is emptied first,
        // because the files of the successful export would otherwise hide whether the refusal
        // wrote any.
        db->exec(QStringLiteral("UPDATE company SET vat_number = NULL"));
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        QCOMPARE(NapExport(*db, chief).write(2026, 3, dir.path()).error, QStringLiteral("Фирмата няма ИН по ДДС."));
        QVERIFY(written().isEmpty());
        // The one entry is that of the first export.
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log WHERE action LIKE 'Създадени файлове%'"))
                     .toLongLong(),
                 1);
    }

    // A supplier's credit note corrects the purchase invoice in the note's
    // month, under the note's own number and date: April's purchase ledger
    // has the row 03 with −100,00 / −20,00, April's return 31 = 900,00 and
    // 41 = 180,00, and March, filed, stays as it was filed.
    void aSuppliersNoteCorrectsItsInvoiceInItsOwnMonth()
    {
        setSubmitter();
        const qint64 supplier =
            vatPartner(*db, QStringLiteral("Доставчик Две АД"), QStringLiteral("BG"), QStringLiteral("BG120444444"));
        const qint64 invoice = purchase(supplier, QStringLiteral("0000000100"), QDate(2026, 3, 5), 400);
        // Kept from before the note, to be compared with March built again at the end.
        const NapFiles march = filesOf(3);
        QVERIFY(VatService(*db).setFiled(2026, 3, true, chief).ok());
        // An ordinary April purchase for the note to be set against: 1000 − 100 gives the 900 of
        // cell 31, and 200 − 20 the 180 of cell 41.
        purchase(supplier, QStringLiteral("0000000150"), QDate(2026, 4, 10), 1000);
        // Taken after both purchases, so that the differences checked below come from the note
        // alone.
        const Money inputVat = postedBalance(*db, QStringLiteral("4531"));
        const Money owed = postedBalance(*db, QStringLiteral("401"));

        // A filed month takes no note; the note's month must be open.
        QCOMPARE(documents().supplierNoteLines(true, invoice, QStringLiteral("0000000105"), QDate(2026, 3, 25),
                                               {priceLine(100)}, QStringLiteral("Отстъпка")).error,
                 QStringLiteral("ДДС за 03.2026 е подаден в НАП. Известието се въвежда с дата в неподаден период."));
        QCOMPARE(documents().supplierNoteLines(true, invoice, QString(), QDate(2026, 4, 20), {priceLine(100)},
                                               QStringLiteral("Отстъпка")).error,
                 QStringLiteral("Въведете номера на известието от доставчика."));
        const IdResult note = documents().supplierNoteLines(true, invoice, QStringLiteral("0000000105"),
                                                            QDate(2026, 4, 20), {priceLine(100)},
                                                            QStringLiteral("Отстъпка"));
        QVERIFY2(note.ok(), qPrintable(note.error));
        const Document entered = DocumentRepository(*db).load(note.id).value();
        QCOMPARE(entered.typeCode, QStringLiteral("КИП"));
        QCOMPARE(entered.number, QStringLiteral("0000000105"));
        QVERIFY(entered.posted);
        // The note keeps the accounts of a purchase and posts negative amounts, in cents, instead
        // of swapping debit and credit.
        QCOMPARE(describe(entered.lines), (QStringList{"304/401 -10000", "4531/401 -2000"}));
        QCOMPARE(postedBalance(*db, QStringLiteral("4531")), inputVat - eur(20));
        // The balance counts debit less credit, so owing the supplier 120 less makes it rise.
        QCOMPARE(postedBalance(*db, QStringLiteral("401")), owed + eur(120));
        // 480 of invoice less 120 of note.
        QCOMPARE(documents().invoiceBalance(invoice), eur(360));
        // The supplier is owed 360,00 of the invoice, and the note is no item of its own.
        const QHash<qint64, OpenItem> items = SettlementService(*db).invoiceItems();
        QCOMPARE(items.value(invoice).amount, eur(360));
        QVERIFY(!items.contains(note.id));
        QVERIFY(!DocumentRepository(*db).load(invoice)->reversed);

        const VatService::Month april = VatService(*db).month(2026, 4);
        QCOMPARE(april.purchases.rows.size(), 2);
        const VatLedgerRow &row = april.purchases.rows.at(1);
        QCOMPARE(row.docCode, QStringLiteral("03"));
        QCOMPARE(row.number, QStringLiteral("0000000105"));
        QCOMPARE(row.date, QDate(2026, 4, 20));
        QCOMPARE(row.partnerId, QStringLiteral("BG120444444"));
        // The keys are ledger column numbers, 10 for the base and 11 for the VAT. Comparing whole
        // maps also proves that no other column was filled.
        QCOMPARE(row.columns, (QMap<int, Money>{{10, eur(-100)}, {11, eur(-20)}}));
        QCOMPARE(april.vatReturn.cells.value(QStringLiteral("31")), eur(900));
        QCOMPARE(april.vatReturn.cells.value(QStringLiteral("41")), eur(180));
        // value(1) gives an empty string when the line is absent, so the checks below fail with a
        // message instead of stopping the program.
        const QString fileRow = napLines(filesOf(4).purchases).value(1);
        // Fixed-width fields: the document code, the note's number, its date, the supplier.
        QVERIFY2(fileRow.contains(QStringLiteral("030000000105")), qPrintable(fileRow));
        QVERIFY2(fileRow.contains(QStringLiteral(" 20/04/2026BG120444444 ")), qPrintable(fileRow));
        // The line ends with columns 9 to 15: column 9 is zero, then come the base and the VAT of
        // the note.
        QVERIFY2(fileRow.endsWith(QStringLiteral(" 0.00 -100.00 -20.00 0.00 0.00 0.00 0.00")), qPrintable(fileRow));

        // Built again from the database after the note was entered; equal bytes show that the note
        // did not reach back into the filed month.
        const NapFiles marchNow = filesOf(3);
        QCOMPARE(marchNow.declaration, march.declaration);
        QCOMPARE(marchNow.purchases, march.purchases);
        QCOMPARE(marchNow.sales, march.sales);
        QVERIFY(VatService(*db).isFiled(2026, 3));

        // The same number twice, and more than the invoice has left.
        QCOMPARE(documents().supplierNoteLines(true, invoice, QStringLiteral("0000000105"), QDate(2026, 4, 21),
                                               {priceLine(10)}, QStringLiteral("Отстъпка")).error,
                 QStringLiteral("Вече има известие с този номер от същия доставчик."));
        // 301 with 20 % VAT is 361,20, or 36120 cents, against the 360,00 left. The limit is
        // compared with VAT included.
        QCOMPARE(documents().supplierNoteLines(true, invoice, QStringLiteral("0000000106"), QDate(2026, 4, 21),
                                               {priceLine(301)}, QStringLiteral("Отстъпка")).error,
                 QStringLiteral("Известието е за %1 EUR, а от фактурата остават %2 EUR.")
                     .arg(Money{36120}.toString(), eur(360).toString()));
        // 300 with VAT is exactly the 360 left, so the limit itself is allowed. The number
        // 0000000106 is free because the refused attempt did not use it up.
        QVERIFY(documents().supplierNoteLines(true, invoice, QStringLiteral("0000000106"), QDate(2026, 4, 21),
                                              {priceLine(300)}, QStringLiteral("Отстъпка")).ok());
        QCOMPARE(documents().invoiceBalance(invoice), Money{});
    }

    // A note in the invoice's own month, and a supplier's debit note: May
    // has both rows with 31 = 300,00 and 41 = 60,00; June the row 02 with
    // 50,00 / 10,00.
    void aSuppliersNoteInTheInvoicesMonthAndADebitNote()
    {
        const qint64 supplier =
            vatPartner(*db, QStringLiteral("Доставчик Две АД"), QStringLiteral("BG"), QStringLiteral("BG120444444"));
        const qint64 invoice = purchase(supplier, QStringLiteral("0000000200"), QDate(2026, 5, 5), 400);
        // May is not filed, so the note may share the month of its invoice: 400 − 100 = 300 of
        // base and 80 − 20 = 60 of VAT.
        const IdResult credit = documents().supplierNoteLines(true, invoice, QStringLiteral("0000000205"),
                                                              QDate(2026, 5, 25), {priceLine(100)},
                                                              QStringLiteral("Отстъпка"));
        QVERIFY2(credit.ok(), qPrintable(credit.error));
        const VatService::Month may = VatService(*db).month(2026, 5);
        QCOMPARE(may.purchases.rows.size(), 2);
        QCOMPARE(may.purchases.rows.at(0).docCode, QStringLiteral("01"));
        QCOMPARE(may.purchases.rows.at(1).docCode, QStringLiteral("03"));
        QCOMPARE(may.purchases.rows.at(1).number, QStringLiteral("0000000205"));
        QCOMPARE(may.vatReturn.cells.value(QStringLiteral("31")), eur(300));
        QCOMPARE(may.vatReturn.cells.value(QStringLiteral("41")), eur(60));

        // The first argument false makes it a debit note. It adds 50 and 10 of VAT in June, the
        // month of its own date.
        const IdResult debit = documents().supplierNoteLines(false, invoice, QStringLiteral("0000000107"),
                                                             QDate(2026, 6, 15), {priceLine(50)},
                                                             QStringLiteral("Доплащане"));
        QVERIFY2(debit.ok(), qPrintable(debit.error));
        QCOMPARE(DocumentRepository(*db).load(debit.id)->typeCode, QStringLiteral("ДИП"));
        const VatService::Month june = VatService(*db).month(2026, 6);
        QCOMPARE(june.purchases.rows.size(), 1);
        QCOMPARE(june.purchases.rows.at(0).docCode, QStringLiteral("02"));
        QCOMPARE(june.purchases.rows.at(0).number, QStringLiteral("0000000107"));
        QCOMPARE(june.purchases.rows.at(0).columns, (QMap<int, Money>{{10, eur(50)}, {11, eur(10)}}));
        // 480 − 120 for the credit note + 60 for the debit note.
        QCOMPARE(documents().invoiceBalance(invoice), eur(420));
    }

    // The subfolder is never created, so the export has to answer with its message about the
    // folder.
    void refusesAFolderThatIsNotThere()
    {
        QCOMPARE(NapExport(*db, chief).write(2026, 3, dir.path() + QStringLiteral("/missing")).error,
                 QStringLiteral("Изберете папка, в която може да се записва."));
    }
};

} // namespace

BRINMARK_TEST(TstNapExport)
#include "tst_nap_export.moc"
