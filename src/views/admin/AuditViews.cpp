/*
 * Shows the audit log in two ways: a list of the newest entries and, when the context carries an
 * argument, the changes of one entry. Both read the details column as JSON with a "changes" array,
 * whose items hold a table, a key, an operation and fields mapped to an old and a new value, and
 * with a "more" count of records not listed. The list condenses this to one line, the single entry
 * spreads it to a row per field. Both take their wording from the same label and value functions,
 * so a field reads alike in either place.
 */
#include "views/admin/FileViews.h"

#include "data/Database.h"
#include "data/Money.h"
#include "services/common/CountText.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSqlQuery>

#include <cmath>
#include <limits>

namespace tolmo::views {

namespace {

// Decides only whether the subtitle adds "последните 500". That text and the query's LIMIT hold
// the number as literals, so the three have to change together.
const qsizetype auditListLimit = 500;
const QString centsEnding = QStringLiteral("_cents");

QJsonObject auditDetails(const QString &text)
{
    // Details that are not a JSON object read as an empty one: a damaged
    // entry still lists, it only says less.
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// The list and the single entry share this order, so the field named in a summary is also the
// first row of that change when the entry is opened.
QStringList sortedFieldNames(const QJsonObject &fields)
{
    QStringList names = fields.keys();
    names.sort();
    return names;
}

// Condenses an entry to its first change and a count of the rest. Without changes the line is the
// entry's "note", which is empty when the details are missing or unreadable.
QString auditSummary(const QString &detailsText)
{
    const QJsonObject details = auditDetails(detailsText);
    const QJsonArray changes = details.value(QStringLiteral("changes")).toArray();
    if (changes.isEmpty())
        return details.value(QStringLiteral("note")).toString();
    const QJsonObject first = changes.at(0).toObject();
    const QString op = first.value(QStringLiteral("op")).toString();
    const QJsonObject fields = first.value(QStringLiteral("fields")).toObject();
    QString text = auditTableLabel(first.value(QStringLiteral("table")).toString()) + QLatin1Char(' ')
                   + first.value(QStringLiteral("key")).toString();
    // A missing "more" reads as 0.
    const qint64 more = details.value(QStringLiteral("more")).toInteger();
    qint64 rest = 0;
    if (op == QLatin1String("insert") || op == QLatin1String("delete")) {
        text += op == QLatin1String("insert") ? QStringLiteral(": нов запис") : QStringLiteral(": изтрит");
        // Inserts and deletes are counted by record, less the one already named: three changes
        // with a "more" of 2 give 3 + 2 - 1, shown as (+4).
        rest = changes.size() + more - 1;
    } else {
        // Updates are counted by field over all listed changes, with "more" added as it is: two
        // changes of 3 and 2 fields and no "more" make 5, and naming one field below leaves (+4).
        for (const QJsonValue &change : changes)
            rest += change.toObject().value(QStringLiteral("fields")).toObject().size();
        rest += more;
        if (!fields.isEmpty()) {
            // constFirst() needs a list that is not empty, which the test above ensures.
            const QString name = sortedFieldNames(fields).constFirst();
            const QJsonArray values = fields.value(name).toArray();
            // An array that is too short gives an Undefined value from at(), which auditValueText
            // shows as a dash. The three texts go into one arg() call, so a "%1" inside a stored
            // value is not taken for a placeholder.
            text += QStringLiteral(": %1 %2 → %3")
                        .arg(auditFieldLabel(name), auditValueText(name, values.at(0)), auditValueText(name, values.at(1)));
            // Taken off only when a field was named; a first change without fields leaves the
            // count whole.
            rest -= 1;
        }
    }
    // A single change of a single field leaves 0, and then no count is shown.
    if (rest >= 1)
        text += QStringLiteral(" (+%1)").arg(rest);
    return text;
}

} // namespace

// A table without a label here is shown under its stored name instead of a blank, so an entry
// about it can still be recognised.
QString auditTableLabel(const QString &table)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("partners"), QStringLiteral("Контрагент")},
        {QStringLiteral("accounts"), QStringLiteral("Сметка")},
        {QStringLiteral("users"), QStringLiteral("Потребител")},
        {QStringLiteral("company"), QStringLiteral("Фирма")},
        {QStringLiteral("settings"), QStringLiteral("Настройка")},
        {QStringLiteral("legal_params"), QStringLiteral("Законов параметър")},
        {QStringLiteral("posting_rules"), QStringLiteral("Правило за контиране")},
        {QStringLiteral("doc_series"), QStringLiteral("Номерация")},
        {QStringLiteral("opening_balances"), QStringLiteral("Начално салдо")},
        {QStringLiteral("periods"), QStringLiteral("Период")},
        {QStringLiteral("employees"), QStringLiteral("Служител")},
        {QStringLiteral("persons"), QStringLiteral("Лице")},
        {QStringLiteral("fixed_assets"), QStringLiteral("Актив")},
        {QStringLiteral("stock_items"), QStringLiteral("Стока")},
        {QStringLiteral("doc_templates"), QStringLiteral("Шаблон")},
        {QStringLiteral("documents"), QStringLiteral("Документ")},
        {QStringLiteral("roles"), QStringLiteral("Роля")},
        {QStringLiteral("role_rights"), QStringLiteral("Право на роля")},
    };
    return labels.value(table, table);
}

