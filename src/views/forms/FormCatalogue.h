#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "views/Table.h"
#include "views/forms/FormValues.h"

#include <optional>

namespace tolmo {
class Database;
}

// The descriptor of every form kind: what the generic form dialog shows for
// a form key, read at that moment from the open company.
namespace tolmo::forms {

// What a descriptor reads besides the company file: the state of the
// window's controller at the moment the dialog opens.
struct FormContext {
    const Database &db;
    QString user;        // the signed-in user's full name; empty when nobody
    QString companyName;
    QDate period;        // first day of the current period
    QDate today;
    bool highContrast = false;
    int zoom = 100;
    // The controller holds the outgoing-mail password of this session.
    bool mailPasswordHeld = false;
};

// The forms of one area, each area in its own file: the kinds it builds and
// the descriptor of one of them (a failed read throws DbError). Each area
// registers its own in the FormRegistry.
struct AreaForms {
    QStringList kinds;
    QVariantMap (*describe)(const FormContext &ctx, const FormKey &key) = nullptr;
};
// Every kind the form dialog knows: the session's own, then those of the
// areas in the order of the areas' names.
const QStringList &formKinds();
// True for the kinds whose forms this version of the program has.
bool formKindBuilt(const QString &kind);

// The descriptor of the key; the empty map for a kind that is none of the
// catalogue's. A failed read throws DbError.
QVariantMap formFor(const FormContext &ctx, const QString &key);

// The builders of the session's own kinds: the sign-in, the accessibility
// and the column choice (SessionForms.cpp).
QVariantMap loginForm(const FormContext &ctx);
QVariantMap accessForm(const FormContext &ctx);
QVariantMap columnsForm(const FormContext &ctx, const QString &viewKey);
// The table of a view as its column chooser sees it; nothing when no area
// knows the key. Shared by the chooser and its submission.
std::optional<views::Table> viewTable(const FormContext &ctx, const QString &viewKey);

} // namespace tolmo::forms
