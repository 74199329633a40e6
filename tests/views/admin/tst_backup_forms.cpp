/*
 * Checks the forms for scheduled backups, for sealing a company into an encrypted archive and for
 * opening such an archive as a new company file. One company file is created for the whole run and
 * copied into a new temporary folder before each test, so tests work on real files without sharing
 * them. Forms are described through formFor and submitted through submitForm, and the results are
 * then checked in the answer, on disk and in the database. The database has to be closed before
 * its folder is removed.
 */
#include "BrinmarkTest.h"
#include "data/Database.h"
#include "services/admin/SealedContainer.h"
#include "services/admin/SecurityService.h"
#include "services/company/CompanyRegistry.h"
#include "services/company/CompanyService.h"
#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::forms;

// Creates the template company and is the user every submission runs as unless a test names
// another, so the rights of the chief accountant apply by default.
const QString backupChief = QStringLiteral("Главна Петрова");
// 16 characters, above the minimum of 12 that the sealing form asks for.
const QString goodPassword = QStringLiteral("Зелена ябълка 42");

// Returns the first field with this key, or an empty map whose values read as "". A test that
// expects an empty value therefore cannot tell an empty field from an absent one.
QVariantMap fieldOf(const QVariantMap &form, const QString &key)
{
    for (const QVariant &f : form.value(QStringLiteral("fields")).toList()) {
        if (f.toMap().value(QStringLiteral("key")).toString() == key)
            return f.toMap();
    }
    return {};
}

class TestBackupForms : public QObject {
    Q_OBJECT

    QTemporaryDir templates;
    // Path of the company file made once in initTestCase; it lies in templates, which lives as
    // long as the test object, while dir is replaced for each test.
    QString acmeTemplate;
    // Declared before db, so that even on destruction of the object the database goes first and
    // the folder under it second.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Database> db;
    QString mailPassword;

