/*
 * Exercises PartnerService from saving a partner to recording a VIES answer, against a database
 * built afresh for each test run. Saving is checked through the returned IdResult, the stored row
 * flattened to one string, and the latest audit line, so cleaning, validation, duplicates and
 * rights are all judged by what reached the tables. The VIES half follows the order of a real
 * check: building the request body, parsing the reply into a ViesResult, then recording it on the
 * partner. Refusals are expected to leave both the partner data and the audit log as they were.
 */
#include "BrinmarkTest.h"
#include "ChiefFixture.h"
#include "data/Database.h"
#include "services/masterdata/PartnerService.h"

#include <QSqlQuery>
#include <QTest>

using namespace tolmo;

// Lets PartnerInput travel through a QTest data column and back out through QFETCH. The macro
// specialises a Qt template, so it has to stand at global scope with the qualified name, outside
// the namespaces below.
Q_DECLARE_METATYPE(tolmo::PartnerInput)

namespace {

namespace {

// Sets the name alone, so whatever else a test sees in the stored row comes from defaults. The
// "bare" row shows them: country BG, active 1, an empty city and NULL for the other optional
// columns.
PartnerInput partner(const QString &name)
{
    PartnerInput p;
    p.name = name;
    return p;
}

} // namespace

// QTest finds the private slots through the meta-object, running each as a test except init,
// cleanup and the _data functions, which it pairs by name. As the class with Q_OBJECT sits in a
// .cpp, the .moc include at the end must stay.
class TestPartners : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    // Builds a new service on every call, so nothing carries over between two saves except what is
    // in the database. The name given is the acting user: saves under this one succeed, while the
    // same calls under "Одит" are refused.
    PartnerService chief() const { return PartnerService(*db, QStringLiteral("Главна")); }
    int count(const QString &table) const
    {
        // A table name cannot be bound as an SQL parameter, so it is pasted into the text. Pass
        // only literals from the tests.
        return db->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
    }
    // name|role|eik|vat|city|country|iban|active|email|address with "-" for NULL
    QString row(qint64 id) const
    {
        // In SQL, joining NULL with || makes the whole result NULL, hence COALESCE around the
        // optional columns. It also keeps NULL apart from an empty string:
        // "Бета|-|-|-||BG|-|1|-|-" has NULL for role, EIK and VAT number, but '' for the city.
        return db
            ->scalar(QStringLiteral(
                         "SELECT name || '|' || COALESCE(role, '-') || '|' || COALESCE(eik, '-') || '|' || "
                         "COALESCE(vat_number, '-') || '|' || COALESCE(city, '-') || '|' || country || '|' || "
                         "COALESCE(iban, '-') || '|' || active || '|' || COALESCE(email, '-') || '|' || "
                         "COALESCE(address, '-') FROM partners WHERE id = ?"),
                     {id})
            .toString();
    }
    // Gives status|name|checked. The time of the check is reduced to 1 or 0, because its exact
    // value changes from run to run: "-|-|0" is a partner with no recorded check, "valid|-|1" one
    // confirmed without a name.
    QString vies(qint64 id) const
    {
        return db
            ->scalar(QStringLiteral("SELECT COALESCE(vies_status, '-') || '|' || COALESCE(vies_name, '-') || '|' || "
                                    "(vies_checked_at IS NOT NULL) FROM partners WHERE id = ?"),
                     {id})
            .toString();
    }
    // The tests expect this as text|partner|id, so one comparison covers both the wording and the
    // partner it points to.
    QString lastAudit() const { return test::lastAuditRow(*db); }

private Q_SLOTS:
    // QTest calls this before every test function and before every data row. The rows of saveNew
    // rely on it: a refused input is expected to leave 0 partners and 0 audit lines, which holds
    // only if no earlier row shares the database and the fixture itself leaves both tables empty.
    void init()
    {
        db = test::companyWithChief(QStringLiteral("audit"), QStringLiteral("Одит"), QStringLiteral("auditor"));
    }
    // Runs after a failed comparison too, so the next row never meets a database left over from a
    // failure.
    void cleanup() { db.reset(); }

