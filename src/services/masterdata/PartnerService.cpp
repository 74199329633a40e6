#include "services/masterdata/PartnerService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/KeptStatements.h"
#include "services/common/Access.h"
#include "services/common/Identifiers.h"
#include "services/common/MemberStates.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSqlQuery>

namespace tolmo {

namespace {

const QString partnersRight = QStringLiteral("nom.partners");
const QString auditEntity = QStringLiteral("partner");

QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}

bool partnerExists(const Database &db, qint64 id)
{
    return db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM partners WHERE id = ?)"), {id}).toBool();
}

const QString unreadableReply = QStringLiteral("Неразбираем отговор от VIES.");

ViesResult viesError(const QString &message)
{
    return ViesResult{QStringLiteral("error"), QString(), message};
}

} // namespace

PartnerService::PartnerService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

bool PartnerService::emailValid(const QString &email)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s,;]+@[^@\\s,;]+\\.[^@\\s,;.]+$"));
    const QString text = email.trimmed();
    return text.isEmpty() || pattern.match(text).hasMatch();
}

QString PartnerService::keptCountry(const PartnerInput &input)
{
    const QString country = input.country.trimmed().toUpper();
    // For goods Northern Ireland stays under the Union's rules and is
    // entered as XI (ЗДДС, чл. 168а, ал. 2); for services it is part of the
    // United Kingdom either way. An address there kept as GB would make
    // goods sent to it an export, which they are not: they stay within the
    // Union's territory for goods whatever number the buyer gave.
    const QString vat = ids::normalizeVat(input.vatNumber);
    if (country == QLatin1String("GB") && (vat.isEmpty() || states::isUnitedKingdomNumber(vat))
        && states::northernIrishAddress(input.city, input.address))
        return QStringLiteral("XI");
    return country;
}

QString PartnerService::keptCountryNote(const PartnerInput &input)
{
    if (keptCountry(input) == input.country.trimmed().toUpper())
        return {};
    QString note = QStringLiteral("Адресът е в Северна Ирландия: държавата е записана като XI, която за стоките е в "
                                  "ЕС, а за услугите е част от Обединеното кралство (ЗДДС, чл. 168а).");
    if (ids::normalizeVat(input.vatNumber).startsWith(QLatin1String("GB")))
        note += QStringLiteral(" С ИН по ДДС от Великобритания стоките, изпратени до него, се облагат тук: "
                               "вътреобщностна доставка с 0 % е само към номера му с XI (ЗДДС, чл. 7, ал. 1).");
    return note;
}

