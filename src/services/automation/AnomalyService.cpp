#include "services/automation/AnomalyService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/SqlRows.h"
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
// slashes and leading zeros do not make another number. Letters are folded
// as SQLite's upper() folds them, Latin ones only, as the numbers were
// always compared.
QString anomalyNumber(const QString &number)
{
    QString norm;
    norm.reserve(number.size());
    for (const QChar c : number) {
        const char16_t u = c.unicode();
        if (u == u' ' || u == u'-' || u == u'/')
            continue;
        norm.append(u >= u'a' && u <= u'z' ? QChar(u - u'a' + u'A') : c);
    }
    qsizetype zeros = 0;
    while (zeros < norm.size() && norm.at(zeros) == u'0')
        ++zeros;
    return norm.mid(zeros);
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

// The kinds the passes tell apart; every other kind is 0.
enum AnomalyKind : int { OtherKind = 0, SellKind = 1, BuyKind = 2, VopKind = 3 };

// One live document as the passes read it.
struct AnomalyDoc {
    qint64 id = 0;
    qint64 partner = 0; // 0: none
    int kind = OtherKind;
    QDate date;
    qint64 total = 0;
    QString type;
    QString number;     // empty also when there is none
    bool hasNumber = false;
    QString label;      // the partner's name typed on the document
    bool posted = false;
    QDate postedOn;
};

bool anomalyTrade(int kind)
{
    return kind != OtherKind;
}

bool anomalyIncoming(int kind)
{
    return kind == BuyKind || kind == VopKind;
}

// A partner and a kind in one key: the histories and pairs are grouped by it.
qint64 anomalyPartnerKind(const AnomalyDoc &doc)
{
    return doc.partner * 4 + doc.kind;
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
    // The partners' names are read once, apart, rather than with each of a
    // year's documents.
    std::vector<AnomalyDoc> docs;
    {
        // A year's documents: stepped straight from SQLite, the repeated
        // type codes shared rather than copied.
        SharedTexts shared;
        SqlRows q(db,
            QStringLiteral(
                "SELECT d.id, COALESCE(d.partner_id, 0), "
                "CASE d.kind WHEN 'sell' THEN 1 WHEN 'buy' THEN 2 WHEN 'vop' THEN 3 ELSE 0 END, d.doc_date, "
                "CASE WHEN d.kind IN ('buy', 'vop', 'sell') OR d.doc_date > ? THEN %1 ELSE 0 END, d.type_code, "
                "d.number, COALESCE(d.partner_label, ''), d.status = 'posted', substr(d.posted_at, 1, 10) "
                "FROM documents d "
                "WHERE %2 AND ((d.kind IN ('buy', 'vop', 'sell') AND d.partner_id IS NOT NULL) "
                "OR d.doc_date BETWEEN ? AND ?) ORDER BY d.doc_date, d.id")
                .arg(anomalyTotal(d), anomalyLive(d)),
            {isoDate(today), isoDate(from), isoDate(to)});
        while (q.next()) {
            AnomalyDoc doc;
            doc.id = q.integer(0);
            doc.partner = q.integer(1);
            doc.kind = int(q.integer(2));
            doc.date = fromIsoDateBytes(q.bytes(3));
            doc.total = q.integer(4);
            doc.type = shared(q.bytes(5));
            doc.hasNumber = !q.isNull(6);
            doc.number = q.text(6);
            doc.label = q.text(7);
            doc.posted = q.integer(8) != 0;
            doc.postedOn = fromIsoDateBytes(q.bytes(9));
            docs.push_back(std::move(doc));
        }
    }
    QHash<qint64, QString> names;
    {
        SqlRows q(db, QStringLiteral("SELECT id, name FROM partners WHERE name IS NOT NULL"), {});
        while (q.next())
            names.insert(q.integer(0), q.text(1));
    }
    // The partner's name; none without one.
    const auto nameOf = [&](const AnomalyDoc &doc) { return names.value(doc.partner); };
    // The partner's name, else the name typed on the document.
    const auto nameOrLabel = [&](const AnomalyDoc &doc) {
        const auto it = names.constFind(doc.partner);
        return it != names.constEnd() ? *it : doc.label;
    };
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
        QHash<std::pair<qint64, QString>, std::vector<size_t>> byNumber;
        std::vector<QString> norms(docs.size());
        for (size_t i = 0; i < docs.size(); ++i) {
            const AnomalyDoc &doc = docs[i];
            if (anomalyIncoming(doc.kind) && doc.partner > 0 && doc.hasNumber) {
                norms[i] = anomalyNumber(doc.number);
                byNumber[{doc.partner, norms[i]}].push_back(i);
            }
        }
        for (size_t i = 0; i < docs.size(); ++i) {
            const AnomalyDoc &doc = docs[i];
            if (!inRange(doc) || !anomalyIncoming(doc.kind) || doc.partner == 0 || doc.number.isEmpty())
                continue;
            for (size_t o : earlier(byNumber.value({doc.partner, norms[i]}), doc.id)) {
                Anomaly a = finding(QStringLiteral("duplicate"), doc);
                a.ref = QStringLiteral("%1-%2").arg(docs[o].id).arg(doc.id);
                a.severe = true;
                a.text = QStringLiteral("%1: същият номер вече е въведен с дата %2")
                             .arg(nameOf(doc), docs[o].date.toString(QStringLiteral("dd.MM.yyyy")));
                sink.add(a);
            }
        }
    }

    // The same total from one partner and kind within a week, under another
    // number.
    {
        QHash<std::pair<qint64, qint64>, std::vector<size_t>> byTotal;
        for (size_t i = 0; i < docs.size(); ++i) {
            const AnomalyDoc &doc = docs[i];
            if (anomalyTrade(doc.kind) && doc.partner > 0 && doc.date >= from.addDays(-7) && doc.date <= to.addDays(7))
                byTotal[{anomalyPartnerKind(doc), doc.total}].push_back(i);
        }
        for (const AnomalyDoc &doc : docs) {
            if (!inRange(doc) || !anomalyTrade(doc.kind) || doc.partner == 0 || doc.total <= 0)
                continue;
            for (size_t o : earlier(byTotal.value({anomalyPartnerKind(doc), doc.total}), doc.id)) {
                const AnomalyDoc &other = docs[o];
                if (other.number == doc.number || std::abs(other.date.daysTo(doc.date)) > 7)
                    continue;
                Anomaly a = finding(QStringLiteral("similar"), doc);
                a.ref = QStringLiteral("%1-%2").arg(other.id).arg(doc.id);
                a.text = QStringLiteral("%1: същата сума като %2 %3 от %4")
                             .arg(nameOf(doc), other.type, other.number, other.date.toString(QStringLiteral("dd.MM.yyyy")));
                sink.add(a);
            }
        }
    }

    // A total far above the partner's usual one for the kind: the median of
    // its other documents of any date and status, when there are at least four.
    {
        QHash<qint64, std::vector<qint64>> history; // totals of at least 1 cent, sorted
        for (const AnomalyDoc &doc : docs) {
            if (anomalyTrade(doc.kind) && doc.partner > 0 && inRange(doc))
                history.insert(anomalyPartnerKind(doc), {});
        }
        for (const AnomalyDoc &doc : docs) {
            if (!anomalyTrade(doc.kind) || doc.partner == 0 || doc.total < 1)
                continue;
            auto it = history.find(anomalyPartnerKind(doc));
            if (it != history.end())
                it->push_back(doc.total);
        }
        for (auto it = history.begin(); it != history.end(); ++it)
            std::sort(it->begin(), it->end());
        for (const AnomalyDoc &doc : docs) {
            if (!inRange(doc) || !anomalyTrade(doc.kind) || doc.partner == 0)
                continue;
            const std::vector<qint64> &totals = history[anomalyPartnerKind(doc)];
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
            a.text = QStringLiteral("%1: обичайната сума е около %2 EUR").arg(nameOf(doc), Money{usual}.toString());
            sink.add(a);
        }
    }

    // Dated after today, or posted more than 60 days after the date.
    for (const AnomalyDoc &doc : docs) {
        if (!inRange(doc))
            continue;
        if (doc.date > today) {
            Anomaly a = finding(QStringLiteral("future"), doc);
            a.text = QStringLiteral("%1: датата е след днешната").arg(nameOrLabel(doc));
            sink.add(a);
        } else if (doc.posted && anomalyTrade(doc.kind) && doc.postedOn.isValid()
                   && doc.date.daysTo(doc.postedOn) > 60) {
            Anomaly a = finding(QStringLiteral("late"), doc);
            a.text = QStringLiteral("%1: осчетоводен на %2")
                         .arg(nameOrLabel(doc), doc.postedOn.toString(QStringLiteral("dd.MM.yyyy")));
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
