#include "BrinmarkTest.h"
#include "data/Database.h"
#include "services/company/CompanyRegistry.h"
#include "services/company/CompanyService.h"
#include "views/Routing.h"
#include "views/admin/CompanyFileViews.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::views;

const QString fileChief = QStringLiteral("Главна Петрова");

QStringList texts(const Row &row)
{
    QStringList list;
    for (const Cell &c : row.cells)
        list << c.text + QLatin1Char('|') + c.style;
    return list;
}

class TestCompanyFileViews : public QObject {
    Q_OBJECT

    QTemporaryDir templates;
    QString acmeTemplate;
    QString betaTemplate;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Database> db;

    QString folder() const { return dir->filePath(QStringLiteral("companies")); }
    Context context(const QString &user = fileChief) const
    {
        Context ctx{*db};
        ctx.user = user;
        ctx.companiesDir = folder();
        ctx.today = QDate::currentDate();
        return ctx;
    }
    QString place(const QString &from, const QString &name) const
    {
        const QString path = QDir(folder()).filePath(name);
        if (!QFile::copy(from, path))
            qFatal("cannot copy");
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return path;
    }
    void backupFile(const QString &name, qint64 size) const
    {
        QDir().mkpath(QDir(folder()).filePath(QStringLiteral("backups")));
        QFile f(QDir(folder()).filePath(QStringLiteral("backups/") + name));
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(size, 'x')) != size)
            qFatal("cannot write a backup");
    }

