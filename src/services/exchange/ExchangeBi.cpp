// The views of the books that spreadsheets and BI tools read, and their CSV
// copies.
#include "services/exchange/ExchangeService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/common/CsvField.h"

#include <QDir>
#include <QSaveFile>
#include <QSqlQuery>
#include <QSqlRecord>

namespace tolmo {

namespace {

struct BiViewText {
    const char *name;
    const char *description;
};

const BiViewText biViewTexts[] = {
    {"bi_ledger", "Осчетоводените статии с документа, контрагента и имената на сметките"},
    {"bi_account_months", "Оборотите на всяка сметка по месеци"},
    {"bi_documents", "Всички документи, осчетоводени и чернови"},
    {"bi_partners", "Контрагентите"},
    {"bi_invoice_lines", "Редовете на осчетоводените фактури"},
};

// Six decimals at most, never without one: 12.0, 412.5, 0.333333.
QString biCsvReal(double value)
{
    QString text = QString::number(value, 'f', 6);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.append(QLatin1Char('0'));
    return text;
}

} // namespace

QStringList ExchangeService::biViewNames()
{
    QStringList names;
    for (const BiViewText &view : biViewTexts)
        names << QLatin1String(view.name);
    return names;
}

QList<BiViewInfo> ExchangeService::biViews() const
{
    QList<BiViewInfo> out;
    for (const BiViewText &view : biViewTexts)
        out.append({QLatin1String(view.name), QString::fromUtf8(view.description),
                    db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(view.name))).toInt()});
    return out;
}

QByteArray ExchangeService::viewCsv(const QString &view) const
{
    // Only a name of the fixed list ever reaches the SQL text.
    if (!biViewNames().contains(view))
        return {};
    QSqlQuery q = db.exec(QStringLiteral("SELECT * FROM %1").arg(view));
    const QSqlRecord record = q.record();
    QStringList header;
    for (int i = 0; i < record.count(); ++i)
        header << record.fieldName(i);
    QByteArray out("\xEF\xBB\xBF");
    out += header.join(QLatin1Char(';')).toUtf8() + "\r\n";
    QStringList values;
    while (q.next()) {
        values.clear();
        for (int i = 0; i < record.count(); ++i) {
            const QVariant v = q.value(i);
            if (v.isNull())
                values << QString();
            else if (v.typeId() == QMetaType::Double)
                values << biCsvReal(v.toDouble());
            else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
                values << v.toString();
            else
                values << csvField(v.toString());
        }
        out += values.join(QLatin1Char(';')).toUtf8() + "\r\n";
    }
    return out;
}

IdResult ExchangeService::exportBi(const QString &folder) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("rep.view"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (!QDir().mkpath(folder))
            return IdResult::failure(
                QStringLiteral("Папката „%1“ не може да бъде създадена.").arg(QDir::toNativeSeparators(folder)));
        // Each file appears whole under its name or not at all.
        int written = 0;
        for (const QString &view : biViewNames()) {
            const QString path = QDir(folder).filePath(view + QStringLiteral(".csv"));
            const QByteArray bytes = viewCsv(view);
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
                return IdResult::failure(
                    QStringLiteral("Файлът „%1“ не може да бъде записан.").arg(QDir::toNativeSeparators(path)));
            ++written;
        }
        // The partners' identifiers left the program: who took them is kept.
        if (!db.readOnly)
            writeAudit(db, user,
                       QStringLiteral("Експорт на изгледите за BI в %1").arg(QDir::toNativeSeparators(folder)));
        return IdResult::success(written);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
