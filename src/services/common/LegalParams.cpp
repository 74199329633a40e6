#include "LegalParams.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace tolmo {

namespace legal {

std::optional<QString> value(const Database &db, const QString &key, const QDate &date)
{
    QSqlQuery query = db.exec(QStringLiteral("SELECT value FROM legal_params WHERE key = ? AND valid_from <= ? "
                                             "ORDER BY valid_from DESC LIMIT 1"),
                              {key, isoDate(date)});
    if (!query.next())
        return std::nullopt;
    return query.value(0).toString();
}

QString missingSentence(const Database &db, const QString &key, const QDate &date)
{
    // The parameter by its title, as the screen of legal parameters shows
    // it; only a key the program never defined is named by the key.
    const QString title =
        db.scalar(QStringLiteral("SELECT COALESCE(title, '') FROM legal_param_defs WHERE key = ?"), {key}).toString();
    return QStringLiteral("Липсва законов параметър „%1“ към %2: въведете го във „Файл › Настройки › Законови параметри“.")
        .arg(title.isEmpty() ? key : title, date.toString(QStringLiteral("dd.MM.yyyy")));
}

Decimal decimal(const Database &db, const QString &key, const QDate &date)
{
    const std::optional<QString> text = value(db, key, date);
    const std::optional<Decimal> number = text ? Decimal::parse(*text) : std::nullopt;
    if (!number)
        throw DbError(missingSentence(db, key, date));
    return *number;
}

namespace detail {

// Inserts a value or replaces the one of the same key and date, with its
// origin, note, author and time.
void store(const Database &db, const QString &key, const QDate &validFrom, const QString &value,
           const QString &source, const QString &note, const QString &user)
{
    db.exec(QStringLiteral("INSERT INTO legal_params (key, valid_from, value, source, note, changed_by, changed_at) "
                           "VALUES (?, ?, ?, ?, ?, ?, strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime')) "
                           "ON CONFLICT (key, valid_from) DO UPDATE SET value = excluded.value, "
                           "source = excluded.source, note = excluded.note, changed_by = excluded.changed_by, "
                           "changed_at = excluded.changed_at"),
            {key, isoDate(validFrom), value.isNull() ? QStringLiteral("") : value, source,
             note.isNull() ? QStringLiteral("") : note, user});
}

} // namespace detail
} // namespace legal

namespace {

const QString byHand = QStringLiteral("потребител");

const QString sharedSelect = QStringLiteral(
    "SELECT p.key, p.valid_from, p.value, p.source, p.note, COALESCE(p.changed_by, '') FROM legal_params p "
    "LEFT JOIN legal_param_defs d ON d.key = p.key ");

QList<LegalParam> readParams(QSqlQuery &query)
{
    QList<LegalParam> list;
    while (query.next()) {
        LegalParam param;
        param.key = query.value(0).toString();
        param.validFrom = fromIsoDate(query.value(1).toString());
        param.value = query.value(2).toString();
        param.source = query.value(3).toString();
        param.note = query.value(4).toString();
        param.changedBy = query.value(5).toString();
        list << param;
    }
    return list;
}

// The comma-separated parts of a dates value, trimmed, empty parts skipped.
QStringList dateParts(const QString &value)
{
    QStringList parts;
    for (const QString &part : value.split(QLatin1Char(','))) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            parts << trimmed;
    }
    return parts;
}

QString dotted(const QDate &date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

LegalParamService::LegalParamService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

QList<LegalParamDef> LegalParamService::defs() const
{
    QList<LegalParamDef> list;
    QSqlQuery query =
        db.exec(QStringLiteral("SELECT key, title, section, kind, basis FROM legal_param_defs ORDER BY sort, key"));
    while (query.next()) {
        list << LegalParamDef{query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                              query.value(3).toString(), query.value(4).toString()};
    }
    return list;
}

std::optional<LegalParamDef> LegalParamService::def(const QString &key) const
{
    for (const LegalParamDef &d : defs()) {
        if (d.key == key)
            return d;
    }
    return std::nullopt;
}

QList<LegalParam> LegalParamService::all() const
{
    QSqlQuery query = db.exec(sharedSelect + QStringLiteral("ORDER BY COALESCE(d.sort, 9999), p.key, p.valid_from DESC"));
    return readParams(query);
}

QList<LegalParam> LegalParamService::history(const QString &key) const
{
    QSqlQuery query = db.exec(sharedSelect + QStringLiteral("WHERE p.key = ? ORDER BY p.valid_from DESC"), {key});
    return readParams(query);
}

QString LegalParamService::problem(const QString &kind, const QString &rawValue)
{
    const QString value = rawValue.trimmed();
    if (kind == QLatin1String("dates")) {
        for (const QString &part : dateParts(value)) {
            if (!fromIsoDate(part).isValid())
                return QStringLiteral("Датите се изписват като ГГГГ-ММ-ДД, разделени със запетая.");
        }
        return {};
    }
    if (value.isEmpty())
        return QStringLiteral("Въведете стойност.");
    if (kind == QLatin1String("day")) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
        const int day = digits.match(value).hasMatch() ? value.toInt() : 0;
        if (day < 1 || day > 31)
            return QStringLiteral("Въведете ден от месеца, от 1 до 31.");
        return {};
    }
    if (kind == QLatin1String("number") || kind == QLatin1String("percent")) {
        const std::optional<Decimal> number = Decimal::parse(value);
        if (!number || number->value < 0)
            return QStringLiteral("Въведете неотрицателно число с десетична точка.");
        if (kind == QLatin1String("percent") && number->value > 100 * Decimal::scale)
            return QStringLiteral("Процентът е между 0 и 100.");
        return {};
    }
    if (kind == QLatin1String("amount")) {
        const std::optional<Money> amount = Money::parse(value);
        if (!amount || amount->cents < 0)
            return QStringLiteral("Въведете сума с две десетични цифри.");
        return {};
    }
    if (kind == QLatin1String("monthday")) {
        static const QRegularExpression pattern(QStringLiteral("^(\\d{2})-(\\d{2})$"));
        const QRegularExpressionMatch match = pattern.match(value);
        // A leap year, so that 29 February is a valid day of the month.
        if (!match.hasMatch() || !QDate(2024, match.captured(1).toInt(), match.captured(2).toInt()).isValid())
            return QStringLiteral("Въведете месец и ден като ММ-ДД, например 06-30.");
        return {};
    }
    return {};
}

