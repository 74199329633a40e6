// Entry lines, VAT entries and totals from the item lines of invoices, notes
// and protocols.
#include "services/documents/DocumentService.h"

#include "data/Database.h"
#include "data/KeptStatements.h"
#include "services/documents/LineAmounts.h"
#include "services/documents/PostingRegistry.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariant>

namespace tolmo {

namespace {

// The four accounts of entries built from item lines are fixed codes here,
// whatever accounts the service was built with.
const QString receivable = QStringLiteral("411");
const QString payable = QStringLiteral("401");
const QString inputVat = QStringLiteral("4531");
const QString outputVat = QStringLiteral("4532");

QString sideOfKind(DocKind kind)
{
    if (kind == DocKind::sell)
        return QStringLiteral("sale");
    if (kind == DocKind::buy)
        return QStringLiteral("purchase");
    return QStringLiteral("both");
}

bool accountUsable(const Database &db, const QString &code)
{
    return keptScalar(db,
                      QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = ? AND kind <> 'group' "
                                     "AND active = 1)"),
                      {code})
        .toBool();
}

} // namespace

DealPartner dealPartnerOf(const Database &db, qint64 partnerId)
{
    DealPartner partner;
    if (partnerId < 1)
        return partner;
    QSqlQuery &q = keptStatement(db, QStringLiteral("SELECT COALESCE(country, 'BG'), COALESCE(vat_number, ''), "
                                                    "COALESCE(eik, '') FROM partners WHERE id = ?"))
                       .run({partnerId});
    if (q.next()) {
        partner.country = q.value(0).toString();
        partner.vatNumber = q.value(1).toString();
        partner.registration = q.value(2).toString();
    }
    q.finish();
    return partner;
}

bool cashMarkedBuyer(const DocumentVatRules &vat, const Database &db, const QDate &date, const DealPartner &partner)
{
    // The buyer's number is at hand; the regime is read only for one.
    return partner.country == QLatin1String("BG") && !partner.vatNumber.isEmpty() && vat.cashAccounting(db, date);
}

QString viesBuyerMissing()
{
    return QStringLiteral("ВОД, тристранна операция и услуга по чл. 21, ал. 2 ЗДДС се фактурират на получател с ИН по "
                          "ДДС от друга държава членка (ЗДДС, чл. 7, ал. 1), стоките до Северна Ирландия на номер с "
                          "XI (чл. 168а). Въведете номера в картона на контрагента или изберете облагаема доставка.");
}

bool chargesRateOfMemberState(const QString &dealCode)
{
    return dealCode == QLatin1String("OSS");
}

