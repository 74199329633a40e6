#pragma once

#include <QString>
#include <QVariantMap>

#include "services/common/IdResult.h"
#include "views/forms/FormValues.h"

#include <optional>

class AppController;
namespace tolmo {
class Database;
}

// The submissions of the form dialog's kinds. Each area's kinds live in
// their own file; each answers nothing for a kind it does not know.
QVariantMap submitForm(AppController &app, tolmo::Database &db, const QString &user, const tolmo::forms::FormKey &key,
                       const QVariantMap &values);

// After a change the window shows: rights, figures and tables reload, then
// the confirmation toast.
QVariantMap finishResult(AppController &app, const tolmo::IdResult &result, const QString &message);
// The same, and on success the view the window goes to next.
QVariantMap resultWithGo(AppController &app, const tolmo::IdResult &result, const QString &message,
                         const QString &go);

std::optional<QVariantMap> submitLedgerSetupForm(AppController &app, tolmo::Database &db, const QString &user,
                                                 const tolmo::forms::FormKey &key, const QVariantMap &values);
std::optional<QVariantMap> submitSalesForm(AppController &app, tolmo::Database &db, const QString &user,
                                           const tolmo::forms::FormKey &key, const QVariantMap &values);
std::optional<QVariantMap> submitBankForm(AppController &app, tolmo::Database &db, const QString &user,
                                          const tolmo::forms::FormKey &key, const QVariantMap &values);
std::optional<QVariantMap> submitTaxForm(AppController &app, tolmo::Database &db, const QString &user,
                                         const tolmo::forms::FormKey &key, const QVariantMap &values);
std::optional<QVariantMap> submitReportForm(AppController &app, tolmo::Database &db, const QString &user,
                                            const tolmo::forms::FormKey &key, const QVariantMap &values);
// The outgoing-mail settings and a document sent by mail (MailSubmit.cpp).
std::optional<QVariantMap> submitMailForm(AppController &app, tolmo::Database &db, const QString &user,
                                          const tolmo::forms::FormKey &key, const QVariantMap &values);