IdResult PartnerService::save(const PartnerInput &input) const
{
    try {
        // The right, the partner as stored and the names and numbers already
        // taken are read under the lock of the write they decide.
        Transaction tx(db);
        const QString refusal = access::denied(db, user, partnersRight);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const bool isNew = input.id <= 0;
        // A partner deleted meanwhile (or a wrong id from an import) must not
        // end in a "changed" entry for a row that nothing changed.
        if (!isNew && !partnerExists(db, input.id))
            return IdResult::failure(QStringLiteral("Няма такъв контрагент."));

        const QString name = input.name.simplified();
        if (name.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете наименование на контрагента."));
        const QString country = keptCountry(input);
        if (country.size() != 2)
            return IdResult::failure(QStringLiteral("Държавата е двубуквен код, напр. BG, DE."));
        const QString eik = input.eik.trimmed();
        if (country == QLatin1String("BG")) {
            const QString eikMessage = ids::eikError(input.eik);
            if (!eikMessage.isEmpty() && !ids::isValidEgn(input.eik))
                return IdResult::failure(eikMessage);
        }
        const QString vat = ids::normalizeVat(input.vatNumber);
        // The check of a number belongs to the country that gave it: prefixes
        // and check digits are the Union's (and the United Kingdom's, whose
        // numbers Northern Ireland shares). A country outside them gives its
        // own tax numbers, with no prefix (a Saudi number of fifteen digits,
        // a Norwegian one ending in MVA): kept as entered, only its shape is
        // asked. A number there under a member state's prefix is one that
        // state gave, and is checked as such.
        const auto unionOrBritish = [](const QString &code) {
            return states::isMemberStateForGoods(code) || code == QLatin1String("GB");
        };
        const bool ownNumber = !vat.isEmpty() && !unionOrBritish(country) && !unionOrBritish(vat.left(2));
        static const QRegularExpression taxNumber(QStringLiteral("^[0-9A-Z]{2,20}$"));
        if (ownNumber && !taxNumber.match(vat).hasMatch())
            return IdResult::failure(
                QStringLiteral("Данъчният номер %1 е невалиден: очакват се от 2 до 20 латински букви и цифри.").arg(vat));
        const QString vatMessage = ownNumber ? QString() : ids::vatError(vat);
        if (!vatMessage.isEmpty())
            return IdResult::failure(vatMessage);
        if (!vat.isEmpty() && !ownNumber) {
            // Greece uses EL in VAT numbers, GR everywhere else; a trader of
            // the United Kingdom, GB or XI, may give either of its numbers
            // (ЗДДС, чл. 168а, ал. 3).
            const QString prefix = country == QLatin1String("GR") ? QStringLiteral("EL") : country;
            const bool unitedKingdom = (country == QLatin1String("GB") || country == QLatin1String("XI"))
                                       && states::isUnitedKingdomNumber(vat);
            if (!vat.startsWith(prefix) && !unitedKingdom)
                return IdResult::failure(QStringLiteral("ИН по ДДС %1 не е от държава %2.").arg(vat, country));
        }
        const QString ibanText = input.iban.trimmed();
        if (!ibanText.isEmpty() && !iban::isValid(input.iban))
            return IdResult::failure(QStringLiteral("IBAN %1 е невалиден.").arg(ibanText));
        const QString email = input.email.trimmed();
        if (!emailValid(email))
            return IdResult::failure(QStringLiteral("Имейлът „%1“ е невалиден.").arg(email));
        // Kept prepared: a table of twenty thousand partners is read through
        // here, and preparing the insert compiles its audit triggers.
        if (keptScalar(db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM partners WHERE name = ? AND id <> ?)"),
                       {name, input.id})
                .toBool())
            return IdResult::failure(QStringLiteral("Вече има контрагент „%1“.").arg(name));
        if (!eik.isEmpty()
            && keptScalar(db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM partners WHERE eik = ? AND country = ? AND id <> ?)"),
                          {eik, country, input.id})
                   .toBool())
            return IdResult::failure(QStringLiteral("Вече има контрагент с ЕИК %1.").arg(eik));

        const QVariantList values = {name,
                                     textOrNull(input.role.trimmed()),
                                     textOrNull(eik),
                                     textOrNull(vat),
                                     input.city.trimmed().isNull() ? QStringLiteral("") : input.city.trimmed(),
                                     country,
                                     textOrNull(iban::normalize(input.iban)),
                                     input.active ? 1 : 0,
                                     textOrNull(email),
                                     textOrNull(input.address.simplified())};
        qint64 id = input.id;
        if (isNew) {
            id = keptStatement(db, QStringLiteral("INSERT INTO partners (name, role, eik, vat_number, city, country, "
                                                  "iban, active, email, address) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"))
                     .run(values)
                     .lastInsertId()
                     .toLongLong();
        } else {
            // A different VAT number makes the last VIES answer meaningless.
            db.exec(QStringLiteral("UPDATE partners SET vies_status = NULL, vies_name = NULL, vies_checked_at = NULL "
                                   "WHERE id = ? AND COALESCE(vat_number, '') <> ?"),
                    {id, vat.isNull() ? QStringLiteral("") : vat});
            QVariantList withId = values;
            withId << id;
            db.exec(QStringLiteral("UPDATE partners SET name = ?, role = ?, eik = ?, vat_number = ?, city = ?, "
                                   "country = ?, iban = ?, active = ?, email = ?, address = ? WHERE id = ?"),
                    withId);
        }
        writeAudit(db, user,
                   QStringLiteral("%1 контрагент %2")
                       .arg(isNew ? QStringLiteral("Добавен") : QStringLiteral("Променен"), name),
                   auditEntity, id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QByteArray PartnerService::viesRequest(const QString &vatNumber)
{
    const QString vat = ids::normalizeVat(vatNumber);
    QJsonObject body;
    body.insert(QStringLiteral("countryCode"), vat.left(2));
    body.insert(QStringLiteral("vatNumber"), vat.mid(2));
    // QJsonObject sorts its members, and "countryCode" < "vatNumber" is the
    // order the service documents.
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

ViesResult PartnerService::parseViesReply(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return viesError(unreadableReply);
    const QJsonObject reply = document.object();

    // An error wrapper wins over anything else in the reply: a failed check
    // must never be recorded as an invalid number.
    const bool failed = reply.contains(QStringLiteral("errorWrappers"))
                        || (reply.contains(QStringLiteral("actionSucceed"))
                            && reply.value(QStringLiteral("actionSucceed")) != QJsonValue(true));
    if (failed) {
        const QJsonArray wrappers = reply.value(QStringLiteral("errorWrappers")).toArray();
        const QString code =
            wrappers.isEmpty() ? QString() : wrappers.at(0).toObject().value(QStringLiteral("error")).toString();
        return viesError(code.isEmpty() ? QStringLiteral("Услугата VIES върна грешка.")
                                        : QStringLiteral("Услугата VIES не е достъпна (%1).").arg(code));
    }
    if (!reply.contains(QStringLiteral("valid")))
        return viesError(unreadableReply);

    ViesResult result;
    result.status = reply.value(QStringLiteral("valid")) == QJsonValue(true) ? QStringLiteral("valid")
                                                                             : QStringLiteral("invalid");
    result.name = reply.value(QStringLiteral("name")).toString().simplified();
    if (result.name == QLatin1String("---")) // VIES discloses no name for this number
        result.name.clear();
    const QString country = reply.value(QStringLiteral("countryCode")).toString();
    const QString number = reply.value(QStringLiteral("vatNumber")).toString();
    if (!country.isEmpty() && !number.isEmpty())
        result.number = ids::normalizeVat(country + number);
    return result;
}

IdResult PartnerService::recordVies(qint64 partnerId, const QString &askedNumber, const ViesResult &result) const
{
    if (result.status == QLatin1String("error"))
        return IdResult::failure(result.message);
    // Only an answer of VIES itself is stored; anything else is not "invalid".
    if (result.status != QLatin1String("valid") && result.status != QLatin1String("invalid"))
        return IdResult::failure(unreadableReply);
    // The verdict is about the number it names: a reply that names none, or
    // another one, says nothing about this partner.
    const QString asked = ids::normalizeVat(askedNumber);
    if (asked.isEmpty() || result.number != asked)
        return IdResult::failure(QStringLiteral("Отговорът на VIES не е за проверения ИН по ДДС %1 и не е записан.")
                                     .arg(asked));
    try {
        const QString refusal = access::denied(db, user, partnersRight);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (!partnerExists(db, partnerId))
            return IdResult::failure(QStringLiteral("Няма такъв контрагент."));

        Transaction tx(db);
        // The check took a while: a number edited meanwhile was not the one
        // checked, so its verdict would be a false one.
        const QString current = ids::normalizeVat(
            db.scalar(QStringLiteral("SELECT COALESCE(vat_number, '') FROM partners WHERE id = ?"), {partnerId})
                .toString());
        if (current != asked)
            return IdResult::failure(QStringLiteral("ИН по ДДС на контрагента е променен по време на проверката. "
                                                    "Отговорът на VIES не е записан; проверете отново."));
        db.exec(QStringLiteral("UPDATE partners SET vies_status = ?, vies_name = ?, "
                               "vies_checked_at = strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime') WHERE id = ?"),
                {result.status, textOrNull(result.name.trimmed()), partnerId});
        const QString name =
            db.scalar(QStringLiteral("SELECT name FROM partners WHERE id = ?"), {partnerId}).toString();
        writeAudit(db, user,
                   QStringLiteral("Проверка във VIES на %1: %2")
                       .arg(name, result.status == QLatin1String("valid") ? QStringLiteral("валиден")
                                                                          : QStringLiteral("невалиден")),
                   auditEntity, partnerId);
        tx.commit();
        return IdResult::success(partnerId);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
