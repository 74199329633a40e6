/*
 * Keeps rules that spread the cost of chosen accounts from one value of a dimension over other
 * values, and works out their effect for a period. save() checks a rule and stores it with its
 * targets; allocated() reads the active rules back, measures each source in the ledger and splits
 * it by the rule's key. The result is a set of shifts in cents, returned and not posted. Sources
 * come from the ledger itself, so what one rule hands out is not passed on by another. save() and
 * remove() turn a DbError into a failed result, while the reading methods let it through.
 */
#include "services/reports/AllocationService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/ledger/ClosingEntries.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace tolmo {

namespace {

// Amounts in cents for one dimension value; they serve as weights for the "revenue" and "direct"
// keys.
struct Figures {
    qint64 revenue = 0;
    qint64 expenses = 0;
};

// Revenue and expenses of every value of the dimension over the range, from
// the posted lines on classes 6 and 7 outside the year-closing document.
QHash<qint64, Figures> valueFigures(const Database &db, qint64 dimensionId, const ReportRange &range)
{
    // Lines without a value in this dimension survive the LEFT JOIN and are grouped under 0. A
    // class 7 debit against class 2 or 3 counts as an expense, not as less revenue: 1000 credited
    // to class 7 and 600 debited there against class 3 give revenue 1000 and expenses 600. A
    // transfer between two class 6 accounts adds and subtracts the same amount, so it cancels out.
    // arg() replaces a percent sign followed by a digit, so the LIKE patterns must not contain
    // that pair.
    QSqlQuery q = db.exec(
        QStringLiteral(
            "SELECT COALESCE(v.value_id, 0),"
            " SUM(CASE WHEN l.credit_code LIKE '7%' THEN l.amount_cents ELSE 0 END)"
            " - SUM(CASE WHEN l.debit_code LIKE '7%' AND l.credit_code NOT LIKE '2%' AND l.credit_code NOT LIKE '3%'"
            "  THEN l.amount_cents ELSE 0 END),"
            " SUM(CASE WHEN l.debit_code LIKE '6%' THEN l.amount_cents ELSE 0 END)"
            " + SUM(CASE WHEN l.debit_code LIKE '7%' AND (l.credit_code LIKE '2%' OR l.credit_code LIKE '3%')"
            "  THEN l.amount_cents ELSE 0 END)"
            " - SUM(CASE WHEN l.credit_code LIKE '6%' THEN l.amount_cents ELSE 0 END)"
            " FROM ledger_lines l LEFT JOIN entry_dims v ON v.entry_id = l.entry_id AND v.dimension_id = ?"
            " WHERE l.doc_date BETWEEN ? AND ? AND %1"
            " AND (l.debit_code LIKE '6%' OR l.debit_code LIKE '7%' OR l.credit_code LIKE '6%' OR l.credit_code LIKE '7%')"
            " GROUP BY 1")
            .arg(closing::isNotClosingDocument(QStringLiteral("l.document_id"))),
        {dimensionId, isoDate(range.from), isoDate(range.to)});
    QHash<qint64, Figures> result;
    while (q.next())
        result.insert(q.value(0).toLongLong(), Figures{q.value(1).toLongLong(), q.value(2).toLongLong()});
    return result;
}

// What the rule's accounts carry for its source: debits less credits. The
// prefixes are digits only (checked on saving and again here) and go in as
// bound values, never as SQL text.
qint64 sourceAmount(const Database &db, const AllocationRule &rule, const QStringList &prefixes,
                    const ReportRange &range)
{
    // The list must not be empty, or the CASE below has no condition and the SQL is invalid;
    // allocated() ensures this through accountPrefixes(). The conditions are joined with OR, so a
    // line matching both 60 and 602 is still counted once per side.
    QStringList debit, credit;
    QVariantList values;
    for (int i = 0; i < prefixes.size(); ++i) {
        debit << QStringLiteral("l.debit_code LIKE ? || '%'");
        credit << QStringLiteral("l.credit_code LIKE ? || '%'");
    }
    // Values are bound by position, so they follow the order of the question marks in the text:
    // debit prefixes, credit prefixes, dimension, dates, then the source value if there is one.
    for (const QString &p : prefixes)
        values << p;
    for (const QString &p : prefixes)
        values << p;
    values << rule.dimensionId << isoDate(range.from) << isoDate(range.to);
    // Without a source value the rule distributes the lines that carry no value in its dimension,
    // which the LEFT JOIN leaves as NULL.
    QString source = QStringLiteral(" AND v.value_id IS NULL");
    if (rule.sourceValueId > 0) {
        source = QStringLiteral(" AND v.value_id = ?");
        values << rule.sourceValueId;
    }
    // SUM over no rows is NULL, hence the COALESCE to 0. With prefix 602, debits of 500 and
    // credits of 100 give 400; the result is negative when credits prevail.
    const QString sql = QStringLiteral("SELECT COALESCE(SUM(CASE WHEN ") + debit.join(QStringLiteral(" OR "))
                        + QStringLiteral(" THEN l.amount_cents ELSE 0 END), 0) - COALESCE(SUM(CASE WHEN ")
                        + credit.join(QStringLiteral(" OR "))
                        + QStringLiteral(" THEN l.amount_cents ELSE 0 END), 0)"
                                         " FROM ledger_lines l LEFT JOIN entry_dims v"
                                         " ON v.entry_id = l.entry_id AND v.dimension_id = ?"
                                         " WHERE l.doc_date BETWEEN ? AND ? AND ")
                        + closing::isNotClosingDocument(QStringLiteral("l.document_id")) + source;
    return db.scalar(sql, values).toLongLong();
}

// The order by code also decides who gets the rounding remainder, because shares() gives it to the
// last target.
QList<AllocationTarget> readTargets(const Database &db, qint64 ruleId)
{
    QList<AllocationTarget> targets;
    QSqlQuery q = db.exec(QStringLiteral("SELECT t.value_id, v.code, v.name, t.weight_micros FROM allocation_targets t "
                                         "JOIN dimension_values v ON v.id = t.value_id WHERE t.rule_id = ? ORDER BY v.code"),
                          {ruleId});
    while (q.next())
        targets.append(AllocationTarget{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                                        Decimal{q.value(3).toLongLong()}});
    return targets;
}

// Holds the FROM and JOIN as well as the columns, so callers add only WHERE or ORDER BY.
// readRule() reads the columns by position: a change in their order must be made in both places.
const char *const ruleColumns =
    "r.id, r.name, r.dimension_id, COALESCE(r.source_value_id, 0), COALESCE(v.name, ''), r.accounts, r.key_kind, "
    "r.key_label, r.active FROM allocation_rules r LEFT JOIN dimension_values v ON v.id = r.source_value_id";

// The query must already stand on a row. A rule without a source value arrives with id 0 and an
// empty source name, and the targets take a further query for each rule.
AllocationRule readRule(const Database &db, const QSqlQuery &q)
{
    AllocationRule r;
    r.id = q.value(0).toLongLong();
    r.name = q.value(1).toString();
    r.dimensionId = q.value(2).toLongLong();
    r.sourceValueId = q.value(3).toLongLong();
    r.sourceName = q.value(4).toString();
    r.accounts = q.value(5).toString();
    r.keyKind = q.value(6).toString();
    r.keyLabel = q.value(7).toString();
    r.active = q.value(8).toInt() != 0;
    r.targets = readTargets(db, r.id);
    return r;
}

} // namespace

