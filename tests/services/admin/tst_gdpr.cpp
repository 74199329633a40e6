#include "BrinmarkTest.h"
#include "data/AuditCapture.h"
#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/admin/GdprService.h"
#include "services/admin/IntegrityService.h"
#include "services/company/CompanyService.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;

const QString chief = QStringLiteral("Главна Счетоводителка");

std::unique_ptr<Database> gdprCompany(const QString &path)
{
    auto db = path.isEmpty() ? Database::openInMemory() : Database::open(path);
    CompanyInfo info;
    info.name = QStringLiteral("Лични ООД");
    info.eik = QStringLiteral("123456786");
    info.address = QStringLiteral("София");
    info.representative = QStringLiteral("Мария Иванова");
    const IdResult created = CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2026, chief);
    if (!created.ok())
        qFatal("cannot create the company: %s", qPrintable(created.error));
    return db;
}

qint64 addEmployee(const Database &db, const QString &name, const QString &leftOn, const QString &egn = QString())
{
    Transaction tx(db);
    const QSqlQuery q = db.exec(
        QStringLiteral("INSERT INTO employees (name, egn, hired_on, left_on, salary_cents) VALUES (?, ?, '2018-01-01', ?, 150000)"),
        {name, egn.isEmpty() ? QVariant() : QVariant(egn), leftOn.isEmpty() ? QVariant() : QVariant(leftOn)});
    const qint64 id = q.lastInsertId().toLongLong();
    writeAudit(db, chief, QStringLiteral("Нов служител %1").arg(name), QStringLiteral("employee"), id);
    tx.commit();
    return id;
}

