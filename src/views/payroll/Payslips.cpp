/*
 * Renders the figures PayrollService has worked out for a month as HTML tables, one per payroll
 * line. Lines are filtered first, then joined with the company's details and with the employee's
 * record by id, and written out in payroll order. Only the taxable base is calculated here; the
 * other amounts are printed as the service gives them. Free text from the database passes through
 * payslipEscaped before it enters the markup.
 */
#include "views/payroll/Payslips.h"

#include "data/Database.h"
#include "services/payroll/PayrollService.h"

#include <QHash>
#include <QSqlQuery>

namespace tolmo::views {

namespace {

QString payslipEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// The label is escaped here, so callers pass plain text; the amount is Money's own text and goes
// in unchanged.
QString payslipAmountRow(const QString &label, Money amount, bool bold = false)
{
    return QStringLiteral("<tr%1><td>%2</td><td align=\"right\">%3</td></tr>")
        .arg(bold ? QStringLiteral(" style=\"font-weight:700\"") : QString(), payslipEscaped(label), amount.toString());
}

} // namespace

QString payslipsHtml(const Database &db, int year, int month, qint64 employeeId, int *count)
{
    // Zeroed before anything can return, so the early exit for a month without lines leaves 0 in
    // it.
    if (count)
        *count = 0;
    const PayrollService service(db, QString());
    const Payroll payroll = service.payroll(year, month);
    QList<PayrollLine> lines;
    for (const PayrollLine &l : payroll.lines) {
        if (employeeId <= 0 || l.employeeId == employeeId)
            lines.append(l);
    }
    if (lines.isEmpty())
        return QString();
    QString companyName;
    QString companyEik;
    QSqlQuery q = db.exec(QStringLiteral("SELECT name, COALESCE(eik, '') FROM company WHERE id = 1"));
    if (q.next()) {
        companyName = q.value(0).toString();
        companyEik = q.value(1).toString();
    }
    // Indexed by id once for the loop below. value() gives a default-built Employee for an id that
    // is not in the list, so such a line still gets its slip.
    QHash<qint64, Employee> staff;
    for (const Employee &e : service.employees())
        staff.insert(e.id, e);
    const QString label = PayrollService::monthLabel(year, month);

    QString pages;
    bool first = true;
    for (const PayrollLine &l : lines) {
        const Employee e = staff.value(l.employeeId);
        // The page break is set on every slip but the first, which would otherwise start with a
        // break of its own. The multi-argument arg() fills all places in one pass, so a company
        // name holding "%4" is printed as it is.
        pages += QStringLiteral("<table width=\"100%\" style=\"%1\"><tr><td><b style=\"color:#1d5c45\">%2</b><br/>"
                                "<span style=\"color:#5d6b64\">ЕИК %3</span></td><td align=\"right\"><b>Фиш за заплата</b>"
                                "<br/><span style=\"color:#5d6b64\">м. %4</span></td></tr></table><br/>")
                     .arg(first ? QString() : QStringLiteral("page-break-before:always"), payslipEscaped(companyName),
                          payslipEscaped(companyEik), label);
        first = false;
        pages += QStringLiteral("<p><b>%1</b><br/><span style=\"color:#5d6b64\">%2 · %3</span></p><br/>")
                     .arg(payslipEscaped(e.name), payslipEscaped(e.position), payslipEscaped(e.contract));
        pages += QStringLiteral("<table width=\"60%\" cellpadding=\"4\" style=\"border:1px solid #e3e9e5\">");
        pages += payslipAmountRow(QStringLiteral("Брутно възнаграждение"), l.gross);
        pages += payslipAmountRow(QStringLiteral("Осигурителен доход"), l.insurable);
        pages += payslipAmountRow(QStringLiteral("Лични осигурителни вноски (%1 %)").arg(payroll.employeeRate.toString()),
                                  l.employee);
        // A gross of 2000.00 with 275.60 of employee contributions shows a base of 1724.40.
        pages += payslipAmountRow(QStringLiteral("Данъчна основа"), l.gross - l.employee);
        pages += payslipAmountRow(QStringLiteral("Данък по чл. 42 ЗДДФЛ (%1 %)").arg(payroll.incomeTax.toString()), l.tax);
        if (l.deductions.cents != 0)
            pages += payslipAmountRow(QStringLiteral("Други удръжки"), l.deductions);
        pages += payslipAmountRow(QStringLiteral("За получаване"), l.net, true);
        pages += QStringLiteral("</table><br/>");
        pages += QStringLiteral("<p style=\"color:#5d6b64\">Осигуровки за сметка на работодателя: %1 EUR%2</p>")
                     .arg(l.employer.toString(),
                          e.iban.isEmpty() ? QString() : QStringLiteral(" · превод по сметка ") + payslipEscaped(e.iban));
    }
    if (count)
        *count = int(lines.size());
    return QStringLiteral("<html><body style=\"font-family:'Golos Text'; font-size:10pt; color:#18241f\">%1</body></html>")
        .arg(pages);
}

} // namespace tolmo::views
