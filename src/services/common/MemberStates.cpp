#include "services/common/MemberStates.h"

#include <QRegularExpression>
#include <QStringList>

namespace tolmo::states {

bool isMemberState(const QString &code)
{
    static const QStringList members = {
        QStringLiteral("AT"), QStringLiteral("BE"), QStringLiteral("BG"), QStringLiteral("CY"), QStringLiteral("CZ"),
        QStringLiteral("DE"), QStringLiteral("DK"), QStringLiteral("EE"), QStringLiteral("EL"), QStringLiteral("GR"),
        QStringLiteral("ES"), QStringLiteral("FI"), QStringLiteral("FR"), QStringLiteral("HR"), QStringLiteral("HU"),
        QStringLiteral("IE"), QStringLiteral("IT"), QStringLiteral("LT"), QStringLiteral("LU"), QStringLiteral("LV"),
        QStringLiteral("MT"), QStringLiteral("NL"), QStringLiteral("PL"), QStringLiteral("PT"), QStringLiteral("RO"),
        QStringLiteral("SE"), QStringLiteral("SI"), QStringLiteral("SK"),
    };
    return members.contains(code.trimmed().toUpper());
}

bool isMemberStateForGoods(const QString &code)
{
    // Northern Ireland stays under the Union's VAT rules for goods, and only
    // for them (ЗДДС, чл. 168а, ал. 2).
    return isMemberState(code) || code.trimmed().toUpper() == QLatin1String("XI");
}

bool isUnitedKingdomNumber(const QString &vatNumber)
{
    const QString number = vatNumber.trimmed().toUpper();
    return number.startsWith(QLatin1String("GB")) || number.startsWith(QLatin1String("XI"));
}

QString goodsCountry(const QString &country, const QString &vatNumber)
{
    // A trader of Northern Ireland keeps a United Kingdom address (GB) and
    // trades goods under a number that begins with XI (чл. 168а, ал. 3).
    if (vatNumber.trimmed().toUpper().startsWith(QLatin1String("XI")))
        return QStringLiteral("XI");
    return country.trimmed().toUpper();
}

bool northernIrishAddress(const QString &city, const QString &address)
{
    static const QRegularExpression postcode(QStringLiteral("\\bBT[0-9]{1,2} ?[0-9][A-Z]{2}\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (postcode.match(city + QLatin1Char(' ') + address).hasMatch())
        return true;
    // The towns of Northern Ireland a city field names, in English and in
    // Bulgarian; none of them is the name of a town elsewhere in the United
    // Kingdom (Bangor, also a town in Wales, is left to the postcode).
    static const QStringList towns = {
        QStringLiteral("belfast"),      QStringLiteral("белфаст"),       QStringLiteral("derry"),
        QStringLiteral("londonderry"),  QStringLiteral("лондондери"),    QStringLiteral("дери"),
        QStringLiteral("lisburn"),      QStringLiteral("newry"),         QStringLiteral("armagh"),
        QStringLiteral("craigavon"),    QStringLiteral("ballymena"),     QStringLiteral("newtownabbey"),
        QStringLiteral("omagh"),        QStringLiteral("enniskillen"),   QStringLiteral("coleraine"),
        QStringLiteral("portadown"),    QStringLiteral("carrickfergus"), QStringLiteral("larne"),
        QStringLiteral("dungannon"),    QStringLiteral("downpatrick"),   QStringLiteral("newtownards"),
        QStringLiteral("banbridge"),    QStringLiteral("lurgan"),        QStringLiteral("antrim"),
        QStringLiteral("strabane"),     QStringLiteral("limavady"),      QStringLiteral("cookstown"),
        QStringLiteral("magherafelt"),  QStringLiteral("holywood"),      QStringLiteral("ballymoney"),
    };
    return towns.contains(city.simplified().toLower());
}

} // namespace tolmo::states
