#include "views/masterdata/NomenclatureViews.h"

#include "data/Database.h"
#include "data/DocumentRepository.h"
#include "data/Money.h"
#include "services/documents/NumberingService.h"

#include <QHash>
#include <QSqlQuery>

namespace tolmo::views {

namespace {

// How the program posts each document type by itself, in the words of the
// types screen.
QString postingDescription(const QString &typeCode)
{
    static const QHash<QString, QString> descriptions = {
        {QStringLiteral("ФА"), QStringLiteral("Дт 411 · Кт 70х, 4532")},
        {QStringLiteral("КИ"), QStringLiteral("като фактурата, със знак минус")},
        {QStringLiteral("ФП"), QStringLiteral("Дт 30х, 60х, 4531 · Кт 401; правила по доставчик")},
        {QStringLiteral("ПР"), QStringLiteral("Дт 30х и 4531 · Кт 401 и 4532")},
        {QStringLiteral("БИ"), QStringLiteral("по фактури и правила за контиране")},
        {QStringLiteral("ПКО"), QStringLiteral("Дт сметката на касата")},
        {QStringLiteral("РКО"), QStringLiteral("Кт сметката на касата")},
        {QStringLiteral("МО"), QStringLiteral("ръчно")},
        {QStringLiteral("ВЗ"), QStringLiteral("Дт 604, 605 · Кт 421, 454, 461")},
        {QStringLiteral("СР"), QStringLiteral("Дт 702 · Кт 304")},
        {QStringLiteral("СТ"), QStringLiteral("обратна статия със знак минус")},
        {QStringLiteral("ПС"), QStringLiteral("приключване на раздели 6 и 7 срещу 123")},
    };
    return descriptions.value(typeCode, QStringLiteral("ръчно"));
}

Row seriesRow(const NumberRange &range)
{
    Row row;
    const bool usedUp = range.next > range.last;
    row.cells = {
        cell(range.typeCode, QStringLiteral("mono green")),
        cell(range.name, QStringLiteral("bold")),
        usedUp ? cell(QStringLiteral("изчерпана"), QStringLiteral("danger"))
               : cell(QString::number(range.next), QStringLiteral("mono")),
        cell(QStringLiteral("%1–%2").arg(range.first).arg(range.last), QStringLiteral("mono muted")),
        range.active ? cell(QStringLiteral("избира се при въвеждане на документа"), QStringLiteral("muted"))
                     : cell(QStringLiteral("изключена"), QStringLiteral("warn")),
    };
    row.action = range.active ? QStringLiteral("Изключи") : QStringLiteral("Включи");
    row.key = QStringLiteral("range:active:%1:%2").arg(range.id).arg(range.active ? 0 : 1);
    return row;
}

} // namespace

Table vatDealsView(const Context &ctx)
{
    Table table;
    table.title = QStringLiteral("ДДС ставки и видове сделки");
    table.subtitle = QStringLiteral("по ЗДДС · ставките се поддържат като законови параметри");
    table.columns = {
        {QStringLiteral("Код"), 70, 1, false},
        {QStringLiteral("Вид сделка"), 0, 1, false},
        {QStringLiteral("Ставка"), 90, 0, true},
        {QStringLiteral("Отразяване"), 0, 1, false},
    };
    QSqlQuery q = ctx.db.exec(
        QStringLiteral("SELECT code, name, rate_micros, reporting FROM vat_deals ORDER BY rowid"));
    while (q.next()) {
        const QString rate = q.value(2).isNull()
                                 ? QStringLiteral("—")
                                 : Decimal{q.value(2).toLongLong()}.toString() + QStringLiteral(" %");
        Row row;
        row.cells = {cell(q.value(0).toString(), QStringLiteral("mono bold")), cell(q.value(1).toString()),
                     cell(rate, QStringLiteral("right")), cell(q.value(3).toString(), QStringLiteral("muted"))};
        table.rows.append(row);
    }
    return table;
}

Table docTypesView(const Context &ctx)
{
    Table table;
    table.title = QStringLiteral("Видове документи и номерация");
    table.subtitle = QStringLiteral("автоматична номерация без пропуски · началният номер се задава, докато няма "
                                    "осчетоводени");
    table.buttons = {{QStringLiteral("Нова серия"), QStringLiteral("form:range:new"), false}};
    table.columns = {
        {QStringLiteral("Код"), 70, 1, false},
        {QStringLiteral("Вид документ"), 0, 1, false},
        {QStringLiteral("Следващ номер"), 170, 1, false},
        {QStringLiteral("Журнал"), 120, 1, false},
        {QStringLiteral("Автоматично контиране"), 0, 1, false},
        {QString(), 100, 1, false},
    };

    // A type without a `series` numbers in its own series; a credit note
    // shares its invoice's, whose row holds the next number.
    QSqlQuery q = ctx.db.exec(QStringLiteral(
        "SELECT t.code, t.name, t.numbering, t.journal, t.pad_width, COALESCE(t.series, ''), "
        "COALESCE(s.next_no, 0) FROM doc_types t "
        "LEFT JOIN doc_series s ON s.type_code = COALESCE(NULLIF(t.series, ''), t.code) ORDER BY t.rowid"));
    while (q.next()) {
        const QString code = q.value(0).toString();
        const QString numbering = q.value(2).toString();
        const QString series = q.value(5).toString();
        QString next;
        if (numbering == QLatin1String("external"))
            next = QStringLiteral("по документа");
        else if (numbering == QLatin1String("original"))
            next = QStringLiteral("по оригинала");
        else if (!series.isEmpty())
            next = QStringLiteral("поредицата на ") + series;
        else
            next = DocumentRepository::formatNumber(q.value(6).toLongLong(), q.value(4).toInt());
        Row row;
        if (numbering == QLatin1String("auto") && series.isEmpty())
            row.rowKey = QStringLiteral("series:") + code;
        row.cells = {cell(code, QStringLiteral("mono green")), cell(q.value(1).toString(), QStringLiteral("bold")),
                     cell(next, QStringLiteral("mono")), cell(q.value(3).toString(), QStringLiteral("muted")),
                     cell(postingDescription(code), QStringLiteral("muted")), cell(QString())};
        table.rows.append(row);
    }

    const QList<NumberRange> ranges = NumberingService(ctx.db, ctx.user).ranges();
    if (!ranges.isEmpty()) {
        Row section;
        section.kind = QStringLiteral("section");
        section.cells = {cell(QStringLiteral("Допълнителни серии"), QStringLiteral("bold"))};
        table.rows.append(section);
    }
    for (const NumberRange &range : ranges)
        table.rows.append(seriesRow(range));
    return table;
}

} // namespace tolmo::views