    // Usable only between init and cleanup, as dir is null outside them.
    QString folder() const { return dir->filePath(QStringLiteral("companies")); }
    FormContext formContext() const
    {
        return FormContext{*db, backupChief, QStringLiteral("Акме ООД"), QDate(2026, 3, 1), QDate(2026, 3, 17), false, 100};
    }
    // Hands over folder() as the place of the company files; an opened archive is written there,
    // beside the company that is open.
    QVariantMap submit(const QString &key, const QVariantMap &values, const QString &user = backupChief)
    {
        SubmitContext ctx{*db, user, QStringLiteral("Акме ООД"), QDate(2026, 3, 1), folder(), mailPassword};
        return submitForm(ctx, FormKey::split(key), values);
    }
    static QString errorOf(const QVariantMap &answer) { return answer.value(QStringLiteral("error")).toString(); }

private Q_SLOTS:
    void initTestCase()
    {
        // Lowers the cost of sealing before anything is sealed, so deriving keys from passwords
        // does not slow the tests; cleanupTestCase sets it back to the default value.
        cryptobox::setSealingCostForTests({1, 8192});
        CompanyInfo info;
        info.name = QStringLiteral("Акме ООД");
        info.eik = QStringLiteral("123456786");
        QCOMPARE(CompanyRegistry(templates.path()).create(info, 2026, backupChief, &acmeTemplate).error, QString());
        // In WAL mode recent changes can sit in a separate file beside the database. Switching to
        // DELETE brings everything into the one file, which is all that init copies.
        Database::open(acmeTemplate)->exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
    }
    void cleanupTestCase() { cryptobox::setSealingCostForTests({}); }
    // Copying the template is cheaper than creating a company for each test and data row, and
    // gives each the same starting state.
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QDir().mkpath(folder());
        const QString path = QDir(folder()).filePath(QStringLiteral("akme-ood.bmk"));
        QVERIFY(QFile::copy(acmeTemplate, path));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        db = Database::open(path);
    }
    // Closes the database first, because deleting the QTemporaryDir removes the folder with the
    // file still in it.
    void cleanup()
    {
        db.reset();
        dir.reset();
    }

    void built()
    {
        for (const QString &kind : {QStringLiteral("backup"), QStringLiteral("encbackup"), QStringLiteral("decbackup")})
            QVERIFY(formKindBuilt(kind));
    }

    void scheduleForm()
    {
        const QVariantMap form = formFor(formContext(), QStringLiteral("backup:schedule"));
        QCOMPARE(form.value(QStringLiteral("title")).toString(), QStringLiteral("Архив по график"));
        // 4 hours is the interval of a company that has never set one; scheduleSubmission expects
        // the same 4 after a refused value.
        QCOMPARE(fieldOf(form, QStringLiteral("hours")).value(QStringLiteral("value")).toString(), QStringLiteral("4"));
    }

    // A missing, empty or "0" argument all mean that no folder was chosen, and the Documents
    // folder is proposed. A file URL is turned into a plain path, with its Cyrillic letters kept.
    void sealFolder_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("folder");
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QTest::newRow("no argument") << "encbackup" << documents;
        QTest::newRow("empty argument") << "encbackup:" << documents;
        QTest::newRow("zero") << "encbackup:0" << documents;
        QTest::newRow("a folder URL") << "encbackup:file:///media/usb/архиви" << "/media/usb/архиви";
        QTest::newRow("a plain path") << "encbackup:/media/usb" << "/media/usb";
    }
    void sealFolder()
    {
        QFETCH(QString, key);
        QFETCH(QString, folder);
        const QVariantMap form = formFor(formContext(), key);
        QCOMPARE(form.value(QStringLiteral("title")).toString(), QStringLiteral("Шифрован архив"));
        QCOMPARE(form.value(QStringLiteral("ok")).toString(), QStringLiteral("Създай"));
        // Paths are shown with the separators of the platform, so the expected value is converted
        // the same way.
        QCOMPARE(fieldOf(form, QStringLiteral("folder")).value(QStringLiteral("value")).toString(),
                 QDir::toNativeSeparators(folder));
        QCOMPARE(fieldOf(form, QStringLiteral("password")).value(QStringLiteral("type")).toString(),
                 QStringLiteral("password"));
        QCOMPARE(fieldOf(form, QStringLiteral("password")).value(QStringLiteral("label")).toString(),
                 QStringLiteral("Парола (поне 12 знака)"));
    }

    // The proposed name is the file name without its ending and time stamp, plus "(от архив)".
    // Stamps of six and of four time digits both go: "Акме-20260305-0915.bmk-enc" gives "Акме (от
    // архив)". Without a file the name stays empty instead of being the suffix alone.
    void openProposal_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::newRow("no file") << "decbackup" << "" << "";
        QTest::newRow("zero") << "decbackup:0" << "" << "";
        QTest::newRow("stamp to the second") << "decbackup:/m/Акме ООД-20260305-091507.bmk-enc"
                                             << "/m/Акме ООД-20260305-091507.bmk-enc" << "Акме ООД (от архив)";
        QTest::newRow("stamp to the minute") << "decbackup:file:///m/Акме-20260305-0915.bmk-enc"
                                             << "/m/Акме-20260305-0915.bmk-enc" << "Акме (от архив)";
        QTest::newRow("no stamp") << "decbackup:/m/копие.bmk-enc" << "/m/копие.bmk-enc" << "копие (от архив)";
    }
    void openProposal()
    {
        QFETCH(QString, key);
        QFETCH(QString, file);
        QFETCH(QString, name);
        const QVariantMap form = formFor(formContext(), key);
        QCOMPARE(form.value(QStringLiteral("title")).toString(), QStringLiteral("Отваряне на шифрован архив"));
        QCOMPARE(fieldOf(form, QStringLiteral("file")).value(QStringLiteral("value")).toString(),
                 QDir::toNativeSeparators(file));
        QCOMPARE(fieldOf(form, QStringLiteral("name")).value(QStringLiteral("value")).toString(), name);
    }

    // Covers the limits of the range 0 to 24: "25" is just above it, and "0" is accepted because
    // it means a backup only on closing. Text that is not a whole number gets an error of its own.
    void scheduleSubmission_data()
    {
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << "" << "Въведете цяло число часове.";
        QTest::newRow("decimal") << "2,5" << "Въведете цяло число часове.";
        QTest::newRow("too many") << "25" << "Въведете от 0 до 24 часа; 0 означава архив само при затваряне.";
        QTest::newRow("six") << "6" << "";
        QTest::newRow("only on close") << "0" << "";
    }
    void scheduleSubmission()
    {
        QFETCH(QString, hours);
        QFETCH(QString, error);
        const QVariantMap answer = submit(QStringLiteral("backup"), {{QStringLiteral("hours"), hours}});
        QCOMPARE(errorOf(answer), error);
        // Reads the interval back from the company: an accepted "6" is stored as 6, and a refused
        // "25" leaves the 4 that applied before.
        QCOMPARE(CompanyRegistry::backupIntervalHours(*db), error.isEmpty() ? hours.toInt() : 4);
    }

    // The whole road: a sealed copy into a folder, then opened as a new
    // company file beside the others.
    void sealAndOpen()
    {
        const QString usb = dir->filePath(QStringLiteral("usb"));
        QDir().mkpath(usb);
        // The repeated password has one extra space at the end, so this refusal also shows that
        // passwords are compared untrimmed.
        QCOMPARE(errorOf(submit(QStringLiteral("encbackup:") + usb,
                                {{QStringLiteral("folder"), QDir::toNativeSeparators(usb)},
                                 {QStringLiteral("password"), goodPassword},
                                 {QStringLiteral("again"), goodPassword + QLatin1Char(' ')}})),
                 QStringLiteral("Двете пароли са различни."));
        // Both fields agree here, which leaves the length as the only reason to refuse. "кратка"
        // has 6 letters but takes 12 bytes in UTF-8, so the minimum has to be counted in
        // characters.
        QCOMPARE(errorOf(submit(QStringLiteral("encbackup:"), {{QStringLiteral("folder"), usb},
                                                               {QStringLiteral("password"), QStringLiteral("кратка")},
                                                               {QStringLiteral("again"), QStringLiteral("кратка")}})),
                 QStringLiteral("Паролата за архива е поне 12 знака."));
        // Hidden files are listed as well, so a partly written temporary file from either refusal
        // would be noticed.
        QCOMPARE(QDir(usb).entryList(QDir::Files | QDir::Hidden).size(), 0);
        // The key carries no folder this time; the archive must go where the submitted "folder"
        // field says.
        const QVariantMap sealed = submit(QStringLiteral("encbackup:"), {{QStringLiteral("folder"), usb},
                                                                         {QStringLiteral("password"), goodPassword},
                                                                         {QStringLiteral("again"), goodPassword}});
        QCOMPARE(errorOf(sealed), QString());
        const QStringList written = QDir(usb).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(written.size(), 1);
        // The archive's name is chosen by the program, so the test takes it from the folder, where
        // it is the only file.
        const QString file = QDir(usb).filePath(written.first());

        // Submits the opening form for the one archive, varying only name, password and user, so
        // each refusal below has a single cause.
        const auto open = [&](const QString &name, const QString &password, const QString &user = backupChief) {
            return submit(QStringLiteral("decbackup:") + file, {{QStringLiteral("file"), QDir::toNativeSeparators(file)},
                                                                 {QStringLiteral("password"), password},
                                                                 {QStringLiteral("name"), name}},
                          user);
        };
        QCOMPARE(errorOf(open(QStringLiteral("  "), goodPassword)), QStringLiteral("Въведете име за новия фирмен файл."));
        QCOMPARE(errorOf(open(QStringLiteral("x"), goodPassword + QLatin1Char('!'))),
                 QStringLiteral("Паролата е грешна или файлът е повреден."));
        // A wrong password must not leave a company file behind, not even an incomplete one.
        QVERIFY(!QFile::exists(QDir(folder()).filePath(QStringLiteral("x.bmk"))));
        db->exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('aud', 'Одитор', 'auditor')"));
        // The password is right and the name "x" is free, so only the auditor's role can be the
        // reason for this refusal.
        QVERIFY(errorOf(open(QStringLiteral("x"), goodPassword, QStringLiteral("Одитор")))
                    .startsWith(QStringLiteral("Нямате право за това действие")));

        // "/" and ":" in the name become "-", so "a/b:c" ends up as a-b-c.bmk in the company
        // folder and not in a subfolder "a".
        const QVariantMap opened = open(QStringLiteral("a/b:c"), goodPassword);
        QCOMPARE(errorOf(opened), QString());
        QCOMPARE(opened.value(QStringLiteral("message")).toString(),
                 QStringLiteral("Архивът е записан като „a-b-c“. Отворете фирмата от „Файл › Фирми“."));
        const QString target = QDir(folder()).filePath(QStringLiteral("a-b-c.bmk"));
        QCOMPARE(CompanyRegistry::verifyBackup(target, nullptr).error, QString());
        // The entry is looked for in the company that was open during the submission, not in the
        // newly written file; the highest id is the latest action.
        QCOMPARE(db->scalar(QStringLiteral("SELECT action FROM audit_log ORDER BY id DESC LIMIT 1")).toString(),
                 QStringLiteral("Отворен шифрован архив като фирмен файл: a-b-c.bmk"));
        // The same name again is refused and the file stays.
        QCOMPARE(errorOf(open(QStringLiteral("a-b-c"), goodPassword)),
                 QStringLiteral("Вече има файл „%1“.").arg(QDir::toNativeSeparators(target)));
        // Verified a second time because the refused attempt must not have overwritten or damaged
        // the file.
        QCOMPARE(CompanyRegistry::verifyBackup(target, nullptr).error, QString());
    }
};

} // namespace

BRINMARK_TEST(TestBackupForms)
#include "tst_backup_forms.moc"
