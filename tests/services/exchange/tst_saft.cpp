// The SAF-T settings and mappings, the checks before the monthly file, and
// the file itself judged by the agency's schema and read back by Python.
#include "BrinmarkTest.h"
#include "ChiefFixture.h"
#include "PeerTools.h"
#include "SaftFixture.h"
#include "TestSupport.h"

#include "data/Database.h"
#include "services/common/LegalParams.h"
#include "services/company/CompanyService.h"
#include "services/exchange/SaftService.h"
#include "services/ledger/Ledger.h"
#include "services/vat/VatService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <optional>

namespace {

using namespace tolmo;
using namespace tolmo::test;

namespace {

// Names handed to validatorFile, which gives an empty text where the item is absent; the tests
// that need it then skip instead of failing.
const QString schemaFile = QStringLiteral("saft-bg/BG_SAFT_Schema_V_1.0.1.xsd");
const QString samplesFolder = QStringLiteral("saft-bg/samples");

// The file goes when dir does, so the caller has to keep dir in scope until the tool has read the
// path. The bytes are flushed as the QFile leaves scope, before any tool is started on them.
QString writeTemp(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// What xmllint says of a file against the agency's schema; not run where
// xmllint or the schema is absent.
std::optional<ToolRun> saftLint(const QByteArray &xml)
{
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    const QString schema = validatorFile(schemaFile);
    // nullopt means that nothing was checked, which differs from a run that failed;
    // SAFT_VERIFY_SCHEMA skips on the first and fails on the second.
    if (xmllint.isEmpty() || schema.isEmpty())
        return std::nullopt;
    QTemporaryDir dir;
    return runTool(xmllint, {QStringLiteral("--noout"), QStringLiteral("--schema"), schema,
                             writeTemp(dir, QStringLiteral("saft.xml"), xml)});
}

// Asked only after saftLint gave nullopt. It looks for xmllint again and, where that is found,
// puts the absence on the schema, so the order of the two conditions follows saftLint.
QByteArray saftLintMissing()
{
    return QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty() ? QByteArray("xmllint is missing")
                                                                               : validatorMissing(schemaFile);
}

// The file passes the agency's schema; the test skips, saying why, where
// the schema cannot be checked.
#define SAFT_VERIFY_SCHEMA(xml)                                                                                      \
    do {                                                                                                           \
        const std::optional<ToolRun> lint = saftLint(xml);                                                         \
        if (!lint)                                                                                                 \
            QSKIP(saftLintMissing().constData());                                                                  \
        QVERIFY2(lint->ok() && lint->err.contains("validates"), qPrintable(lint->report()));                       \
    } while (false)

// Every "parent|earlier|later" pair of sibling elements under `section`
// that some parent in the file holds in that order, without namespace
// prefixes; optional and alternative elements need no special care.
QSet<QString> siblingOrder(const QByteArray &xml, const QString &section)
{
    QXmlStreamReader reader(xml);
    QStringList path;
    // One list of child names for each open element and one for the document itself, so children
    // is one longer than path. A start tag adds its name to its parent's list and opens an empty
    // one; an end tag takes that list off and turns it into pairs.
    QList<QStringList> children{{}};
    QSet<QString> pairs;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QString name = reader.name().toString();
            children.last().append(name);
            path.append(name);
            children.append(QStringList());
        } else if (reader.isEndElement()) {
            const QStringList mine = children.takeLast();
            // path still holds the element that is closing, since it is removed last. Elements
            // outside section give -1 and no pairs.
            const int at = int(path.indexOf(section));
            if (at >= 0) {
                // What stands above section is dropped: for the path A/B/C and section B the
                // parent is B/C. Two files can then be compared even if they differ above the
                // section.
                const QString parent = path.mid(at).join(QLatin1Char('/'));
                for (int i = 0; i < mine.size(); ++i) {
                    for (int j = i + 1; j < mine.size(); ++j) {
                        // Children x, x, y give x|y once, as pairs is a set. Children x, y, x give
                        // both x|y and y|x. Equal names give no pair, for they have no order
                        // between them.
                        if (mine.at(i) != mine.at(j))
                            pairs.insert(parent + QLatin1Char('|') + mine.at(i) + QLatin1Char('|') + mine.at(j));
                    }
                }
            }
            path.removeLast();
        }
    }
    return pairs;
}

// Counts entries with exactly this text, so comparing with 1 shows that an entry was written and
// was not written twice.
int audited(const Database &db, const QString &action)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log WHERE action = ?"), {action}).toInt();
}

// Finds the first element of this local name anywhere in the file, prefix aside. It suits elements
// that hold only text, as readElementText takes child elements for an error. An absent element
// gives a null text, which fails a comparison with any expected value.
QString elementText(const QByteArray &xml, const QString &name)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == name)
            return reader.readElementText();
    }
    return {};
}

// The texts of every `child` element directly under a `parent` element, in
// file order.
QStringList childTexts(const QByteArray &xml, const QString &parent, const QString &child)
{
    QXmlStreamReader reader(xml);
    QStringList path;
    QStringList texts;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            // Only the innermost open element counts as the parent, so the same child name deeper
            // down or under another element is passed over.
            if (reader.name() == child && !path.isEmpty() && path.last() == parent) {
                texts.append(reader.readElementText());
                // readElementText has already read the end tag of the child. Pushing its name to
                // path as well would leave it there with no end tag to take it off, and every
                // later parent would be wrong.
                continue;
            }
            path.append(reader.name().toString());
        } else if (reader.isEndElement()) {
            path.removeLast();
        }
    }
    return texts;
}

// A disk that fills up after `room` bytes.
class FullDisk : public QIODevice {
public:
    // Opened at once, so a writer receives a device that is ready and meets the failure in the
    // middle of its work, not at the start.
    explicit FullDisk(qint64 room) : room(room) { open(QIODevice::WriteOnly); }

protected:
    // QIODevice leaves this pure virtual, so it has to be defined even for a device that is only
    // written to.
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 size) override
    {
        // A block that does not fit is refused whole and takes no room. With 1000 bytes, a block
        // of 600 is taken, the next of 600 gets -1, and 400 bytes are still free after it.
        if (size > room)
            return -1;
        room -= size;
        return size;
    }

private:
    qint64 room;
};

// A company on the chart a new company starts with, in Plovdiv.
std::unique_ptr<Database> chartCompany()
{
    auto db = Database::openInMemory();
    CompanyInfo info;
    info.name = QStringLiteral("Зизедар Трейд ЕООД");
    info.eik = QStringLiteral("175074752");
    info.iban = QStringLiteral("BG18RZBB91550123456789");
    const IdResult created =
        CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2026, QStringLiteral("Иван"));
    // The Qt Test macros leave a test with a plain return and cannot be used in a function that
    // gives back a pointer; qFatal stops the whole run instead.
    if (!created.ok())
        qFatal("%s", qPrintable(created.error));
    // Only the city is set and the other settings keep the defaults of SaftSettings. The city has
    // to be there, as settings without it are refused.
    SaftSettings settings;
    settings.city = QStringLiteral("Пловдив");
    SaftService(*db, QStringLiteral("Иван")).saveSettings(settings);
    return db;
}

// The month of `ledger` posted in such a company, with its two expense
// groups mapped; its partners have a city and an EIK.
std::unique_ptr<Database> chartCompany(const QString &ledger)
{
    auto db = chartCompany();
    const SaftService saft(*db, QStringLiteral("Иван"));
    // Both accounts have no code of the agency on this chart, and an account without one blocks
    // the monthly file, so they are mapped before any test asks for it.
    if (!saft.mapAccount(QStringLiteral("601"), QStringLiteral("60105")).ok()
        || !saft.mapAccount(QStringLiteral("602"), QStringLiteral("60202")).ok())
        qFatal("the expense groups do not map");
    loadLedger(*db, ledger);
    // An UPDATE reaches only rows that exist, so it has to come after the ledger is loaded. All
    // partners get the same EIK, so tests on this company cannot tell partners apart by it.
    db->exec(QStringLiteral("UPDATE partners SET city = 'Пловдив', eik = '121212123'"));
    return db;
}

} // namespace

