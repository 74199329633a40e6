// The account map: which accounts feed which lines of a statement form, as
// the user keeps it.
#include "services/statements/StatementForms.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/statements/StatementEngine.h"
#include "services/taxes/ProfitTaxService.h"

#include <QHash>
#include <QMap>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace tolmo {

namespace {

// Account codes are ASCII digits, so a prefix of other digits would match
// nothing and only look as if it did.
bool mapPrefixIsDigits(const QString &prefix)
{
    for (const QChar c : prefix) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    // An empty prefix passes the loop untouched and is refused here; addMap lets it in by itself
    // for the one measure that may have it.
    return !prefix.isEmpty();
}

// The profit tax's accounts are those the income statement's map puts on
// its line of the tax, and its own orders count as the tax where the row of
// their kind puts them there.
const bool taxAccountsRegistered = [] {
    // The value of the constant does not matter, its initialiser does: it hands the readers to
    // ProfitTaxService while the program's static variables are set up. The lambdas capture
    // nothing and work on the database given with the call.
    ProfitTaxService::setTaxAccountsReader([](const Database &db, const QStringList &codes) {
        return StatementForms(db, QString()).accountsOnLine(QStringLiteral("PL"), statements::profitTaxLine, codes);
    });
    ProfitTaxService::setAccrualAccountsReader([](const Database &db, const QStringList &codes) {
        // The rows are loaded once for the call and then serve the whole list of codes.
        const QList<statements::MapRow> rows = statements::loadPostingRows(db, QStringLiteral("PL"));
        QStringList out;
        for (const QString &code : codes) {
            // postingLine settles one line for the code, where accountsOnLine would accept a code
            // that has the line among several.
            if (statements::postingLine(rows, statements::profitTaxMeasure, code) == statements::profitTaxLine)
                out << code;
        }
        return out;
    });
    // The advance profit tax's regime reads the net sales of the income
    // statement (ЗКПО, чл. 83, ал. 2 and чл. 84).
    ProfitTaxService::setNetSalesReader(
        [](const Database &db, int year) { return StatementForms(db, QString()).netSales(year); });
    return true;
}();

} // namespace

QList<QPair<QString, QString>> StatementForms::targets(const QString &form) const
{
    QList<QPair<QString, QString>> out;
    if (form == QLatin1String("EQ")) {
        const QStringList columns = equityColumns();
        // The map knows the columns as 1 to 10. The eleventh name is the total, which is summed
        // and takes no accounts.
        for (int i = 0; i < 10; ++i)
            out.append({QString::number(i + 1), columns.at(i)});
        return out;
    }
    QSqlQuery q = db.exec(QStringLiteral("SELECT code, label, level FROM form_lines WHERE form = ? "
                                         "AND kind IN ('line', 'detail') ORDER BY sort"),
                          {form});
    // The label last seen at each level: a deep line is named after the
    // nearest line above it so that "в т. ч." rows say what they are part of.
    QMap<int, QString> seen;
    while (q.next()) {
        const QString code = q.value(0).toString();
        const QString label = q.value(1).toString();
        const int level = q.value(2).toInt();
        // Labels at this level and deeper belong to a branch that has ended. After A at level 1, B
        // at 2 and C at 3, a new line D at level 3 drops C and shows as B · D.
        seen.erase(seen.lowerBound(level), seen.end());
        QString shown = label;
        if (level >= 3 && !seen.isEmpty())
            shown = std::prev(seen.end()).value() + QStringLiteral(" · ") + label;
        // The bare label is kept, not the joined one, so a line at level 4 below C reads C · X and
        // the names do not grow with depth.
        seen.insert(level, label);
        out.append({code, shown});
    }
    return out;
}

QList<FormMapEntry> StatementForms::map(const QString &form) const
{
    QHash<QString, QString> labels;
    // Labels come from targets, so the map shows a line under the same name as the list the user
    // picks from.
    for (const auto &target : targets(form))
        labels.insert(target.first, target.second);
    QList<FormMapEntry> out;
    QSqlQuery q = db.exec(QStringLiteral("SELECT id, prefix, measure, line_code, builtin FROM form_map WHERE form = ? "
                                         "ORDER BY prefix, measure, line_code"),
                          {form});
    while (q.next()) {
        FormMapEntry e;
        e.id = q.value(0).toLongLong();
        e.form = form;
        e.prefix = q.value(1).toString();
        e.measure = q.value(2).toString();
        e.lineCode = q.value(3).toString();
        // A code that targets does not list gets an empty label, and the entry is still shown.
        e.lineLabel = labels.value(e.lineCode);
        e.builtin = q.value(4).toInt() != 0;
        out.append(e);
    }
    return out;
}

