/*
 * Stores projects with their budget lines and measures them against the posted ledger lines. A
 * project is a row in projects tied to one value of a single dimension, and ledger lines reach the
 * project through that value. The dimension's id sits in settings: save finds or creates it, while
 * state and budget look it up again and leave the ledger amounts at zero when there is none.
 * Revenue and cost come from revenueAndCostBy, which can also sum by partner or item. The three
 * writing methods check the same right first, write their audit record inside the transaction and
 * turn a database error raised there into a failed result.
 */
#include "services/reports/ProjectService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/ledger/ClosingEntries.h"
#include "services/reports/AllocationService.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace tolmo {

namespace {

// The column order is a contract with readProject, which reads positions 0 to 15. The text stops
// after the joins so that list and load can add their own WHERE and ORDER BY. A project without a
// partner still appears because of the LEFT JOIN, but one whose dimension value is gone does not.
// completion_micros is the nullable column left without COALESCE, since its null has a meaning.
const char *const projectsSelect =
    "SELECT p.id, p.value_id, v.code, v.name, p.kind, COALESCE(p.partner_id, 0), COALESCE(pa.name, ''),"
    " p.contract_no, COALESCE(p.contract_date, ''), COALESCE(p.start_date, ''), COALESCE(p.end_date, ''),"
    " p.contract_cents, p.planned_cost_cents, p.completion_micros, p.status, p.note"
    " FROM projects p JOIN dimension_values v ON v.id = p.value_id LEFT JOIN partners pa ON pa.id = p.partner_id";

// The query must already stand on a row. Columns are read by position, so a column added in the
// middle of projectsSelect shifts every number after it.
Project readProject(const QSqlQuery &q)
{
    Project p;
    p.id = q.value(0).toLongLong();
    p.valueId = q.value(1).toLongLong();
    p.code = q.value(2).toString();
    p.name = q.value(3).toString();
    p.kind = q.value(4).toString();
    p.partnerId = q.value(5).toLongLong();
    p.partnerName = q.value(6).toString();
    p.contractNo = q.value(7).toString();
    p.contractDate = fromIsoDate(q.value(8).toString());
    p.startDate = fromIsoDate(q.value(9).toString());
    p.endDate = fromIsoDate(q.value(10).toString());
    p.contract = Money{q.value(11).toLongLong()};
    p.plannedCost = Money{q.value(12).toLongLong()};
    // Null means that no percent was entered, which differs from an entered 0: state estimates the
    // percent from the costs in the first case and keeps the 0 in the second.
    if (!q.value(13).isNull())
        p.completion = Decimal{q.value(13).toLongLong()};
    // Any status other than "closed" reads as open.
    p.closed = q.value(14).toString() == QLatin1String("closed");
    p.note = q.value(15).toString();
    return p;
}

// An invalid date becomes a typed SQL null, so a date left blank is stored as missing and not as
// some text.
QVariant dateOrNull(const QDate &date)
{
    return date.isValid() ? QVariant(isoDate(date)) : QVariant(QMetaType(QMetaType::QString));
}

// A null QString would be bound as SQL NULL. The result here is never null, so blank input is
// stored as empty text.
QString textOrEmpty(const QString &text)
{
    const QString s = text.simplified();
    return s.isNull() ? QStringLiteral("") : s;
}

} // namespace