BuiltLines DocumentService::buildLines(const DocumentInput &input, DocKind kind, bool negate, bool memberStateRate) const
{
    BuiltLines result;
    QList<DocLine> lines = input.docLines;
    // The catalogue and the VAT deals belong to the areas above this one.
    const PostingRegistry &registry = PostingRegistry::instance();
    const DocumentVatRules &vat = registry.vat();

    const DealPartner partner = dealPartnerOf(database, input.partnerId);
    const bool cashMark = kind == DocKind::sell && cashMarkedBuyer(vat, database, input.date, partner);

    const bool foreign = !input.extras.currency.isEmpty() && input.extras.currency != QLatin1String("EUR");
    const bool convertPrices = foreign && input.extras.fxRate.value >= 1;
    const QString kindKey = docKindKey(kind);
    const QString side = sideOfKind(kind);
    const QString unregistered = vat.unregistered(database, input.date, kindKey);
    if (!unregistered.isEmpty() && kind == DocKind::vop) {
        result.error = unregistered;
        result.docLines = lines;
        return result;
    }

    QHash<QString, bool> noCredit;
    QHash<QString, Decimal> coefficients;
    // The lines of a document mostly share their accounts and deals: each
    // is read once a document.
    QHash<QString, bool> usable;
    QHash<QString, std::optional<LineDeal>> deals;
    bool userSource = !input.dealCode.isEmpty();

    for (qsizetype i = 0; i < lines.size(); ++i) {
        DocLine &line = lines[i];
        const auto fail = [&](const QString &message) {
            result.error = QStringLiteral("Ред %1: %2").arg(QString::number(i + 1), message);
            result.docLines = lines;
        };
        if (!line.dealCode.isEmpty())
            userSource = true;

        LineItem facts;
        if (line.itemId >= 1) {
            facts = registry.lineItem(database, line.itemId);
            if (!facts.found) {
                fail(QStringLiteral("няма такава стока или услуга."));
                return result;
            }
            if (line.description.trimmed().isEmpty())
                line.description = facts.name;
            if (line.unit.trimmed().isEmpty())
                line.unit = facts.unit;
            if (line.price.value == 0) {
                line.price = kind == DocKind::sell ? facts.salePrice : facts.purchasePrice;
                if (convertPrices)
                    line.price = Decimal{mulDivRound(line.price.value, input.extras.fxRate.value, Decimal::scale)};
            }
        }
        line.description = line.description.simplified();
        line.unit = line.unit.trimmed();

        if (line.accountCode.isEmpty()) {
            const QString chosen = input.posting.account;
            if (kind == DocKind::sell) {
                if (facts.found && !facts.incomeAccount.isEmpty())
                    line.accountCode = facts.incomeAccount;
                else if (facts.found)
                    line.accountCode = facts.goods ? QStringLiteral("702") : QStringLiteral("703");
                else
                    line.accountCode = chosen.isEmpty() ? QStringLiteral("702") : chosen;
            } else if (facts.found && facts.goods) {
                line.accountCode = facts.stockAccount;
            } else if (facts.found && !facts.expenseAccount.isEmpty()) {
                line.accountCode = facts.expenseAccount;
            } else {
                line.accountCode = chosen.isEmpty() ? QStringLiteral("602") : chosen;
            }
        }
        auto known = usable.constFind(line.accountCode);
        if (known == usable.constEnd())
            known = usable.insert(line.accountCode, accountUsable(database, line.accountCode));
        if (!*known) {
            fail(QStringLiteral("няма активна сметка %1.").arg(line.accountCode));
            return result;
        }

        if (!unregistered.isEmpty()) {
            // Without registration a sale charges no VAT, and the VAT of a
            // purchase is part of its cost. The document reports nothing, so
            // its lines keep only the deal of a supply without VAT (a purchase
            // without credit), which is what the cost of goods follows.
            if (kind == DocKind::sell && line.vatRate.value != 0) {
                fail(QStringLiteral("ДДС %1 %. ").arg(line.vatRate.toString()) + unregistered);
                return result;
            }
            line.dealCode = vat.defaultDeal(kindKey, 0, false, QStringLiteral("BG"));
            noCredit.insert(line.dealCode, true);
            continue;
        }
        if (line.dealCode.isEmpty()) {
            if (!input.dealCode.isEmpty()) {
                line.dealCode = input.dealCode;
            } else {
                // A line without a goods item that books to the income of
                // services sells a service.
                const bool service = facts.found ? !facts.goods : line.accountCode.startsWith(QLatin1String("703"));
                QString question;
                line.dealCode = vat.documentDeal(kindKey, line.vatRate.value, line.vatRate.value != 0, partner,
                                                 service, facts.found && facts.remoteService, &question);
                if (!question.isEmpty()) {
                    fail(question);
                    return result;
                }
                if (cashMark && (line.dealCode == QLatin1String("20") || line.dealCode == QLatin1String("09")))
                    line.dealCode += QStringLiteral("К");
            }
        }
        // A customer's advance (412) and its deduction from the final
        // invoice follow the VAT rule of an advance on that supply.
        if (kind == DocKind::sell && line.accountCode.startsWith(QLatin1String("412"))) {
            const QString advance = vat.advanceDeal(line.dealCode);
            if (!advance.isEmpty())
                line.dealCode = advance;
        }
        auto read = deals.constFind(line.dealCode);
        if (read == deals.constEnd())
            read = deals.insert(line.dealCode, vat.deal(database, line.dealCode));
        const std::optional<LineDeal> &deal = *read;
        if (!deal || !deal->active || deal->side != side) {
            fail(QStringLiteral("изберете вид сделка по ЗДДС за този документ."));
            return result;
        }
        if (kind == DocKind::sell && !deal->vies.isEmpty() && !vat.viesBuyer(partner, deal->vies)) {
            fail(viesBuyerMissing());
            return result;
        }
        if (kind == DocKind::sell && chargesRateOfMemberState(deal->code)) {
            // A note keeps the rate its invoice took; a sale takes the rate
            // of its member state of consumption.
            if (!memberStateRate) {
                const QString refusal = vat.memberStateRate(database, input.extras.ossCountry, line.vatRate);
                if (!refusal.isEmpty()) {
                    fail(refusal);
                    return result;
                }
            }
        } else if (kind != DocKind::buy && deal->side == QLatin1String("sale")) {
            line.vatRate = deal->rate.value_or(Decimal{});
        }
        noCredit.insert(deal->code, deal->noCredit);
        if (deal->partialCredit && !coefficients.contains(deal->code)) {
            const std::optional<Decimal> coefficient = vat.partialCreditCoefficient(database, input.date.year());
            if (!coefficient) {
                fail(QStringLiteral("за %1 г. няма коефициент за частичен данъчен кредит („ДДС › Още › Частичен "
                                    "данъчен кредит“).")
                         .arg(input.date.year()));
                return result;
            }
            coefficients.insert(deal->code, *coefficient);
        }
    }

    if (negate) {
        for (DocLine &line : lines)
            line.quantity = Decimal{-line.quantity.value};
    }
    LineTotals totals = computeLines(lines, foreign ? input.extras.fxRate : Decimal{});
    if (!totals.error.isEmpty()) {
        result.docLines = lines;
        result.error = totals.error;
        return result;
    }
    // A purchase in a currency whose invoice states its VAT in euro: the
    // credit is the tax the invoice states, not the converted one. Only a
    // single taxed group can take it whole.
    if (kind == DocKind::buy && foreign && input.extras.statedVat.cents > 0) {
        qsizetype taxed = -1;
        int groupsTaxed = 0;
        for (qsizetype g = 0; g < totals.groups.size(); ++g) {
            if (totals.groups[g].vat.cents != 0) {
                taxed = g;
                ++groupsTaxed;
            }
        }
        if (groupsTaxed == 1) {
            VatGroup &group = totals.groups[taxed];
            const Money difference = input.extras.statedVat - group.vat;
            group.vat = input.extras.statedVat;
            totals.vat += difference;
            for (qsizetype i = lines.size() - 1; i >= 0; --i) {
                if (lines[i].dealCode == group.dealCode && lines[i].vatRate == group.rate) {
                    lines[i].vat += difference;
                    break;
                }
            }
        }
    }
    result.docLines = lines;
    if (!negate) {
        bool anyValue = false;
        for (const DocLine &line : lines)
            anyValue = anyValue || line.base.cents != 0;
        if (!anyValue || totals.base.cents < 0) {
            result.error = QStringLiteral("Стойността на документа трябва да е по-голяма от нула.");
            return result;
        }
    }

    const auto deductibleOf = [&](const DocLine &line) {
        const auto it = coefficients.constFind(line.dealCode);
        const qint64 coefficient = it == coefficients.constEnd() ? 0 : it->value;
        return Money{mulDivRound(line.vat.cents, coefficient, Decimal::scale)};
    };
    const auto withoutCreditNote = QStringLiteral(" (с ДДС без право на данъчен кредит)");

    // One entry line per item line, in line order.
    for (const DocLine &line : lines) {
        EntryLine e;
        if (kind == DocKind::sell) {
            e = makeEntry(receivable, line.accountCode, line.base, line.description);
        } else if (kind == DocKind::buy && noCredit.value(line.dealCode)) {
            e = makeEntry(line.accountCode, payable, line.base + line.vat,
                      line.description + (line.vat.cents != 0 ? withoutCreditNote : QString()));
        } else if (kind == DocKind::buy && coefficients.contains(line.dealCode)) {
            const Money lost = line.vat - deductibleOf(line);
            e = makeEntry(line.accountCode, payable, line.base + lost,
                      line.description + (lost.cents != 0 ? withoutCreditNote : QString()));
        } else {
            e = makeEntry(line.accountCode, payable, line.base, line.description);
        }
        if (e.amount.cents == 0)
            continue;
        if (line.itemId >= 1) {
            e.itemId = line.itemId;
            e.quantity = line.quantity;
            e.unit = line.unit;
        }
        result.lines.append(e);
    }

    // Then one per VAT group, in the order of the groups.
    const QString period = input.date.toString(QStringLiteral("yyyy-MM"));
    for (const VatGroup &group : totals.groups) {
        const bool groupNoCredit = noCredit.value(group.dealCode);
        const bool groupPartial = coefficients.contains(group.dealCode);
        Money deductible;
        if (groupPartial) {
            for (const DocLine &line : lines) {
                if (line.dealCode == group.dealCode && line.vatRate == group.rate)
                    deductible += deductibleOf(line);
            }
        }

        if (!unregistered.isEmpty())
            continue; // nothing is charged, and the VAT of a purchase is already in its cost
        VatEntry vatEntry;
        vatEntry.dealCode = group.dealCode;
        vatEntry.base = group.base;
        vatEntry.vat = group.vat;
        vatEntry.rate = group.rate;
        vatEntry.period = period;
        vatEntry.userChosen = userSource;
        if (kind == DocKind::buy && groupPartial && !groupNoCredit && group.vat.cents != 0)
            vatEntry.deductible = deductible;
        result.vatEntries.append(vatEntry);

        if (group.vat.cents == 0)
            continue;
        const QString note = vatNote(group.rate);
        if (kind == DocKind::sell) {
            result.lines.append(makeEntry(receivable, outputVat, group.vat, note));
        } else if (kind == DocKind::buy) {
            if (groupNoCredit)
                continue;
            if (groupPartial) {
                if (deductible.cents != 0)
                    result.lines.append(makeEntry(inputVat, payable, deductible, note));
            } else {
                result.lines.append(makeEntry(inputVat, payable, group.vat, note));
            }
        } else if (!groupNoCredit) {
            result.lines.append(makeEntry(inputVat, outputVat, group.vat, QStringLiteral("Самоначислен ") + note));
        } else {
            // The self-charged tax without a credit is a cost of what was
            // bought: it goes where the goods or services of the group went.
            QString account;
            for (const DocLine &line : lines) {
                if (line.dealCode == group.dealCode && line.vatRate == group.rate)
                    account = line.accountCode;
            }
            result.lines.append(
                makeEntry(account, outputVat, group.vat,
                      QStringLiteral("Самоначислен ") + note + QStringLiteral(" без право на данъчен кредит")));
        }
    }

    result.base = totals.base;
    result.vat = totals.vat;
    result.rate = totals.groups.isEmpty() ? Decimal{} : totals.groups.first().rate;
    result.total = kind == DocKind::vop ? totals.base : totals.base + totals.vat;
    result.fxBase = totals.fxBase;
    result.fxVat = totals.fxVat;
    return result;
}

} // namespace tolmo
