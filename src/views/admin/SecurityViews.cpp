#include "views/admin/SecurityViews.h"

#include "data/Database.h"
#include "services/admin/GdprService.h"
#include "services/admin/IntegrityService.h"
#include "services/admin/SecurityService.h"
#include "services/admin/UserService.h"
#include "services/common/CountText.h"
#include "services/common/Identifiers.h"
#include "services/company/CompanyRegistry.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace tolmo::views {

namespace {

// A label with its value and the button that leads on.
Row securityLine(const QString &label, const QString &value, const QString &style = QString(),
                 const QString &action = QString(), const QString &key = QString())
{
    Row row;
    row.cells = {cell(label), cell(value, style.isEmpty() ? QStringLiteral("bold") : style)};
    row.action = action;
    row.key = key;
    return row;
}

Row securitySection(const QString &title)
{
    Row row;
    row.kind = QStringLiteral("section");
    row.cells = {cell(title, QStringLiteral("bold"))};
    return row;
}

Column flexColumn(const QString &title, int width, int flex)
{
    Column column;
    column.title = title;
    column.width = width;
    column.flex = flex;
    return column;
}

} // namespace

Table securityView(const Context &ctx)
{
    const DiskEncryption disk = SecurityService::diskEncryptionCached(300);
    const bool notice = SecurityService(ctx.db, ctx.user).diskNotice();
    const bool diskOn = disk.state == QLatin1String("on");
    const bool diskOff = disk.state == QLatin1String("off");

    Table table;
    table.title = QStringLiteral("Сигурност");
    table.subtitle = QStringLiteral("защита на фирмения файл и на личните данни");
    table.buttons = {Button{QStringLiteral("Лични данни"), QStringLiteral("go:file.gdpr"), false},
                     Button{QStringLiteral("Шифрован архив"), QStringLiteral("ui:declFile:sealed"), true}};
    if (diskOn)
        table.chips.append(Chip{QStringLiteral("Дискът е шифрован ✓"), false});
    else if (diskOff)
        table.chips.append(Chip{QStringLiteral("Дискът не е шифрован"), true});
    table.columns = {flexColumn(QStringLiteral("Какво"), 0, 3), flexColumn(QStringLiteral("Състояние"), 0, 5),
                     flexColumn(QString(), 120, 1)};

    table.rows.append(securitySection(QStringLiteral("Диск")));
    table.rows.append(securityLine(QStringLiteral("Фирменият файл на диска"),
                                   QStringLiteral("не се шифрова от програмата: пази го шифрованият диск на системата"),
                                   QStringLiteral("muted")));
    table.rows.append(securityLine(QStringLiteral("Шифроване от системата"), disk.text,
                                   diskOn    ? QStringLiteral("ok")
                                   : diskOff ? QStringLiteral("danger bold")
                                             : QStringLiteral("muted")));
    if (!diskOn)
        table.rows.append(securityLine(QStringLiteral("Какво да направите"),
                                       QStringLiteral("включете шифроването на диска (LUKS) от инсталацията на системата"),
                                       QStringLiteral("muted")));
    table.rows.append(securityLine(QStringLiteral("Напомняне в известията"),
                                   notice ? QStringLiteral("включено, докато дискът не е шифрован")
                                          : QStringLiteral("изключено"),
                                   notice ? QString() : QStringLiteral("muted"),
                                   notice ? QStringLiteral("Изключи") : QStringLiteral("Включи"),
                                   QStringLiteral("security:diskNotice:%1").arg(notice ? 0 : 1)));

    // Company files live in the companies folder, and their backups in its
    // "backups": the folder of the open file is that folder.
    const QFileInfo companyFile(ctx.db.path);
    const QList<BackupInfo> backups = CompanyRegistry(companyFile.absolutePath()).backups(companyFile.absoluteFilePath());
    table.rows.append(securitySection(QStringLiteral("Фирмен файл и архиви")));
    table.rows.append(securityLine(QStringLiteral("Файл"), QDir::toNativeSeparators(ctx.db.path), QStringLiteral("mono")));
    if (backups.isEmpty()) {
        table.rows.append(securityLine(QStringLiteral("Архиви на този компютър"), QStringLiteral("няма"),
                                       QStringLiteral("warn"), QStringLiteral("Архиви"), QStringLiteral("go:file.bak")));
    } else {
        QDateTime latest;
        for (const BackupInfo &backup : backups)
            latest = std::max(latest, backup.time);
        table.rows.append(securityLine(QStringLiteral("Архиви на този компютър"),
                                       QStringLiteral("%1 · последен на %2")
                                           .arg(backups.size())
                                           .arg(latest.toString(QStringLiteral("dd.MM.yyyy HH:mm"))),
                                       QString(), QStringLiteral("Архиви"), QStringLiteral("go:file.bak")));
    }
    table.rows.append(securityLine(QStringLiteral("Шифрован архив с парола"),
                                   QStringLiteral("копие на фирмения файл за пренасяне и за пазене извън компютъра"),
                                   QStringLiteral("muted"), QStringLiteral("Създай"), QStringLiteral("ui:declFile:sealed")));
    table.rows.append(securityLine(QStringLiteral("Отваряне на шифрован архив"),
                                   QStringLiteral("записва се като отделна фирма във „Файл › Фирми“"), QStringLiteral("muted"),
                                   QStringLiteral("Отвори"), QStringLiteral("ui:importFile:sealed")));
    table.rows.append(securityLine(QStringLiteral("Как се шифрова архивът"),
                                   QStringLiteral("ключ Argon2id · поток XChaCha20-Poly1305 (libsodium)"),
                                   QStringLiteral("muted")));

    const UserService users(ctx.db, ctx.user);
    const bool passwords = users.passwordsRequired();
    int active = 0, withCodes = 0;
    for (const User &u : users.users()) {
        if (!u.active)
            continue;
        ++active;
        if (u.appCodes)
            ++withCodes;
    }
    table.rows.append(securitySection(QStringLiteral("Вход")));
    table.rows.append(securityLine(QStringLiteral("Пароли"),
                                   passwords ? QStringLiteral("входът е с парола") : QStringLiteral("входът е без пароли"),
                                   passwords ? QStringLiteral("ok") : QStringLiteral("warn"), QStringLiteral("Потребители"),
                                   QStringLiteral("go:file.users")));
    table.rows.append(securityLine(QStringLiteral("Код от приложение"),
                                   QStringLiteral("%1 от %2 потребители").arg(withCodes).arg(active),
                                   withCodes > 0 ? QString() : QStringLiteral("muted")));
    table.rows.append(securityLine(QStringLiteral("Опити за вход"),
                                   QStringLiteral("журнал на успешните и неуспешните входове"), QStringLiteral("muted"),
                                   QStringLiteral("Журнал"), QStringLiteral("go:file.signins")));

    const GdprService gdpr(ctx.db, ctx.user);
    int employees = 0, others = 0;
    for (const PersonRef &person : gdpr.persons())
        ++(person.kind == QLatin1String("employee") ? employees : others);
    const int years = gdpr.keepYears();
    table.rows.append(securitySection(QStringLiteral("Лични данни")));
    table.rows.append(securityLine(QStringLiteral("Лица в данните"),
                                   countText(employees, QStringLiteral("служител"), QStringLiteral("служители")) + QStringLiteral(" · ")
                                       + countText(others, QStringLiteral("контрагент физическо лице"),
                                                   QStringLiteral("контрагенти физически лица")),
                                   QString(), QStringLiteral("Лица"), QStringLiteral("go:file.gdpr")));
    table.rows.append(securityLine(QStringLiteral("Регистър на обработванията"),
                                   countText(gdpr.activities().size(), QStringLiteral("дейност"), QStringLiteral("дейности")), QString(),
                                   QStringLiteral("Регистър"), QStringLiteral("go:file.gdr")));
    table.rows.append(securityLine(QStringLiteral("Срок за пазене на лични данни"),
                                   years >= 1 ? yearsText(years) + QStringLiteral(" след напускането или последния документ")
                                              : QStringLiteral("не е зададен"),
                                   years >= 1 ? QString() : QStringLiteral("warn"), QStringLiteral("Задай"),
                                   QStringLiteral("form:gdprkeep:0")));
    return table;
}