// Sums the lines in one grouped query. Credits to class 7 are revenue and debits to class 6 are
// cost, and the opposite side takes amounts back. A debit to class 7 against class 2 or 3 is the
// exception: it adds to cost and leaves revenue alone. A line of 100 with debit 6 and credit 6
// therefore gives cost 0, and one with debit 7 and credit 6 lowers both revenue and cost by 100,
// so the difference between them stays the same.
QHash<qint64, RevenueAndCost> revenueAndCostBy(const Database &db, const RevenueKey &key, const QDate &from,
                                               const QDate &to)
{
    QString keyExpr;
    QString join;
    QVariantList values;
    // keyExpr goes into the statement as SQL text, which is why it is picked from these fixed
    // strings and never taken from a caller. The partner and the item are columns of the line
    // itself, while a dimension value needs the extra join. That join is a LEFT JOIN so that lines
    // without a value stay in and fall under key 0.
    switch (key.kind) {
    case RevenueKey::DimensionValue:
        keyExpr = QStringLiteral("ed.value_id");
        join = QStringLiteral(" LEFT JOIN entry_dims ed ON ed.entry_id = l.entry_id AND ed.dimension_id = ?");
        values << key.dimensionId;
        break;
    case RevenueKey::Partner:
        keyExpr = QStringLiteral("l.partner_id");
        break;
    case RevenueKey::Item:
        keyExpr = QStringLiteral("l.item_id");
        break;
    }
    // Values are bound by position, so they must be added in the order of the question marks: the
    // join's dimension id, the two dates, then the single key, whose condition stands last in the
    // WHERE.
    values << isoDate(from) << isoDate(to);
    QString only;
    if (key.only > 0) {
        only = QStringLiteral(" AND %1 = ?").arg(keyExpr);
        values << key.only;
    }
    // The numbered marks are filled by one arg call. A percent sign in patterns such as '7%' is
    // followed by a quote and not a digit, so it is left as it is.
    QSqlQuery q = db.exec(
        QStringLiteral(
            "SELECT COALESCE(%1, 0),"
            " SUM(CASE WHEN l.credit_code LIKE '7%' THEN l.amount_cents ELSE 0 END)"
            " - SUM(CASE WHEN l.debit_code LIKE '7%' AND l.credit_code NOT LIKE '2%' AND l.credit_code NOT LIKE '3%'"
            "  THEN l.amount_cents ELSE 0 END),"
            " SUM(CASE WHEN l.debit_code LIKE '6%' OR (l.debit_code LIKE '7%' AND (l.credit_code LIKE '2%'"
            "  OR l.credit_code LIKE '3%')) THEN l.amount_cents ELSE 0 END)"
            " - SUM(CASE WHEN l.credit_code LIKE '6%' THEN l.amount_cents ELSE 0 END)"
            " FROM ledger_lines l%2 WHERE l.doc_date BETWEEN ? AND ? AND %4"
            " AND (l.debit_code LIKE '6%' OR l.debit_code LIKE '7%' OR l.credit_code LIKE '6%' OR l.credit_code LIKE '7%')"
            "%3 GROUP BY 1")
            .arg(keyExpr, join, only, closing::isNotClosingDocument(QStringLiteral("l.document_id"))),
        values);
    QHash<qint64, RevenueAndCost> result;
    while (q.next()) {
        // operator[] creates a zero entry for a new key. Keys without lines are absent from the
        // result, so callers should read it with value(), as state does.
        RevenueAndCost &r = result[q.value(0).toLongLong()];
        r.revenue += Money{q.value(1).toLongLong()};
        r.cost += Money{q.value(2).toLongLong()};
    }
    return result;
}

