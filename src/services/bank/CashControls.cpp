// Cash controls at posting: the legal limit of cash payments and the cash on
// hand of every cash desk.
#include "services/bank/CashAccountService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/KeptStatements.h"
#include "services/common/Access.h"
#include "data/Document.h"
#include "services/ledger/Ledger.h"
#include "services/ledger/SettlementService.h"
#include "services/common/LegalParams.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QList>
#include <QSqlQuery>
#include <QVariant>

#include <optional>
#include <utility>

namespace tolmo {

namespace {

bool switchOn(const Database &db, const QString &key)
{
    const QVariant value = db.scalar(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key});
    return !(value.isValid() && !value.isNull() && value.toString() == QLatin1String("0"));
}

struct Desk {
    QString name;
    QString account;
};

// A refusal of the cash control: why, and the way the money may go instead.
// The company pays by transfer what it would pay out of the desk, and has
// paid to it by transfer what the desk would receive.
QString cashRefusal(const QString &why, bool receives)
{
    return why + (receives ? QStringLiteral(" Получете плащането по банка") : QStringLiteral(" Платете по банка"))
        + QStringLiteral(" или изключете контрола от „Банка и каса › Сметки и каси“.");
}

// A document's cash to or from one payee, one way: all of it, the parts of
// it paid on each basis, and what earlier documents paid that payee in cash
// on the same basis, with those documents named.
struct CashPayment {
    Money amount;
    QHash<QString, Money> onBasis;   // by basis key
    QHash<QString, Money> earlier;   // by basis key
    QHash<QString, QStringList> earlierDocuments;
    QHash<QString, QString> basisWords; // the basis as the document writes it
};

// The basis a cash payment is made on: a key that ties the parts of one
// payment, and the words that name it.
struct PaidOn {
    QString key;
    QString words;
};

// A name or a basis as people type it twice: case and spacing aside.
QString folded(const QString &text)
{
    return text.simplified().toCaseFolded();
}

// Who a cash line pays or is paid by, with its direction; empty for what
// ЗОПБ чл. 2 leaves out: money between the company's own accounts (т. 1)
// and pay under the Labour Code (т. 6), which an employer of 100 or more
// may not pay in cash at all (held apart below). A line without its own partner is
// the voucher's payee's, named by record or only by label.
//
// The law limits each payment (чл. 3 ал. 1), that is what one payer hands
// one payee. A till's takings, taken in against sales with no payee named,
// are the day's payments of many buyers, each its own and each far below
// the limit as a rule; their sum on one voucher is no one's payment, so it
// is left out. A sale to one buyer that reaches the limit names the buyer.
QString payeeKey(const Document &document, const EntryLine &line, bool in, const QSet<QString> &ownAccounts)
{
    const QString counter = in ? line.credit : line.debit;
    if (counter.startsWith(QLatin1String("50")) || ownAccounts.contains(counter) || counter.startsWith(QLatin1String("421")))
        return QString();
    const QString way = in ? QStringLiteral("in:") : QStringLiteral("out:");
    if (line.partnerId > 0)
        return way + QStringLiteral("p:") + QString::number(line.partnerId);
    if (document.partnerId > 0)
        return way + QStringLiteral("p:") + QString::number(document.partnerId);
    const QString label = folded(document.partnerName);
    if (!label.isEmpty())
        return way + QStringLiteral("l:") + label;
    if (in && counter.startsWith(QLatin1String("70")))
        return QString();
    return way + QStringLiteral("v");
}

// The contract or order a text names ("Доплащане по договор 14/2026",
// "по поръчка № 55"): parts of one payment on it name it by its kind and
// number, whatever else their texts say. Empty when it names none.
std::optional<PaidOn> contractOf(const QString &text)
{
    static const QRegularExpression named(
        QStringLiteral("(?:(договор(?:а|ът)?|дог\\.|споразумение(?:то)?|contract)|(поръчка(?:та)?|заявка(?:та)?|order))\\s*"
                       "(?:№|No\\.?|N)?\\s*((?=[^\\s,;]*\\d)[0-9A-Za-zА-Яа-я](?:[0-9A-Za-zА-Яа-я/\\-.]*[0-9A-Za-zА-Яа-я])?)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = named.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QString kind = m.capturedLength(1) > 0 ? QStringLiteral("contract:") : QStringLiteral("order:");
    return PaidOn{kind + m.captured(3).toCaseFolded(), m.captured(0).simplified()};
}

// What a cash line is paid on (ЗОПБ чл. 3 ал. 1 т. 2, ДВ бр. 94/2019:
// parts of related payments whose total reaches the limit): the contract
// or order its voucher names, else the one named by an invoice it settles;
// else the voucher's basis as a whole. A line that settles an invoice
// naming no contract is paid under that invoice, which is held to the
// limit apart: it is part of nothing else.
PaidOn paidOn(const QString &basis, const QStringList &invoiceBases, bool settles)
{
    if (std::optional<PaidOn> contract = contractOf(basis))
        return *contract;
    for (const QString &text : invoiceBases) {
        if (std::optional<PaidOn> contract = contractOf(text))
            return *contract;
    }
    const QString whole = folded(basis);
    if (settles || whole.isEmpty())
        return {};
    return PaidOn{QStringLiteral("text:") + whole, basis.simplified()};
}

QString placeholders(qsizetype count)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks.append(QStringLiteral("?"));
    return marks.join(QLatin1Char(','));
}

QHash<QString, CashPayment> cashPayments(const Database &db, const Document &document, const QSet<QString> &ownAccounts,
                                         const QList<Desk> &desks)
{
    QSet<QString> deskAccounts;
    for (const Desk &desk : desks)
        deskAccounts.insert(desk.account);
    // The bases of the invoices each line settles.
    const SettlementService settlements(db);
    QHash<int, QStringList> invoiceBases;
    QSet<int> settledLines;
    if (document.id > 0) {
        for (const SettlementInput &input : settlements.forDocument(document.id)) {
            settledLines.insert(input.lineNo);
            if (input.key.startsWith(QLatin1String("doc:")))
                invoiceBases[input.lineNo].append(
                    db.scalar(QStringLiteral("SELECT COALESCE(basis, '') FROM documents WHERE id = ?"), {input.key.mid(4).toLongLong()})
                        .toString());
        }
    }
    QHash<QString, CashPayment> out;
    int lineNo = 0;
    for (const EntryLine &line : document.lines) {
        ++lineNo;
        const bool in = deskAccounts.contains(line.debit);
        const bool outOf = deskAccounts.contains(line.credit);
        if (in == outOf)
            continue;
        const QString key = payeeKey(document, line, in, ownAccounts);
        if (key.isEmpty())
            continue;
        CashPayment &payment = out[key];
        payment.amount += line.amount;
        const PaidOn on = paidOn(document.basis, invoiceBases.value(lineNo), settledLines.contains(lineNo));
        if (!on.key.isEmpty()) {
            payment.onBasis[on.key] += line.amount;
            payment.basisWords.insert(on.key, on.words);
        }
    }

    // Parts paid earlier on the same basis to the same payee: posted,
    // neither reversed nor a reversal. A payee is the same by record or by
    // the record's name typed as a label; a voucher that names no payee
    // cannot be tied to another.
    QHash<QString, QString> byName; // "way:name" folded, of the payees named by record
    QSet<qint64> partners;
    bool ways[2] = {false, false}; // in, out
    bool labelled = false;
    for (auto it = out.cbegin(); it != out.cend(); ++it) {
        if (it->onBasis.isEmpty() || it.key().endsWith(QLatin1String(":v")))
            continue;
        const QString way = it.key().section(QLatin1Char(':'), 0, 0);
        ways[way == QLatin1String("in") ? 0 : 1] = true;
        if (it.key().contains(QLatin1String(":l:")))
            labelled = true;
        if (!it.key().contains(QLatin1String(":p:")))
            continue;
        const qint64 id = it.key().section(QLatin1Char(':'), 2).toLongLong();
        partners.insert(id);
        const QString name = folded(db.scalar(QStringLiteral("SELECT name FROM partners WHERE id = ?"), {id}).toString());
        if (!name.isEmpty())
            byName.insert(way + QLatin1Char(':') + name, it.key());
    }
    if (!ways[0] && !ways[1])
        return out;
    // A payee named by label is also the partner of that name.
    if (labelled) {
        QSqlQuery named = db.exec(QStringLiteral("SELECT id, name FROM partners"));
        while (named.next()) {
            const QString name = folded(named.value(1).toString());
            for (const QString &way : {QStringLiteral("in"), QStringLiteral("out")}) {
                if (out.contains(way + QStringLiteral(":l:") + name))
                    partners.insert(named.value(0).toLongLong());
            }
        }
    }
    const QStringList desksList(deskAccounts.cbegin(), deskAccounts.cend());
    const QStringList ownList(ownAccounts.cbegin(), ownAccounts.cend());
    QStringList partnerList;
    for (const qint64 id : std::as_const(partners))
        partnerList.append(QString::number(id));
    const QString desksIn = placeholders(desksList.size());
    const QString ownIn = placeholders(ownList.size());
    QList<QVariant> values;
    const auto bind = [&values](const QStringList &list) {
        for (const QString &a : list)
            values.append(a);
    };
    bind(desksList);
    values.append(document.id);
    QStringList sides;
    if (ways[0]) {
        sides.append(QStringLiteral("(e.debit_code IN (%1) AND e.credit_code NOT LIKE '50%' AND e.credit_code NOT LIKE '421%' "
                                    "AND e.credit_code NOT IN (%2))").arg(desksIn, ownIn));
        bind(desksList);
        bind(ownList);
    }
    if (ways[1]) {
        sides.append(QStringLiteral("(e.credit_code IN (%1) AND e.debit_code NOT LIKE '50%' AND e.debit_code NOT LIKE '421%' "
                                    "AND e.debit_code NOT IN (%2))").arg(desksIn, ownIn));
        bind(desksList);
        bind(ownList);
    }
    bind(partnerList);
    // Each earlier line with the bases of the invoices it settles, one row
    // per line.
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT e.document_id, e.line_no, e.amount_cents, e.debit_code IN (%1), "
                       "COALESCE(NULLIF(e.partner_id, 0), NULLIF(d.partner_id, 0), 0), COALESCE(p.name, d.partner_label, ''), "
                       "COALESCE(d.basis, ''), d.type_code || ' ' || COALESCE(d.number, '') || ' от ' || "
                       "strftime('%d.%m.%Y', d.doc_date), "
                       "(SELECT COUNT(*) FROM settlements s WHERE s.payment_doc_id = e.document_id AND s.line_no = e.line_no), "
                       "(SELECT group_concat(COALESCE(i.basis, ''), char(31)) FROM settlements s JOIN documents i "
                       "ON i.id = s.invoice_doc_id WHERE s.payment_doc_id = e.document_id AND s.line_no = e.line_no) "
                       "FROM entries e JOIN documents d ON d.id = e.document_id "
                       "LEFT JOIN partners p ON p.id = COALESCE(NULLIF(e.partner_id, 0), NULLIF(d.partner_id, 0)) "
                       "WHERE d.status = 'posted' AND d.id <> ? AND d.storno_of IS NULL AND d.type_code NOT IN ('СТ', 'ПС') "
                       "AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = d.id) "
                       "AND (trim(COALESCE(d.basis, '')) <> '' OR EXISTS (SELECT 1 FROM settlements s "
                       "WHERE s.payment_doc_id = e.document_id AND s.line_no = e.line_no)) "
                       "AND (%2) AND (p.id IN (%3) OR (p.id IS NULL AND trim(COALESCE(d.partner_label, '')) <> '')) "
                       "ORDER BY d.doc_date, e.document_id, e.line_no")
            .arg(desksIn, sides.join(QStringLiteral(" OR ")), placeholders(partnerList.size())),
        values);
    while (q.next()) {
        const QString way = q.value(3).toBool() ? QStringLiteral("in:") : QStringLiteral("out:");
        const QString record = way + QStringLiteral("p:") + q.value(4).toString();
        const QString label = way + QStringLiteral("l:") + folded(q.value(5).toString());
        const QString named = way + folded(q.value(5).toString());
        const QString key = out.contains(record) ? record : out.contains(label) ? label : byName.value(named);
        if (key.isEmpty())
            continue;
        const QStringList bases = q.value(9).isNull() ? QStringList() : q.value(9).toString().split(QChar(31));
        const PaidOn on = paidOn(q.value(6).toString(), bases, q.value(8).toInt() > 0);
        CashPayment &payment = out[key];
        if (on.key.isEmpty() || !payment.onBasis.contains(on.key))
            continue;
        payment.earlier[on.key] += Money{q.value(2).toLongLong()};
        QStringList &documents = payment.earlierDocuments[on.key];
        const QString voucher = q.value(7).toString().simplified();
        if (!documents.contains(voucher))
            documents.append(voucher);
    }
    return out;
}

} // namespace

