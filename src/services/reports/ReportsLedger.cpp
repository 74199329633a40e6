// The ledger reports: trial balance, general ledger and partner cards,
// partner balances, the chronological register and the chess board.
#include "services/reports/Reports.h"

#include "data/Database.h"
#include "data/Document.h"
#include "data/ReferenceRepository.h"
#include "data/SqlRows.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace tolmo {

namespace {

bool isZero(const Amounts &a)
{
    return a.opening.cents == 0 && a.debit.cents == 0 && a.credit.cents == 0;
}

QString reference(const QString &typeCode, const QString &number)
{
    Document d;
    d.typeCode = typeCode;
    d.number = number;
    return d.reference();
}

// What the lines of one document share on a card: they come one after the
// other, so each document's reference and basis are read once, and
// a date (the card runs in date order) is parsed once for all its lines.
struct CardDocument {
    qint64 id = 0;
    QString reference;
    QString basis;
    QByteArray dateText;
    QDate date;
};

bool localeLess(const QString &a, const QString &b)
{
    return QString::localeAwareCompare(a, b) < 0;
}

// The name of the line's partner (its own, else its document's), else the
// document's partner label.
const char *const linePartnerJoin = " LEFT JOIN partners p ON p.id = COALESCE(e.partner_id, d.partner_id) ";

} // namespace

Money PartnerBalance::total() const
{
    Money sum;
    for (const Money &m : balances)
        sum += m;
    return sum;
}

TrialBalance Reports::trialBalance(const ReportRange &range, bool withPartners) const
{
    TrialBalance tb;
    tb.range = range;
    const QHash<QString, Amounts> accounts = amounts(range, false);
    // Only the accounts kept by partner show their partners.
    const QStringList partnerList = withPartners ? partnerAccounts() : QStringList();
    const QHash<QString, Amounts> partners =
        partnerList.isEmpty() ? QHash<QString, Amounts>() : partnerAmounts(range, partnerList);

    const ReferenceRepository reference(db);
    QHash<QString, Account> chart;
    for (const Account &a : reference.accounts())
        chart.insert(a.code, a);
    QHash<qint64, QString> partnerNames;
    QSet<QString> partnerCodes;
    if (withPartners) {
        for (const Partner &p : reference.partners())
            partnerNames.insert(p.id, p.name);
        partnerCodes = QSet<QString>(partnerList.cbegin(), partnerList.cend());
    }
    // Partner keys by account, gathered once rather than scanned per account.
    QHash<QString, QList<std::pair<qint64, Amounts>>> partnerRows;
    for (auto it = partners.cbegin(); it != partners.cend(); ++it) {
        const qsizetype bar = it.key().indexOf(QLatin1Char('|'));
        if (bar > 0 && !isZero(*it))
            partnerRows[it.key().left(bar)].append({it.key().mid(bar + 1).toLongLong(), *it});
    }

    QStringList codes = chart.keys();
    for (auto it = accounts.cbegin(); it != accounts.cend(); ++it) {
        if (!chart.contains(it.key()))
            codes << it.key();
    }
    std::sort(codes.begin(), codes.end()); // plain UTF-16 order: 1, 10, 101, 11

    auto isGroup = [&chart](const QString &code) {
        const auto it = chart.constFind(code);
        return it != chart.cend() && it->kind == QLatin1String("group");
    };
    // A section stays only when a group or account row follows it.
    qsizetype openSection = -1;
    for (const QString &code : codes) {
        const auto chartIt = chart.constFind(code);
        const QString name =
            chartIt != chart.cend() ? chartIt->name : QStringLiteral("(няма я в сметкоплана)");
        if (isGroup(code)) {
            if (code.size() == 1) {
                if (openSection >= 0)
                    tb.rows.removeAt(openSection);
                openSection = tb.rows.size();
                tb.rows.append(TrialRow{TrialRowKind::Section, code, name, 0, {}, {}, {}});
                continue;
            }
            Amounts sum;
            for (auto it = accounts.cbegin(); it != accounts.cend(); ++it) {
                if (it.key() != code && it.key().startsWith(code) && !isGroup(it.key())) {
                    sum.opening += it->opening;
                    sum.debit += it->debit;
                    sum.credit += it->credit;
                }
            }
            if (isZero(sum))
                continue;
            tb.rows.append(TrialRow{TrialRowKind::Group, code, name, 0, sum.opening, sum.debit, sum.credit});
            openSection = -1;
            continue;
        }
        const auto amountsIt = accounts.constFind(code);
        if (amountsIt == accounts.cend() || isZero(*amountsIt))
            continue;
        const Amounts &a = *amountsIt;
        tb.rows.append(TrialRow{TrialRowKind::Account, code, name, 0, a.opening, a.debit, a.credit});
        openSection = -1;
        tb.opening += a.opening;
        tb.debit += a.debit;
        tb.credit += a.credit;
        if (a.opening.cents >= 0)
            tb.openingDebit += a.opening;
        else
            tb.openingCredit -= a.opening;
        const Money closing = a.opening + a.debit - a.credit;
        if (closing.cents >= 0)
            tb.closingDebit += closing;
        else
            tb.closingCredit -= closing;

        if (!withPartners || !partnerCodes.contains(code))
            continue;
        QList<TrialRow> rows;
        for (const auto &[id, pa] : partnerRows.value(code)) {
            const QString partnerName = id < 1 ? QStringLiteral("Без контрагент")
                                               : partnerNames.value(id, QStringLiteral("Контрагент %1").arg(id));
            rows.append(TrialRow{TrialRowKind::Partner, code, partnerName, id, pa.opening, pa.debit, pa.credit});
        }
        std::sort(rows.begin(), rows.end(), [](const TrialRow &x, const TrialRow &y) { return localeLess(x.name, y.name); });
        tb.rows.append(rows);
    }
    if (openSection >= 0)
        tb.rows.removeAt(openSection);
    return tb;
}

