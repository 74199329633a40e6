#include "services/vat/VatRegistration.h"

#include "services/company/CompanyService.h"

namespace tolmo {

namespace {

QString dotted(const QDate &date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

VatRegistration::VatRegistration(const Database &db)
{
    const CompanyService company(db);
    recorded = company.isInitialized();
    if (!recorded)
        return;
    const CompanyInfo info = company.info();
    vatNumber = info.vatNumber.trimmed();
    from = info.vatRegisteredOn;
    until = info.vatRegisteredUntil;
}

bool VatRegistration::covers(const QDate &date) const
{
    if (!recorded)
        return true;
    if (vatNumber.isEmpty())
        return false;
    if (!date.isValid())
        return true;
    return (!from.isValid() || date >= from) && (!until.isValid() || date <= until);
}

bool VatRegistration::coversMonth(int year, int month) const
{
    const QDate first(year, month, 1);
    if (!first.isValid())
        return covers(first);
    // The month the registration starts or ends in is registered for its
    // days of the registration.
    return covers(first.addMonths(1).addDays(-1)) || covers(first);
}

QString VatRegistration::notRegisteredWhy(const QDate &date) const
{
    if (vatNumber.isEmpty())
        return QStringLiteral("няма ИН по ДДС във „Файл › Данни за фирмата“");
    if (until.isValid() && date.isValid() && date > until)
        return QStringLiteral("регистрацията е прекратена, последният ѝ ден е %1").arg(dotted(until));
    return QStringLiteral("регистрирана е от %1").arg(dotted(from));
}

QString VatRegistration::notRegisteredOn(const QDate &date) const
{
    return QStringLiteral("Към %1 фирмата не е регистрирана по ЗДДС (%2)").arg(dotted(date), notRegisteredWhy(date));
}

QString VatRegistration::saleRefusal(const QDate &date) const
{
    if (covers(date))
        return QString();
    return notRegisteredOn(date)
        + QStringLiteral(" и не начислява ДДС по фактурите си (чл. 113, ал. 9 от ЗДДС): изберете ставка „без ДДС“.");
}

QString VatRegistration::protocolRefusal(const QDate &date) const
{
    if (covers(date))
        return QString();
    return notRegisteredOn(date)
        + QStringLiteral(" и не съставя протоколи по чл. 117 от ЗДДС: въведете доставката като фактура за покупка.");
}

QString VatRegistration::documentNote(const QDate &date, const QString &kindKey) const
{
    if (covers(date))
        return QString();
    if (kindKey == QLatin1String("sell"))
        return notRegisteredOn(date) + QStringLiteral(": фактурата е без ДДС и не влиза в дневника за продажбите.");
    if (kindKey == QLatin1String("buy"))
        return notRegisteredOn(date)
            + QStringLiteral(": ДДС по фактурата е част от разхода, без данъчен кредит, и тя не влиза в дневника за "
                             "покупките.");
    if (kindKey == QLatin1String("vop"))
        return protocolRefusal(date);
    return QString();
}

QString VatRegistration::monthNote(int year, int month) const
{
    if (coversMonth(year, month))
        return QString();
    return QStringLiteral("Фирмата не е регистрирана по ЗДДС през %1 (%2): за месеца няма дневници по ДДС и "
                          "справка-декларация.")
        .arg(QStringLiteral("%1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year),
             notRegisteredWhy(QDate(year, month, 1)));
}

} // namespace tolmo
