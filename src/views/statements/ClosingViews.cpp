// The year-end screens: the period-closing checklist.
#include "views/statements/StatementViews.h"

#include "data/Database.h"
#include "services/ledger/PeriodService.h"
#include "services/statements/ClosingService.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace tolmo::views {

namespace {

QString periodLabelOf(int year, int month)
{
    return QStringLiteral("%1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year);
}

const char *const checkStyles[] = {"ok", "warn", "muted"};

// What the checklist of a month names as still to do.
QStringList pendingOf(const ClosingChecklist &list, bool ofMonth)
{
    QStringList named;
    // The last row is the locking of the month itself.
    for (qsizetype i = 0; i + 1 < list.items.size(); ++i) {
        const ChecklistItem &item = list.items.at(i);
        if (item.state == 1 && item.ofMonth == ofMonth)
            named << QStringLiteral("„%1“ (%2)").arg(item.title, item.detail);
    }
    return named;
}

// Each want of the months' own work once, with the months that have it:
// "09.2026–12.2026, 03.2026: „…“ (…)", runs of months as one span.
struct MonthWants {
    QStringList lines;
    void add(const QString &named, const QDate &month)
    {
        const auto found = std::find_if(wants.begin(), wants.end(), [&](const Want &w) { return w.named == named; });
        if (found == wants.end())
            wants.append(Want{named, {month}});
        else
            found->months << month;
    }
    QStringList texts() const
    {
        QStringList out;
        for (const Want &want : wants) {
            QStringList spans;
            const QList<QDate> &months = want.months;
            for (qsizetype i = 0; i < months.size();) {
                qsizetype j = i;
                while (j + 1 < months.size() && months.at(j + 1) == months.at(j).addMonths(1))
                    ++j;
                const QString from = periodLabelOf(months.at(i).year(), months.at(i).month());
                spans << (i == j ? from : from + QChar(0x2013) + periodLabelOf(months.at(j).year(), months.at(j).month()));
                i = j + 1;
            }
            out << spans.join(QStringLiteral(", ")) + QStringLiteral(": ") + want.named;
        }
        return out;
    }

private:
    struct Want {
        QString named;
        QList<QDate> months;
    };
    QList<Want> wants;
};

} // namespace

Table closingChecklistView(const Context &ctx)
{
    const int year = ctx.period.year();
    const int month = ctx.period.month();
    const QString label = periodLabelOf(year, month);
    const ClosingChecklist list = ClosingService(ctx.db, ctx.user).checklist(year, month);

    Table table;
    table.title = QStringLiteral("Приключване на период ") + label;
    table.subtitle = list.closed ? QStringLiteral("периодът е приключен и заключен")
                                 : QStringLiteral("контролен списък преди заключване");
    table.columns = {Column{QStringLiteral("Проверка"), 0, 1}, Column{QStringLiteral("Резултат"), 340, 1},
                     Column{QString(), 130, 1}};
    table.buttons = {Button{QStringLiteral("Корекции от минали периоди"), QStringLiteral("go:rep.kr"), false}};
    for (qsizetype i = 0; i < list.items.size(); ++i) {
        const ChecklistItem &item = list.items.at(i);
        // The checks wrap rather than lose their end on a narrow window.
        Row row = plainRow({cell(item.title, QStringLiteral("bold wrap")),
                            cell(item.detail, QString::fromLatin1(checkStyles[qBound(0, item.state, 2)]))},
                           i + 1 == list.items.size() ? QStringLiteral("total") : QStringLiteral("row"));
        row.action = item.button;
        row.key = item.action;
        if (item.action == QLatin1String("reopen")) {
            row.confirmTitle = QStringLiteral("Отключване на период ") + label;
            row.confirmText = QStringLiteral("Документите от периода отново ще могат да се променят. Отключването се "
                                             "записва в одитната следа.");
            row.confirmOk = QStringLiteral("Отключи");
            row.confirmUndoes = true;
        } else if (item.action == QLatin1String("close")) {
            row.confirmTitle = QStringLiteral("Приключване на период ") + label;
            row.confirmText = QStringLiteral("Периодът ще бъде заключен срещу редакция. Отключването е възможно само с "
                                             "права и се записва в одитната следа.");
            // What still needs attention is named where the user confirms,
            // not only in rows above that may be scrolled away.
            QStringList pending;
            for (const ChecklistItem &open : list.items) {
                if (open.state == 1 && open.action != QLatin1String("close"))
                    pending << QStringLiteral("„%1“ (%2)").arg(open.title, open.detail);
            }
            if (!pending.isEmpty())
                row.confirmText += QStringLiteral("\n\nНе е изпълнено: ") + pending.join(QStringLiteral("; ")) + QLatin1Char('.');
            row.confirmOk = QStringLiteral("Приключи");
        } else if (item.action == QLatin1String("close:empty")) {
            // The same checks as each month's own closing, asked once: what
            // each month still wants is named with its months.
            const QList<QDate> months = ClosingService(ctx.db, ctx.user).emptyMonthsBeforeFirstDocument();
            MonthWants wants;
            for (const QDate &m : months) {
                const ClosingChecklist own = ClosingService(ctx.db, ctx.user).checklist(m.year(), m.month(), true);
                for (const QString &named : pendingOf(own, true))
                    wants.add(named, m);
            }
            row.confirmTitle = QStringLiteral("Приключване на месеците преди първия документ");
            row.confirmText = QStringLiteral("Периодите %1 нямат документи и ще бъдат заключени наведнъж срещу редакция. "
                                             "Отключването е възможно само с права, месец по месец, и се записва в "
                                             "одитната следа.")
                                  .arg(item.detail.section(QLatin1Char(':'), 0, 0));
            const QStringList lines = wants.texts();
            if (!lines.isEmpty())
                row.confirmText += QStringLiteral("\n\nНе е изпълнено:\n") + lines.join(QStringLiteral(";\n")) + QLatin1Char('.');
            row.confirmOk = QStringLiteral("Приключи");
        } else if (item.action.startsWith(QLatin1String("year:carry:"))) {
            const QString from = item.action.mid(11);
            row.confirmTitle = QStringLiteral("Начални салда за %1 г.").arg(year);
            row.confirmText = QStringLiteral("Крайните салда към 31.12.%1 на всички сметки извън раздели 6 и 7 ще "
                                             "бъдат записани като начални салда за %2 г. на мястото на сегашните.")
                                  .arg(from)
                                  .arg(year);
            row.confirmOk = QStringLiteral("Запиши");
        } else if (item.action.startsWith(QLatin1String("year:close:"))) {
            const QString of = item.action.mid(11);
            row.confirmTitle = QStringLiteral("Приключване на приходите и разходите за %1 г.").arg(of);
            row.confirmText = QStringLiteral("Ще бъде осчетоводена допълнителна приключвателна статия (ПС) към "
                                             "31.12.%1 за приходите и разходите, записани след приключването.")
                                  .arg(of);
            row.confirmOk = QStringLiteral("Приключи");
        }
        table.rows << row;
    }
    if (!list.closed) {
        QSqlQuery q = ctx.db.exec(QStringLiteral("SELECT year, month, COALESCE(closed_by, '') FROM periods "
                                                 "WHERE status = 'closed' ORDER BY year DESC, month DESC LIMIT 1"));
        if (q.next()) {
            const int closedYear = q.value(0).toInt();
            const int closedMonth = q.value(1).toInt();
            const QString by = q.value(2).toString();
            const QString closedLabel = periodLabelOf(closedYear, closedMonth);
            Row row = plainRow({cell(QStringLiteral("Последно приключен период ") + closedLabel, QStringLiteral("muted")),
                                cell(by.isEmpty() ? QStringLiteral("Заключен") : QStringLiteral("Заключен от ") + by,
                                     QStringLiteral("muted"))});
            row.action = QStringLiteral("Отключи");
            row.key = QStringLiteral("reopen:%1-%2").arg(closedYear).arg(closedMonth);
            row.confirmTitle = QStringLiteral("Отключване на период ") + closedLabel;
            row.confirmText = QStringLiteral("Документите от периода отново ще могат да се променят и той става текущ. "
                                             "Отключването се записва в одитната следа.");
            row.confirmOk = QStringLiteral("Отключи");
            row.confirmUndoes = true;
            table.rows << row;
        }
    }
    return table;
}

QString yearClosingQuestion(const Database &db, const QString &user, int year)
{
    // A closed year has nothing to close again: the user is told so, and is
    // offered the reversal of its closing instead.
    if (const qint64 done = ClosingService(db, user).completedClosing(year); done > 0) {
        const QString number =
            db.scalar(QStringLiteral("SELECT COALESCE(number, '') FROM documents WHERE id = ?"), {done}).toString();
        return QStringLiteral("Приходите и разходите за %1 г. вече са приключени с приключвателна статия%2 към "
                              "31.12.%1 и след нея няма записани приходи и разходи. За да ги отворите отново, "
                              "сторнирайте приключвателната статия.")
            .arg(QString::number(year), number.isEmpty() ? QString() : QStringLiteral(" ПС ") + number);
    }
    QString text = QStringLiteral("Ще бъде осчетоводена приключвателна статия (ПС) към 31.12.%1, която нулира сметките "
                                  "от раздели 6 и 7 срещу сметка 123. Нужно е да няма чернови за годината.")
                       .arg(year);
    const ClosingService closing(db, user);
    // A month's own work is named in each month still open, the same want
    // once with all of its months; what stands at a month's end is named as
    // the year's last day has it, which covers the months before.
    MonthWants wants;
    QStringList yearWants;
    for (int month = 1; month <= 12; ++month) {
        const bool last = month == 12;
        if (!last && PeriodService(db, user).isClosed(QDate(year, month, 1)))
            continue;
        const ClosingChecklist list = closing.checklist(year, month, !last);
        if (!list.closed) {
            for (const QString &named : pendingOf(list, true))
                wants.add(named, QDate(year, month, 1));
        }
        if (last)
            yearWants = pendingOf(list, false);
    }
    QStringList lines = wants.texts();
    for (const QString &named : std::as_const(yearWants))
        lines << QStringLiteral("към 31.12.%1: ").arg(year) + named;
    if (!lines.isEmpty())
        text += QStringLiteral("\n\nНе е изпълнено:\n") + lines.join(QStringLiteral(";\n")) + QLatin1Char('.');
    return text;
}

// The year-end screens, asked by the router before the statement forms.
Builder yearEndBuilder(const QString &sub)
{
    if (sub == QLatin1String("c"))
        return closingChecklistView;
    if (sub == QLatin1String("bk"))
        return booksView;
    if (sub == QLatin1String("bkt"))
        return bookTrialBalanceView;
    if (sub == QLatin1String("gfo"))
        return annualPackageView;
    if (sub == QLatin1String("nsi"))
        return statisticsView;
    return {};
}

} // namespace tolmo::views
