// When the salaries were paid, the payments of a payroll to the budget, and
// the declaration files written into a folder with their log.
#include "services/payroll/DeclarationService.h"
#include "services/payroll/DeclarationMonth.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/common/Identifiers.h"
#include "services/payroll/PayrollService.h"

#include <QDir>
#include <QHash>
#include <QSaveFile>
#include <QSqlQuery>

#include <algorithm>

namespace tolmo {

namespace {

QString paymentsMonthLabel(int year, int month)
{
    return QStringLiteral("%1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year);
}

QString notPostedSentence(int year, int month)
{
    return QStringLiteral("Първо осчетоводете ведомостта за %1.").arg(paymentsMonthLabel(year, month));
}

// The budget payments belong to the bank area, which builds on this one: the
// row is written here with the same checks and audit as the bank's own form.
IdResult orderOneBudgetPayment(const Database &db, const QString &user, const QString &code, Money amount, const QString &basisText)
{
    if (const QString refusal = access::denied(db, user, QStringLiteral("bank.enter")); !refusal.isEmpty())
        return IdResult::failure(refusal);
    QSqlQuery account = db.exec(QStringLiteral("SELECT payee, iban FROM budget_accounts WHERE code = ?"), {code});
    if (!account.next())
        return IdResult::failure(QStringLiteral("Изберете за какво е плащането."));
    const QString basis = basisText.simplified();
    if (basis.size() > 120)
        return IdResult::failure(QStringLiteral("Основанието е до 120 знака."));
    if (db.scalar(QStringLiteral("SELECT COALESCE(eik, '') FROM company WHERE id = 1")).toString().trimmed().isEmpty())
        return IdResult::failure(QStringLiteral("Фирмата няма ЕИК. Въведете го в „Файл › Данни за фирмата“: преводът към НАП го "
                                                "изисква."));
    db.exec(QStringLiteral("INSERT INTO budget_payments (account_code, amount_cents, basis, created_by, payee, iban) VALUES (?, ?, ?, ?, ?, ?)"),
            {code, amount.cents, basis, user, account.value(0).toString(), iban::normalize(account.value(1).toString())});
    const qint64 id = db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
    writeAudit(db, user, QStringLiteral("Наредено плащане към бюджета: %1 EUR, %2").arg(amount.toString(), basis),
               QStringLiteral("budget_payment"), id);
    return IdResult::success(id);
}

struct ExportKind {
    const char *key;
    const char *title; // of the subfolder
    const char *logKind;
};

const ExportKind exportKinds[] = {
    {"d1", "Декларация 1 за %1", "D1"},
    {"d6", "Декларация 6 вноски за %1", "D6"},
    {"d6tax", "Декларация 6 данък за %1", "D6TAX"},
    {"civil", "Декларация по чл. 55 за %1", "CIVIL"},
    {"etz", "Трудови записи от %1", "ETZ"},
    {"spr73", "Справка по чл. 73 за %1", "SPR73"},
};

int periodNumber(const QString &text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? n : 0;
}

// What a Declaration 6 declared, as the log keeps it: one column per payment
// kind, "kind:year:month:date:cents,...".
QString form6State(const QList<Form6Group> &groups)
{
    QStringList columns;
    for (const Form6Group &g : groups) {
        QStringList cents;
        for (const Money &m : g.amounts)
            cents << QString::number(m.cents);
        columns << QStringLiteral("%1:%2:%3:%4:%5")
                       .arg(g.paymentKind)
                       .arg(g.year)
                       .arg(g.month)
                       .arg(isoDate(g.date), cents.join(QLatin1Char(',')));
    }
    return columns.join(QLatin1Char(';'));
}

QList<Form6Group> form6FromState(const QString &state)
{
    QList<Form6Group> groups;
    for (const QString &column : state.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList parts = column.split(QLatin1Char(':'));
        const QStringList cents = parts.value(4).split(QLatin1Char(','));
        if (parts.size() != 5 || cents.size() != int(FundTotals{}.size()))
            continue;
        Form6Group g;
        g.paymentKind = parts.at(0).toInt();
        g.year = parts.at(1).toInt();
        g.month = parts.at(2).toInt();
        g.date = fromIsoDate(parts.at(3));
        for (int i = 0; i < cents.size(); ++i)
            g.amounts[size_t(i)] = Money{cents.at(i).toLongLong()};
        groups.append(g);
    }
    return groups;
}

// The columns that take a filed Declaration 6 to what is owed now (the
// ordinance on the data of Declarations 1 and 6: Наредба № Н-8 от 2005 г.,
// чл. 6а, ал. 8, a rule Наредба № Н-13 от 2019 г. keeps): an amount that rose is declared as regular
// data carrying only the positive differences, for the agency adds it to
// what it holds; a column in which any amount fell is filed with the
// correction code and the column's full data, which replace it. A column
// that did not change is not filed again.
QList<Form6Group> form6Changes(const QList<Form6Group> &filed, const QList<Form6Group> &now)
{
    const auto sameColumn = [](const Form6Group &a, const Form6Group &b) {
        return a.paymentKind == b.paymentKind && a.year == b.year && a.month == b.month;
    };
    QList<Form6Group> changes;
    for (const Form6Group &current : now) {
        const Form6Group *was = nullptr;
        for (const Form6Group &f : filed) {
            if (sameColumn(f, current))
                was = &f;
        }
        if (!was) {
            changes.append(current);
            continue;
        }
        bool fell = false;
        bool rose = false;
        Form6Group rise = current;
        for (size_t i = 0; i < current.amounts.size(); ++i) {
            const qint64 difference = current.amounts[i].cents - was->amounts[i].cents;
            fell = fell || difference < 0;
            rose = rose || difference > 0;
            rise.amounts[i] = Money{qMax<qint64>(0, difference)};
        }
        if (fell) {
            Form6Group corrected = current;
            corrected.correction = true;
            changes.append(corrected);
        } else if (rose) {
            changes.append(rise);
        }
    }
    // A column declared before and owed no more is corrected to nothing.
    for (const Form6Group &f : filed) {
        bool present = false;
        for (const Form6Group &current : now)
            present = present || sameColumn(f, current);
        if (!present) {
            Form6Group gone = f;
            gone.amounts = FundTotals{};
            gone.correction = true;
            changes.append(gone);
        }
    }
    return changes;
}

// How a pay day is told in a sentence on the year it moves a month to.
QString paidText(const QDate &date, bool opening)
{
    if (!date.isValid())
        return opening ? QStringLiteral("Без ден на изплащане") : QStringLiteral("без ден на изплащане");
    return (opening ? QStringLiteral("Изплатени на %1,") : QStringLiteral("изплатени на %1,"))
        .arg(date.toString(QStringLiteral("dd.MM.yyyy")));
}

} // namespace

QString DeclarationService::payDayUnreadable()
{
    return QStringLiteral("Въведете деня на изплащане във вид ДД.ММ.ГГГГ.");
}

QDate DeclarationService::paidOn(int year, int month) const
{
    return fromIsoDate(db.scalar(QStringLiteral("SELECT paid_on FROM payroll_payments WHERE year = ? AND month = ?"), {year, month}).toString());
}

IdResult DeclarationService::setPaidOn(int year, int month, const QDate &date, QString *notice) const
{
    try {
        if (const QString refusal = access::denied(db, user, QStringLiteral("hr.enter")); !refusal.isEmpty())
            return IdResult::failure(refusal);
        if (month < 1 || month > 12 || !payrollPosted(year, month))
            return IdResult::failure(notPostedSentence(year, month));
        if (date.isValid() && date < QDate(year, month, 1))
            return IdResult::failure(QStringLiteral("Денят на изплащане не може да е преди месеца на ведомостта."));
        Transaction tx(db);
        // No day clears a day entered by mistake, under the same checks: the
        // month is then income of its own year.
        if (!date.isValid() && !paidOn(year, month).isValid())
            return IdResult::failure(payDayUnreadable());
        // The day of payment decides the year whose equalisation takes the
        // month (ЗДДФЛ, чл. 49, ал. 1: the income accrued for the year and
        // paid by 31 January of the next). A day that moves the month out of
        // a year already settled, or into one, leaves that settlement with
        // figures the year no longer has: one that booked nothing is undone
        // here, to be made again; one with an order waits for its reversal.
        const int before = incomeYear(year, month);
        const int after = incomeYearPaidOn(year, month, date);
        // A filed annual report of the year changes only by a correcting one.
        const auto reportFiled = [&](int settled) {
            if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM declaration_log WHERE kind = 'SPR73' AND year = ?)"), {settled})
                    .toInt()
                == 0)
                return QString();
            return QStringLiteral(" Справката по чл. 73 за %1 г. е подадена: промените в нея се подават с коригираща справка до "
                                  "30.09.%2 г. (ЗДДФЛ, чл. 73, ал. 9).")
                .arg(settled)
                .arg(settled + 1);
        };
        QList<int> undone;
        if (before != after) {
            for (const int settled : {before, after}) {
                const QDate on = settledOn(settled);
                if (!on.isValid())
                    continue;
                if (settledWithoutOrder(db, settled).isValid()) {
                    undone.append(settled);
                    continue;
                }
                QSqlQuery order = db.exec(QStringLiteral("SELECT COALESCE(d.number, ''), d.doc_date, d.status FROM annual_tax a "
                                                         "JOIN documents d ON d.id = a.document_id WHERE a.year = ? "
                                                         "AND a.settled_on = ? ORDER BY a.rowid LIMIT 1"),
                                          {settled, isoDate(on)});
                order.next();
                const QString number = order.value(0).toString();
                const QString orderName =
                    QStringLiteral("мемориалния ордер%1 от %2")
                        .arg(number.isEmpty() ? QString() : QStringLiteral(" № ") + number,
                             fromIsoDate(order.value(1).toString()).toString(QStringLiteral("dd.MM.yyyy")));
                return IdResult::failure(
                    QStringLiteral("Годишният данък за %1 г. е изравнен на %2. %3 заплатите за %4 стават доход за %5 г. "
                                   "(ЗДДФЛ, чл. 49) и изравняването ще остане с други суми. %6 на изравняването, после отбележете "
                                   "деня. %9 Или изберете ден %7 31.01.%8 г.")
                        .arg(settled)
                        .arg(on.toString(QStringLiteral("dd.MM.yyyy")), paidText(date, true), paymentsMonthLabel(year, month))
                        .arg(after)
                        .arg(order.value(2).toString() == QLatin1String("posted")
                                 ? QStringLiteral("Първо сторнирайте ") + orderName
                                 : QStringLiteral("Първо изтрийте черновата на ") + orderName)
                        // Out of the settled year the month stays with a day
                        // to 31 January; into it, it stays out with a later one.
                        .arg(settled == before ? QStringLiteral("до") : QStringLiteral("след"))
                        .arg(year + 1)
                                .arg(settleAgainSentence(settled, date))
                    + reportFiled(settled));
            }
        }
        if (date.isValid()) {
            db.exec(QStringLiteral("INSERT INTO payroll_payments (year, month, paid_on) VALUES (?, ?, ?) "
                                   "ON CONFLICT (year, month) DO UPDATE SET paid_on = excluded.paid_on"),
                    {year, month, isoDate(date)});
            writeAudit(db, user,
                       QStringLiteral("Заплатите за %1 са изплатени на %2")
                           .arg(paymentsMonthLabel(year, month), date.toString(QStringLiteral("dd.MM.yyyy"))));
        } else {
            db.exec(QStringLiteral("DELETE FROM payroll_payments WHERE year = ? AND month = ?"), {year, month});
            writeAudit(db, user, QStringLiteral("Денят на изплащане на заплатите за %1 е изчистен").arg(paymentsMonthLabel(year, month)));
        }
        QStringList told;
        for (const int settled : undone) {
            const QDate on = settledOn(settled);
            const QString drift = settlementDrift(settled);
            db.exec(QStringLiteral("DELETE FROM annual_tax WHERE year = ?"), {settled});
            const QString sentence =
                QStringLiteral("Изравняването за %1 г. от %2 не е осчетоводило нищо и е отменено: %3 заплатите за %4 "
                               "са доход за %5 г. (ЗДДФЛ, чл. 49)%6. %7")
                    .arg(settled)
                    .arg(on.toString(QStringLiteral("dd.MM.yyyy")), paidText(date, false), paymentsMonthLabel(year, month))
                    .arg(after)
                    .arg(drift.isEmpty() ? QString() : QStringLiteral("; ") + drift, settleAgainSentence(settled, date));
            writeAudit(db, user, sentence);
            told.append(sentence);
        }
        for (const int moved : {before, after}) {
            if (before != after && !reportFiled(moved).isEmpty())
                told.append(reportFiled(moved).trimmed());
        }
        tx.commit();
        if (notice)
            *notice = told.join(QLatin1Char(' '));
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QString DeclarationService::payrollBasis(int year, int month)
{
    return QStringLiteral("за м. %1").arg(paymentsMonthLabel(year, month));
}

bool DeclarationService::paymentsOrdered(int year, int month) const
{
    return db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM budget_payments WHERE basis LIKE ?)"),
                     {QStringLiteral("%") + QStringLiteral(" върху заплатите ") + payrollBasis(year, month)})
               .toInt()
           != 0;
}

