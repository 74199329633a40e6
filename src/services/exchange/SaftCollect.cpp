// The month as the SAF-T file needs it, read in one query per table rather
// than per document, and the checks made before the file is written.
#include "services/exchange/SaftService.h"

#include "data/Database.h"
#include "data/SqlRows.h"
#include "services/bank/CashAccountService.h"
#include "services/vat/VatRegistration.h"

#include <QSqlQuery>

namespace tolmo {

namespace {

// A month's documents carry four dates each, read without the general date
// parser; a time of day may follow the date (created_at, posted_at).
QDate saftDateOf(const QByteArray &text)
{
    return text.size() < 10 ? QDate() : fromIsoDateBytes(QByteArrayView(text).first(10));
}

// The text with its white space collapsed. Most texts need nothing, and
// a shared one then stays shared rather than copied for every line.
QString saftSimplified(const QString &text)
{
    bool blank = true;
    for (const QChar c : text) {
        const bool space = c == QLatin1Char(' ');
        if ((space && blank) || (!space && c.isSpace()))
            return text.simplified();
        blank = space;
    }
    return blank && !text.isEmpty() ? text.simplified() : text;
}

QString saftNoBlanks(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

bool saftEikValid(const QString &eik)
{
    if (eik.size() != 9 && eik.size() != 13)
        return false;
    for (const QChar c : eik) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

bool saftCnCodeValid(const QString &code)
{
    if (code.size() != 8)
        return false;
    for (const QChar c : code) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// A character that XML 1.0 cannot carry: a control character other than
// tab, line feed and carriage return, half of a surrogate pair, U+FFFE or
// U+FFFF. Such characters come in by import or paste.
bool saftUnwritable(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x20) {
            if (c != u'\t' && c != u'\n' && c != u'\r')
                return true;
        } else if (QChar::isHighSurrogate(c)) {
            if (i + 1 == text.size() || !text[i + 1].isLowSurrogate())
                return true;
            ++i;
        } else if (QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF) {
            return true;
        }
    }
    return false;
}

// The text without those characters, to name a record by.
QString saftWritable(const QString &text)
{
    if (!saftUnwritable(text))
        return text;
    QString kept;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            kept.append(c);
            kept.append(text.at(++i));
        } else if (!saftUnwritable(QStringView(&c, 1))) {
            kept.append(c);
        }
    }
    return kept;
}

QString saftMonthLabel(int year, int month)
{
    return QStringLiteral("%1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year);
}

// The month's documents in the order of their ids, from the small index of
// posted documents: their entries and lines then come in the order of their
// own indexes and need no sort.
const QString kSaftMonthDocuments = QStringLiteral("FROM documents d INDEXED BY documents_posted_dates ");
const QString kSaftMonthFilter = QStringLiteral("WHERE d.status = 'posted' AND d.doc_date BETWEEN ? AND ? ");

bool saftPartyAccount(const QString &code)
{
    return code.startsWith(QLatin1String("40")) || code.startsWith(QLatin1String("41"));
}

// A partner's sums on one account of the company.
struct SaftPartnerSums {
    qint64 opening = 0;
    qint64 movement = 0;
    bool moved = false;
};

// The balances of the accounts and of the partners on 40x and 41x: the
// year's openings, the months of the year before this one summed by SQLite
// on the covering indexes, and this month from the entries already read.
void saftBalances(const Database &db, int year, int month, SaftService::Data &data)
{
    QHash<QString, std::pair<qint64, qint64>> accounts; // opening, movement of the month
    QHash<std::pair<qint64, QString>, SaftPartnerSums> partners;
    SharedTexts shared;
    {
        SqlRows rows(db,
                     QStringLiteral("SELECT account_code, COALESCE(partner_id, 0), SUM(amount_cents) FROM opening_balances "
                                    "WHERE fiscal_year = ? GROUP BY account_code, partner_id"),
                     {year});
        while (rows.next()) {
            const QString code = shared(rows.bytes(0));
            const qint64 partner = rows.integer(1);
            const qint64 cents = rows.integer(2);
            accounts[code].first += cents;
            if (partner != 0 && saftPartyAccount(code))
                partners[{partner, code}].opening += cents;
        }
    }
    if (month > 1) {
        SqlRows rows(db,
                     QStringLiteral("SELECT e.debit_code, e.credit_code, COALESCE(e.partner_id, d.partner_id, 0), SUM(e.amount_cents) "
                                    "FROM documents d INDEXED BY documents_cover "
                                    "CROSS JOIN entries e INDEXED BY entries_cover ON e.document_id = d.id "
                                    "WHERE d.doc_date >= ? AND d.doc_date < ? AND d.status = 'posted' GROUP BY 1, 2, 3"),
                     {isoDate(QDate(year, 1, 1)), isoDate(QDate(year, month, 1))});
        while (rows.next()) {
            const QString debit = shared(rows.bytes(0));
            const QString credit = shared(rows.bytes(1));
            const qint64 partner = rows.integer(2);
            const qint64 cents = rows.integer(3);
            accounts[debit].first += cents;
            accounts[credit].first -= cents;
            if (partner != 0 && saftPartyAccount(debit))
                partners[{partner, debit}].opening += cents;
            if (partner != 0 && saftPartyAccount(credit))
                partners[{partner, credit}].opening -= cents;
        }
    }
    for (const SaftService::Document &d : std::as_const(data.documents)) {
        for (const SaftService::Entry &e : d.entries) {
            accounts[e.debit].second += e.amount.cents;
            accounts[e.credit].second -= e.amount.cents;
            if (e.partnerId < 1)
                continue;
            if (saftPartyAccount(e.debit)) {
                SaftPartnerSums &sums = partners[{e.partnerId, e.debit}];
                sums.movement += e.amount.cents;
                sums.moved = true;
            }
            if (saftPartyAccount(e.credit)) {
                SaftPartnerSums &sums = partners[{e.partnerId, e.credit}];
                sums.movement -= e.amount.cents;
                sums.moved = true;
            }
        }
    }
    for (SaftService::Account &account : data.accounts) {
        const std::pair<qint64, qint64> sums = accounts.value(account.code);
        account.opening = Money{sums.first};
        account.closing = Money{sums.first + sums.second};
    }
    for (auto it = partners.cbegin(); it != partners.cend(); ++it) {
        const qint64 partner = it.key().first;
        const QString &code = it.key().second;
        if ((it->opening == 0 && !it->moved) || !data.partners.contains(partner))
            continue;
        const SaftService::PartnerKey key{partner, data.saftCodes.value(code)};
        SaftService::Balance &balance = code.startsWith(QLatin1String("41")) ? data.customers[key] : data.suppliers[key];
        balance.opening.cents += it->opening;
        balance.closing.cents += it->opening + it->movement;
    }
}

} // namespace

bool SaftService::collect(int year, int month, Data &data, QString *error) const
{
    const QDate first(year, month, 1);
    const QDate last = first.addMonths(1).addDays(-1);
    const QString firstText = isoDate(first);
    const QString lastText = isoDate(last);

    data.company = CompanyService(db).info();
    data.settings = settings();
    const QString eik = data.company.eik.trimmed();
    if (!saftEikValid(eik)) {
        if (error)
            *error = QStringLiteral("Фирмата няма ЕИК от 9 или 13 цифри: „Файл › Данни за фирмата“.");
        return false;
    }
    data.companyPartnerId = QStringLiteral("10") + eik;
    if (const std::optional<CashAccount> bank = CashAccountService(db, user).defaultOf(QStringLiteral("bank")))
        data.iban = saftNoBlanks(bank->iban.trimmed());
    if (data.iban.isEmpty())
        data.iban = saftNoBlanks(data.company.iban.trimmed());
    data.phone = setting(QStringLiteral("company.phone"));
    data.email = setting(QStringLiteral("company.email"));

    {
        QSqlQuery q = db.exec(QStringLiteral("SELECT account_code, kind FROM cash_accounts"));
        while (q.next()) {
            const QString code = q.value(0).toString();
            data.moneyAccounts.insert(code);
            if (q.value(1).toString() == QLatin1String("cash"))
                data.cashAccounts.insert(code);
        }
    }

    {
        SqlRows rows(db, QStringLiteral("SELECT code, name, kind FROM accounts WHERE kind <> 'group' ORDER BY code"), {});
        while (rows.next()) {
            Account account;
            account.code = rows.text(0);
            account.name = rows.text(1);
            account.kind = rows.text(2);
            data.accounts.append(account);
        }
        for (Account &account : data.accounts) {
            account.saftCode = accountOf(account.code);
            data.saftCodes.insert(account.code, account.saftCode);
        }
    }

    {
        SqlRows rows(db,
                     QStringLiteral("SELECT id, name, COALESCE(eik, ''), COALESCE(vat_number, ''), COALESCE(city, ''), "
                                    "COALESCE(country, ''), COALESCE(address, ''), related_party, COALESCE(related_from, '') "
                                    "FROM partners"),
                     {});
        while (rows.next()) {
            Partner p;
            p.id = rows.integer(0);
            p.name = rows.text(1);
            p.eik = rows.text(2).trimmed();
            p.vatNumber = rows.text(3).trimmed();
            p.city = rows.text(4).trimmed();
            p.country = rows.text(5).trimmed().toUpper();
            if (p.country.size() != 2)
                p.country = QStringLiteral("BG");
            p.address = rows.text(6).trimmed();
            p.related = rows.integer(7) != 0;
            p.relatedFrom = saftDateOf(rows.bytes(8));
            p.saftId = partnerId(p.eik, p.vatNumber, p.country, p.id);
            data.partners.insert(p.id, p);
        }
    }

    QHash<qint64, int> indexOf;
    {
        SqlRows rows(db,
                     QStringLiteral("SELECT id, type_code, kind, COALESCE(number, ''), basis, doc_date, created_at, "
                                    "COALESCE(posted_at, created_at), COALESCE(tax_event_date, ''), COALESCE(partner_id, 0), "
                                    "cash_vat, COALESCE(vat_base_cents, 0), COALESCE(vat_amount_cents, 0), COALESCE(currency, ''), "
                                    "COALESCE(fx_base_cents, 0) "
                                    "FROM documents WHERE status = 'posted' AND doc_date BETWEEN ? AND ? ORDER BY doc_date, id"),
                     {firstText, lastText});
        SharedTexts shared;
        while (rows.next()) {
            Document d;
            d.id = rows.integer(0);
            d.typeCode = shared(rows.bytes(1));
            d.kind = shared(rows.bytes(2));
            d.number = rows.text(3);
            d.basis = saftSimplified(rows.text(4));
            d.date = saftDateOf(rows.bytes(5));
            d.createdDate = saftDateOf(rows.bytes(6));
            d.postedDate = saftDateOf(rows.bytes(7));
            d.taxEventDate = saftDateOf(rows.bytes(8));
            d.partnerId = rows.integer(9);
            d.cashVat = rows.integer(10) != 0;
            d.vatBase = Money{rows.integer(11)};
            d.vatAmount = Money{rows.integer(12)};
            d.currency = shared(rows.bytes(13));
            d.fxBase = Money{rows.integer(14)};
            indexOf.insert(d.id, int(data.documents.size()));
            data.documents.append(std::move(d));
        }
    }
    if (!data.documents.isEmpty()) {
        SharedTexts shared;
        SqlRows entries(db,
                        QStringLiteral("SELECT e.document_id, e.id, e.debit_code, e.credit_code, e.note, COALESCE(e.currency, ''), "
                                       "e.amount_cents, COALESCE(e.fx_amount_cents, 0), COALESCE(e.fx_rate_micros, 0), "
                                       "COALESCE(e.partner_id, 0) ")
                            + kSaftMonthDocuments
                            + QStringLiteral("CROSS JOIN entries e ON e.document_id = d.id ") + kSaftMonthFilter
                            + QStringLiteral("ORDER BY d.id, e.line_no"),
                        {firstText, lastText});
        while (entries.next()) {
            const auto at = indexOf.constFind(entries.integer(0));
            if (at == indexOf.constEnd())
                continue;
            Document &d = data.documents[*at];
            Entry e;
            e.id = entries.integer(1);
            e.debit = shared(entries.bytes(2));
            e.credit = shared(entries.bytes(3));
            e.note = saftSimplified(shared(entries.bytes(4)));
            e.currency = shared(entries.bytes(5));
            e.amount = Money{entries.integer(6)};
            e.fxAmount = Money{entries.integer(7)};
            e.fxRate = Decimal{entries.integer(8)};
            const qint64 own = entries.integer(9);
            e.partnerId = own >= 1 ? own : d.partnerId;
            d.entries.append(std::move(e));
        }
        SqlRows vat(db,
                    QStringLiteral("SELECT v.document_id, v.deal_code, v.base_cents, v.vat_cents, v.rate_micros ")
                        + kSaftMonthDocuments + QStringLiteral("CROSS JOIN vat_entries v ON v.document_id = d.id ")
                        + kSaftMonthFilter + QStringLiteral("ORDER BY d.id, v.id"),
                    {firstText, lastText});
        while (vat.next()) {
            const auto at = indexOf.constFind(vat.integer(0));
            if (at == indexOf.constEnd())
                continue;
            data.documents[*at].vatEntries.append(
                VatEntry{shared(vat.bytes(1)), Money{vat.integer(2)}, Money{vat.integer(3)}, Decimal{vat.integer(4)}});
        }
        SqlRows lines(db,
                      QStringLiteral("SELECT l.document_id, l.line_no, COALESCE(s.code, ''), COALESCE(s.kind, ''), l.description, "
                                     "l.quantity_micros, l.unit, l.price_micros, l.base_cents, l.vat_rate_micros, l.vat_cents, "
                                     "l.deal_code, l.account_code, COALESCE(l.fx_base_cents, 0) ")
                          + kSaftMonthDocuments
                          + QStringLiteral("CROSS JOIN document_lines l ON l.document_id = d.id "
                                           "LEFT JOIN stock_items s ON s.id = l.item_id ")
                          + kSaftMonthFilter + QStringLiteral("AND d.kind IN ('sell', 'buy', 'vop') ORDER BY d.id, l.line_no"),
                      {firstText, lastText});
        while (lines.next()) {
            const auto at = indexOf.constFind(lines.integer(0));
            if (at == indexOf.constEnd())
                continue;
            Line l;
            l.lineNo = int(lines.integer(1));
            l.itemCode = shared(lines.bytes(2));
            if (l.itemCode.isEmpty())
                l.itemCode = QStringLiteral("0000");
            l.service = lines.bytes(3) != "goods";
            l.description = saftSimplified(shared(lines.bytes(4)));
            l.quantity = Decimal{lines.integer(5)};
            l.unit = shared(lines.bytes(6));
            l.price = Decimal{lines.integer(7)};
            l.base = Money{lines.integer(8)};
            l.vatRate = Decimal{lines.integer(9)};
            l.vat = Money{lines.integer(10)};
            l.dealCode = shared(lines.bytes(11));
            l.account = shared(lines.bytes(12));
            l.fxBase = Money{lines.integer(13)};
            data.documents[*at].lines.append(std::move(l));
        }
        const VatRegistration registration(db);
        for (Document &d : data.documents) {
            const bool sale = d.kind == QLatin1String("sell");
            if (!sale && d.kind != QLatin1String("buy") && d.kind != QLatin1String("vop")) {
                d.lines.clear();
                continue;
            }
            // An invoice of a day before the VAT registration reports no VAT:
            // the deal its lines keep names no tax.
            if (d.vatEntries.isEmpty() && !registration.covers(d.date)) {
                for (Line &l : d.lines)
                    l.dealCode.clear();
            }
            QString account;
            for (const Entry &e : d.entries) {
                if (sale && e.debit.startsWith(QLatin1String("41")) && !e.credit.startsWith(QLatin1String("453"))) {
                    account = e.credit;
                    break;
                }
                if (!sale && e.credit.startsWith(QLatin1String("40")) && !e.debit.startsWith(QLatin1String("453"))) {
                    account = e.debit;
                    break;
                }
            }
            if (account.isEmpty() && !d.entries.isEmpty())
                account = sale ? d.entries.first().credit : d.entries.first().debit;
            const QString firstDeal = d.vatEntries.isEmpty() ? QString() : d.vatEntries.first().dealCode;
            for (Line &l : d.lines) {
                if (l.dealCode.isEmpty())
                    l.dealCode = firstDeal;
                if (l.account.isEmpty())
                    l.account = account;
            }
            if (d.lines.isEmpty()) {
                Line l;
                l.lineNo = 1;
                l.itemCode = QStringLiteral("0000");
                l.description = d.basis;
                l.service = true;
                l.quantity = Decimal{Decimal::scale};
                l.price = Decimal{d.vatBase.cents * 10000};
                l.base = d.vatBase;
                l.fxBase = d.fxBase;
                l.vat = d.vatAmount;
                l.vatRate = d.vatEntries.isEmpty() ? Decimal{} : d.vatEntries.first().rate;
                l.dealCode = firstDeal;
                l.account = account;
                d.lines.append(l);
            }
        }
    }

    saftBalances(db, year, month, data);

    {
        SqlRows rows(db,
                     QStringLiteral("SELECT code, name, kind, COALESCE(unit, ''), COALESCE(cn_code, ''), id FROM stock_items "
                                    "WHERE active = 1 ORDER BY code"),
                     {});
        while (rows.next()) {
            Product p;
            p.code = rows.text(0);
            p.name = rows.text(1);
            p.service = rows.text(2) != QLatin1String("goods");
            p.unit = rows.text(3);
            p.cnCode = saftNoBlanks(rows.text(4));
            p.id = rows.integer(5);
            data.products.append(p);
        }
        bool placeholder = data.products.isEmpty();
        for (const Document &d : std::as_const(data.documents)) {
            for (const Line &l : d.lines) {
                if (l.itemCode == QLatin1String("0000")) {
                    placeholder = true;
                    break;
                }
            }
            if (placeholder)
                break;
        }
        if (placeholder) {
            Product p;
            p.code = QStringLiteral("0000");
            p.name = QStringLiteral("Доставка без код в номенклатурата на стоките и услугите");
            p.unit = QStringLiteral("бр");
            p.service = true;
            data.products.append(p);
        }
    }
    return true;
}

QList<SaftService::PaymentLine> SaftService::paymentLines(const Data &data, const Document &document)
{
    QList<PaymentLine> lines;
    if (document.kind != QLatin1String("bank") && document.kind != QLatin1String("cash"))
        return lines;
    for (const Entry &e : document.entries) {
        if (data.moneyAccounts.contains(e.debit))
            lines.append({&e, true});
        if (data.moneyAccounts.contains(e.credit))
            lines.append({&e, false});
    }
    return lines;
}

QList<SaftProblem> SaftService::unwritable(const Data &data, QStringList *labels)
{
    QList<SaftProblem> list;
    QStringList fields;
    const auto field = [&fields](const char *name, bool unwritable) {
        if (unwritable && !fields.contains(QString::fromUtf8(name)))
            fields.append(QString::fromUtf8(name));
    };
    // The record's name and key are made only for a record that needs them:
    // most months have none, and a month has many documents.
    const auto report = [&](const auto &record, const auto &key) {
        if (fields.isEmpty())
            return;
        const QString label = QStringLiteral("%1 (%2)").arg(record(), fields.join(QStringLiteral(", ")));
        list.append({QStringLiteral("Знаци, които файлът не може да носи, се пропускат: %1").arg(label), key(), false});
        if (labels)
            labels->append(label);
        fields.clear();
    };
    const auto fixed = [](const QString &text) { return [text] { return text; }; };
    field("име", saftUnwritable(data.company.name));
    field("адрес", saftUnwritable(data.company.address));
    field("телефон", saftUnwritable(data.phone));
    field("имейл", saftUnwritable(data.email));
    report(fixed(QStringLiteral("данните за фирмата")), fixed(QStringLiteral("go:file.co")));
    const SaftSettings &s = data.settings;
    field("населено място", saftUnwritable(s.city));
    field("адрес", saftUnwritable(s.street) || saftUnwritable(s.number) || saftUnwritable(s.postcode));
    field("лице за контакт", saftUnwritable(s.contactFirst) || saftUnwritable(s.contactLast));
    field("производител", saftUnwritable(s.softwareCompany));
    report(fixed(QStringLiteral("данните за файла SAF-T")), fixed(QStringLiteral("form:saftset:0")));
    for (const Account &a : data.accounts) {
        field("код", saftUnwritable(a.code));
        field("наименование", saftUnwritable(a.name));
        report([&a] { return QStringLiteral("сметка %1").arg(saftWritable(a.code)); },
               [&a] { return QStringLiteral("form:account:%1").arg(a.code); });
    }
    QList<qint64> partners = data.partners.keys();
    std::sort(partners.begin(), partners.end());
    for (const qint64 id : std::as_const(partners)) {
        const Partner &p = data.partners[id];
        field("име", saftUnwritable(p.name));
        field("адрес", saftUnwritable(p.address));
        field("населено място", saftUnwritable(p.city));
        field("ЕИК", saftUnwritable(p.eik));
        field("номер по ДДС", saftUnwritable(p.vatNumber));
        report([&p] { return QStringLiteral("контрагент „%1“").arg(saftWritable(p.name)); },
               [id] { return QStringLiteral("form:partner:%1").arg(id); });
    }
    for (const Product &p : data.products) {
        field("код", saftUnwritable(p.code));
        field("наименование", saftUnwritable(p.name));
        field("мерна единица", saftUnwritable(p.unit));
        report([&p] { return QStringLiteral("стока %1").arg(saftWritable(p.code)); },
               [&p] { return QStringLiteral("form:item:%1").arg(p.id); });
    }
    for (const Document &d : data.documents) {
        field("номер", saftUnwritable(d.number));
        field("основание", saftUnwritable(d.basis));
        for (const Entry &e : d.entries)
            field("бележка на статия", saftUnwritable(e.note));
        for (const Line &l : d.lines)
            field("ред", saftUnwritable(l.description) || saftUnwritable(l.itemCode) || saftUnwritable(l.unit));
        // A posted document stays as it is; the warning says what the file
        // leaves out of it.
        report(
            [&d] {
                return QStringLiteral("документ %1 %2 от %3")
                    .arg(saftWritable(d.typeCode), d.number.isEmpty() ? QString::number(d.id) : saftWritable(d.number),
                         d.date.toString(QStringLiteral("dd.MM.yyyy")));
            },
            [] { return QString(); });
    }
    return list;
}

QList<SaftProblem> SaftService::problems(int year, int month) const
{
    Data data;
    QString reason;
    if (!collect(year, month, data, &reason))
        return {SaftProblem{reason, QStringLiteral("go:file.co"), true}};
    return problemsOf(data, year, month);
}

QList<SaftProblem> SaftService::problemsOf(const Data &data, int year, int month) const
{
    QList<SaftProblem> list;
    if (data.settings.city.isEmpty())
        list.append({QStringLiteral("Не е въведено населеното място на фирмата"), QStringLiteral("form:saftset:0"), true});
    if (data.iban.isEmpty())
        list.append({QStringLiteral("Фирмата няма банкова сметка с IBAN"), QStringLiteral("go:bank.a"), true});
    if (data.settings.contactFirst.isEmpty() || data.settings.contactLast.isEmpty())
        list.append({QStringLiteral("Не е въведено лице за контакт: файлът се подава с празни имена"),
                     QStringLiteral("form:saftset:0"), false});
    for (const Account &a : data.accounts) {
        if (a.saftCode.isEmpty())
            list.append({QStringLiteral("Сметка %1 „%2“ няма съответна сметка в номенклатурата на НАП").arg(a.code, a.name),
                         QStringLiteral("form:saftacc:%1").arg(a.code), true});
    }
    if (!accountsReviewed())
        list.append({QStringLiteral("Сметките не са сверени с номенклатурата на НАП: същият код може да значи друго там"),
                     QStringLiteral("go:file.sfa"), false});
    QList<qint64> ids;
    QSet<qint64> seen;
    const auto note = [&](qint64 id) {
        if (!seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    };
    for (auto it = data.customers.constBegin(); it != data.customers.constEnd(); ++it)
        note(it.key().partnerId);
    for (auto it = data.suppliers.constBegin(); it != data.suppliers.constEnd(); ++it)
        note(it.key().partnerId);
    for (const Document &d : data.documents) {
        for (const Entry &e : d.entries) {
            if (e.partnerId >= 1)
                note(e.partnerId);
        }
    }
    for (const qint64 id : std::as_const(ids)) {
        const auto found = data.partners.constFind(id);
        static const Partner unknown;
        const Partner &p = found == data.partners.constEnd() ? unknown : *found;
        const QString key = QStringLiteral("form:partner:%1").arg(id);
        if (p.city.isEmpty())
            list.append({QStringLiteral("Контрагентът „%1“ няма населено място").arg(p.name), key, true});
        if (p.saftId.startsWith(QLatin1String("15")))
            list.append({QStringLiteral("Контрагентът „%1“ няма ЕИК или номер по ДДС: подава се с номера си в програмата").arg(p.name),
                         key, false});
    }
    QSet<QString> units;
    for (const Product &p : data.products) {
        if (units.contains(p.unit) || !unitOf(p.unit).isEmpty())
            continue;
        units.insert(p.unit);
        list.append({QStringLiteral("Мерната единица „%1“ няма код в номенклатурата").arg(p.unit),
                     QStringLiteral("form:saftunit:%1").arg(p.unit), true});
    }
    for (const Product &p : data.products) {
        if (!p.service && !saftCnCodeValid(p.cnCode))
            list.append({QStringLiteral("Стока %1 няма код по Комбинираната номенклатура: подава се с 0 („%2“)").arg(p.code, p.name),
                         QStringLiteral("form:item:%1").arg(p.id), false});
    }
    // A payment line is a side on a bank account, cash desk or card terminal
    // entered as one: money accounts of the chart that are not entered give
    // none, and their payments would be missing from the file.
    QStringList unentered;
    for (const Document &d : data.documents) {
        if (d.kind != QLatin1String("bank") && d.kind != QLatin1String("cash"))
            continue;
        for (const Entry &e : d.entries) {
            for (const QString &code : {e.debit, e.credit}) {
                if (code.startsWith(QLatin1String("50")) && !data.moneyAccounts.contains(code) && !unentered.contains(code))
                    unentered.append(code);
            }
        }
    }
    std::sort(unentered.begin(), unentered.end());
    for (const QString &code : std::as_const(unentered)) {
        QString name;
        for (const Account &a : data.accounts) {
            if (a.code == code)
                name = a.name;
        }
        list.append({QStringLiteral("Плащанията по сметка %1 „%2“ не могат да влязат във файла: сметката не е вписана в "
                                    "„Банка и каса › Сметки и каси“")
                         .arg(code, name),
                     QStringLiteral("go:bank.a"), true});
    }
    const QString label = saftMonthLabel(year, month);
    if (data.documents.isEmpty()) {
        list.append({QStringLiteral("През %1 няма осчетоводени документи").arg(label), QString(), true});
    } else {
        int sales = 0;
        int purchases = 0;
        int payments = 0;
        for (const Document &d : data.documents) {
            if (d.kind == QLatin1String("sell"))
                ++sales;
            else if (d.kind == QLatin1String("buy") || d.kind == QLatin1String("vop"))
                ++purchases;
            else if (!paymentLines(data, d).isEmpty())
                ++payments;
        }
        if (sales == 0)
            list.append({QStringLiteral("През %1 няма фактури за продажби, а схемата на файла иска поне една").arg(label), QString(), true});
        if (purchases == 0)
            list.append({QStringLiteral("През %1 няма фактури за покупки, а схемата на файла иска поне една").arg(label), QString(), true});
        if (payments == 0)
            list.append({QStringLiteral("През %1 няма плащания, а схемата на файла иска поне едно").arg(label), QString(), true});
    }
    list.append(unwritable(data, nullptr));
    return list;
}

SaftStats SaftService::stats(int year, int month) const
{
    Data data;
    SaftStats s;
    if (!collect(year, month, data, nullptr))
        return s;
    s.accounts = int(data.accounts.size());
    s.customers = int(data.customers.size());
    s.suppliers = int(data.suppliers.size());
    s.products = int(data.products.size());
    s.transactions = int(data.documents.size());
    for (const Document &d : data.documents) {
        s.lines += 2 * int(d.entries.size());
        for (const Entry &e : d.entries)
            s.debit.cents += e.amount.cents;
        if (d.kind == QLatin1String("sell"))
            ++s.salesInvoices;
        else if (d.kind == QLatin1String("buy") || d.kind == QLatin1String("vop"))
            ++s.purchaseInvoices;
        else if (!paymentLines(data, d).isEmpty())
            ++s.payments;
    }
    s.credit = s.debit;
    return s;
}

} // namespace tolmo