AllocationService::AllocationService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

// Any key other than "revenue" and "direct" gets the text for fixed weights.
QString AllocationService::keyTitle(const QString &keyKind)
{
    if (keyKind == QLatin1String("revenue"))
        return QStringLiteral("по приходите за периода");
    if (keyKind == QLatin1String("direct"))
        return QStringLiteral("по собствените разходи за периода");
    return QStringLiteral("по зададени тегла");
}

// Returns the pieces that are all digits and reports the first other piece through bad, which may
// be null. "602, 60x; 603" gives 602 and 603, with 60x in bad.
QStringList AllocationService::prefixList(const QString &text, QString *bad)
{
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    QStringList prefixes;
    for (const QString &piece : text.split(separators, Qt::SkipEmptyParts)) {
        // Unicode decimal digits only: the pieces go into LIKE patterns as
        // bound values, and a digit never means anything there.
        const bool digits = std::all_of(piece.cbegin(), piece.cend(), [](QChar c) { return c.isDigit(); });
        if (digits)
            prefixes << piece;
        else if (bad && bad->isEmpty())
            *bad = piece;
    }
    return prefixes;
}

// All or nothing: one bad piece, or no piece at all, rejects the whole text. save() and
// allocated() both use it, so a stored rule is read by the same test it was accepted by.
std::optional<QStringList> AllocationService::accountPrefixes(const QString &text)
{
    QString bad;
    const QStringList prefixes = prefixList(text, &bad);
    if (prefixes.isEmpty() || !bad.isEmpty())
        return std::nullopt;
    return prefixes;
}

