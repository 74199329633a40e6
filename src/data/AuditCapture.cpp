#include "AuditCapture.h"

#include "Database.h"
#include "data/KeptStatements.h"
#include "data/SqlRows.h"

#include <QCryptographicHash>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

#include <algorithm>
#include <optional>

namespace tolmo::audit {

namespace {

// The migration that brought the table of captured changes.
constexpr int pendingSinceVersion = 11;

struct CaptureSpec {
    const char *table;
    const char *key;
    QStringList skipColumns;
    QStringList maskColumns;
    bool captureInsert;
    bool captureDelete;
    const char *rowFilter;
    const char *valueMask;
};

const QList<CaptureSpec> &specs()
{
    static const QList<CaptureSpec> list = {
        {"company", "@.id", {}, {}, false, false, "", ""},
        // A partner's bank account may be a person's; its identifiers, and
        // its address and e-mail, are masked only where they are a person's
        // (see personPattern and naturalPersonRow).
        {"partners", "@.id", {}, {"iban"}, true, true, "", ""},
        {"accounts", "@.code", {}, {}, true, true, "", ""},
        {"users", "@.id",
         {"last_login", "failed_count", "locked_until", "totp_last_step", "password_changed_at",
          "password_iterations", "password_salt"},
         {"password_hash", "totp_secret"}, true, true, "", ""},
        {"roles", "@.code", {}, {}, true, true, "", ""},
        {"role_rights", "@.role_code || ' · ' || @.right_key", {}, {}, true, true, "", ""},
        // Values of the audit.* keys are the capture's own bookkeeping.
        {"settings", "@.key", {}, {}, true, true, "@.key NOT LIKE 'audit.%'", "@.key = 'nap.submitter.id'"},
        {"legal_params", "@.key || ' от ' || @.valid_from", {}, {}, true, true, "", ""},
        {"posting_rules", "@.id", {}, {}, true, true, "", ""},
        {"doc_series", "@.type_code", {}, {}, true, true, "", ""},
        {"opening_balances", "@.account_code || ' / ' || @.fiscal_year", {}, {}, true, true, "", ""},
        {"periods", "@.year || '-' || printf('%02d', @.month)", {}, {}, false, false, "", ""},
        // What identifies or reaches the person stays out of the trail, which
        // cannot be changed and would outlive an erasure of the person.
        {"employees", "@.id", {}, {"egn", "iban", "birth_date", "address", "phone", "email"}, true, true, "", ""},
        {"persons", "@.id", {}, {"egn", "iban", "birth_date"}, true, true, "", ""},
        {"fixed_assets", "@.id", {}, {}, true, true, "", ""},
        {"stock_items", "@.id", {}, {}, true, true, "", ""},
        {"doc_templates", "@.id", {}, {}, true, true, "", ""},
        {"vat_entries", "'документ ' || @.document_id", {}, {}, false, false, "", ""},
        {"vat_periods", "@.year || '-' || printf('%02d', @.month)", {}, {}, true, false, "", ""},
        {"dimensions", "@.id", {}, {}, true, true, "", ""},
        {"dimension_values", "@.id", {}, {}, true, true, "", ""},
        {"account_features", "@.account_code || ' · ' || @.feature", {}, {}, true, true, "", ""},
        {"account_map", "@.old_code", {}, {}, true, true, "", ""},
        {"cash_accounts", "@.id", {}, {}, true, true, "", ""},
        {"price_lists", "@.id", {}, {}, true, true, "", ""},
        {"payment_terms", "@.id", {}, {}, true, true, "", ""},
        {"price_list_items", "@.price_list_id || ' · ' || @.item_id", {}, {}, true, true, "", ""},
        {"trade_docs", "@.id", {}, {}, false, true, "", ""},
        {"retention_categories", "@.code", {}, {}, true, true, "", ""},
        {"attachments", "@.id", {}, {}, false, false, "", ""},
        {"attachment_links", "@.attachment_id || ' · ' || @.entity || ' ' || @.entity_id", {}, {}, true, true, "",
         ""},
        {"budget_accounts", "@.code", {}, {}, true, true, "", ""},
        {"budget_payments", "@.id", {}, {}, false, true, "", ""},
        // The norms and costs of a recipe price what production takes in.
        {"recipes", "@.id", {}, {}, true, true, "", ""},
        {"recipe_lines", "@.recipe_id || ' · ' || @.item_id", {}, {}, true, true, "", ""},
        {"recipe_costs", "@.recipe_id || ' · ' || @.id", {}, {}, true, true, "", ""},
        // A draft's count of saves is the forms' bookkeeping, not a change of it.
        {"documents", "@.id", {"revision"}, {}, false, true, "", ""},
    };
    return list;
}

// Column and trigger names come from the file itself, which anyone may have
// edited: they go into the generated SQL only as quoted names and literals.
QString quotedName(QString name)
{
    return QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString quotedText(QString text)
{
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

QString withRow(const char *expression, const QString &prefix)
{
    return QString::fromUtf8(expression).replace(QLatin1Char('@'), prefix);
}

QString rowRef(const QString &prefix, const QString &column)
{
    return prefix + QLatin1Char('.') + quotedName(column);
}

QString columnValue(const CaptureSpec &spec, const QString &column, const QString &prefix)
{
    const QString ref = rowRef(prefix, column);
    if (column == QLatin1String("value") && *spec.valueMask)
        return QStringLiteral("CASE WHEN %1 THEN '***' ELSE %2 END").arg(withRow(spec.valueMask, prefix), ref);
    return ref;
}

QString maskedValue(const QString &expression)
{
    if (expression == QLatin1String("NULL"))
        return expression;
    return QStringLiteral("CASE WHEN %1 IS NULL THEN NULL ELSE '***' END").arg(expression);
}

// The GLOB of a value that is a natural person's identifier: ten digits are
// an EGN, "BG" and ten digits a person's VAT number; a company's EIK (nine
// or thirteen digits) stays readable in the trail.
QString personPattern(const CaptureSpec &spec, const QString &column)
{
    if (qstrcmp(spec.table, "partners") != 0)
        return {};
    const QString tenDigits = QStringLiteral("[0-9]").repeated(10);
    if (column == QLatin1String("eik"))
        return tenDigits;
    if (column == QLatin1String("vat_number"))
        return QStringLiteral("BG") + tenDigits;
    return {};
}

QString personMaskedValue(const QString &expression, const QString &pattern)
{
    if (expression == QLatin1String("NULL"))
        return expression;
    return QStringLiteral("CASE WHEN trim(%1) GLOB '%2' THEN '***' ELSE %1 END").arg(expression, pattern);
}

// Where a partner is a natural person, the columns that reach or locate
// them stay out of the trail as an employee's do: the trail cannot be
// changed and would keep them past an erasure of the person.
bool naturalPersonColumn(const CaptureSpec &spec, const QString &column)
{
    static const QStringList columns{QStringLiteral("address"), QStringLiteral("city"), QStringLiteral("email"),
                                     QStringLiteral("phone")};
    return qstrcmp(spec.table, "partners") == 0 && columns.contains(column);
}

// The condition that the row is a natural person's: an EGN as its EIK, or
// a person already erased.
QString naturalPersonRow(const CaptureSpec &spec, const QStringList &columns, const QString &prefix)
{
    if (qstrcmp(spec.table, "partners") != 0)
        return {};
    QStringList parts;
    if (columns.contains(QLatin1String("eik")))
        parts << QStringLiteral("trim(%1) GLOB '%2'")
                     .arg(rowRef(prefix, QStringLiteral("eik")), personPattern(spec, QStringLiteral("eik")));
    if (columns.contains(QLatin1String("anonymised")))
        parts << QStringLiteral("%1 = 1").arg(rowRef(prefix, QStringLiteral("anonymised")));
    return parts.isEmpty() ? QString() : QLatin1Char('(') + parts.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

QString personRowMaskedValue(const QString &expression, const QString &personRow)
{
    if (expression == QLatin1String("NULL"))
        return expression;
    return QStringLiteral("CASE WHEN %1 IS NULL THEN NULL WHEN %2 THEN '***' ELSE %1 END").arg(expression, personRow);
}

QString fieldPair(const CaptureSpec &spec, const QString &column, const QString &condition, QString oldValue,
                  QString newValue, const QString &personRow)
{
    if (!personRow.isEmpty() && naturalPersonColumn(spec, column)) {
        oldValue = personRowMaskedValue(oldValue, personRow);
        newValue = personRowMaskedValue(newValue, personRow);
    } else if (const QString pattern = personPattern(spec, column); !pattern.isEmpty()) {
        oldValue = personMaskedValue(oldValue, pattern);
        newValue = personMaskedValue(newValue, pattern);
    } else if (spec.maskColumns.contains(column)) {
        oldValue = maskedValue(oldValue);
        newValue = maskedValue(newValue);
    }
    return QStringLiteral("%1, CASE WHEN %2 THEN json_array(%3, %4) END")
        .arg(quotedText(column), condition, oldValue, newValue);
}

QString filterSuffix(const CaptureSpec &spec, const QString &prefix)
{
    if (!*spec.rowFilter)
        return {};
    return QStringLiteral(" AND (%1)").arg(withRow(spec.rowFilter, prefix));
}

// The change as one JSON object of the pairs, the columns left unchanged
// (NULL) out. SQLite takes up to 127 arguments to a function, so a table of
// more than 63 columns (another tool may add plain columns to ours) has
// its pairs in objects of up to 63, patched one onto the other; up to 63
// it is one object, as it always was.
QString changeObject(const QStringList &pairs)
{
    constexpr qsizetype pairsPerObject = 63;
    QString object = QStringLiteral("'{}'");
    for (qsizetype from = 0; from < pairs.size(); from += pairsPerObject)
        object = QStringLiteral("json_patch(%1, json_object(%2))")
                     .arg(object, pairs.mid(from, pairsPerObject).join(QStringLiteral(", ")));
    return object;
}

QStringList triggersFor(const CaptureSpec &spec, const QStringList &columns)
{
    const QString table = QString::fromUtf8(spec.table);
    const QString head =
        QStringLiteral("INSERT INTO audit_pending (entity, entity_key, op, change) SELECT '%1', ").arg(table);
    const QString oldRow = QStringLiteral("OLD");
    const QString newRow = QStringLiteral("NEW");
    QStringList statements;

    const QString oldPerson = naturalPersonRow(spec, columns, oldRow);
    const QString newPerson = naturalPersonRow(spec, columns, newRow);
    // A change that makes a row a person's, or ends it, hides both values.
    const QString eitherPerson =
        oldPerson.isEmpty() ? QString() : QStringLiteral("(%1 OR %2)").arg(oldPerson, newPerson);
    QStringList pairs, conditions;
    for (const QString &c : columns) {
        const QString condition = QStringLiteral("%1 IS NOT %2").arg(rowRef(oldRow, c), rowRef(newRow, c));
        conditions << condition;
        pairs << fieldPair(spec, c, condition, columnValue(spec, c, oldRow), columnValue(spec, c, newRow),
                           eitherPerson);
    }
    statements << QStringLiteral("CREATE TRIGGER audit_cap_%1_u AFTER UPDATE ON %1 BEGIN %2%3, 'update', "
                                 "%4 WHERE (%5)%6; END")
                      .arg(table, head, withRow(spec.key, newRow), changeObject(pairs),
                           conditions.join(QStringLiteral(" OR ")), filterSuffix(spec, newRow));

    if (spec.captureInsert) {
        pairs.clear();
        for (const QString &c : columns)
            pairs << fieldPair(spec, c, QStringLiteral("%1 IS NOT NULL").arg(rowRef(newRow, c)),
                               QStringLiteral("NULL"), columnValue(spec, c, newRow), newPerson);
        statements << QStringLiteral("CREATE TRIGGER audit_cap_%1_i AFTER INSERT ON %1 BEGIN %2%3, 'insert', "
                                     "%4 WHERE 1%5; END")
                          .arg(table, head, withRow(spec.key, newRow), changeObject(pairs),
                               filterSuffix(spec, newRow));
    }
    if (spec.captureDelete) {
        pairs.clear();
        for (const QString &c : columns)
            pairs << fieldPair(spec, c, QStringLiteral("%1 IS NOT NULL").arg(rowRef(oldRow, c)),
                               columnValue(spec, c, oldRow), QStringLiteral("NULL"), oldPerson);
        // Listed before the row goes, while its entry lines are still there.
        if (table == QLatin1String("documents"))
            pairs << QStringLiteral(
                "'entries', json_array((SELECT group_concat(debit_code || ' / ' || credit_code || ' ' || "
                "printf('%.2f', amount_cents / 100.0), '; ') FROM entries WHERE document_id = OLD.id), NULL)");
        statements << QStringLiteral("CREATE TRIGGER audit_cap_%1_d BEFORE DELETE ON %1 BEGIN %2%3, 'delete', "
                                     "%4 WHERE 1%5; END")
                          .arg(table, head, withRow(spec.key, oldRow), changeObject(pairs),
                               filterSuffix(spec, oldRow));
    }
    return statements;
}

} // namespace

QStringList capturedTables()
{
    QStringList out;
    for (const CaptureSpec &spec : specs())
        out << QString::fromUtf8(spec.table);
    return out;
}

namespace {

// The capture statements for the file's columns, sorted as the file's are
// compared with them, and their signature.
struct CaptureSet {
    QStringList statements;
    QStringList sorted;
    QString signature;
};

CaptureSet captureSet(const Database &db)
{
    // The columns of every captured table in one read: the statements
    // follow from them alone, and an open asks for them more than once, so
    // the last ones made, with their signature, are kept.
    QStringList names;
    for (const CaptureSpec &spec : specs())
        names << QStringLiteral("'%1'").arg(QString::fromUtf8(spec.table));
    QHash<QString, QStringList> columnsOf;
    QString key;
    {
        SqlRows query(db,
                      QStringLiteral("SELECT lower(m.name), p.name FROM sqlite_master m, "
                                     "pragma_table_info(m.name) p WHERE m.type IN ('table', 'view') "
                                     "AND m.name COLLATE NOCASE IN (%1) ORDER BY m.name, p.cid")
                          .arg(names.join(QLatin1Char(','))),
                      {});
        while (query.next()) {
            const QString table = query.text(0);
            const QString column = query.text(1);
            columnsOf[table] << column;
            key += table + QLatin1Char('.') + column + QLatin1Char('\n');
        }
    }
    static QMutex keptMutex;
    static QString keptKey;
    static CaptureSet kept;
    {
        const QMutexLocker lock(&keptMutex);
        if (!keptKey.isEmpty() && keptKey == key)
            return kept;
    }
    CaptureSet made;
    for (const CaptureSpec &spec : specs()) {
        QStringList columns = columnsOf.value(QString::fromUtf8(spec.table));
        for (const QString &skip : spec.skipColumns)
            columns.removeAll(skip);
        if (!columns.isEmpty())
            made.statements << triggersFor(spec, columns);
    }
    made.sorted = made.statements;
    made.sorted.sort();
    made.signature = QString::fromLatin1(
        QCryptographicHash::hash(made.statements.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha256)
            .toHex());
    const QMutexLocker lock(&keptMutex);
    keptKey = key;
    kept = made;
    return made;
}

} // namespace

QStringList captureStatements(const Database &db)
{
    return captureSet(db).statements;
}

bool captureInPlace(const Database &db)
{
    QStringList inPlace;
    QSqlQuery query = db.exec(
        QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name GLOB 'audit_cap_*'"));
    while (query.next())
        inPlace << query.value(0).toString();
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'audit_pending'"))
            .toInt()
        == 0)
        return false;
    inPlace.sort();
    return inPlace == captureSet(db).sorted;
}

bool ensureCapture(const Database &db)
{
    const QString hasPending = QStringLiteral(
        "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'audit_pending'");
    if (db.scalar(hasPending).toInt() == 0) {
        // Every file the program keeps has the table once it is brought up
        // to date. One without it had its capture taken out elsewhere, and
        // what it holds under the capture's names is somebody else's: such
        // a trigger would run as the program's own on every save. The table
        // and the capture are made anew, and the foreign triggers go below.
        if (db.schemaVersion() < pendingSinceVersion)
            return false;
        Transaction tx(db);
        db.exec(QStringLiteral("CREATE TABLE audit_pending (\n"
                               "    id INTEGER PRIMARY KEY,\n"
                               "    entity TEXT NOT NULL,\n"
                               "    entity_key TEXT NOT NULL,\n"
                               "    op TEXT NOT NULL CHECK (op = 'insert' OR op = 'update' OR op = 'delete'),\n"
                               "    change TEXT NOT NULL\n"
                               ")"));
        tx.commit();
    }

    const CaptureSet wanted = captureSet(db);
    const QStringList &statements = wanted.statements;
    const QString &signature = wanted.signature;
    // What the file really holds decides, not the note of what was once
    // installed: a trigger dropped or rewritten in the file (by hand, or in a
    // copy from elsewhere) would keep an unchanged note.
    QStringList inPlace;
    QStringList names;
    {
        SqlRows query(db,
                      QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND name GLOB 'audit_cap_*'"),
                      {});
        while (query.next()) {
            names << query.text(0);
            inPlace << query.text(1);
        }
    }
    inPlace.sort();

    if (inPlace != wanted.sorted || settingText(db, QStringLiteral("audit.capture")) != signature) {
        Transaction tx(db);
        for (const QString &name : names)
            db.exec(QStringLiteral("DROP TRIGGER %1").arg(quotedName(name)));
        // The note first: with the triggers in place its write would run
        // them, and a file whose schema is not trusted yet cannot.
        db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('audit.capture', ?) "
                               "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                {signature});
        for (const QString &statement : statements)
            db.exec(statement);
        tx.commit();
    }
    db.captureActive = true;
    return true;
}

void dropCapture(const Database &db)
{
    QStringList names;
    {
        QSqlQuery query = db.exec(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name GLOB 'audit_cap_*'"));
        while (query.next())
            names << query.value(0).toString();
    }
    for (const QString &name : names)
        db.exec(QStringLiteral("DROP TRIGGER %1").arg(quotedName(name)));
}

namespace {

// A value of a change as the JSON writer would write it again: a text
// escaped only where it must be, an integer of up to 15 digits, true, false,
// null, or an array of them, with no space. Moves `i` past it.
bool writtenAsWritten(QStringView t, qsizetype &i)
{
    if (i >= t.size())
        return false;
    const char16_t c = t[i].unicode();
    if (c == u'"') {
        for (++i; i < t.size(); ++i) {
            const char16_t d = t[i].unicode();
            if (d == u'"') {
                ++i;
                return true;
            }
            if (d < 0x20)
                return false;
            if (d != u'\\')
                continue;
            if (i + 1 >= t.size())
                return false;
            const char16_t e = t[i + 1].unicode();
            if (e == u'"' || e == u'\\' || e == u'b' || e == u'f' || e == u'n' || e == u'r' || e == u't') {
                ++i;
                continue;
            }
            // \u00XX, lower case, for the control characters without a short escape.
            if (e != u'u' || i + 5 >= t.size() || t[i + 2] != u'0' || t[i + 3] != u'0')
                return false;
            const char16_t high = t[i + 4].unicode();
            const char16_t low = t[i + 5].unicode();
            const bool lowDigit = (low >= u'0' && low <= u'9') || (low >= u'a' && low <= u'f');
            if ((high != u'0' && high != u'1') || !lowDigit)
                return false;
            const int code = (high - u'0') * 16 + (low <= u'9' ? low - u'0' : low - u'a' + 10);
            if (code == 0x08 || code == 0x09 || code == 0x0a || code == 0x0c || code == 0x0d)
                return false;
            i += 5;
        }
        return false;
    }
    if (c == u'[') {
        ++i;
        if (i < t.size() && t[i] == u']') {
            ++i;
            return true;
        }
        while (writtenAsWritten(t, i)) {
            if (i < t.size() && t[i] == u',') {
                ++i;
                continue;
            }
            if (i < t.size() && t[i] == u']') {
                ++i;
                return true;
            }
            return false;
        }
        return false;
    }
    for (const QStringView word : {u"true", u"false", u"null"}) {
        if (t.mid(i).startsWith(word)) {
            i += word.size();
            return true;
        }
    }
    const qsizetype start = i;
    if (t[i] == u'-')
        ++i;
    const qsizetype digits = i;
    while (i < t.size() && t[i] >= u'0' && t[i] <= u'9')
        ++i;
    const qsizetype count = i - digits;
    if (count < 1 || count > 15 || (count > 1 && t[digits] == u'0'))
        return false;
    // "-0" is written 0.
    return !(t[start] == u'-' && count == 1 && t[digits] == u'0');
}

// The fields of a change as the capture writes them, in name order: a flat
// object of names that need no escape, each value as writtenAsWritten takes
// it. Nothing when the text is anything else, which the JSON reader then
// reads; an empty text for an object of no member.
std::optional<QString> fieldsInOrder(QStringView t)
{
    if (t.size() < 2 || t[0] != u'{')
        return std::nullopt;
    if (t == u"{}")
        return QString();
    QList<std::pair<QStringView, QStringView>> members;
    qsizetype i = 1;
    while (true) {
        if (i >= t.size() || t[i] != u'"')
            return std::nullopt;
        qsizetype end = i + 1;
        while (end < t.size() && t[end] != u'"') {
            const char16_t c = t[end].unicode();
            if (c < 0x20 || c > 0x7e || c == u'\\')
                return std::nullopt;
            ++end;
        }
        if (end + 1 >= t.size() || t[end + 1] != u':')
            return std::nullopt;
        const QStringView name = t.mid(i + 1, end - i - 1);
        i = end + 2;
        const qsizetype valueStart = i;
        if (!writtenAsWritten(t, i))
            return std::nullopt;
        members.append({name, t.mid(valueStart, i - valueStart)});
        if (i < t.size() && t[i] == u',') {
            ++i;
            continue;
        }
        if (i + 1 == t.size() && t[i] == u'}')
            break;
        return std::nullopt;
    }
    std::sort(members.begin(), members.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QString fields;
    fields.reserve(t.size());
    for (qsizetype m = 0; m < members.size(); ++m) {
        if (m > 0 && members.at(m).first == members.at(m - 1).first)
            return std::nullopt;
        fields += m == 0 ? QLatin1String("{\"") : QLatin1String(",\"");
        fields += members.at(m).first;
        fields += QLatin1String("\":");
        fields += members.at(m).second;
    }
    return fields + QLatin1Char('}');
}

} // namespace

QString takePending(const Database &db, int max)
{
    if (!db.captureActive)
        return {};
    // Each change as the JSON writer writes it, its fields in name order as
    // the readers of the details expect. The capture writes them so but for
    // their order: they are sorted as they stand, and only a change of some
    // other making goes through QJsonDocument, which costs more than the
    // rest of a posting's audit entry. SQLite quotes the table, key and
    // operation as the writer would.
    QStringList changes;
    int counted = 0;
    {
        SqlRows query(keptStatement(
                          db, QStringLiteral("SELECT change, json_quote(CAST(entity AS TEXT)), json_quote(CAST(entity_key AS TEXT)), "
                                             "json_quote(CAST(op AS TEXT)) FROM audit_pending ORDER BY id")),
                      {});
        while (query.next()) {
            const QString text = query.text(0);
            QString fields;
            if (const std::optional<QString> inOrder = fieldsInOrder(text)) {
                fields = *inOrder;
            } else {
                const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
                if (doc.isObject() && !doc.object().isEmpty())
                    fields = QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
            }
            if (fields.isEmpty())
                continue;
            ++counted;
            if (changes.size() < max)
                changes << QLatin1String("{\"fields\":") + fields + QLatin1String(",\"key\":") + query.text(2)
                               + QLatin1String(",\"op\":") + query.text(3) + QLatin1String(",\"table\":")
                               + query.text(1) + QLatin1Char('}');
        }
    }
    keptExec(db, QStringLiteral("DELETE FROM audit_pending"));
    if (changes.isEmpty())
        return {};
    QString details = QStringLiteral("{\"changes\":[") + changes.join(QLatin1Char(',')) + QLatin1Char(']');
    if (counted > changes.size())
        details += QStringLiteral(",\"more\":%1").arg(counted - changes.size());
    return details + QLatin1Char('}');
}

void recordUnclaimed(const Database &db)
{
    if (!db.captureActive)
        return;
    if (!keptScalar(db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM audit_pending)")).toBool())
        return;
    const QString details = takePending(db, 20);
    if (details.isEmpty())
        return;
    db.exec(QStringLiteral("INSERT INTO audit_log (user_name, action, details) "
                           "VALUES ('Система', 'Промяна на данни без отделен запис', ?)"),
            {details});
}

} // namespace tolmo::audit