    void saveNew_data()
    {
        // Values must be streamed in the order of these columns. An empty error means that the
        // save has to succeed; on refused rows the stored column is not looked at.
        QTest::addColumn<PartnerInput>("input");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("stored");

        // Each field carries its own kind of untidiness. Texts are trimmed and inner runs of
        // spaces shrink to one; the VAT number loses spaces, dots and hyphens and is put in
        // capitals, so "bg 123.456-786" becomes BG123456786; the IBAN loses its spaces.
        PartnerInput full = partner(QStringLiteral("  Алфа   ООД "));
        full.role = QStringLiteral(" Клиент ");
        full.eik = QStringLiteral(" 123456786 ");
        full.vatNumber = QStringLiteral("bg 123.456-786");
        full.city = QStringLiteral(" София ");
        full.country = QStringLiteral("bg");
        full.iban = QStringLiteral("bg80 bnbg 9661 1020 3456 78");
        full.email = QStringLiteral("  office@alfa.bg ");
        full.address = QStringLiteral(" ул.  Първа   1 ");
        QTest::newRow("cleaned") << full << ""
                                 << "Алфа ООД|Клиент|123456786|BG123456786|София|BG|BG80BNBG96611020345678|1|"
                                    "office@alfa.bg|ул. Първа 1";
        QTest::newRow("bare") << partner(QStringLiteral("Бета")) << "" << "Бета|-|-|-||BG|-|1|-|-";
        // A name of spaces only counts as missing, since it is judged after trimming.
        QTest::newRow("blank name") << partner(QStringLiteral("   ")) << "Въведете наименование на контрагента." << "";

        // From here p is reused and changed between rows. Each << stores a copy, so later changes
        // do not reach earlier rows, but a field set for one row stays in force until it is
        // cleared or p is built anew.
        PartnerInput p = partner(QStringLiteral("Х"));
        p.country = QStringLiteral("BGR");
        QTest::newRow("three-letter country") << p << "Държавата е двубуквен код, напр. BG, DE." << "";
        // Only the length of the country is checked, not that its characters are letters, so "1$"
        // is accepted and stored.
        p.country = QStringLiteral("1$");
        QTest::newRow("any two characters") << p << "" << "Х|-|-|-||1$|-|1|-|-";

        p = partner(QStringLiteral("Х"));
        // A ten-digit personal number is accepted in the EIK field if its own check digit is
        // right. Here the weights 2, 4, 8, 5, 10, 9, 7, 3, 6 give 54, and 54 mod 11 is 10, which
        // is written as 0, the last digit.
        p.eik = QStringLiteral("7501010010");
        QTest::newRow("EGN as EIK") << p << "" << "Х|-|7501010010|-||BG|-|1|-|-";
        // The first eight digits times 1 to 8 add up to 204, and 204 mod 11 is 6. So 123456786
        // passes and 123456787 does not.
        p.eik = QStringLiteral("123456787");
        QTest::newRow("wrong EIK check digit") << p << "Контролната цифра на ЕИК 123456787 не съвпада." << "";
        p.eik = QStringLiteral("12345678");
        QTest::newRow("EIK of eight digits") << p << "ЕИК трябва да има 9 или 13 цифри." << "";
        // The number just refused for its eight digits passes once the country is DE: length and
        // check digit are demanded of Bulgarian partners only.
        p.country = QStringLiteral("DE");
        QTest::newRow("foreign EIK unchecked") << p << "" << "Х|-|12345678|-||DE|-|1|-|-";

        p = partner(QStringLiteral("Х"));
        // Greece is GR as a country but EL as a VAT prefix. The two codes must not be treated as
        // one: EL123456789 is accepted under GR, while GR123456789 is refused as not belonging to
        // it.
        p.country = QStringLiteral("gr");
        p.vatNumber = QStringLiteral("EL123456789");
        QTest::newRow("Greece uses EL") << p << "" << "Х|-|-|EL123456789||GR|-|1|-|-";
        p.vatNumber = QStringLiteral("GR123456789");
        QTest::newRow("Greece with GR") << p << "ИН по ДДС GR123456789 не е от държава GR." << "";
        // A company in Belfast: a United Kingdom address, a number of
        // Northern Ireland for its goods.
        p.country = QStringLiteral("GB");
        // The city is empty, so nothing in the address points to Northern Ireland and the country
        // stays GB although the number begins with XI.
        p.vatNumber = QStringLiteral("XI999999973");
        QTest::newRow("Northern Ireland under GB") << p << "" << "Х|-|-|XI999999973||GB|-|1|-|-";
        // A postcode of Northern Ireland (BT…) puts a United Kingdom address
        // under XI, whichever of its two numbers the trader gave.
        p.city = QStringLiteral("Belfast bt1 5GS");
        QTest::newRow("Belfast with its XI number") << p << "" << "Х|-|-|XI999999973|Belfast bt1 5GS|XI|-|1|-|-";
        // The move to XI follows the address and does not rewrite the number: GB999999973 is kept
        // as given beside country XI.
        p.vatNumber = QStringLiteral("GB999999973");
        QTest::newRow("Belfast with a GB number") << p << "" << "Х|-|-|GB999999973|Belfast bt1 5GS|XI|-|1|-|-";
        // With the city gone, XI comes from the input itself. A GB number has to be accepted there
        // as well, or a partner moved to XI by its postcode could not be saved again.
        p.city.clear();
        p.country = QStringLiteral("XI");
        QTest::newRow("XI with a GB number") << p << "" << "Х|-|-|GB999999973||XI|-|1|-|-";
        p.country = QStringLiteral("GB");
        p.vatNumber.clear();
        p.city = QStringLiteral("Derry");
        // The postcode stands in the address this time, and the city says nothing the test relies
        // on. Both fields have to be searched.
        p.address = QStringLiteral("12 Queen St, BT48 7AB");
        QTest::newRow("a consumer in Derry") << p << "" << "Х|-|-|-|Derry|XI|-|1|-|12 Queen St, BT48 7AB";
        p.city = QStringLiteral("London SW1A 1AA");
        // "BT" followed by a word is not a postcode, so the country stays GB. A search for the two
        // letters alone would wrongly move this partner to XI.
        p.address = QStringLiteral("BT Tower");
        QTest::newRow("a consumer in London") << p << "" << "Х|-|-|-|London SW1A 1AA|GB|-|1|-|BT Tower";
        // The city alone names Northern Ireland.
        p.city = QStringLiteral(" belfast ");
        p.address.clear();
        QTest::newRow("Belfast, no postcode") << p << "" << "Х|-|-|-|belfast|XI|-|1|-|-";
        // A country outside the Union gives tax numbers of its own, with no
        // prefix and no check digits of ours.
        p = partner(QStringLiteral("Х"));
        p.country = QStringLiteral("SA");
        p.vatNumber = QStringLiteral("399999999900003");
        QTest::newRow("Saudi tax number") << p << "" << "Х|-|-|399999999900003||SA|-|1|-|-";
        // A prefix equal to the country is kept, not stripped: only the space goes, and
        // SA399999999900003 is stored, unlike the row above, which has no prefix.
        p.vatNumber = QStringLiteral("SA 399999999900003");
        QTest::newRow("Saudi tax number with SA") << p << "" << "Х|-|-|SA399999999900003||SA|-|1|-|-";
        // The slash is not among the separators that cleaning drops, so it survives to the check
        // for letters and digits and the number is refused.
        p.vatNumber = QStringLiteral("3999/999");
        QTest::newRow("a third country's odd number")
            << p << "Данъчният номер 3999/999 е невалиден: очакват се от 2 до 20 латински букви и цифри." << "";
        p.country = QStringLiteral("NO");
        // Letters may follow the digits, and the number needs no NO in front.
        p.vatNumber = QStringLiteral("923 456 783 MVA");
        QTest::newRow("Norwegian number of EHF 2.0") << p << "" << "Х|-|-|923456783MVA||NO|-|1|-|-";
        // The free form allowed to third countries has a limit: a number with the prefix of
        // another country, here DE under CH, is still refused.
        p.country = QStringLiteral("CH");
        p.vatNumber = QStringLiteral("DE123456789");
        QTest::newRow("German VAT of a Swiss address") << p << "ИН по ДДС DE123456789 не е от държава CH." << "";
        p = partner(QStringLiteral("Х"));
        p.vatNumber = QStringLiteral("XI999999973");
        p.country = QStringLiteral("FR");
        QTest::newRow("XI of a French address") << p << "ИН по ДДС XI999999973 не е от държава FR." << "";
        p.country = QStringLiteral("BG");
        p.vatNumber = QStringLiteral("DE123456789");
        QTest::newRow("German VAT of a Bulgarian") << p << "ИН по ДДС DE123456789 не е от държава BG." << "";
        // The prefix fits the country here, so the refusal comes from the digits after BG, with
        // the same check digit of 6 as for the EIK.
        p.vatNumber = QStringLiteral("BG123456787");
        QTest::newRow("invalid BG VAT")
            << p << "ИН по ДДС BG123456787 е невалиден: след BG се очакват ЕИК или ЕГН с вярна контролна цифра." << "";

        p = partner(QStringLiteral("Х"));
        // The last digit differs from the valid IBAN of the "cleaned" row, which breaks the
        // checksum. The message repeats the number as it was typed, spaces included.
        p.iban = QStringLiteral("BG80 BNBG 9661 1020 3456 79");
        QTest::newRow("IBAN") << p << "IBAN BG80 BNBG 9661 1020 3456 79 е невалиден." << "";

        // One fault in each: a comma, two @ signs, no dot in the domain, nothing after the dot, a
        // space. The address doubles as the row name, so a failing run shows which one it was.
        for (const char *mail : {"a,b@x.bg", "a@b@x.bg", "a@xbg", "a@x.", "a b@x.bg"}) {
            p = partner(QStringLiteral("Х"));
            p.email = QString::fromUtf8(mail);
            QTest::newRow(mail) << p << QStringLiteral("Имейлът „%1“ е невалиден.").arg(p.email) << "";
        }
    }
    void saveNew()
    {
        QFETCH(PartnerInput, input);
        QFETCH(QString, error);
        QFETCH(QString, stored);
        const IdResult r = chief().save(input);
        QCOMPARE(r.error, error);
        if (error.isEmpty()) {
            QVERIFY(r.id > 0);
            QCOMPARE(row(r.id), stored);
            // A new partner starts with no VIES verdict, whether or not it has a VAT number.
            QCOMPARE(vies(r.id), QStringLiteral("-|-|0"));
            // The audit line carries the cleaned name, not the typed one, hence simplified() on
            // the input.
            QCOMPARE(lastAudit(), QStringLiteral("Добавен контрагент %1|partner|%2").arg(input.name.simplified()).arg(r.id));
        } else {
            // A refusal must return id 0 and write nothing, neither the partner nor an audit line.
            QCOMPARE(r.id, qint64(0));
            QCOMPARE(count(QStringLiteral("partners")), 0);
            QCOMPARE(count(QStringLiteral("audit_log")), 0);
        }
    }

