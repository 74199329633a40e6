// The exchange file between two company files: written from one, read into
// the other as drafts.
#include "services/exchange/ExchangeService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/SqlRows.h"
#include "data/Document.h"
#include "data/Money.h"
#include "data/BoundRows.h"
#include "services/common/Access.h"
#include "services/common/CountText.h"
#include "services/company/CompanyService.h"
#include "services/documents/DocumentService.h"
#include "services/documents/DraftBatch.h"
#include "services/exchange/ExchangeReader.h"
#include "services/ledger/ChartService.h"
#include "services/masterdata/PartnerService.h"
#include "services/stock/StockService.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QSaveFile>
#include <QHash>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace tolmo {

namespace {

const QString exchangeFormat = QStringLiteral("bmk-exchange");
const QString exchangeViewRight = QStringLiteral("rep.view");

QString exchangeIsoDate(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// Millionths as the shortest decimal: 120, 80.5, 1.234567.
QString exchangeMicrosText(qint64 micros)
{
    QString text = QString::number(double(micros) / 1000000.0, 'f', 6);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QString exchangeText(const QSqlQuery &q, int column)
{
    return q.value(column).isNull() ? QString() : q.value(column).toString();
}

QList<QJsonObject> exchangeObjects(const QJsonObject &root, const char *key)
{
    QList<QJsonObject> out;
    const QJsonArray array = root.value(QLatin1String(key)).toArray();
    out.reserve(array.size());
    for (const QJsonValue &v : array)
        out.append(v.toObject());
    return out;
}

QDate exchangeReadDate(const QString &text)
{
    const QString t = text.trimmed();
    // The form every exported file has, digit by digit; the same reading.
    QDate date = t.size() == 10 ? fromIsoDate(t) : QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        date = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
    return date;
}

// UTF-8 bytes as a JSON string literal: quotes, backslashes and control
// characters escaped, everything else as it is.
void appendExchangeJsonBytes(QByteArray &out, const QByteArray &utf8)
{
    out += '"';
    for (const char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// `text` as a JSON string literal in UTF-8.
void appendExchangeJsonString(QByteArray &out, const QString &text)
{
    appendExchangeJsonBytes(out, text.toUtf8());
}

// Indented JSON, four blanks a level, written straight into the bytes.
struct ExchangeJsonWriter {
    QByteArray text;
    int depth = 0;
    bool first = true; // nothing yet in the open object or array
    bool afterKey = false;

    void lineStart()
    {
        if (afterKey) {
            afterKey = false;
            return;
        }
        if (depth > 0) {
            if (!first)
                text += ',';
            text += '\n';
            text.append(depth * 4, ' ');
        }
        first = false;
    }
    void open(char bracket)
    {
        lineStart();
        text += bracket;
        ++depth;
        first = true;
    }
    void close(char bracket)
    {
        --depth;
        if (!first) {
            text += '\n';
            text.append(depth * 4, ' ');
        }
        text += bracket;
        first = false;
    }
    void key(const char *name)
    {
        lineStart();
        text += '"';
        text += name;
        text += "\": ";
        afterKey = true;
    }
    void raw(const char *value)
    {
        lineStart();
        text += value;
    }
    void string(const QString &value)
    {
        lineStart();
        appendExchangeJsonString(text, value);
    }
    void member(const char *name, const QString &value)
    {
        key(name);
        string(value);
    }
    // A text as SQLite holds it: plain ASCII goes as it is, anything else
    // through QString, so that the bytes are those of the text above.
    void member(const char *name, const QByteArray &utf8)
    {
        key(name);
        lineStart();
        const bool ascii = std::all_of(utf8.cbegin(), utf8.cend(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii)
            appendExchangeJsonBytes(text, utf8);
        else
            appendExchangeJsonString(text, QString::fromUtf8(utf8));
    }
};

// Thrown inside the import's transaction to leave it with one sentence.
struct ExchangeRefusal {
    QString message;
};

} // namespace

QByteArray ExchangeService::exportJson(const QDate &from, const QDate &to, QString *error, int *documentCount) const
{
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return QByteArray();
    };
    try {
        const QString refusal = access::denied(db, user, exchangeViewRight);
        if (!refusal.isEmpty())
            return fail(refusal);

        // Written as it is read, members in key order: a year of a million
        // lines never stands in memory twice.
        ExchangeJsonWriter out;
        out.open('{');

        out.key("accounts");
        out.open('[');
        QSqlQuery q = db.exec(QStringLiteral("SELECT code, kind, name, parent_code FROM accounts ORDER BY code"));
        while (q.next()) {
            out.open('{');
            out.member("code", exchangeText(q, 0));
            out.member("kind", exchangeText(q, 1));
            out.member("name", exchangeText(q, 2));
            out.member("parent", exchangeText(q, 3));
            out.close('}');
        }
        out.close(']');

        const CompanyInfo company = CompanyService(db).info();
        out.key("company");
        out.open('{');
        out.member("eik", company.eik);
        out.member("name", company.name);
        out.member("vat", company.vatNumber);
        out.close('}');

        // Neither a storno nor the document it cancels: together they are
        // nothing, and a storno alone would not read back.
        const QVariantList range{exchangeIsoDate(from), exchangeIsoDate(to)};
        // A line's own partner (a payroll's employees' accounts, the payers
        // of one statement) and its currency go with it; a line that names
        // neither keeps the document's.
        // Both stepped straight from SQLite: a year is a million lines.
        SqlRows lines(db,
                      QStringLiteral("SELECT e.document_id, e.amount_cents, e.credit_code, e.debit_code, e.note, "
                                     "d.doc_date, p.id, COALESCE(p.name, ''), COALESCE(p.eik, ''), "
                                     "COALESCE(p.vat_number, ''), COALESCE(e.currency, ''), e.fx_amount_cents "
                                     "FROM entries e JOIN documents d ON d.id = e.document_id "
                                     "LEFT JOIN partners p ON p.id = e.partner_id "
                                     "AND e.partner_id IS NOT COALESCE(d.partner_id, 0) "
                                     "WHERE d.doc_date BETWEEN ? AND ? ORDER BY d.doc_date, d.id, e.line_no, e.id"),
                      range);
        bool lineRead = lines.next();
        SqlRows documents(db,
                          QStringLiteral("SELECT d.id, d.basis, d.doc_date, COALESCE(d.due_date, ''), COALESCE(d.number, ''), "
                                         "COALESCE(p.name, d.partner_label, ''), COALESCE(p.eik, ''), "
                                         "COALESCE(p.vat_number, ''), d.status, d.type_code "
                                         "FROM documents d LEFT JOIN partners p ON p.id = d.partner_id "
                                         "WHERE d.doc_date BETWEEN ? AND ? AND d.storno_of IS NULL "
                                         "AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = d.id) "
                                         "ORDER BY d.doc_date, d.id"),
                          range);
        int count = 0;
        out.key("documents");
        out.open('[');
        while (documents.next()) {
            const qint64 id = documents.integer(0);
            ++count;
            out.open('{');
            out.member("basis", documents.bytes(1));
            const QByteArray date = documents.bytes(2);
            out.member("date", date);
            out.member("due", documents.bytes(3));
            out.key("lines");
            out.open('[');
            // Both statements walk the period in the same order: the lines
            // of a document left out are passed over.
            while (lineRead) {
                const QByteArray lineDate = lines.bytes(5);
                const qint64 owner = lines.integer(0);
                const int order = lineDate != date ? (lineDate < date ? -1 : 1) : (owner < id ? -1 : owner > id ? 1 : 0);
                if (order > 0)
                    break;
                if (order == 0) {
                    out.open('{');
                    out.member("amount", Money{lines.integer(1)}.toPlainString());
                    out.member("credit", lines.bytes(2));
                    const QByteArray currency = lines.bytes(10);
                    if (!currency.isEmpty() && currency != "EUR" && !lines.isNull(11)) {
                        out.member("currency", currency);
                        out.member("currency_amount", Money{lines.integer(11)}.toPlainString());
                    }
                    out.member("debit", lines.bytes(3));
                    out.member("note", lines.bytes(4));
                    if (!lines.isNull(6)) {
                        out.member("partner", lines.bytes(7));
                        out.member("partner_eik", lines.bytes(8));
                        out.member("partner_vat", lines.bytes(9));
                    }
                    out.close('}');
                }
                lineRead = lines.next();
            }
            out.close(']');
            out.member("number", documents.bytes(4));
            out.member("partner", documents.bytes(5));
            out.member("partner_eik", documents.bytes(6));
            out.member("partner_vat", documents.bytes(7));
            out.member("status", documents.bytes(8));
            out.member("type", documents.bytes(9));
            out.close('}');
        }
        out.close(']');

        out.member("exported", exchangeIsoDate(QDate::currentDate()));
        out.member("format", exchangeFormat);

        out.key("items");
        out.open('[');
        q = db.exec(QStringLiteral("SELECT code, kind, name, COALESCE(purchase_price_micros, 0), "
                                   "COALESCE(sale_price_micros, 0), unit, COALESCE(vat_rate_micros, 20000000) "
                                   "FROM stock_items ORDER BY code"));
        while (q.next()) {
            out.open('{');
            out.member("code", exchangeText(q, 0));
            out.member("kind", exchangeText(q, 1));
            out.member("name", exchangeText(q, 2));
            out.member("purchase_price", exchangeMicrosText(q.value(3).toLongLong()));
            out.member("sale_price", exchangeMicrosText(q.value(4).toLongLong()));
            out.member("unit", exchangeText(q, 5));
            out.member("vat_rate", exchangeMicrosText(q.value(6).toLongLong()));
            out.close('}');
        }
        out.close(']');

        out.key("partners");
        out.open('[');
        q = db.exec(QStringLiteral("SELECT address, city, country, eik, email, iban, name, role, vat_number "
                                   "FROM partners ORDER BY id"));
        while (q.next()) {
            static const char *const keys[] = {"address", "city", "country", "eik", "email", "iban", "name", "role", "vat"};
            out.open('{');
            for (int i = 0; i < 9; ++i)
                out.member(keys[i], exchangeText(q, i));
            out.close('}');
        }
        out.close(']');

        out.key("period");
        out.open('{');
        out.member("from", exchangeIsoDate(from));
        out.member("to", exchangeIsoDate(to));
        out.close('}');
        out.key("version");
        out.raw("1");
        out.close('}');

        // The file carries every partner's identifiers: who took it is kept.
        if (!db.readOnly)
            writeAudit(db, user,
                       QStringLiteral("Експорт на данни за обмен за %1 – %2: %3")
                           .arg(from.toString(QStringLiteral("dd.MM.yyyy")), to.toString(QStringLiteral("dd.MM.yyyy")),
                                countText(count, QStringLiteral("документ"), QStringLiteral("документа"))));
        if (documentCount)
            *documentCount = count;
        return out.text + '\n';
    } catch (const DbError &e) {
        return fail(e.message);
    }
}

IdResult ExchangeService::writeExchangeFile(int year, const QString &folder, QString *path) const
{
    QString error;
    int documents = 0;
    const QByteArray bytes = exportJson(QDate(year, 1, 1), QDate(year, 12, 31), &error, &documents);
    if (bytes.isEmpty())
        return IdResult::failure(error);
    const QString target = QDir(folder).filePath(QStringLiteral("bmk-obmen-%1.json").arg(year));
    QSaveFile file(target);
    // Every partner's bank account, e-mail and address: for the user alone.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(bytes) != bytes.size() || !file.commit())
        return IdResult::failure(QStringLiteral("Файлът „%1“ не може да бъде записан.").arg(QDir::toNativeSeparators(target)));
    if (path)
        *path = target;
    return IdResult::success(documents);
}

namespace {

// A year read in one transaction touches more pages than SQLite's cache of
// a few megabytes holds: every page pushed out mid-transaction is written
// to the log and read back from it. The import reads with a larger cache
// and gives the connection its own size back at the end.
class ExchangeImportCache {
public:
    explicit ExchangeImportCache(const Database &database)
        : db(database), kept(database.scalar(QStringLiteral("PRAGMA cache_size")).toLongLong())
    {
        db.exec(QStringLiteral("PRAGMA cache_size = -262144"));
    }
    ~ExchangeImportCache()
    {
        try {
            db.exec(QStringLiteral("PRAGMA cache_size = %1").arg(kept));
        } catch (const DbError &) {
            // The connection keeps the larger cache until it closes.
        }
    }
    ExchangeImportCache(const ExchangeImportCache &) = delete;
    ExchangeImportCache &operator=(const ExchangeImportCache &) = delete;

private:
    const Database &db;
    const qint64 kept;
};

// Refuses the file when `code` would become a group while the program posts
// to it.
void exchangeKeepPostable(const Database &db, const QString &code)
{
    const QString refusal = postingAccountGroupRefusal(db, code);
    if (!refusal.isEmpty())
        throw ExchangeRefusal{refusal + QStringLiteral(" Нищо от файла не е записано.")};
}

// An account of the file goes under `parent`, which the company has. In
// this chart only groups have sub-accounts: a parent that takes postings
// becomes a group while nothing is posted to it yet, and is refused by
// name when something is.
void exchangeOpenForSubAccounts(const Database &db, const ChartService &chart, const QString &parent,
                                const QString &code)
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT name, kind, COALESCE(parent_code, ''), COALESCE(analytics, ''), active "
                                         "FROM accounts WHERE code = ?"),
                          {parent});
    if (!q.next() || q.value(1).toString() == QLatin1String("group") || !code.startsWith(parent) || code == parent)
        return;
    exchangeKeepPostable(db, parent);
    if (chart.hasMovements(parent))
        throw ExchangeRefusal{QStringLiteral("Сметка %1 от файла е подсметка на %2, а сметка %2 има движения във "
                                             "фирмата и не може да има подсметки.")
                                  .arg(code, parent)};
    AccountInput group;
    group.code = parent;
    group.name = q.value(0).toString();
    group.kind = QStringLiteral("group");
    group.parent = q.value(2).toString();
    group.analytics = q.value(3).toString();
    group.active = q.value(4).toInt() != 0;
    q.finish();
    const IdResult saved = chart.save(group, false);
    if (!saved.ok())
        throw ExchangeRefusal{QStringLiteral("Сметка %1: %2").arg(code, saved.error)};
}

// The partners of the documents stand still while the documents are read:
// each one is looked up once.
class ExchangePartnerCache {
public:
    explicit ExchangePartnerCache(const Database &database) : db(database) {}
    qint64 find(const QString &eik, const QString &vat, const QString &name)
    {
        const QString key = eik + QChar(0x1F) + vat + QChar(0x1F) + name;
        auto known = found.constFind(key);
        if (known == found.cend())
            known = found.insert(key, exchangeFindPartner(db, eik, vat, name));
        return *known;
    }

private:
    const Database &db;
    QHash<QString, qint64> found;
};

} // namespace

ExchangeImportResult ExchangeService::importJson(const QByteArray &bytes) const
{
    ExchangeImportResult result;
    auto fail = [](const QString &message) {
        ExchangeImportResult failed;
        failed.error = message;
        return failed;
    };
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("ops.enter"));
        if (!refusal.isEmpty())
            return fail(refusal);
        ExchangeFileReader file(bytes);
        if (!file.isObject())
            return fail(QStringLiteral("Файлът не е JSON: %1.").arg(file.parseError()));
        const QJsonObject &root = file.root();
        if (exchangeString(root, "format") != exchangeFormat)
            return fail(QStringLiteral("Файлът не е във формата за обмен на „Brinmark“ (липсва \"format\": \"bmk-exchange\")."));
        const int version = root.value(QStringLiteral("version")).toInt(0);
        if (version >= 2)
            return fail(QStringLiteral("Файлът е от по-нова версия на формата (%1).").arg(version));

