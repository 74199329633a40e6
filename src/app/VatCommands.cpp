// The window's commands of the VAT tab.
#include "AppController.h"
#include "Guard.h"

#include "data/Database.h"
#include "services/common/Access.h"
#include "services/vat/NapExport.h"
#include "services/vat/VatService.h"

#include <QDir>

using namespace tolmo;

bool AppController::exportNapFiles(const QString &folder)
{
    return guarded(*this, false, [&] {
        if (!m_db)
            return false;
        const QDate period = periodStart.isValid() ? periodStart : QDate::currentDate();
        const QString path = QDir::cleanPath(folder.trimmed());
        const IdResult result = NapExport(*m_db, m_userName).write(period.year(), period.month(), path);
        if (!result.ok()) {
            notifyError(result.error);
            return false;
        }
        notify(QStringLiteral("Файловете за НАП за %1 са записани в %2 (%3 бр.).")
                   .arg(period.toString(QStringLiteral("MM.yyyy")), QDir::toNativeSeparators(path))
                   .arg(result.id));
        return true;
    });
}

bool AppController::checkVat()
{
    return guarded(*this, false, [&] {
        if (!m_db)
            return false;
        const QString refused = access::denied(*m_db, m_userName, QStringLiteral("vat.view"));
        if (!refused.isEmpty()) {
            notifyError(refused);
            return false;
        }
        const QDate period = periodStart.isValid() ? periodStart : QDate::currentDate();
        const VatCheck check = VatService(*m_db).check(period.year(), period.month());
        const bool agrees = check.salesVat == check.account4532 && check.purchaseCredit == check.account4531;
        if (agrees)
            notify(check.message());
        else
            notifyError(check.message());
        return agrees;
    });
}
