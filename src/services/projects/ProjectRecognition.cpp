/*
 * Compares the revenue a contract has earned by a date with the revenue already booked and turns
 * the difference into a one-line document of that date. The checks run first, and each one that
 * fails returns its text before anything is saved. ProjectService supplies both figures and the
 * project's dimension value, and DocumentService saves the finished document. The post flag is
 * handed on to it unchanged.
 */
#include "services/projects/ProjectRecognition.h"

#include "data/Database.h"
#include "services/common/Access.h"
#include "services/documents/DocumentService.h"
#include "services/reports/ProjectService.h"

namespace tolmo {

namespace {

// An account can be used only if it exists, is active and is not a group; an unknown code matches
// no row and gives false.
bool usableAccount(const Database &db, const QString &code)
{
    return db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = ? AND kind <> 'group' AND active = 1)"),
                     {code})
        .toBool();
}

} // namespace

IdResult recogniseProjectRevenue(const Database &db, const QString &user, qint64 projectId, const QDate &date,
                                 const QString &receivableAccount, const QString &revenueAccount, bool post)
{
    try {
        // The rights catalogue has no "fs.enter" or "fs.post": a recognition is
        // a closing entry of the statements and takes their "close" right.
        const QString refusal = access::denied(db, user, QStringLiteral("fs.close"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const ProjectService projects(db, user);
        const std::optional<Project> project = projects.load(projectId);
        if (!project)
            return IdResult::failure(QStringLiteral("Проектът не съществува."));
        const ProjectState state = projects.state(*project, date);
        // completion is optional and is dereferenced for the basis text below, so this check has
        // to stay ahead of it.
        if (!state.completion)
            return IdResult::failure(QStringLiteral("Въведете планираните разходи или степента на завършеност на договора."));
        if (project->contract.cents <= 0)
            return IdResult::failure(QStringLiteral("Въведете договорената сума."));
        if (!usableAccount(db, receivableAccount) || !usableAccount(db, revenueAccount)
            || receivableAccount == revenueAccount || !revenueAccount.startsWith(QLatin1Char('7')))
            return IdResult::failure(QStringLiteral("Изберете сметка за вземането по договора и приходна сметка."));
        // With 600.00 due and 450.00 booked the difference is 150.00 and the receivable is
        // debited; with 400.00 due it is -50.00 and the two accounts change sides.
        const Money difference = state.dueRevenue - state.revenue;
        if (difference.cents == 0)
            return IdResult::failure(QStringLiteral("Признатият приход вече отговаря на степента на завършеност."));

        DocumentInput input;
        input.typeCode = QStringLiteral("МО");
        input.date = date;
        input.partnerId = project->partnerId;
        input.partnerLabel = QStringLiteral("Вътрешен документ");
        input.basis = QStringLiteral("Приход по договор %1 при завършеност %2 %")
                          .arg(project->code, state.completion->toString());
        EntryLine line;
        if (difference.cents > 0) {
            line.debit = receivableAccount;
            line.credit = revenueAccount;
            line.amount = difference;
            line.note = QStringLiteral("Признат приход по степен на завършеност");
        } else {
            line.debit = revenueAccount;
            line.credit = receivableAccount;
            // Negated because the swapped accounts already express the reduction, so the line
            // amount stays positive.
            line.amount = -difference;
            line.note = QStringLiteral("Намален приход по степен на завършеност");
        }
        line.partnerId = project->partnerId;
        line.dims[projects.dimension()] = project->valueId;
        DocumentService documents(db, user, PostingAccounts::standard());
        // The same right as checked at the top, set before saveLines is called.
        documents.rightsModule = QStringLiteral("fs");
        documents.rightsOperation = QStringLiteral("close");
        return documents.saveLines(input, {line}, post);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
