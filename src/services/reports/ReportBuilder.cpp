/*
 * Runs user-defined reports over the ledger and stores their definitions as templates. A
 * definition is a ReportSpec, kept as JSON in report_templates; its groups and measures are keys,
 * checked by problem against the lists built here. Both save and run go through problem, and run
 * depends on it: after the check it puts only this code's own SQL fragments into the statement and
 * binds typed values as parameters. The one query looks at each ledger line from its debit and its
 * credit side, groups by the chosen fields and fills rows and totals in the order of the
 * definition.
 */
#include "services/reports/ReportBuilder.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/common/WholeNumber.h"
#include "services/ledger/ClosingEntries.h"
#include "services/reports/AllocationService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSqlQuery>

namespace tolmo {

namespace {

// The largest id a stored number may name: doubles are exact up to 2^53.
constexpr qint64 maxStoredId = qint64(1) << 53;

// key is what a definition stores, title is what the user sees, expression is the SQL to select
// and group by, and join is extra SQL the expression needs, empty for most fields.
struct Field {
    QString key;
    QString title;
    QString expression;
    QString join;
};

// The program's own field list: the only SQL text a definition can choose.
// A dimension's id is an integer read from the table, never typed text.
QList<Field> fieldDefinitions(const Database &db)
{
    // The expressions use the aliases of the statement in run (m, a, p, i, e), so renaming one
    // there breaks the fields here. Rows without a partner, item or employee are shown as a dash
    // and not dropped. Examples: account 602 gives group 60 and class 6, and the date 2024-03-15
    // gives month 2024-03.
    QList<Field> fields = {
        {QStringLiteral("account"), QStringLiteral("Сметка"), QStringLiteral("m.account || ' ' || COALESCE(a.name, '')"), {}},
        {QStringLiteral("group"), QStringLiteral("Група сметки (2 знака)"), QStringLiteral("substr(m.account, 1, 2)"), {}},
        {QStringLiteral("class"), QStringLiteral("Раздел на сметкоплана"), QStringLiteral("substr(m.account, 1, 1)"), {}},
        {QStringLiteral("counter"), QStringLiteral("Кореспондираща сметка"), QStringLiteral("m.counter"), {}},
        {QStringLiteral("month"), QStringLiteral("Месец"), QStringLiteral("substr(m.doc_date, 1, 7)"), {}},
        {QStringLiteral("date"), QStringLiteral("Дата"), QStringLiteral("m.doc_date"), {}},
        {QStringLiteral("doctype"), QStringLiteral("Вид документ"), QStringLiteral("m.type_code"), {}},
        {QStringLiteral("document"), QStringLiteral("Документ"), QStringLiteral("m.type_code || ' ' || m.number"), {}},
        {QStringLiteral("partner"), QStringLiteral("Контрагент"), QStringLiteral("COALESCE(p.name, '—')"), {}},
        {QStringLiteral("note"), QStringLiteral("Основание"), QStringLiteral("COALESCE(NULLIF(m.note, ''), m.basis, '')"), {}},
        {QStringLiteral("item"), QStringLiteral("Стока или услуга"), QStringLiteral("COALESCE(i.name, '—')"), {}},
        {QStringLiteral("employee"), QStringLiteral("Служител"), QStringLiteral("COALESCE(e.name, '—')"), {}},
    };
    // Read afresh on each call, so a dimension becomes available as a field as soon as it is
    // added, and its key becomes unknown once it is deleted.
    QSqlQuery q = db.exec(QStringLiteral("SELECT id, name FROM dimensions ORDER BY sort, id"));
    while (q.next()) {
        const QString id = QString::number(q.value(0).toLongLong());
        // The id is part of the aliases, so one report can group by several dimensions: dimension
        // 3 joins ed3 and dv3, dimension 5 joins ed5 and dv5. LEFT JOIN keeps the lines that have
        // no value in the dimension.
        fields.append({QStringLiteral("dim:") + id, q.value(1).toString(),
                       QStringLiteral("COALESCE(dv%1.name, '—')").arg(id),
                       QStringLiteral(" LEFT JOIN entry_dims ed%1 ON ed%1.entry_id = m.entry_id AND ed%1.dimension_id = %1"
                                      " LEFT JOIN dimension_values dv%1 ON dv%1.id = ed%1.value_id")
                           .arg(id)});
    }
    return fields;
}

// Builds one condition and appends its patterns to `values`: prefixes 602 and 603 give two LIKE
// tests joined by OR, bound to 602% and 603%. The brackets are needed because the caller joins
// conditions with AND. The list must not be empty, or the brackets would hold nothing and the SQL
// would be invalid; both callers check that.
QString likeAny(const QString &column, const QStringList &prefixes, QVariantList &values)
{
    QStringList parts;
    for (const QString &p : prefixes) {
        parts << column + QStringLiteral(" LIKE ?");
        values << p + QLatin1Char('%');
    }
    return QLatin1Char('(') + parts.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

} // namespace

ReportBuilder::ReportBuilder(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

QList<ReportChoice> ReportBuilder::fields() const
{
    QList<ReportChoice> out;
    for (const Field &f : fieldDefinitions(db))
        out.append({f.key, f.title});
    return out;
}

// The keys are compared in problem and again in run, where any key other than debit, credit and
// count is computed as the balance. A new measure therefore needs its own branch there.
QList<ReportChoice> ReportBuilder::measures()
{
    return {{QStringLiteral("debit"), QStringLiteral("Дебит")},
            {QStringLiteral("credit"), QStringLiteral("Кредит")},
            {QStringLiteral("balance"), QStringLiteral("Дебит − кредит")},
            {QStringLiteral("count"), QStringLiteral("Брой статии")}};
}

// Id and name are left out because they have columns of their own in report_templates; templates
// and load set them after parsing. fromJson must read the same keys.
QString ReportBuilder::toJson(const ReportSpec &spec)
{
    QJsonObject o;
    o.insert(QStringLiteral("accounts"), spec.accounts);
    o.insert(QStringLiteral("counters"), spec.counters);
    o.insert(QStringLiteral("docType"), spec.docType);
    o.insert(QStringLiteral("groups"), QJsonArray::fromStringList(spec.groups));
    o.insert(QStringLiteral("measures"), QJsonArray::fromStringList(spec.measures));
    o.insert(QStringLiteral("partner"), spec.partnerId);
    o.insert(QStringLiteral("text"), spec.text);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Never fails: text that is no JSON object gives a spec with no groups and no measures, which
// problem then refuses. Missing text fields read as empty, meaning no such filter.
ReportSpec ReportBuilder::fromJson(const QString &json)
{
    ReportSpec spec;
    // Drops whatever measures a new spec starts with, so that the stored ones are not added to
    // them.
    spec.measures.clear();
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    spec.accounts = o.value(QStringLiteral("accounts")).toString();
    spec.counters = o.value(QStringLiteral("counters")).toString();
    spec.docType = o.value(QStringLiteral("docType")).toString();
    for (const QJsonValue &v : o.value(QStringLiteral("groups")).toArray())
        spec.groups << v.toString(); // not a string: an empty key, which validation refuses
    for (const QJsonValue &v : o.value(QStringLiteral("measures")).toArray())
        spec.measures << v.toString();
    // Stored as a number, which JSON keeps as a double: one that is no id
    // (a fraction, below 0, past any id, not a number at all) must not read
    // as some other partner or as none, which would widen the report to
    // every partner. It reads as below 0, which validation refuses.
    const QJsonValue partner = o.value(QStringLiteral("partner"));
    // A missing or null partner means all partners. A text such as "7" is not a number in JSON and
    // gives -1, the same as 7.5.
    if (partner.isUndefined() || partner.isNull())
        spec.partnerId = 0;
    else
        spec.partnerId = partner.isDouble() ? wholeNumber(partner.toDouble(), 0, maxStoredId, -1) : -1;
    spec.text = o.value(QStringLiteral("text")).toString();
    return spec;
}

// Lists the stored definitions by name without validating them, so one that has become invalid
// still appears and can be opened and corrected.
QList<ReportSpec> ReportBuilder::templates() const
{
    QList<ReportSpec> out;
    QSqlQuery q = db.exec(QStringLiteral("SELECT id, name, spec FROM report_templates ORDER BY name"));
    while (q.next()) {
        ReportSpec s = fromJson(q.value(2).toString());
        s.id = q.value(0).toLongLong();
        s.name = q.value(1).toString();
        out.append(s);
    }
    return out;
}

// Returns nothing when there is no such template. The spec is parsed but not checked here.
std::optional<ReportSpec> ReportBuilder::load(qint64 id) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT id, name, spec FROM report_templates WHERE id = ?"), {id});
    if (!q.next())
        return std::nullopt;
    ReportSpec s = fromJson(q.value(2).toString());
    s.id = q.value(0).toLongLong();
    s.name = q.value(1).toString();
    return s;
}

// Returns the message for the first problem found, or an empty string when the definition can be
// run. It needs the database because dimensions and partners may have been deleted since the
// definition was stored.
QString ReportBuilder::problem(const ReportSpec &spec) const
{
    if (spec.groups.isEmpty())
        return QStringLiteral("Изберете поне едно поле, по което да се групира справката.");
    QSet<QString> known;
    for (const Field &f : fieldDefinitions(db))
        known.insert(f.key);
    // This check is what allows run to build SQL from the keys. It also refuses a template grouped
    // by a dimension that no longer exists.
    for (const QString &g : spec.groups) {
        if (!known.contains(g))
            return QStringLiteral("Непознато поле за групиране: %1.").arg(g);
    }
    // A set drops repeated keys, so a smaller size means a duplicate. A repeated dimension would
    // also join the same aliases twice in run.
    if (QSet<QString>(spec.groups.cbegin(), spec.groups.cend()).size() != spec.groups.size())
        return QStringLiteral("Едно поле е избрано два пъти.");
    if (spec.measures.isEmpty())
        return QStringLiteral("Изберете поне една сума: дебит, кредит, разлика или брой.");
    for (const QString &m : spec.measures) {
        bool found = false;
        for (const ReportChoice &c : measures())
            found = found || c.first == m;
        if (!found)
            return QStringLiteral("Непозната сума: %1.").arg(m);
    }
    // 0 means all partners and passes. A negative id is what fromJson makes of an unreadable one.
    if (spec.partnerId < 0
        || (spec.partnerId > 0
            && !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM partners WHERE id = ?)"), {spec.partnerId})
                    .toBool()))
        return QStringLiteral("Контрагентът на справката не съществува. Изберете го отново с „Промени“.");
    // Filled with the first piece that is not all digits: "602, abc" leaves abc here. The counter
    // accounts are parsed only when the accounts gave no bad piece, so the message names the
    // earlier one. Empty texts are fine and mean no filter.
    QString bad;
    AllocationService::prefixList(spec.accounts, &bad);
    if (bad.isEmpty())
        AllocationService::prefixList(spec.counters, &bad);
    if (!bad.isEmpty())
        return QStringLiteral("„%1“ не е сметка: въведете номера или начала на номера, разделени със запетая.").arg(bad);
    return QString();
}

// An id of 0 or below stores a new template, any other id overwrites that one. The definition must
// pass problem and the name must be free; the template's own row is excluded so that it can keep
// its name.
IdResult ReportBuilder::save(const ReportSpec &spec) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("rep.view"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString name = spec.name.simplified();
        if (name.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете име на справката."));
        const QString why = problem(spec);
        if (!why.isEmpty())
            return IdResult::failure(why);
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM report_templates WHERE name = ? AND id <> ?)"),
                      {name, spec.id})
                .toBool())
            return IdResult::failure(QStringLiteral("Вече има справка с това име."));
        Transaction tx(db);
        qint64 id = spec.id;
        if (id <= 0)
            id = db.exec(QStringLiteral("INSERT INTO report_templates (name, spec, created_by) VALUES (?, ?, ?)"),
                         {name, toJson(spec), user})
                     .lastInsertId()
                     .toLongLong();
        else
            db.exec(QStringLiteral("UPDATE report_templates SET name = ?, spec = ? WHERE id = ?"), {name, toJson(spec), id});
        writeAudit(db, user, QStringLiteral("Записана справка „%1“").arg(name), QStringLiteral("report_template"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult ReportBuilder::remove(qint64 id) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("rep.view"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        Transaction tx(db);
        // Schedules refer to a template by a text key, such as rep.q:12 for template 12. They go
        // in the same transaction, so no schedule is left for a deleted report.
        db.exec(QStringLiteral("DELETE FROM report_schedules WHERE view_key = ?"), {QStringLiteral("rep.q:%1").arg(id)});
        db.exec(QStringLiteral("DELETE FROM report_templates WHERE id = ?"), {id});
        writeAudit(db, user, QStringLiteral("Изтрита справка"), QStringLiteral("report_template"), id);
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// A definition that fails the check gives an empty result, without titles and without a message; a
// caller that wants the reason has to ask problem.
ReportResult ReportBuilder::run(const ReportSpec &spec, const ReportRange &range) const
{
    ReportResult result;
    if (!problem(spec).isEmpty())
        return result;
    // Validated above: every group key is one of these, so only this list's
    // own expressions and joins are put into the statement.
    const QList<Field> definitions = fieldDefinitions(db);
    QStringList selects;
    QString joins;
    QStringList groupKeys;
    // The outer loop follows the definition, so columns appear in the order the user chose.
    // selects, groupTitles and groupKeys grow together and share their index.
    for (const QString &key : spec.groups) {
        for (const Field &f : definitions) {
            if (f.key != key)
                continue;
            selects << f.expression;
            joins += f.join;
            result.groupTitles << f.title;
            groupKeys << key;
        }
    }
    // Gives each measure a title, a flag telling counts from amounts, and a zero total at the same
    // index, which the row loop adds to.
    for (const QString &m : spec.measures) {
        for (const ReportChoice &c : measures()) {
            if (c.first == m) {
                result.measureTitles << c.second;
                result.countColumns << (m == QLatin1String("count"));
            }
        }
        result.totals << 0;
    }
    // Conditions and values must grow in step, since parameters are bound by position. The
    // selected expressions and the joins hold no parameters, so the two dates come first.
    QStringList conditions = {QStringLiteral("m.doc_date BETWEEN ? AND ?")};
    QVariantList values = {isoDate(range.from), isoDate(range.to)};
    // No place for a bad piece is needed, because problem has already refused such text.
    const QStringList accounts = AllocationService::prefixList(spec.accounts, nullptr);
    if (!accounts.isEmpty())
        conditions << likeAny(QStringLiteral("m.account"), accounts, values);
    const QStringList counters = AllocationService::prefixList(spec.counters, nullptr);
    if (!counters.isEmpty())
        conditions << likeAny(QStringLiteral("m.counter"), counters, values);
    if (spec.partnerId > 0) {
        conditions << QStringLiteral("m.partner_id = ?");
        values << spec.partnerId;
    }
    if (!spec.docType.isEmpty()) {
        conditions << QStringLiteral("m.type_code = ?");
        values << spec.docType;
    }
    // The year's closing carries the income and expenses into the result
    // and is no movement of the year: left out as every other analysis
    // leaves it, unless the report asks for those documents by their type.
    if (spec.docType != closing::documentType())
        conditions << closing::isNotClosingDocument(QStringLiteral("m.document_id"));
    // The text may occur anywhere in the note, the basis or the document number. It is bound three
    // times, once for each test.
    const QString text = spec.text.simplified();
    if (!text.isEmpty()) {
        conditions << QStringLiteral("(COALESCE(m.note, '') LIKE ? OR COALESCE(m.basis, '') LIKE ? OR m.number LIKE ?)");
        const QString pattern = QLatin1Char('%') + text + QLatin1Char('%');
        values << pattern << pattern << pattern;
    }
    // Grouping and sorting refer to the selected columns by position, so two fields give "1, 2"
    // and the long expressions are not repeated.
    QStringList positions;
    for (int i = 1; i <= selects.size(); ++i)
        positions << QString::number(i);
    // Turns each ledger line into two moves, one for each side. A line of 100 with debit 602 and
    // credit 401 gives account 602, counter 401, debit 100 and also account 401, counter 602,
    // credit 100. An account filter can thus match either side. With no account or counter filter
    // the debit and credit totals are equal and the balance total is 0.
    const QString sql =
        QStringLiteral(
            "WITH moves AS ("
            " SELECT entry_id, document_id, doc_date, type_code, number, basis, note, partner_id, item_id, employee_id,"
            "  debit_code AS account, credit_code AS counter, amount_cents AS debit, 0 AS credit FROM ledger_lines"
            " UNION ALL"
            " SELECT entry_id, document_id, doc_date, type_code, number, basis, note, partner_id, item_id, employee_id,"
            "  credit_code, debit_code, 0, amount_cents FROM ledger_lines)"
            " SELECT %1, SUM(m.debit), SUM(m.credit), COUNT(*), MIN(m.document_id), COUNT(DISTINCT m.document_id),"
            " MIN(m.account), COUNT(DISTINCT m.account)"
            " FROM moves m LEFT JOIN accounts a ON a.code = m.account LEFT JOIN partners p ON p.id = m.partner_id"
            " LEFT JOIN stock_items i ON i.id = m.item_id LEFT JOIN employee_persons e ON e.id = m.employee_id%2"
            " WHERE %3 GROUP BY %4 ORDER BY %4")
            .arg(selects.join(QStringLiteral(", ")), joins, conditions.join(QStringLiteral(" AND ")),
                 positions.join(QStringLiteral(", ")));
    QSqlQuery q = db.exec(sql, values);
    // The group columns come first, so the fixed ones start at n: debit, credit, count, lowest
    // document, number of documents, lowest account, number of accounts. Changing the SELECT list
    // means changing these offsets.
    const int n = int(selects.size());
    while (q.next()) {
        ReportResultRow row;
        for (int i = 0; i < n; ++i) {
            QString cell = q.value(i).toString();
            // Dates are put into display form only now, after the query has sorted them in ISO
            // order, where text order is also time order. A month such as 2024-03 becomes 03.2024.
            if (groupKeys.at(i) == QLatin1String("date"))
                cell = fromIsoDate(cell).toString(QStringLiteral("dd.MM.yyyy"));
            else if (groupKeys.at(i) == QLatin1String("month") && cell.size() == 7)
                cell = cell.mid(5, 2) + QLatin1Char('.') + cell.left(4);
            row.cells << cell.simplified();
        }
        const qint64 debit = q.value(n).toLongLong();
        const qint64 credit = q.value(n + 1).toLongLong();
        const qint64 count = q.value(n + 2).toLongLong();
        for (qsizetype i = 0; i < spec.measures.size(); ++i) {
            const QString &m = spec.measures.at(i);
            // Amounts are in cents and the count is a plain number. The last case is the balance:
            // debit 12000 and credit 5000 give 7000.
            const qint64 v = m == QLatin1String("debit")    ? debit
                             : m == QLatin1String("credit") ? credit
                             : m == QLatin1String("count")  ? count
                                                            : debit - credit;
            row.values << v;
            result.totals[i] += v;
        }
        // Set only when the whole group comes from one document, in which case the lowest id is
        // that document's; otherwise 0. The account below follows the same rule and stays empty
        // when the group mixes accounts.
        row.documentId = q.value(n + 4).toLongLong() == 1 ? q.value(n + 3).toLongLong() : 0;
        row.account = q.value(n + 6).toLongLong() == 1 ? q.value(n + 5).toString() : QString();
        result.rows.append(row);
    }
    return result;
}

} // namespace tolmo
