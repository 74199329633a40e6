// The exchange file between two company files: written from one, read into
// the other as drafts.
#include "services/exchange/ExchangeService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/Document.h"
#include "data/Money.h"
#include "services/common/Access.h"
#include "services/company/CompanyService.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/ChartService.h"
#include "services/masterdata/PartnerService.h"
#include "services/stock/StockService.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <QSqlQuery>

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

QString exchangeString(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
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
    QDate date = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        date = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
    return date;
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
        text += '"';
        const QByteArray utf8 = value.toUtf8();
        for (const char c : utf8) {
            switch (c) {
            case '"': text += "\\\""; break;
            case '\\': text += "\\\\"; break;
            case '\n': text += "\\n"; break;
            case '\r': text += "\\r"; break;
            case '\t': text += "\\t"; break;
            case '\b': text += "\\b"; break;
            case '\f': text += "\\f"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
                    text += escaped;
                } else {
                    text += c;
                }
            }
        }
        text += '"';
    }
    void member(const char *name, const QString &value)
    {
        key(name);
        string(value);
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
        QSqlQuery lines = db.exec(QStringLiteral("SELECT e.document_id, e.amount_cents, e.credit_code, e.debit_code, e.note, d.doc_date "
                                                 "FROM entries e JOIN documents d ON d.id = e.document_id "
                                                 "WHERE d.doc_date BETWEEN ? AND ? ORDER BY d.doc_date, d.id, e.line_no, e.id"),
                                  range);
        bool lineRead = lines.next();
        q = db.exec(QStringLiteral("SELECT d.id, d.basis, d.doc_date, COALESCE(d.due_date, ''), COALESCE(d.number, ''), "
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
        while (q.next()) {
            const qint64 id = q.value(0).toLongLong();
            ++count;
            out.open('{');
            out.member("basis", exchangeText(q, 1));
            out.member("date", exchangeText(q, 2));
            out.member("due", exchangeText(q, 3));
            out.key("lines");
            out.open('[');
            // Both statements walk the period in the same order: the lines
            // of a document left out are passed over.
            const QString date = q.value(2).toString();
            while (lineRead) {
                const QString lineDate = lines.value(5).toString();
                const qint64 owner = lines.value(0).toLongLong();
                const int order = lineDate != date ? (lineDate < date ? -1 : 1) : (owner < id ? -1 : owner > id ? 1 : 0);
                if (order > 0)
                    break;
                if (order == 0) {
                    out.open('{');
                    out.member("amount", Money{lines.value(1).toLongLong()}.toPlainString());
                    out.member("credit", exchangeText(lines, 2));
                    out.member("debit", exchangeText(lines, 3));
                    out.member("note", exchangeText(lines, 4));
                    out.close('}');
                }
                lineRead = lines.next();
            }
            out.close(']');
            out.member("number", exchangeText(q, 4));
            out.member("partner", exchangeText(q, 5));
            out.member("partner_eik", exchangeText(q, 6));
            out.member("partner_vat", exchangeText(q, 7));
            out.member("status", exchangeText(q, 8));
            out.member("type", exchangeText(q, 9));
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
                       QStringLiteral("Експорт на данни за обмен за %1 – %2: %3 документа")
                           .arg(from.toString(QStringLiteral("dd.MM.yyyy")), to.toString(QStringLiteral("dd.MM.yyyy")))
                           .arg(count));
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
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
        if (!document.isObject())
            return fail(QStringLiteral("Файлът не е JSON: %1.").arg(parseError.errorString()));
        const QJsonObject root = document.object();
        if (exchangeString(root, "format") != exchangeFormat)
            return fail(QStringLiteral("Файлът не е във формата за обмен на „Brinmark“ (липсва \"format\": \"bmk-exchange\")."));
        const int version = root.value(QStringLiteral("version")).toInt(0);
        if (version >= 2)
            return fail(QStringLiteral("Файлът е от по-нова версия на формата (%1).").arg(version));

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
            const QString parent = exchangeString(a, "parent").trimmed();
            if (!parent.isEmpty() && accountExists(db, parent))
                input.parent = parent;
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

        DocumentService documents(db, user, PostingAccounts::standard());
        const KeptStatement sourceOf(db, QStringLiteral("SELECT document_id FROM exchange_sources WHERE source = ?"));
        const KeptStatement sameDocument(
            db, QStringLiteral("SELECT d.id FROM documents d WHERE d.type_code = ? AND COALESCE(d.number, '') = ? "
                               "AND d.doc_date = ? AND COALESCE(d.partner_id, 0) = ? "
                               "AND (d.partner_id IS NOT NULL OR COALESCE(d.partner_label, '') = ?) "
                               "AND (SELECT COUNT(*) || '/' || COALESCE(SUM(e.amount_cents), 0) FROM entries e "
                               "WHERE e.document_id = d.id) = ?"));
        const KeptStatement recordSource(db, QStringLiteral("INSERT INTO exchange_sources (document_id, source) VALUES (?, ?)"));
        const KeptStatement makeRed(
            db, QStringLiteral("UPDATE entries SET amount_cents = -amount_cents WHERE document_id = ? AND line_no = ?"));
        QSet<qint64> entered; // drafts of this run: never "already present"
        auto presentIn = [&entered](QSqlQuery &q) {
            while (q.next())
                if (!entered.contains(q.value(0).toLongLong()))
                    return true;
            return false;
        };
        QHash<QString, std::optional<DocType>> types;
        int n = 0;
        for (const QJsonObject &o : exchangeObjects(root, "documents")) {
            ++n;
            const QString fileType = exchangeString(o, "type");
            const QString fileNumber = exchangeString(o, "number").trimmed();
            const QString label = QStringLiteral("Документ %1 (%2 %3)").arg(n).arg(fileType, exchangeString(o, "number"));
            const QJsonArray fileLines = o.value(QStringLiteral("lines")).toArray();
            // A draft without lines is half-written work of the other
            // company: it is counted, not entered.
            if (fileLines.isEmpty()) {
                ++result.documentsEmpty;
                continue;
            }
            auto type = types.constFind(fileType);
            if (type == types.cend())
                type = types.insert(fileType, documents.repository.docType(fileType));
            if (!*type)
                throw ExchangeRefusal{QStringLiteral("%1: няма вид документ „%2“.").arg(label, fileType)};
            const bool keepsType = (*type)->numbering == QLatin1String("auto")
                && (*type)->kind != QLatin1String("sell") && (*type)->kind != QLatin1String("buy")
                && (*type)->kind != QLatin1String("vop") && (*type)->kind != QLatin1String("storno");
            DocumentInput input;
            input.typeCode = keepsType ? fileType : QStringLiteral("МО");
            input.date = exchangeReadDate(exchangeString(o, "date"));
            if (!input.date.isValid())
                throw ExchangeRefusal{QStringLiteral("%1: невалидна дата.").arg(label)};
            const QString basis = exchangeString(o, "basis").simplified();
            if (keepsType)
                input.basis = fileNumber.isEmpty()
                    ? basis
                    : (basis + QStringLiteral(" (№ %1 в изходните данни)").arg(exchangeString(o, "number"))).trimmed();
            else
                input.basis = QStringLiteral("%1 %2: %3").arg(fileType, exchangeString(o, "number"), basis).simplified();
            input.dueDate = exchangeReadDate(exchangeString(o, "due"));
            const QString partnerName = exchangeString(o, "partner").simplified();
            const QString partnerEik = exchangeString(o, "partner_eik").trimmed();
            const QString partnerVat = exchangeString(o, "partner_vat").trimmed();
            input.partnerId = exchangeFindPartner(db, partnerEik, partnerVat, partnerName);
            if (input.partnerId == 0)
                input.partnerLabel = partnerName;

            QList<EntryLine> lines;
            QList<int> red;
            qint64 total = 0;
            QStringList source{fileType, fileNumber, exchangeIsoDate(input.date), partnerEik, partnerVat, partnerName};
            for (const QJsonValue &v : fileLines) {
                const QJsonObject l = v.toObject();
                const QString amountText = exchangeString(l, "amount");
                const std::optional<Money> amount = Money::parse(amountText);
                if (!amount)
                    throw ExchangeRefusal{QStringLiteral("%1: невалидна сума „%2“.").arg(label, amountText)};
                EntryLine line;
                line.debit = exchangeString(l, "debit").trimmed();
                line.credit = exchangeString(l, "credit").trimmed();
                line.note = exchangeString(l, "note");
                // A negative line (a partial credit note) is a red storno:
                // it is checked as the positive one and stored negative.
                line.amount = amount->cents < 0 ? -*amount : *amount;
                if (amount->cents < 0)
                    red.append(int(lines.size()) + 1);
                total += amount->cents;
                lines.append(line);
                source << line.debit << line.credit << QString::number(amount->cents);
            }

            const QString sourceKey = QString::fromLatin1(
                QCryptographicHash::hash(source.join(QChar(0x1F)).toUtf8(), QCryptographicHash::Sha256).toHex());
            const QString amounts = QStringLiteral("%1/%2").arg(lines.size()).arg(total);
            if (presentIn(sourceOf.run({sourceKey}))
                || presentIn(sameDocument.run({fileType, fileNumber, exchangeIsoDate(input.date), input.partnerId,
                                               input.partnerLabel, amounts}))) {
                ++result.documentsPresent;
                continue;
            }

            const IdResult saved = documents.saveLines(input, lines, false);
            if (!saved.ok())
                throw ExchangeRefusal{QStringLiteral("%1: %2").arg(label, saved.error)};
            for (const int lineNo : red)
                makeRed.run({saved.id, lineNo});
            recordSource.run({saved.id, sourceKey});
            entered.insert(saved.id);
            ++result.documents;
        }

        writeAudit(db, user,
                   QStringLiteral("Импорт на данни за обмен: %1 сметки, %2 контрагента, %3 стоки и услуги, %4 документа")
                       .arg(result.accounts)
                       .arg(result.partners)
                       .arg(result.items)
                       .arg(result.documents));
        tx.commit();
        return result;
    } catch (const ExchangeRefusal &refusal) {
        return fail(refusal.message);
    } catch (const DbError &e) {
        return fail(e.message);
    } catch (const std::overflow_error &) {
        return fail(QStringLiteral("Стойността е твърде голяма."));
    }
}

} // namespace tolmo