    void uniqueness()
    {
        PartnerInput a = partner(QStringLiteral("Алфа"));
        a.eik = QStringLiteral("123456786");
        const qint64 alpha = chief().save(a).id;
        QVERIFY(alpha > 0);
        // Its own name and EIK pass.
        a.id = alpha;
        // With the id set, save changes the existing row. The duplicate checks must leave that row
        // out, or no partner could be saved twice under its own name and EIK.
        a.city = QStringLiteral("Варна");
        QCOMPARE(chief().save(a).id, alpha);
        QCOMPARE(lastAudit(), QStringLiteral("Променен контрагент Алфа|partner|%1").arg(alpha));

        // The two trailing spaces are removed before names are compared, so this is a duplicate of
        // "Алфа".
        PartnerInput b = partner(QStringLiteral("Алфа  "));
        QCOMPARE(chief().save(b).error, QStringLiteral("Вече има контрагент „Алфа“."));
        b.name = QStringLiteral("алфа"); // SQLite compares exactly
        // The lower-case name gets past the name check, which lets the test reach the refusal on
        // the EIK.
        b.eik = QStringLiteral("123456786");
        QCOMPARE(chief().save(b).error, QStringLiteral("Вече има контрагент с ЕИК 123456786."));
        // An EIK is unique within a country, not across all of them. The same digits pass under DE
        // while a Bulgarian partner holds them, and the next partner in DE with those digits is
        // refused.
        b.country = QStringLiteral("DE");
        QVERIFY(chief().save(b).ok());
        PartnerInput c = partner(QStringLiteral("Гама"));
        c.country = QStringLiteral("DE");
        c.eik = QStringLiteral("123456786");
        QCOMPARE(chief().save(c).error, QStringLiteral("Вече има контрагент с ЕИК 123456786."));
    }