LedgerCard Reports::card(const QString &account, qint64 partnerId, const ReportRange &range, const Amounts &start,
                         qint64 limit, const std::function<bool(const LedgerCard &)> &head,
                         const std::function<bool(const LedgerCardRow &)> &visit) const
{
    LedgerCard c;
    c.account = account;
    c.partnerId = partnerId;
    c.range = range;
    c.opening = start.opening;
    c.name = db.scalar(QStringLiteral("SELECT COALESCE((SELECT name FROM accounts WHERE code = ?), '')"), {account})
                 .toString();

    QString sql = QStringLiteral(
        "SELECT d.id, d.type_code, COALESCE(d.number, ''), d.doc_date, COALESCE(p.name, d.partner_label, ''),"
        " e.note, d.basis, e.debit_code, e.credit_code, e.amount_cents"
        " FROM entries e JOIN documents d ON d.id = e.document_id")
        + QLatin1String(linePartnerJoin)
        + QStringLiteral(" WHERE (e.debit_code = ? OR e.credit_code = ?) AND d.status = 'posted'"
                         " AND d.doc_date BETWEEN ? AND ?");
    QVariantList values = {account, account, isoDate(range.from), isoDate(range.to)};
    if (partnerId != 0) {
        sql += QStringLiteral(" AND COALESCE(e.partner_id, d.partner_id, -1) = ?");
        values << partnerId;
    }
    sql += QStringLiteral(" ORDER BY d.doc_date, d.id, e.line_no");
    if (head && !head(c))
        return c;
    SqlRows q(db, sql, values);
    const QByteArray accountBytes = account.toUtf8();
    Money balance = c.opening;
    CardDocument document;
    SharedTexts texts;
    while (q.next()) {
        const Money amount{q.integer(9)};
        const QByteArray debitCode = q.bytes(7);
        const bool debitSide = debitCode == accountBytes;
        if (debitSide) {
            c.debit += amount;
            balance += amount;
        } else {
            c.credit += amount;
            balance -= amount;
        }
        if (limit > 0 && c.rows.size() >= limit) {
            ++c.omitted;
            continue;
        }
        const qint64 documentId = q.integer(0);
        if (documentId != document.id) {
            document.id = documentId;
            document.reference = reference(q.text(1), q.text(2));
            document.basis = q.text(6);
            const QByteArray dateText = q.bytes(3);
            if (dateText != document.dateText) {
                document.dateText = QByteArray(dateText.constData(), dateText.size());
                document.date = QDate::fromString(QString::fromLatin1(dateText), Qt::ISODate);
            }
        }
        LedgerCardRow r;
        r.documentId = documentId;
        r.reference = document.reference;
        r.date = document.date;
        // A line may name a partner of its own, unlike its document.
        if (partnerId == 0)
            r.partner = texts(q.bytes(4));
        const QByteArray note = q.bytes(5);
        r.text = note.isEmpty() ? document.basis : texts(note);
        r.counterAccount = texts(debitSide ? q.bytes(8) : debitCode);
        (debitSide ? r.debit : r.credit) = amount;
        r.balance = balance;
        if (!visit)
            c.rows.append(std::move(r));
        else if (!visit(r))
            break;
    }
    return c;
}

LedgerCard Reports::generalLedger(const QString &account, const ReportRange &range, qint64 limit) const
{
    const QHash<QString, Amounts> start = amounts(ReportRange{range.from, range.from}, false);
    return card(account, 0, range, start.value(account), limit);
}

LedgerCard Reports::visitGeneralLedger(const QString &account, const ReportRange &range,
                                      const std::function<bool(const LedgerCard &)> &head,
                                      const std::function<bool(const LedgerCardRow &)> &visit) const
{
    const QHash<QString, Amounts> start = amounts(ReportRange{range.from, range.from}, false);
    return card(account, 0, range, start.value(account), 0, head, visit);
}

