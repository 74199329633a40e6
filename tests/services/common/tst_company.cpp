/*
 * Tests the on/off settings, the company data and the person who submits declarations, using
 * SettingsService and CompanyAdmin on an in-memory database. Before each case init seeds company
 * row 1, a chief accountant and an accountant, so a test can act as someone who holds the right or
 * as someone who lacks it. Results are judged by the error text, which is empty on success, and by
 * reading the settings, company and audit_log tables directly instead of trusting the service's
 * own answer. Refused calls are also checked for leaving the stored data as it was.
 */
#include "BrinmarkTest.h"
#include "data/AuditCapture.h"
#include "data/Database.h"
#include "services/company/CompanyAdmin.h"
#include "services/common/SettingsService.h"

#include <QSqlQuery>
#include <QTest>

using namespace tolmo;

// The macro specialises a Qt template, so it stands at global scope with the type's full name,
// outside the anonymous namespace. validate_data and validate pass CompanyInfo through a test data
// column.
Q_DECLARE_METATYPE(tolmo::CompanyInfo)

namespace {

namespace {

// A company that passes validation, from which the rows of validate_data each spoil a field or
// two. The check digit of the EIK is real: the first eight digits weighted 1 to 8 sum to 204,
// which leaves 6 modulo 11, the ninth digit. The accounting basis, currency and VAT period stay at
// the defaults of CompanyInfo.
CompanyInfo validCompany()
{
    CompanyInfo info;
    info.name = QStringLiteral("Тест ООД");
    info.eik = QStringLiteral("123456786");
    info.vatNumber = QStringLiteral("BG123456786");
    info.address = QStringLiteral("София, ул. Тест 1");
    info.representative = QStringLiteral("Мария Иванова");
    info.vatRegisteredOn = QDate(2020, 3, 1);
    info.iban = QStringLiteral("BG80 BNBG 9661 1020 3456 78");
    return info;
}

} // namespace

class TestCompany : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    // Reads the raw stored text, so a test can tell "0" from "1" without going through isOn.
    QString value(const QString &key) const
    {
        return db->scalar(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key}).toString();
    }
    int audits() const { return db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toInt(); }
    // Joins the newest audit row into one string for a single comparison. In SQL, joining NULL to
    // a text gives NULL, so COALESCE puts a dash for a missing entity_id; otherwise entries for
    // settings would lose the whole string.
    QString lastAudit() const
    {
        return db->scalar(QStringLiteral("SELECT action || ' | ' || user_name || ' | ' || entity || ' | ' || "
                                         "COALESCE(entity_id, '-') FROM audit_log ORDER BY id DESC LIMIT 1"))
            .toString();
    }
    // The tests address the result by position: 2 is the VAT number, 3 the address, 4 the
    // representative, 8 the VAT registration date and 9 the IBAN. A new column needs the loop
    // limit raised and, unless it goes last, these indexes moved. The list is empty if row 1 does
    // not exist.
    QVariantList companyRow() const
    {
        QSqlQuery q = db->exec(QStringLiteral("SELECT name, eik, vat_number, address, representative, accounting_basis, "
                                              "currency, vat_period, vat_registered_on, iban FROM company WHERE id = 1"));
        QVariantList row;
        if (q.next()) {
            for (int i = 0; i < 10; ++i)
                row << q.value(i);
        }
        return row;
    }