IdResult DeclarationService::orderPayments(int year, int month) const
{
    try {
        if (const QString refusal = access::denied(db, user, QStringLiteral("hr.post")); !refusal.isEmpty())
            return IdResult::failure(refusal);
        if (month < 1 || month > 12 || !payrollPosted(year, month))
            return IdResult::failure(notPostedSentence(year, month));
        if (paymentsOrdered(year, month))
            return IdResult::failure(QStringLiteral("Плащанията към бюджета за %1 вече са наредени: „Банка и каса › Плащания към "
                                                    "бюджета“.")
                                         .arg(paymentsMonthLabel(year, month)));
        const FundTotals t = funds(year, month, QStringLiteral("all"));
        // A refund of the annual equalisation is paid out of the tax owed
        // (ЗДДФЛ, art. 49, para. 7).
        const Money refunded{refundOffsets().ofMonth.value(year * 100 + month)};
        const QString ending = QStringLiteral(" върху заплатите ") + payrollBasis(year, month);
        const struct {
            const char *code;
            const char *title;
            Money amount;
        } payments[] = {{"doo", "Вноски за ДОО", t[0] + t[1] + t[5]},
                        {"dzpo", "Вноски за ДЗПО", t[2] + t[3]},
                        {"health", "Здравни вноски", t[4]},
                        {"tax", "Данък по чл. 42 ЗДДФЛ", t[6] - refunded}};
        Transaction tx(db);
        int made = 0;
        for (const auto &p : payments) {
            if (p.amount.cents < 1)
                continue;
            const IdResult r = orderOneBudgetPayment(db, user, QString::fromLatin1(p.code), p.amount,
                                                     QString::fromUtf8(p.title) + ending);
            if (!r.ok())
                return r; // the transaction takes back the payments made before
            ++made;
        }
        if (made == 0)
            return IdResult::failure(QStringLiteral("Няма вноски и данък за плащане за %1.").arg(paymentsMonthLabel(year, month)));
        tx.commit();
        return IdResult::success(made);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

DeclarationExport DeclarationService::exportTo(const QString &kind, const QString &period, const QString &folder,
                                               const QDate &date) const
{
    DeclarationExport result;
    if (const QString refusal = access::denied(db, user, QStringLiteral("hr.enter")); !refusal.isEmpty()) {
        result.error = refusal;
        return result;
    }
    const ExportKind *chosen = nullptr;
    for (const ExportKind &k : exportKinds) {
        if (kind == QLatin1String(k.key))
            chosen = &k;
    }
    if (!chosen) {
        result.error = QStringLiteral("Непознат вид файл.");
        return result;
    }
    const QStringList parts = period.split(QLatin1Char('-'));
    int year = periodNumber(parts.value(0));
    int month = periodNumber(parts.value(1));
    const bool civil = kind == QLatin1String("civil");
    const bool etz = kind == QLatin1String("etz");
    const bool yearly = kind == QLatin1String("spr73");
    if (etz) {
        if (!date.isValid()) {
            result.error = QStringLiteral("Въведете деня на подаване.");
            return result;
        }
        year = date.year();
        month = 0;
    } else if (year < 1900 || year > 9999 || (!yearly && (month < 1 || month > (civil ? 4 : 12)))) {
        result.error = QStringLiteral("Изберете периода на декларацията.");
        return result;
    }
    if (yearly)
        month = 0;
    const QString label = etz      ? date.toString(QStringLiteral("dd-MM-yyyy"))
                          : yearly ? QString::number(year)
                          : civil  ? QStringLiteral("%1-%2").arg(month).arg(year)
                                   : QStringLiteral("%1-%2").arg(month, 2, 10, QLatin1Char('0')).arg(year);

    QByteArray content;
    QString error;
    int records = 0;
    QString fileName = QStringLiteral("NRA62007.TXT");
    QList<EmploymentRecord> notices;
    qint64 documentId = 0;
    int correction = 0;
    QString declared; // what a Declaration 6 leaves declared for the month
    QSet<qint64> persons; // the contracts a civil or annual file names
    if (kind == QLatin1String("d1")) {
        fileName = QStringLiteral("EMPL2021.TXT");
        // A file written from another payroll document of the month was
        // filed already: the month was reversed and run again since. The
        // filed file stays as it was; the changes go to a correcting file
        // of its own.
        documentId = DeclaredMonth::read(db, year, month).documentId;
        QList<qint64> filed;
        QSqlQuery logged = db.exec(QStringLiteral("SELECT document_id FROM declaration_log WHERE kind = ? AND year = ? AND month = ? "
                                                  "AND document_id IS NOT NULL AND document_id <> ? ORDER BY id"),
                                   {QString::fromLatin1(chosen->logKind), year, month, documentId});
        while (logged.next()) {
            const qint64 id = logged.value(0).toLongLong();
            filed.removeAll(id);
            filed.append(id);
        }
        const qint64 standing = form1Standing(year, month).value_or(0);
        const int files = db.scalar(QStringLiteral("SELECT COUNT(*) FROM declaration_log WHERE kind = ? AND year = ? AND month = ? "
                                                   "AND (document_id IS NOT NULL OR declared IS NOT NULL)"),
                                    {QString::fromLatin1(chosen->logKind), year, month})
                              .toInt();
        if (!payrollPosted(year, month) && standing > 0) {
            // Reversed and not run again: the filed records are taken back,
            // each marked "З", and the log says nothing of the month stands.
            correction = files;
            documentId = 0;
            declared = QStringLiteral("");
            content = form1Correction(year, month, standing, &error, &records);
        } else if (documentId > 0 && !filed.isEmpty() && standing == 0) {
            // Run again after its records were taken back: declared anew.
            correction = files;
            content = form1File(year, month, &error, &records);
        } else if (documentId > 0 && !filed.isEmpty()) {
            correction = int(filed.size());
            content = form1Correction(year, month, filed.constLast(), &error, &records);
        } else {
            content = form1File(year, month, &error, &records);
        }
    } else if (kind == QLatin1String("d6") || kind == QLatin1String("d6tax")) {
        const bool contributions = kind == QLatin1String("d6");
        const QString logKind = QString::fromLatin1(chosen->logKind);
        const std::optional<QString> filed = form6Declared(logKind, year, month);
        const bool filedBefore = filed.has_value();
        // The contributions of a month are owed on its pay whether or not
        // it is accrued (КСО, чл. 6, ал. 3): a month whose payroll is
        // reversed and not run again still has its filed Declaration 6,
        // which only the correcting file takes to nothing.
        if (contributions && !payrollPosted(year, month) && (!filedBefore || form6FromState(*filed).isEmpty())) {
            result.error = notPostedSentence(year, month);
            return result;
        }
        QList<Form6Group> groups = contributions ? form6(year, month) : form6Tax(year, month);
        // Never null: a month declared at nothing says so in the log.
        declared = form6State(groups);
        if (declared.isNull())
            declared = QStringLiteral("");
        // A month filed already keeps its file; what changed since goes to
        // a file of its own.
        correction = db.scalar(QStringLiteral("SELECT COUNT(*) FROM declaration_log WHERE kind = ? AND year = ? AND month = ?"),
                               {logKind, year, month})
                         .toInt();
        if (filedBefore) {
            if (*filed == declared) {
                result.error = QStringLiteral("Сумите за %1 са същите като в подадената декларация 6: няма какво да се подава.")
                                   .arg(paymentsMonthLabel(year, month));
                return result;
            }
            groups = form6Changes(form6FromState(*filed), groups);
        }
        if (groups.isEmpty() && !contributions) {
            result.error = QStringLiteral("През %1 няма удържан данък: отбележете кога са изплатени заплатите.")
                               .arg(paymentsMonthLabel(year, month));
            return result;
        }
        content = form6File(groups, &error);
        records = int(groups.size());
    } else if (etz) {
        for (const EmploymentRecord &r : employmentRecords(true)) {
            if (r.problems.isEmpty())
                notices.append(r);
        }
        if (notices.isEmpty()) {
            result.error = QStringLiteral("Няма трудови записи, готови за подаване.");
            return result;
        }
        fileName = employmentFileName();
        content = employmentFile(notices, &error);
        records = int(notices.size());
    } else if (yearly) {
        fileName = QStringLiteral("SPR73_6.xml");
        // A filed person's figures change only by a correcting report (ЗДДФЛ,
        // чл. 73, ал. 9, by 30 September), never by a second original: the
        // year's report is made again only as it was filed.
        QStringList changed;
        declared = report73State(year, &changed);
        if (const std::optional<QString> filed = form6Declared(QString::fromLatin1(chosen->logKind), year, month);
            filed && !filed->isEmpty() && *filed != declared) {
            report73State(year, &changed, *filed);
            result.error = QStringLiteral("Справката по чл. 73 за %1 г. е подадена с други суми за %2: промените се подават с "
                                          "коригираща справка (ЗДДФЛ, чл. 73, ал. 9) до 30.09.%3 г., не с нова справка.")
                               .arg(year)
                               .arg(changed.join(QStringLiteral(", ")))
                               .arg(year + 1);
            return result;
        }
        content = report73(year, &error, &records, &persons);
    } else {
        fileName = QStringLiteral("DDFL55_%1_%2.TXT").arg(year).arg(month);
        content = civilTaxFile(year, month, &error, &records, &persons);
    }
    if (content.isEmpty()) {
        result.error = error.isEmpty() ? QStringLiteral("Файлът не може да бъде създаден.") : error;
        return result;
    }

    QString title = QString::fromUtf8(chosen->title).arg(label);
    if (correction > 0)
        title += QStringLiteral(" – корекция %1").arg(correction);
    const QString subfolder = QDir(folder).filePath(title);
    if (!QDir().mkpath(subfolder)) {
        result.error = QStringLiteral("Папката „%1“ не може да бъде създадена.").arg(QDir::toNativeSeparators(subfolder));
        return result;
    }
    const QString path = QDir(subfolder).filePath(fileName);
    // Written under a temporary name and renamed when whole: a failed write
    // never leaves half a declaration where the last good one was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        file.cancelWriting();
        result.error = QStringLiteral("Файлът „%1“ не може да бъде записан.").arg(QDir::toNativeSeparators(path));
        return result;
    }
    result.path = path;
    result.records = records;
    if (etz) {
        const IdResult marked = markSent(notices, date);
        if (!marked.ok()) {
            result.error = marked.error;
            return result;
        }
    }
    const IdResult logged = logFile(QString::fromLatin1(chosen->logKind), year, civil ? month * 3 : month,
                                    correction > 0 ? QStringLiteral("%1, корекция %2").arg(fileName).arg(correction) : fileName,
                                    records, documentId, declared, persons);
    if (!logged.ok())
        result.error = QStringLiteral("Файлът „%1“ е записан, но не е вписан в дневника на декларациите: %2")
                           .arg(QDir::toNativeSeparators(path), logged.error);
    return result;
}

IdResult DeclarationService::logFile(const QString &kind, int year, int month, const QString &fileName, int records,
                                     qint64 documentId, const QString &declared, const QSet<qint64> &persons) const
{
    try {
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO declaration_log (kind, year, month, file_name, records, created_by, document_id, "
                               "declared) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                {kind, year, month, fileName, records, user,
                 documentId > 0 ? QVariant(documentId) : QVariant(QMetaType(QMetaType::LongLong)),
                 declared.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(declared)});
        const qint64 id = db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        if (kind == QLatin1String("D1"))
            PayrollService(db, user).keepDeclaredFacts(year, month, FiledFile::form1(documentId));
        else if (!persons.isEmpty())
            PayrollService(db, user).keepDeclaredFacts(year, kind == QLatin1String("SPR73") ? 12 : month, FiledFile{kind, year, month},
                                                       persons);
        writeAudit(db, user, QStringLiteral("Създаден файл за НАП: %1").arg(fileName), QStringLiteral("declaration"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

std::optional<qint64> DeclarationService::form1Standing(int year, int month) const
{
    // A file that took the records back is logged with no document and an
    // empty state; files of an earlier version, with neither, say nothing.
    QSqlQuery last = db.exec(QStringLiteral("SELECT COALESCE(document_id, 0) FROM declaration_log WHERE kind = 'D1' AND year = ? "
                                            "AND month = ? AND (document_id IS NOT NULL OR declared IS NOT NULL) "
                                            "ORDER BY id DESC LIMIT 1"),
                             {year, month});
    if (!last.next())
        return std::nullopt;
    return last.value(0).toLongLong();
}

std::optional<QString> DeclarationService::form6Declared(const QString &logKind, int year, int month) const
{
    QSqlQuery filed = db.exec(QStringLiteral("SELECT declared FROM declaration_log WHERE kind = ? AND year = ? AND month = ? "
                                             "AND declared IS NOT NULL ORDER BY id DESC LIMIT 1"),
                              {logKind, year, month});
    if (!filed.next())
        return std::nullopt;
    return filed.value(0).toString();
}

StandingDeclarations DeclarationService::standingWithoutPayroll(int year, int month) const
{
    StandingDeclarations standing;
    if (payrollPosted(year, month))
        return standing;
    for (const Form6Group &g : form6FromState(form6Declared(QStringLiteral("D6"), year, month).value_or(QString()))) {
        for (size_t i = 0; i < g.amounts.size(); ++i)
            standing.form6[i] += g.amounts[i];
    }
    standing.form1 = form1Standing(year, month).value_or(0) > 0;
    return standing;
}

std::optional<DeclarationFile> DeclarationService::lastFile(const QString &kind, int year, int month) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT file_name, records, COALESCE(created_by, ''), created_at FROM declaration_log "
                                         "WHERE kind = ? AND year = ? AND month = ? ORDER BY id DESC LIMIT 1"),
                          {kind, year, month});
    if (!q.next())
        return std::nullopt;
    DeclarationFile file{kind, q.value(0).toString(), q.value(1).toInt(), q.value(2).toString(),
                         QDateTime::fromString(q.value(3).toString(), Qt::ISODate)};
    file.outdated = payrollPosted(year, month) && !declaresTheMonth(kind, year, month);
    return file;
}

bool DeclarationService::declaresTheMonth(const QString &kind, int year, int month) const
{
    if (kind == QLatin1String("D1")) {
        const std::optional<qint64> logged = form1Standing(year, month);
        if (!logged)
            return true;
        const qint64 standing = *logged;
        const qint64 now = DeclaredMonth::read(db, year, month).documentId;
        if (standing == now)
            return true;
        if (standing == 0 || now == 0)
            return false; // records taken back, or none to declare
        // Run again since: the same records need no correction.
        const QList<Form1Record> filed = form1Of(DeclaredMonth::ofDocument(db, standing), year, month);
        const QList<Form1Record> current = form1(year, month);
        if (filed.size() != current.size())
            return false;
        QHash<qint64, QStringList> filedFields;
        for (const Form1Record &r : filed)
            filedFields.insert(r.employeeId, form1Fields(r, year, month, QString(), QString()));
        return std::all_of(current.cbegin(), current.cend(), [&](const Form1Record &r) {
            return filedFields.value(r.employeeId) == form1Fields(r, year, month, QString(), QString());
        });
    }
    if (kind == QLatin1String("D6") || kind == QLatin1String("D6TAX")) {
        const std::optional<QString> filed = form6Declared(kind, year, month);
        return !filed || *filed == form6State(kind == QLatin1String("D6") ? form6(year, month) : form6Tax(year, month));
    }
    return true;
}

} // namespace tolmo
