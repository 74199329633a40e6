#include "AutomationBench.h"

#include "data/Database.h"
#include "services/automation/AnomalyService.h"
#include "services/automation/DocRuleService.h"
#include "services/automation/NotificationService.h"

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

} // namespace

std::vector<Figure> automationFigures(const QString &company, const QDate &to)
{
    std::vector<Figure> figures;
    auto db = Database::open(company);
    // Every source has something to say: reminders, old drafts, a budget
    // payment without its bank file. The reminders go again at the end, so
    // that the year is the same for the next group and the next run.
    const qint64 lastReminder = db->scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM reminders")).toLongLong();
    for (int i = 0; i < 200; ++i)
        db->exec(QStringLiteral("INSERT INTO reminders (due_on, text) VALUES (?, ?)"),
                 {isoDate(to.addDays(i % 30 - 10)), QStringLiteral("Напомняне %1").arg(i)});
    int notices = 0;
    const double gather = automationMedian(9, [&] { notices = NotificationService(*db, QString()).count(to); });
    figures.push_back({QStringLiteral("notices of a day, every source"), gather, QStringLiteral("ms"),
                       QStringLiteral("median of 9; %1 counted; goal: under 100 ms").arg(notices)});

    const qint64 partner =
        db->scalar(QStringLiteral("SELECT partner_id FROM documents WHERE kind = 'buy' AND status = 'posted' "
                                  "AND partner_id IS NOT NULL GROUP BY partner_id ORDER BY COUNT(*) DESC LIMIT 1"))
            .toLongLong();
    const int partners = db->scalar(QStringLiteral("SELECT COUNT(*) FROM partners")).toInt();
    QString source;
    const double advice = automationMedian(21, [&] {
        source = DocRuleService(*db, QString()).advise(QStringLiteral("buy"), partner, QStringLiteral("Доставка")).source;
    });
    figures.push_back({QStringLiteral("account advice of a purchase line"), advice, QStringLiteral("ms"),
                       QStringLiteral("median of 21; %1 partners; advice from %2; goal: under 20 ms")
                           .arg(partners)
                           .arg(source.isEmpty() ? QStringLiteral("nothing") : source)});

    // The whole year, as the anomalies screen shows it with a range of a year.
    const QDate yearStart(to.year(), 1, 1);
    const int documents = db->scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE doc_date BETWEEN ? AND ?"),
                                     {isoDate(yearStart), isoDate(to)})
                              .toInt();
    qsizetype findings = 0;
    const double anomalies = automationMedian(5, [&] {
        findings = AnomalyService(*db, QString()).find(yearStart, to, to).size();
    });
    figures.push_back({QStringLiteral("anomaly detection"), anomalies, QStringLiteral("ms"),
                       QStringLiteral("median of 5; %1 documents; %2 findings; goal: under 1 s")
                           .arg(documents)
                           .arg(findings)});
    db->exec(QStringLiteral("DELETE FROM reminders WHERE id > ?"), {lastReminder});
    return figures;
}

} // namespace tolmo::bench
