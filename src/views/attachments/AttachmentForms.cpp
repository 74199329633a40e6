#include "views/attachments/AttachmentForms.h"

#include "views/forms/FormCatalogue.h"

#include "data/Database.h"
#include "services/attachments/AttachmentService.h"
#include "services/common/CountText.h"
#include "views/forms/FormBuilders.h"

#include <QDir>
#include <QSqlQuery>

namespace tolmo::forms {

namespace {

QVariantMap attachmentForm(const FormContext &ctx, const QString &argument)
{
    const AttachmentService service(ctx.db, ctx.user);
    const std::optional<Attachment> a = service.attachment(idOf(argument));
    if (!a)
        return {};
    QVariantList categories{makeOption(QString(), QStringLiteral("без срок"))};
    for (const RetentionCategory &c : service.categories())
        categories.append(makeOption(c.code, QStringLiteral("%1 · %2").arg(c.name, yearsText(c.years))));
    const qsizetype chain = service.versions(a->id).size();
    QStringList labels;
    for (const AttachmentLink &l : a->links)
        labels.append(l.label);
    const QString subtitle =
        QStringLiteral("%1 · добавен на %2 от %3%4%5")
            .arg(labels.isEmpty() ? QStringLiteral("във входящи")
                                  : QStringLiteral("прикачен към ") + labels.join(QStringLiteral(", ")),
                 dateText(a->addedAt.date()), a->addedBy.isEmpty() ? QStringLiteral("програмата") : a->addedBy,
                 chain >= 2 ? QStringLiteral(" · версия %1 от %2").arg(a->version).arg(chain) : QString(),
                 a->destroyed() ? QStringLiteral(" · унищожен") : QString());
    return makeForm(a->fileName, subtitle, QStringLiteral("Запиши"),
                    {makeField(QStringLiteral("note"), QStringLiteral("Бележка"), a->note, QStringLiteral("text")),
                     makeField(QStringLiteral("category"), QStringLiteral("Срок за съхранение"), a->category,
                               QStringLiteral("combo"), categories, true),
                     placeholderField(QStringLiteral("from"), QStringLiteral("Срокът тече от"), dateText(a->keepFrom),
                                      QStringLiteral("дд.мм.гггг")),
                     makeField(QStringLiteral("history"), QStringLiteral("След записа покажи версиите"), false,
                               QStringLiteral("check"))});
}

QVariantMap attachmentLinkForm(const FormContext &ctx, const QString &argument)
{
    QVariantList targets;
    QSqlQuery documents = ctx.db.exec(
        QStringLiteral("SELECT d.id, d.type_code || ' ' || CASE WHEN d.number IS NULL OR d.number = '' THEN '(чернова)' "
                       "ELSE ltrim(d.number, '0') END || ' · ' || strftime('%d.%m.%Y', d.doc_date) || ' · ' || "
                       "COALESCE(p.name, d.partner_label, '') FROM documents d LEFT JOIN partners p ON p.id = d.partner_id "
                       "WHERE d.doc_date >= ? ORDER BY d.doc_date DESC, d.id DESC LIMIT 300"),
        {isoDate(ctx.period.addMonths(-2))});
    while (documents.next())
        targets.append(makeOption(QStringLiteral("document:") + documents.value(0).toString(), documents.value(1).toString()));
    QSqlQuery partners = ctx.db.exec(QStringLiteral("SELECT id, name FROM partners WHERE active = 1 ORDER BY name"));
    while (partners.next())
        targets.append(makeOption(QStringLiteral("partner:") + partners.value(0).toString(),
                                  QStringLiteral("Контрагент · ") + partners.value(1).toString()));
    QSqlQuery assets = ctx.db.exec(QStringLiteral("SELECT id, inventory_no, name FROM fixed_assets ORDER BY inventory_no"));
    while (assets.next())
        targets.append(makeOption(QStringLiteral("asset:") + assets.value(0).toString(),
                                  QStringLiteral("Актив · ") + assets.value(1).toString() + QLatin1Char(' ')
                                      + assets.value(2).toString()));
    const std::optional<Attachment> a = AttachmentService(ctx.db, ctx.user).attachment(idOf(argument));
    return makeForm(QStringLiteral("Прикачване на „%1“").arg(a ? a->fileName : QString()),
                    QStringLiteral("документите са от последните три месеца; към статия се прикачва от журнала"),
                    QStringLiteral("Прикачи"),
                    {makeField(QStringLiteral("target"), QStringLiteral("Към"), QString(), QStringLiteral("combo"), targets)});
}

QVariantMap retentionForm(const FormContext &ctx, const QString &argument)
{
    RetentionCategory record;
    bool stored = false;
    for (const RetentionCategory &c : AttachmentService(ctx.db, ctx.user).categories())
        if (argument != QLatin1String("new") && c.code == argument) {
            record = c;
            stored = true;
        }
    QVariantMap code = makeField(QStringLiteral("code"), QStringLiteral("Код"), record.code, QStringLiteral("text"), {}, true);
    code.insert(QStringLiteral("readOnly"), stored);
    QVariantMap years = placeholderField(QStringLiteral("years"), QStringLiteral("Години"),
                                         record.years > 0 ? QString::number(record.years) : QString(),
                                         QStringLiteral("напр. 10"));
    QVariantMap basis = placeholderField(QStringLiteral("basis"), QStringLiteral("Основание"), record.basis,
                                         QStringLiteral("член от закон или точка от политиката"));
    basis.insert(QStringLiteral("half"), false);
    return makeForm(stored ? record.name : QStringLiteral("Нов срок за съхранение"),
                    QStringLiteral("сроковете не са вградени в програмата: въведете ги по счетоводната политика на "
                                   "фирмата и приложимия закон"),
                    QStringLiteral("Запиши"),
                    {code, years, makeField(QStringLiteral("name"), QStringLiteral("Вид документи"), record.name,
                                            QStringLiteral("text")),
                     basis});
}

QVariantMap watchForm(const FormContext &ctx)
{
    QVariantMap folder =
        placeholderField(QStringLiteral("folder"), QStringLiteral("Папка"),
                         QDir::toNativeSeparators(AttachmentService(ctx.db, ctx.user).watchFolder()),
                         QStringLiteral("пълен път; празно = изключена"));
    folder.insert(QStringLiteral("half"), false);
    return makeForm(QStringLiteral("Наблюдавана папка"),
                    QStringLiteral("новите файлове в папката влизат във „Входящи“ и се преместват в подпапка "
                                   "„Обработени“; проверява се на всеки 5 минути и при запис тук"),
                    QStringLiteral("Запиши и провери"), {folder});
}

// Asks before the content of a file goes for good.
QVariantMap attachmentDestroyForm(const FormContext &ctx, const QString &argument)
{
    const std::optional<Attachment> a = AttachmentService(ctx.db, ctx.user).attachment(idOf(argument));
    if (!a)
        return {};
    if (a->destroyed())
        return closedForm(QStringLiteral("Унищожаване на файл"), QStringLiteral("Файлът вече е унищожен."));
    return deletingForm(QStringLiteral("Унищожаване на файл"),
                        QStringLiteral("Съдържанието на „%1“ ще бъде изтрито окончателно. Записът за файла остава в "
                                       "одитната следа.")
                            .arg(a->fileName),
                        QStringLiteral("Унищожи"));
}

QVariantMap describeAttachmentForm(const FormContext &ctx, const FormKey &key)
{
    if (key.kind == QLatin1String("att"))
        return attachmentForm(ctx, key.argument);
    if (key.kind == QLatin1String("attlink"))
        return attachmentLinkForm(ctx, key.argument);
    if (key.kind == QLatin1String("retention"))
        return retentionForm(ctx, key.argument);
    if (key.kind == QLatin1String("attdestroy"))
        return attachmentDestroyForm(ctx, key.argument);
    return watchForm(ctx);
}

} // namespace

const AreaForms &attachmentForms()
{
    static const AreaForms forms{QStringLiteral("att attlink attdestroy retention watch").split(QLatin1Char(' ')),
                                 describeAttachmentForm};
    return forms;
}

} // namespace tolmo::forms
