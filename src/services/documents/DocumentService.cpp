// The document service: the checks all its operations share, and the two
// helpers that fill entry lines before a save (settlement partners, currency
// data of partner lines).
#include "services/documents/DocumentService.h"

#include "data/Database.h"
#include "data/KeptStatements.h"
#include "services/common/Access.h"
#include "services/ledger/AnalyticsService.h"
#include "services/ledger/ChartService.h"
#include "services/ledger/PeriodService.h"

#include <QSet>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace tolmo {

namespace {

int signOf(qint64 v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

} // namespace

DocumentService::DocumentService(const Database &db, QString userName, PostingAccounts accounts)
    : database(db)
    , user(std::move(userName))
    , repository(db)
    , engine(std::move(accounts))
{
}

QString DocumentService::entryLinesProblem(const QList<EntryLine> &lines) const
{
    if (lines.isEmpty())
        return QStringLiteral("Документ без статии не може да бъде записан.");
    // Lines that cannot be summed would leave a draft whose total, and every
    // turnover over it, fails to compute.
    Money sum;
    for (const EntryLine &line : lines) {
        const bool amountTaken = line.amount.cents > 0 || (redLines && line.amount.cents < 0);
        if (!amountTaken || line.debit.isEmpty() || line.credit.isEmpty() || line.debit == line.credit)
            return QStringLiteral("Невалидна статия: %1").arg(line.note);
        try {
            sum += line.amount;
        } catch (const std::overflow_error &) {
            return valueTooLarge();
        }
    }
    return QString();
}

QString DocumentService::deny(const QString &typeCode, const QString &kindKey, const char *operation) const
{
    // A document that belongs to a module of its own (invoices, bank and cash
    // documents, payroll, stock) is guarded by that module whoever saves it;
    // the override names the module of the general documents (memorial
    // orders and the like) that another area books for itself.
    const QString own = access::moduleOf(typeCode, kindKey);
    const QString module = own == QLatin1String("ops") && !rightsModule.isEmpty() ? rightsModule : own;
    const QString op = rightsOperation.isEmpty() ? QString::fromLatin1(operation) : rightsOperation;
    return access::denied(database, user, module + QLatin1Char('.') + op);
}

QString DocumentService::checkDate(const QDate &date) const
{
    if (!date.isValid())
        return QStringLiteral("Въведете валидна дата.");
    if (PeriodService(database, user).isClosed(date))
        return QStringLiteral("Период %1 е приключен. Отключете го от Файл › Периоди.")
            .arg(date.toString(QStringLiteral("MM.yyyy")));
    return QString();
}

QString DocumentService::storedDraft(qint64 id, const QString &typeCode, bool invoicesElsewhere,
                                     Document &document) const
{
    const std::optional<Document> stored = repository.load(id);
    if (!stored)
        return QStringLiteral("Документът не съществува.");
    if (stored->posted)
        return QStringLiteral("Осчетоводен документ не може да бъде променян. Сторнирайте го.");
    QString problem = checkDate(stored->date);
    if (!problem.isEmpty())
        return problem;
    if (invoicesElsewhere && isInvoiceKind(stored->kind))
        return QStringLiteral("Фактура се променя от формата за фактури.");
    // Overwriting a draft needs the right of the module it belongs to, not
    // only that of the type it is saved as now.
    if (stored->typeCode != typeCode) {
        problem = deny(stored->typeCode, docKindKey(stored->kind), "enter");
        if (!problem.isEmpty())
            return problem;
    }
    document = *stored;
    return QString();
}

bool DocumentService::duplicatesChecked() const
{
    return settingText(database, QStringLiteral("check_duplicates")) != QLatin1String("0");
}

void DocumentService::stampCreator(qint64 id) const
{
    keptExec(database, QStringLiteral("UPDATE documents SET created_by = ? WHERE id = ?"), {user, id});
}

void DocumentService::writeDraft(Document &document, const DocumentInput &input) const
{
    AnalyticsService(database, QString()).apply(document.lines, input.analytics);
    assignSettlementPartners(document.lines, input.settlements);
    if (input.id >= 1) {
        document.id = input.id;
        repository.updateDraft(document, input.readRevision);
        stampCreator(document.id);
    } else {
        document.id = repository.insertDraft(document, std::nullopt, user);
    }
}

QString DocumentService::fourEyesError(qint64 id) const
{
    if (settingText(database, QStringLiteral("four_eyes")) != QLatin1String("1"))
        return QString();
    const QString creator =
        keptScalar(database, QStringLiteral("SELECT COALESCE(created_by, '') FROM documents WHERE id = ?"), {id}).toString();
    if (!creator.isEmpty() && creator == user)
        return QStringLiteral("Разделение на въвеждащ и одобряващ: документ, въведен от вас, се осчетоводява от друг "
                              "потребител.");
    return QString();
}

void DocumentService::markCurrency(Document &document) const
{
    const QString &currency = document.extras.currency;
    if (currency.isEmpty() || currency == QLatin1String("EUR"))
        return;
    const QString account = document.kind == DocKind::sell ? QStringLiteral("411") : QStringLiteral("401");
    QList<qsizetype> partnerLines;
    qint64 sum = 0;
    for (qsizetype i = 0; i < document.lines.size(); ++i) {
        const EntryLine &line = document.lines.at(i);
        if (line.debit == account || line.credit == account) {
            partnerLines.append(i);
            sum += line.amount.cents;
        }
    }
    if (partnerLines.isEmpty() || sum == 0)
        return;
    const qint64 fxTotal = document.fxTotal().cents;
    // A credit note has negative lines and a negative total: the shares are
    // taken of the magnitudes, and the sign follows the line.
    qint64 given = 0;
    for (qsizetype n = 0; n < partnerLines.size(); ++n) {
        EntryLine &line = document.lines[partnerLines.at(n)];
        line.currency = currency;
        line.fxRate = document.extras.fxRate;
        if (n + 1 == partnerLines.size()) {
            line.fxAmount = Money{fxTotal - given};
        } else {
            const int sign = signOf(fxTotal) * signOf(line.amount.cents) * signOf(sum);
            const qint64 share = mulDivRound(std::llabs(fxTotal), std::llabs(line.amount.cents), std::llabs(sum));
            line.fxAmount = Money{sign * share};
            given += line.fxAmount.cents;
        }
    }
}

void DocumentService::assignSettlementPartners(QList<EntryLine> &lines, const QList<SettlementInput> &settlements) const
{
    if (settlements.isEmpty())
        return;
    const QHash<QString, OpenItem> items = SettlementService(database).itemsOf(settlements);
    for (const SettlementInput &s : settlements) {
        if (s.lineNo <= 0 || s.lineNo > lines.size())
            throw DbError(QStringLiteral("Плащането сочи несъществуващ ред %1.").arg(s.lineNo));
        const auto item = items.constFind(s.key);
        if (item != items.constEnd())
            lines[s.lineNo - 1].partnerId = item->partnerId;
    }
}

QString DocumentService::inactiveAccountError(const QList<EntryLine> &lines) const
{
    // A posting of three lines names two to four accounts: each is looked up
    // by its key with a statement kept prepared, which costs less than one
    // statement for them all bound and read through the driver.
    QStringList codes;
    for (const EntryLine &line : lines) {
        for (const QString &code : {line.debit, line.credit}) {
            if (codes.contains(code))
                continue;
            codes << code;
            if (!keptScalar(database,
                            QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = ? AND kind <> 'group' "
                                           "AND active = 1)"),
                            {code})
                     .toBool())
                return unpostableAccountText(database, code);
        }
    }
    return QString();
}

} // namespace tolmo