// Tries the fixed labels first, then the money ending, then falls back to the stored name. A money
// field given a label of its own would therefore lose the derived one and its ", EUR".
QString auditFieldLabel(const QString &field)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("name"), QStringLiteral("Наименование")},
        {QStringLiteral("full_name"), QStringLiteral("Име")},
        {QStringLiteral("login"), QStringLiteral("Име за вход")},
        {QStringLiteral("role"), QStringLiteral("Роля")},
        {QStringLiteral("active"), QStringLiteral("Активен")},
        {QStringLiteral("eik"), QStringLiteral("ЕИК")},
        {QStringLiteral("egn"), QStringLiteral("ЕГН")},
        {QStringLiteral("vat_number"), QStringLiteral("ИН по ДДС")},
        {QStringLiteral("city"), QStringLiteral("Населено място")},
        {QStringLiteral("country"), QStringLiteral("Държава")},
        {QStringLiteral("iban"), QStringLiteral("IBAN")},
        {QStringLiteral("email"), QStringLiteral("Имейл")},
        {QStringLiteral("address"), QStringLiteral("Адрес")},
        {QStringLiteral("representative"), QStringLiteral("Представляващ")},
        {QStringLiteral("value"), QStringLiteral("Стойност")},
        {QStringLiteral("key"), QStringLiteral("Ключ")},
        {QStringLiteral("status"), QStringLiteral("Състояние")},
        {QStringLiteral("number"), QStringLiteral("Номер")},
        {QStringLiteral("doc_date"), QStringLiteral("Дата")},
        {QStringLiteral("basis"), QStringLiteral("Основание")},
        {QStringLiteral("due_date"), QStringLiteral("Падеж")},
        {QStringLiteral("paid"), QStringLiteral("Платен")},
        {QStringLiteral("next_no"), QStringLiteral("Следващ номер")},
        {QStringLiteral("note"), QStringLiteral("Бележка")},
        {QStringLiteral("code"), QStringLiteral("Код")},
        {QStringLiteral("kind"), QStringLiteral("Вид")},
        {QStringLiteral("analytics"), QStringLiteral("Аналитичност")},
        {QStringLiteral("position"), QStringLiteral("Длъжност")},
        {QStringLiteral("password_hash"), QStringLiteral("Парола")},
        {QStringLiteral("totp_secret"), QStringLiteral("Ключ за кодове")},
        {QStringLiteral("totp_enabled"), QStringLiteral("Код от приложение")},
        {QStringLiteral("entries"), QStringLiteral("Статии")},
        {QStringLiteral("posted_by"), QStringLiteral("Осчетоводил")},
        {QStringLiteral("posted_at"), QStringLiteral("Осчетоводен на")},
        {QStringLiteral("created_by"), QStringLiteral("Въвел")},
        {QStringLiteral("type_code"), QStringLiteral("Вид документ")},
        {QStringLiteral("accounting_basis"), QStringLiteral("Счетоводна база")},
        {QStringLiteral("right_key"), QStringLiteral("Право")},
        {QStringLiteral("role_code"), QStringLiteral("Роля")},
        {QStringLiteral("closed_by"), QStringLiteral("Приключил")},
    };
    const auto found = labels.constFind(field);
    if (found != labels.cend())
        return *found;
    // "total_cents" becomes "total, EUR": auditValueText shows such a value as Money and not as a
    // count of cents, so the ending would mislead.
    if (field.endsWith(centsEnding))
        return field.chopped(centsEnding.size()) + QStringLiteral(", EUR");
    return field;
}

