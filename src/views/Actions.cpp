#include "views/Actions.h"

#include "data/Database.h"
#include "services/common/SettingsService.h"
#include "views/ActionRegistry.h"
#include "views/Table.h"

#include <algorithm>
#include <stdexcept>

namespace tolmo::views {

QString ActionKey::rest(int index) const
{
    qsizetype position = 0;
    for (int n = 0; n < index; ++n) {
        position = text.indexOf(QLatin1Char(':'), position);
        if (position < 0)
            return QString();
        ++position;
    }
    return text.mid(position);
}

qint64 ActionKey::idOf(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? value : 0;
}

int ActionKey::intOf(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

ActionMonth ActionMonth::of(const QString &text)
{
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    if (dash < 0)
        return ActionMonth{ActionKey::intOf(text), 0};
    return ActionMonth{ActionKey::intOf(text.left(dash)), ActionKey::intOf(text.mid(dash + 1))};
}

ActionOutcome ActionOutcome::unknown()
{
    return failed(QStringLiteral("Непознато действие."));
}

ActionRegistry &ActionRegistry::instance()
{
    static ActionRegistry registry;
    return registry;
}

void ActionRegistry::addVerb(const QString &area, const QString &verb, ActionHandler run)
{
    verbList.push_back(Verb{area, verb, run});
}

void ActionRegistry::addDeletion(const QString &area, const QString &kind, ActionDeletion remove)
{
    deletionList.push_back(Deletion{area, kind, remove});
}

namespace {

bool matches(const QString &verb, const QString &key)
{
    if (verb.endsWith(QLatin1Char(':')) || verb == QLatin1String("reopen"))
        return key.startsWith(verb);
    return key == verb;
}

} // namespace

const ActionRegistry::Verb *ActionRegistry::verbOf(const QString &key) const
{
    const Verb *found = nullptr;
    for (const Verb &verb : verbList) {
        if (matches(verb.text, key) && (!found || verb.text.size() > found->text.size()))
            found = &verb;
    }
    return found;
}

const ActionRegistry::Deletion *ActionRegistry::deletionOf(const QString &kind) const
{
    const auto at = std::find_if(deletionList.begin(), deletionList.end(),
                                 [&](const Deletion &deletion) { return deletion.kind == kind; });
    return at == deletionList.end() ? nullptr : &*at;
}

namespace {

// "setting:four_eyes:1": a company setting switched on or off.
ActionOutcome setting(const Context &ctx, const ActionKey &key)
{
    const bool on = key.on(2);
    return ActionOutcome::of(SettingsService(ctx.db, ctx.user).set(key.field(1), on),
                             on ? QStringLiteral("Настройката е включена.")
                                : QStringLiteral("Настройката е изключена."));
}

// "delete:" followed by a row key of the screens that offer deletion; the
// areas register the kinds they delete.
ActionOutcome deleteRecord(const Context &ctx, const ActionKey &key)
{
    const ActionRegistry::Deletion *deletion = ActionRegistry::instance().deletionOf(key.field(1));
    if (!deletion)
        return ActionOutcome::failed(QStringLiteral("Записът не може да бъде изтрит."));
    return ActionOutcome::of(deletion->remove(ctx, key.idFrom(2)), QStringLiteral("Записът е изтрит."));
}

// Runs while the backend library loads; see ScreenRegistry.
[[maybe_unused]] const bool frameworkActionsRegistered = [] {
    const QString area = QStringLiteral("views");
    ActionRegistry &actions = ActionRegistry::instance();
    actions.addVerb(area, QStringLiteral("setting:"), setting);
    actions.addVerb(area, QStringLiteral("delete:"), deleteRecord);
    return true;
}();

} // namespace

QString actionVerb(const QString &key)
{
    const ActionRegistry::Verb *verb = ActionRegistry::instance().verbOf(key);
    return verb ? verb->text : QString();
}

QString runAction(const Context &ctx, const QString &key, bool *ok)
{
    bool flag = false;
    bool &result = ok ? *ok : flag;
    result = false;
    const ActionRegistry::Verb *verb = ActionRegistry::instance().verbOf(key);
    if (!verb)
        return ActionOutcome::unknown().text;
    // A failure of the data layer, or an amount that does not fit, must not
    // leave the window through the click that started it.
    try {
        const ActionOutcome outcome = verb->run(ctx, ActionKey(key));
        result = outcome.ok;
        return outcome.text;
    } catch (const DbError &e) {
        qWarning("Action %s failed: %s", qUtf8Printable(key), qUtf8Printable(e.message));
        return e.message;
    } catch (const std::overflow_error &e) {
        qWarning("Action %s failed: %s", qUtf8Printable(key), e.what());
        return QStringLiteral("Сумата е извън допустимия обхват. Действието не е извършено.");
    } catch (const std::exception &e) {
        qWarning("Action %s failed: %s", qUtf8Printable(key), e.what());
        return QStringLiteral("Действието не е извършено поради вътрешна грешка.");
    }
}

} // namespace tolmo::views