qint64 addPartner(const Database &db, const QString &name, const QString &eik)
{
    Transaction tx(db);
    const QSqlQuery q = db.exec(QStringLiteral("INSERT INTO partners (name, eik) VALUES (?, ?)"), {name, eik});
    const qint64 id = q.lastInsertId().toLongLong();
    writeAudit(db, chief, QStringLiteral("Добавен контрагент %1").arg(name), QStringLiteral("partner"), id);
    tx.commit();
    return id;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TestGdpr : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    int fileNo = 0;

private Q_SLOTS:
    void partnersThatArePersons_data()
    {
        QTest::addColumn<QString>("eik");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("identifier");
        QTest::newRow("ten digits in blanks") << QStringLiteral(" 8001011234 ") << true << QStringLiteral("8001011234");
        QTest::newRow("nine digits") << QStringLiteral("123456786") << false << QString();
        QTest::newRow("thirteen digits") << QStringLiteral("1234567860001") << false << QString();
        QTest::newRow("ten not all digits") << QStringLiteral("80010112A4") << false << QString();
    }
    void partnersThatArePersons()
    {
        QFETCH(QString, eik);
        QFETCH(bool, listed);
        QFETCH(QString, identifier);
        auto db = gdprCompany(QString());
        const qint64 id = addPartner(*db, QStringLiteral("Лице"), eik);
        addEmployee(*db, QStringLiteral("Без ЕГН"), QString());
        const QList<PersonRef> persons = GdprService(*db, chief).persons();
        QCOMPARE(persons.first().kind, QStringLiteral("employee"));
        QCOMPARE(persons.first().identifier, QString());
        QCOMPARE(persons.size(), listed ? 2 : 1);
        if (listed) {
            QCOMPARE(persons.last().identifier, identifier);
            QCOMPARE(personRefKey(persons.last()), QStringLiteral("partner-%1").arg(id));
        }
    }

    void activitiesAreStoredSimplified()
    {
        auto db = gdprCompany(QString());
        const GdprService gdpr(*db, chief);
        QCOMPARE(gdpr.activities().size(), 3);
        const qint64 before = db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toLongLong();
        ProcessingActivity blank;
        blank.activity = QStringLiteral("   ");
        QCOMPARE(gdpr.saveActivity(blank).error, QStringLiteral("Въведете дейността по обработване."));
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toLongLong(), before);

        ProcessingActivity a;
        a.activity = QStringLiteral("  Видео   наблюдение ");
        const IdResult saved = gdpr.saveActivity(a);
        QVERIFY2(saved.ok(), qPrintable(saved.error));
        const std::optional<ProcessingActivity> stored = gdpr.activity(saved.id);
        QVERIFY(stored);
        QCOMPARE(stored->activity, QStringLiteral("Видео наблюдение"));
        QCOMPARE(db->scalar(QStringLiteral("SELECT purpose IS NULL FROM processing_register WHERE id = ?"), {saved.id})
                     .toInt(),
                 0);
        QVERIFY(gdpr.removeActivity(saved.id).ok());
        QVERIFY(!gdpr.activity(saved.id));
    }

    void keepYearsRange_data()
    {
        QTest::addColumn<int>("years");
        QTest::addColumn<bool>("ok");
        QTest::newRow("0") << 0 << false;
        QTest::newRow("1") << 1 << true;
        QTest::newRow("100") << 100 << true;
        QTest::newRow("101") << 101 << false;
    }
    void keepYearsRange()
    {
        QFETCH(int, years);
        QFETCH(bool, ok);
        auto db = gdprCompany(QString());
        const GdprService gdpr(*db, chief);
        const IdResult r = gdpr.setKeepYears(years);
        QCOMPARE(r.ok(), ok);
        QCOMPARE(gdpr.keepYears(), ok ? years : 0);
    }

    void obstacles_data()
    {
        QTest::addColumn<QString>("keep");
        QTest::addColumn<QString>("leftOn");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("letters as period") << QStringLiteral("пет") << QStringLiteral("2019-03-31") << QDate(2030, 1, 1)
                                           << QStringLiteral("Не е зададен срок за пазене.");
        QTest::newRow("still employed") << QStringLiteral("5") << QString() << QDate(2030, 1, 1)
                                        << QStringLiteral("Работи във фирмата.");
        QTest::newRow("last kept day") << QStringLiteral("5") << QStringLiteral("2019-03-31") << QDate(2024, 3, 31)
                                       << QStringLiteral("Пази се до 31.03.2024 включително.");
        QTest::newRow("day after") << QStringLiteral("5") << QStringLiteral("2019-03-31") << QDate(2024, 4, 1) << QString();
        QTest::newRow("29 February") << QStringLiteral("5") << QStringLiteral("2020-02-29") << QDate(2025, 2, 28)
                                     << QStringLiteral("Пази се до 28.02.2025 включително.");
    }
    void obstacles()
    {
        QFETCH(QString, keep);
        QFETCH(QString, leftOn);
        QFETCH(QDate, date);
        QFETCH(QString, obstacle);
        auto db = gdprCompany(QString());
        db->exec(QStringLiteral("UPDATE settings SET value = ? WHERE key = 'gdpr.keep_years'"), {keep});
        addEmployee(*db, QStringLiteral("Иван"), leftOn);
        const GdprService gdpr(*db, chief);
        QCOMPARE(gdpr.eraseObstacle(gdpr.persons().first(), date), obstacle);
    }

    void exportOfAnEmployee()
    {
        auto db = gdprCompany(QString());
        const qint64 id = addEmployee(*db, QStringLiteral("Иван Петров"), QString(), QStringLiteral("8001011234"));
        const GdprService gdpr(*db, chief);
        QVERIFY(gdpr.subjectData(QStringLiteral("employee-999")).isEmpty());
        const QByteArray bytes = gdpr.subjectData(QStringLiteral("employee-%1").arg(id));
        const QJsonObject file = QJsonDocument::fromJson(bytes).object();
        QCOMPARE(file.keys(), QStringList({"absences", "agreements", "annual_tax", "company", "employment_records", "kind",
                                           "made", "pay_entries", "payroll", "person", "tax_reliefs"}));
        QVERIFY(file.value(QStringLiteral("agreements")).isArray());
        QVERIFY(file.value(QStringLiteral("agreements")).toArray().isEmpty());
        QCOMPARE(file.value(QStringLiteral("company")).toString(), QStringLiteral("Лични ООД"));
        QCOMPARE(file.value(QStringLiteral("person")).toObject().value(QStringLiteral("egn")).toString(),
                 QStringLiteral("8001011234"));
        QCOMPARE(file.value(QStringLiteral("person")).toObject().value(QStringLiteral("salary_cents")).toInt(), 150000);

        db->exec(QStringLiteral("UPDATE employees SET name = 'Иван/Петров: \"И\"' WHERE id = ?"), {id});
        QTemporaryDir folder;
        QString path;
        QCOMPARE(GdprService(*db, QStringLiteral("Непознат")).exportSubjectData(QStringLiteral("employee-%1").arg(id), folder.path(), &path).ok(),
                 false);
        const IdResult written = gdpr.exportSubjectData(QStringLiteral("employee-%1").arg(id), folder.path(), &path);
        QVERIFY2(written.ok(), qPrintable(written.error));
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("Лични данни - Иван-Петров- -И-.json"));
        QVERIFY(QJsonDocument::fromJson(fileBytes(path)).isObject());
        QCOMPARE(db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1")).toString(),
                 QStringLiteral("Изведени лични данни (служител № %1)").arg(id));
    }

    // The erased person's name, EGN, phone and e-mail are nowhere in the
    // file's bytes: not in the notes, the entry lines, the audit trail, the
    // free space of the pages nor the write-ahead log. Another person's stay.
    void erasureLeavesNoTraceInTheFile()
    {
        const QString path = dir.filePath(QStringLiteral("erase%1.bmk").arg(++fileNo));
        auto db = gdprCompany(path);
        const QString name = QStringLiteral("Теодора Заличаванова");
        const QString egn = QStringLiteral("7502154321");
        const QString phone = QStringLiteral("0888765432");
        const QString email = QStringLiteral("teodora.z@example.test");
        const qint64 id = addEmployee(*db, name, QStringLiteral("2019-03-31"), egn);
        const qint64 other = addEmployee(*db, QStringLiteral("Мария Колева"), QString());
        {
            Transaction tx(*db);
            db->exec(QStringLiteral("UPDATE employees SET phone = ?, email = ?, address = 'ул. Липа 7, Пловдив', "
                                    "birth_date = '1975-02-15' WHERE id = ?"),
                     {phone, email, id});
            writeAudit(*db, chief, QStringLiteral("Променен служител %1").arg(name), QStringLiteral("employee"), id);
            tx.commit();
        }
        db->exec(QStringLiteral("INSERT INTO employee_agreements (employee_id, change_date, position, salary_cents, note) "
                                "VALUES (?, '2018-01-01', 'Техник', 150000, ?), (?, '2018-01-01', 'Техник', 150000, "
                                "'Мария Колева')"),
                 {id, QStringLiteral("по молба на %1, тел. %2").arg(name, phone), other});
        // A posted memorial order whose line names her.
        const QStringList accounts = [&] {
            QStringList codes;
            QSqlQuery q = db->exec(QStringLiteral("SELECT code FROM accounts WHERE kind <> 'group' ORDER BY code LIMIT 2"));
            while (q.next())
                codes << q.value(0).toString();
            return codes;
        }();
        db->exec(QStringLiteral("INSERT INTO doc_types (code, name, kind, journal, numbering) VALUES ('ZM', 'Мемориален', "
                                "'memo', 'general', 'auto')"));
        const qint64 doc = db->exec(QStringLiteral("INSERT INTO documents (type_code, kind, number, number_seq, doc_date, "
                                                   "basis) VALUES ('ZM', 'memo', '1', 1, '2026-01-31', ?)"),
                                    {QStringLiteral("Обезщетение %1").arg(name)})
                               .lastInsertId()
                               .toLongLong();
        db->exec(QStringLiteral("INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents, note) "
                                "VALUES (?, 1, ?, ?, 1000, ?)"),
                 {doc, accounts.at(0), accounts.at(1), QStringLiteral("Обезщетение на %1, ЕГН %2").arg(name, egn)});
        db->exec(QStringLiteral("UPDATE documents SET status = 'posted' WHERE id = ?"), {doc});
        const auto guards = [&] {
            return db->scalar(QStringLiteral("SELECT group_concat(name || sql, '|') FROM (SELECT name, sql FROM "
                                             "sqlite_master WHERE type = 'trigger' AND name NOT GLOB 'audit_cap_*' "
                                             "ORDER BY name)"))
                .toString();
        };
        const QString guardsBefore = guards();

        const GdprService gdpr(*db, chief);
        QVERIFY(gdpr.setKeepYears(5).ok());
        const QByteArray before = fileBytes(path) + fileBytes(path + QStringLiteral("-wal"));
        QVERIFY(before.contains(name.toUtf8()));

        const IdResult erased = gdpr.erase(QStringLiteral("employee-%1").arg(id), QDate(2024, 4, 1));
        QVERIFY2(erased.ok(), qPrintable(erased.error));

        QCOMPARE(guards(), guardsBefore);
        QCOMPARE(db->scalar(QStringLiteral("SELECT name FROM employees WHERE id = ?"), {id}).toString(),
                 QStringLiteral("Заличено лице %1").arg(id));
        QCOMPARE(db->scalar(QStringLiteral("SELECT amount_cents FROM entries WHERE document_id = ?"), {doc}).toInt(), 1000);
        QCOMPARE(db->scalar(QStringLiteral("SELECT status FROM documents WHERE id = ?"), {doc}).toString(),
                 QStringLiteral("posted"));
        QCOMPARE(db->scalar(QStringLiteral("SELECT note FROM employee_agreements WHERE employee_id = ?"), {other}).toString(),
                 QStringLiteral("Мария Колева"));
        QCOMPARE(db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1")).toString(),
                 QStringLiteral("Заличени лични данни (служител № %1)").arg(id));
        QVERIFY(db->scalar(QStringLiteral("SELECT details FROM audit_log ORDER BY id DESC LIMIT 1"))
                    .toString()
                    .contains(QStringLiteral("\"***\"")));
        QVERIFY(IntegrityService(*db).allOk());

        const QList<QByteArray> traces{name.toUtf8(), egn.toUtf8(), phone.toUtf8(), email.toUtf8(),
                                       QByteArray("Липа"), QByteArray("1975-02-15")};
        const QByteArray afterOpen = fileBytes(path) + fileBytes(path + QStringLiteral("-wal"));
        for (const QByteArray &trace : traces)
            QVERIFY2(!afterOpen.contains(trace), trace.constData());
        QVERIFY(afterOpen.contains(QByteArray("Мария Колева")));
        db.reset();
        const QByteArray afterClose = fileBytes(path) + fileBytes(path + QStringLiteral("-wal"));
        for (const QByteArray &trace : traces)
            QVERIFY2(!afterClose.contains(trace), trace.constData());
    }

    void erasedPartnerStaysListed()
    {
        auto db = gdprCompany(QString());
        const qint64 id = addPartner(*db, QStringLiteral("Петя Тестова"), QStringLiteral("8001011234"));
        const GdprService gdpr(*db, chief);
        const QString key = QStringLiteral("partner-%1").arg(id);
        QCOMPARE(gdpr.erase(key, QDate(2026, 3, 1)).error, QStringLiteral("Не е зададен срок за пазене."));
        QVERIFY(gdpr.setKeepYears(10).ok());
        const IdResult r = gdpr.erase(key, QDate(2026, 3, 1));
        QVERIFY2(r.ok(), qPrintable(r.error));
        const std::optional<PersonRef> person = gdpr.person(key);
        QVERIFY(person);
        QVERIFY(person->anonymised);
        QCOMPARE(person->name, QStringLiteral("Заличено лице П%1").arg(id));
        QCOMPARE(db->scalar(QStringLiteral("SELECT active FROM partners WHERE id = ?"), {id}).toInt(), 0);
        QCOMPARE(gdpr.erase(key, QDate(2026, 3, 1)).error, QStringLiteral("Данните са заличени."));
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log WHERE action LIKE '%Петя%' OR details LIKE "
                                           "'%Петя%' OR details LIKE '%8001011234%'"))
                     .toInt(),
                 0);
    }

    // The trail keeps a change of a person's EGN, phone or bank account
    // only as "***", and a company's EIK as it is.
    void captureMasksWhatIdentifiesAPerson()
    {
        auto db = gdprCompany(QString());
        addPartner(*db, QStringLiteral("Фирма"), QStringLiteral("123456786"));
        addPartner(*db, QStringLiteral("Лице"), QStringLiteral("8001011234"));
        addEmployee(*db, QStringLiteral("Служител"), QString());
        {
            Transaction tx(*db);
            db->exec(QStringLiteral("UPDATE employees SET phone = '0888111222', email = 'a@b.test', birth_date = "
                                    "'1980-01-01', address = 'ул. Бор 1'"));
            db->exec(QStringLiteral("UPDATE partners SET iban = 'BG80BNBG96611020345678'"));
            writeAudit(*db, chief, QStringLiteral("Промени"));
            tx.commit();
        }
        const QString trail =
            db->scalar(QStringLiteral("SELECT group_concat(COALESCE(details, ''), '\n') FROM audit_log")).toString();
        for (const QString &hidden : {QStringLiteral("8001011234"), QStringLiteral("0888111222"), QStringLiteral("a@b.test"),
                                      QStringLiteral("1980-01-01"), QStringLiteral("Бор"),
                                      QStringLiteral("BG80BNBG96611020345678")})
            QVERIFY2(!trail.contains(hidden), qPrintable(hidden));
        QVERIFY(trail.contains(QStringLiteral("123456786")));
    }
};

} // namespace

BRINMARK_TEST(TestGdpr)
#include "tst_gdpr.moc"
