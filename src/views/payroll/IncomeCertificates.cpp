#include "views/payroll/IncomeCertificates.h"

#include "data/Database.h"
#include "services/payroll/DeclarationService.h"
#include "services/payroll/PayrollService.h"

#include <QHash>
#include <QSqlQuery>

namespace tolmo::views {

namespace {

QString certificateEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

QString certificateAmountRow(const QString &label, Money amount, bool bold = false)
{
    return QStringLiteral("<tr%1><td>%2</td><td align=\"right\">%3</td></tr>")
        .arg(bold ? QStringLiteral(" style=\"font-weight:700\"") : QString(), certificateEscaped(label), amount.toString());
}

} // namespace

QString incomeCertificatesHtml(const Database &db, int year, const QDate &issueDate, qint64 employeeId, int *count)
{
    if (count)
        *count = 0;
    QList<AnnualTaxRow> rows;
    for (const AnnualTaxRow &r : DeclarationService(db, QString()).annualTax(year)) {
        if (employeeId <= 0 || r.employeeId == employeeId)
            rows.append(r);
    }
    if (rows.isEmpty())
        return QString();
    QString companyName;
    QString companyEik;
    QString companyAddress;
    QString representative;
    QSqlQuery q = db.exec(QStringLiteral("SELECT name, COALESCE(eik, ''), COALESCE(address, ''), COALESCE(representative, '') "
                                         "FROM company WHERE id = 1"));
    if (q.next()) {
        companyName = q.value(0).toString();
        companyEik = q.value(1).toString();
        companyAddress = q.value(2).toString();
        representative = q.value(3).toString();
    }
    QHash<qint64, Employee> staff;
    for (const Employee &e : PayrollService(db, QString()).employees())
        staff.insert(e.id, e);

    QString pages;
    bool first = true;
    for (const AnnualTaxRow &r : rows) {
        const Employee e = staff.value(r.employeeId);
        pages += QStringLiteral("<table width=\"100%\" style=\"%1\"><tr><td><b style=\"font-size:12pt; color:#1d5c45\">%2</b><br/>"
                                "<span style=\"color:#5d6b64\">ЕИК %3 · %4</span></td>"
                                "<td align=\"right\" style=\"color:#5d6b64\">%5</td></tr></table><br/><br/>")
                     .arg(first ? QString() : QStringLiteral("page-break-before:always"), certificateEscaped(companyName),
                          certificateEscaped(companyEik), certificateEscaped(companyAddress),
                          issueDate.toString(QStringLiteral("dd.MM.yyyy")));
        first = false;
        pages += QStringLiteral("<p style=\"font-size:15pt; font-weight:700\">Служебна бележка</p>"
                                "<p style=\"color:#5d6b64\">по чл. 45, ал. 1 от Закона за данъците върху доходите на "
                                "физическите лица, за %1 г.</p><br/>")
                     .arg(year);
        pages += QStringLiteral("<p>Издава се на <b>%1</b>, ЕГН/ЛНЧ %2, %3, за изплатения през %4 г. облагаем доход по "
                                "трудово правоотношение и за удържаните данък и задължителни осигурителни вноски.</p><br/>")
                     .arg(certificateEscaped(e.name), certificateEscaped(e.egn), certificateEscaped(e.position))
                     .arg(year);
        pages += QStringLiteral("<table width=\"80%\" cellpadding=\"4\" style=\"border:1px solid #e3e9e5\">");
        pages += certificateAmountRow(QStringLiteral("Облагаем доход, изплатен през годината"), r.income);
        pages += certificateAmountRow(QStringLiteral("Удържани задължителни осигурителни вноски"), r.insurance);
        pages += certificateAmountRow(QStringLiteral("Удържан авансов данък по чл. 42 ЗДДФЛ"), r.withheld);
        if (r.mainEmployer) {
            pages += certificateAmountRow(QStringLiteral("Годишна данъчна основа по чл. 25, ал. 1 ЗДДФЛ"), r.income - r.insurance);
            if (r.disabilityRelief.cents > 0)
                pages += certificateAmountRow(QStringLiteral("Облекчение за намалена работоспособност (чл. 18)"), r.disabilityRelief);
            for (const QString &kind : DeclarationService::reliefKinds()) {
                const Money amount = r.reliefs.value(kind);
                if (amount.cents >= 1)
                    pages += certificateAmountRow(DeclarationService::reliefTitle(kind), amount);
            }
            pages += certificateAmountRow(QStringLiteral("Годишна данъчна основа след облекченията"), r.taxBase);
            pages += certificateAmountRow(QStringLiteral("Годишен данък по чл. 49 ЗДДФЛ"), r.tax, true);
            if (r.settledOn.isValid() && r.diff.cents != 0) {
                const QString on = r.settledOn.toString(QStringLiteral("dd.MM.yyyy"));
                pages += r.diff.cents > 0
                    ? certificateAmountRow(QStringLiteral("Удържан при годишното изравняване на %1").arg(on), r.diff)
                    : certificateAmountRow(QStringLiteral("Възстановен при годишното изравняване на %1").arg(on), -r.diff);
            }
        }
        pages += QStringLiteral("</table><br/>");
        pages += r.mainEmployer
            ? QStringLiteral("<p>Към 31 декември %1 г. работодателят е работодател по основното трудово правоотношение на "
                             "лицето.</p>")
                  .arg(year)
            : QStringLiteral("<p>Към 31 декември %1 г. работодателят не е работодател по основното трудово правоотношение на "
                             "лицето и не е определял годишния размер на данъка.</p>")
                  .arg(year);
        pages += QStringLiteral("<br/><br/><p style=\"color:#5d6b64\">Съставил: ........................ &nbsp;&nbsp;&nbsp; "
                                "Ръководител: %1</p><br/>")
                     .arg(certificateEscaped(representative));
        pages += QStringLiteral("<p style=\"color:#5d6b64; font-size:8pt\">Бележката съдържа данните по чл. 45, ал. 1 ЗДДФЛ от "
                                "ведомостите на предприятието; не е по утвърдения образец на министъра на финансите.</p>");
    }
    if (count)
        *count = int(rows.size());
    return QStringLiteral("<html><body style=\"font-family:'Golos Text'; font-size:10pt; color:#18241f\">%1</body></html>")
        .arg(pages);
}

} // namespace tolmo::views
