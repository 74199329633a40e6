/*
 * Builds two kinds of letter to customers as HTML: confirmations of a balance and reminders of
 * overdue documents. Each public function first settles which partners get a letter and reports
 * their number through `count`, then joins a heading, a body and a signature for each and wraps
 * them all in one document. Confirmations start from the ledger's partner balances and add the
 * open items as detail, while reminders start from the open items themselves. Both use the same
 * item lookup, the same lateness test and the same table, so a document reads alike in either
 * letter.
 */
#include "views/sales/PartnerLetters.h"

#include "data/Database.h"
#include "data/ReferenceRepository.h"
#include "services/company/CompanyService.h"
#include "services/ledger/SettlementService.h"
#include "services/sales/ReceivablesService.h"
#include "services/reports/Reports.h"
#include "views/Table.h"

#include <QMap>

#include <algorithm>

namespace tolmo::views {

namespace {

QString escapedLetterText(const QString &text)
{
    // Names, addresses and document numbers go into markup, so <, >, & and quotes have to become
    // entities: "A & B" would otherwise reach the HTML as a broken entity.
    return text.toHtmlEscaped();
}

// What each customer owes as the ageing has it: a payment that names no
// invoice takes the oldest first, so a letter never asks for what was paid.
QMap<qint64, QList<OpenItem>> openReceivablesByPartner(const Database &db, const QDate &date)
{
    QMap<qint64, QList<OpenItem>> byPartner;
    for (const OpenItem &item : ReceivablesService(db, QString()).itemsAsOf(SettlementSide::Receivable, date))
        byPartner[item.partnerId].append(item);
    // A partner with nothing open has no entry at all, so callers read the map with value() or
    // walk its entries, in order of partner id.
    return byPartner;
}

// Late as the late interest counts it: a due date on a day off is payable
// on the next working day (ЗЗД, чл. 72).
int daysLate(const PaymentDays &days, const OpenItem &item, const QDate &date)
{
    return days.daysLate(item.dueDate, date);
}

// An item without a currency code counts as a euro item, the same as one marked EUR; the fx fields
// are read just for the rest.
bool inCurrency(const OpenItem &item)
{
    return !item.currency.isEmpty() && item.currency != QLatin1String("EUR");
}

// What is left of an item: in its own currency for one in a currency.
Money restInEuro(const OpenItem &item)
{
    return item.amount - item.paid;
}

// Has a meaning only for items that pass inCurrency. Results for different currencies must not be
// added together, which is why the callers keep a sum per currency code.
Money restInCurrency(const OpenItem &item)
{
    return item.fxAmount - item.fxPaid;
}

// The debt named as the customer's books and invoices carry it: each
// currency in its own, with the euro beside it.
QString debtText(const QList<OpenItem> &items, const Money &euro)
{
    // Debts are summed by currency code, and the map's sorted keys also fix the order in which
    // they are named.
    QMap<QString, Money> byCurrency;
    Money inEuro;
    for (const OpenItem &item : items) {
        if (inCurrency(item))
            byCurrency[item.currency] += restInCurrency(item);
        else
            inEuro += restInEuro(item);
    }
    // Without currency items the text is the balance handed in, not the sum of the items, so it
    // agrees with the ledger even where the items do not add up to it.
    if (byCurrency.isEmpty())
        return QStringLiteral("%1 EUR").arg(euro.toString());
    QStringList parts;
    for (auto it = byCurrency.cbegin(); it != byCurrency.cend(); ++it)
        parts << QStringLiteral("%1 %2").arg(it.value().toString(), it.key());
    if (inEuro.cents != 0)
        parts << QStringLiteral("%1 EUR").arg(inEuro.toString());
    // The last part is taken off so that it can be joined with "и" and the others with commas.
    // With 20 GBP, 100 USD and 50 EUR the text begins "20 GBP, 100 USD и 50 EUR"; a single part
    // stands alone.
    const QString last = parts.takeLast();
    const QString named = parts.isEmpty() ? last : parts.join(QStringLiteral(", ")) + QStringLiteral(" и ") + last;
    // One currency and no euro items make the bracket an equivalent ("равностойност"); two
    // currencies, or a currency beside euro items, make it a total ("общо"). The figure in the
    // bracket is the balance handed in.
    return QStringLiteral("%1 (%2 %3 EUR)")
        .arg(named, inEuro.cents != 0 || byCurrency.size() > 1 ? QStringLiteral("общо") : QStringLiteral("равностойност"),
             euro.toString());
}

// Opens each letter with the sender, the date, the addressee and the title. The VAT number and the
// city are left out when empty, so no bare label or blank line is printed.
QString letterHeading(const CompanyInfo &company, const QString &title, const Partner &partner, const QDate &date, bool first)
{
    // The page break belongs to every heading but the first, or the output would open with an
    // empty page. `views::date` is qualified because the parameter `date` hides the function.
    QString html = QStringLiteral("<table width=\"100%\" style=\"%1\"><tr><td><b style=\"font-size:12pt; color:#1d5c45\">%2</b>"
                                  "<br/><span style=\"color:#5d6b64\">ЕИК %3 · %4</span></td>"
                                  "<td align=\"right\" style=\"color:#5d6b64\">%5</td></tr></table>")
                       .arg(first ? QString() : QStringLiteral("page-break-before:always"), escapedLetterText(company.name),
                            escapedLetterText(company.eik), escapedLetterText(company.address), views::date(date));
    html += QStringLiteral("<br/><br/><p>До<br/><b>%1</b>").arg(escapedLetterText(partner.name));
    if (!partner.vatNumber.isEmpty())
        html += QStringLiteral("<br/>ИН по ДДС ") + escapedLetterText(partner.vatNumber);
    if (!partner.city.isEmpty())
        html += QStringLiteral("<br/>") + escapedLetterText(partner.city);
    html += QStringLiteral("</p><br/><p style=\"font-size:15pt; font-weight:700\">%1</p>").arg(escapedLetterText(title));
    return html;
}

// Rows are chosen before anything is written, because the choice decides whether the currency
// column exists. With `overdueOnly` an item stays when it is at least one day late.
QString openItemsTable(const QList<OpenItem> &items, const QDate &date, bool overdueOnly, const PaymentDays &days)
{
    QList<OpenItem> shown;
    for (const OpenItem &item : items) {
        if (!overdueOnly || daysLate(days, item, date) > 0)
            shown << item;
    }
    // A debt in a currency is named in it, the euro beside it.
    const bool currencies = std::any_of(shown.cbegin(), shown.cend(), inCurrency);
    // The currency column is switched by `currencies` in the header, in each row and in the
    // footer. The three have to change together, or the euro amounts slide under the wrong
    // heading.
    QString html = QStringLiteral(
        "<table width=\"100%\" cellpadding=\"5\" cellspacing=\"0\" style=\"border:1px solid #e3e9e5\">"
        "<tr style=\"background:#f4f7f5; color:#5d6b64; font-size:8pt\"><td>ДОКУМЕНТ</td><td>ДАТА</td><td>ПАДЕЖ</td>"
        "<td align=\"right\">ДНИ ПРОСРОЧИЕ</td>%1<td align=\"right\">ОСТАТЪК, EUR</td></tr>")
                       .arg(currencies ? QStringLiteral("<td align=\"right\">ОСТАТЪК ВЪВ ВАЛУТА</td>") : QString());
    Money total;
    QMap<QString, Money> totalByCurrency;
    for (const OpenItem &item : std::as_const(shown)) {
        // An opening balance that no opening item details is named as such.
        const QString document = item.key.startsWith(QLatin1String("opening:")) ? item.number
                                 : item.typeCode.isEmpty() ? QStringLiteral("Фактура ") + item.number
                                                           : QStringLiteral("%1 %2").arg(item.typeCode, item.number);
        // The euro remainder enters the total for currency items too, so the last column adds up
        // over the whole table; the currency sums are kept apart beside it.
        const Money rest = restInEuro(item);
        total += rest;
        QString foreign;
        if (currencies && inCurrency(item)) {
            totalByCurrency[item.currency] += restInCurrency(item);
            foreign = QStringLiteral("%1 %2").arg(restInCurrency(item).toString(), escapedLetterText(item.currency));
        }
        // Days are printed for late items only; one that is not yet due gets an empty cell instead
        // of a zero or a negative number.
        const int late = daysLate(days, item, date);
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td align=\"right\">%4</td>%5<td align=\"right\">%6"
                               "</td></tr>")
                    .arg(escapedLetterText(document), views::date(item.date), views::date(item.dueDate),
                         late > 0 ? QString::number(late) : QString(),
                         currencies ? QStringLiteral("<td align=\"right\">%1</td>").arg(foreign) : QString(),
                         rest.toString());
    }
    QStringList foreignTotals;
    for (auto it = totalByCurrency.cbegin(); it != totalByCurrency.cend(); ++it)
        foreignTotals << QStringLiteral("%1 %2").arg(it.value().toString(), escapedLetterText(it.key()));
    // The label spans the four columns before the amounts: document, date, due date and days late.
    // Sums in several currencies stand under one another in a single cell.
    html += QStringLiteral("<tr style=\"font-weight:700\"><td colspan=\"4\">Общо</td>%1<td align=\"right\">%2</td></tr>"
                           "</table>")
                .arg(currencies ? QStringLiteral("<td align=\"right\">%1</td>").arg(foreignTotals.join(QStringLiteral("<br/>")))
                                : QString(),
                     total.toString());
    return html;
}

QString signature(const CompanyInfo &company)
{
    return QStringLiteral("<p style=\"color:#5d6b64\">С уважение,<br/>%1<br/>%2</p>")
        .arg(escapedLetterText(company.representative), escapedLetterText(company.name));
}

// Takes the letters already joined, so that they share one body and its font; wrapping them one by
// one would nest whole documents.
QString wrap(const QString &letters)
{
    return QStringLiteral("<html><body style=\"font-family:'Golos Text'; font-size:10pt; color:#18241f\">") + letters
           + QStringLiteral("</body></html>");
}

} // namespace

