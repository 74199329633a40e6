#include "services/automation/AnomalyService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <vector>

namespace tolmo {

namespace {

// The total of a document: its VAT base and VAT, or the sum of its entry lines.
QString anomalyTotal(const QString &alias)
{
    return QStringLiteral("(CASE WHEN %1.vat_base_cents IS NOT NULL THEN %1.vat_base_cents + "
                          "COALESCE(%1.vat_amount_cents, 0) ELSE COALESCE((SELECT SUM(e.amount_cents) FROM entries e "
                          "WHERE e.document_id = %1.id), 0) END)")
        .arg(alias);
}

QString anomalyLive(const QString &alias)
{
    return QStringLiteral("(%1.storno_of IS NULL AND NOT EXISTS (SELECT 1 FROM documents s WHERE s.storno_of = %1.id))")
        .arg(alias);
}

// Supplier numbers differ in how they were typed: case, blanks, hyphens,
// slashes and leading zeros do not make another number.
QString anomalyNumber(const QString &alias)
{
    return QStringLiteral("ltrim(replace(replace(replace(upper(%1.number), ' ', ''), '-', ''), '/', ''), '0')")
        .arg(alias);
}

QString anomalyLabel(const QString &type, const QString &number)
{
    return (type + QLatin1Char(' ') + number).trimmed();
}

QString anomalyDay(const QString &iso)
{
    const QDate day = fromIsoDate(iso);
    return day.isValid() ? day.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// Collects findings, each key once and none that was reviewed.
class AnomalySink {
public:
    explicit AnomalySink(const Database &db)
    {
        QSqlQuery q = db.exec(QStringLiteral("SELECT kind, ref FROM anomaly_ack"));
        while (q.next())
            seen.insert(q.value(0).toString() + QLatin1Char(':') + q.value(1).toString());
    }

    void add(Anomaly finding)
    {
        const QString key = finding.kind + QLatin1Char(':') + finding.ref;
        if (seen.contains(key))
            return;
        seen.insert(key);
        finding.title = AnomalyService::kindTitle(finding.kind);
        found.append(finding);
    }

    QList<Anomaly> found;

private:
    QSet<QString> seen;
};

struct AnomalyCandidate {
    qint64 id = 0;
    QString type;
    QString number;
    QDate date;
    QString partner;
    qint64 total = 0;
    QString group; // "partner:kind" of its history
};

} // namespace

AnomalyService::AnomalyService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

QString AnomalyService::kindTitle(const QString &kind)
{
    if (kind == QLatin1String("duplicate"))
        return QStringLiteral("Дубликат");
    if (kind == QLatin1String("similar"))
        return QStringLiteral("Вероятен дубликат");
    if (kind == QLatin1String("amount"))
        return QStringLiteral("Необичайна сума");
    if (kind == QLatin1String("future"))
        return QStringLiteral("Бъдеща дата");
    if (kind == QLatin1String("late"))
        return QStringLiteral("Късно осчетоводяване");
    return kind;
}

QList<Anomaly> AnomalyService::find(const QDate &from, const QDate &to, const QDate &today) const
{
    AnomalySink sink(db);
    const QString d = QStringLiteral("d");
    const QString fromText = isoDate(from);
    const QString toText = isoDate(to);

    // A purchase number already entered for the partner. The earlier
    // document may lie before the range; the numbers are normalised once per
    // document and paired through one join on partner and number.
    {
        QSqlQuery q = db.exec(
            QStringLiteral(
                "WITH c AS MATERIALIZED (SELECT d.id, d.partner_id, d.doc_date, d.type_code, d.number, %1 AS norm "
                "FROM documents d WHERE d.kind IN ('buy', 'vop') AND d.partner_id IS NOT NULL "
                "AND d.number IS NOT NULL AND %2) "
                "SELECT d.id, o.id, d.type_code, d.number, d.doc_date, COALESCE(p.name, ''), o.doc_date, %3 "
                "FROM c d JOIN c o ON o.partner_id = d.partner_id AND o.norm = d.norm AND o.id < d.id "
                "JOIN documents x ON x.id = d.id LEFT JOIN partners p ON p.id = d.partner_id "
                "WHERE d.doc_date BETWEEN ? AND ? AND d.number <> '' ORDER BY d.doc_date, d.id, o.id")
                .arg(anomalyNumber(d), anomalyLive(d), anomalyTotal(QStringLiteral("x"))),
            {fromText, toText});
        while (q.next()) {
            Anomaly a;
            a.kind = QStringLiteral("duplicate");
            a.documentId = q.value(0).toLongLong();
            a.ref = QStringLiteral("%1-%2").arg(q.value(1).toLongLong()).arg(a.documentId);
            a.label = anomalyLabel(q.value(2).toString(), q.value(3).toString());
            a.date = fromIsoDate(q.value(4).toString());
            a.text = QStringLiteral("%1: същият номер вече е въведен с дата %2")
                         .arg(q.value(5).toString(), anomalyDay(q.value(6).toString()));
            a.amount = Money{q.value(7).toLongLong()};
            a.severe = true;
            sink.add(a);
        }
    }

    // The same total from one partner within a week under another number.
    // Only documents within a week of the range can pair with one in it.
    {
        QSqlQuery q = db.exec(
            QStringLiteral(
                "WITH c AS MATERIALIZED (SELECT d.id, d.partner_id, d.kind, d.doc_date, d.type_code, "
                "COALESCE(d.number, '') AS number, %1 AS total FROM documents d "
                "WHERE d.kind IN ('buy', 'vop', 'sell') AND d.partner_id IS NOT NULL "
                "AND d.doc_date BETWEEN date(?, '-7 days') AND date(?, '+7 days') AND %2) "
                "SELECT d.id, d.type_code, d.number, d.doc_date, COALESCE(p.name, ''), d.total, o.id, o.type_code, "
                "o.number, o.doc_date FROM c d JOIN c o ON o.partner_id = d.partner_id AND o.kind = d.kind "
                "AND o.total = d.total AND o.id < d.id AND o.number <> d.number "
                "AND abs(julianday(o.doc_date) - julianday(d.doc_date)) <= 7 "
                "LEFT JOIN partners p ON p.id = d.partner_id "
                "WHERE d.doc_date BETWEEN ? AND ? AND d.total > 0 ORDER BY d.doc_date, d.id, o.id")
                .arg(anomalyTotal(d), anomalyLive(d)),
            {fromText, toText, fromText, toText});
        while (q.next()) {
            Anomaly a;
            a.kind = QStringLiteral("similar");
            a.documentId = q.value(0).toLongLong();
            a.ref = QStringLiteral("%1-%2").arg(q.value(6).toLongLong()).arg(a.documentId);
            a.label = anomalyLabel(q.value(1).toString(), q.value(2).toString());
            a.date = fromIsoDate(q.value(3).toString());
            a.amount = Money{q.value(5).toLongLong()};
            a.text = QStringLiteral("%1: същата сума като %2 %3 от %4")
                         .arg(q.value(4).toString(), q.value(7).toString(), q.value(8).toString(),
                              anomalyDay(q.value(9).toString()));
            sink.add(a);
        }
    }

    // A total far above the partner's usual one. The histories of every
    // partner and kind of the range come in one statement, of any date and
    // status; the usual amount leaves the document itself out.
    {
        std::vector<AnomalyCandidate> candidates;
        QHash<QString, std::vector<qint64>> history; // "partner:kind" -> totals of at least 1 cent, sorted
        QSqlQuery q = db.exec(
            QStringLiteral("SELECT d.id, d.type_code, COALESCE(d.number, ''), d.doc_date, COALESCE(p.name, ''), %1, "
                           "d.partner_id, d.kind FROM documents d LEFT JOIN partners p ON p.id = d.partner_id "
                           "WHERE d.kind IN ('buy', 'vop', 'sell') AND d.partner_id IS NOT NULL "
                           "AND d.doc_date BETWEEN ? AND ? AND %2 ORDER BY d.doc_date, d.id")
                .arg(anomalyTotal(d), anomalyLive(d)),
            {fromText, toText});
        while (q.next()) {
            AnomalyCandidate c{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                               fromIsoDate(q.value(3).toString()), q.value(4).toString(), q.value(5).toLongLong(),
                               q.value(6).toString() + QLatin1Char(':') + q.value(7).toString()};
            history.insert(c.group, {});
            candidates.push_back(std::move(c));
        }
        if (!candidates.empty()) {
            QSqlQuery h = db.exec(
                QStringLiteral("WITH g AS MATERIALIZED (SELECT DISTINCT d.partner_id, d.kind FROM documents d "
                               "WHERE d.kind IN ('buy', 'vop', 'sell') AND d.partner_id IS NOT NULL "
                               "AND d.doc_date BETWEEN ? AND ?) "
                               "SELECT d.partner_id || ':' || d.kind, %1 FROM g JOIN documents d "
                               "ON d.partner_id = g.partner_id AND d.kind = g.kind WHERE %2")
                    .arg(anomalyTotal(d), anomalyLive(d)),
                {fromText, toText});
            while (h.next()) {
                const qint64 total = h.value(1).toLongLong();
                if (total < 1)
                    continue;
                auto it = history.find(h.value(0).toString());
                if (it != history.end())
                    it->push_back(total);
            }
            for (auto it = history.begin(); it != history.end(); ++it)
                std::sort(it->begin(), it->end());
        }
        for (const AnomalyCandidate &c : candidates) {
            const std::vector<qint64> &totals = history[c.group];
            // The document itself is one of the totals when it is at least
            // 1 cent; the others are the list without that one entry.
            const auto own = c.total >= 1 ? std::lower_bound(totals.begin(), totals.end(), c.total) : totals.end();
            const bool includesOwn = own != totals.end() && *own == c.total;
            const qsizetype others = qsizetype(totals.size()) - (includesOwn ? 1 : 0);
            if (others < 4)
                continue;
            qsizetype position = others / 2;
            if (includesOwn && position >= own - totals.begin())
                ++position;
            const qint64 usual = totals[size_t(position)];
            if (usual <= 0 || 5 * usual >= c.total)
                continue;
            Anomaly a;
            a.kind = QStringLiteral("amount");
            a.documentId = c.id;
            a.ref = QString::number(c.id);
            a.label = anomalyLabel(c.type, c.number);
            a.date = c.date;
            a.amount = Money{c.total};
            a.text = QStringLiteral("%1: обичайната сума е около %2 EUR").arg(c.partner, Money{usual}.toString());
            sink.add(a);
        }
    }

    // Dated after today, or posted more than 60 days after the date.
    {
        QSqlQuery q = db.exec(
            QStringLiteral("SELECT d.id, d.type_code, COALESCE(d.number, ''), d.doc_date, "
                           "COALESCE(p.name, d.partner_label, ''), %1, COALESCE(substr(d.posted_at, 1, 10), '') "
                           "FROM documents d LEFT JOIN partners p ON p.id = d.partner_id "
                           "WHERE d.doc_date BETWEEN ? AND ? AND %2 AND (d.doc_date > ? OR (d.status = 'posted' "
                           "AND d.kind IN ('buy', 'vop', 'sell') "
                           "AND julianday(substr(d.posted_at, 1, 10)) - julianday(d.doc_date) > 60)) "
                           "ORDER BY d.doc_date, d.id")
                .arg(anomalyTotal(d), anomalyLive(d)),
            {fromText, toText, isoDate(today)});
        while (q.next()) {
            Anomaly a;
            a.documentId = q.value(0).toLongLong();
            a.ref = QString::number(a.documentId);
            a.label = anomalyLabel(q.value(1).toString(), q.value(2).toString());
            a.date = fromIsoDate(q.value(3).toString());
            a.amount = Money{q.value(5).toLongLong()};
            if (a.date > today) {
                a.kind = QStringLiteral("future");
                a.text = QStringLiteral("%1: датата е след днешната").arg(q.value(4).toString());
            } else {
                a.kind = QStringLiteral("late");
                a.text = QStringLiteral("%1: осчетоводен на %2").arg(q.value(4).toString(), anomalyDay(q.value(6).toString()));
            }
            sink.add(a);
        }
    }
    return sink.found;
}

IdResult AnomalyService::acknowledge(const QString &kind, const QString &ref) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("ops.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (kind.isEmpty() || ref.isEmpty())
            return IdResult::failure(QStringLiteral("Няма такава аномалия."));
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT OR IGNORE INTO anomaly_ack (kind, ref, acked_by) VALUES (?, ?, ?)"),
                {kind, ref, user});
        writeAudit(db, user, QStringLiteral("Прегледана аномалия: %1 (%2)").arg(kindTitle(kind).toLower(), ref));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

int AnomalyService::acknowledged() const
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM anomaly_ack")).toInt();
}

IdResult AnomalyService::forgetAcknowledged() const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("ops.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        // Findings marked as reviewed come back onto the screen: who made
        // them come back, and how many, belongs in the trail like the marking.
        Transaction tx(db);
        const int count = acknowledged();
        if (count > 0) {
            db.exec(QStringLiteral("DELETE FROM anomaly_ack"));
            writeAudit(db, user, QStringLiteral("Прегледаните аномалии се показват отново (%1)").arg(count));
        }
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
