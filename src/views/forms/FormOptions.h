#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace tolmo {
class Database;
struct User;
}

// The drop-down lists that many forms share, read from the open company,
// and the two orders the forms impose on lists taken from elsewhere. A
// failed read throws DbError out of the builder.
namespace tolmo::forms {

// {"0", "— без контрагент —"}, then the active partners by id.
QVariantList partnerOptions(const Database &db);
// The postable active accounts in chart order; without classes 6 and 7 for
// a liability.
QVariantList accountOptions(const Database &db, bool skipIncomeExpense);
// The first code of `codes` that a list built by accountOptions offers, or
// empty: a form proposes the chart's usual account only where it is there.
QString proposedAccount(const QVariantList &accounts, const QStringList &codes);
// The date a new document of the working month starts with: today while
// today lies in that month; else the last date a document of the month
// has, or the month's last day, so that a month entered after its end
// does not take today's date document after document.
QDate proposedDocumentDate(const Database &db, const QDate &period, const QDate &today);
// The six partner roles, value equal to text.
QVariantList partnerRoleOptions();
// The euro, then the active currencies by code.
QVariantList currencyOptions(const Database &db);
// The units in the order of creation, active or the current one; a current
// code that no unit has leads the list.
QVariantList unitOptions(const Database &db, const QString &currentCode);

// {"0", "цените от каталога"}, then every price list, active or not, by
// name.
QVariantList priceListOptions(const Database &db);
// {"0", "30 дни (по подразбиране)"}, then the payment terms by days and
// name: the active ones and the partner's own, even when retired.
QVariantList paymentTermOptions(const Database &db, qint64 partnerId);

// NAP nomenclature codes that share the first two characters of the
// company account's code first, each group ascending.
void saftCodeOrder(QStringList &codes, const QString &accountCode);
// The most recent sign-in first, the chief accountant first among equals,
// otherwise the given order (stable).
void sortUsersForLogin(QList<User> &users);

} // namespace tolmo::forms
