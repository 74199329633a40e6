// The cash flow statement, by the direct method from the account map and by
// the indirect method from the result and the changes of the balance sheet.
#include "services/statements/StatementForms.h"

#include "data/Database.h"
#include "services/statements/StatementEngine.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace tolmo {

using namespace statements;

namespace {

struct RangeFlows {
    QHash<QString, Money> receipts;
    QHash<QString, Money> payments;
    Money start;
    Money end;
    QStringList unmapped;
};

bool isCashAccount(const QString &account, const QStringList &cashPrefixes)
{
    for (const QString &prefix : cashPrefixes) {
        if (!prefix.isEmpty() && account.startsWith(prefix))
            return true;
    }
    return false;
}

RangeFlows flowsOfRange(const Database &db, const ReportRange &range, const QStringList &cashPrefixes,
                        const QList<MapRow> &flowRows, LedgerMemo &memo)
{
    RangeFlows f;
    // Only lines with cash on one side are grouped: the rest of the ledger
    // is read once from the covering index and never sorted.
    QStringList sides;
    QVariantList values{isoDate(range.from), isoDate(range.to)};
    for (const char *column : {"e.debit_code", "e.credit_code"}) {
        for (const QString &prefix : cashPrefixes) {
            if (prefix.isEmpty())
                continue;
            sides << QStringLiteral("substr(%1, 1, %2) = ?").arg(QLatin1String(column)).arg(prefix.size());
            values << prefix;
        }
    }
    QSqlQuery q;
    if (!sides.isEmpty())
        q = db.exec(QStringLiteral("SELECT e.debit_code, e.credit_code, SUM(e.amount_cents)"
                                   " FROM documents d INDEXED BY documents_cover"
                                   " CROSS JOIN entries e INDEXED BY entries_cover ON e.document_id = d.id"
                                   " WHERE d.status = 'posted' AND d.doc_date BETWEEN ? AND ? AND (%1)"
                                   " GROUP BY e.debit_code, e.credit_code")
                        .arg(sides.join(QStringLiteral(" OR "))),
                    values);
    while (q.isActive() && q.next()) {
        const QString debit = q.value(0).toString();
        const QString credit = q.value(1).toString();
        const Money sum{q.value(2).toLongLong()};
        const bool cashIn = isCashAccount(debit, cashPrefixes);
        const bool cashOut = isCashAccount(credit, cashPrefixes);
        if (cashIn == cashOut)
            continue;
        const QString other = cashIn ? credit : debit;
        const QList<MapRow> matched = matchRows(flowRows, other);
        if (matched.isEmpty())
            continue;
        const MapRow &row = matched.first();
        (cashIn ? f.receipts : f.payments)[row.lineCode] += sum;
        if (row.prefix.isEmpty() && !f.unmapped.contains(other))
            f.unmapped.append(other);
    }
    const QHash<QString, Amounts> &amounts = memo.accountAmounts(db, range, false);
    for (auto it = amounts.cbegin(); it != amounts.cend(); ++it) {
        if (!isCashAccount(it.key(), cashPrefixes))
            continue;
        f.start += it->opening;
        f.end += it->opening + it->debit - it->credit;
    }
    std::sort(f.unmapped.begin(), f.unmapped.end());
    return f;
}

} // namespace

CashFlow StatementForms::cashFlow(const ReportRange &range) const
{
    const SharedReads call(*this);
    CashFlow cf;
    cf.range = range;
    cf.previousRange = previousOf(range, false);
    const Def def = loadDef(db, QStringLiteral("CF"), ifrs());
    QStringList cashPrefixes;
    QList<MapRow> flowRows;
    for (const MapRow &row : loadMap(db, QStringLiteral("CF"))) {
        if (row.measure == QLatin1String("cash"))
            cashPrefixes.append(row.prefix);
        else
            flowRows.append(row);
    }
    const RangeFlows now = flowsOfRange(db, range, cashPrefixes, flowRows, call.memo());
    const RangeFlows before = flowsOfRange(db, cf.previousRange, cashPrefixes, flowRows, call.memo());
    const QHash<QString, Money> receipts = finish(def, now.receipts);
    const QHash<QString, Money> payments = finish(def, now.payments);
    const QHash<QString, Money> previousReceipts = finish(def, before.receipts);
    const QHash<QString, Money> previousPayments = finish(def, before.payments);
    for (const FormLine &line : def.lines) {
        CashFlowLine l;
        l.code = line.code;
        l.label = line.label;
        l.kind = line.kind;
        l.level = line.level;
        l.receipts = receipts.value(line.code);
        l.payments = payments.value(line.code);
        l.previousReceipts = previousReceipts.value(line.code);
        l.previousPayments = previousPayments.value(line.code);
        if (line.code == QLatin1String("61570")) {
            l.receipts = now.start;
            l.previousReceipts = before.start;
        } else if (line.code == QLatin1String("61580")) {
            l.receipts = now.end;
            l.previousReceipts = before.end;
        }
        cf.lines.append(l);
    }
    cf.unmapped = now.unmapped;
    return cf;
}

