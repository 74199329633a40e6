#include "views/payroll/IncomeCertificates.h"

#include "data/Database.h"
#include "services/common/LegalParams.h"
#include "services/payroll/DeclarationMonth.h"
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

struct CertificateCompany {
    QString name;
    QString eik;
    QString address;
    QString representative;
};

CertificateCompany certificateCompany(const Database &db)
{
    CertificateCompany c;
    QSqlQuery q = db.exec(QStringLiteral("SELECT name, COALESCE(eik, ''), COALESCE(address, ''), COALESCE(representative, '') "
                                         "FROM company WHERE id = 1"));
    if (q.next())
        c = CertificateCompany{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()};
    return c;
}

QString certificateHeading(const CertificateCompany &company, const QDate &issueDate, bool first)
{
    return QStringLiteral("<table width=\"100%\" style=\"%1\"><tr><td><b style=\"font-size:12pt; color:#1d5c45\">%2</b><br/>"
                          "<span style=\"color:#5d6b64\">ЕИК %3 · %4</span></td>"
                          "<td align=\"right\" style=\"color:#5d6b64\">%5</td></tr></table><br/><br/>")
        .arg(first ? QString() : QStringLiteral("page-break-before:always"), certificateEscaped(company.name),
             certificateEscaped(company.eik), certificateEscaped(company.address), issueDate.toString(QStringLiteral("dd.MM.yyyy")));
}

QString certificateHtmlPage(const QString &pages)
{
    return QStringLiteral("<html><body style=\"font-family:'Golos Text'; font-size:10pt; color:#18241f\">%1</body></html>")
        .arg(pages);
}

} // namespace

