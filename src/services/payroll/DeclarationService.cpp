#include "services/payroll/DeclarationService.h"

#include "data/Database.h"
#include "services/common/Access.h"
#include "services/common/LaterVersion.h"

namespace tolmo {

DeclarationService::DeclarationService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

IdResult DeclarationService::orderPayments(int year, int month) const
{
    Q_UNUSED(year)
    Q_UNUSED(month)
    return laterVersion();
}

IdResult DeclarationService::unmarkSent(qint64 employeeId, int docType, qint64 refId) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("hr.enter"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        db.exec(QStringLiteral("DELETE FROM employment_records_sent WHERE employee_id = ? AND doc_type = ? AND ref_id = ?"),
                {employeeId, docType, refId});
        return IdResult::success(employeeId);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
