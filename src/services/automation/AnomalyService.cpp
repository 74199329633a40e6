#include "services/automation/AnomalyService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <cstdlib>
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

// One live document as the passes read it.
struct AnomalyDoc {
    qint64 id = 0;
    qint64 partner = 0; // 0: none
    QString kind;
    QDate date;
    qint64 total = 0;
    QString type;
    QString number;     // empty also when there is none
    bool hasNumber = false;
    QString norm;       // the number as compared
    QString name;       // the partner's name
    QString nameOrLabel;
    bool posted = false;
    QDate postedOn;
    QString postedText;
};

bool anomalyTrade(const QString &kind)
{
    return kind == QLatin1String("buy") || kind == QLatin1String("vop") || kind == QLatin1String("sell");
}

bool anomalyIncoming(const QString &kind)
{
    return kind == QLatin1String("buy") || kind == QLatin1String("vop");
}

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

    // One statement reads what every pass needs: the live purchases and
    // sales of all dates (the histories, the earlier halves of pairs) and the
    // live documents of the range. The pairs and histories are then grouped
    // in memory, so no pass goes back to the file per document or partner.
    std::vector<AnomalyDoc> docs;
    {
        QSqlQuery q = db.exec(
            QStringLiteral(
                "SELECT d.id, COALESCE(d.partner_id, 0), d.kind, d.doc_date, "
                "CASE WHEN d.kind IN ('buy', 'vop', 'sell') OR d.doc_date > ? THEN %1 ELSE 0 END, d.type_code, "
                "COALESCE(d.number, ''), d.number IS NOT NULL, COALESCE(%2, ''), COALESCE(p.name, ''), "
                "COALESCE(p.name, d.partner_label, ''), d.status = 'posted', COALESCE(substr(d.posted_at, 1, 10), '') "
                "FROM documents d LEFT JOIN partners p ON p.id = d.partner_id "
                "WHERE %3 AND ((d.kind IN ('buy', 'vop', 'sell') AND d.partner_id IS NOT NULL) "
                "OR d.doc_date BETWEEN ? AND ?) ORDER BY d.doc_date, d.id")
                .arg(anomalyTotal(d), anomalyNumber(d), anomalyLive(d)),
            {isoDate(today), isoDate(from), isoDate(to)});
        while (q.next()) {
            AnomalyDoc doc;
            doc.id = q.value(0).toLongLong();
            doc.partner = q.value(1).toLongLong();
            doc.kind = q.value(2).toString();
            doc.date = fromIsoDate(q.value(3).toString());
            doc.total = q.value(4).toLongLong();
            doc.type = q.value(5).toString();
            doc.number = q.value(6).toString();
            doc.hasNumber = q.value(7).toInt() != 0;
            doc.norm = q.value(8).toString();
            doc.name = q.value(9).toString();
            doc.nameOrLabel = q.value(10).toString();
            doc.posted = q.value(11).toInt() != 0;
            doc.postedText = q.value(12).toString();
            doc.postedOn = fromIsoDate(doc.postedText);
            docs.push_back(std::move(doc));
        }
    }
    const auto inRange = [&](const AnomalyDoc &doc) { return doc.date >= from && doc.date <= to; };
    const auto finding = [](const QString &kind, const AnomalyDoc &doc) {
        Anomaly a;
        a.kind = kind;
        a.documentId = doc.id;
        a.ref = QString::number(doc.id);
        a.label = anomalyLabel(doc.type, doc.number);
        a.date = doc.date;
        a.amount = Money{doc.total};
        return a;
    };
    // The earlier documents of a group, by id.
    const auto earlier = [&](std::vector<size_t> group, qint64 before) {
        std::sort(group.begin(), group.end(), [&](size_t x, size_t y) { return docs[x].id < docs[y].id; });
        std::vector<size_t> out;
        for (size_t index : group) {
            if (docs[index].id < before)
                out.push_back(index);
        }
        return out;
    };

    // A purchase number already entered for the partner; the earlier
    // document may lie before the range.
    {
        QHash<QString, std::vector<size_t>> byNumber;
        for (size_t i = 0; i < docs.size(); ++i) {
            const AnomalyDoc &doc = docs[i];
            if (anomalyIncoming(doc.kind) && doc.partner > 0 && doc.hasNumber)
                byNumber[QString::number(doc.partner) + QLatin1Char('|') + doc.norm].push_back(i);
        }
        for (const AnomalyDoc &doc : docs) {
            if (!inRange(doc) || !anomalyIncoming(doc.kind) || doc.partner == 0 || doc.number.isEmpty())
                continue;
            for (size_t o : earlier(byNumber.value(QString::number(doc.partner) + QLatin1Char('|') + doc.norm), doc.id)) {
                Anomaly a = finding(QStringLiteral("duplicate"), doc);
                a.ref = QStringLiteral("%1-%2").arg(docs[o].id).arg(doc.id);
                a.severe = true;
                a.text = QStringLiteral("%1: същият номер вече е въведен с дата %2")
                             .arg(doc.name, docs[o].date.toString(QStringLiteral("dd.MM.yyyy")));
                sink.add(a);
            }
        }
    }

    // The same total from one partner and kind within a week, under another
    // number.
    {
        QHash<QString, std::vector<size_t>> byTotal;
        for (size_t i = 0; i < docs.size(); ++i) {
            const AnomalyDoc &doc = docs[i];
            if (anomalyTrade(doc.kind) && doc.partner > 0 && doc.date >= from.addDays(-7) && doc.date <= to.addDays(7))
                byTotal[QStringLiteral("%1|%2|%3").arg(doc.partner).arg(doc.kind).arg(doc.total)].push_back(i);
        }
        for (const AnomalyDoc &doc : docs) {
            if (!inRange(doc) || !anomalyTrade(doc.kind) || doc.partner == 0 || doc.total <= 0)
                continue;
            const QString key = QStringLiteral("%1|%2|%3").arg(doc.partner).arg(doc.kind).arg(doc.total);
            for (size_t o : earlier(byTotal.value(key), doc.id)) {
                const AnomalyDoc &other = docs[o];
                if (other.number == doc.number || std::abs(other.date.daysTo(doc.date)) > 7)
                    continue;
                Anomaly a = finding(QStringLiteral("similar"), doc);
                a.ref = QStringLiteral("%1-%2").arg(other.id).arg(doc.id);
                a.text = QStringLiteral("%1: същата сума като %2 %3 от %4")
                             .arg(doc.name, other.type, other.number, other.date.toString(QStringLiteral("dd.MM.yyyy")));
                sink.add(a);
            }
        }
    }

    // A total far above the partner's usual one for the kind: the median of
    // its other documents of any date and status, when there are at least four.
    {
        QHash<QString, std::vector<qint64>> history; // totals of at least 1 cent, sorted
        for (const AnomalyDoc &doc : docs) {
            if (anomalyTrade(doc.kind) && doc.partner > 0 && inRange(doc))
                history.insert(QString::number(doc.partner) + QLatin1Char('|') + doc.kind, {});
        }
        for (const AnomalyDoc &doc : docs) {
            if (!anomalyTrade(doc.kind) || doc.partner == 0 || doc.total < 1)
                continue;
            auto it = history.find(QString::number(doc.partner) + QLatin1Char('|') + doc.kind);
            if (it != history.end())
                it->push_back(doc.total);
        }
        for (auto it = history.begin(); it != history.end(); ++it)
            std::sort(it->begin(), it->end());
        for (const AnomalyDoc &doc : docs) {
            if (!inRange(doc) || !anomalyTrade(doc.kind) || doc.partner == 0)
                continue;
            const std::vector<qint64> &totals = history[QString::number(doc.partner) + QLatin1Char('|') + doc.kind];
            // The document itself is one of the totals when it is at least
            // 1 cent; the others are the list without that one entry.
            const auto own = doc.total >= 1 ? std::lower_bound(totals.begin(), totals.end(), doc.total) : totals.end();
            const bool includesOwn = own != totals.end() && *own == doc.total;
            const qsizetype others = qsizetype(totals.size()) - (includesOwn ? 1 : 0);
            if (others < 4)
                continue;
            qsizetype position = others / 2;
            if (includesOwn && position >= own - totals.begin())
                ++position;
            const qint64 usual = totals[size_t(position)];
            if (usual <= 0 || 5 * usual >= doc.total)
                continue;
            Anomaly a = finding(QStringLiteral("amount"), doc);
            a.text = QStringLiteral("%1: обичайната сума е около %2 EUR").arg(doc.name, Money{usual}.toString());
            sink.add(a);
        }
    }

    // Dated after today, or posted more than 60 days after the date.
    for (const AnomalyDoc &doc : docs) {
        if (!inRange(doc))
            continue;
        if (doc.date > today) {
            Anomaly a = finding(QStringLiteral("future"), doc);
            a.text = QStringLiteral("%1: датата е след днешната").arg(doc.nameOrLabel);
            sink.add(a);
        } else if (doc.posted && anomalyTrade(doc.kind) && doc.postedOn.isValid()
                   && doc.date.daysTo(doc.postedOn) > 60) {
            Anomaly a = finding(QStringLiteral("late"), doc);
            a.text = QStringLiteral("%1: осчетоводен на %2")
                         .arg(doc.nameOrLabel, doc.postedOn.toString(QStringLiteral("dd.MM.yyyy")));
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
