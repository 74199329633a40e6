#include "SettingsService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"

#include <QSqlQuery>

namespace tolmo {

namespace {

struct SwitchDef {
    const char *key;
    const char *title;
};

const SwitchDef switches[] = {
    {"check_duplicates", "Проверка за дублирани фактури по доставчик и номер"},
    {"show_bgn", "Показване на оборотите и в левове по курс 1,95583"},
    {"backup_on_close", "Автоматичен архив при затваряне"},
    {"storno_reverse", "Сторно с обратна статия вместо червено сторно"},
    {"four_eyes", "Разделение на въвеждащ и одобряващ при осчетоводяване"},
    {"auto_signout", "Автоматичен изход след 15 минути без действие (при пароли)"},
    {"vat_refund_92_3", "ДДС за възстановяване в 30-дневен срок по чл. 92, ал. 3 ЗДДС (клетка 81)"},
    {"vat_refund_92_4", "ДДС за възстановяване в 30-дневен срок по чл. 92, ал. 4 ЗДДС (клетка 82)"},
};

} // namespace

SettingsService::SettingsService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

QList<SettingSwitch> SettingsService::settings() const
{
    QList<SettingSwitch> list;
    for (const SwitchDef &def : switches) {
        const QString key = QString::fromUtf8(def.key);
        list << SettingSwitch{key, QString::fromUtf8(def.title), isOn(key, false)};
    }
    return list;
}

bool SettingsService::isOn(const QString &key, bool defaultValue) const
{
    QSqlQuery query = db.exec(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key});
    if (!query.next())
        return defaultValue;
    return query.value(0).toString() == QLatin1String("1");
}

IdResult SettingsService::set(const QString &key, bool on) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        QString title;
        for (const SwitchDef &def : switches) {
            if (key == QLatin1String(def.key))
                title = QString::fromUtf8(def.title);
        }
        // Only the switches of the settings screen: every other key (the
        // security policy, the submitter, the second book...) changes
        // through its own service, with its own right, checks and audit.
        if (title.isEmpty())
            return IdResult::failure(QStringLiteral("Няма такава настройка."));
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) "
                               "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                {key, on ? QStringLiteral("1") : QStringLiteral("0")});
        writeAudit(db, user,
                   (on ? QStringLiteral("Включена настройка: ") : QStringLiteral("Изключена настройка: ")) + title,
                   QStringLiteral("settings"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