        const ExchangeImportCache cache(db);
        Transaction tx(db);

        // Parents before children: a shorter code first.
        QList<QJsonObject> accounts = exchangeObjects(root, "accounts");
        std::stable_sort(accounts.begin(), accounts.end(), [](const QJsonObject &a, const QJsonObject &b) {
            const QString ca = exchangeString(a, "code");
            const QString cb = exchangeString(b, "code");
            return ca.size() != cb.size() ? ca.size() < cb.size() : ca < cb;
        });
        const ChartService chart(db, user);
        for (const QJsonObject &a : accounts) {
            AccountInput input;
            input.code = exchangeString(a, "code").trimmed();
            if (input.code.isEmpty() || accountExists(db, input.code))
                continue;
            input.name = exchangeString(a, "name").simplified();
            input.kind = exchangeString(a, "kind");
            if (input.name.isEmpty() || !ChartService::kinds().contains(input.kind))
                throw ExchangeRefusal{QStringLiteral("Сметка %1 е без наименование или с непознат вид „%2“.")
                                          .arg(input.code, input.kind)};
            if (input.kind == QLatin1String("group"))
                exchangeKeepPostable(db, input.code);
            const QString parent = exchangeString(a, "parent").trimmed();
            if (!parent.isEmpty() && accountExists(db, parent)) {
                exchangeOpenForSubAccounts(db, chart, parent, input.code);
                input.parent = parent;
            }
            const IdResult saved = chart.save(input, true);
            if (!saved.ok())
                throw ExchangeRefusal{QStringLiteral("Сметка %1: %2").arg(input.code, saved.error)};
            ++result.accounts;
        }