// Turns one stored value into the text of a cell. The field's name matters only for numbers, where
// the cents ending selects the money format.
QString auditValueText(const QString &field, const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        // Covers both a stored null and a value that is absent from its array.
        return QStringLiteral("—");
    case QJsonValue::String: {
        const QString text = value.toString();
        // The mark "***" is replaced by a word for a hidden value; other text passes unchanged.
        return text == QLatin1String("***") ? QStringLiteral("(скрито)") : text;
    }
    case QJsonValue::Double: {
        // A whole number comes back exactly; any other is cut toward zero,
        // and one beyond the range is held at its end instead of being left
        // to an undefined conversion.
        const double number = value.toDouble();
        // toInteger returns the given 0 for a number that is not whole or does not fit, so a 0
        // beside a non-zero number means the cutting is still to be done: 12.75 gives 0 here and
        // 12 below, while -0.5 ends as 0.
        qint64 whole = value.toInteger(0);
        if (whole == 0 && number != 0) {
            // The limit 9.2233720368547758e18 is 2^63, one more than the largest qint64, so the
            // test is >= and keeps that very value out of the cast.
            const double cut = std::trunc(number);
            if (std::isnan(cut))
                whole = 0;
            else if (cut >= 9.2233720368547758e18)
                whole = std::numeric_limits<qint64>::max();
            else if (cut <= -9.2233720368547758e18)
                whole = std::numeric_limits<qint64>::min();
            else
                whole = qint64(cut);
        }
        if (field.endsWith(centsEnding))
            return Money{whole}.toString();
        return QString::number(whole);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
    case QJsonValue::Object:
        // An array or an object in place of a plain value leaves the cell empty.
        return QString();
    }
    return QString();
}

Table auditView(const Context &ctx)
{
    if (!ctx.arg.isEmpty())
        return auditEntryView(ctx);
    // Counts the whole log, so the number in the subtitle depends neither on the row limit nor on
    // the filter.
    const qint64 count = ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toLongLong();

    Table t;
    t.title = QStringLiteral("Одитна следа");
    t.subtitle = QStringLiteral("кой, кога и какво е направил, със стара и нова стойност · %1%2")
                     .arg(countText(count, QStringLiteral("запис"), QStringLiteral("записа")))
                     .arg(count > auditListLimit ? QStringLiteral(", последните 500") : QString());
    t.buttons = {{QStringLiteral("Журнал на входовете"), QStringLiteral("go:file.signins")}};
    t.columns = {fixedColumn(QStringLiteral("Дата и час"), 160), fixedColumn(QStringLiteral("Потребител"), 170),
                 Column{QStringLiteral("Действие"), 0, 1}, Column{QStringLiteral("Промяна"), 0, 1},
                 fixedColumn(QString(), 110)};
    // The filter works on rows already read, so it searches within the newest 500 entries. It
    // looks at the raw JSON and not at the summary: the stored name "vat_number" is matched, the
    // label shown in its place is not.
    const QString filter = ctx.filter.trimmed();
    QSqlQuery q = ctx.db.exec(QStringLiteral(
        "SELECT ts, user_name, action, COALESCE(details, ''), id FROM audit_log ORDER BY id DESC LIMIT 500"));
    while (q.next()) {
        const QString userName = q.value(1).toString();
        const QString action = q.value(2).toString();
        const QString details = q.value(3).toString();
        if (!filter.isEmpty()
            && !(userName + QLatin1Char(' ') + action + QLatin1Char(' ') + details).contains(filter, Qt::CaseInsensitive))
            continue;
        Row r = plainRow({cell(timestampText(q.value(0).toString()), QStringLiteral("mono")),
                          cell(userName, QStringLiteral("bold")), cell(action),
                          cell(auditSummary(details), QStringLiteral("muted"))});
        // The fifth column is the button's. An entry with details gets an action and a key such as
        // "go:file.audit:42"; one without has nothing to open and gets an empty cell.
        if (details.isEmpty()) {
            r.cells.append(cell(QString()));
        } else {
            r.action = QStringLiteral("Подробно");
            r.key = QStringLiteral("go:file.audit:%1").arg(q.value(4).toLongLong());
        }
        t.rows.append(r);
    }
    return t;
}

