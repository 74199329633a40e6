#include "views/attachments/AttachmentViews.h"

#include "services/attachments/AttachmentService.h"
#include "services/common/CountText.h"
#include "services/common/FileSize.h"

#include <algorithm>

namespace tolmo::views {

namespace {

QString attachmentLinksText(const Attachment &a)
{
    QStringList labels;
    for (const AttachmentLink &l : a.links)
        labels.append(l.label);
    return labels.join(QStringLiteral(", "));
}

Row attachmentRow(const Attachment &a, const QDate &today, bool inbox)
{
    Row row;
    row.rowKey = QStringLiteral("att:%1").arg(a.id);
    row.cells.append(cell(date(a.addedAt.date()), QStringLiteral("mono")));
    row.cells.append(cell(a.version >= 2 ? a.fileName + QStringLiteral(" · версия %1").arg(a.version) : a.fileName,
                          a.destroyed() ? QStringLiteral("muted") : QStringLiteral("bold")));
    if (a.links.isEmpty())
        row.cells.append(cell(QStringLiteral("входящи"), QStringLiteral("warn")));
    else
        row.cells.append(cell(attachmentLinksText(a)));
    row.cells.append(cell(a.note, QStringLiteral("muted")));
    row.cells.append(cell(fileSizeText(a.size), QStringLiteral("right")));
    if (a.destroyed())
        row.cells.append(cell(QStringLiteral("унищожен на %1").arg(date(a.destroyedAt.date())), QStringLiteral("muted")));
    else if (!a.keepUntil.isValid())
        row.cells.append(cell(QStringLiteral("без срок"), QStringLiteral("muted")));
    else
        row.cells.append(cell(QStringLiteral("%1 · до %2").arg(a.categoryName, date(a.keepUntil)),
                              a.keepUntil < today ? QStringLiteral("warn") : QString()));
    if (a.destroyed()) {
        row.cells.append(cell(QString()));
    } else if (inbox) {
        row.action = QStringLiteral("Свържи");
        row.key = QStringLiteral("form:attlink:%1").arg(a.id);
    } else {
        row.action = QStringLiteral("Отвори");
        row.key = QStringLiteral("ui:openAttachment:%1").arg(a.id);
    }
    return row;
}

} // namespace

Table attachmentsView(const Context &ctx)
{
    const AttachmentService service(ctx.db, ctx.user);
    const QString kind = ctx.arg.section(QLatin1Char(':'), 0, 0);
    bool numeric = false;
    qint64 id = ctx.arg.section(QLatin1Char(':'), 1, 1).toLongLong(&numeric);
    if (!numeric)
        id = 0;

    Table t;
    t.columns = {Column{QStringLiteral("Добавен"), 96, 1, false},     Column{QStringLiteral("Файл"), 0, 2, false},
                 Column{QStringLiteral("Прикачен към"), 0, 2, false}, Column{QStringLiteral("Бележка"), 0, 1, false},
                 Column{QStringLiteral("Размер"), 84, 0, true},       Column{QStringLiteral("Съхранение"), 210, 1, false},
                 Column{QString(), 86, 1, false}};
    QList<Attachment> files;
    bool inbox = false;
    if (kind == QLatin1String("hist")) {
        files = service.versions(id);
        std::reverse(files.begin(), files.end());
        t.title = QStringLiteral("Версии на файл");
        if (!files.isEmpty())
            t.subtitle = QStringLiteral("„%1“ · най-новата е първа").arg(files.first().fileName);
        t.buttons.append(Button{QStringLiteral("Всички файлове"), QStringLiteral("go:rep.att"), false});
        if (!files.isEmpty() && !files.first().destroyed()) {
            // A file without a keeping period, or past it, may go: the
            // form asks first.
            const Attachment &newest = files.first();
            if (!newest.keepUntil.isValid() || newest.keepUntil < ctx.today)
                t.buttons.append(Button{QStringLiteral("Унищожи"), QStringLiteral("form:attdestroy:%1").arg(newest.id),
                                        false});
            t.buttons.append(Button{QStringLiteral("Нова версия"), QStringLiteral("ui:attachVersion:%1").arg(newest.id),
                                    true});
        }
    } else if (AttachmentService::entities().contains(kind) && id > 0) {
        files = service.list(kind, id, ctx.filter, false);
        t.title = QStringLiteral("Прикачени файлове");
        // Read from the record itself: the subtitle names it also when the
        // search hides every file.
        const QString label = service.entityLabel(kind, id);
        t.subtitle = AttachmentService::entityName(kind).toLower()
                     + (label.isEmpty() ? QString() : QLatin1Char(' ') + label);
        t.emptyText = QStringLiteral("Няма прикачени файлове. Добавете с „Прикачи файл“.");
        t.buttons.append(Button{QStringLiteral("Всички файлове"), QStringLiteral("go:rep.att"), false});
        t.buttons.append(Button{QStringLiteral("Прикачи файл"), QStringLiteral("ui:attach:%1:%2").arg(kind).arg(id), true});
    } else if (kind == QLatin1String("inbox")) {
        inbox = true;
        files = service.list(QStringLiteral("inbox"), 0, ctx.filter, false);
        t.title = QStringLiteral("Входящи файлове");
        t.subtitle = QStringLiteral("още не са прикачени към нищо · двойно щракване: бележка и срок · „Свържи“ ги прикачва");
        t.emptyText = QStringLiteral("Няма входящи файлове.");
        t.buttons.append(Button{QStringLiteral("Срокове"), QStringLiteral("go:rep.ret"), false});
        t.buttons.append(Button{QStringLiteral("Папка"), QStringLiteral("form:watch"), false});
        t.buttons.append(Button{QStringLiteral("Всички файлове"), QStringLiteral("go:rep.att"), false});
        t.buttons.append(Button{QStringLiteral("Добави файл"), QStringLiteral("ui:attach:inbox"), true});
    } else {
        files = service.list(QString(), 0, ctx.filter, false);
        const qsizetype waiting = service.list(QStringLiteral("inbox"), 0, QString(), false).size();
        t.title = QStringLiteral("Прикачени файлове");
        t.subtitle = QStringLiteral("търсенето гледа в името, бележката и текста на файла");
        t.emptyText = QStringLiteral("Няма прикачени файлове.");
        t.buttons.append(Button{QStringLiteral("Срокове"), QStringLiteral("go:rep.ret"), false});
        t.buttons.append(Button{QStringLiteral("Папка"), QStringLiteral("form:watch"), false});
        t.buttons.append(Button{waiting > 0 ? QStringLiteral("Входящи (%1)").arg(waiting) : QStringLiteral("Входящи"),
                                QStringLiteral("go:rep.att:inbox"), false});
        t.buttons.append(Button{QStringLiteral("Добави файл"), QStringLiteral("ui:attach:inbox"), true});
    }
    // A search that finds nothing says so, not that there are no files.
    if (kind != QLatin1String("hist") && !ctx.filter.trimmed().isEmpty())
        t.emptyText = QStringLiteral("Няма файлове, които отговарят на търсенето.");
    for (const Attachment &a : files)
        t.rows.append(attachmentRow(a, ctx.today, inbox));
    return t;
}

Table retentionView(const Context &ctx)
{
    const AttachmentService service(ctx.db, ctx.user);
    Table t;
    t.title = QStringLiteral("Срокове за съхранение");
    t.subtitle = QStringLiteral(
        "въвеждат се от фирмата по нейната счетоводна политика · срокът тече от датата в записа на файла");
    t.buttons = {Button{QStringLiteral("Прикачени файлове"), QStringLiteral("go:rep.att"), false},
                 Button{QStringLiteral("Нов срок"), QStringLiteral("form:retention:new"), true}};
    t.columns = {Column{QStringLiteral("Код"), 110, 1, false}, Column{QStringLiteral("Вид документи / файл"), 0, 2, false},
                 Column{QStringLiteral("Основание"), 0, 1, false}, Column{QStringLiteral("Срок"), 160, 1, false},
                 Column{QString(), 100, 1, false}};
    const QList<RetentionCategory> categories = service.categories();
    if (categories.isEmpty())
        t.rows.append(plainRow({cell(QString()),
                                cell(QStringLiteral("Няма въведени срокове. Програмата не носи вградени срокове; "
                                                    "добавете ги с „Нов срок“."),
                                     QStringLiteral("muted")),
                                cell(QString()), cell(QString()), cell(QString())}));
    for (const RetentionCategory &c : categories) {
        Row row = plainRow({cell(c.code, QStringLiteral("mono bold")), cell(c.name), cell(c.basis, QStringLiteral("muted")),
                            cell(yearsText(c.years)), cell(QString())});
        row.rowKey = QStringLiteral("retention:") + c.code;
        t.rows.append(row);
    }
    const QList<Attachment> expired = service.expired(ctx.today);
    t.rows.append(plainRow({cell(QString()), cell(QStringLiteral("Файлове с изтекъл срок: %1").arg(expired.size())),
                            cell(QString()), cell(QString()), cell(QString())},
                           QStringLiteral("section")));
    for (const Attachment &a : expired) {
        Row row = plainRow({cell(a.category, QStringLiteral("mono")), cell(a.fileName, QStringLiteral("bold")),
                            cell(attachmentLinksText(a), QStringLiteral("muted")),
                            cell(QStringLiteral("изтече на %1").arg(date(a.keepUntil)), QStringLiteral("warn"))});
        row.action = QStringLiteral("Унищожи");
        row.key = QStringLiteral("att:destroy:%1").arg(a.id);
        row.confirmTitle = QStringLiteral("Унищожаване на файл");
        row.confirmText = QStringLiteral("Съдържанието на „%1“ ще бъде изтрито окончателно. Записът за файла остава в "
                                         "одитната следа.")
                              .arg(a.fileName);
        row.confirmOk = QStringLiteral("Унищожи");
        row.confirmUndoes = true;
        t.rows.append(row);
    }
    return t;
}

Builder attachmentBuilder(const QString &sub)
{
    if (sub == QLatin1String("att"))
        return attachmentsView;
    if (sub == QLatin1String("ret"))
        return retentionView;
    return Builder();
}

} // namespace tolmo::views