        const PartnerService partnerService(db, user);
        for (const QJsonObject &o : exchangeObjects(root, "partners")) {
            PartnerInput p;
            p.name = exchangeString(o, "name").simplified();
            p.role = exchangeString(o, "role");
            if (p.role.isEmpty())
                p.role = QStringLiteral("Клиент");
            p.eik = exchangeString(o, "eik").trimmed();
            p.vatNumber = exchangeString(o, "vat").trimmed();
            p.city = exchangeString(o, "city");
            p.country = exchangeString(o, "country");
            if (p.country.isEmpty())
                p.country = QStringLiteral("BG");
            p.iban = exchangeString(o, "iban");
            p.email = exchangeString(o, "email");
            p.address = exchangeString(o, "address");
            if (p.name.isEmpty() || exchangeFindPartner(db, p.eik, p.vatNumber, p.name) > 0)
                continue;
            const IdResult saved = partnerService.save(p);
            if (!saved.ok())
                throw ExchangeRefusal{QStringLiteral("Контрагент „%1“: %2").arg(p.name, saved.error)};
            ++result.partners;
        }

        const StockService stock(db, user);
        for (const QJsonObject &o : exchangeObjects(root, "items")) {
            StockItem it;
            it.code = exchangeString(o, "code").trimmed();
            it.name = exchangeString(o, "name").simplified();
            it.kind = exchangeString(o, "kind") == QLatin1String("service") ? QStringLiteral("service")
                                                                             : QStringLiteral("goods");
            const QString unit = exchangeString(o, "unit");
            if (!unit.isEmpty())
                it.unit = unit;
            it.salePrice = Decimal::parse(exchangeString(o, "sale_price")).value_or(Decimal{});
            it.purchasePrice = Decimal::parse(exchangeString(o, "purchase_price")).value_or(Decimal{});
            it.vatRate = Decimal::parse(exchangeString(o, "vat_rate")).value_or(Decimal{20 * Decimal::scale});
            if (it.code.isEmpty()
                || db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM stock_items WHERE code = ?)"), {it.code}).toBool())
                continue;
            const IdResult saved = stock.saveItem(it);
            if (!saved.ok())
                throw ExchangeRefusal{QStringLiteral("Стока или услуга %1: %2").arg(it.code, saved.error)};
            ++result.items;
        }