Table personalDataView(const Context &ctx)
{
    const GdprService gdpr(ctx.db, ctx.user);
    const int years = gdpr.keepYears();
    Table table;
    table.title = QStringLiteral("Лични данни");
    table.subtitle = years >= 1 ? QStringLiteral("срок за пазене: ") + yearsText(years)
                                : QStringLiteral("срокът за пазене не е зададен");
    table.emptyText = QStringLiteral("Във файла няма служители и контрагенти физически лица.");
    table.buttons = {Button{QStringLiteral("Регистър"), QStringLiteral("go:file.gdr"), false},
                     Button{QStringLiteral("Срок за пазене"), QStringLiteral("form:gdprkeep:0"), false},
                     Button{QStringLiteral("Заличаване"), QStringLiteral("form:gdprerase:0"), false}};
    table.columns = {flexColumn(QStringLiteral("Лице"), 0, 3),       flexColumn(QStringLiteral("Вид"), 100, 1),
                     flexColumn(QStringLiteral("ЕГН"), 110, 1),      flexColumn(QStringLiteral("Последно"), 100, 1),
                     flexColumn(QStringLiteral("Състояние"), 0, 4), flexColumn(QString(), 100, 1)};
    int expired = 0;
    for (const PersonRef &person : gdpr.persons()) {
        const QString obstacle = gdpr.eraseObstacle(person, ctx.today);
        Row row;
        row.cells = {cell(person.name, person.anonymised ? QStringLiteral("muted") : QStringLiteral("bold")),
                     cell(person.kind == QLatin1String("employee") ? QStringLiteral("служител")
                                                                   : QStringLiteral("контрагент"),
                          QStringLiteral("muted")),
                     cell(ids::masked(person.identifier), QStringLiteral("mono")), cell(date(person.lastDate)),
                     obstacle.isEmpty() ? cell(QStringLiteral("срокът изтече"), QStringLiteral("warn bold"))
                                        : cell(obstacle, QStringLiteral("muted"))};
        if (obstacle.isEmpty())
            ++expired;
        if (!person.anonymised) {
            row.action = QStringLiteral("Данни");
            row.key = QStringLiteral("ui:declFile:subject:") + personRefKey(person);
        }
        table.rows.append(row);
    }
    if (expired > 0)
        table.chips.append(Chip{QStringLiteral("%1 с изтекъл срок").arg(expired), true});
    return table;
}

