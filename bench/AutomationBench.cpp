/*
 * Measures the automation services on an existing company file: the notices of a day, the readers
 * of open items, the account advice for a purchase and the search for anomalies over a year. Each
 * is timed in turn with a second piece of work, either the least SQL that gives a comparable
 * answer or the same readers on another source, and the answers are compared, so that a fast but
 * wrong result shows in the note. The reminders added at the start serve the notices and are
 * deleted at the end, which leaves the file as the next group expects it.
 */
#include "AutomationBench.h"

#include "LedgerFloor.h"
#include "data/Database.h"
#include "data/KeptStatements.h"
#include "data/SqlRows.h"
#include "services/automation/AnomalyService.h"
#include "services/automation/DocRuleService.h"
#include "services/automation/NotificationService.h"
#include "services/ledger/SettlementService.h"
#include "services/sales/ReceivablesService.h"

#include <QElapsedTimer>

#include <algorithm>
#include <functional>

namespace tolmo::bench {

namespace {

double automationMedian(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// What the readers of open items give on a year, one text: the notices'
// counts of what falls due, the late receivables netted as the ageing nets
// them, the ageing of both sides at the year's end and at its middle, what
// is over 90 days, what each customer owes, and every open item with its
// remainder now and at the middle of the year.
QString openItemFigures(const Database &db, ItemSource source, const QDate &to)
{
    // Both services get the same source, so the whole text rests either on the kept balances or on
    // the worked out ones. A mixture would hide the very difference the comparison looks for.
    const SettlementService settlements(db, source);
    const ReceivablesService receivables(db, QString(), source);
    QStringList out;
    // A total is written as its count and its remainder in cents: three items with 120.00 left
    // become 3/12000.
    const auto total = [](const DueTotal &t) { return QStringLiteral("%1/%2").arg(t.count).arg(t.rest.cents); };
    const DueTotals due = settlements.dueTotals(to, to.addDays(7));
    // The totals just read are handed on, so the net figures start from the same numbers that are
    // printed beside them.
    const DueTotals net = receivables.dueNet(to, to.addDays(7), due);
    out << QStringLiteral("due %1 %2 %3 %4 net %5 %6 %7 %8")
               .arg(total(due.receivableBefore), total(due.receivableFrom), total(due.payableBefore),
                    total(due.payableFrom), total(net.receivableBefore), total(net.receivableFrom),
                    total(net.payableBefore), total(net.payableFrom));
    // With a year ending on 31 December 2025 this is 30 June 2025, a day on which later payments
    // must not count yet; the kept balances have to be led back to it.
    const QDate middle(to.year(), 6, 30);
    for (const QDate &day : {to, middle}) {
        for (const SettlementSide side : {SettlementSide::Receivable, SettlementSide::Payable})
            for (const AgeingRow &row : receivables.ageing(side, day))
                out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                           .arg(row.partnerId)
                           .arg(row.count)
                           .arg(row.notDue.cents)
                           .arg(row.due1to30.cents)
                           .arg(row.due31to60.cents)
                           .arg(row.due61to90.cents)
                           .arg(row.dueOver90.cents);
        out << QStringLiteral("over 90 %1").arg(receivables.overdueOver90(day).cents);
        for (const OpenItem &it : settlements.itemsAt(std::nullopt, day, true))
            out << QStringLiteral("%1 %2 %3").arg(it.key).arg(it.amount.cents).arg(it.paid.cents);
    }
    const QHash<qint64, Money> owed = receivables.owed();
    // A QHash gives its keys in no fixed order, and two hashes with the same content may differ in
    // it. Sorting the customers makes the two texts comparable.
    QList<qint64> customers = owed.keys();
    std::sort(customers.begin(), customers.end());
    for (const qint64 customer : customers)
        out << QStringLiteral("owes %1 %2").arg(customer).arg(owed.value(customer).cents);
    for (const SettlementSide side : {SettlementSide::Receivable, SettlementSide::Payable})
        for (const OpenItem &it : settlements.items(side, true))
            out << QStringLiteral("%1 %2 %3 %4").arg(it.key, it.number).arg(it.amount.cents).arg(it.paid.cents);
    return out.join(QLatin1Char('\n'));
}

} // namespace

std::vector<Figure> automationFigures(const QString &company, const QDate &to)
{
    std::vector<Figure> figures;
    auto db = Database::open(company);
    // Every source has something to say: reminders, old drafts, a budget
    // payment without its bank file. The reminders go again at the end, so
    // that the year is the same for the next group and the next run.
    const qint64 lastReminder = db->scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM reminders")).toLongLong();
    {
        // One transaction for the 200 rows, committed before anything is timed.
        Transaction tx(*db);
        const KeptStatement reminder(*db, QStringLiteral("INSERT INTO reminders (due_on, text) VALUES (?, ?)"));
        // The due days run from 10 days before the date to 19 days after it. Of the 200 reminders
        // 146 fall no later than 10 days ahead, the horizon used below: 21 in each of the six full
        // rounds of 30 and the 20 of the last part.
        for (int i = 0; i < 200; ++i)
            reminder.exec({isoDate(to.addDays(i % 30 - 10)), QStringLiteral("Напомняне %1").arg(i)});
        tx.commit();
    }
    // Beside its floor, in turn: the least SQL of what the notices of a day
    // count, the reminders due by the horizon, the open items by due day,
    // the drafts older than a week and the payments not yet in a bank file.
    int notices = 0;
    int reminders = 0;
    int drafts = 0;
    int leastReminders = 0;
    int leastDrafts = 0;
    const Timed gather = bestOfMs(
        9,
        [&] {
            // The service is made anew in each round, so its construction is part of the measured
            // time. The horizon of 10 days must stay equal to the one bound in the reminder query
            // of the floor.
            const QList<Notice> list = NotificationService(*db, QString()).notices(to, 10);
            notices = int(std::count_if(list.begin(), list.end(),
                                        [](const Notice &n) { return n.level != QLatin1String("info"); }));
            reminders = int(std::count_if(list.begin(), list.end(),
                                          [](const Notice &n) { return n.kind == QLatin1String("reminder"); }));
            // This counts notices and not drafts, which is why the floor below brings its number
            // of old drafts down to 1 or 0.
            drafts = int(std::count_if(list.begin(), list.end(),
                                       [](const Notice &n) { return n.kind == QLatin1String("drafts"); }));
        },
        [&] {
            QSqlQuery due = floorQuery(*db, QStringLiteral("SELECT COUNT(*) FROM reminders WHERE done = 0 AND due_on <= ?"),
                                       {isoDate(to.addDays(10))});
            // A COUNT always gives a row, so -1 can come only from a query that failed; it matches
            // no real count and shows up as a difference.
            leastReminders = due.next() ? due.value(0).toInt() : -1;
            // The dates are bound in the order of the text: the day that splits late from coming
            // items, then the end of the week ahead. The comparison in the second column gives 0
            // or 1, so the two sides make at most four groups. INDEXED BY makes SQLite refuse the
            // statement if that index cannot be used, where it would otherwise quietly choose a
            // slower plan.
            QSqlQuery items = floorQuery(*db,
                                         QStringLiteral("SELECT side, due_date < ?, COUNT(*), SUM(amount_cents - paid_cents) "
                                                        "FROM item_balances INDEXED BY item_balances_due WHERE reversed = 0 "
                                                        "AND due_date <= ? AND paid_cents < amount_cents GROUP BY 1, 2"),
                                         {isoDate(to), isoDate(to.addDays(7))});
            // The groups are stepped for their cost alone; their sums are not compared.
            while (items.next()) {
            }
            // The first ten characters of the timestamp are its ISO date, and such dates compare
            // as text in the order of time.
            QSqlQuery old = floorQuery(*db,
                                       QStringLiteral("SELECT COUNT(*) FROM documents WHERE status = 'draft' "
                                                      "AND substr(created_at, 1, 10) < ?"),
                                       {isoDate(to.addDays(-7))});
            leastDrafts = old.next() && old.value(0).toInt() > 0 ? 1 : 0;
            QSqlQuery budget = floorQuery(*db, QStringLiteral("SELECT COUNT(*) FROM budget_payments WHERE exported_at IS NULL"), {});
            budget.next();
        });
    // The reminders and the presence of old drafts are the two answers both sides give in the same
    // form, so the agreement is judged on them.
    const QString same = reminders == leastReminders && drafts == leastDrafts
        ? QStringLiteral("%1 reminders as its floor's").arg(reminders)
        : QStringLiteral("FIGURES DIFFER from its floor: %1 reminders, its floor %2").arg(reminders).arg(leastReminders);
    for (const Figure &f : ratioFigures(QStringLiteral("notices of a day, every source"),
                                        QStringLiteral("notices of a day, its least SQL"), gather,
                                        QStringLiteral("best of 9, in turn with its floor; %1 counted; %2; goal: under 100 ms")
                                            .arg(notices)
                                            .arg(same),
                                        4.5))
        figures.push_back(f);

    // The same readers on the balances the posting keeps and worked out
    // afresh from the documents, settlements and entries, as they were read
    // before the balances were kept: the two must give the same figures.
    {
        // Both texts are filled inside the timed work and overwritten in each of the three rounds,
        // so the comparison below sees the last pair.
        QString kept;
        QString worked;
        // The second time is not a least SQL here but the same readers on the other source, so
        // t.floor may well be the larger of the two.
        const Timed t = bestOfMs(3, [&] { kept = openItemFigures(*db, ItemSource::Kept, to); },
                                 [&] { worked = openItemFigures(*db, ItemSource::Worked, to); });
        const QString same = kept == worked ? QStringLiteral("same figures") : QStringLiteral("FIGURES DIFFER");
        // The lines are joined without a closing line break, hence the plus one.
        figures.push_back({QStringLiteral("readers of open items on the kept balances"), t.work, QStringLiteral("ms"),
                           QStringLiteral("best of 3; the notices' counts, ageing of both sides on two days, over 90 "
                                          "days, what customers owe, %1 lines of figures; %2")
                               .arg(kept.count(QLatin1Char('\n')) + 1)
                               .arg(same)});
        figures.push_back({QStringLiteral("the same worked out afresh from the documents and entries"), t.floor,
                           QStringLiteral("ms"), QStringLiteral("best of 3, in turn with the above; %1").arg(same)});
    }

    // The partner with the most posted purchases is taken, so the history the advice has to read
    // is as full as the file allows.
    const qint64 partner =
        db->scalar(QStringLiteral("SELECT partner_id FROM documents WHERE kind = 'buy' AND status = 'posted' "
                                  "AND partner_id IS NOT NULL GROUP BY partner_id ORDER BY COUNT(*) DESC LIMIT 1"))
            .toLongLong();
    const int partners = db->scalar(QStringLiteral("SELECT COUNT(*) FROM partners")).toInt();
    // Against the least SQL of the same advice: whether a rule of the
    // documents' kind or of the partner applies, then the counter-account of
    // the base most often found in the partner's last twelve live purchases,
    // each by a statement kept prepared.
    QString source;
    QString advised;
    QString leastAdvised;
    // An account counts once per purchase however many lines it has there, and it must appear in
    // at least two of the sample. With 304 and 602 in five purchases each, the one whose latest
    // document has the higher id wins. Debits to 453 are left out, as they are not the base.
    const KeptStatement history(
        *db, QStringLiteral("WITH sample AS (SELECT d.id FROM documents d WHERE d.partner_id = ? AND d.kind = 'buy' "
                            "AND d.status = 'posted' AND d.storno_of IS NULL AND NOT EXISTS (SELECT 1 FROM documents r "
                            "WHERE r.storno_of = d.id) ORDER BY d.doc_date DESC, d.id DESC LIMIT 12) "
                            "SELECT e.debit_code FROM entries e JOIN sample s ON s.id = e.document_id WHERE "
                            "e.credit_code LIKE '40%' AND e.debit_code NOT LIKE '453%' GROUP BY e.debit_code "
                            "HAVING COUNT(DISTINCT e.document_id) >= 2 ORDER BY COUNT(DISTINCT e.document_id) DESC, "
                            "MAX(e.document_id) DESC LIMIT 1"));
    // The expression in the ORDER BY is 0 for a rule with a partner and 1 for a general one, so
    // the rule of the partner comes first.
    const KeptStatement docRules(*db, QStringLiteral("SELECT account FROM doc_rules WHERE active = 1 AND doc_kind = 'buy' "
                                                     "AND (partner_id IS NULL OR partner_id = ?) AND basis_text = '' "
                                                     "ORDER BY partner_id IS NULL LIMIT 1"));
    // These rules name their partner by text, so the join goes through the name and not through
    // the id.
    const KeptStatement partnerRules(*db, QStringLiteral("SELECT r.debit FROM posting_rules r JOIN partners p ON p.name = "
                                                         "r.match WHERE r.kind = 'partner' AND r.active = 1 AND p.id = ? "
                                                         "AND COALESCE(r.debit, '') <> '' LIMIT 1"));
    const Timed advice = bestOfMs(
        21,
        [&] {
            const DocAdvice a = DocRuleService(*db, QString()).advise(QStringLiteral("buy"), partner, QStringLiteral("Доставка"));
            source = a.source;
            advised = a.account;
        },
        [&] {
            // The answer of the round before must go first. If it stayed, the two checks for an
            // empty account below would skip their statements and the floor would look faster than
            // it is.
            leastAdvised.clear();
            {
                // The braces end the reading of one statement before the next is started.
                SqlRows rules(docRules, {partner});
                if (rules.next())
                    leastAdvised = rules.text(0);
            }
            // The order is document rule, partner rule, history. A rule found with an empty
            // account falls through just like no rule at all.
            if (leastAdvised.isEmpty()) {
                SqlRows rules(partnerRules, {partner});
                if (rules.next())
                    leastAdvised = rules.text(0);
            }
            if (leastAdvised.isEmpty()) {
                SqlRows q(history, {partner});
                leastAdvised = q.next() ? q.text(0) : QString();
            }
        });
    // Two empty accounts would be equal as well but would prove nothing, so the agreement also
    // asks for an account to have been found.
    for (const Figure &f : ratioFigures(QStringLiteral("account advice of a purchase line"),
                                        QStringLiteral("account advice, its least SQL"), advice,
                                        QStringLiteral("best of 21, in turn with its floor; %1 partners; advice from %2, "
                                                       "account %3; %4; goal: under 20 ms")
                                            .arg(partners)
                                            .arg(source.isEmpty() ? QStringLiteral("nothing") : source)
                                            .arg(advised)
                                            .arg(agreement(advised == leastAdvised && !advised.isEmpty(),
                                                           QStringLiteral("account"))),
                                        3))
        figures.push_back(f);

    // The whole year, as the anomalies screen shows it with a range of a
    // year, against the least SQL of what its passes read: the live
    // documents with their totals and the partners' names, stepped once.
    // The findings of a date after today and of a late posting follow from
    // those rows alone and are checked against the screen's.
    const QDate yearStart(to.year(), 1, 1);
    // This number goes into the note alone; it counts documents of any kind and status dated in
    // the range.
    const int documents = db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE doc_date BETWEEN ? AND ?"),
                                     {isoDate(yearStart), isoDate(to)})
                              .toInt();
    qsizetype findings = 0;
    int shownDated = 0;
    int leastDated = 0;
    const Timed anomalies = bestOfMs(
        5,
        [&] {
            // The last day of the range is also given as today, so the outcome does not depend on
            // the day the benchmark is run.
            const QList<Anomaly> found = AnomalyService(*db, QString()).find(yearStart, to, to);
            findings = found.size();
            shownDated = int(std::count_if(found.begin(), found.end(), [](const Anomaly &a) {
                return a.kind == QLatin1String("future") || a.kind == QLatin1String("late");
            }));
        },
        [&] {
            // Set back in each round; otherwise the five rounds would add up and the count would
            // no longer match the one of the screen.
            leastDated = 0;
            // Trade documents with a partner are read from any year, the others from the range
            // alone. The total is the VAT base with its VAT, or the sum of the entries where no
            // base is stored. The columns are read below by position, so a change in their order
            // has to be followed there.
            SqlRows q(*db,
                      QStringLiteral("SELECT d.id, d.partner_id, d.kind, d.doc_date, CASE WHEN d.kind IN ('buy', 'vop', "
                                     "'sell') OR d.doc_date > ? THEN (CASE WHEN d.vat_base_cents IS NOT NULL THEN "
                                     "d.vat_base_cents + COALESCE(d.vat_amount_cents, 0) ELSE COALESCE((SELECT "
                                     "SUM(e.amount_cents) FROM entries e WHERE e.document_id = d.id), 0) END) ELSE 0 END, "
                                     "d.type_code, d.number, d.partner_label, d.status, substr(d.posted_at, 1, 10) "
                                     "FROM documents d WHERE d.storno_of IS NULL AND NOT EXISTS (SELECT 1 FROM "
                                     "documents s WHERE s.storno_of = d.id) AND ((d.kind IN ('buy', 'vop', 'sell') AND "
                                     "d.partner_id IS NOT NULL) OR d.doc_date BETWEEN ? AND ?)"),
                      {isoDate(to), isoDate(yearStart), isoDate(to)});
            // The dates stay ISO text and are compared byte by byte, which follows the calendar
            // and saves making a date of each row.
            const QByteArray today = isoDate(to).toLatin1();
            const QByteArray first = isoDate(yearStart).toLatin1();
            while (q.next()) {
                const QByteArray day = q.bytes(3);
                // Trade documents outside the range were read for their cost but give no finding.
                // As the range ends on the day taken as today, a date ahead of today cannot pass
                // here either, so what is counted below are the late postings.
                if (day < first || day > today)
                    continue;
                const QByteArray kind = q.bytes(2);
                const bool trade = kind == "buy" || kind == "vop" || kind == "sell";
                const QByteArray posted = q.bytes(9);
                // The values are fetched and dropped: the screen needs them, so the floor has to
                // pay for reading them too.
                q.bytes(5);
                q.bytes(6);
                q.bytes(7);
                q.integer(4);
                // The dates are parsed last, after the cheap checks have ruled out most of the
                // work. The limit is strict: a document of 10 January 2025 posted on 11 March is
                // 60 days late and not counted, one posted on 12 March is 61 days late and
                // counted.
                if (trade && q.bytes(8) == "posted" && !posted.isEmpty()
                    && fromIsoDate(QString::fromLatin1(day)).daysTo(fromIsoDate(QString::fromLatin1(posted))) > 60)
                    ++leastDated;
            }
            // The names are read once for the whole table instead of being joined to each
            // document.
            SqlRows names(*db, QStringLiteral("SELECT id, name FROM partners WHERE name IS NOT NULL"), {});
            while (names.next())
                names.bytes(1);
        });
    for (const Figure &f : ratioFigures(QStringLiteral("anomaly detection"), QStringLiteral("anomaly detection, its least SQL"),
                                        anomalies,
                                        QStringLiteral("best of 5, in turn with its floor; %1 documents; %2 findings, %3 "
                                                       "late or ahead of today; %4; goal: under 1 s")
                                            .arg(documents)
                                            .arg(findings)
                                            .arg(shownDated)
                                            .arg(agreement(shownDated == leastDated, QStringLiteral("findings"))),
                                        3))
        figures.push_back(f);
    // The highest id from before the insert, or 0 for an empty table, marks the border: what was
    // there stays and the 200 added rows go. A return placed earlier in the function would leave
    // them in the company file.
    db->exec(QStringLiteral("DELETE FROM reminders WHERE id > ?"), {lastReminder});
    return figures;
}

} // namespace tolmo::bench