QList<LedgerCard> Reports::partnerCard(qint64 partnerId, const ReportRange &range) const
{
    // Partner 0 would read as "no partner filter"; lines without a partner are -1.
    const qint64 partner = partnerId == 0 ? -1 : partnerId;
    const QStringList accounts = partnerAccounts();
    const QHash<QString, Amounts> start =
        accounts.isEmpty() ? QHash<QString, Amounts>() : partnerAmounts(ReportRange{range.from, range.from}, accounts);
    QList<LedgerCard> cards;
    for (const QString &account : accounts) {
        LedgerCard c = card(account, partner, range,
                            start.value(account + QLatin1Char('|') + QString::number(partner)), 0);
        if (c.opening.cents != 0 || !c.rows.isEmpty())
            cards.append(c);
    }
    return cards;
}

QList<PartnerBalance> Reports::partnerBalances(const ReportRange &range) const
{
    const QStringList accountList = partnerAccounts();
    const QSet<QString> accounts(accountList.cbegin(), accountList.cend());
    const QHash<QString, Amounts> keyed =
        accountList.isEmpty() ? QHash<QString, Amounts>() : partnerAmounts(range, accountList);
    QMap<qint64, PartnerBalance> byId;
    for (const Partner &p : ReferenceRepository(db).partners())
        byId.insert(p.id, PartnerBalance{p.id, p.name, p.role, {}});
    for (auto it = keyed.cbegin(); it != keyed.cend(); ++it) {
        const qsizetype bar = it.key().indexOf(QLatin1Char('|'));
        const QString account = bar < 0 ? it.key() : it.key().left(bar);
        if (bar < 0 || !accounts.contains(account) || isZero(*it))
            continue;
        const qint64 id = it.key().mid(bar + 1).toLongLong();
        PartnerBalance &b = byId[id];
        b.partnerId = id;
        if (id <= 0)
            b.name = QStringLiteral("Без контрагент");
        b.balances[account] += it->opening + it->debit - it->credit;
    }
    QList<PartnerBalance> result;
    for (const PartnerBalance &b : std::as_const(byId)) {
        if (!b.balances.isEmpty())
            result.append(b);
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const PartnerBalance &x, const PartnerBalance &y) { return localeLess(x.name, y.name); });
    return result;
}

void Reports::visitChronological(const ReportRange &range, const std::function<bool(const ChronoRow &)> &visit) const
{
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT d.id, d.type_code, COALESCE(d.number, ''), d.doc_date, COALESCE(p.name, d.partner_label, ''),"
                       " d.basis, e.debit_code, e.credit_code, e.amount_cents, e.note"
                       " FROM documents d INDEXED BY documents_cover CROSS JOIN entries e ON e.document_id = d.id")
            + QLatin1String(linePartnerJoin)
            + QStringLiteral(" WHERE d.status = 'posted' AND d.doc_date BETWEEN ? AND ?"
                             " ORDER BY d.doc_date, d.posted_at, d.id, e.line_no"),
        {isoDate(range.from), isoDate(range.to)});
    int number = 0;
    while (q.next()) {
        ChronoRow r;
        r.number = ++number;
        r.documentId = q.value(0).toLongLong();
        r.reference = reference(q.value(1).toString(), q.value(2).toString());
        r.date = QDate::fromString(q.value(3).toString(), Qt::ISODate);
        r.partner = q.value(4).toString();
        r.basis = q.value(5).toString();
        r.debitAccount = q.value(6).toString();
        r.creditAccount = q.value(7).toString();
        r.amount = Money{q.value(8).toLongLong()};
        r.note = q.value(9).toString();
        if (!visit(r))
            return;
    }
}

QList<ChronoRow> Reports::chronological(const ReportRange &range) const
{
    QList<ChronoRow> rows;
    visitChronological(range, [&rows](const ChronoRow &r) {
        rows.append(r);
        return true;
    });
    return rows;
}

ChessBoard Reports::chessBoard(const ReportRange &range) const
{
    ChessBoard board;
    QSqlQuery q = db.exec(QStringLiteral("SELECT e.debit_code, e.credit_code, SUM(e.amount_cents)"
                                         " FROM documents d INDEXED BY documents_cover"
                                         " CROSS JOIN entries e INDEXED BY entries_cover ON e.document_id = d.id"
                                         " WHERE d.status = 'posted' AND d.doc_date BETWEEN ? AND ?"
                                         " GROUP BY e.debit_code, e.credit_code"),
                          {isoDate(range.from), isoDate(range.to)});
    QSet<QString> debits, credits;
    while (q.next()) {
        const QString debit = q.value(0).toString();
        const QString credit = q.value(1).toString();
        const Money sum{q.value(2).toLongLong()};
        board.cells[{debit, credit}] += sum;
        board.debitTotals[debit] += sum;
        board.creditTotals[credit] += sum;
        board.total += sum;
        debits.insert(debit);
        credits.insert(credit);
    }
    board.debitAccounts = QStringList(debits.cbegin(), debits.cend());
    board.creditAccounts = QStringList(credits.cbegin(), credits.cend());
    std::sort(board.debitAccounts.begin(), board.debitAccounts.end());
    std::sort(board.creditAccounts.begin(), board.creditAccounts.end());
    return board;
}

} // namespace tolmo
