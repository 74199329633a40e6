#include "views/admin/FileViews.h"

#include "services/common/LegalPackages.h"
#include "services/common/LegalParams.h"

#include <QSet>

namespace tolmo::views {

namespace {

const QString byHand = QStringLiteral("потребител");

LegalParamDef legalDefOf(const QList<LegalParamDef> &defs, const QString &key)
{
    for (const LegalParamDef &def : defs) {
        if (def.key == key)
            return def;
    }
    LegalParamDef fallback;
    fallback.key = key;
    fallback.title = key;
    fallback.kind = QStringLiteral("text");
    return fallback;
}

Cell legalSourceCell(const QString &source)
{
    return cell(source, source == byHand ? QStringLiteral("warn") : QStringLiteral("muted"));
}

Table legalHistoryView(const Context &ctx, const LegalParamService &service)
{
    const LegalParamDef def = legalDefOf(service.defs(), ctx.arg);
    Table t;
    t.title = def.title;
    t.subtitle = def.basis.isEmpty() ? QStringLiteral("история на стойностите") : def.basis;
    t.emptyText = QStringLiteral("Няма стойности.");
    t.buttons = {{QStringLiteral("Всички параметри"), QStringLiteral("go:file.lp")},
                 {QStringLiteral("Нова стойност"), QStringLiteral("form:legal:") + ctx.arg, true}};
    t.columns = {fixedColumn(QStringLiteral("В сила от"), 130), fixedColumn(QStringLiteral("Стойност"), 200),
                 fixedColumn(QStringLiteral("Източник"), 170), Column{QStringLiteral("Бележка"), 0, 1},
                 fixedColumn(QString(), 100)};
    for (const LegalParam &value : service.history(ctx.arg)) {
        Row r = plainRow({cell(date(value.validFrom), QStringLiteral("mono bold")),
                          cell(LegalParamService::display(def.kind, value.value), QStringLiteral("mono")),
                          legalSourceCell(value.source), cell(value.note, QStringLiteral("muted"))});
        if (value.source == byHand) {
            r.action = QStringLiteral("Изтрий");
            r.key = QStringLiteral("delete:legal:%1@%2").arg(value.key, value.validFrom.toString(Qt::ISODate));
            r.confirmTitle = QStringLiteral("Изтриване на стойност");
            r.confirmText = QStringLiteral("Стойността от %1 ще бъде изтрита и ще важи предишната.").arg(date(value.validFrom));
            r.confirmOk = QStringLiteral("Изтрий");
            r.confirmUndoes = true;
        } else {
            r.cells.append(cell(QString()));
        }
        t.rows.append(r);
    }
    return t;
}

} // namespace

Table legalParamsView(const Context &ctx)
{
    const LegalParamService service(ctx.db, ctx.user);
    if (!ctx.arg.isEmpty())
        return legalHistoryView(ctx, service);

    const QList<LegalParamDef> defs = service.defs();
    const int pending = service.preview(LegalParamService::bundledPackage()).pending();
    Table t;
    t.title = QStringLiteral("Законови параметри");
    t.subtitle = pending < 1 ? QStringLiteral("в сила към %1").arg(date(ctx.today))
                             : QStringLiteral("програмата носи обновление с %1 стойности: прегледайте го").arg(pending);
    t.emptyText = QStringLiteral("Няма стойности.");
    t.buttons = {{QStringLiteral("Обновление"), QStringLiteral("go:file.lpk")},
                 {QStringLiteral("Внеси пакет"), QStringLiteral("ui:importLegal")},
                 {QStringLiteral("Нова стойност"), QStringLiteral("form:legal:new"), true}};
    t.columns = {Column{QStringLiteral("Параметър"), 0, 3}, fixedColumn(QStringLiteral("Стойност"), 120),
                 fixedColumn(QStringLiteral("В сила от"), 150), Column{QStringLiteral("Основание"), 0, 2},
                 fixedColumn(QStringLiteral("Източник"), 100), fixedColumn(QString(), 100)};

    QSet<QString> inForce;
    QString previousSection;
    for (const LegalParam &value : service.all()) {
        const bool upcoming = value.validFrom > ctx.today;
        if (!upcoming) {
            if (inForce.contains(value.key))
                continue;
            inForce.insert(value.key);
        }
        const LegalParamDef def = legalDefOf(defs, value.key);
        if (def.section != previousSection) {
            section(t, def.section.isEmpty() ? QStringLiteral("Други") : def.section);
            previousSection = def.section;
        }
        Row r = plainRow(
            {cell(def.title, QStringLiteral("bold")),
             cell(LegalParamService::display(def.kind, value.value), QStringLiteral("mono")),
             cell(upcoming ? date(value.validFrom) + QStringLiteral(" · предстои") : date(value.validFrom),
                  upcoming ? QStringLiteral("mono warn") : QStringLiteral("mono")),
             cell(def.basis, QStringLiteral("muted")), legalSourceCell(value.source)});
        r.action = QStringLiteral("История");
        r.key = QStringLiteral("go:file.lp:") + value.key;
        t.rows.append(r);
    }
    return t;
}

Table legalPackageView(const Context &ctx)
{
    const LegalParamService service(ctx.db, ctx.user);
    const LegalPackage package = service.preview(LegalParamService::bundledPackage());
    Table t;
    t.title = QStringLiteral("Обновление на законовите параметри");
    t.emptyText = package.error.isEmpty() ? QStringLiteral("Пакетът е празен.") : package.error;
    t.buttons = {{QStringLiteral("Законови параметри"), QStringLiteral("go:file.lp")}};
    if (!package.error.isEmpty())
        return t;
    const int pending = package.pending();
    t.subtitle = QStringLiteral("пакет %1 от %2 · %3")
                     .arg(package.version, date(package.issued),
                          pending < 1 ? QStringLiteral("няма разлики с данните на фирмата")
                                      : QStringLiteral("%1 стойности за прилагане").arg(pending));
    if (pending > 0)
        t.buttons.append({QStringLiteral("Приложи"), QStringLiteral("legal:applyBundled"), true});
    t.columns = {Column{QStringLiteral("Параметър"), 0, 1}, fixedColumn(QStringLiteral("В сила от"), 110),
                 fixedColumn(QStringLiteral("В пакета"), 130), fixedColumn(QStringLiteral("Във фирмата"), 130),
                 fixedColumn(QStringLiteral("Какво ще стане"), 230), Column{QStringLiteral("Основание"), 0, 1}};
    for (const LegalPackageRow &line : package.rows) {
        const std::optional<LegalParamDef> def = service.def(line.key);
        const QString title = def ? def->title : line.key;
        const QString kind = def ? def->kind : QStringLiteral("text");
        Cell status;
        if (line.status == QLatin1String("new"))
            status = cell(QStringLiteral("нова стойност"), QStringLiteral("ok"));
        else if (line.status == QLatin1String("changed"))
            status = cell(QStringLiteral("ще се замени"), QStringLiteral("ok"));
        else if (line.status == QLatin1String("kept"))
            status = cell(QStringLiteral("остава въведената на ръка"), QStringLiteral("warn"));
        else
            status = cell(QStringLiteral("същата"), QStringLiteral("muted"));
        t.rows.append(plainRow({cell(title, QStringLiteral("bold")), cell(date(line.validFrom), QStringLiteral("mono")),
                                cell(LegalParamService::display(kind, line.value), QStringLiteral("mono")),
                                cell(line.current.isEmpty() ? QStringLiteral("—")
                                                            : LegalParamService::display(kind, line.current),
                                     QStringLiteral("mono muted")),
                                status, cell(line.basis, QStringLiteral("muted"))}));
    }
    return t;
}

} // namespace tolmo::views