private Q_SLOTS:
    void initTestCase()
    {
        CompanyInfo info;
        info.name = QStringLiteral("Акме ООД");
        info.eik = QStringLiteral("123456786");
        QCOMPARE(CompanyRegistry(templates.path()).create(info, 2026, fileChief, &acmeTemplate).error, QString());
        info.name = QStringLiteral("Бета ЕООД");
        info.eik = QStringLiteral("100000086");
        QCOMPARE(CompanyRegistry(templates.path()).create(info, 2026, fileChief, &betaTemplate).error, QString());
        for (const QString &file : {acmeTemplate, betaTemplate})
            Database::open(file)->exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
    }
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QDir().mkpath(folder());
        db = Database::open(place(acmeTemplate, QStringLiteral("akme-ood.bmk")));
    }
    void cleanup()
    {
        db.reset();
        dir.reset();
    }

    void routedFromTheFileTab()
    {
        for (const QString &key : {QStringLiteral("file.open"), QStringLiteral("file.bak")}) {
            const Builder b = builderFor(key);
            QVERIFY(b);
            QVERIFY(!b(context()).placeholder);
        }
        QCOMPARE(viewRight(QStringLiteral("file.open")), QString());
        QCOMPARE(viewRight(QStringLiteral("file.bak")), QStringLiteral("admin.view"));
    }

    void companies()
    {
        const QString betaPath = place(betaTemplate, QStringLiteral("beta.bmk"));
        {
            auto other = Database::open(betaPath);
            other->exec(QStringLiteral("INSERT INTO documents (type_code, kind, doc_date) VALUES ('МО', 'order', '2026-01-15')"));
            other->exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
        }
        QFile junk(QDir(folder()).filePath(QStringLiteral("junk.bmk")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a database at all, only text that is long enough to be read");
        junk.close();

        const Table t = companiesView(context());
        QCOMPARE(t.title, QStringLiteral("Фирми"));
        QCOMPARE(t.subtitle, QStringLiteral("3 фирми · ") + QDir::toNativeSeparators(folder()));
        QCOMPARE(t.columns.size(), 6);
        QCOMPARE(t.columns[1].title, QStringLiteral("ЕИК"));
        QCOMPARE(t.columns[1].width, 120);
        QCOMPARE(t.columns[5].title, QString());
        QCOMPARE(t.buttons.size(), 1);
        QCOMPARE(t.buttons[0].key, QStringLiteral("form:company:new"));
        QVERIFY(t.buttons[0].primary);
        QCOMPARE(t.rows.size(), 3);

        // The order is the locale's; the rows are found by their names.
        const auto rowNamed = [&t](const QString &name) {
            for (const Row &r : t.rows) {
                if (r.cells.value(0).text == name)
                    return r;
            }
            return Row();
        };
        const Row acme = rowNamed(QStringLiteral("Акме ООД"));
        const Row beta = rowNamed(QStringLiteral("Бета ЕООД"));
        const Row junkRow = rowNamed(QStringLiteral("junk"));
        const QString period = acme.cells.value(3).text;
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d{4}$")).match(period).hasMatch());
        QCOMPARE(texts(acme), (QStringList{QStringLiteral("Акме ООД|bold"), QStringLiteral("123456786|mono"),
                                                QStringLiteral("НСС|"), period + QStringLiteral("|mono"),
                                                QStringLiteral("0|"), QStringLiteral("Отворена|ok")}));
        QVERIFY(acme.action.isEmpty());

        QCOMPARE(beta.cells.size(), 5);
        QCOMPARE(beta.cells[4].text, QStringLiteral("1"));
        QCOMPARE(beta.action, QStringLiteral("Отвори"));
        QCOMPARE(beta.key, QStringLiteral("company:open:") + QFileInfo(betaPath).absoluteFilePath());
        QVERIFY(beta.confirmTitle.isEmpty());

        QCOMPARE(junkRow.cells.size(), 6);
        QCOMPARE(junkRow.cells[1].style, QStringLiteral("danger"));
        QVERIFY(!junkRow.cells[1].text.isEmpty());
        QCOMPARE(junkRow.cells[4].text, QString());
        QCOMPARE(texts(junkRow).last(), QStringLiteral("Грешка|danger"));
        QVERIFY(junkRow.action.isEmpty());
    }

    // A copy opened from a sealed backup beside its original: the two rows
    // would read the same, so each names its file; another company's row
    // stays as it was.
    void lookalikesNameTheirFiles()
    {
        place(acmeTemplate, QStringLiteral("Акме ООД (от архив).bmk"));
        place(betaTemplate, QStringLiteral("beta.bmk"));
        const Table t = companiesView(context());
        QStringList names;
        for (const Row &r : t.rows)
            names << r.cells.value(0).text;
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("Акме ООД · akme-ood"), QStringLiteral("Акме ООД · Акме ООД (от архив)"),
                                     QStringLiteral("Бета ЕООД")}));
        const CompanyRegistry registry(folder());
        QCOMPARE(registry.label(db->path, QStringLiteral("Акме ООД")), QStringLiteral("Акме ООД · akme-ood"));
        QCOMPARE(registry.label(QDir(folder()).filePath(QStringLiteral("beta.bmk")), QStringLiteral("Бета ЕООД")),
                 QStringLiteral("Бета ЕООД"));
    }

    void oneCompanyIsOneFirma()
    {
        const Table t = companiesView(context());
        QVERIFY(t.subtitle.startsWith(QStringLiteral("1 фирма · ")));
    }

    // A company that is no file (in memory) has no folder: nothing is
    // listed, not even the files of the working folder.
    void withoutAFolder()
    {
        const QString before = QDir::currentPath();
        QDir::setCurrent(folder());
        auto memory = Database::openInMemory();
        Context ctx{*memory};
        ctx.user = fileChief;
        const Table companies = companiesView(ctx);
        const Table backups = backupsView(ctx);
        QDir::setCurrent(before);
        QCOMPARE(companies.rows.size(), 0);
        QVERIFY(companies.subtitle.startsWith(QStringLiteral("0 фирми · ")));
        QCOMPARE(backups.rows.size(), 0);
    }

    void backups()
    {
        backupFile(QStringLiteral("akme-ood-20260301-090000.bmk"), 0);
        backupFile(QStringLiteral("akme-ood-20260302-090000.bmk"), 1);
        backupFile(QStringLiteral("akme-ood-20260303-090000.bmk"), 1024);
        backupFile(QStringLiteral("akme-ood-20260304-090000.bmk"), 1025);
        backupFile(QStringLiteral("akme-ood-schema9-20260305-101112.bmk"), 4096);
        backupFile(QStringLiteral("akme-ood-2-20260306-090000.bmk"), 10); // another company's

        const Table t = backupsView(context());
        QCOMPARE(t.title, QStringLiteral("Архиви"));
        QCOMPARE(t.emptyText, QStringLiteral("Още няма архиви на тази фирма."));
        QCOMPARE(t.buttons.size(), 3);
        QCOMPARE(t.buttons[0].key, QStringLiteral("form:backup:schedule"));
        QCOMPARE(t.buttons[1].key, QStringLiteral("company:verifyBackups"));
        QCOMPARE(t.buttons[2].key, QStringLiteral("company:backupNow"));
        QVERIFY(t.buttons[2].primary && !t.buttons[0].primary && !t.buttons[1].primary);
        QCOMPARE(t.columns.size(), 5);
        QVERIFY(t.columns[3].right);
        QCOMPARE(t.columns[3].flex, 0);
        QCOMPARE(t.rows.size(), 5);
        QCOMPARE(texts(t.rows[0]),
                 (QStringList{QStringLiteral("05.03.2026 10:11:12|mono bold"),
                              QStringLiteral("akme-ood-schema9-20260305-101112.bmk|mono"),
                              QStringLiteral("преди обновяване на версията|warn"), QStringLiteral("4 KB|mono right")}));
        QStringList sizes;
        for (const Row &r : t.rows)
            sizes << r.cells[3].text;
        // In the units of every other size the program shows.
        QCOMPARE(sizes, (QStringList{QStringLiteral("4 KB"), QStringLiteral("1 KB"), QStringLiteral("1 KB"),
                                     QStringLiteral("1 B"), QStringLiteral("0 B")}));
        QCOMPARE(t.rows[1].cells[2].text + QLatin1Char('|') + t.rows[1].cells[2].style, QStringLiteral("редовен|muted"));
        for (const Row &r : t.rows) {
            QCOMPARE(r.action, QStringLiteral("Възстанови"));
            QVERIFY(r.key.startsWith(QStringLiteral("company:restore:") + QDir(folder()).absolutePath()));
            QCOMPARE(r.confirmTitle, QStringLiteral("Възстановяване от архив"));
            QCOMPARE(r.confirmOk, QStringLiteral("Възстанови"));
        }
        QCOMPARE(t.rows[1].confirmText,
                 QStringLiteral("Данните на фирмата ще бъдат заменени със състоянието от 04.03.2026 09:00. Сегашното "
                                "състояние се запазва като нов архив."));

        // Without the right to restore, the rows carry no button.
        db->exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('aud', 'Одитор', 'auditor')"));
        for (const Row &r : backupsView(context(QStringLiteral("Одитор"))).rows)
            QVERIFY(r.action.isEmpty() && r.key.isEmpty());
    }

    void backupModes_data()
    {
        QTest::addColumn<QString>("onClose");
        QTest::addColumn<int>("hours");
        QTest::addColumn<QString>("mode");
        QTest::newRow("both off") << "0" << 0 << "автоматичният архив е изключен";
        QTest::newRow("on close alone") << "1" << 0 << "автоматично при затваряне";
        QTest::newRow("interval alone") << "0" << 4 << "автоматично на всеки 4 часа работа";
        QTest::newRow("every hour") << "0" << 1 << "автоматично на всеки 1 час работа";
        QTest::newRow("both") << "1" << 6 << "автоматично при затваряне и на всеки 6 часа работа";
    }
    void backupModes()
    {
        QFETCH(QString, onClose);
        QFETCH(int, hours);
        QFETCH(QString, mode);
        db->exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('backup_on_close', ?) "
                                "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                 {onClose});
        QCOMPARE(CompanyRegistry::setBackupIntervalHours(*db, fileChief, hours).error, QString());
        const Table t = backupsView(context());
        QCOMPARE(t.subtitle, mode + QStringLiteral(" · всеки архив се проверява · ")
                                 + QDir::toNativeSeparators(QDir(folder()).absoluteFilePath(QStringLiteral("backups"))));
        QVERIFY(t.rows.isEmpty());
    }
};

} // namespace

BRINMARK_TEST(TestCompanyFileViews)
#include "tst_company_file_views.moc"