Table processingRegisterView(const Context &ctx)
{
    Table table;
    table.title = QStringLiteral("Регистър на обработванията");
    table.subtitle = QStringLiteral("основанието и срокът се попълват от фирмата");
    table.emptyText = QStringLiteral("Регистърът е празен.");
    table.buttons = {Button{QStringLiteral("Лица"), QStringLiteral("go:file.gdpr"), false},
                     Button{QStringLiteral("Нова дейност"), QStringLiteral("form:gdprreg:new"), true}};
    table.columns = {flexColumn(QStringLiteral("Дейност"), 0, 3), flexColumn(QStringLiteral("Цел"), 0, 6),
                     flexColumn(QStringLiteral("Основание"), 0, 2), flexColumn(QStringLiteral("Срок"), 0, 2),
                     flexColumn(QString(), 90, 1)};
    const auto filled = [](const QString &text) {
        return text.isEmpty() ? cell(QStringLiteral("не е попълнено"), QStringLiteral("warn")) : cell(text);
    };
    for (const ProcessingActivity &a : GdprService(ctx.db, ctx.user).activities()) {
        Row row;
        row.cells = {cell(a.activity, QStringLiteral("bold")), cell(a.purpose), filled(a.basis), filled(a.retention)};
        row.action = QStringLiteral("Изтрий");
        row.key = QStringLiteral("gdprreg:delete:%1").arg(a.id);
        row.confirmTitle = QStringLiteral("Изтриване на дейност");
        row.confirmText = QStringLiteral("„%1“ ще бъде изтрита от регистъра на обработванията.").arg(a.activity);
        row.confirmOk = QStringLiteral("Изтрий");
        row.confirmUndoes = true;
        row.rowKey = QStringLiteral("gdprreg:%1").arg(a.id);
        table.rows.append(row);
    }
    return table;
}

Table integrityView(const Context &ctx)
{
    const QList<IntegrityCheck> checks = IntegrityService(ctx.db).run();
    Table table;
    table.title = QStringLiteral("Проверка на базата данни");
    table.subtitle = QStringLiteral("цялост на файла, връзки, двустранно записване, номерация, начални салда");
    table.columns = {flexColumn(QStringLiteral("Проверка"), 0, 1), flexColumn(QStringLiteral("Резултат"), 0, 1),
                     flexColumn(QString(), 110, 1)};
    bool allPassed = true;
    for (const IntegrityCheck &check : checks) {
        Row row;
        row.cells = {cell(check.title, QStringLiteral("bold")),
                     cell(check.detail, check.ok ? QStringLiteral("ok") : QStringLiteral("danger"))};
        if (!check.ok && &check == &checks.first()) {
            // A damaged file is mended by restoring a sound copy.
            row.action = QStringLiteral("Архиви");
            row.key = QStringLiteral("go:file.bak");
        } else if (check.ok || check.repair.isEmpty()) {
            row.cells.append(cell(QString()));
        } else {
            row.action = QStringLiteral("Поправи");
            row.key = QStringLiteral("repair:") + check.repair;
            row.confirmTitle = QStringLiteral("Поправка на целостта");
            row.confirmText = QStringLiteral("Програмата ще поправи това, без да променя осчетоводени документи. "
                                             "Действието се записва в одитната следа.");
            row.confirmOk = QStringLiteral("Поправи");
        }
        allPassed = allPassed && check.ok;
        table.rows.append(row);
    }
    table.chips.append(allPassed ? Chip{QStringLiteral("Без проблеми ✓"), false}
                                 : Chip{QStringLiteral("Има проблеми"), true});
    return table;
}

Builder securityBuilder(const QString &sub)
{
    if (sub == QLatin1String("sec"))
        return securityView;
    if (sub == QLatin1String("gdpr"))
        return personalDataView;
    if (sub == QLatin1String("gdr"))
        return processingRegisterView;
    if (sub == QLatin1String("chk"))
        return integrityView;
    return {};
}

} // namespace tolmo::views