// Keeps a reference to the database and not a copy, so the database must outlive the service. The
// user name serves the rights checks and the audit records.
ProjectService::ProjectService(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

// The setting is text. When it is missing or is not a whole number the conversion fails and the
// result is 0. Whether the dimension still exists is not looked at here; save does that before it
// uses the id.
qint64 ProjectService::dimension() const
{
    bool ok = false;
    const qint64 id =
        db.scalar(QStringLiteral("SELECT COALESCE((SELECT value FROM settings WHERE key = 'projects.dimension'), '')"))
            .toString()
            .toLongLong(&ok, 10);
    return ok ? id : 0;
}

QString ProjectService::kindTitle(const QString &kind)
{
    if (kind == QLatin1String("contract"))
        return QStringLiteral("Договор");
    if (kind == QLatin1String("construction"))
        return QStringLiteral("Строителен договор");
    if (kind == QLatin1String("grant"))
        return QStringLiteral("Финансиране");
    // Covers "project" as well as any kind not named above.
    return QStringLiteral("Проект");
}

// Active projects come before closed ones because "active" sorts before "closed"; within each
// status they go by code.
QList<Project> ProjectService::list(bool activeOnly) const
{
    QList<Project> result;
    QSqlQuery q = db.exec(QLatin1String(projectsSelect)
                          + (activeOnly ? QStringLiteral(" WHERE p.status = 'active'") : QString())
                          + QStringLiteral(" ORDER BY p.status, v.code"));
    while (q.next())
        result.append(readProject(q));
    return result;
}

// Returns nothing when no project has this id, which budget relies on to stop early.
std::optional<Project> ProjectService::load(qint64 id) const
{
    QSqlQuery q = db.exec(QLatin1String(projectsSelect) + QStringLiteral(" WHERE p.id = ?"), {id});
    if (!q.next())
        return std::nullopt;
    return readProject(q);
}

// Checks the input first, then writes the dimension, its value and the project in one transaction.
// An id below 1 means a new project. Returns before the commit leave the transaction uncommitted,
// so a refused save does not keep a dimension created along the way.
IdResult ProjectService::save(const Project &project) const
{
    const QString refusal = access::denied(db, user, QStringLiteral("nom.manage"));
    if (!refusal.isEmpty())
        return IdResult::failure(refusal);
    const QString code = project.code.simplified();
    const QString name = project.name.simplified();
    // simplified() has already turned tabs and runs of whitespace into single spaces, so looking
    // for one space is enough to refuse any inner whitespace.
    if (code.isEmpty() || code.size() > 20 || code.contains(QLatin1Char(' ')))
        return IdResult::failure(QStringLiteral("Кодът на проекта е до 20 знака без интервали."));
    if (name.isEmpty())
        return IdResult::failure(QStringLiteral("Въведете наименование на проекта."));
    static const QStringList kinds = {QStringLiteral("project"), QStringLiteral("contract"),
                                      QStringLiteral("construction"), QStringLiteral("grant")};
    if (!kinds.contains(project.kind))
        return IdResult::failure(QStringLiteral("Изберете вид: проект, договор, строителен договор или финансиране."));
    if (project.contract.cents < 0 || project.plannedCost.cents < 0)
        return IdResult::failure(QStringLiteral("Договорената сума и планираните разходи не могат да са отрицателни."));
    // Compared only when both dates are given, and the same day for start and end is accepted.
    if (project.startDate.isValid() && project.endDate.isValid() && project.endDate < project.startDate)
        return IdResult::failure(QStringLiteral("Краят на проекта е преди началото му."));
    // The percent is held as a scaled integer, so the upper limit is 100 * Decimal::scale and not
    // 100. Both ends of the range are allowed.
    if (project.completion && (project.completion->value < 0 || project.completion->value > 100 * Decimal::scale))
        return IdResult::failure(QStringLiteral("Степента на завършеност е от 0 до 100 %."));
    try {
        Transaction tx(db);
        qint64 dim = dimension();
        // Runs when the setting is empty or names a dimension that no longer exists. An existing
        // dimension with code ПР is taken over before a new one is inserted, and the setting is
        // then rewritten so that later calls find it directly. A new one is sorted last: with a
        // highest sort of 30 it gets 40, with no dimensions it gets 10.
        if (dim == 0 || !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM dimensions WHERE id = ?)"), {dim}).toBool()) {
            dim = db.scalar(QStringLiteral("SELECT COALESCE((SELECT id FROM dimensions WHERE code = 'ПР'), 0)")).toLongLong();
            if (dim == 0)
                dim = db.exec(QStringLiteral("INSERT INTO dimensions (code, name, active, sort) VALUES ('ПР', 'Проект', 1, "
                                             "COALESCE((SELECT MAX(sort) FROM dimensions), 0) + 10)"))
                          .lastInsertId()
                          .toLongLong();
            // Offers the dimension as an optional feature on the income and expense accounts. OR
            // IGNORE skips rows that would clash with existing ones, so a setting already made for
            // an account is not overwritten.
            db.exec(QStringLiteral("INSERT OR IGNORE INTO account_features (account_code, feature, required) "
                                   "SELECT code, 'dim:' || ?, 0 FROM accounts WHERE kind IN ('expense', 'income')"),
                    {dim});
            db.exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES ('projects.dimension', ?)"),
                    {QString::number(dim)});
        }
        // For a stored project the value id is read from its row and the caller's valueId is
        // ignored, so an edit cannot attach the project to another value.
        qint64 valueId = project.id < 1
                             ? project.valueId
                             : db.scalar(QStringLiteral("SELECT COALESCE((SELECT value_id FROM projects WHERE id = ?), 0)"),
                                         {project.id})
                                   .toLongLong();
        // A new project may take over a value that was entered before it had
        // a project, but only a value of the projects dimension: a cost
        // centre or any other dimension's value would turn into a project
        // and be renamed under its own dimension.
        if (project.id < 1 && valueId > 0
            && !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM dimension_values WHERE id = ? AND dimension_id = ?)"),
                          {valueId, dim})
                    .toBool())
            return IdResult::failure(QStringLiteral("Стойността не е от признака на проектите."));
        // Codes must be unique within the dimension, including among values that have no project.
        // The value's own row is excluded so that saving with an unchanged code passes; for a new
        // value the id is 0 and nothing is excluded.
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM dimension_values WHERE dimension_id = ? AND code = ? "
                                     "AND id <> ?)"),
                      {dim, code, valueId})
                .toBool())
            return IdResult::failure(QStringLiteral("Вече има проект с код %1.").arg(code));
        if (valueId < 1) {
            valueId = db.exec(QStringLiteral("INSERT INTO dimension_values (dimension_id, code, name, active) VALUES (?, ?, ?, 1)"),
                              {dim, code, name})
                          .lastInsertId()
                          .toLongLong();
        } else {
            // Code and name live in the dimension value, not in projects, so a rename is written
            // here. Closing a project also makes its value inactive, and reopening it makes the
            // value active again.
            db.exec(QStringLiteral("UPDATE dimension_values SET code = ?, name = ?, active = ? WHERE id = ?"),
                    {code, name, project.closed ? 0 : 1, valueId});
        }
        // Shared by the INSERT and the UPDATE below, whose first eleven columns must stay in this
        // order. Each adds its own last value: the value id for a new row, the project id for an
        // existing one.
        const QVariantList values = {
            project.kind,
            project.partnerId > 0 ? QVariant(project.partnerId) : QVariant(QMetaType(QMetaType::LongLong)),
            textOrEmpty(project.contractNo),
            dateOrNull(project.contractDate),
            dateOrNull(project.startDate),
            dateOrNull(project.endDate),
            project.contract.cents,
            project.plannedCost.cents,
            project.completion ? QVariant(project.completion->value) : QVariant(QMetaType(QMetaType::LongLong)),
            project.closed ? QStringLiteral("closed") : QStringLiteral("active"),
            textOrEmpty(project.note),
        };
        qint64 id = project.id;
        if (id < 1) {
            QVariantList insert = values;
            insert << valueId;
            id = db.exec(QStringLiteral("INSERT INTO projects (kind, partner_id, contract_no, contract_date, start_date, "
                                        "end_date, contract_cents, planned_cost_cents, completion_micros, status, note, "
                                        "value_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                         insert)
                     .lastInsertId()
                     .toLongLong();
        } else {
            QVariantList update = values;
            update << id;
            // value_id is not among the updated columns, so a project keeps its dimension value
            // for good.
            db.exec(QStringLiteral("UPDATE projects SET kind = ?, partner_id = ?, contract_no = ?, contract_date = ?, "
                                   "start_date = ?, end_date = ?, contract_cents = ?, planned_cost_cents = ?, "
                                   "completion_micros = ?, status = ?, note = ? WHERE id = ?"),
                    update);
        }
        // One arg call with three strings fills the marks in a single pass, so a project name that
        // contains %1 is recorded as typed.
        writeAudit(db, user,
                   QStringLiteral("%1 %2 „%3“")
                       .arg(project.id < 1 ? QStringLiteral("Добавен") : QStringLiteral("Променен"),
                            kindTitle(project.kind).toLower(), name),
                   QStringLiteral("project"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// Works on the project passed in, without reloading it, so unsaved changes to the amounts or the
// percent count. With no projects dimension or no value id, the figures stay zero and completion
// stays unset.
ProjectState ProjectService::state(const Project &project, const QDate &date) const
{
    ProjectState s;
    s.project = project;
    const qint64 dim = dimension();
    if (dim == 0 || project.valueId < 1)
        return s;
    // 1900 serves as an open start: the figures are cumulative up to and including the date, not
    // those of one year.
    const RevenueAndCost rc = revenueAndCostBy(db, RevenueKey{RevenueKey::DimensionValue, dim, project.valueId},
                                               QDate(1900, 1, 1), date)
                                  .value(project.valueId);
    s.revenue = rc.revenue;
    s.cost = rc.cost;
    // An entered percent wins. Otherwise completion is cost over planned cost, capped at 100: cost
    // 30 000 of a planned 40 000 gives 75 %, and 50 000 gives 100 % instead of 125 %. The planned
    // cost must be at least one cent, which also keeps the divisor above zero. With neither figure
    // completion stays unset.
    if (project.completion)
        s.completion = project.completion;
    else if (project.plannedCost.cents >= 1)
        s.completion = Decimal{std::min<qint64>(mulDivRound(s.cost.cents, 100 * Decimal::scale, project.plannedCost.cents),
                                                100 * Decimal::scale)};
    // Cost is negative when credits to class 6 exceed the debits, and so would be the estimated
    // percent.
    if (s.completion && s.completion->value < 0)
        s.completion = Decimal{0};
    // The part of the contract amount earned so far: 50 000 at 75 % gives 37 500.
    if (s.completion)
        s.dueRevenue = Money{mulDivRound(project.contract.cents, s.completion->value, 100 * Decimal::scale)};
    return s;
}

// Lists the project's budget lines by code and fills in what was spent on each up to the date. An
// unknown project gives an empty list; without a projects dimension the lines come back with spent
// at zero.
QList<BudgetLine> ProjectService::budget(qint64 projectId, const QDate &date) const
{
    const std::optional<Project> project = load(projectId);
    if (!project)
        return {};
    QList<BudgetLine> lines;
    QSqlQuery q = db.exec(QStringLiteral("SELECT id, project_id, code, name, amount_cents, accounts FROM project_budget "
                                         "WHERE project_id = ? ORDER BY code"),
                          {projectId});
    while (q.next())
        lines.append(BudgetLine{q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString(),
                                q.value(3).toString(), Money{q.value(4).toLongLong()}, q.value(5).toString(), Money{}});
    const qint64 dim = dimension();
    if (dim == 0)
        return lines;
    for (BudgetLine &line : lines) {
        // The accounts are kept as typed and parsed on each call. A line whose text cannot be
        // parsed is still returned, with spent at zero.
        const std::optional<QStringList> prefixes = AllocationService::accountPrefixes(line.accounts);
        if (!prefixes)
            continue;
        QStringList debit, credit;
        QVariantList values;
        // Accounts "604, 605" give the patterns 604% and 605%. They are joined with OR inside one
        // CASE, so a ledger line matching two overlapping prefixes, such as 60 and 604, is counted
        // once.
        for (const QString &p : *prefixes) {
            debit << QStringLiteral("l.debit_code LIKE ?");
            credit << QStringLiteral("l.credit_code LIKE ?");
            values << p + QLatin1Char('%');
        }
        const QVariantList patterns = values;
        values << patterns; // the same patterns for the credit side
        // These follow the patterns because the CASE expressions stand before the join and the
        // WHERE in the statement.
        values << dim << project->valueId << isoDate(date);
        // Spent is debits minus credits on the line's accounts, so a transfer between two of them,
        // such as debit 604 and credit 605, cancels out. Closing documents are left out, otherwise
        // closing the expense accounts would take the spent amount back.
        line.spent = Money{db.scalar(QStringLiteral("SELECT COALESCE(SUM(CASE WHEN %1 THEN l.amount_cents ELSE 0 END), 0)"
                                                    " - COALESCE(SUM(CASE WHEN %2 THEN l.amount_cents ELSE 0 END), 0)"
                                                    " FROM ledger_lines l JOIN entry_dims ed ON ed.entry_id = l.entry_id"
                                                    " AND ed.dimension_id = ? WHERE ed.value_id = ?"
                                                    " AND %3 AND l.doc_date <= ?")
                                         .arg(debit.join(QStringLiteral(" OR ")), credit.join(QStringLiteral(" OR ")),
                                              closing::isNotClosingDocument(QStringLiteral("l.document_id"))),
                                     values)
                               .toLongLong()};
    }
    return lines;
}

// An id of 0 or below adds a line, any other id changes that line. The project must exist and the
// code must be unique within it; other projects may use the same code.
IdResult ProjectService::saveBudgetLine(const BudgetLine &line) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("nom.manage"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString code = line.code.simplified();
        const QString name = line.name.simplified();
        if (!db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM projects WHERE id = ?)"), {line.projectId}).toBool())
            return IdResult::failure(QStringLiteral("Проектът не съществува."));
        if (code.isEmpty() || name.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете код и наименование на бюджетното перо."));
        if (line.amount.cents <= 0)
            return IdResult::failure(QStringLiteral("Въведете сумата на перото."));
        // Tested here but stored as text. The same parser reads it again in budget, so what is
        // accepted here can be matched there.
        if (!AllocationService::accountPrefixes(line.accounts))
            return IdResult::failure(
                QStringLiteral("Въведете сметките, по които се отчитат разходите по перото, например 604, 605."));
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM project_budget WHERE project_id = ? AND code = ? AND id <> ?)"),
                      {line.projectId, code, line.id})
                .toBool())
            return IdResult::failure(QStringLiteral("Вече има перо с код %1.").arg(code));
        Transaction tx(db);
        // The update leaves project_id alone, so an existing line stays with its project.
        qint64 id = line.id;
        if (id <= 0)
            id = db.exec(QStringLiteral("INSERT INTO project_budget (project_id, code, name, amount_cents, accounts) "
                                        "VALUES (?, ?, ?, ?, ?)"),
                         {line.projectId, code, name, line.amount.cents, line.accounts.simplified()})
                     .lastInsertId()
                     .toLongLong();
        else
            db.exec(QStringLiteral("UPDATE project_budget SET code = ?, name = ?, amount_cents = ?, accounts = ? WHERE id = ?"),
                    {code, name, line.amount.cents, line.accounts.simplified(), id});
        writeAudit(db, user, QStringLiteral("Бюджетно перо %1 „%2“ за %3").arg(code, name, line.amount.toString()),
                   QStringLiteral("project_budget"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// The success result carries no id, as the row is gone; the audit record keeps it.
IdResult ProjectService::removeBudgetLine(qint64 id) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("nom.manage"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM project_budget WHERE id = ?"), {id});
        writeAudit(db, user, QStringLiteral("Изтрито бюджетно перо"), QStringLiteral("project_budget"), id);
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