IdResult StatementForms::addMap(const QString &form, const QString &prefixText, const QString &measure,
                                const QString &lineCode) const
{
    try {
        // The checks run before anything is written, the right of access first, so a refusal
        // leaves the map as it was.
        const QString refusal = access::denied(db, user, QStringLiteral("nom.manage"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        // Outer spaces are dropped and inner runs shrink to one space: " 411 " becomes 411, but
        // "41 1" keeps its space and fails the digit test.
        const QString prefix = prefixText.simplified();
        if (!forms().contains(form) || !measures(form).contains(measure))
            return IdResult::failure(QStringLiteral("Изберете отчета и как сметката участва в реда."));
        const bool flow = measure == QLatin1String("flow");
        // An empty prefix stands for the remaining accounts, as the audit text words it, and is
        // accepted with the flow measure alone.
        if (!(mapPrefixIsDigits(prefix) || (prefix.isEmpty() && flow)))
            return IdResult::failure(QStringLiteral("Въведете сметка или начало на номер на сметки, само с цифри."));
        const bool cash = measure == QLatin1String("cash");
        // For cash the line passed in is neither checked nor used, because the line stored is
        // fixed below.
        if (!cash) {
            bool known = false;
            for (const auto &target : targets(form))
                known = known || target.first == lineCode;
            if (!known)
                return IdResult::failure(QStringLiteral("Изберете ред на отчета."));
        }
        // Cash accounts only give the cash at the start and at the end.
        const QString stored = cash ? QStringLiteral("61580") : lineCode;
        // Form, prefix, measure and line together make a link, so the same prefix may still feed
        // another line or take part by another measure. The stored line is compared, not the one
        // passed in, or a repeated cash link would slip through.
        const bool exists = db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM form_map WHERE form = ? AND prefix = ? "
                                                     "AND measure = ? AND line_code = ?)"),
                                      {form, prefix, measure, stored})
                                .toBool();
        if (exists)
            return IdResult::failure(QStringLiteral("Тази връзка вече съществува."));
        // The link and its audit record share one transaction, and commit is reached after both
        // are written.
        Transaction tx(db);
        const QSqlQuery q = db.exec(QStringLiteral("INSERT INTO form_map (form, prefix, measure, line_code, builtin) "
                                                   "VALUES (?, ?, ?, ?, 0)"),
                                    {form, prefix, measure, stored});
        // SQLite keeps the last row id by connection, so it is taken before the audit writes a row
        // of its own.
        const qint64 id = q.lastInsertId().toLongLong();
        writeAudit(db, user,
                   QStringLiteral("Връзка сметки–редове: %1, сметки %2 към ред %3")
                       .arg(formName(form), prefix.isEmpty() ? QStringLiteral("(останалите)") : prefix, stored),
                   QStringLiteral("form_map"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QStringList StatementForms::accountsOnLine(const QString &form, const QString &lineCode, const QStringList &codes) const
{
    const QList<statements::MapRow> rows = statements::loadMap(db, form);
    QStringList out;
    for (const QString &code : codes) {
        // An account counts when any of its matched rows leads to the line, even if other rows
        // take it elsewhere too. The codes keep the order they came in.
        const QList<statements::MapRow> matched = statements::matchRows(rows, code);
        if (std::any_of(matched.cbegin(), matched.cend(),
                        [&lineCode](const statements::MapRow &row) { return row.lineCode == lineCode; }))
            out << code;
    }
    return out;
}

IdResult StatementForms::resetMap(const QString &form) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("nom.manage"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (!forms().contains(form))
            return IdResult::failure(QStringLiteral("Няма такъв отчет."));
        // The delete and the copy of the defaults must stand or fall together, or a failure
        // between them would leave the form with no map at all.
        Transaction tx(db);
        // The user's own rows go too, not just the built-in ones.
        db.exec(QStringLiteral("DELETE FROM form_map WHERE form = ?"), {form});
        // The copied rows are marked builtin 1, where addMap writes 0; map passes the mark on to
        // the caller.
        db.exec(QStringLiteral("INSERT INTO form_map (form, prefix, measure, line_code, builtin) "
                               "SELECT form, prefix, measure, line_code, 1 FROM form_map_defaults WHERE form = ?"),
                {form});
        writeAudit(db, user,
                   QStringLiteral("Връзката сметки–редове на „%1“ е върната към вградената").arg(formName(form)),
                   QStringLiteral("form_map"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