QString LegalParamService::display(const QString &kind, const QString &value)
{
    if (kind == QLatin1String("percent")) {
        const std::optional<Decimal> number = Decimal::parse(value);
        return number ? number->toString() + QStringLiteral(" %") : value;
    }
    if (kind == QLatin1String("amount")) {
        const std::optional<Money> amount = Money::parse(value);
        return amount ? amount->toString() : value;
    }
    if (kind == QLatin1String("day"))
        return value + QStringLiteral("-о число");
    if (kind == QLatin1String("monthday"))
        return value.mid(3) + QLatin1Char('.') + value.left(2);
    if (kind == QLatin1String("dates")) {
        QStringList shown;
        for (const QString &part : dateParts(value))
            shown << dotted(fromIsoDate(part));
        return shown.isEmpty() ? QStringLiteral("няма") : shown.join(QStringLiteral(", "));
    }
    return value;
}

IdResult LegalParamService::set(const QString &key, const QDate &validFrom, const QString &value,
                                const QString &note) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const std::optional<LegalParamDef> definition = def(key);
        if (!definition)
            return IdResult::failure(QStringLiteral("Непознат параметър %1.").arg(key));
        if (!validFrom.isValid())
            return IdResult::failure(QStringLiteral("Датата „в сила от“ е във вид дд.мм.гггг."));
        const QString problemText = problem(definition->kind, value);
        if (!problemText.isEmpty())
            return IdResult::failure(problemText);
        // The seniority pay a company agrees may exceed the law's least rate,
        // never fall below it.
        if (key == QLatin1String("payroll.seniority_rate")) {
            const std::optional<Decimal> rate = Decimal::parse(value.trimmed());
            if (rate && rate->value < 600000)
                return IdResult::failure(QStringLiteral("Допълнителното възнаграждение за трудов стаж е не по-малко от 0,6 % "
                                                        "от основната заплата за всяка година (НСОРЗ, чл. 12, ал. 1)."));
        }

        const QString trimmed = value.trimmed();
        Transaction tx(db);
        legal::detail::store(db, key, validFrom, trimmed, byHand, note.simplified(), user);
        writeAudit(db, user,
                   QStringLiteral("Законов параметър „%1“ от %2: %3")
                       .arg(definition->title, dotted(validFrom), display(definition->kind, trimmed)),
                   QStringLiteral("legal_param"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult LegalParamService::remove(const QString &key, const QDate &validFrom) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.settings"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString source =
            db.scalar(QStringLiteral("SELECT source FROM legal_params WHERE key = ? AND valid_from = ?"),
                      {key, isoDate(validFrom)})
                .toString();
        if (source.isEmpty())
            return IdResult::failure(QStringLiteral("Няма такава стойност."));
        if (source != byHand)
            return IdResult::failure(QStringLiteral("Стойностите, които идват с програмата, не се изтриват. "
                                                    "Въведете нова стойност с по-късна дата."));

        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM legal_params WHERE key = ? AND valid_from = ?"), {key, isoDate(validFrom)});
        writeAudit(db, user,
                   QStringLiteral("Изтрита стойност на законов параметър %1 от %2").arg(key, dotted(validFrom)),
                   QStringLiteral("legal_param"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QSet<QDate> LegalParamService::extraNonWorking(const QDate &date) const
{
    QSet<QDate> days;
    QSqlQuery query = db.exec(QStringLiteral("SELECT value FROM legal_params WHERE key = 'calendar.extra_nonworking' "
                                             "AND valid_from <= ?"),
                              {isoDate(date.addYears(2))});
    while (query.next()) {
        for (const QString &part : dateParts(query.value(0).toString())) {
            const QDate day = fromIsoDate(part);
            if (day.isValid())
                days.insert(day);
        }
    }
    return days;
}

} // namespace tolmo