// Runs in two passes: the first picks partners and sums, the second writes. A positive sum is
// worded as the customer's debt to the company, a negative one as the company's debt to the
// customer.
QString balanceConfirmationsHtml(const Database &db, const QDate &date, int *count)
{
    const Reports reports(db, false);
    // What the customer owes: an allowance for an impaired receivable is the
    // company's own estimate, and the customer's books know nothing of it.
    const QStringList allowances = ReceivablesService(db, QString()).allowanceAccounts();
    // Partner accounts also include the payable side, so they are filtered by side first and then
    // cleared of the allowance accounts.
    QStringList receivable;
    for (const QString &code : reports.partnerAccounts()) {
        if (SettlementService::sideOfAccount(code) == SettlementSide::Receivable && !allowances.contains(code))
            receivable << code;
    }
    const ReferenceRepository reference(db);
    QList<std::pair<Partner, Money>> letters;
    for (const PartnerBalance &b : reports.partnerBalances(ReportRange{ReportRange::month(date).from, date})) {
        Money sum;
        for (const QString &code : receivable)
            sum += b.balances.value(code);
        // The test is on the sum over all receivable accounts: 500 on one and -500 on another
        // cancel out and give no letter. Rows without a real partner id are dropped as well.
        if (b.partnerId < 1 || sum.cents == 0)
            continue;
        if (const std::optional<Partner> p = reference.partner(b.partnerId))
            letters.append({*p, sum});
    }
    // Set before the early return, so the caller also learns of a zero; a null pointer is
    // accepted.
    if (count)
        *count = int(letters.size());
    if (letters.isEmpty())
        return QString();
    const QMap<qint64, QList<OpenItem>> open = openReceivablesByPartner(db, date);
    const PaymentDays days = ReceivablesService(db, QString()).paymentDays(date);
    const CompanyInfo company = CompanyService(db).info();
    QString html;
    for (qsizetype i = 0; i < letters.size(); ++i) {
        const auto &[partner, sum] = letters.at(i);
        // A partner can have a balance and no open items. The list is then empty, the debt is
        // given in euro alone and the table is left out below.
        const QList<OpenItem> items = open.value(partner.id);
        // The direction is told in words, so the amount loses its sign: -12500 cents is written as
        // 12500 owed by the company.
        const Money euro{std::llabs(sum.cents)};
        // The amount is escaped here once, since the same text goes into the opening sentence and
        // into the reply box.
        const QString amount = sum.cents > 0 ? escapedLetterText(debtText(items, euro))
                                             : QStringLiteral("%1 EUR").arg(euro.toString());
        html += letterHeading(company, QStringLiteral("Потвърждение на салдо"), partner, date, i == 0);
        html += QStringLiteral("<p>Уважаеми партньори,</p><p>Съгласно нашите счетоводни данни към %1 %2 <b>%3</b>. "
                               "Молим да потвърдите салдото или да посочите разликите в срок до 14 дни от получаването "
                               "на писмото.</p><br/>")
                    .arg(views::date(date), sum.cents > 0 ? QStringLiteral("Вие ни дължите") : QStringLiteral("ние Ви дължим"),
                         amount);
        if (!items.isEmpty())
            html += QStringLiteral("<p style=\"font-size:8pt; color:#66736c; font-weight:600\">НЕПЛАТЕНИ ДОКУМЕНТИ</p>")
                    + openItemsTable(items, date, false, days) + QStringLiteral("<br/>");
        html += QStringLiteral("<br/><table width=\"100%\" cellpadding=\"6\" style=\"border:1px solid #cfd8d3\"><tr><td>"
                               "<b>Отговор на %1</b><br/><br/>☐ Потвърждаваме салдото от %2<br/>"
                               "☐ Не потвърждаваме; според нашите данни салдото е ________________<br/><br/>"
                               "Дата: ____________ &nbsp;&nbsp;&nbsp; Подпис и печат: ______________________</td></tr></table>")
                    .arg(escapedLetterText(partner.name), amount);
        html += QStringLiteral("<br/>") + signature(company);
    }
    return wrap(html);
}

