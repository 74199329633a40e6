#include "services/documents/NumberingService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace tolmo {

namespace {

const QString manageRight = QStringLiteral("nom.manage");
const QString auditEntity = QStringLiteral("doc_series");

int decimalDigits(qint64 n)
{
    int digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

} // namespace

NumberingService::NumberingService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

QList<NumberRange> NumberingService::ranges(const QString &typeCode, bool activeOnly) const
{
    // A null text would bind NULL and make "? = ''" unknown instead of true.
    const QString code = typeCode.isNull() ? QStringLiteral("") : typeCode;
    QList<NumberRange> list;
    QSqlQuery query = db.exec(
        QStringLiteral("SELECT r.id, r.type_code, r.name, r.first_no, r.next_no, r.last_no, r.active "
                       "FROM doc_number_ranges r WHERE (? = '' OR r.type_code = (SELECT COALESCE(t.series, t.code) "
                       "FROM doc_types t WHERE t.code = ?)) AND (? = 0 OR r.active = 1) "
                       "ORDER BY r.type_code, r.first_no"),
        {code, code, activeOnly ? 1 : 0});
    while (query.next()) {
        NumberRange range;
        range.id = query.value(0).toLongLong();
        range.typeCode = query.value(1).toString();
        range.name = query.value(2).toString();
        range.first = query.value(3).toLongLong();
        range.next = query.value(4).toLongLong();
        range.last = query.value(5).toLongLong();
        range.active = query.value(6).toLongLong() != 0;
        list.append(range);
    }
    return list;
}

IdResult NumberingService::addRange(const QString &typeCode, const QString &name, qint64 first, qint64 last) const
{
    const QString refusal = access::denied(db, user, manageRight);
    if (!refusal.isEmpty())
        return IdResult::failure(refusal);

    int padWidth = 0;
    {
        QSqlQuery type = db.exec(
            QStringLiteral("SELECT numbering, pad_width, COALESCE(series, '') FROM doc_types WHERE code = ?"),
            {typeCode});
        if (!type.next() || type.value(0).toString() != QLatin1String("auto") || !type.value(2).toString().isEmpty())
            return IdResult::failure(
                QStringLiteral("Допълнителна серия се задава за вид документ със собствена автоматична номерация."));
        padWidth = type.value(1).toInt();
    }

    const QString cleanName = name.simplified();
    if (cleanName.isEmpty())
        return IdResult::failure(QStringLiteral("Въведете име на серията, например обекта, който я ползва."));
    if (first < 1 || last < first)
        return IdResult::failure(QStringLiteral("Въведете първи и последен номер; последният не е по-малък от първия."));
    if (padWidth >= 1 && decimalDigits(last) > padWidth)
        return IdResult::failure(QStringLiteral("Номерата на %1 са до %2 цифри.").arg(typeCode, QString::number(padWidth)));
    if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM doc_number_ranges WHERE type_code = ? AND name = ?)"),
                  {typeCode, cleanName})
            .toBool())
        return IdResult::failure(QStringLiteral("Вече има серия „%1“ за %2.").arg(cleanName, typeCode));
    if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM doc_number_ranges WHERE type_code = ? "
                                 "AND first_no <= ? AND last_no >= ?)"),
                  {typeCode, last, first})
            .toBool())
        return IdResult::failure(QStringLiteral("Номерата се застъпват с друга серия на %1.").arg(typeCode));

    // The highest number the series code has given, by its main series or
    // to any document of the types that share it.
    const qint64 mainNext =
        db.scalar(QStringLiteral("SELECT next_no FROM doc_series WHERE type_code = ?"), {typeCode}).toLongLong();
    const qint64 maxSeq = db.scalar(QStringLiteral("SELECT COALESCE(MAX(d.number_seq), 0) FROM documents d "
                                                   "JOIN doc_types x ON x.code = d.type_code "
                                                   "WHERE COALESCE(x.series, x.code) = ?"),
                                    {typeCode})
                              .toLongLong();
    const qint64 used = std::max(mainNext - 1, maxSeq);
    if (first <= used)
        return IdResult::failure(QStringLiteral("Първият номер трябва да е над използваните досега (%1) и над следващия "
                                                "номер на основната серия.")
                                     .arg(used));

    Transaction tx(db);
    const QSqlQuery insert = db.exec(QStringLiteral("INSERT INTO doc_number_ranges (type_code, name, first_no, next_no, "
                                                    "last_no) VALUES (?, ?, ?, ?, ?)"),
                                     {typeCode, cleanName, first, first, last});
    const qint64 id = insert.lastInsertId().toLongLong();
    writeAudit(db, user,
               QStringLiteral("Нова серия „%1“ за %2: %3–%4").arg(cleanName, typeCode, QString::number(first), QString::number(last)),
               auditEntity, id);
    tx.commit();
    return IdResult::success(id);
}

IdResult NumberingService::setRangeActive(qint64 rangeId, bool active) const
{
    const QString refusal = access::denied(db, user, manageRight);
    if (!refusal.isEmpty())
        return IdResult::failure(refusal);
    const QString name =
        db.scalar(QStringLiteral("SELECT name FROM doc_number_ranges WHERE id = ?"), {rangeId}).toString();
    if (name.isEmpty())
        return IdResult::failure(QStringLiteral("Няма такава серия."));

    Transaction tx(db);
    db.exec(QStringLiteral("UPDATE doc_number_ranges SET active = ? WHERE id = ?"), {active ? 1 : 0, rangeId});
    writeAudit(db, user,
               QStringLiteral("Серия „%1“ е %2")
                   .arg(name, active ? QStringLiteral("включена") : QStringLiteral("изключена")),
               auditEntity, rangeId);
    tx.commit();
    return IdResult::success(rangeId);
}

IdResult NumberingService::setNextNumber(const QString &typeCode, qint64 next) const
{
    const QString refusal = access::denied(db, user, manageRight);
    if (!refusal.isEmpty())
        return IdResult::failure(refusal);

    const QVariant series =
        db.scalar(QStringLiteral("SELECT COALESCE(series, code) FROM doc_types WHERE code = ?"), {typeCode});
    if (!series.isValid() || series.isNull()
        || !db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM doc_series WHERE type_code = ?)"), {series})
                .toBool())
        return IdResult::failure(QStringLiteral("%1 няма автоматична номерация.").arg(typeCode));
    const QString seriesCode = series.toString();
    if (next < 1 || next > Q_INT64_C(9999999999))
        return IdResult::failure(QStringLiteral("Номерът трябва да е от 1 до 9999999999."));
    // Once a number was given the series must go on without a gap.
    if (db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM documents d JOIN doc_types t ON t.code = d.type_code "
                                 "WHERE COALESCE(t.series, t.code) = ? AND d.number_seq IS NOT NULL)"),
                  {seriesCode})
            .toBool())
        return IdResult::failure(
            QStringLiteral("Поредицата %1 вече има осчетоводени документи. Номерацията продължава без пропуски.")
                .arg(seriesCode));

    Transaction tx(db);
    db.exec(QStringLiteral("UPDATE doc_series SET next_no = ? WHERE type_code = ?"), {next, seriesCode});
    writeAudit(db, user, QStringLiteral("Начален номер на %1: %2").arg(seriesCode, QString::number(next)), auditEntity);
    tx.commit();
    return IdResult::success();
}

} // namespace tolmo