bool CashAccountService::blocksNegative() const { return switchOn(db, QStringLiteral("cash.block_negative")); }

bool CashAccountService::blocksLimit() const { return switchOn(db, QStringLiteral("cash.block_limit")); }

IdResult CashAccountService::setControls(bool blockNegative, bool blockLimit) const
{
    try {
        if (const QString refusal = access::denied(db, user, QStringLiteral("admin.settings")); !refusal.isEmpty())
            return IdResult::failure(refusal);
        Transaction tx(db);
        const QString upsert = QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) "
                                              "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
        db.exec(upsert, {QStringLiteral("cash.block_negative"), blockNegative ? QStringLiteral("1") : QStringLiteral("0")});
        db.exec(upsert, {QStringLiteral("cash.block_limit"), blockLimit ? QStringLiteral("1") : QStringLiteral("0")});
        auto word = [](bool on) { return on ? QStringLiteral("се спира") : QStringLiteral("се допуска"); };
        writeAudit(db, user,
                   QStringLiteral("Променен контрол на касата: отрицателна наличност %1, плащане над ограничението %2")
                       .arg(word(blockNegative), word(blockLimit)),
                   QStringLiteral("settings"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QString CashAccountService::cashProblem(const Document &document) const
{
    // A storno only undoes what was allowed once, and the closing entry moves
    // balances that are already there.
    if (document.typeCode == QStringLiteral("СТ") || document.typeCode == QStringLiteral("ПС"))
        return QString();

    // Inactive desks count too: money on them is still money.
    QList<Desk> desks;
    QSet<QString> ownAccounts; // every bank, card and cash account of the company
    {
        QSqlQuery &q = keptStatement(db, QStringLiteral("SELECT name, account_code, kind FROM cash_accounts "
                                                        "ORDER BY is_default DESC, account_code"))
                           .run({});
        while (q.next()) {
            ownAccounts.insert(q.value(1).toString());
            if (q.value(2).toString() == QLatin1String("cash"))
                desks.append(Desk{q.value(0).toString(), q.value(1).toString()});
        }
        q.finish();
    }
    if (desks.isEmpty())
        return QString();

    // A ПКО receives money into the desk and a РКО pays it out: the
    // document states the operation it records (ЗСч, чл. 6, ал. 3, т. 4), so
    // a line of either taking the money the other way is refused, whatever
    // the controls of the desk.
    const bool receipt = document.typeCode == QStringLiteral("ПКО");
    if (receipt || document.typeCode == QStringLiteral("РКО")) {
        int lineNo = 0;
        for (const EntryLine &line : document.lines) {
            ++lineNo;
            for (const Desk &desk : desks) {
                const bool in = line.debit == desk.account;
                const bool out = line.credit == desk.account;
                if (in == out || in == receipt)
                    continue;
                return receipt ? QStringLiteral("ПКО приема пари в касата, а ред %1 (Дт %2 / Кт %3 %4 EUR) ги изплаща от "
                                                "„%5“. Изплащането от касата се документира с РКО.")
                                     .arg(QString::number(lineNo), line.debit, line.credit, line.amount.toString(), desk.name)
                               : QStringLiteral("РКО изплаща пари от касата, а ред %1 (Дт %2 / Кт %3 %4 EUR) ги приема в "
                                                "„%5“. Приемането в касата се документира с ПКО.")
                                     .arg(QString::number(lineNo), line.debit, line.credit, line.amount.toString(), desk.name);
            }
        }
    }

    const bool negative = blocksNegative();
    const bool limited = blocksLimit();
    if (!negative && !limited)
        return QString();

    Money limit;
    if (limited) {
        if (const auto text = legal::value(db, QStringLiteral("cash.payment_limit"), document.date))
            limit = Money::parse(*text).value_or(Money{});
    }

    // Pay is outside the limit (ЗОПБ чл. 2 т. 6) only for an employer of
    // fewer than 100: one with 100 or more employed pays wages by transfer
    // alone, whatever the sum (чл. 3 ал. 1 т. 3; КТ чл. 270 ал. 4).
    if (limited) {
        bool paysWages = false;
        for (const EntryLine &line : document.lines) {
            for (const Desk &desk : desks)
                paysWages = paysWages || (line.credit == desk.account && line.debit.startsWith(QLatin1String("421")));
        }
        if (paysWages && db.scalar(QStringLiteral("SELECT COUNT(*) FROM employees WHERE contract_kind = 'labour' AND hired_on <= ? "
                                                  "AND (left_on IS NULL OR left_on = '' OR left_on >= ?)"),
                                   {isoDate(document.date), isoDate(document.date)})
                                 .toInt()
                             >= 100)
            return cashRefusal(QStringLiteral("Работодател със 100 или повече наети лица изплаща трудовите възнаграждения само "
                                              "по банков път (Закон за ограничаване на плащанията в брой, чл. 3, ал. 1, т. 3)."),
                               false);
    }

    // The law also forbids cash for a part of a payment under one contract
    // that reaches the limit: the invoice a line settles is that contract.
    QHash<int, OpenItem> settledBy;
    if (limited && limit.cents > 0 && document.id > 0) {
        const SettlementService settlements(db);
        const QList<SettlementInput> inputs = settlements.forDocument(document.id);
        if (!inputs.isEmpty()) {
            const QHash<QString, OpenItem> items = settlements.itemsOf(inputs);
            for (const SettlementInput &input : inputs) {
                const auto item = items.constFind(input.key);
                if (item != items.constEnd() && item->amount >= limit
                    && (!settledBy.contains(input.lineNo) || item->amount > settledBy.value(input.lineNo).amount))
                    settledBy.insert(input.lineNo, *item);
            }
        }
    }

    // What the document pays each payee in cash, one way: ЗОПБ чл. 3 ал. 1
    // limits a payment, and two lines of one voucher to one payee (two
    // invoices paid at once) are one payment. Earlier cash payments to the
    // same payee on the same basis are parts of it too (т. 2).
    QHash<QString, CashPayment> payees;
    if (limited && limit.cents > 0)
        payees = cashPayments(db, document, ownAccounts, desks);

    for (const Desk &desk : desks) {
        Money receipts;
        Money payments;
        int lineNo = 0;
        for (const EntryLine &line : document.lines) {
            ++lineNo;
            const bool in = line.debit == desk.account;
            const bool out = line.credit == desk.account;
            if (in)
                receipts += line.amount;
            if (out)
                payments += line.amount;
            const auto payment = (in || out) ? payees.constFind(payeeKey(document, line, in, ownAccounts)) : payees.constEnd();
            if (payment != payees.constEnd() && payment->amount >= limit) {
                return cashRefusal(QStringLiteral("Плащането в брой от %1 EUR достига ограничението от %2 EUR (Закон за "
                                                  "ограничаване на плащанията в брой).")
                                       .arg(payment->amount.toString(), limit.toString()),
                                   in);
            }
            if (payment != payees.constEnd()) {
                for (auto part = payment->earlier.cbegin(); part != payment->earlier.cend(); ++part) {
                    const Money now = payment->onBasis.value(part.key());
                    if (now + *part < limit)
                        continue;
                    return cashRefusal(QStringLiteral("Плащането в брой от %1 EUR е част от плащанията по „%2“ за %3 EUR "
                                                      "заедно с %4, които достигат ограничението от %5 EUR (Закон за "
                                                      "ограничаване на плащанията в брой, чл. 3, ал. 1, т. 2).")
                                           .arg(now.toString(), payment->basisWords.value(part.key()), (now + *part).toString(),
                                                payment->earlierDocuments.value(part.key()).join(QStringLiteral(", ")),
                                                limit.toString()),
                                       in);
                }
            }
            if ((in || out) && settledBy.contains(lineNo)) {
                const OpenItem &item = settledBy[lineNo];
                return cashRefusal(QStringLiteral("Плащането в брой от %1 EUR е част от %2 за %3 EUR, която достига "
                                                  "ограничението от %4 EUR (Закон за ограничаване на плащанията в брой).")
                                       .arg(line.amount.toString(), item.reference(), item.amount.toString(), limit.toString()),
                                   in);
            }
        }
        if (negative && payments > receipts) {
            // The desk must hold enough on every later day as well, up to
            // its last document and across year ends: a payment entered late
            // under an earlier date takes the money the documents after it
            // already paid out. A later year runs on from this year's
            // documents, not from openings carried forward before this one
            // came.
            const Ledger ledger(db);
            const Money net = receipts - payments;
            Money held = ledger.balance(desk.account, document.date);
            // A year not carried forward yet (January before the openings
            // are written) runs on from the earlier years' documents: the
            // desk still holds what it held on 31 December.
            const int firstYear = db.scalar(QStringLiteral("SELECT MIN(doc_date) FROM documents WHERE status = 'posted'"))
                                      .toString().left(4).toInt();
            for (int year = document.date.year(); year > firstYear && firstYear > 0; --year) {
                if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM opening_balances WHERE fiscal_year = ?)"), {year})
                        .toBool())
                    break;
                held += ledger.balance(desk.account, QDate(year - 1, 12, 31));
            }
            QDate day = document.date;
            QSqlQuery later = db.exec(
                QStringLiteral("SELECT doc_date, SUM(CASE WHEN debit_code = ? THEN amount_cents ELSE 0 END) "
                               "- SUM(CASE WHEN credit_code = ? THEN amount_cents ELSE 0 END) FROM ledger_lines "
                               "WHERE (debit_code = ? OR credit_code = ?) AND doc_date > ? "
                               "GROUP BY doc_date ORDER BY doc_date"),
                {desk.account, desk.account, desk.account, desk.account, isoDate(document.date)});
            while (true) {
                if (held + net < Money{0}) {
                    const Money available = held + receipts;
                    return QStringLiteral("%1 няма достатъчна наличност към %2: налични са %3 EUR, а документът "
                                          "изплаща %4 EUR.")
                        .arg(desk.name, day.toString(QStringLiteral("dd.MM.yyyy")), available.toString(),
                             payments.toString());
                }
                if (!later.next())
                    break;
                day = fromIsoDate(later.value(0).toString());
                held += Money{later.value(1).toLongLong()};
            }
        }
    }
    return QString();
}

} // namespace tolmo