FormStatement StatementForms::cashFlowIndirect(const ReportRange &range) const
{
    const SharedReads call(*this);
    const CashFlow cf = cashFlow(range);
    const FormStatement pl = incomeStatement(range);
    const Def bsDef = loadDef(db, QStringLiteral("BS"), ifrs());
    const QList<MapRow> bsMap = loadMap(db, QStringLiteral("BS"));

    FormStatement st;
    st.form = QStringLiteral("CFI");
    st.range = range;
    st.previousRange = cf.previousRange;
    st.unmapped = cf.unmapped;
    const struct {
        const char *code;
        const char *label;
        const char *kind;
        int level;
    } layout[] = {
        {"IA", "А. Парични потоци от основна дейност", "header", 0},
        {"I01", "Счетоводна печалба (загуба) преди данъци", "line", 1},
        {"I02", "Амортизация и обезценка на дълготрайни активи", "line", 1},
        {"I03", "Намаление (увеличение) на материалните запаси", "line", 1},
        {"I04", "Намаление (увеличение) на вземанията и на разходите за бъдещи периоди", "line", 1},
        {"I05", "Увеличение (намаление) на задълженията, провизиите и приходите за бъдещи периоди", "line", 1},
        {"I06", "Други корекции: платени данъци, лихви и непарични операции", "line", 1},
        {"I0T", "Общо за раздел А", "total", 0},
        {"I10", "Б. Парични потоци от инвестиционна дейност", "line", 0},
        {"I20", "В. Парични потоци от финансова дейност", "line", 0},
        {"I30", "Г. Изменение на паричните средства през периода (А+Б+В)", "total", 0},
        {"I40", "Д. Парични средства в началото на периода", "line", 0},
        {"I50", "Е. Парични средства в края на периода", "line", 0},
    };
    QHash<QString, Money> columns[2];
    for (int column = 0; column < 2; ++column) {
        const bool prev = column == 1;
        const ReportRange r = prev ? cf.previousRange : range;
        const QHash<QString, Money> end =
            finish(bsDef, balanceValues(db, bsMap, r, false, false, call.memo()).values);
        const QHash<QString, Money> start =
            finish(bsDef, balanceValues(db, bsMap, r, true, false, call.memo()).values);
        const auto delta = [&](const char *code) {
            const QString c = QString::fromLatin1(code);
            return end.value(c) - start.value(c);
        };
        const auto plLine = [&](const char *code) {
            const QString c = QString::fromLatin1(code);
            return prev ? pl.previous(c) : pl.amount(c);
        };
        const auto net = [&](const char *code) {
            const CashFlowLine *l = cf.line(QString::fromLatin1(code));
            if (!l)
                return Money{0};
            return prev ? l->previousReceipts - l->previousPayments : l->receipts - l->payments;
        };
        const auto cashOn = [&](const char *code) {
            const CashFlowLine *l = cf.line(QString::fromLatin1(code));
            return l ? (prev ? l->previousReceipts : l->receipts) : Money{0};
        };
        QHash<QString, Money> &v = columns[column];
        v[QStringLiteral("I01")] = plLine("14100") - plLine("19100");
        v[QStringLiteral("I02")] = plLine("10410");
        v[QStringLiteral("I03")] = -delta("03100");
        v[QStringLiteral("I04")] = -delta("03200") - delta("04000");
        v[QStringLiteral("I05")] = delta("07000") + delta("06000") + delta("08000") - delta("07100") - delta("07200");
        v[QStringLiteral("I0T")] = net("61530");
        v[QStringLiteral("I06")] = v.value(QStringLiteral("I0T"))
                                   - (v.value(QStringLiteral("I01")) + v.value(QStringLiteral("I02"))
                                      + v.value(QStringLiteral("I03")) + v.value(QStringLiteral("I04"))
                                      + v.value(QStringLiteral("I05")));
        v[QStringLiteral("I10")] = net("61540");
        v[QStringLiteral("I20")] = net("61550");
        v[QStringLiteral("I30")] = net("61560");
        v[QStringLiteral("I40")] = cashOn("61570");
        v[QStringLiteral("I50")] = cashOn("61580");
    }
    for (const auto &row : layout) {
        FormLine line;
        line.code = QString::fromLatin1(row.code);
        line.label = QString::fromUtf8(row.label);
        line.kind = QString::fromLatin1(row.kind);
        line.level = row.level;
        line.amount = columns[0].value(line.code);
        line.previous = columns[1].value(line.code);
        st.lines.append(line);
    }
    return st;
}

} // namespace tolmo
