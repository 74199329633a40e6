#pragma once

#include "services/common/IdResult.h"
#include "views/Table.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace tolmo::views {

// The fields of an action key, split at ":". Field 0 is the first word of
// the verb.
class ActionKey {
public:
    explicit ActionKey(const QString &key) : text(key), fields(key.split(QLatin1Char(':'))) {}

    QString field(int index) const { return fields.value(index); }
    // Field `index` and everything after it, colons included.
    QString rest(int index) const;

    // Text that is not a number reads as 0: the service then finds no record
    // and says so in its own words.
    static qint64 idOf(const QString &text);
    static int intOf(const QString &text);
    static bool isOn(const QString &text) { return text == QLatin1String("1"); }

    qint64 id(int index) const { return idOf(field(index)); }
    // The number that is the rest of the key from field `index` on.
    qint64 idFrom(int index) const { return idOf(rest(index)); }
    int number(int index) const { return intOf(field(index)); }
    // Field `index` is "1".
    bool on(int index) const { return isOn(field(index)); }

    const QString text;

private:
    const QStringList fields;
};

struct ActionMonth {
    int year = 0;
    int month = 0;

    // "2025-3": the year, "-" and the month, split at the first "-".
    static ActionMonth of(const QString &text);
    // The current period of the window.
    static ActionMonth period(const Context &ctx) { return ActionMonth{ctx.period.year(), ctx.period.month()}; }
};

// What a verb answers: its sentence on success, else the error text.
struct ActionOutcome {
    QString text;
    bool ok = false;

    static ActionOutcome done(const QString &text) { return ActionOutcome{text, true}; }
    static ActionOutcome failed(const QString &text) { return ActionOutcome{text, false}; }
    // A service's result: its own error text unchanged, or the verb's sentence.
    static ActionOutcome of(const IdResult &result, const QString &success)
    {
        return result.ok() ? done(success) : failed(result.error);
    }
    // "Непознато действие.": no verb takes the key.
    static ActionOutcome unknown();
};

using ActionHandler = ActionOutcome (*)(const Context &ctx, const ActionKey &key);
// The deletion of one record of a kind offered by "delete:<kind>:<id>".
using ActionDeletion = IdResult (*)(const Context &ctx, qint64 id);

// The verbs of the action keys that rows, toolbar buttons and ribbon
// commands carry. Each area registers its verbs from its own folder, through
// the registrar object of its screens (see ScreenRegistry), so the
// dispatcher names no service of an area.
class ActionRegistry {
public:
    static ActionRegistry &instance();

    struct Verb {
        QString area;
        QString text;
        ActionHandler run = nullptr;
    };
    struct Deletion {
        QString area;
        QString kind;
        ActionDeletion remove = nullptr;
    };

    // A verb ending in ":" takes every key that starts with it, and so does
    // "reopen"; any other verb must be the whole key. Case-sensitive, never
    // trimmed. Where two verbs take a key, the longer one wins, so that
    // "delete:legal:" is not taken by "delete:" nor "year:close" by "year:".
    void addVerb(const QString &area, const QString &verb, ActionHandler run);
    // A kind of record the generic "delete:<kind>:<id>" removes.
    void addDeletion(const QString &area, const QString &kind, ActionDeletion remove);

    const Verb *verbOf(const QString &key) const;
    const Deletion *deletionOf(const QString &kind) const;

    const std::vector<Verb> &verbs() const { return verbList; }
    const std::vector<Deletion> &deletions() const { return deletionList; }

private:
    ActionRegistry() = default;
    std::vector<Verb> verbList;
    std::vector<Deletion> deletionList;
};

} // namespace tolmo::views