// Tests work on one of three grounds: SaftCompany with its crafted March 2026, chartCompany with a
// ledger given as text, or an empty database where settings and lookups are enough. Each test
// builds its own, so what one changes by SQL does not reach another. Tests that need python3,
// xmllint or the agency's files skip where these are absent.
class TestSaft : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nomenclaturesHoldTheAgencyRows()
    {
        // Pins the sizes of the lists that come with the program, so a row lost when they are
        // replaced shows here even if no test looks that row up.
        QCOMPARE(SaftService::nomenclatureAccounts().size(), 360);
        QCOMPARE(SaftService::nomenclatureUnits().size(), 2071);
        QCOMPARE(SaftService::nomenclatureTaxCodes().size(), 35);
        QCOMPARE(SaftService::nomenclatureAccounts().value(QStringLiteral("411")), QStringLiteral("Вземания от клиенти"));
        QCOMPARE(SaftService::nomenclatureUnits().value(QStringLiteral("KGM")), QStringLiteral("килограм"));
        // This code is kept out of the list of VAT codes, and that is why mapTaxCode refuses it in
        // unitsAndDealsTranslate.
        QVERIFY(!SaftService::nomenclatureTaxCodes().contains(QStringLiteral("200010")));
        QCOMPARE(SaftService::nomenclatureTaxCodes().value(QStringLiteral("100212")), QStringLiteral("Данъчна основа на ВОП"));
    }

    void accountsMapByTheirLongestKnownPrefix_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("saft");
        // The code is shortened from its end until it is known: 4111 is no code of the agency, 411
        // is. In 503-1 the dash and what follows it fall away in the same manner.
        QTest::newRow("4111") << "4111" << "411";
        QTest::newRow("45311") << "45311" << "4531";
        QTest::newRow("503-1") << "503-1" << "503";
        QTest::newRow("60101") << "60101" << "60101";
        // 60101 begins with 601, but a longer code is not chosen on the user's behalf: 601 stays
        // empty until it is mapped by hand. 50 is empty for the same reason.
        QTest::newRow("601") << "601" << "";
        QTest::newRow("50") << "50" << "";
        // Only the beginning of a code counts; the known 411 further inside is not looked for.
        QTest::newRow("A411") << "A411" << "";
        QTest::newRow("7031") << "7031" << "7031";
    }
    void accountsMapByTheirLongestKnownPrefix()
    {
        QFETCH(QString, code);
        QFETCH(QString, saft);
        auto db = Database::openInMemory();
        // The test enters neither accounts nor mappings, so the answer comes from the code alone.
        QCOMPARE(SaftService(*db, QString()).accountOf(code), saft);
    }

    void handMappingWinsAndIsAudited()
    {
        SaftCompany company;
        const SaftService saft = company.saft();
        // The spaces around the code are dropped before it is checked and stored, as the next two
        // comparisons show: both the lookup and the audit text have a bare 60105.
        QCOMPARE(saft.mapAccount(QStringLiteral("601"), QStringLiteral(" 60105 ")).error, QString());
        QCOMPARE(saft.accountOf(QStringLiteral("601")), QStringLiteral("60105"));
        QCOMPARE(audited(*company.db, QStringLiteral("SAF-T: сметка 601 се подава като 60105")), 1);
        QCOMPARE(saft.mapAccount(QStringLiteral("601"), QStringLiteral("12345")).error,
                 QStringLiteral("Сметка 12345 не е в номенклатурата на счетоводните сметки на НАП."));
        QCOMPARE(saft.mapAccount(QStringLiteral("9999"), QStringLiteral("411")).error, QStringLiteral("Сметката не съществува."));
        // An empty code is not an error but takes the mapping back, with an audit entry of its
        // own. accountOf then falls back to the prefix rule, which finds nothing for 601, so the
        // account is again without a code.
        QCOMPARE(saft.mapAccount(QStringLiteral("601"), QString()).error, QString());
        QCOMPARE(audited(*company.db, QStringLiteral("SAF-T: сметка 601 се подава като по кода си")), 1);
        QCOMPARE(saft.accountOf(QStringLiteral("601")), QString());
    }

    void unitsAndDealsTranslate()
    {
        auto db = Database::openInMemory();
        const SaftService saft(*db, QString());
        QCOMPARE(saft.unitOf(QStringLiteral("KGM")), QStringLiteral("KGM"));
        // The company's own unit names are matched without regard to case or outer spaces.
        QCOMPARE(saft.unitOf(QStringLiteral(" Бр ")), QStringLiteral("H87"));
        // A code of the agency has to match in case: KGM is taken as it stands, kgm is neither a
        // code nor a known unit name.
        QCOMPARE(saft.unitOf(QStringLiteral("kgm")), QString());
        QCOMPARE(saft.mapUnit(QString(), QStringLiteral("h87")).error,
                 QStringLiteral("Код „H87“ не е в номенклатурата на мерните единици."));
        // The code is trimmed and put in upper case before it is stored, so " xct " comes back as
        // XCT, and the unit mapped as Кашон is found as кашон.
        QCOMPARE(saft.mapUnit(QStringLiteral("Кашон"), QStringLiteral(" xct ")).error, QString());
        QCOMPARE(saft.unitOf(QStringLiteral("кашон")), QStringLiteral("XCT"));
        QCOMPARE(saft.taxCodeOf(QStringLiteral("20")), QStringLiteral("100211"));
        QCOMPARE(saft.taxCodeOf(QStringLiteral("OSS")), QStringLiteral("100218"));
        QCOMPARE(saft.taxCodeOf(QStringLiteral("няма")), QStringLiteral("000000"));
        // Two separate refusals: here the deal is known and the code is not a VAT code, in the
        // next check the deal itself is unknown.
        QCOMPARE(saft.mapTaxCode(QStringLiteral("20"), QStringLiteral("200010")).error,
                 QStringLiteral("Код 200010 не е сред кодовете за ДДС в номенклатурата на данъците."));
        QCOMPARE(saft.mapTaxCode(QStringLiteral("XX"), QStringLiteral("000000")).error, QStringLiteral("Няма такъв вид сделка."));
    }

    void partnerIdentifiers_data()
    {
        QTest::addColumn<QString>("eik");
        QTest::addColumn<QString>("vat");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("expected");
        // The expected text is a two-digit kind followed by the identifier. These rows show 10 for
        // an EIK, 11 for a VAT number of the EU, 12 for one from outside it, 13 for a personal
        // number and 15 for the partner's own number in the books.
        QTest::newRow("nine digits") << "123456789" << "" << "" << "10123456789";
        QTest::newRow("thirteen digits") << "1234567890123" << "" << "BG" << "101234567890123";
        // Ten digits are read as a personal number; an EIK has nine or thirteen.
        QTest::newRow("personal number") << "8001011234" << "" << "BG" << "138001011234";
        // Without an EIK the VAT number serves, stripped of BG and the space. The country is
        // compared after trimming and without regard to case.
        QTest::newRow("VAT number only") << "" << "BG 123456789" << " bg " << "10123456789";
        // The country is put before a number that lacks it, while the next rows show that a prefix
        // already there is not doubled and that GR and EL lead to the same EL.
        QTest::newRow("EU VAT") << "" << "123456789" << "DE" << "11DE123456789";
        QTest::newRow("Greece as EL") << "" << "EL123456789" << "EL" << "11EL123456789";
        QTest::newRow("Greece as GR") << "" << "EL123456789" << "GR" << "11EL123456789";
        // In these four rows the prefix of the number outweighs the address: XI counts as EU and
        // gives 11, GB gives 12, whichever of the two the country names.
        QTest::newRow("Northern Ireland") << "" << "XI999999973" << "XI" << "11XI999999973";
        QTest::newRow("Belfast with a GB address") << "" << "XI999999973" << "GB" << "11XI999999973";
        QTest::newRow("Great Britain") << "" << "GB999999973" << "GB" << "12GB999999973";
        QTest::newRow("Belfast with a GB number") << "" << "GB999999973" << "XI" << "12GB999999973";
        QTest::newRow("outside the EU") << "A123" << "" << "US" << "12USA123";
        // Five digits are neither an EIK nor a personal number, so the identifier is 15 and the
        // partner's number, which the test gives as 42: 1542.
        QTest::newRow("own number") << "12345" << "" << "BG" << "1542";
    }
    void partnerIdentifiers()
    {
        QFETCH(QString, eik);
        QFETCH(QString, vat);
        QFETCH(QString, country);
        QFETCH(QString, expected);
        QCOMPARE(SaftService::partnerId(eik, vat, country, 42), expected);
    }

    void settingsAreCheckedAndRead_data()
    {
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("region");
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("basis");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("error");
        // The region may be left empty; once given, it has to have the form of the code.
        QTest::newRow("good") << "София" << "" << 5 << "A" << "" << "";
        QTest::newRow("no city") << "  " << "" << 5 << "A" << ""
                                 << "Въведете населеното място на фирмата: то е задължително във файла.";
        // From here on each row has one wrong value beside a good city, which lets the test see
        // that one refused value keeps the others from being stored.
        QTest::newRow("region lower case") << "София" << "bg-22" << 5 << "A" << ""
                                           << "Кодът на областта е по ISO 3166-2, например BG-22 за София (столица).";
        QTest::newRow("group") << "София" << "BG-22" << 6 << "A" << "" << "Изберете дали фирмата е част от група.";
        QTest::newRow("basis") << "София" << "BG-22" << 1 << "a" << "" << "Изберете вида на предприятието.";
        // A last name with no first name. Leaving both empty, as the good row does, is accepted.
        QTest::newRow("half a contact") << "София" << "" << 1 << "P" << "Иванова"
                                        << "Лицето за контакт е с име и фамилия, или без нито едно от двете.";
    }
    void settingsAreCheckedAndRead()
    {
        QFETCH(QString, city);
        QFETCH(QString, region);
        QFETCH(int, group);
        QFETCH(QString, basis);
        QFETCH(QString, last);
        QFETCH(QString, error);
        auto db = Database::openInMemory();
        const SaftService saft(*db, QString());
        SaftSettings s;
        s.city = city;
        s.region = region;
        s.group = group;
        s.basis = basis;
        s.contactLast = last;
        QCOMPARE(saft.saveSettings(s).error, error);
        // After a refusal the city reads back as null although it was good in most rows: the
        // settings are stored together or not at all.
        QCOMPARE(saft.settings().city, error.isEmpty() ? city : QString());
    }

    void groupSettingIsClamped_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("group");
        // Numbers outside 1 to 5 are moved to the nearer end: 7 gives 5 and 0 gives 1. Text that
        // is no number ends at 1 as well, while an empty value gives the default 5.
        QTest::newRow("7") << "7" << 5;
        QTest::newRow("0") << "0" << 1;
        QTest::newRow("letter") << "abc" << 1;
        QTest::newRow("empty") << "" << 5;
        QTest::newRow("3") << "3" << 3;
    }
    void groupSettingIsClamped()
    {
        QFETCH(QString, stored);
        QFETCH(int, group);
        auto db = Database::openInMemory();
        // Written by SQL because saveSettings refuses such values. A plain UPDATE does, as a new
        // database already has a row for this key; without one, the row with 3 would fail.
        db->exec(QStringLiteral("UPDATE settings SET value = ? WHERE key = 'saft.group'"), {stored});
        QCOMPARE(SaftService(*db, QString()).settings().group, group);
    }

    // The partner row is audited like every other change of a partner.
    void relatedPartyIsAuditedInOneStep()
    {
        SaftCompany company;
        const SaftService saft = company.saft();
        // The id in the result is that of the partner, not of the audit entry.
        QCOMPARE(saft.setRelatedParty(company.client, true, QDate(2025, 4, 1)).id, company.client);
        QCOMPARE(company.db->scalar(QStringLiteral("SELECT related_from FROM partners WHERE id = ?"), {company.client}).toString(),
                 QStringLiteral("2025-04-01"));
        // The entry carries the partner's id, so it can be traced to the row it speaks of.
        QCOMPARE(lastAuditRow(*company.db),
                 QStringLiteral("Контрагентът е отбелязан като свързано лице от 01.04.2025|partner|%1").arg(company.client));
        // Taking the mark off clears the date too, whatever date is passed along.
        QVERIFY(saft.setRelatedParty(company.client, false, QDate(2025, 4, 1)).ok());
        QVERIFY(company.db->scalar(QStringLiteral("SELECT related_from FROM partners WHERE id = ?"), {company.client}).isNull());
        QCOMPARE(saft.setRelatedParty(99999, true, QDate()).error, QStringLiteral("Контрагентът не съществува."));
        // A failed write leaves neither the mark nor its audit entry.
        const qint64 audits = company.db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toLongLong();
        // The trigger refuses the change of the partner but leaves audit_log open to writing. An
        // entry made before the refused update, and not rolled back with it, would raise the
        // count.
        company.db->exec(QStringLiteral("CREATE TRIGGER refuse_mark BEFORE UPDATE OF related_party ON partners "
                                        "BEGIN SELECT RAISE(ABORT, 'отказано'); END"));
        QVERIFY(!saft.setRelatedParty(company.client, true, QDate()).ok());
        QCOMPARE(company.db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toLongLong(), audits);
    }

    // The monthly file is due by the end of the next month, for a company
    // set up for it.
    void calendarHoldsTheMonthlyFile()
    {
        SaftCompany company;
        // Asks for the calendar anew at each call, so the last call sees the emptied city. The
        // calendar starts in March and spans three months, enough to reach the deadline for March
        // at the end of April.
        const auto saftDays = [&] {
            QList<QDate> days;
            for (const TaxDeadline &d : VatService(*company.db, QStringLiteral("Иван")).calendar(QDate(2026, 3, 1), 3)) {
                if (d.title == QStringLiteral("SAF-T месечен файл"))
                    days << d.date;
            }
            return days;
        };
        QVERIFY(saftDays().contains(QDate(2026, 4, 30)));
        QVERIFY(saftDays().contains(QDate(2026, 5, 1)) == false);
        // The city decides whether the company counts as set up for SAF-T: with it empty, the
        // deadline leaves the calendar altogether.
        company.db->exec(QStringLiteral("UPDATE settings SET value = '' WHERE key = 'saft.city'"));
        QVERIFY(saftDays().isEmpty());
    }

    void fileNameAndSchemaVersion()
    {
        SaftCompany company;
        // The name is made of the EIK, the month in two digits and the year, so March is written
        // 03.
        QCOMPARE(company.saft().monthlyFileName(2026, 3), QStringLiteral("204000123_03_2026.xml"));
        QCOMPARE(company.saft().schemaVersion(2026, 3), QStringLiteral("1.0.3"));
        legal::detail::store(*company.db, QStringLiteral("saft.schema_version"), QDate(2027, 1, 1), QStringLiteral("1.0.4"),
                             QStringLiteral("пакет 2027.1"), QString(), QStringLiteral("Иван"));
        // The version follows the month of the file, not the day it is made. The new one holds
        // from 1 January 2027, so December 2026 keeps 1.0.3 whenever it is written.
        QCOMPARE(company.saft().schemaVersion(2026, 12), QStringLiteral("1.0.3"));
        QCOMPARE(company.saft().schemaVersion(2027, 1), QStringLiteral("1.0.4"));
    }

    void collectReadsBalancesAndIdentifiers()
    {
        SaftCompany company;
        SaftService::Data data;
        // The last argument can be null when the caller has no use for the error text.
        QVERIFY(company.saft().collect(2026, 3, data, nullptr));
        // The company's identifier is built as a partner's is: 10 and the EIK 204000123.
        QCOMPARE(data.companyPartnerId, QStringLiteral("10204000123"));
        QCOMPARE(data.iban, QStringLiteral("BG80BNBG96611020345678"));
        const Ledger ledger(*company.db);
        for (const SaftService::Account &a : std::as_const(data.accounts)) {
            // Ledger works the balances out by a path of its own, so the two sides agree only if
            // collect counts the same entries and the same days.
            const Turnover t = ledger.turnover(a.code, QDate(2026, 3, 1), QDate(2026, 3, 31));
            QCOMPARE(a.opening.cents, t.opening.cents);
            QCOMPARE(a.closing.cents, ledger.balance(a.code, QDate(2026, 3, 31)).cents);
        }
        // This partner has no usable identifier and is submitted under 15 and its number in the
        // books.
        QCOMPARE(data.partners.value(company.person).saftId, QStringLiteral("15%1").arg(company.person));
        // Pins the order of the products as well: the 0000 entry comes after those with codes of
        // their own.
        QCOMPARE(data.products.last().code, QStringLiteral("0000"));
        QCOMPARE(data.products.first().cnCode, QStringLiteral("84713000"));
    }

    // A sale made before the VAT registration names no tax on its lines;
    // the month's invoices with VAT keep their deals.
    void invoiceBeforeTheRegistrationNamesNoTax()
    {
        SaftCompany company;
        // The registration starts the day after the invoice below, so the test stands right at the
        // boundary: the 19th is before it, the 20th would be the first day with VAT.
        company.db->exec(QStringLiteral("UPDATE company SET vat_registered_on = '2026-03-20'"));
        DocLine line = SaftCompany::line(QStringLiteral("Монтаж"), 1, 10000000);
        // An explicit rate of zero, so the line carries no tax of its own.
        line.vatRate = Decimal{};
        const qint64 early = company.invoice(QStringLiteral("ФА"), QDate(2026, 3, 19), company.client, {line});
        SaftService::Data data;
        QVERIFY(company.saft().collect(2026, 3, data, nullptr));
        QStringList deals;
        // Other invoices of the month are passed over. The expected list also fixes the order: the
        // two lines of the crafted sale come first, then the one added here.
        for (const SaftService::Document &d : std::as_const(data.documents)) {
            if (d.id == early || d.id == company.sale) {
                for (const SaftService::Line &l : d.lines)
                    deals << QStringLiteral("%1:%2").arg(d.id == early ? "early" : "sale", l.dealCode);
            }
        }
        // The early invoice has an empty deal, which differs from a deal with a zero rate: nothing
        // is named for it at all.
        QCOMPARE(deals, (QStringList{"sale:20", "sale:20", "early:"}));
    }

    // April's openings come from March's documents, summed apart from the
    // month's own lines: every balance carries over unchanged.
    void balancesCarryIntoTheNextMonth()
    {
        SaftCompany company;
        SaftService::Data march;
        SaftService::Data april;
        QVERIFY(company.saft().collect(2026, 3, march, nullptr));
        QVERIFY(company.saft().collect(2026, 4, april, nullptr));
        const Ledger ledger(*company.db);
        for (const SaftService::Account &a : std::as_const(april.accounts)) {
            QCOMPARE(a.opening.cents, ledger.balance(a.code, QDate(2026, 3, 31)).cents);
            // April has no posted documents in the crafted company, so nothing moves and each
            // account closes as it opened.
            QCOMPARE(a.closing.cents, a.opening.cents);
        }
        int carried = 0;
        // Pointers to the two maps, so that customers and suppliers go through the same checks.
        for (const auto side : {&SaftService::Data::customers, &SaftService::Data::suppliers}) {
            const QMap<SaftService::PartnerKey, SaftService::Balance> &before = march.*side;
            const QMap<SaftService::PartnerKey, SaftService::Balance> &after = april.*side;
            for (auto it = before.cbegin(); it != before.cend(); ++it) {
                // A partner settled by the end of March has nothing to carry and no movement in
                // April, so it must not be listed there, not even with zeros.
                if (it->closing.cents == 0) {
                    QVERIFY(!after.contains(it.key()));
                    continue;
                }
                QVERIFY2(after.contains(it.key()), qPrintable(QString::number(it.key().partnerId)));
                QCOMPARE(after.value(it.key()).opening.cents, it->closing.cents);
                QCOMPARE(after.value(it.key()).closing.cents, it->closing.cents);
                ++carried;
            }
        }
        // With empty maps the loops above would pass without comparing anything; at least two open
        // balances have to be met.
        QVERIFY(carried >= 2);
    }

    // The file of the crafted month, byte for byte. Its documents were
    // entered and posted, and the file made, on the day the test runs:
    // that day reads as one fixed day after the month.
    void monthlyFileKeepsItsBytes()
    {
        SaftCompany company;
        QString error;
        // The program's version is fixed here because it is written into the file and would
        // otherwise change the bytes.
        QByteArray actual = company.saft(QStringLiteral("1.0.1")).monthly(2026, 3, &error, nullptr);
        QVERIFY2(!actual.isEmpty(), qPrintable(error));
        const QByteArray today = QDate::currentDate().toString(Qt::ISODate).toLatin1();
        // The angle brackets limit the change to elements that hold today's date and nothing else;
        // dates of the crafted month and longer texts stay as they are.
        actual.replace(">" + today + "<", ">2026-04-15<");
        const QString golden = QStringLiteral(BRINMARK_TESTS_DIR "/services/exchange/golden/saft_2026_03.xml");
        QFile file(golden);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(golden));
        // The bytes found are put beside the expected file under the added ending .actual, so the
        // two can be compared and, after an intended change, the new one taken over.
        if (actual != file.readAll()) {
            QFile out(golden + QStringLiteral(".actual"));
            if (out.open(QIODevice::WriteOnly))
                out.write(actual);
            QFAIL(qPrintable(QStringLiteral("the file differs; the actual bytes are in %1").arg(out.fileName())));
        }
    }

    void collectRefusesACompanyWithoutEik_data()
    {
        QTest::addColumn<QString>("eik");
        // A valid personal number has ten digits too, but a company has to have nine or thirteen.
        QTest::newRow("ten digits") << "1234567890";
        QTest::newRow("letter") << "12345678A";
        QTest::newRow("empty") << "";
    }
    void collectRefusesACompanyWithoutEik()
    {
        QFETCH(QString, eik);
        SaftCompany company;
        company.db->exec(QStringLiteral("UPDATE company SET eik = ?"), {eik});
        const QString message = QStringLiteral("Фирмата няма ЕИК от 9 или 13 цифри: „Файл › Данни за фирмата“.");
        const QList<SaftProblem> problems = company.saft().problems(2026, 3);
        // This is the one problem reported: the rest of the checks are not listed for a company
        // that cannot be named in the file.
        QCOMPARE(problems.size(), 1);
        QCOMPARE(problems.first().text, message);
        QCOMPARE(problems.first().key, QStringLiteral("go:file.co"));
        QString error;
        SaftStats stats;
        // No count can be -1, so the value shows afterwards that a refused month leaves the
        // caller's figures alone.
        stats.accounts = -1;
        QVERIFY(company.saft().monthly(2026, 3, &error, &stats).isEmpty());
        QCOMPARE(error, message);
        QCOMPARE(stats.accounts, -1);
    }

    void problemsBlockOrWarn()
    {
        SaftCompany company;
        QList<SaftProblem> problems = company.saft().problems(2026, 3);
        for (const SaftProblem &p : std::as_const(problems))
            QVERIFY2(!p.blocking, qPrintable(p.text));
        // A partner submitted under its own number is a warning, not an obstacle; the key holds
        // the partner's id and so points at the record to complete.
        QVERIFY(std::any_of(problems.cbegin(), problems.cend(), [&](const SaftProblem &p) {
            return p.key == QStringLiteral("form:partner:%1").arg(company.person) && p.text.contains(QStringLiteral("подава се с номера си"));
        }));
        // No beginning of 98 is known to the agency's list and nothing is mapped by hand, so the
        // account has no code.
        company.db->exec(QStringLiteral("INSERT INTO accounts (code, name, kind) VALUES ('98', 'Странна', 'active')"));
        // Two items share the unit, yet the unit is reported once, because one mapping settles
        // both.
        company.db->exec(QStringLiteral("INSERT INTO stock_items (code, name, unit, kind) VALUES ('B1', 'Кашон', 'кашон', 'goods'), "
                                        "('B2', 'Кашон 2', 'кашон', 'goods')"));
        // Accounts not yet reviewed add nothing to the blocking problems: the list below holds
        // just the account and the unit, in that order.
        company.db->exec(QStringLiteral("UPDATE settings SET value = '0' WHERE key = 'saft.accounts_reviewed'"));
        problems = company.saft().problems(2026, 3);
        QStringList blocking;
        for (const SaftProblem &p : std::as_const(problems)) {
            if (p.blocking)
                blocking << p.key;
        }
        QCOMPARE(blocking, (QStringList{QStringLiteral("form:saftacc:98"), QStringLiteral("form:saftunit:кашон")}));
        QString error;
        QVERIFY(company.saft().monthly(2026, 3, &error, nullptr).isEmpty());
        // monthly refuses with the first blocking problem, so the unit is not spoken of until the
        // account is settled.
        QCOMPARE(error, QStringLiteral("Сметка 98 „Странна“ няма съответна сметка в номенклатурата на НАП."));
        // April has no documents, and that is said last, after whatever else there is to report.
        QList<SaftProblem> empty = company.saft().problems(2026, 4);
        QCOMPARE(empty.last().text, QStringLiteral("През 04.2026 няма осчетоводени документи"));
    }

    void statsCountTheMonth()
    {
        SaftCompany company;
        // stats counts without writing a file and monthly counts as it writes; the figures shown
        // beforehand have to be those of the file.
        const SaftStats s = company.saft().stats(2026, 3);
        SaftStats written;
        QVERIFY(!company.saft().monthly(2026, 3, nullptr, &written).isEmpty());
        QCOMPARE(s.transactions, written.transactions);
        QCOMPARE(s.lines, written.lines);
        QCOMPARE(s.debit.cents, written.debit.cents);
        QCOMPARE(s.debit.cents, s.credit.cents);
        // These three numbers belong to the month that SaftCompany builds; a document added to
        // that month changes them here too.
        QCOMPARE(s.salesInvoices, 7);
        QCOMPARE(s.purchaseInvoices, 1);
        QCOMPARE(s.payments, 3);
    }

    // The crafted month and the demo chart's month both pass the agency's
    // schema; the figures read back by Python agree with the books.
    void monthlyFileValidatesAndAddsUp()
    {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        // Checked before the company is built, as every figure below depends on the script.
        if (python.isEmpty())
            QSKIP("python3 is missing");
        SaftCompany company;
        QString error;
        SaftStats stats;
        const QByteArray xml = company.saft(QStringLiteral("1.0.1")).monthly(2026, 3, &error, &stats);
        QVERIFY2(!xml.isEmpty(), qPrintable(error));
        QTemporaryDir dir;
        const QString path = writeTemp(dir, QStringLiteral("march.xml"), xml);

        const ToolRun read = runTool(python, {QStringLiteral(BRINMARK_TESTS_DIR "/services/exchange/saft_figures.py"), path});
        QVERIFY2(read.ok(), qPrintable(read.report()));
        const QJsonObject f = QJsonDocument::fromJson(read.out).object();
        // Amounts come back as whole cents, so sums are compared exactly. The lines have to add up
        // to the total the file states, and that total has to be the one monthly reported, which
        // links the file, its own header figures and the program.
        QCOMPARE(f.value(QStringLiteral("lineDebit")).toInteger(), f.value(QStringLiteral("totalDebit")).toInteger());
        QCOMPARE(f.value(QStringLiteral("lineCredit")).toInteger(), f.value(QStringLiteral("totalCredit")).toInteger());
        QCOMPARE(f.value(QStringLiteral("totalDebit")).toInteger(), stats.debit.cents);
        // Here and below, the count that a section states about itself is held against the
        // elements really found in it.
        QCOMPARE(f.value(QStringLiteral("numberOfEntries")).toInt(), f.value(QStringLiteral("transactions")).toInt());
        QCOMPARE(f.value(QStringLiteral("transactions")).toInt(), stats.transactions);
        QCOMPARE(f.value(QStringLiteral("lines")).toInt(), stats.lines);
        QCOMPARE(f.value(QStringLiteral("salesEntries")).toInt(), f.value(QStringLiteral("salesInvoices")).toInt());
        QCOMPARE(f.value(QStringLiteral("purchaseEntries")).toInt(), f.value(QStringLiteral("purchaseInvoices")).toInt());
        QCOMPARE(f.value(QStringLiteral("paymentEntries")).toInt(), f.value(QStringLiteral("paymentLines")).toInt());
        const Ledger ledger(*company.db);
        const QJsonObject balances = f.value(QStringLiteral("balances")).toObject();
        // An empty object would let the loop pass without a single comparison.
        QVERIFY(!balances.isEmpty());
        for (auto it = balances.constBegin(); it != balances.constEnd(); ++it) {
            // Keyed by the account code of the books, with the opening balance at 0 and the
            // closing one at 1.
            const QJsonArray pair = it.value().toArray();
            const Turnover t = ledger.turnover(it.key(), QDate(2026, 3, 1), QDate(2026, 3, 31));
            QCOMPARE(pair.at(0).toInteger(), t.opening.cents);
            QCOMPARE(pair.at(1).toInteger(), ledger.balance(it.key(), QDate(2026, 3, 31)).cents);
        }
        // These are the agency's codes, not those of the books: each one written has to exist in
        // its list.
        for (const QJsonValue id : f.value(QStringLiteral("accountIds")).toArray())
            QVERIFY2(SaftService::nomenclatureAccounts().contains(id.toString()), qPrintable(id.toString()));

        // The things the crafted month holds, as the file says them.
        QVERIFY(xml.contains("<CurrencyCode>USD</CurrencyCode>"));
        QVERIFY(xml.contains("<ExchangeRate>1.0226</ExchangeRate>"));
        QVERIFY(xml.contains("<InvoiceType>03</InvoiceType>"));
        QVERIFY(xml.contains("<PaymentMethod>01</PaymentMethod>"));
        // The company itself appears as a customer, under 10 and its EIK, where an invoice names
        // no partner.
        QVERIFY(xml.contains("<CustomerID>10204000123</CustomerID>"));
        // At least one amount below zero keeps its minus sign and two decimals; unit prices are
        // held to a stricter rule in the currency tests.
        QVERIFY(QString::fromUtf8(xml).contains(QRegularExpression(QStringLiteral("<Amount>-[0-9]+\\.[0-9]{2}</Amount>"))));
        QVERIFY(xml.contains(QStringLiteral("<CustomerID>15%1</CustomerID>").arg(company.person).toUtf8()));
        QCOMPARE(elementText(xml, QStringLiteral("AuditFileVersion")), QStringLiteral("1.0.3"));
        QCOMPARE(elementText(xml, QStringLiteral("SoftwareVersion")), QStringLiteral("1.0.1"));
        QCOMPARE(elementText(xml, QStringLiteral("AuditFileRegion")), QStringLiteral("BG-22"));
        // The OSS sale of 20,00 at Germany's 19 %: the code of cell 23, which
        // declares supplies made in another member state, with its base and
        // the state's tax, on the invoice's line and on the 4537 line of the
        // ledger, as the invoice's gross total holds it.
        const QRegularExpression ossTax(QStringLiteral(
            "<TaxCode>100218</TaxCode>\\s*<TaxPercentage>19</TaxPercentage>\\s*<TaxBase>20.00</TaxBase>\\s*"
            "<TaxAmount>\\s*<Amount>3.80</Amount>"));
        QCOMPARE(QString::fromUtf8(xml).count(ossTax), 2);

        // Comes last because the macro ends the test with a skip where xmllint or the schema is
        // absent; the checks above have been made by then.
        SAFT_VERIFY_SCHEMA(xml);
    }

    // A month with an invoice of 1 500,00 USD booked as 1 363,64 EUR, its
    // full credit note and a storno: the file's rate is euro for a dollar
    // (CurrencyAmount × ExchangeRate = Amount), the invoice line carries
    // its dollars beside its euro, every line's amount is its quantity
    // times its price, and no price has a sign.
    void currencyLinesAgreeWithTheirRate()
    {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            QSKIP("python3 is missing");
        SaftCompany company;
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = QDate(2026, 3, 20);
        in.partnerId = company.foreign;
        in.basis = QStringLiteral("Продажба");
        in.docLines = {SaftCompany::line(QStringLiteral("Лиценз"), 1, 1500 * Decimal::scale)};
        in.extras.currency = QStringLiteral("USD");
        // The rate is held in millionths and tells how many dollars make a euro: 1.10. So 1500.00
        // / 1.10 = 1363.636, booked as 136364 cents.
        in.extras.fxRate = Decimal{1100000};
        const IdResult usd = company.service().save(in, true);
        QVERIFY2(usd.ok(), qPrintable(usd.error));
        QCOMPARE(company.db->scalar(QStringLiteral("SELECT base_cents FROM document_lines WHERE document_id = ?"), {usd.id})
                     .toLongLong(),
                 qint64(136364));
        // Dated within the same month, so the invoice and its reversal both go into the one file.
        const IdResult note = company.service().creditNote(usd.id, QDate(2026, 3, 25));
        QVERIFY2(note.ok(), qPrintable(note.error));
        QString error;
        const QByteArray xml = company.saft(QStringLiteral("1.0.1")).monthly(2026, 3, &error, nullptr);
        QVERIFY2(!xml.isEmpty(), qPrintable(error));
        // Drops the white space between elements, so the run of neighbours below can be compared
        // as one text, whatever the indentation.
        const QString compact = QString::fromUtf8(xml).replace(QRegularExpression(QStringLiteral(">\\s+<")),
                                                                QStringLiteral("><"));
        // The rate is turned round, 1 / 1.10 = 0.9091 to four decimals. Multiplied back, 1500.00
        // gives 1363.65, a cent away from the booked 1363.64, so the booked amount is written and
        // not one worked out from the rounded rate.
        QVERIFY(compact.contains(QStringLiteral("<UnitPrice>1363.64</UnitPrice><TaxPointDate>2026-03-20</TaxPointDate>"
                                                "<Description>Лиценз</Description><InvoiceLineAmount><Amount>1363.64"
                                                "</Amount><CurrencyCode>USD</CurrencyCode><CurrencyAmount>1500.00"
                                                "</CurrencyAmount><ExchangeRate>0.9091</ExchangeRate>")));
        QVERIFY(xml.contains("<UnitPrice>1363.64</UnitPrice>"));
        // The credit note and the storno must not show through a negative price; their sign has to
        // be carried elsewhere.
        QVERIFY(!xml.contains("<UnitPrice>-"));
        QTemporaryDir dir;
        const ToolRun read = runTool(python, {QStringLiteral(BRINMARK_TESTS_DIR "/services/exchange/saft_figures.py"),
                                              writeTemp(dir, QStringLiteral("march.xml"), xml)});
        QVERIFY2(read.ok(), qPrintable(read.report()));
        const QJsonObject f = QJsonDocument::fromJson(read.out).object();
        // Empty lists of mismatches mean something only if lines in a foreign currency were found
        // to compare.
        QVERIFY(f.value(QStringLiteral("currencyLines")).toInt() >= 4);
        QCOMPARE(f.value(QStringLiteral("rateMismatches")).toArray(), QJsonArray());
        QCOMPARE(f.value(QStringLiteral("lineMismatches")).toArray(), QJsonArray());
        QCOMPARE(f.value(QStringLiteral("negativePrices")).toInt(), 0);
        SAFT_VERIFY_SCHEMA(xml);
    }

    // A dollar invoice at 1,10 USD for a euro: 3 licences at 333,33 less
    // 10 % (899,99 USD = 818,17 EUR) and 2 days of support at 50,00 (100,00
    // USD = 90,91 EUR), with or without a line that takes 100,00 USD off
    // (90,91 EUR, quantity −1, written as 1 at 90,91 with indicator D). Each line's euro amount is its quantity times its euro
    // price, its dollars times the rate give its euro, no price has a sign,
    // and the file passes the schema.
    void currencyInvoiceWithADiscount_data()
    {
        // The second row runs the same invoice with one line more, so a failure in that row alone
        // points to the negative quantity.
        QTest::addColumn<bool>("discountLine");
        QTest::newRow("per cent off a line") << false;
        QTest::newRow("a line of discount") << true;
    }

    void currencyInvoiceWithADiscount()
    {
        QFETCH(bool, discountLine);
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            QSKIP("python3 is missing");
        SaftCompany company;
        DocumentInput in;
        in.typeCode = QStringLiteral("ФА");
        in.date = QDate(2026, 3, 20);
        in.partnerId = company.foreign;
        in.basis = QStringLiteral("Продажба");
        // In millionths, 333330000 is 333.33. Three of them make 999.99, and less 10 % that is
        // 899.991, rounded to 899.99 dollars; divided by 1.10 it is 818.17 euro, the 81817 cents
        // below.
        DocLine licence = SaftCompany::line(QStringLiteral("Лиценз"), 3, 333330000);
        licence.discount = Decimal{10 * Decimal::scale};
        in.docLines = {licence, SaftCompany::line(QStringLiteral("Поддръжка"), 2, 50 * Decimal::scale)};
        // The discount is a quantity of -1 at a positive price, so its euro amount is booked as
        // -9091 while the price itself keeps no sign.
        if (discountLine)
            in.docLines.append(SaftCompany::line(QStringLiteral("Отстъпка"), -1, 100 * Decimal::scale));
        in.extras.currency = QStringLiteral("USD");
        in.extras.fxRate = Decimal{1100000};
        const IdResult usd = company.service().save(in, true);
        QVERIFY2(usd.ok(), qPrintable(usd.error));
        // The inner query sorts by id before the values are joined, so the text follows the order
        // in which the lines were entered.
        QCOMPARE(company.db
                     ->scalar(QStringLiteral("SELECT group_concat(base_cents, '|') FROM (SELECT base_cents FROM "
                                             "document_lines WHERE document_id = ? ORDER BY id)"),
                              {usd.id})
                     .toString(),
                 discountLine ? QStringLiteral("81817|9091|-9091") : QStringLiteral("81817|9091"));
        QString error;
        const QByteArray xml = company.saft(QStringLiteral("1.0.1")).monthly(2026, 3, &error, nullptr);
        QVERIFY2(!xml.isEmpty(), qPrintable(error));
        QVERIFY(xml.contains("<CurrencyAmount>899.99</CurrencyAmount>"));
        QVERIFY(xml.contains("<CurrencyAmount>100.00</CurrencyAmount>"));
        QVERIFY(xml.contains("<ExchangeRate>0.9091</ExchangeRate>"));
        QVERIFY(!xml.contains("<UnitPrice>-"));
        QTemporaryDir dir;
        const ToolRun read = runTool(python, {QStringLiteral(BRINMARK_TESTS_DIR "/services/exchange/saft_figures.py"),
                                              writeTemp(dir, QStringLiteral("march.xml"), xml)});
        QVERIFY2(read.ok(), qPrintable(read.report()));
        const QJsonObject f = QJsonDocument::fromJson(read.out).object();
        QCOMPARE(f.value(QStringLiteral("rateMismatches")).toArray(), QJsonArray());
        QCOMPARE(f.value(QStringLiteral("lineMismatches")).toArray(), QJsonArray());
        QCOMPARE(f.value(QStringLiteral("negativePrices")).toInt(), 0);
        // The discount changes sides or signs in the ledger part of the file, and its lines still
        // have to add up to the stated debit.
        QCOMPARE(f.value(QStringLiteral("lineDebit")).toInteger(), f.value(QStringLiteral("totalDebit")).toInteger());
        SAFT_VERIFY_SCHEMA(xml);
    }

    // The chart a new company of the program starts with, and a plain month
    // of work in it.
    void demoCompanyMonthValidates()
    {
        QStringList unmapped;
        // Uses the company without a ledger, because the other chartCompany maps 601 and 602 by
        // hand and would hide what the chart leaves open.
        for (const SaftAccountRow &row : SaftService(*chartCompany(), QStringLiteral("Иван")).accounts()) {
            if (row.saftCode.isEmpty())
                unmapped << row.code;
        }
        // Only the two expense groups that the agency splits further need a choice.
        QCOMPARE(unmapped, (QStringList{QStringLiteral("601"), QStringLiteral("602")}));
        // A sale of 1000 with 200 of VAT, a purchase of 300 with 60, the customer's payment of the
        // full 1200, and 100 moved from the bank to the cash desk: an invoice of either kind and
        // payments, so none of these sections is left empty.
        auto db = chartCompany(QStringLiteral("2026-03-02 ФА 411/702 1000,00 Клиент ООД\n+ 411/4532 200,00\n"
                                              "2026-03-03 ФП 602/401 300,00 Наемодател ЕООД\n+ 4531/401 60,00\n"
                                              "2026-03-10 БИ 503/411 1200,00 Клиент ООД\n"
                                              "2026-03-11 РКО 501/503 100,00"));
        const SaftService saft(*db, QStringLiteral("Иван"), QStringLiteral("Brinmark"), QStringLiteral("1.0.1"));
        QString error;
        const QByteArray xml = saft.monthly(2026, 3, &error, nullptr);
        QVERIFY2(!xml.isEmpty(), qPrintable(error));
        SAFT_VERIFY_SCHEMA(xml);
    }

    // An invoice without a partner names the company itself; the file lists
    // it among the customers or suppliers, which the schema wants filled.
    void invoicesWithoutPartnerNameTheCompany_data()
    {
        QTest::addColumn<QString>("ledger");
        QTest::addColumn<QString>("party");
        // The sale and its payment name nobody, while the purchase has a supplier. The second row
        // turns this round: the customer is named and the purchase, with its payment of 360 (300
        // and 60 of VAT), is not.
        QTest::newRow("retail sales") << "2026-03-02 ФА 411/702 1000,00\n+ 411/4532 200,00\n"
                                         "2026-03-03 ФП 602/401 300,00 Наемодател ЕООД\n+ 4531/401 60,00\n"
                                         "2026-03-10 БИ 503/411 1200,00\n"
                                      << "Customer";
        QTest::newRow("purchase without supplier") << "2026-03-02 ФА 411/702 1000,00 Клиент ООД\n+ 411/4532 200,00\n"
                                                      "2026-03-03 ФП 602/401 300,00\n+ 4531/401 60,00\n"
                                                      "2026-03-10 БИ 401/503 360,00\n"
                                                   << "Supplier";
    }
    void invoicesWithoutPartnerNameTheCompany()
    {
        QFETCH(QString, ledger);
        QFETCH(QString, party);
        auto db = chartCompany(ledger);
        QString error;
        SaftStats stats;
        const QByteArray xml = SaftService(*db, QStringLiteral("Иван"), QStringLiteral("Brinmark"), QStringLiteral("1.0.1"))
                                   .monthly(2026, 3, &error, &stats);
        QVERIFY2(!xml.isEmpty(), qPrintable(error));
        // Exactly one party is listed on this side: the company itself, under 10 and its EIK
        // 175074752.
        QCOMPARE(childTexts(xml, party, party + QStringLiteral("ID")), QStringList{QStringLiteral("10175074752")});
        // The invoice has to refer to the same identifier that the list above holds, or it would
        // name a party the file does not know.
        QCOMPARE(childTexts(xml, party + QStringLiteral("Info"), party + QStringLiteral("ID")),
                 QStringList{QStringLiteral("10175074752")});
        // One party on each side, the company on one and the named partner on the other, makes two
        // names in all.
        QCOMPARE(childTexts(xml, QStringLiteral("CompanyStructure"), QStringLiteral("Name")).size(), 2);
        QCOMPARE(party == QLatin1String("Customer") ? stats.customers : stats.suppliers, 1);
        SAFT_VERIFY_SCHEMA(xml);
    }

    // A bank or cash document on an account not entered as a bank account
    // or cash desk has no payment line: the month stops and says which
    // account; entered, every line of the month is in the file.
    void paymentsNeedTheirAccountsEntered()
    {
        // A second bank account and a second cash desk added to the chart,
        // where 503 and 501 are entered.
        auto db = chartCompany(QStringLiteral("2026-03-02 ФА 411/702 1000,00 Клиент ООД\n+ 411/4532 200,00\n"
                                              "2026-03-03 ФП 602/401 300,00 Наемодател ЕООД\n+ 4531/401 60,00\n"
                                              "2026-03-10 БИ 5032/411 1200,00 Клиент ООД\n"
                                              "2026-03-11 РКО 5012/5032 100,00"));
        // Names set here so that the messages below can be compared word for word.
        db->exec(QStringLiteral("UPDATE accounts SET name = 'Сметка в ДСК' WHERE code = '5032'"));
        db->exec(QStringLiteral("UPDATE accounts SET name = 'Каса на магазина' WHERE code = '5012'"));
        const SaftService saft(*db, QStringLiteral("Иван"), QStringLiteral("Brinmark"), QStringLiteral("1.0.1"));
        QStringList blocking;
        for (const SaftProblem &p : saft.problems(2026, 3)) {
            // Text and key are joined, so one comparison covers both. The third problem has an
            // empty key, as it belongs to no single record.
            if (p.blocking)
                blocking << p.text + QStringLiteral(" | ") + p.key;
        }
        const QString cause = QStringLiteral("Плащанията по сметка %1 не могат да влязат във файла: сметката не е вписана в "
                                             "„Банка и каса › Сметки и каси“ | go:bank.a");
        // The accounts come in the order of their codes, 5012 before 5032, though 5032 is used
        // first in the month. With both payments kept out none is left, and that follows as a
        // blocking problem of its own.
        QCOMPARE(blocking, (QStringList{cause.arg(QStringLiteral("5012 „Каса на магазина“")),
                                        cause.arg(QStringLiteral("5032 „Сметка в ДСК“")),
                                        QStringLiteral("През 03.2026 няма плащания, а схемата на файла иска поне едно | ")}));
        QString error;
        QVERIFY(saft.monthly(2026, 3, &error, nullptr).isEmpty());
        // section takes the text before the separator, without the key; monthly closes the
        // sentence with a full stop that the list of problems leaves out.
        QCOMPARE(error, blocking.first().section(QStringLiteral(" | "), 0, 0) + QLatin1Char('.'));

        // The kind tells a bank account from a cash desk; the code ties the row to the account the
        // documents are posted on.
        db->exec(QStringLiteral("INSERT INTO cash_accounts (kind, name, account_code) VALUES ('bank', 'ДСК', '5032'), "
                                "('cash', 'Магазин', '5012')"));
        SaftStats stats;
        const QByteArray xml = saft.monthly(2026, 3, &error, &stats);
        QVERIFY2(!xml.isEmpty(), qPrintable(error));
        QCOMPARE(stats.payments, 2);
        // Two payments but three entries: the receipt touches 5032 alone, while the transfer of
        // 100 touches 5012 and 5032 and gives a line for each.
        QCOMPARE(childTexts(xml, QStringLiteral("Payments"), QStringLiteral("NumberOfEntries")), QStringList{QStringLiteral("3")});
        SAFT_VERIFY_SCHEMA(xml);
    }

    // A payment is dated by its document, whenever it was posted; the
    // crafted month is posted on the day the test runs.
    void paymentsAreDatedByTheirDocuments()
    {
        SaftCompany company;
        const QByteArray xml = company.saft().monthly(2026, 3, nullptr, nullptr);
        // The transaction id of a payment is the id of its document, which the query below relies
        // on. Both lists come in file order, so equal places belong to the same payment.
        const QStringList ids = childTexts(xml, QStringLiteral("Payment"), QStringLiteral("TransactionID"));
        const QStringList dates = childTexts(xml, QStringLiteral("Payment"), QStringLiteral("TransactionDate"));
        QCOMPARE(ids.size(), 3);
        QCOMPARE(dates.size(), ids.size());
        for (int i = 0; i < ids.size(); ++i) {
            const QString documentDate =
                company.db->scalar(QStringLiteral("SELECT doc_date FROM documents WHERE id = ?"), {ids.at(i).toLongLong()}).toString();
            QCOMPARE(dates.at(i), documentDate);
        }
        // The dates are also given outright: together with the loop this shows that the file and
        // the books agree, and that they agree on the right days.
        QCOMPARE(dates, (QStringList{QStringLiteral("2026-03-09"), QStringLiteral("2026-03-09"), QStringLiteral("2026-03-10")}));
    }

    // A control character, say from an import, in a partner's name, a basis
    // or a note: the file leaves it out and still passes the schema, and the
    // checks and the written file name the record.
    void unwritableCharactersAreLeftOutAndNamed_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("partner name") << "name";
        QTest::newRow("basis") << "basis";
        QTest::newRow("note") << "note";
    }
    void unwritableCharactersAreLeftOutAndNamed()
    {
        QFETCH(QString, where);
        SaftCompany company;
        QString label;
        if (where == QLatin1String("name")) {
            // Written by SQL, as an import might leave it. The other two cases go through
            // saveLines, which shows that a document with such a character can be entered and
            // posted.
            company.db->exec(QStringLiteral("UPDATE partners SET name = 'Клиент' || char(1) || ' ООД' WHERE id = ?"), {company.client});
            // The label has the character already left out: only the space after it remains
            // between the two words.
            label = QStringLiteral("контрагент „Клиент ООД“ (име)");
        } else {
            EntryLine entry;
            entry.debit = QStringLiteral("503");
            entry.credit = QStringLiteral("411");
            entry.amount = Money{2500};
            // Here the character stands at the end of the text, in the basis below in the middle;
            // neither place may let it through.
            entry.note = where == QLatin1String("note") ? QStringLiteral("Превод") + QChar(0x1F) : QStringLiteral("Превод");
            DocumentInput in;
            in.typeCode = QStringLiteral("БИ");
            in.date = QDate(2026, 3, 20);
            in.partnerId = company.client;
            in.basis = where == QLatin1String("basis") ? QStringLiteral("Плащане") + QChar(0x02) + QStringLiteral(" по фактура")
                                                       : QStringLiteral("Плащане по фактура");
            const qint64 id = SaftCompany::check(company.service().saveLines(in, {entry}, true), "payment");
            const QString number = company.db->scalar(QStringLiteral("SELECT number FROM documents WHERE id = ?"), {id}).toString();
            // The number is read back after saving, as it is given on posting. The part in
            // brackets says which field of the document to look at.
            label = QStringLiteral("документ БИ %1 от 20.03.2026 (%2)")
                        .arg(number, where == QLatin1String("note") ? QStringLiteral("бележка на статия") : QStringLiteral("основание"));
        }
        const QList<SaftProblem> problems = company.saft().problems(2026, 3);
        // A warning and not a blocking problem: the month can be submitted with the character
        // dropped, and the user still learns where it is.
        QVERIFY(std::any_of(problems.cbegin(), problems.cend(), [&](const SaftProblem &p) {
            return !p.blocking && p.text == QStringLiteral("Знаци, които файлът не може да носи, се пропускат: ") + label;
        }));
        QString error;
        SaftStats stats;
        const QByteArray xml = company.saft(QStringLiteral("1.0.1")).monthly(2026, 3, &error, &stats);
        QVERIFY2(!xml.isEmpty(), qPrintable(error));
        // The written file reports this one record and no other, with the same words as the check
        // made beforehand.
        QCOMPARE(stats.unwritable, QStringList{label});
        // XML 1.0 allows no characters below the space but tab, line feed and carriage return, not
        // even as references. All three are looked for in each case, whichever one was entered.
        for (const char c : {'\x01', '\x02', '\x1f'})
            QVERIFY(!xml.contains(c));
        SAFT_VERIFY_SCHEMA(xml);
    }

    // The agency's own samples give the order of the elements the writer
    // shares with them.
    void elementOrderFollowsTheSamples_data()
    {
        QTest::addColumn<QString>("section");
        // One row for each section, so an order that is wrong in one is named by its row and does
        // not hide the others.
        QTest::newRow("Header") << "Header";
        QTest::newRow("GeneralLedgerAccounts") << "GeneralLedgerAccounts";
        QTest::newRow("Customers") << "Customers";
        QTest::newRow("Suppliers") << "Suppliers";
        QTest::newRow("TaxTable") << "TaxTable";
        QTest::newRow("UOMTable") << "UOMTable";
        QTest::newRow("Products") << "Products";
        QTest::newRow("GeneralLedgerEntries") << "GeneralLedgerEntries";
        QTest::newRow("SalesInvoices") << "SalesInvoices";
        QTest::newRow("PurchaseInvoices") << "PurchaseInvoices";
        QTest::newRow("Payments") << "Payments";
    }
    void elementOrderFollowsTheSamples()
    {
        QFETCH(QString, section);
        const QString samples = validatorFile(samplesFolder);
        if (samples.isEmpty())
            QSKIP(validatorMissing(samplesFolder).constData());
        SaftCompany company;
        const QByteArray ours = company.saft().monthly(2026, 3, nullptr, nullptr);
        QVERIFY(!ours.isEmpty());
        const QSet<QString> written = siblingOrder(ours, section);
        // A section that the crafted month leaves out would have no pairs and would pass without a
        // comparison.
        QVERIFY(!written.isEmpty());
        int compared = 0;
        for (const QString &name : QDir(samples).entryList({QStringLiteral("*.xml")})) {
            QFile file(QDir(samples).filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QSet<QString> theirs = siblingOrder(file.readAll(), section);
            for (const QString &pair : written) {
                const QStringList parts = pair.split(QLatin1Char('|'));
                // The pair parent|a|b becomes parent|b|a. Finding that in a sample means the
                // agency puts the two elements the other way round.
                const QString reversed = parts.at(0) + QLatin1Char('|') + parts.at(2) + QLatin1Char('|') + parts.at(1);
                QVERIFY2(!theirs.contains(reversed), qPrintable(name + QLatin1String(": ") + pair));
                // A pair found in neither order is no fault, since a sample may lack an optional
                // element. Only pairs that both files hold are counted.
                if (theirs.contains(pair))
                    ++compared;
            }
        }
        // Shows that the samples and the file had something in common here; with nothing shared,
        // no order was tested.
        QVERIFY(compared > 0);
    }

    // A file the disk did not take whole is reported as not written.
    void fileCutShortIsNotWritten()
    {
        SaftCompany company;
        // Far less than the month needs, so the device refuses a block after the writing has
        // begun.
        FullDisk disk(1000);
        QString error;
        SaftStats stats;
        stats.accounts = -1;
        QVERIFY(!company.saft().writeMonthly(2026, 3, disk, &error, &stats));
        QCOMPARE(error, QStringLiteral("Файлът SAF-T не може да бъде записан докрай."));
        // The figures are handed over only for a file written to the end, so the -1 stays.
        QCOMPARE(stats.accounts, -1);
    }

    void savedFileNeedsTheRightIsLoggedAndReplacesWhole()
    {
        SaftCompany company;
        QTemporaryDir dir;
        QString path;
        SaftStats stats;
        const IdResult saved = company.saft(QStringLiteral("1.0.1")).saveMonthly(2026, 3, dir.path(), &path, &stats);
        QVERIFY2(saved.ok(), qPrintable(saved.error));
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("204000123_03_2026.xml"));
        const std::optional<SaftLoggedFile> logged = company.saft().lastMonthlyFile(2026, 3);
        QVERIFY(logged.has_value());
        QCOMPARE(logged->fileName, QStringLiteral("204000123_03_2026.xml"));
        // The log counts the transactions of the month as its records, the same number that the
        // caller receives.
        QCOMPARE(logged->records, stats.transactions);
        QCOMPARE(lastAuditRow(*company.db), QStringLiteral("Създаден файл за НАП: 204000123_03_2026.xml|declaration_log|%1").arg(saved.id));
        // Kept to show, after the failed run, that the file was not touched.
        const QByteArray first = fileDigest(path);

        // A run that fails leaves the previous file as it was and no stray file.
        company.db->exec(QStringLiteral("INSERT INTO accounts (code, name, kind) VALUES ('98', 'Странна', 'active')"));
        const IdResult failed = company.saft().saveMonthly(2026, 3, dir.path(), &path, nullptr);
        QVERIFY(!failed.ok());
        // path went into the failed run as well and is read again here, so it still has to name
        // the file from the first run.
        QCOMPARE(fileDigest(path), first);
        // A single file in the folder: nothing half written was left beside the earlier one.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);

        // The file carries every partner's identifiers: a user without the
        // right to see reports cannot write it.
        auto db = Database::openInMemory();
        // The new role is entered with no rights at all, and the user below holds it.
        db->exec(QStringLiteral("INSERT INTO roles (code, name, note, builtin) VALUES ('clerk', 'Служител', '', 0)"));
        db->exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('chief', 'Главна', 'chief_accountant'), "
                                "('clerk', 'Служител', 'clerk')"));
        // The service is given the user's full name, not the login, so the name has to match the
        // row entered above.
        const IdResult refused = SaftService(*db, QStringLiteral("Служител")).saveMonthly(2026, 3, dir.path(), nullptr, nullptr);
        QVERIFY(!refused.ok());
        QVERIFY(!refused.error.isEmpty());
    }
};

} // namespace

BRINMARK_TEST(TestSaft)
#include "tst_saft.moc"