// The open items decide who gets a letter: one late item is enough. The partner's whole list is
// carried along, and openItemsTable then drops what is not late by the same test, so the table of
// a chosen partner has at least one row.
QString paymentRemindersHtml(const Database &db, const QDate &date, int *count)
{
    const QMap<qint64, QList<OpenItem>> open = openReceivablesByPartner(db, date);
    const PaymentDays days = ReceivablesService(db, QString()).paymentDays(date);
    const ReferenceRepository reference(db);
    QList<std::pair<Partner, QList<OpenItem>>> letters;
    for (auto it = open.cbegin(); it != open.cend(); ++it) {
        if (!std::any_of(it->cbegin(), it->cend(), [&](const OpenItem &i) { return daysLate(days, i, date) > 0; }))
            continue;
        if (const std::optional<Partner> p = reference.partner(it.key()))
            letters.append({*p, *it});
    }
    // The map yields partners by id, while the letters go out by name in the order of the locale.
    // The stable sort keeps partners of the same name in id order.
    std::stable_sort(letters.begin(), letters.end(), [](const auto &a, const auto &b) {
        return QString::localeAwareCompare(a.first.name, b.first.name) < 0;
    });
    if (count)
        *count = int(letters.size());
    if (letters.isEmpty())
        return QString();
    const CompanyInfo company = CompanyService(db).info();
    // The inner COALESCE covers a company row without an IBAN and the outer one a missing row, so
    // the query yields text in both cases.
    const QString iban = db.scalar(QStringLiteral("SELECT COALESCE((SELECT COALESCE(iban, '') FROM company WHERE id = 1), '')"))
                             .toString();
    QString html;
    for (qsizetype i = 0; i < letters.size(); ++i) {
        const auto &[partner, items] = letters.at(i);
        html += letterHeading(company, QStringLiteral("Напомняне за плащане"), partner, date, i == 0);
        // The words about the bank account are inserted as a whole or not at all, so the sentence
        // still reads properly without an IBAN.
        html += QStringLiteral("<p>Уважаеми партньори,</p><p>Към %1 по нашите данни следните документи не са платени след "
                               "падежа им. Молим да ги платите%2 или да ни уведомите, ако плащането вече е извършено.</p><br/>")
                    .arg(views::date(date), iban.isEmpty() ? QString() : QStringLiteral(" по сметка <b>%1</b>").arg(escapedLetterText(iban)));
        html += openItemsTable(items, date, true, days);
        html += QStringLiteral("<br/><br/>") + signature(company);
    }
    return wrap(html);
}

} // namespace tolmo::views