QList<AllocationRule> AllocationService::rules(bool activeOnly) const
{
    QList<AllocationRule> result;
    // Both arguments go into one arg() call, and the second is empty when inactive rules are
    // wanted too.
    QSqlQuery q = db.exec(QStringLiteral("SELECT %1%2 ORDER BY r.name")
                              .arg(QLatin1String(ruleColumns),
                                   activeOnly ? QStringLiteral(" WHERE r.active = 1") : QString()));
    while (q.next())
        result.append(readRule(db, q));
    return result;
}

std::optional<AllocationRule> AllocationService::load(qint64 id) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT %1 WHERE r.id = ?").arg(QLatin1String(ruleColumns)), {id});
    if (!q.next())
        return std::nullopt;
    return readRule(db, q);
}

// Writes the targets in the layout that save() splits again, such as "A=60; B=40" for fixed
// weights and "A; B" for the other keys.
QString AllocationService::targetsText(const AllocationRule &rule) const
{
    QStringList pieces;
    for (const AllocationTarget &t : rule.targets)
        pieces << (rule.keyKind == QLatin1String("fixed") ? t.code + QLatin1Char('=') + t.weight.toString() : t.code);
    return pieces.join(QStringLiteral("; "));
}

// The targets come from text, and rule.targets is not read. An id above 0 updates that rule, any
// other inserts a new one. All checks come before the transaction, so a refused rule changes
// nothing.
IdResult AllocationService::save(const AllocationRule &rule, const QString &text) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("nom.manage"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        // Trims the name and collapses inner spaces, so names that differ only in spacing meet as
        // equal in the duplicate check below.
        const QString name = rule.name.simplified();
        if (name.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете име на правилото."));
        if (!db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM dimensions WHERE id = ?)"), {rule.dimensionId}).toBool())
            return IdResult::failure(QStringLiteral("Изберете аналитичния признак, по чиито стойности се разпределя."));
        if (rule.keyKind != QLatin1String("fixed") && rule.keyKind != QLatin1String("revenue")
            && rule.keyKind != QLatin1String("direct"))
            return IdResult::failure(QStringLiteral("Изберете ключ на разпределение."));
        const std::optional<QStringList> prefixes = accountPrefixes(rule.accounts);
        if (!prefixes)
            return IdResult::failure(QStringLiteral("Въведете сметките, чиито разходи се разпределят, например 602, 603."));
        if (rule.sourceValueId > 0
            && !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM dimension_values WHERE id = ? AND dimension_id = ?)"),
                          {rule.sourceValueId, rule.dimensionId})
                    .toBool())
            return IdResult::failure(QStringLiteral("Центърът, от който се разпределя, не е от избрания признак."));
        // The rule's own id is left out, so it can be saved again under its present name.
        if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM allocation_rules WHERE name = ? AND id <> ?)"),
                      {name, rule.id})
                .toBool())
            return IdResult::failure(QStringLiteral("Вече има правило с това име."));

        // Only semicolons and line breaks separate targets; a comma stays inside its piece and
        // becomes part of the code or the weight.
        static const QRegularExpression separators(QStringLiteral("[;\\n\\r]+"));
        QList<std::pair<qint64, qint64>> targets; // value id, weight micros
        for (const QString &piece : text.split(separators, Qt::SkipEmptyParts)) {
            // The first equals sign divides code from weight: "A=60" gives A and 60, while "A"
            // gives an empty weight text, which only the fixed key refuses.
            const qsizetype eq = piece.indexOf(QLatin1Char('='));
            const QString code = (eq < 0 ? piece : piece.left(eq)).simplified();
            const QString weightText = eq < 0 ? QString() : piece.mid(eq + 1).simplified();
            const qint64 valueId =
                db.scalar(QStringLiteral("SELECT COALESCE((SELECT id FROM dimension_values WHERE dimension_id = ? "
                                         "AND code = ?), 0)"),
                          {rule.dimensionId, code})
                    .toLongLong();
            // The COALESCE in the query turns an unknown code into 0, as it does a code that
            // belongs to another dimension.
            if (valueId == 0)
                return IdResult::failure(QStringLiteral("Няма стойност с код „%1“ в избрания признак.").arg(code));
            if (rule.sourceValueId > 0 && valueId == rule.sourceValueId)
                return IdResult::failure(QStringLiteral("Центърът, от който се разпределя, не може да е и получател."));
            // For the keys "revenue" and "direct" the weight is stored as 0 and any text after the
            // equals sign is ignored; allocated() takes their weights from the ledger.
            qint64 weight = 0;
            if (rule.keyKind == QLatin1String("fixed")) {
                const std::optional<Decimal> parsed = Decimal::parse(weightText);
                if (!parsed || parsed->value <= 0)
                    return IdResult::failure(QStringLiteral("Въведете тегло за „%1“, например %1=40.").arg(code));
                weight = parsed->value;
            }
            for (const auto &t : targets) {
                if (t.first == valueId)
                    return IdResult::failure(QStringLiteral("„%1“ е посочен два пъти.").arg(code));
            }
            targets.append({valueId, weight});
        }
        if (targets.isEmpty())
            return IdResult::failure(
                QStringLiteral("Посочете поне един получател: код на стойност и тегло, например ТЪРГ=60; СКЛ=40."));

        // Rule, targets and audit entry are committed together, after the last of them is written.
        Transaction tx(db);
        // The order matches the columns of both INSERT and UPDATE; the update only appends the id
        // for its WHERE. A missing source is stored as NULL, which ruleColumns reads back as 0.
        // The prefixes are stored in one form, so "602;603" becomes "602, 603".
        const QVariantList values = {name,
                                     rule.dimensionId,
                                     rule.sourceValueId > 0 ? QVariant(rule.sourceValueId) : QVariant(QMetaType(QMetaType::LongLong)),
                                     prefixes->join(QStringLiteral(", ")),
                                     rule.keyKind,
                                     rule.keyLabel.simplified().isEmpty() ? QStringLiteral("") : rule.keyLabel.simplified(),
                                     rule.active ? 1 : 0};
        qint64 id = rule.id;
        if (id <= 0) {
            id = db.exec(QStringLiteral("INSERT INTO allocation_rules (name, dimension_id, source_value_id, accounts, "
                                        "key_kind, key_label, active) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                         values)
                     .lastInsertId()
                     .toLongLong();
        } else {
            QVariantList update = values;
            update << id;
            db.exec(QStringLiteral("UPDATE allocation_rules SET name = ?, dimension_id = ?, source_value_id = ?, "
                                   "accounts = ?, key_kind = ?, key_label = ?, active = ? WHERE id = ?"),
                    update);
            // The old targets are removed as a whole and the new list is inserted below, so a
            // target left out of the text disappears from the rule.
            db.exec(QStringLiteral("DELETE FROM allocation_targets WHERE rule_id = ?"), {id});
        }
        for (const auto &[valueId, weight] : targets)
            db.exec(QStringLiteral("INSERT INTO allocation_targets (rule_id, value_id, weight_micros) VALUES (?, ?, ?)"),
                    {id, valueId, weight});
        writeAudit(db, user, QStringLiteral("Правило за разпределение „%1“").arg(name), QStringLiteral("allocation_rule"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// Needs the same right as save(). The targets go before the rule they refer to, and both deletions
// share one transaction with the audit entry.
IdResult AllocationService::remove(qint64 id) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("nom.manage"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM allocation_targets WHERE rule_id = ?"), {id});
        db.exec(QStringLiteral("DELETE FROM allocation_rules WHERE id = ?"), {id});
        writeAudit(db, user, QStringLiteral("Изтрито правило за разпределение"), QStringLiteral("allocation_rule"), id);
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

// Splits source in proportion to the weights, with one part for each weight in the same order. The
// parts add up to source exactly: 100 by weights 1, 1, 1 gives 33, 33 and 34. An empty list means
// that nothing can be shared.
QList<qint64> AllocationService::shares(qint64 source, const QList<qint64> &weights)
{
    qint64 total = 0;
    for (qint64 w : weights)
        total += w;
    // mulDivRound needs a divisor of at least 1: a sum of zero (or, from a
    // damaged file, below zero) shares nothing rather than breaking it.
    if (total < 1 || weights.isEmpty())
        return {};
    QList<qint64> result;
    qint64 given = 0;
    // Stops before the last weight, whose part is whatever remains, so rounding neither loses nor
    // creates a cent.
    for (qsizetype i = 0; i + 1 < weights.size(); ++i) {
        const qint64 share = mulDivRound(source, weights.at(i), total);
        result << share;
        given += share;
    }
    result << source - given;
    return result;
}

// Returns the change in cents for each value id, with 0 standing for lines without a value. A
// source of 10000 split 60 to 40 gives +6000 and +4000 to the targets and -10000 to the source, so
// each rule adds up to zero.
QHash<qint64, qint64> AllocationService::allocated(qint64 dimensionId, const ReportRange &range) const
{
    QHash<qint64, qint64> result;
    // Filled when the first rule needs ledger weights, then shared by the later ones, since
    // dimension and range are the same for all; fixed weights alone never run that query.
    std::optional<QHash<qint64, Figures>> figures;
    for (const AllocationRule &rule : rules(true)) {
        if (rule.dimensionId != dimensionId || rule.targets.isEmpty())
            continue;
        const std::optional<QStringList> prefixes = accountPrefixes(rule.accounts);
        if (!prefixes)
            continue; // a rule the program did not write
        const qint64 source = sourceAmount(db, rule, *prefixes, range);
        if (source == 0)
            continue;
        if (!figures && rule.keyKind != QLatin1String("fixed"))
            figures = valueFigures(db, dimensionId, range);
        QList<qint64> weights;
        for (const AllocationTarget &t : rule.targets) {
            qint64 w = t.weight.value;
            // A target with no lines in the range is not in the hash and gets default figures of
            // zero. A negative figure also counts as 0, because a negative weight would turn its
            // share around.
            if (rule.keyKind == QLatin1String("revenue"))
                w = std::max<qint64>(0, figures->value(t.valueId).revenue);
            else if (rule.keyKind == QLatin1String("direct"))
                w = std::max<qint64>(0, figures->value(t.valueId).expenses);
            weights << std::max<qint64>(0, w);
        }
        const QList<qint64> parts = shares(source, weights);
        // With no positive weight at all the rule is skipped, and its cost stays where it was
        // booked.
        if (parts.isEmpty())
            continue;
        // The parts follow the order of rule.targets, so the index links the two. Adding, not
        // assigning, lets several rules feed the same value.
        for (qsizetype i = 0; i < parts.size(); ++i)
            result[rule.targets.at(i).valueId] += parts.at(i);
        // Takes off the full source once the targets have received it; a rule without a source
        // value is charged to key 0.
        result[rule.sourceValueId > 0 ? rule.sourceValueId : 0] -= source;
    }
    return result;
}

} // namespace tolmo