        // The accounts, partners and rights stand still from here on: every
        // draft is checked against what was read once, and written without
        // a savepoint of its own, since any refusal abandons the whole file.
        DocumentService documents(db, user, PostingAccounts::standard());
        // A negative line (a partial credit note) is a red storno.
        documents.redLines = true;
        DraftBatch drafts(documents);
        ExchangePartnerCache partners(db);
        // Only documents the company had before the file count as already
        // present: two equal documents of one file are both entered.
        const qint64 before = db.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM documents")).toLongLong();
        const KeptStatement sourceOf(
            db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM exchange_sources WHERE source = ? AND document_id <= ?)"));
        const KeptStatement sameDocument(
            db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM documents d WHERE d.type_code = ? AND COALESCE(d.number, '') = ? "
                               "AND d.doc_date = ? AND COALESCE(d.partner_id, 0) = ? "
                               "AND (d.partner_id IS NOT NULL OR COALESCE(d.partner_label, '') = ?) AND d.id <= ? "
                               "AND (SELECT COUNT(*) || '/' || COALESCE(SUM(e.amount_cents), 0) FROM entries e "
                               "WHERE e.document_id = d.id) = ?)"));
        BoundRows sources(QStringLiteral("INSERT INTO exchange_sources (document_id, source)"),
                          QStringLiteral("(?, ?)")); // written with the drafts they name
        const auto present = [](QSqlQuery &q) {
            const bool found = q.next() && q.value(0).toBool();
            q.finish();
            return found;
        };
        QHash<QString, std::optional<DocType>> types;
        int n = 0;
        ExchangeFileDocument o;
        // Kept from one document to the next with their room.
        QList<EntryLine> lines;
        QStringList source;
        while (file.next(o)) {
            ++n;
            const QString &fileType = o.type;
            const QString fileNumber = o.number.trimmed();
            // Named only when it is refused.
            const auto label = [n, &o] { return QStringLiteral("Документ %1 (%2 %3)").arg(n).arg(o.type, o.number); };
            auto type = types.constFind(fileType);
            if (type == types.cend())
                type = types.insert(fileType, documents.repository.docType(fileType));
            if (!*type)
                throw ExchangeRefusal{QStringLiteral("%1: няма вид документ „%2“.").arg(label(), fileType)};
            const bool keepsType = (*type)->numbering == QLatin1String("auto")
                && (*type)->kind != QLatin1String("sell") && (*type)->kind != QLatin1String("buy")
                && (*type)->kind != QLatin1String("vop") && (*type)->kind != QLatin1String("storno");
            DocumentInput input;
            input.typeCode = keepsType ? fileType : QStringLiteral("МО");
            input.date = exchangeReadDate(o.date);
            if (!input.date.isValid())
                throw ExchangeRefusal{QStringLiteral("%1: невалидна дата.").arg(label())};
            const QString basis = o.basis.simplified();
            if (keepsType)
                input.basis = fileNumber.isEmpty()
                    ? basis
                    : (basis + QStringLiteral(" (№ %1 в изходните данни)").arg(o.number)).trimmed();
            else
                input.basis = QStringLiteral("%1 %2: %3").arg(fileType, o.number, basis).simplified();
            input.dueDate = exchangeReadDate(o.due);
            const QString partnerName = o.partner.simplified();
            const QString partnerEik = o.partnerEik.trimmed();
            const QString partnerVat = o.partnerVat.trimmed();
            input.partnerId = partners.find(partnerEik, partnerVat, partnerName);
            if (input.partnerId == 0)
                input.partnerLabel = partnerName;

            lines.clear();
            source.clear();
            source << fileType << fileNumber << exchangeIsoDate(input.date) << partnerEik << partnerVat << partnerName;
            int lineNo = 0;
            for (const ExchangeFileLine &l : std::as_const(o.lines)) {
                ++lineNo;
                const QString &amountText = l.amount;
                const std::optional<Money> amount = Money::parse(amountText);
                if (!amount)
                    throw ExchangeRefusal{amountText.isNull()
                                              ? QStringLiteral("%1, ред %2: липсва сума (\"amount\").").arg(label()).arg(lineNo)
                                              : QStringLiteral("%1: невалидна сума „%2“.").arg(label(), amountText)};
                EntryLine line;
                line.debit = l.debit.trimmed();
                line.credit = l.credit.trimmed();
                line.note = l.note;
                line.amount = *amount;
                source << line.debit << line.credit << QString::number(amount->cents);
                // The line's own partner, known by the partners the file
                // brought or the company had: one not found would leave
                // its balance on the account without a partner.
                const QString lineName = l.partner.simplified();
                const QString lineEik = l.partnerEik.trimmed();
                const QString lineVat = l.partnerVat.trimmed();
                if (!lineName.isEmpty() || !lineEik.isEmpty() || !lineVat.isEmpty()) {
                    line.partnerId = partners.find(lineEik, lineVat, lineName);
                    if (line.partnerId == 0)
                        throw ExchangeRefusal{QStringLiteral("%1, ред %2: няма контрагент „%3“ (ЕИК %4).")
                                                  .arg(label())
                                                  .arg(lineNo)
                                                  .arg(lineName, lineEik.isEmpty() ? QStringLiteral("—") : lineEik)};
                    source << lineEik << lineVat << lineName;
                }
                const QString currency = l.currency.trimmed().toUpper();
                if (!currency.isEmpty() && currency != QLatin1String("EUR")) {
                    const std::optional<Money> fx = Money::parse(l.currencyAmount);
                    if (!fx || fx->cents == 0 || (fx->cents < 0) != (amount->cents < 0))
                        throw ExchangeRefusal{QStringLiteral("%1, ред %2: невалидна сума във валута „%3“.")
                                                  .arg(label())
                                                  .arg(lineNo)
                                                  .arg(l.currencyAmount)};
                    line.currency = currency;
                    line.fxAmount = *fx;
                    // Units of the currency for one euro, as the books keep it.
                    if (amount->cents != 0)
                        line.fxRate = Decimal{mulDivRound(fx->cents, Decimal::scale, amount->cents)};
                    source << currency << QString::number(fx->cents);
                }
                lines.append(line);
            }
            // Half-written work of the other company is not guessed at: the
            // file is read whole or not at all.
            if (lines.isEmpty())
                throw ExchangeRefusal{QStringLiteral("%1: няма статии.").arg(label())};
            Money total;
            for (const EntryLine &line : std::as_const(lines)) {
                if (__builtin_add_overflow(total.cents, line.amount.cents, &total.cents))
                    throw ExchangeRefusal{QStringLiteral("%1: %2").arg(label(), valueTooLarge())};
            }

            const QString sourceKey = QString::fromLatin1(
                QCryptographicHash::hash(source.join(QChar(0x1F)).toUtf8(), QCryptographicHash::Sha256).toHex());
            // A company without documents has none of them.
            if (before > 0
                && (present(sourceOf.run({sourceKey, before}))
                    || present(sameDocument.run({fileType, fileNumber, exchangeIsoDate(input.date), input.partnerId,
                                                 input.partnerLabel, before,
                                                 QStringLiteral("%1/%2").arg(lines.size()).arg(total.cents)})))) {
                ++result.documentsPresent;
                continue;
            }

            const IdResult saved = drafts.add(input, lines);
            if (!saved.ok())
                throw ExchangeRefusal{QStringLiteral("%1: %2").arg(label(), saved.error)};
            sources.startRow();
            sources.add(saved.id);
            sources.add(sourceKey);
            ++result.documents;
        }
        drafts.flush();
        sources.write(db);

        writeAudit(db, user,
                   QStringLiteral("Импорт на данни за обмен: %1, %2, %3, %4")
                       .arg(countText(result.accounts, QStringLiteral("сметка"), QStringLiteral("сметки")),
                            countText(result.partners, QStringLiteral("контрагент"), QStringLiteral("контрагента")),
                            countText(result.items, QStringLiteral("стока или услуга"), QStringLiteral("стоки и услуги")),
                            countText(result.documents, QStringLiteral("документ"), QStringLiteral("документа"))));
        tx.commit();
        return result;
    } catch (const ExchangeRefusal &refusal) {
        return fail(refusal.message);
    } catch (const DbError &e) {
        return fail(e.message);
    } catch (const std::overflow_error &) {
        return fail(valueTooLarge());
    }
}

} // namespace tolmo
