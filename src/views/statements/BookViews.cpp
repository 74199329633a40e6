// The second book's screens: one year of corrections with its closing, and
// the trial balance of the second book at a date.
#include "views/statements/StatementViews.h"

#include "services/statements/BookService.h"

namespace tolmo::views {

namespace {

// The year in the view key's argument when it is a plausible one, else the
// current period's.
int bookYearOf(const Context &ctx)
{
    bool ok = false;
    const int year = ctx.arg.toInt(&ok, 10);
    // An empty or non-numeric argument leaves ok false and falls back just like a number out of
    // range: 2024 is taken, while 1999 gives the year of ctx.period.
    return ok && year >= 2000 && year <= 2200 ? year : ctx.period.year();
}

// The three blanks stand under date, debit and credit, so the amount lands in the fifth column of
// booksView. A column added before the amount there needs another blank here.
Row bookFigureRow(const QString &label, Money amount, bool emphasised)
{
    return plainRow({cell(label, emphasised ? QStringLiteral("bold") : QString()), cell(QString()), cell(QString()),
                     cell(QString()),
                     cell(amount.toString(), emphasised ? QStringLiteral("right bold") : QStringLiteral("right"))});
}

Row bookSectionRow(const QString &heading)
{
    return plainRow({cell(heading, QStringLiteral("bold"))}, QStringLiteral("section"));
}

// Empty for 0, else the amount with its side.
QString signedBalance(Money amount)
{
    // Zero has neither side, so it is dealt with first. A negative amount is negated before
    // printing: -1250 cents reads as 1250 cents with Кт, with no minus sign beside the side.
    if (amount == Money{0})
        return QString();
    return amount > Money{0} ? amount.toString() + QStringLiteral(" Дт") : (-amount).toString() + QStringLiteral(" Кт");
}


} // namespace

// Lays out the year in three sections: the result in both books, the corrections and the closing.
// The closed state is read once and then decides the chip, the reversal buttons and the closing
// row, so these agree within one table.
Table booksView(const Context &ctx)
{
    const int year = bookYearOf(ctx);
    const BookService book(ctx.db, ctx.user);
    const QString mainBasis = book.mainBasis();
    const QString secondBasis = book.secondBasis();
    Table table;
    table.title = QStringLiteral("Втора книга по %1").arg(secondBasis);
    // Returns before the year's state, result and corrections are asked for, leaving a table with
    // no rows whose text explains the second book and whose button switches it on.
    if (!book.kept()) {
        table.subtitle = QStringLiteral("не се води");
        table.emptyText = QStringLiteral("Фирмата води счетоводството си по %1. Ако трябва да отчита и по %2, включете "
                                         "втората книга: тя съдържа всички записи на основната и корекциите, които "
                                         "важат само за %2.")
                              .arg(mainBasis, secondBasis);
        table.buttons = {Button{QStringLiteral("Включи втора книга"), QStringLiteral("book:on"), true}};
        table.columns = {Column{QStringLiteral("Основание"), 0, 1}};
        return table;
    }
    const bool closed = book.yearClosed(year);
    table.subtitle = QStringLiteral("%1 г. · основната книга по %2 и корекциите").arg(year).arg(mainBasis);
    table.buttons = {Button{QStringLiteral("Ведомост"), QStringLiteral("go:fs.bkt:%1").arg(year), false},
                     Button{QStringLiteral("Баланс"), QStringLiteral("go:fs.bkb"), false},
                     Button{QStringLiteral("ОПР"), QStringLiteral("go:fs.bkp"), false},
                     Button{QStringLiteral("Корекция"), QStringLiteral("form:bookadj:new"), true}};
    if (closed)
        table.chips << Chip{QStringLiteral("%1 г. е приключена ✓").arg(year), false};
    table.columns = {Column{QStringLiteral("Основание"), 0, 1},  Column{QStringLiteral("Дата"), 100, 1},
                     Column{QStringLiteral("Дебит"), 80, 1},     Column{QStringLiteral("Кредит"), 80, 1},
                     Column{QStringLiteral("Сума"), 130, 0, true, true}, Column{QStringLiteral("Състояние"), 120, 1},
                     Column{QString(), 90, 1}};

    const BookResult result = book.result(ReportRange{QDate(year, 1, 1), QDate(year, 12, 31)});
    table.rows << bookSectionRow(QStringLiteral("Резултат за %1 г. (приходи минус разходи)").arg(year));
    table.rows << bookFigureRow(QStringLiteral("По основната книга (%1)").arg(mainBasis), result.main, false);
    table.rows << bookFigureRow(QStringLiteral("Корекции за %1").arg(secondBasis), result.adjustments, false);
    table.rows << bookFigureRow(QStringLiteral("По втората книга (%1)").arg(secondBasis), result.second(), true);

    table.rows << bookSectionRow(QStringLiteral("Корекции за %1 г.").arg(year));
    const QList<BookAdjustment> corrections = book.adjustments(year);
    if (corrections.isEmpty())
        table.rows << plainRow({cell(QStringLiteral("няма корекции: двете книги съвпадат"), QStringLiteral("muted"))});
    for (const BookAdjustment &a : corrections) {
        QString state;
        // The order decides when more than one test holds: a closing entry is named as such even
        // if it is linked to a reversal. A state left empty marks an ordinary correction.
        if (a.kind == QLatin1String("closing"))
            state = QStringLiteral("приключване");
        else if (a.reversedBy > 0)
            state = QStringLiteral("сторнирана");
        else if (a.reverses > 0)
            state = QStringLiteral("сторно");
        const bool plain = state.isEmpty();
        Row row = plainRow({cell(a.note, plain ? QString() : QStringLiteral("muted")),
                            cell(date(a.date), QStringLiteral("mono")), cell(a.debit, QStringLiteral("mono bold")),
                            cell(a.credit, QStringLiteral("mono bold")),
                            cell(a.amount.toString(), plain ? QStringLiteral("right") : QStringLiteral("right muted")),
                            cell(state, QStringLiteral("muted"))});
        // Closing entries, reversals and corrections already reversed get no action, so this
        // screen does not offer to reverse the same correction twice. In a closed year no
        // correction gets one.
        if (plain && !closed) {
            row.action = QStringLiteral("Сторно");
            row.key = QStringLiteral("book:reverse:%1").arg(a.id);
            row.confirmTitle = QStringLiteral("Сторно на корекция");
            // One arg call fills both markers in a single pass, so a %2 typed in the note stays as
            // text and is not replaced by the amount.
            row.confirmText = QStringLiteral("Корекцията „%1“ за %2 ще бъде върната с обратен запис на същата дата.")
                                  .arg(a.note, a.amount.toString());
            row.confirmOk = QStringLiteral("Сторнирай");
            row.confirmUndoes = true;
        }
        table.rows << row;
    }

    table.rows << bookSectionRow(QStringLiteral("Приключване"));
    // An empty obstacle can mean that the year is closed or that nothing stands in the way, which
    // is why the tests below look at closed as well.
    const QString obstacle = closed ? QString() : book.closingObstacle(year);
    QString text = QStringLiteral("Корекциите по приходите и разходите се отнасят в сметка 123");
    QString style;
    if (closed) {
        text = QStringLiteral("Корекциите по приходите и разходите са отнесени в сметка 123");
    } else if (!obstacle.isEmpty()) {
        text = obstacle;
        style = QStringLiteral("warn");
    }
    Row closing = plainRow({cell(text, style), cell(QString()), cell(QString()), cell(QString()), cell(QString()),
                            closed ? cell(QStringLiteral("приключена"), QStringLiteral("ok"))
                                   : cell(QStringLiteral("отворена"), QStringLiteral("muted"))});
    // A blocked year shows the obstacle as the row's text and gets no button.
    if (!closed && obstacle.isEmpty()) {
        closing.action = QStringLiteral("Приключи");
        closing.key = QStringLiteral("book:close:%1").arg(year);
        closing.confirmTitle = QStringLiteral("Приключване на %1 г. във втората книга").arg(year);
        closing.confirmText = QStringLiteral("След приключването в %1 г. не се въвеждат и не се сторнират корекции. "
                                             "Приключването не може да бъде върнато.")
                                  .arg(year);
        closing.confirmOk = QStringLiteral("Приключи");
    }
    table.rows << closing;
    return table;
}

Table bookTrialBalanceView(const Context &ctx)
{
    // A year in the key wins and gives its 31 December, then the end of the chosen range, then the
    // end of the period. That last step goes back one day from the next month: 01.02.2025 becomes
    // 01.03 and then 28.02, which relies on ctx.period being the first of its month.
    QDate at;
    if (!ctx.arg.isEmpty())
        at = QDate(bookYearOf(ctx), 12, 31);
    else if (ctx.to.isValid())
        at = ctx.to;
    else
        at = ctx.period.addMonths(1).addDays(-1);
    const BookService book(ctx.db, ctx.user);
    Table table;
    table.title = QStringLiteral("Оборотна ведомост на втората книга");
    table.subtitle = QStringLiteral("салда към %1 · от %2 към %3").arg(date(at), book.mainBasis(), book.secondBasis());
    table.emptyText = QStringLiteral("Няма салда към тази дата.");
    table.buttons = {Button{QStringLiteral("Втора книга"), QStringLiteral("go:fs.bk:%1").arg(at.year()), false},
                     Button{QStringLiteral("Баланс"), QStringLiteral("go:fs.bkb"), false},
                     Button{QStringLiteral("ОПР"), QStringLiteral("go:fs.bkp"), false}};
    table.columns = {Column{QStringLiteral("Сметка"), 80, 1},
                     Column{QStringLiteral("Наименование"), 0, 1},
                     Column{QStringLiteral("Основна книга"), 150, 0, true, true},
                     Column{QStringLiteral("Корекции Дт"), 120, 0, true, true},
                     Column{QStringLiteral("Корекции Кт"), 120, 0, true, true},
                     Column{QStringLiteral("Втора книга"), 150, 0, true, true}};
    // Comes after the title and columns are set, so the table keeps its frame but gets no totals
    // and no chip about the balance.
    if (!book.kept()) {
        table.emptyText = QStringLiteral("Втората книга не се води. Включва се от „Отчети › Още › Втора книга“.");
        return table;
    }
    Money main;
    Money debit;
    Money credit;
    Money second;
    for (const BookBalanceRow &r : book.trialBalance(ReportRange{QDate(at.year(), 1, 1), at})) {
        // One side is enough: an account corrected by 200 in debit and 200 in credit still stands
        // out, although the two cancel out.
        const bool corrected = r.adjustmentDebit != Money{0} || r.adjustmentCredit != Money{0};
        Row row = plainRow({cell(r.account, QStringLiteral("mono bold")),
                            cell(r.name, corrected ? QStringLiteral("bold") : QString()),
                            cell(signedBalance(r.mainBalance), QStringLiteral("right")),
                            cell(r.adjustmentDebit == Money{0} ? QString() : r.adjustmentDebit.toString(),
                                 QStringLiteral("right")),
                            cell(r.adjustmentCredit == Money{0} ? QString() : r.adjustmentCredit.toString(),
                                 QStringLiteral("right")),
                            cell(signedBalance(r.balance()), corrected ? QStringLiteral("right bold") : QStringLiteral("right"))});
        row.link = QStringLiteral("rep.gl:") + r.account;
        table.rows << row;
        // Balances are added with their sign, debit as plus and credit as minus, so the accounts
        // of a balanced book add up to zero.
        main += r.mainBalance;
        debit += r.adjustmentDebit;
        credit += r.adjustmentCredit;
        second += r.balance();
    }
    if (!table.rows.isEmpty()) {
        // signedBalance leaves a zero blank, which suits an account row, but in the totals zero is
        // the figure to expect and has to be visible.
        const auto orZero = [](Money m) { return m == Money{0} ? Money{0}.toString() : signedBalance(m); };
        table.rows << plainRow({cell(QString()), cell(QStringLiteral("Общо"), QStringLiteral("bold")),
                                cell(orZero(main), QStringLiteral("right bold")),
                                cell(debit.toString(), QStringLiteral("right bold")),
                                cell(credit.toString(), QStringLiteral("right bold")),
                                cell(orZero(second), QStringLiteral("right bold"))},
                               QStringLiteral("total"));
    }
    // The corrections must be equal on both sides and the signed balances of the second book must
    // cancel out, such as 1000 Дт against 1000 Кт. With no rows the sums are all 0, so an empty
    // table counts as balanced.
    if (debit == credit && second == Money{0})
        table.chips << Chip{QStringLiteral("Втората книга е в равновесие ✓"), false};
    else
        table.chips << Chip{QStringLiteral("Втората книга не е в равновесие"), true};
    // One chip names the first year in the list, however many there are.
    const QList<int> open = book.openYearsBefore(at.year());
    if (!open.isEmpty())
        table.chips << Chip{QStringLiteral("%1 г. не е приключена във втората книга").arg(open.first()), true};
    return table;
}

} // namespace tolmo::views