private Q_SLOTS:
    // The representative seeded here is the name submitterOfNewCompany expects, and the currency
    // EUR is the one updateRoundTrip expects to survive. Both users are active, so rights are
    // enforced.
    void init()
    {
        db = Database::openInMemory();
        db->exec(QStringLiteral("INSERT INTO company (id, name, representative, currency) "
                                "VALUES (1, 'Стара', 'Петър Петров', 'EUR')"));
        db->exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('chief', 'Главна', "
                                "'chief_accountant'), ('bob', 'Боб', 'accountant')"));
        // Comes after the seed inserts, and its result is not used. updateNeedsRight expects
        // audit_log to have no rows when a test starts.
        audit::takePending(*db, 20);
    }
    void cleanup() { db.reset(); }

    // Order matters as well as content: isOn reads four_eyes as element 4 of this list. The two
    // lists run in parallel, so of the 8 switches check_duplicates, backup_on_close and
    // auto_signout start on.
    void seededSwitches()
    {
        const QList<SettingSwitch> list = SettingsService(*db, QStringLiteral("chief")).settings();
        QStringList keys;
        QList<bool> on;
        for (const SettingSwitch &s : list) {
            keys << s.key;
            on << s.on;
        }
        QCOMPARE(keys, (QStringList{"check_duplicates", "show_bgn", "backup_on_close", "storno_reverse", "four_eyes",
                                    "auto_signout", "vat_refund_92_3", "vat_refund_92_4"}));
        QCOMPARE(on, (QList<bool>{true, false, true, false, false, true, false, false}));
        QCOMPARE(list.at(4).title, QStringLiteral("Разделение на въвеждащ и одобряващ при осчетоводяване"));
        QCOMPARE(list.at(5).title, QStringLiteral("Автоматичен изход след 15 минути без действие (при пароли)"));
    }

    // Just the text "1" means on; "yes", an empty text and NULL mean off. The default counts when
    // the row is missing, not when its value is odd, so "yes" with a default of true still gives
    // false.
    void isOn_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid = no row
        QTest::addColumn<bool>("defaultValue");
        QTest::addColumn<bool>("on");
        QTest::newRow("missing, default off") << QVariant() << false << false;
        QTest::newRow("missing, default on") << QVariant() << true << true;
        QTest::newRow("one") << QVariant(QStringLiteral("1")) << false << true;
        QTest::newRow("zero") << QVariant(QStringLiteral("0")) << true << false;
        QTest::newRow("yes") << QVariant(QStringLiteral("yes")) << true << false;
        QTest::newRow("empty") << QVariant(QStringLiteral("")) << true << false;
        // This variant has a type but no value. It is valid, so isOn does insert a row, unlike for
        // the plain QVariant() of the first two cases.
        QTest::newRow("null") << QVariant(QMetaType(QMetaType::QString)) << true << false;
    }
    void isOn()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, defaultValue);
        QFETCH(bool, on);
        // The database comes with a four_eyes row, which has to go first so that the case alone
        // decides whether a row exists.
        db->exec(QStringLiteral("DELETE FROM settings WHERE key = 'four_eyes'"));
        if (stored.isValid())
            db->exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('four_eyes', ?)"), {stored});
        const SettingsService service(*db, QStringLiteral("chief"));
        QCOMPARE(service.isOn(QStringLiteral("four_eyes"), defaultValue), on);
        // settings takes no default from the caller, so a missing row shows as off here even where
        // isOn was given true and returned true.
        QCOMPARE(service.settings().at(4).on, stored.isValid() ? on : false);
    }

    // Switching off stores "0" and keeps the row, and the audit entry names the switch by its
    // title, not by its key. The id of a successful result is 0, so success has to be read from
    // the error text or ok.
    void setSwitch()
    {
        const SettingsService service(*db, QStringLiteral("chief"));
        const QString title = QStringLiteral("Разделение на въвеждащ и одобряващ при осчетоводяване");
        QCOMPARE(service.set(QStringLiteral("four_eyes"), true).error, QString());
        QCOMPARE(value(QStringLiteral("four_eyes")), QStringLiteral("1"));
        QCOMPARE(lastAudit(), QStringLiteral("Включена настройка: %1 | chief | settings | -").arg(title));
        QVERIFY(service.isOn(QStringLiteral("four_eyes"), false));
        QCOMPARE(service.set(QStringLiteral("four_eyes"), false).id, 0);
        QCOMPARE(value(QStringLiteral("four_eyes")), QStringLiteral("0"));
        QCOMPARE(lastAudit(), QStringLiteral("Изключена настройка: %1 | chief | settings | -").arg(title));
        // A key that is not one of the switches belongs to its own service
        // and is refused here, with nothing written.
        const QString before = lastAudit();
        // The value is read before the call and compared afterwards, so the test does not depend
        // on what the database holds for this key.
        const QString stored = value(QStringLiteral("stock.sale_issue"));
        QCOMPARE(service.set(QStringLiteral("stock.sale_issue"), false).error, QStringLiteral("Няма такава настройка."));
        QCOMPARE(value(QStringLiteral("stock.sale_issue")), stored);
        QCOMPARE(lastAudit(), before);
        // A deleted switch row is written anew.
        db->exec(QStringLiteral("DELETE FROM settings WHERE key = 'show_bgn'"));
        QVERIFY(service.set(QStringLiteral("show_bgn"), true).ok());
        QCOMPARE(value(QStringLiteral("show_bgn")), QStringLiteral("1"));
    }

    // The accountant role lacks admin.settings. The refusal must come before any writing: the
    // switch stays at its initial "0" and the number of audit rows does not change.
    void setSwitchNeedsRight()
    {
        const int before = audits();
        const IdResult r = SettingsService(*db, QStringLiteral("bob")).set(QStringLiteral("four_eyes"), true);
        QCOMPARE(r.error, QStringLiteral("Нямате право за това действие: Администрация · настройки и политика за вход "
                                         "(роля Оперативен счетоводител)."));
        QCOMPARE(value(QStringLiteral("four_eyes")), QStringLiteral("0"));
        QCOMPARE(audits(), before);
    }

    void validate_data()
    {
        QTest::addColumn<CompanyInfo>("info");
        QTest::addColumn<QString>("error");
        CompanyInfo c = validCompany();
        QTest::newRow("valid") << c << "";
        c = validCompany();
        c.name = QStringLiteral("  ");
        // Two faults at once, but one message is expected: the name is checked before the EIK.
        c.eik.clear();
        QTest::newRow("no name") << c << "Въведете наименование на фирмата.";
        c = validCompany();
        c.eik = QStringLiteral(" ");
        QTest::newRow("no eik") << c << "Въведете ЕИК на фирмата.";
        c = validCompany();
        // One more than the right last digit, so the length is fine and the check digit alone
        // fails.
        c.eik = QStringLiteral("123456787");
        QTest::newRow("eik check digit") << c << "Контролната цифра на ЕИК 123456787 не съвпада.";
        c = validCompany();
        c.eik = QStringLiteral("12345678");
        QTest::newRow("eik length") << c << "ЕИК трябва да има 9 или 13 цифри.";
        c = validCompany();
        c.vatNumber = QStringLiteral("BG123456787");
        QTest::newRow("vat number")
            << c << "ИН по ДДС BG123456787 е невалиден: след BG се очакват ЕИК или ЕГН с вярна контролна цифра.";
        c = validCompany();
        // The message shows the IBAN without the outer spaces but with its inner groups as typed.
        c.iban = QStringLiteral(" BG80 BNBG 9661 1020 3456 79 ");
        QTest::newRow("iban") << c << "IBAN BG80 BNBG 9661 1020 3456 79 е невалиден.";
        c = validCompany();
        c.iban = QStringLiteral("   ");
        QTest::newRow("blank iban") << c << "";
        c = validCompany();
        c.accountingBasis = QStringLiteral("нсс");
        QTest::newRow("basis lower case") << c << "Счетоводната база е НСС или МСС.";
        c = validCompany();
        c.accountingBasis = QStringLiteral("МСС");
        QTest::newRow("basis IFRS") << c << "";
        c = validCompany();
        c.vatRegisteredOn = QDate();
        QTest::newRow("vat without date") << c << "Въведете датата на регистрация по ЗДДС.";
        // Carries on from the row above without a fresh validCompany, so the date is still empty.
        // Without a VAT number the date is no longer required.
        c.vatNumber.clear();
        QTest::newRow("no vat, no date") << c << "";
    }
    // Runs each case through the static check and through update, which must give the same error.
    // After a failure the company row has to be identical to the one read before, so nothing may
    // be written halfway.
    void validate()
    {
        QFETCH(CompanyInfo, info);
        QFETCH(QString, error);
        QCOMPARE(CompanyAdmin::validate(info), error);
        const QVariantList before = companyRow();
        const IdResult r = CompanyAdmin(*db, QStringLiteral("chief")).update(info);
        QCOMPARE(r.error, error);
        QCOMPARE(r.id, 0);
        if (!error.isEmpty())
            QCOMPARE(companyRow(), before);
    }

    // Shows what update cleans up before storing. Outer spaces go, the VAT number bg 123-456.786
    // becomes BG123456786, and the IBAN loses its spaces and turns to capitals. The USD given here
    // is ignored and the row keeps EUR.
    void updateRoundTrip()
    {
        CompanyInfo info = validCompany();
        info.name = QStringLiteral("  Тест ООД ");
        info.eik = QStringLiteral(" 123456786 ");
        info.vatNumber = QStringLiteral("bg 123-456.786");
        info.address = QStringLiteral("  ");
        info.iban = QStringLiteral("bg80 bnbg 9661 1020 3456 78");
        info.vatPeriod = QStringLiteral("quarterly");
        info.currency = QStringLiteral("USD");
        QCOMPARE(CompanyAdmin(*db, QStringLiteral("chief")).update(info).error, QString());
        QVariantList stored = companyRow();
        QVERIFY(stored.at(3).isNull()); // a blank address is no address
        // The null has just been checked, so an empty string takes its place and the whole row can
        // be compared in one step.
        stored[3] = QString();
        QCOMPARE(stored, (QVariantList{"Тест ООД", "123456786", "BG123456786", QString(), "Мария Иванова", "НСС", "EUR",
                                       "quarterly", "2020-03-01", "BG80BNBG96611020345678"}));
        QCOMPARE(lastAudit(), QStringLiteral("Променени данни на фирмата | chief | company | 1"));

        // Without a VAT number neither the number nor the date is kept.
        info = validCompany();
        info.vatNumber = QStringLiteral(" ");
        info.representative.clear();
        info.iban = QStringLiteral("   ");
        QVERIFY(CompanyAdmin(*db, QStringLiteral("chief")).update(info).ok());
        const QVariantList row = companyRow();
        QVERIFY(row.at(2).isNull());
        QVERIFY(row.at(4).isNull());
        // The date in info is still 1 March 2020, so this null shows that update itself drops it
        // when the VAT number is blank.
        QVERIFY(row.at(8).isNull());
        QVERIFY(row.at(9).isNull());
        // The first update stored NULL here, so a later one can fill the address in again.
        QCOMPARE(row.at(3).toString(), QStringLiteral("София, ул. Тест 1"));
    }

    // Signs in by full name where the other refusals use the login bob; both lead to the
    // accountant role.
    void updateNeedsRight()
    {
        const QVariantList before = companyRow();
        const IdResult r = CompanyAdmin(*db, QStringLiteral("Боб")).update(validCompany());
        QCOMPARE(r.error, QStringLiteral("Нямате право за това действие: Администрация · данни за фирмата и параметри "
                                         "на ведомостта (роля Оперативен счетоводител)."));
        QCOMPARE(companyRow(), before);
        QCOMPARE(audits(), 0);
    }

    // With nothing saved yet, the name comes from the representative in the company row and the
    // role is "R"; the remaining fields checked are empty.
    void submitterOfNewCompany()
    {
        const NapSubmitter s = CompanyAdmin(*db, QStringLiteral("chief")).submitter();
        QCOMPARE(s.name, QStringLiteral("Петър Петров"));
        QCOMPARE(s.role, QStringLiteral("R"));
        QCOMPARE(s.id, QString());
        QCOMPARE(s.postCode, QString());
    }

    // After the first two rows the name is a single letter that passes, so the field under test
    // alone decides the result. An id may be empty or have up to 15 Latin letters and digits: 15
    // pass, 16 fail. The role must be a capital R or A.
    void setSubmitter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("postCode");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("error");
        const QString idError = QStringLiteral("ЕГН, ЛНЧ или служебният номер е до 15 цифри и букви.");
        const QString postError = QStringLiteral("Пощенският код е от 4 цифри.");
        const QString roleError = QStringLiteral("Изберете качеството на лицето: представляващ или пълномощник.");
        QTest::newRow("all good") << "Иван Петров Иванов" << "7501010010" << "1000" << "R" << "";
        QTest::newRow("no name") << "   " << "" << "" << "R"
                                 << "Въведете трите имена на лицето, което подава декларациите.";
        QTest::newRow("id of 16 digits") << "И" << "1234567890123456" << "" << "R" << idError;
        QTest::newRow("id of 15 letters and digits") << "И" << "ABC123def456GHI" << "" << "A" << "";
        QTest::newRow("empty id") << "И" << "" << "" << "A" << "";
        QTest::newRow("id with a hyphen") << "И" << "12-34" << "" << "R" << idError;
        QTest::newRow("id in Cyrillic") << "И" << "АБВ" << "" << "R" << idError;
        QTest::newRow("post code of 5") << "И" << "" << "10000" << "R" << postError;
        QTest::newRow("post code letters") << "И" << "" << "10a0" << "R" << postError;
        QTest::newRow("empty role") << "И" << "" << "" << "" << roleError;
        QTest::newRow("lower-case role") << "И" << "" << "" << "r" << roleError;
    }
    void setSubmitter()
    {
        QFETCH(QString, name);
        QFETCH(QString, id);
        QFETCH(QString, postCode);
        QFETCH(QString, role);
        QFETCH(QString, error);
        NapSubmitter s;
        s.name = name;
        s.id = id;
        s.postCode = postCode;
        s.role = role;
        const IdResult r = CompanyAdmin(*db, QStringLiteral("chief")).setSubmitter(s);
        QCOMPARE(r.error, error);
        // Saving is all or nothing: success leaves 6 rows, one for each field of the submitter,
        // including the city and address this test leaves unset. A refusal leaves none.
        const int stored =
            db->scalar(QStringLiteral("SELECT COUNT(*) FROM settings WHERE key LIKE 'nap.submitter.%'")).toInt();
        QCOMPARE(stored, error.isEmpty() ? 6 : 0);
    }

    // Outer spaces are cut and runs of inner spaces shrink to one, in the name, city and address
    // alike. The audit entry already carries the cleaned name.
    void submitterRoundTrip()
    {
        NapSubmitter s;
        s.name = QStringLiteral("  Иван   Петров  Иванов ");
        s.id = QStringLiteral(" 7501010010 ");
        s.city = QStringLiteral(" Стара   Загора ");
        s.postCode = QStringLiteral(" 6000 ");
        s.address = QStringLiteral(" ул.  Първа 1 ");
        s.role = QStringLiteral("A");
        const CompanyAdmin admin(*db, QStringLiteral("chief"));
        QCOMPARE(admin.setSubmitter(s).error, QString());
        QCOMPARE(lastAudit(), QStringLiteral("Променени данни на лицето, подаващо декларациите: Иван Петров Иванов | "
                                             "chief | company | 1"));
        const NapSubmitter back = admin.submitter();
        QCOMPARE(back.name, QStringLiteral("Иван Петров Иванов"));
        QCOMPARE(back.id, QStringLiteral("7501010010"));
        QCOMPARE(back.city, QStringLiteral("Стара Загора"));
        QCOMPARE(back.postCode, QStringLiteral("6000"));
        QCOMPARE(back.address, QStringLiteral("ул. Първа 1"));
        QCOMPARE(back.role, QStringLiteral("A"));

        // Empty fields are stored as empty texts, not NULL.
        NapSubmitter bare;
        // Of the 6 stored fields the name and the default role have text, which leaves 4 empty
        // ones. They replace the earlier values, so Стара Загора must be gone afterwards.
        bare.name = QStringLiteral("Мария");
        QVERIFY(admin.setSubmitter(bare).ok());
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM settings WHERE key LIKE 'nap.submitter.%' "
                                           "AND value = ''"))
                     .toInt(),
                 4);
        QCOMPARE(admin.submitter().city, QString());

        // An empty stored role falls back to the representative's "R".
        db->exec(QStringLiteral("UPDATE settings SET value = '' WHERE key = 'nap.submitter.role'"));
        QCOMPARE(admin.submitter().role, QStringLiteral("R"));
    }

    // The refusal starts with the same right as in updateNeedsRight, so company data and submitter
    // are guarded alike. Comparing the start of the text is enough, and no submitter row may
    // appear.
    void setSubmitterNeedsRight()
    {
        NapSubmitter s;
        s.name = QStringLiteral("Мария");
        const IdResult r = CompanyAdmin(*db, QStringLiteral("bob")).setSubmitter(s);
        QVERIFY(r.error.startsWith(QStringLiteral("Нямате право за това действие: Администрация · данни за фирмата")));
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM settings WHERE key LIKE 'nap.submitter.%'")).toInt(), 0);
    }
};

} // namespace

// As the Q_OBJECT class lives in this .cpp file, its generated meta-object code is pulled in by
// the .moc include that follows, after the class is complete.
BRINMARK_TEST(TestCompany)
#include "tst_company.moc"
