// Writing the revenue agency's files into the folder the user picks.
#include "BrinmarkTest.h"
#include "VatFixture.h"
#include "ViewsFixture.h"

#include "services/company/CompanyAdmin.h"
#include "services/vat/NapExport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

class TstNapExport : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;
    QTemporaryDir dir;

    QStringList written() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }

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
    void init()
    {
        db = openCompany();
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
    }

    void writesTheFourFiles()
    {
        fullMonth(*db);
        setSubmitter();
        const IdResult r = NapExport(*db, chief).write(2026, 3, dir.path());
        QVERIFY2(r.ok(), qPrintable(r.error));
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
        fullMonth(*db);
        setSubmitter();
        const IdResult r = NapExport(*db, nobody).write(2026, 3, dir.path());
        QVERIFY(!r.ok());
        QVERIFY(written().isEmpty());
    }

    void viesNeedsTheSubmitter()
    {
        fullMonth(*db);
        const IdResult r = NapExport(*db, chief).write(2026, 3, dir.path());
        QVERIFY(r.error.startsWith(QStringLiteral("За VIES декларацията липсват данни за подаващия: ")));
        QVERIFY(written().isEmpty());
    }

    void withoutSuppliesAbroadThereIsNoViesFile()
    {
        const IdResult r = NapExport(*db, chief).write(2026, 3, dir.path());
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(written(), (QStringList{"DEKLAR.TXT", "POKUPKI.TXT", "PRODAGBI.TXT"}));
        QCOMPARE(QFileInfo(QDir(dir.path()).filePath("POKUPKI.TXT")).size(), 0);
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
        QCOMPARE(names, (QStringList{"DEKLAR.TXT", "PRODAGBI.TXT", "POKUPKI.TXT", "VIES.TXT"}));
        QCOMPARE(db->scalar(lastAction).toString(),
                 QStringLiteral("Създадени файлове за НАП за период 03.2026: DEKLAR.TXT, PRODAGBI.TXT, POKUPKI.TXT, "
                                "VIES.TXT"));
        QCOMPARE(db->scalar(QStringLiteral("SELECT user_name FROM audit_log ORDER BY id DESC LIMIT 1")).toString(),
                 chief);

        db->exec(QStringLiteral("UPDATE company SET vat_number = NULL"));
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        QCOMPARE(NapExport(*db, chief).write(2026, 3, dir.path()).error, QStringLiteral("Фирмата няма ИН по ДДС."));
        QVERIFY(written().isEmpty());
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log WHERE action LIKE 'Създадени файлове%'"))
                     .toLongLong(),
                 1);
    }

    void refusesAFolderThatIsNotThere()
    {
        QCOMPARE(NapExport(*db, chief).write(2026, 3, dir.path() + QStringLiteral("/missing")).error,
                 QStringLiteral("Изберете папка, в която може да се записва."));
    }
};

} // namespace

BRINMARK_TEST(TstNapExport)
#include "tst_nap_export.moc"
