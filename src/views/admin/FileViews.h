#pragma once

#include "views/Table.h"

#include <QString>

class QJsonValue;

namespace tolmo::views {

// The router of the screens of this area: the builder for the sub-key of a
// "file" view key, a page of the backstage ("users"), or an empty one for a
// key the area does not know.
Builder fileBuilder(const QString &sub);

// The two row shapes of the information pages: a bold heading across the
// table, and a muted label beside its bold value.
void section(Table &table, const QString &title);
void row(Table &table, const QString &label, const QString &value);
// A stored ISO date-time as "dd.MM.yyyy HH:mm"; any other text unchanged.
QString timestampText(const QString &stored);

Table companyDataView(const Context &ctx);
Table periodsView(const Context &ctx);
Table exportHubView(const Context &ctx);
Table settingsView(const Context &ctx);
Table policyView(const Context &ctx);

Table usersView(const Context &ctx);
Table signInLogView(const Context &ctx);

Table rolesView(const Context &ctx);
Table roleRightsView(const Context &ctx);

// The audit trail; with an entry id as the argument, that entry's detail.
Table auditView(const Context &ctx);
Table auditEntryView(const Context &ctx);
QString auditTableLabel(const QString &table);
QString auditFieldLabel(const QString &field);
// One old or new value of a captured change as the trail shows it.
QString auditValueText(const QString &field, const QJsonValue &value);

// The legal parameters; with a parameter key as the argument, its history.
Table legalParamsView(const Context &ctx);
Table legalPackageView(const Context &ctx);

} // namespace tolmo::views