QString civilPaymentAccountsHtml(const Database &db, int year, int month, const QDate &issueDate, int *count)
{
    if (count)
        *count = 0;
    const DeclaredMonth payroll = DeclaredMonth::read(db, year, month);
    if (!payroll.posted)
        return QString();
    QList<DeclaredLine> civil;
    for (const DeclaredLine &line : payroll.lines) {
        if (line.profile == QLatin1String("CIV"))
            civil.append(line);
    }
    if (civil.isEmpty())
        return QString();
    const CertificateCompany company = certificateCompany(db);
    QHash<qint64, Employee> staff;
    for (const Employee &e : PayrollService(db, QString()).employees())
        staff.insert(e.id, e);
    // The statutory expenses of the month (ЗДДФЛ, art. 29, para. 1, item
    // 3), the same percent the payroll took them at.
    const QDate monthEnd = QDate(year, month, 1).addMonths(1).addDays(-1);
    const std::optional<QString> expensesText = legal::value(db, QStringLiteral("payroll.civil_expenses"), monthEnd);
    const Decimal expensesRate = expensesText ? Decimal::parse(*expensesText).value_or(Decimal{}) : Decimal{};
    const QString period = QStringLiteral("%1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year);

    QString pages;
    bool first = true;
    for (const DeclaredLine &line : civil) {
        const Employee e = staff.value(line.employeeId);
        const Money expenses{mulDivRound(line.gross.cents, expensesRate.value, 100 * Decimal::scale)};
        pages += certificateHeading(company, issueDate, first);
        first = false;
        pages += QStringLiteral("<p style=\"font-size:15pt; font-weight:700\">Сметка за изплатени суми</p>"
                                "<p style=\"color:#5d6b64\">по чл. 45, ал. 4 от Закона за данъците върху доходите на "
                                "физическите лица, за доход по чл. 29 ЗДДФЛ, изплатен за %1</p><br/>")
                     .arg(period);
        QString payer = QStringLiteral("<b>%1</b>").arg(certificateEscaped(company.name));
        if (!company.eik.trimmed().isEmpty())
            payer += QStringLiteral(", ЕИК ") + certificateEscaped(company.eik.trimmed());
        if (!company.address.trimmed().isEmpty())
            payer += QStringLiteral(", ") + certificateEscaped(company.address.trimmed());
        pages += QStringLiteral("<p>Платец: %1.<br/>Получател: <b>%2</b>, ЕГН/ЛНЧ %3%4.<br/>Основание: %5.</p><br/>")
                     .arg(payer, certificateEscaped(e.name), certificateEscaped(e.egn),
                          e.address.trimmed().isEmpty() ? QString() : QStringLiteral(", ") + certificateEscaped(e.address),
                          certificateEscaped(e.contractNo.trimmed().isEmpty()
                                                 ? e.contract
                                                 : QStringLiteral("%1 № %2").arg(e.contract, e.contractNo)));
        pages += QStringLiteral("<table width=\"80%\" cellpadding=\"4\" style=\"border:1px solid #e3e9e5\">");
        pages += certificateAmountRow(QStringLiteral("Брутен размер на дохода"), line.gross);
        pages += certificateAmountRow(QStringLiteral("Нормативно признати разходи (%1 %)").arg(expensesRate.toString()), expenses);
        pages += certificateAmountRow(QStringLiteral("Облагаем доход"), line.gross - expenses);
        pages += certificateAmountRow(QStringLiteral("Задължителни осигурителни вноски за сметка на лицето"), line.employee);
        pages += certificateAmountRow(QStringLiteral("Удържан авансов данък по чл. 43 ЗДДФЛ"), line.tax);
        pages += certificateAmountRow(QStringLiteral("Сума за получаване"), line.gross - line.employee - line.tax, true);
        pages += QStringLiteral("</table><br/><br/>");
        pages += QStringLiteral("<p style=\"color:#5d6b64\">Получил сумата: ........................ &nbsp;&nbsp;&nbsp; "
                                "Съставил: ........................ &nbsp;&nbsp;&nbsp; Ръководител: %1</p><br/>")
                     .arg(certificateEscaped(company.representative));
        pages += QStringLiteral("<p style=\"color:#5d6b64; font-size:8pt\">Сметката съдържа данните по чл. 45, ал. 4 ЗДДФЛ от "
                                "ведомостта на предприятието; не е по утвърдения образец на министъра на финансите.</p>");
    }
    if (count)
        *count = int(civil.size());
    return certificateHtmlPage(pages);
}

QString incomeCertificatesHtml(const Database &db, int year, const QDate &issueDate, qint64 employeeId, int *count)
{
    if (count)
        *count = 0;
    // A certificate issued before the year ends states what was paid and
    // withheld to its date (ЗДДФЛ, art. 45, para. 1), and no year's tax yet.
    const bool yearEnded = !issueDate.isValid() || issueDate > QDate(year, 12, 31);
    QList<AnnualTaxRow> rows;
    for (AnnualTaxRow &r : DeclarationService(db, QString()).annualTax(year, yearEnded ? QDate() : issueDate)) {
        // The certificate is the person's: any of her records finds it.
        if (employeeId > 0 && !r.records.contains(employeeId))
            continue;
        if (!yearEnded)
            r.mainEmployer = false;
        rows.append(r);
    }
    if (rows.isEmpty())
        return QString();
    const CertificateCompany company = certificateCompany(db);
    QHash<qint64, Employee> staff;
    for (const Employee &e : PayrollService(db, QString()).employees())
        staff.insert(e.id, e);

    QString pages;
    bool first = true;
    for (const AnnualTaxRow &r : rows) {
        const Employee e = staff.value(r.employeeId);
        pages += certificateHeading(company, issueDate, first);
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
            // The certificates of the year's other employers that the
            // equalisation took in (ЗДДФЛ, art. 49, para. 4 and 5): their
            // figures and the year's totals, from which the base follows.
            const bool others = r.otherIncome.cents != 0 || r.otherInsurance.cents != 0 || r.otherWithheld.cents != 0;
            if (others) {
                pages += certificateAmountRow(QStringLiteral("Облагаем доход по служебни бележки от други работодатели"),
                                              r.otherIncome);
                pages += certificateAmountRow(QStringLiteral("Осигурителни вноски по служебните бележки от други работодатели"),
                                              r.otherInsurance);
                pages += certificateAmountRow(QStringLiteral("Данък, удържан от другите работодатели"), r.otherWithheld);
                pages += certificateAmountRow(QStringLiteral("Облагаем доход за годината общо"), r.yearIncome());
                pages += certificateAmountRow(QStringLiteral("Задължителни осигурителни вноски за годината общо"),
                                              r.yearInsurance());
                pages += certificateAmountRow(QStringLiteral("Удържан данък за годината общо"), r.yearWithheld());
            }
            pages += certificateAmountRow(QStringLiteral("Годишна данъчна основа по чл. 25, ал. 1 ЗДДФЛ"),
                                          r.yearIncome() - r.yearInsurance());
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
        pages += !yearEnded
            ? QStringLiteral("<p>Бележката е издадена преди края на %1 г. и съдържа изплатеното и удържаното до %2; "
                             "годишният размер на данъка се определя след края на годината.</p>")
                  .arg(year)
                  .arg(issueDate.toString(QStringLiteral("dd.MM.yyyy")))
            : r.mainEmployer
            ? QStringLiteral("<p>Към 31 декември %1 г. работодателят е работодател по основното трудово правоотношение на "
                             "лицето.</p>")
                  .arg(year)
            : QStringLiteral("<p>Към 31 декември %1 г. работодателят не е работодател по основното трудово правоотношение на "
                             "лицето и не е определял годишния размер на данъка.</p>")
                  .arg(year);
        pages += QStringLiteral("<br/><br/><p style=\"color:#5d6b64\">Съставил: ........................ &nbsp;&nbsp;&nbsp; "
                                "Ръководител: %1</p><br/>")
                     .arg(certificateEscaped(company.representative));
        pages += QStringLiteral("<p style=\"color:#5d6b64; font-size:8pt\">Бележката съдържа данните по чл. 45, ал. 1 ЗДДФЛ от "
                                "ведомостите на предприятието; не е по утвърдения образец на министъра на финансите.</p>");
    }
    if (count)
        *count = int(rows.size());
    return certificateHtmlPage(pages);
}

} // namespace tolmo::views
