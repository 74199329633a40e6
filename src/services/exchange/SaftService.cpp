/*
 * Holds the stored choices behind the SAF-T file and turns the program's own accounts, units, deal
 * kinds and partners into the codes that file uses. Nomenclature tables are read once from
 * resources. They validate new mappings and also serve the account and unit lookups, where a
 * hand-made mapping or a search by code decides the result. The methods that write check the
 * admin.settings right first, then the input, and turn a DbError into a failed IdResult; the
 * reading methods let that exception reach their caller.
 */
#include "services/exchange/SaftService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/common/LegalParams.h"
#include "services/common/MemberStates.h"

#include <QFile>
#include <QRegularExpression>

#include <limits>

namespace tolmo {

namespace {

// One nomenclature file of the agency: a line a record, tab-separated fields.
QHash<QString, QString> loadSaftNomenclature(const QString &path, int keyColumn, int valueColumn, const QString &filter)
{
    // A file that cannot be opened yields an empty table, not an error. The callers keep the
    // result in a static, so every later lookup and validation against that table then misses
    // until the program restarts.
    QHash<QString, QString> result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const QString text = QString::fromUtf8(file.readAll());
    // The higher of the two columns sets the shortest usable line: columns 1 and 2 need three
    // fields. This also guarantees that field 0 exists for the filter test below.
    const int needed = std::max(keyColumn, valueColumn) + 1;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < needed)
            continue;
        if (!filter.isEmpty() && fields.at(0) != filter)
            continue;
        // When a key repeats, the later line replaces the earlier one.
        result.insert(fields.at(keyColumn), fields.at(valueColumn));
    }
    return result;
}

QString saftAllDigits(const QString &text, bool *ok)
{
    *ok = !text.isEmpty();
    for (const QChar c : text) {
        // Compares against ASCII 0 to 9 because QChar::isDigit would also accept digits of other
        // scripts. Empty text counts as not numeric, which ok already records before the loop.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            *ok = false;
            break;
        }
    }
    return text;
}

bool saftDigitsOnly(const QString &text)
{
    bool ok = false;
    saftAllDigits(text, &ok);
    return ok;
}

// Inserts or overwrites in one statement, so callers need not know whether the key has been saved
// before.
const QString kSettingSql = QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) "
                                           "ON CONFLICT (key) DO UPDATE SET value = excluded.value");

} // namespace

SaftService::SaftService(const Database &database, QString userName, QString software, QString version)
    : db(database), user(std::move(userName)), softwareName(std::move(software)), softwareVersion(std::move(version))
{
}

// COALESCE makes a stored NULL read as empty text, and callers treat empty as "not set" and apply
// their own default.
QString SaftService::setting(const QString &key) const
{
    return db.scalar(QStringLiteral("SELECT COALESCE(value, '') FROM settings WHERE key = ?"), {key}).toString();
}

SaftSettings SaftService::settings() const
{
    SaftSettings s;
    s.city = setting(QStringLiteral("saft.city"));
    s.street = setting(QStringLiteral("saft.street"));
    s.number = setting(QStringLiteral("saft.number"));
    s.postcode = setting(QStringLiteral("saft.postcode"));
    s.region = setting(QStringLiteral("saft.region"));
    s.contactFirst = setting(QStringLiteral("saft.contact_first"));
    s.contactLast = setting(QStringLiteral("saft.contact_last"));
    // An unset group and a bad one end differently: empty gives 5, while text that is no number
    // becomes 0 and is clamped to 1. A number outside the range moves to the nearer end, so 7
    // gives 5.
    const QString group = setting(QStringLiteral("saft.group"));
    if (group.isEmpty()) {
        s.group = 5;
    } else {
        bool ok = false;
        const int value = group.toInt(&ok, 10);
        s.group = std::clamp(ok ? value : 0, 1, 5);
    }
    s.basis = setting(QStringLiteral("saft.basis"));
    if (s.basis.isEmpty())
        s.basis = QStringLiteral("A");
    s.softwareCompany = setting(QStringLiteral("saft.software_company"));
    return s;
}