    void missingIdRefused()
    {
        PartnerInput p = partner(QStringLiteral("Призрак"));
        // A set id always means a change. If no such row exists the save is refused, and must not
        // fall back to adding a new partner under that id.
        p.id = 4242;
        QCOMPARE(chief().save(p).error, QStringLiteral("Няма такъв контрагент."));
        QCOMPARE(count(QStringLiteral("partners")), 0);
        QCOMPARE(count(QStringLiteral("audit_log")), 0);
    }

    void rightChecked()
    {
        const IdResult r = PartnerService(*db, QStringLiteral("Одит")).save(partner(QStringLiteral("Х")));
        // Only the start is compared, because the message goes on after these words.
        QVERIFY(r.error.startsWith(QStringLiteral("Нямате право за това действие")));
        QCOMPARE(count(QStringLiteral("partners")), 0);
    }

    void viesRequestBody_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QByteArray>("body");
        // The number is cleaned as in save and then cut after two characters: the first two become
        // countryCode and the rest vatNumber. The comparison is byte for byte, so the order of the
        // keys and the lack of spaces count too.
        QTest::newRow("bulgarian") << "bg 123 456 786" << QByteArray(R"({"countryCode":"BG","vatNumber":"123456786"})");
        QTest::newRow("greek") << "EL-123.456.789" << QByteArray(R"({"countryCode":"EL","vatNumber":"123456789"})");
        QTest::newRow("two characters") << "de" << QByteArray(R"({"countryCode":"DE","vatNumber":""})");
        // Input too short to cut must not fail: "d" gives the country "D" and an empty number.
        // Building the request does not judge whether the number is valid.
        QTest::newRow("one character") << "d" << QByteArray(R"({"countryCode":"D","vatNumber":""})");
        // A quote is not a separator that cleaning drops, so it reaches the JSON and has to be
        // escaped there to keep the body well formed.
        QTest::newRow("quote in number") << "AT\"U1" << QByteArray("{\"countryCode\":\"AT\",\"vatNumber\":\"\\\"U1\"}");
    }
    void viesRequestBody()
    {
        QFETCH(QString, number);
        QFETCH(QByteArray, body);
        QCOMPARE(PartnerService::viesRequest(number), body);
    }

    void viesReply_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");

        QTest::newRow("valid") << QByteArray(R"({"countryCode":"BG","vatNumber":"123456786","requestDate":"2026-01-05",
            "valid":true,"name":"  АЛФА   ООД ","address":"СОФИЯ"})")
                               << "valid" << "АЛФА ООД" << "";
        // "---" is how VIES says that it does not disclose the name. It must become an empty name,
        // not be stored as if the trader were called that.
        QTest::newRow("valid, name not disclosed") << QByteArray(R"({"valid":true,"name":"---"})") << "valid" << "" << "";
        QTest::newRow("invalid number") << QByteArray(R"({"valid":false,"name":"---","actionSucceed":true})") << "invalid"
                                        << "" << "";
        QTest::newRow("invalid keeps name") << QByteArray(R"({"valid":false,"name":"Old Name"})") << "invalid"
                                            << "Old Name" << "";
        // A "valid" member that is present but not a boolean counts as false, so the text "true"
        // never confirms a number. Compare "no valid member" below, where its absence makes the
        // whole reply an error.
        QTest::newRow("valid as text") << QByteArray(R"({"valid":"true"})") << "invalid" << "" << "";
        QTest::newRow("error wrapper") << QByteArray(R"({"actionSucceed":false,"errorWrappers":[{"error":"MS_UNAVAILABLE",
            "message":"x"}]})")
                                       << "error" << "" << "Услугата VIES не е достъпна (MS_UNAVAILABLE).";
        // Error wrappers outweigh a verdict in the same reply. Reading "valid" first would turn a
        // timeout into "invalid".
        QTest::newRow("error wrapper beside valid")
            << QByteArray(R"({"valid":false,"errorWrappers":[{"error":"TIMEOUT"}]})") << "error" << ""
            << "Услугата VIES не е достъпна (TIMEOUT).";
        QTest::newRow("empty wrappers") << QByteArray(R"({"errorWrappers":[]})") << "error" << ""
                                        << "Услугата VIES върна грешка.";
        // The code is quoted only when it is text. For the number 5 the general message is used,
        // as for an empty list.
        QTest::newRow("wrapper without code") << QByteArray(R"({"errorWrappers":[{"error":5}]})") << "error" << ""
                                              << "Услугата VIES върна грешка.";
        // When actionSucceed is present it must be the boolean true. Otherwise the reply is an
        // error, even beside "valid":true; the next row shows that the text "true" is not enough.
        QTest::newRow("action failed") << QByteArray(R"({"actionSucceed":false,"valid":true})") << "error" << ""
                                       << "Услугата VIES върна грешка.";
        QTest::newRow("action succeeded as text") << QByteArray(R"({"actionSucceed":"true","valid":true})") << "error"
                                                  << "" << "Услугата VIES върна грешка.";
        QTest::newRow("html page") << QByteArray("<html><body>502 Bad Gateway</body></html>") << "error" << ""
                                   << "Неразбираем отговор от VIES.";
        // The top level has to be an object; a good object inside an array is not searched for.
        QTest::newRow("array") << QByteArray(R"([{"valid":true}])") << "error" << "" << "Неразбираем отговор от VIES.";
        QTest::newRow("no valid member") << QByteArray(R"({"name":"X"})") << "error" << ""
                                         << "Неразбираем отговор от VIES.";
        QTest::newRow("empty") << QByteArray() << "error" << "" << "Неразбираем отговор от VIES.";
    }
    void viesReply()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, status);
        QFETCH(QString, name);
        QFETCH(QString, message);
        const ViesResult r = PartnerService::parseViesReply(body);
        QCOMPARE(r.status, status);
        QCOMPARE(r.name, name);
        QCOMPARE(r.message, message);
    }

    // A verdict is stored only for the number that was asked and that the
    // partner still has: anything else would mark the wrong number.
    void viesAnswerForAnotherNumber_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("storedNow"); // the partner's number when the answer arrives
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("error");
        // Says "invalid" on purpose, so that a verdict stored wrongly would show up in the row.
        const QByteArray aboutAsked = R"({"countryCode":"BG","vatNumber":"123456786","valid":false})";
        const QString otherNumber = QStringLiteral("Отговорът на VIES не е за проверения ИН по ДДС BG123456786 и не е "
                                                   "записан.");
        const QString changed = QStringLiteral("ИН по ДДС на контрагента е променен по време на проверката. "
                                               "Отговорът на VIES не е записан; проверете отново.");
        QTest::newRow("answer about the number asked") << "BG123456786" << "BG123456786" << aboutAsked << "";
        // The number asked and the one stored are written differently, and neither is in the clean
        // form. They match because both are cleaned before the comparison.
        QTest::newRow("number typed differently") << "bg 123 456 786" << "BG 123456786" << aboutAsked << "";
        QTest::newRow("answer about another number")
            << "BG123456786" << "BG123456786"
            << QByteArray(R"({"countryCode":"DE","vatNumber":"811907980","valid":false})") << otherNumber;
        // A reply that does not name its number cannot be tied to the question and is refused like
        // one about another number.
        QTest::newRow("answer without a number")
            << "BG123456786" << "BG123456786" << QByteArray(R"({"valid":false})") << otherNumber;
        QTest::newRow("number changed meanwhile") << "BG123456786" << "BG831642181" << aboutAsked << changed;
        QTest::newRow("number removed meanwhile") << "BG123456786" << "" << aboutAsked << changed;
    }
    void viesAnswerForAnotherNumber()
    {
        QFETCH(QString, asked);
        QFETCH(QString, storedNow);
        QFETCH(QByteArray, reply);
        QFETCH(QString, error);
        PartnerInput p = partner(QStringLiteral("Алфа"));
        p.vatNumber = QStringLiteral("BG123456786");
        const qint64 id = chief().save(p).id;
        QVERIFY(id > 0);
        // Stands for an edit made while the request was under way. Plain SQL is used because save
        // would clean the number, so the spaced form could not be set up; NULLIF turns the empty
        // string into NULL for the row where the number was removed.
        db->exec(QStringLiteral("UPDATE partners SET vat_number = NULLIF(?, '') WHERE id = ?"), {storedNow, id});
        // Taken after the save above, which wrote an audit line of its own, so a refused answer
        // can be shown to add none.
        const int audits = count(QStringLiteral("audit_log"));

        const IdResult r = chief().recordVies(id, asked, PartnerService::parseViesReply(reply));
        QCOMPARE(r.error, error);
        QCOMPARE(vies(id), error.isEmpty() ? QStringLiteral("invalid|-|1") : QStringLiteral("-|-|0"));
        if (error.isEmpty())
            QCOMPARE(lastAudit(), QStringLiteral("Проверка във VIES на Алфа: невалиден|partner|%1").arg(id));
        else
            QCOMPARE(count(QStringLiteral("audit_log")), audits);
    }

    void recordVies()
    {
        PartnerInput p = partner(QStringLiteral("Алфа"));
        p.vatNumber = QStringLiteral("BG123456786");
        const qint64 id = chief().save(p).id;
        QVERIFY(id > 0);
        const QString asked = p.vatNumber;
        // Puts the number that was asked in front of each reply, since recordVies refuses an
        // answer without it. The argument has to supply the remaining members and the closing
        // brace.
        const auto answer = [](const QByteArray &rest) {
            return PartnerService::parseViesReply(R"({"countryCode":"BG","vatNumber":"123456786",)" + rest);
        };

        IdResult r = chief().recordVies(id, asked, answer(R"("valid":true,"name":"---"})"));
        QCOMPARE(r.id, id);
        QCOMPARE(vies(id), QStringLiteral("valid|-|1"));
        QCOMPARE(lastAudit(), QStringLiteral("Проверка във VIES на Алфа: валиден|partner|%1").arg(id));

        // A later verdict replaces the earlier one, and the name is stored with "invalid" as well.
        r = chief().recordVies(id, asked, answer(R"("valid":false,"name":"Алфа ООД"})"));
        QVERIFY(r.ok());
        QCOMPARE(vies(id), QStringLiteral("invalid|Алфа ООД|1"));
        QCOMPARE(lastAudit(), QStringLiteral("Проверка във VIES на Алфа: невалиден|partner|%1").arg(id));

        // An error is never recorded, least of all as "invalid".
        r = chief().recordVies(id, asked, answer(R"("valid":true,"name":"АЛФА"})"));
        QVERIFY(r.ok());
        // The call before this leaves "valid|АЛФА|1" in place. Together with this count it is the
        // baseline for the refusals that follow, which may change neither.
        const int audits = count(QStringLiteral("audit_log"));
        r = chief().recordVies(id, asked,
                               PartnerService::parseViesReply(R"({"errorWrappers":[{"error":"MS_MAX_CONCURRENT_REQ"}]})"));
        QCOMPARE(r.error, QStringLiteral("Услугата VIES не е достъпна (MS_MAX_CONCURRENT_REQ)."));
        QCOMPARE(r.id, qint64(0));
        // An empty status with no message of its own is not a verdict either, and is refused even
        // though the number matches.
        r = chief().recordVies(id, asked, ViesResult{QString(), QString(), QString(), asked});
        QCOMPARE(r.error, QStringLiteral("Неразбираем отговор от VIES."));
        QCOMPARE(vies(id), QStringLiteral("valid|АЛФА|1"));
        QCOMPARE(count(QStringLiteral("audit_log")), audits);

        // The right of the partners register guards the change.
        r = PartnerService(*db, QStringLiteral("Одит")).recordVies(id, asked, ViesResult{"invalid", QString(), QString(), asked});
        QVERIFY(r.error.startsWith(QStringLiteral("Нямате право за това действие")));
        QCOMPARE(vies(id), QStringLiteral("valid|АЛФА|1"));
        // The number and status are in order here, so the refusal rests on the missing partner
        // alone.
        QCOMPARE(chief().recordVies(9999, asked, ViesResult{"valid", QString(), QString(), asked}).error,
                 QStringLiteral("Няма такъв контрагент."));
        QCOMPARE(count(QStringLiteral("audit_log")), audits);

        // A new city keeps the result; a new VAT number, or none, clears it.
        p.id = id;
        // p now carries the id, so the saves below change the same partner. The city has no
        // bearing on the VAT number, so the verdict must survive.
        p.city = QStringLiteral("Русе");
        QVERIFY(chief().save(p).ok());
        QCOMPARE(vies(id), QStringLiteral("valid|АЛФА|1"));
        // The comparison with the stored number is made on the cleaned form; on the typed text, a
        // mere space would throw the verdict away.
        p.vatNumber = QStringLiteral("bg 123456786"); // the same number, typed differently
        QVERIFY(chief().save(p).ok());
        QCOMPARE(vies(id), QStringLiteral("valid|АЛФА|1"));
        p.vatNumber.clear();
        QVERIFY(chief().save(p).ok());
        QCOMPARE(vies(id), QStringLiteral("-|-|0"));
        // Clearing the number has wiped the verdict, so a new one is recorded first. Without it
        // the last comparison would hold even if changing the number cleared nothing.
        p.vatNumber = asked;
        QVERIFY(chief().save(p).ok());
        QVERIFY(chief().recordVies(id, asked, ViesResult{"valid", QString(), QString(), asked}).ok());
        // This number has to pass the check digit, or the save would be refused and the old
        // verdict would stay: the weights 1 to 8 give 144, and 144 mod 11 is 1, its last digit.
        p.vatNumber = QStringLiteral("BG831642181");
        QVERIFY(chief().save(p).ok());
        QCOMPARE(vies(id), QStringLiteral("-|-|0"));
    }
};

} // namespace

BRINMARK_TEST(TestPartners)
#include "tst_partners.moc"
