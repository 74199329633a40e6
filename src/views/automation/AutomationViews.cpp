#include "views/automation/AutomationViews.h"

#include "services/automation/DocRuleService.h"
#include "services/admin/SecurityService.h"
#include "services/automation/NotificationService.h"
#include "services/automation/TaskService.h"
#include "services/common/LocalFolders.h"
#include "services/common/CountText.h"
#include "services/company/CompanyRegistry.h"
#include "data/Database.h"

#include <QDir>

namespace tolmo::views {

Table docRulesView(const Context &ctx)
{
    Table t;
    t.title = QStringLiteral("Правила по документ");
    t.subtitle = QStringLiteral("сметката на покупка или продажба по контрагент и текст в основанието");
    t.emptyText = QStringLiteral("Няма правила. Без правило програмата предлага сметката от предишните документи с "
                                 "контрагента.");
    t.buttons = {Button{QStringLiteral("Правила за банка"), QStringLiteral("go:nom.r"), false},
                 Button{QStringLiteral("Ново правило"), QStringLiteral("form:docrule:new"), true}};
    t.columns = {Column{QStringLiteral("Условие"), 0, 3, false},
                 Column{QStringLiteral("Сметка"), 90, 1, false},
                 Column{QStringLiteral("ДДС"), 80, 0, true},
                 Column{QStringLiteral("Бележка"), 0, 2, false},
                 Column{QStringLiteral("Състояние"), 120, 1, false},
                 Column{QString(), 100, 1, false}};
    for (const DocRule &rule : DocRuleService(ctx.db, ctx.user).rules(false)) {
        const QString condition = rule.condition();
        Row r;
        r.cells = {cell(condition, QStringLiteral("bold")), cell(rule.account, QStringLiteral("mono green")),
                   cell(rule.vatRate ? rule.vatRate->toString() + QStringLiteral(" %") : QString(),
                        QStringLiteral("right")),
                   cell(rule.note, QStringLiteral("muted")),
                   rule.active ? cell(QStringLiteral("Активно"), QStringLiteral("ok"))
                               : cell(QStringLiteral("Изключено"), QStringLiteral("muted"))};
        r.rowKey = QStringLiteral("docrule:%1").arg(rule.id);
        r.action = QStringLiteral("Изтрий");
        r.key = QStringLiteral("docrule:delete:%1").arg(rule.id);
        r.confirmTitle = QStringLiteral("Изтриване на правилото");
        r.confirmText = condition;
        r.confirmOk = QStringLiteral("Изтрий");
        r.confirmUndoes = true;
        t.rows.append(r);
    }
    return t;
}

namespace {

// A heading of its own over the rows after it.
Row headingRow(const QString &heading)
{
    Row r;
    r.kind = QStringLiteral("section");
    r.cells = {cell(heading, QStringLiteral("bold"))};
    return r;
}

} // namespace

Table noticesView(const Context &ctx)
{
    Table t;
    t.title = QStringLiteral("Известия и напомняния");
    t.subtitle =
        QStringLiteral("към %1 · срокове до десет дни, просрочия и недовършени неща").arg(date(ctx.today));
    t.emptyText = QStringLiteral("Няма нищо, което да чака.");
    t.buttons = {Button{QStringLiteral("Планирани задачи"), QStringLiteral("go:file.tk"), false},
                 Button{QStringLiteral("Напомняне"), QStringLiteral("form:reminder:new"), true}};
    t.columns = {Column{QStringLiteral("Какво"), 0, 3, false}, Column{QStringLiteral("Подробности"), 0, 3, false},
                 Column{QStringLiteral("Срок"), 110, 1, false}, Column{QString(), 100, 1, false}};
    // The status bar counts the unencrypted disk among the notices, so the
    // list it opens shows it too.
    if (SecurityService(ctx.db, ctx.user).diskNotice()
        && SecurityService::diskEncryptionCached(-1, ctx.companiesDir).state == QLatin1String("off")) {
        Row disk;
        disk.cells = {cell(QStringLiteral("Дискът не е шифрован"), QStringLiteral("warn bold")),
                      cell(QStringLiteral("фирменият файл се пази от шифроването на диска"), QStringLiteral("muted")),
                      cell(QString())};
        disk.action = QStringLiteral("Отвори");
        disk.key = QStringLiteral("go:file.sec");
        t.rows.append(disk);
    }
    const NotificationService service(ctx.db, ctx.user);
    // The status bar counts what needs attention, not what is there for
    // information: those come last among the notices, under a heading of
    // their own, so that the rows above it are the ones counted.
    bool informing = false;
    for (const Notice &notice : service.notices(ctx.today, 10)) {
        if (!informing && notice.level == QLatin1String("info")) {
            t.rows.append(headingRow(QStringLiteral("За сведение")));
            informing = true;
        }
        QString titleStyle = QStringLiteral("bold");
        if (notice.level == QLatin1String("danger"))
            titleStyle = QStringLiteral("danger bold");
        else if (notice.level == QLatin1String("warn"))
            titleStyle = QStringLiteral("warn bold");
        Row r;
        r.cells = {cell(notice.title, titleStyle), cell(notice.text, QStringLiteral("muted")),
                   cell(date(notice.date),
                        notice.date.isValid() && notice.date < ctx.today ? QStringLiteral("danger") : QString())};
        if (notice.id > 0) {
            r.action = QStringLiteral("Готово");
            r.key = QStringLiteral("reminder:done:%1").arg(notice.id);
        } else if (!notice.page.isEmpty()) {
            r.action = QStringLiteral("Отвори");
            r.key = QStringLiteral("go:") + notice.page;
        }
        t.rows.append(r);
    }
    const QDate horizon = ctx.today.addDays(10);
    bool headed = false;
    for (const Reminder &reminder : service.reminders(false)) {
        if (!reminder.dueOn.isValid() || reminder.dueOn <= horizon)
            continue;
        if (!headed) {
            t.rows.append(headingRow(QStringLiteral("Напомняния за по-късно")));
            headed = true;
        }
        Row r;
        r.cells = {cell(reminder.text), cell(QStringLiteral("напомняне"), QStringLiteral("muted")),
                   cell(date(reminder.dueOn))};
        r.action = QStringLiteral("Изтрий");
        r.key = QStringLiteral("reminder:delete:%1").arg(reminder.id);
        r.askBeforeDeleting(QStringLiteral("Изтриване на напомняне"),
                            QStringLiteral("Напомнянето „%1“ за %2 ще бъде изтрито.").arg(reminder.text, date(reminder.dueOn)));
        t.rows.append(r);
    }
    return t;
}

namespace {

Row automaticAction(const QString &name, const QString &description, bool on, const QString &view)
{
    Row r;
    r.cells = {cell(name, QStringLiteral("bold")), cell(description, QStringLiteral("muted")), cell(QString()),
               on ? cell(QStringLiteral("Включено"), QStringLiteral("ok"))
                  : cell(QStringLiteral("Изключено"), QStringLiteral("muted"))};
    r.action = QStringLiteral("Отвори");
    r.key = QStringLiteral("go:") + view;
    return r;
}

} // namespace

Table tasksView(const Context &ctx)
{
    Table t;
    t.title = QStringLiteral("Планирани задачи");
    t.subtitle = QStringLiteral("изпълняват се, докато програмата е отворена · двоен клик: кога");
    t.buttons = {Button{QStringLiteral("Папка за извлечения"), QStringLiteral("form:stmtfolder:0"), false}};
    t.columns = {Column{QStringLiteral("Задача"), 0, 2, false}, Column{QStringLiteral("Кога"), 0, 2, false},
                 Column{QStringLiteral("Последно изпълнение"), 0, 3, false},
                 Column{QStringLiteral("Състояние"), 120, 1, false}, Column{QString(), 100, 1, false}};
    const TaskService service(ctx.db, ctx.user);
    const QString folder = service.statementFolder();
    for (const Task &task : service.tasks()) {
        QString title = Task::title(task.key);
        if (task.key == QLatin1String("statements"))
            title += folder.isEmpty() ? QStringLiteral(" · няма папка")
                                      : QStringLiteral(" · ") + QDir::toNativeSeparators(folder);
        QString last = task.lastRun.isValid() ? task.lastRun.toString(QStringLiteral("dd.MM.yyyy HH:mm"))
                                              : QStringLiteral("още не е изпълнявана");
        if (!task.lastMessage.isEmpty())
            last += QStringLiteral(" · ") + task.lastMessage;
        Row r;
        r.cells = {cell(title, QStringLiteral("bold")), cell(task.when(), QStringLiteral("muted")),
                   cell(last, task.lastRun.isValid() && !task.lastOk ? QStringLiteral("danger") : QStringLiteral("muted")),
                   task.enabled ? cell(QStringLiteral("Включена"), QStringLiteral("ok"))
                                : cell(QStringLiteral("Изключена"), QStringLiteral("muted"))};
        r.rowKey = QStringLiteral("task:%1").arg(task.key);
        r.action = QStringLiteral("Изпълни");
        r.key = QStringLiteral("ui:runTask:") + task.key;
        t.rows.append(r);
    }

    t.rows.append(headingRow(QStringLiteral("Други автоматични действия")));
    const int hours = CompanyRegistry::backupIntervalHours(ctx.db);
    t.rows.append(automaticAction(QStringLiteral("Архив на фирмения файл"),
                                  hours >= 1 ? QStringLiteral("на всеки %1, ако има промени")
                                                   .arg(countText(hours, QStringLiteral("час"), QStringLiteral("часа")))
                                             : QStringLiteral("само при затваряне и ръчно"),
                                  hours >= 1, QStringLiteral("file.bak")));
    const int schedules =
        ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM report_schedules WHERE active = 1")).toInt();
    t.rows.append(automaticAction(QStringLiteral("Справки по имейл"),
                                  schedules > 0 ? countText(schedules, QStringLiteral("график"), QStringLiteral("графика"))
                                                : QStringLiteral("няма графици"),
                                  schedules > 0, QStringLiteral("rep.sch")));
    // The watched folder belongs to the attachments, whose screens come
    // after these; its setting is read as the company holds it, and counts
    // only where this computer's user chose it.
    const QString stored =
        ctx.db.scalar(QStringLiteral("SELECT COALESCE((SELECT value FROM settings "
                                     "WHERE key = 'attachments.watch_folder'), '')"))
            .toString();
    const QString watched =
        localfolders::chosenHere(ctx.db, QStringLiteral("watch"), stored) ? stored : QString();
    t.rows.append(automaticAction(QStringLiteral("Входящи документи от папка"),
                                  watched.isEmpty() ? QStringLiteral("няма наблюдавана папка")
                                                    : QDir::toNativeSeparators(watched),
                                  !watched.isEmpty(), QStringLiteral("rep.att:inbox")));
    return t;
}

Builder automationBuilder(const QString &head)
{
    if (head == QLatin1String("nom.dr"))
        return docRulesView;
    if (head == QLatin1String("file.nt"))
        return noticesView;
    if (head == QLatin1String("fs.me"))
        return monthEndView;
    if (head == QLatin1String("rep.ad"))
        return anomaliesView;
    if (head == QLatin1String("file.tk"))
        return tasksView;
    return Builder();
}

} // namespace tolmo::views