// Lists one entry field by field, with the old value beside the new one. When the id finds no row,
// the table returns with its general title, the button back to the log and the empty text, but
// without columns.
Table auditEntryView(const Context &ctx)
{
    Table t;
    t.title = QStringLiteral("Запис в одитната следа");
    t.emptyText = QStringLiteral("Записът няма отбелязани промени на данни.");
    t.buttons = {{QStringLiteral("Одитна следа"), QStringLiteral("go:file.audit")}};
    bool isNumber = false;
    // An argument that is not a number is looked up as id 0.
    qint64 id = ctx.arg.toLongLong(&isNumber);
    if (!isNumber)
        id = 0;
    QSqlQuery q = ctx.db.exec(
        QStringLiteral("SELECT ts, user_name, action, COALESCE(details, '') FROM audit_log WHERE id = ?"), {id});
    if (!q.next())
        return t;
    t.title = QStringLiteral("%1 · %2").arg(timestampText(q.value(0).toString()), q.value(1).toString());
    t.subtitle = q.value(2).toString();
    t.columns = {fixedColumn(QStringLiteral("Обект"), 190), fixedColumn(QStringLiteral("Запис"), 150),
                 fixedColumn(QStringLiteral("Поле"), 200), Column{QStringLiteral("Стара стойност"), 0, 1},
                 Column{QStringLiteral("Нова стойност"), 0, 1}};
    const QJsonObject details = auditDetails(q.value(3).toString());
    for (const QJsonValue &changeValue : details.value(QStringLiteral("changes")).toArray()) {
        const QJsonObject change = changeValue.toObject();
        const QString op = change.value(QStringLiteral("op")).toString();
        const QJsonObject fields = change.value(QStringLiteral("fields")).toObject();
        QString object = auditTableLabel(change.value(QStringLiteral("table")).toString());
        if (op == QLatin1String("insert"))
            object += QStringLiteral(" · нов");
        else if (op == QLatin1String("delete"))
            object += QStringLiteral(" · изтрит");
        // Only the first row of a change names the object and its key; the rows under it leave
        // both cells blank, so the change reads as one group. A change without fields adds no row
        // at all.
        bool firstField = true;
        for (const QString &name : sortedFieldNames(fields)) {
            const QJsonArray values = fields.value(name).toArray();
            t.rows.append(plainRow({cell(firstField ? object : QString(), QStringLiteral("bold")),
                                    cell(firstField ? change.value(QStringLiteral("key")).toString() : QString(),
                                         QStringLiteral("mono")),
                                    cell(auditFieldLabel(name)),
                                    cell(auditValueText(name, values.at(0)), QStringLiteral("muted")),
                                    cell(auditValueText(name, values.at(1)))}));
            firstField = false;
        }
    }
    // Records that the entry only counts are told in a last row, with empty cells to fill the five
    // columns.
    const qint64 more = details.value(QStringLiteral("more")).toInteger();
    if (more > 0)
        t.rows.append(plainRow({cell(QStringLiteral("и още %1 променени записа").arg(more), QStringLiteral("muted")),
                                cell(QString()), cell(QString()), cell(QString()), cell(QString())}));
    return t;
}

} // namespace tolmo::views