// All checks run before the transaction opens, so a refusal leaves the stored settings untouched.
// Text fields are saved with their inner whitespace collapsed, the same form in which the required
// ones are tested for emptiness.
IdResult SaftService::saveSettings(const SaftSettings &s) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (s.city.simplified().isEmpty())
            return IdResult::failure(QStringLiteral("Въведете населеното място на фирмата: то е задължително във файла."));
        static const QRegularExpression regionPattern(QStringLiteral("^BG-[0-9]{2}$"));
        // The region may stay empty. When given it must be BG- and two digits after trimming, and
        // the trimmed form is what gets stored.
        const QString region = s.region.trimmed();
        if (!region.isEmpty() && !regionPattern.match(region).hasMatch())
            return IdResult::failure(QStringLiteral("Кодът на областта е по ISO 3166-2, например BG-22 за София (столица)."));
        if (s.group < 1 || s.group > 5)
            return IdResult::failure(QStringLiteral("Изберете дали фирмата е част от група."));
        static const QStringList bases = {QStringLiteral("A"), QStringLiteral("P"), QStringLiteral("BANK"),
                                          QStringLiteral("INSURANCE")};
        if (!bases.contains(s.basis))
            return IdResult::failure(QStringLiteral("Изберете вида на предприятието."));
        // Comparing the two emptiness flags refuses exactly the case where one name is filled in
        // and the other is not.
        if (s.contactFirst.simplified().isEmpty() != s.contactLast.simplified().isEmpty())
            return IdResult::failure(QStringLiteral("Лицето за контакт е с име и фамилия, или без нито едно от двете."));
        // The ten settings and their audit entry are committed together, so a failure half way
        // cannot leave a mix of old and new values.
        Transaction tx(db);
        const auto put = [&](const char *key, const QString &value) { db.exec(kSettingSql, {QString::fromLatin1(key), value}); };
        put("saft.city", s.city.simplified());
        put("saft.street", s.street.simplified());
        put("saft.number", s.number.simplified());
        put("saft.postcode", s.postcode.simplified());
        put("saft.region", region);
        put("saft.contact_first", s.contactFirst.simplified());
        put("saft.contact_last", s.contactLast.simplified());
        put("saft.group", QString::number(s.group));
        put("saft.basis", s.basis);
        put("saft.software_company", s.softwareCompany.simplified());
        writeAudit(db, user, QStringLiteral("Променени данни за стандартния одитен файл (SAF-T)"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

const QHash<QString, QString> &SaftService::nomenclatureAccounts()
{
    // Loaded on the first call and kept for the life of the program, so the returned reference
    // stays valid and later calls cost no file access.
    static const QHash<QString, QString> accounts =
        loadSaftNomenclature(QStringLiteral(":/saft/accounts.txt"), 0, 1, QString());
    return accounts;
}

const QHash<QString, QString> &SaftService::nomenclatureUnits()
{
    static const QHash<QString, QString> units = loadSaftNomenclature(QStringLiteral(":/saft/units.txt"), 0, 1, QString());
    return units;
}

const QHash<QString, QString> &SaftService::nomenclatureTaxCodes()
{
    // This file holds several groups of records: only lines whose field 0 is 100 are taken, with
    // the code in field 1 and its text in field 2.
    static const QHash<QString, QString> codes =
        loadSaftNomenclature(QStringLiteral(":/saft/taxcodes.txt"), 1, 2, QStringLiteral("100"));
    return codes;
}

// A mapping set by hand wins over the search by code. Without one, the leading digits of the
// account are matched against the nomenclature, longest prefix first. An empty result means that
// no code was found.
QString SaftService::accountOf(const QString &accountCode) const
{
    const QString manual =
        db.scalar(QStringLiteral("SELECT saft_code FROM saft_accounts WHERE account_code = ?"), {accountCode}).toString();
    if (!manual.isEmpty())
        return manual;
    QString digits;
    // Stops at the first character that is not a digit, so 411/2 is searched as 411. Digits of
    // other scripts are rewritten as ASCII, since the nomenclature keys are compared as plain
    // text.
    for (const QChar c : accountCode) {
        if (!c.isDigit())
            break;
        digits.append(QChar(QLatin1Char(char('0' + c.digitValue()))));
    }
    const int n = int(digits.size());
    if (n < 3)
        return {};
    const QHash<QString, QString> &chart = nomenclatureAccounts();
    // Prefixes run from at most five digits down to three: 411 tries only 411, 4111 tries 4111 and
    // 411, and 411123 tries 41112, 4111 and 411. The order matters because the first hit is
    // returned.
    const int longest = std::min(n, 5);
    QList<int> lengths{longest};
    if (n != 3)
        lengths.append(longest - 1);
    if (n >= 5)
        lengths.append(longest - 2);
    for (const int length : lengths) {
        const QString prefix = digits.left(length);
        if (chart.contains(prefix))
            return prefix;
    }
    return {};
}

QList<SaftAccountRow> SaftService::accounts() const
{
    // The hand-mapped accounts are collected once, because accountOf returns only a code and does
    // not tell where it came from.
    QSet<QString> manual;
    QSqlQuery mapped = db.exec(QStringLiteral("SELECT account_code FROM saft_accounts"));
    while (mapped.next())
        manual.insert(mapped.value(0).toString());
    QList<SaftAccountRow> rows;
    // Group accounts and inactive ones are left out of the list.
    QSqlQuery q = db.exec(QStringLiteral("SELECT code, name FROM accounts WHERE kind <> 'group' AND active = 1 ORDER BY code"));
    while (q.next()) {
        SaftAccountRow row;
        row.code = q.value(0).toString();
        row.name = q.value(1).toString();
        rows.append(row);
    }
    // Codes are resolved after the account query has been read to its end, since accountOf runs a
    // query of its own for each row.
    for (SaftAccountRow &row : rows) {
        row.saftCode = accountOf(row.code);
        row.saftName = row.saftCode.isEmpty() ? QString() : nomenclatureAccounts().value(row.saftCode);
        row.manual = manual.contains(row.code);
    }
    return rows;
}

// An empty SAF-T code removes the manual mapping, and accountOf goes back to searching by the
// account's own digits. A non-empty one must exist in the nomenclature, which is why accountOf can
// return it without checking again.
IdResult SaftService::mapAccount(const QString &accountCode, const QString &saftCode) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (!db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = ?)"), {accountCode}).toBool())
            return IdResult::failure(QStringLiteral("Сметката не съществува."));
        const QString code = saftCode.trimmed();
        Transaction tx(db);
        if (!code.isEmpty()) {
            if (!nomenclatureAccounts().contains(code))
                return IdResult::failure(
                    QStringLiteral("Сметка %1 не е в номенклатурата на счетоводните сметки на НАП.").arg(code));
            db.exec(QStringLiteral("INSERT INTO saft_accounts (account_code, saft_code) VALUES (?, ?) "
                                   "ON CONFLICT (account_code) DO UPDATE SET saft_code = excluded.saft_code"),
                    {accountCode, code});
        } else {
            db.exec(QStringLiteral("DELETE FROM saft_accounts WHERE account_code = ?"), {accountCode});
        }
        // The audit text covers both branches; for a removed mapping it says that the account is
        // submitted by its own code.
        writeAudit(db, user,
                   QStringLiteral("SAF-T: сметка %1 се подава като %2")
                       .arg(accountCode, code.isEmpty() ? QStringLiteral("по кода си") : code));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

bool SaftService::accountsReviewed() const
{
    // Only the exact text 1 counts as reviewed, so a setting that was never saved reads as not
    // reviewed.
    return setting(QStringLiteral("saft.accounts_reviewed")) == QLatin1String("1");
}

IdResult SaftService::setAccountsReviewed(bool reviewed) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        Transaction tx(db);
        db.exec(kSettingSql, {QStringLiteral("saft.accounts_reviewed"), reviewed ? QStringLiteral("1") : QStringLiteral("0")});
        writeAudit(db, user,
                   reviewed ? QStringLiteral("SAF-T: съответствието на сметките с номенклатурата на НАП е прегледано")
                            : QStringLiteral("SAF-T: съответствието на сметките чака преглед"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// A unit that already is a nomenclature code, in the same letter case, is returned as it stands.
// Anything else is looked up in lower case with collapsed spaces, the form in which mapUnit stores
// its key; an unmapped unit gives an empty result.
QString SaftService::unitOf(const QString &unit) const
{
    const QString collapsed = unit.simplified();
    if (nomenclatureUnits().contains(collapsed))
        return collapsed;
    return db.scalar(QStringLiteral("SELECT code FROM saft_units WHERE unit = ?"), {collapsed.toLower()}).toString();
}

IdResult SaftService::mapUnit(const QString &unit, const QString &code) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        // Must be normalised exactly as in unitOf, or the saved mapping would never be found.
        // Lower-casing both sides here makes "Кг" and " кг " share one row. The code goes to upper
        // case instead, before it is checked against the nomenclature.
        const QString key = unit.simplified().toLower();
        const QString value = code.trimmed().toUpper();
        if (key.isEmpty() || !nomenclatureUnits().contains(value))
            return IdResult::failure(QStringLiteral("Код „%1“ не е в номенклатурата на мерните единици.").arg(value));
        db.exec(QStringLiteral("INSERT INTO saft_units (unit, code) VALUES (?, ?) "
                               "ON CONFLICT (unit) DO UPDATE SET code = excluded.code"),
                {key, value});
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// A deal kind without a mapping gets 000000, so callers never receive an empty code.
QString SaftService::taxCodeOf(const QString &dealCode) const
{
    const QString code =
        db.scalar(QStringLiteral("SELECT tax_code FROM saft_tax_codes WHERE deal_code = ?"), {dealCode}).toString();
    return code.isEmpty() ? QStringLiteral("000000") : code;
}

IdResult SaftService::mapTaxCode(const QString &dealCode, const QString &taxCode) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString code = taxCode.trimmed();
        // 000000 is accepted by name, whether or not the nomenclature lists it, so the default of
        // taxCodeOf can also be chosen explicitly.
        if (code != QLatin1String("000000") && !nomenclatureTaxCodes().contains(code))
            return IdResult::failure(QStringLiteral("Код %1 не е сред кодовете за ДДС в номенклатурата на данъците.").arg(code));
        if (!db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM vat_deals WHERE code = ?)"), {dealCode}).toBool())
            return IdResult::failure(QStringLiteral("Няма такъв вид сделка."));
        db.exec(QStringLiteral("INSERT INTO saft_tax_codes (deal_code, tax_code) VALUES (?, ?) "
                               "ON CONFLICT (deal_code) DO UPDATE SET tax_code = excluded.tax_code"),
                {dealCode, code});
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult SaftService::setRelatedParty(qint64 partnerId, bool related, const QDate &from) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (!db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM partners WHERE id = ?)"), {partnerId}).toBool())
            return IdResult::failure(QStringLiteral("Контрагентът не съществува."));
        // The partner row is audited everywhere else: the mark changes with
        // an entry of its own, or not at all.
        Transaction tx(db);
        // The start date is kept only for a related partner with a valid date. In every other case
        // NULL is written, so removing the mark also clears an earlier date.
        const QVariant since = related && from.isValid() ? QVariant(isoDate(from)) : QVariant();
        db.exec(QStringLiteral("UPDATE partners SET related_party = ?, related_from = ? WHERE id = ?"),
                {related ? 1 : 0, since, partnerId});
        writeAudit(db, user,
                   related ? (from.isValid() ? QStringLiteral("Контрагентът е отбелязан като свързано лице от %1")
                                                   .arg(from.toString(QStringLiteral("dd.MM.yyyy")))
                                             : QStringLiteral("Контрагентът е отбелязан като свързано лице"))
                           : QStringLiteral("Контрагентът вече не е отбелязан като свързано лице"),
                   QStringLiteral("partner"), partnerId);
        tx.commit();
        return IdResult::success(partnerId);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// Builds a two-digit kind followed by the identifying number. The branches run from the most
// specific identifier to the partner's own row id, which is the last resort: id 42 gives 1542. An
// empty country is treated as BG.
QString SaftService::partnerId(const QString &eik, const QString &vatNumber, const QString &country, qint64 id)
{
    const QString land = country.trimmed().toUpper();
    const QString ownEik = eik.trimmed();
    QString vat = vatNumber.trimmed().toUpper();
    vat.remove(QLatin1Char(' '));
    const QString ownNumber = QStringLiteral("15") + QString::number(id);
    if (land.isEmpty() || land == QLatin1String("BG")) {
        // The length decides the kind: 9 or 13 digits take 10, so 123456789 becomes 10123456789,
        // while 10 digits take 13. This number is tried before the VAT number.
        if (saftDigitsOnly(ownEik) && (ownEik.size() == 9 || ownEik.size() == 13))
            return QStringLiteral("10") + ownEik;
        if (saftDigitsOnly(ownEik) && ownEik.size() == 10)
            return QStringLiteral("13") + ownEik;
        // The lengths include the BG prefix: 11 characters leave 9 digits and kind 10, 12 leave 10
        // digits and kind 13. The prefix itself is dropped from the result.
        if (vat.startsWith(QLatin1String("BG")) && saftDigitsOnly(vat.mid(2)) && (vat.size() == 11 || vat.size() == 12))
            return (vat.size() == 11 ? QStringLiteral("10") : QStringLiteral("13")) + vat.mid(2);
        return ownNumber;
    }
    if (!vat.isEmpty()) {
        // A number that carries the prefix of the state that gave it keeps
        // it: EL of a Greek partner (GR), XI of a Northern Irish trader with
        // a United Kingdom address, GB of one kept under XI. XI numbers are
        // checked through VIES, so they take the kind of a member state
        // (ЗДДС, чл. 168а).
        const bool ownPrefix = vat.startsWith(land) || (land == QLatin1String("GR") && vat.startsWith(QLatin1String("EL")))
                               || vat.startsWith(QLatin1String("XI"))
                               || (land == QLatin1String("XI") && states::isUnitedKingdomNumber(vat));
        const QString number = ownPrefix ? vat : land + vat;
        // The kind follows the prefix of the finished number, not the partner's country, so a GB
        // partner with an XI number is judged by XI. A German number entered without its prefix
        // first becomes DE plus the digits.
        const bool union_ = states::isMemberStateForGoods(number.left(2));
        return (union_ ? QStringLiteral("11") : QStringLiteral("12")) + number;
    }
    // Without a VAT number a foreign partner takes kind 12 whatever the country, with the country
    // code put before the number: US and 555 give 12US555.
    if (!ownEik.isEmpty())
        return QStringLiteral("12") + land + ownEik;
    return ownNumber;
}

// The month is padded to two digits, so March 2025 ends in _03_2025.xml after the company's
// number.
QString SaftService::monthlyFileName(int year, int month) const
{
    return QStringLiteral("%1_%2_%3.xml")
        .arg(CompanyService(db).info().eik.trimmed(), QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0')),
             QString::number(year));
}

QString SaftService::schemaVersion(int year, int month) const
{
    // Going to the first of the next month and back one day gives the last day whatever the
    // month's length: February 2024 gives 29 February. The schema version is looked up for that
    // date, and a missing or blank value falls back to 1.0.3.
    const QDate last = QDate(year, month, 1).addMonths(1).addDays(-1);
    const std::optional<QString> stored = legal::value(db, QStringLiteral("saft.schema_version"), last);
    return stored && !stored->trimmed().isEmpty() ? stored->trimmed() : QStringLiteral("1.0.3");
}

} // namespace tolmo
