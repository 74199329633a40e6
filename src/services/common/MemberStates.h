#pragma once

#include <QString>

// Which countries the Union's VAT rules treat as member states. Northern
// Ireland stays under the Union's rules for goods and only for them (ЗДДС,
// чл. 168а; the Withdrawal Agreement's protocol on Ireland and Northern
// Ireland): every screen, file and check that asks whether a country is in
// the Union asks here, for goods or for services.
namespace tolmo::states {

// A member state of the Union (Greece as EL or GR), for services and goods.
bool isMemberState(const QString &code);
// A member state for the rules of goods: Northern Ireland (XI) too.
bool isMemberStateForGoods(const QString &code);
// A number the United Kingdom gives: GB, or XI for the goods of a trader of
// Northern Ireland, the same digits under either (чл. 168а, ал. 3).
bool isUnitedKingdomNumber(const QString &vatNumber);
// The country a partner trades goods from or to: XI for a number of
// Northern Ireland, else the country of its address.
QString goodsCountry(const QString &country, const QString &vatNumber);
// Whether a United Kingdom address lies in Northern Ireland: a postcode
// BT… in the city or the address, or a town of Northern Ireland as the city.
bool northernIrishAddress(const QString &city, const QString &address);

} // namespace tolmo::states
