#include "CompanyAdmin.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/common/Identifiers.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QStringList>

namespace tolmo {

namespace {

const QString submitterPrefix = QStringLiteral("nap.submitter.");

QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}

} // namespace

QStringList companyLegalForms()
{
    return {QStringLiteral("ЕТ"),  QStringLiteral("ООД"), QStringLiteral("ЕООД"), QStringLiteral("АД"),
            QStringLiteral("ЕАД"), QStringLiteral("СД"),  QStringLiteral("КД"),   QStringLiteral("КДА"),
            QStringLiteral("Кооперация"), QStringLiteral("ЮЛНЦ")};
}

QString companyCategoryTitle(const QString &category)
{
    if (category == QLatin1String("micro"))
        return QStringLiteral("микропредприятие");
    if (category == QLatin1String("small"))
        return QStringLiteral("малко предприятие");
    if (category == QLatin1String("medium"))
        return QStringLiteral("средно предприятие");
    if (category == QLatin1String("large"))
        return QStringLiteral("голямо предприятие");
    return QString();
}

bool keepsStatutoryReserve(const QString &legalForm)
{
    return legalForm == QStringLiteral("АД") || legalForm == QStringLiteral("ЕАД");
}

bool taxedAsSoleTrader(const Database &db)
{
    return db.scalar(QStringLiteral("SELECT COALESCE(legal_form, '') FROM company WHERE id = 1")).toString().trimmed()
           == QStringLiteral("ЕТ");
}

CompanyAdmin::CompanyAdmin(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

QString CompanyAdmin::validate(const CompanyInfo &info)
{
    if (info.name.trimmed().isEmpty())
        return QStringLiteral("Въведете наименование на фирмата.");
    if (info.eik.trimmed().isEmpty())
        return QStringLiteral("Въведете ЕИК на фирмата.");
    const QString eikMessage = ids::eikError(info.eik);
    if (!eikMessage.isEmpty())
        return eikMessage;
    const QString vatMessage = ids::vatError(info.vatNumber);
    if (!vatMessage.isEmpty())
        return vatMessage;
    const QString iban = info.iban.trimmed();
    if (!iban.isEmpty() && !iban::isValid(iban))
        return QStringLiteral("IBAN %1 е невалиден.").arg(iban);
    if (info.accountingBasis != QStringLiteral("НСС") && info.accountingBasis != QStringLiteral("МСС"))
        return QStringLiteral("Счетоводната база е НСС или МСС.");
    if (!info.vatNumber.trimmed().isEmpty() && !info.vatRegisteredOn.isValid())
        return QStringLiteral("Въведете датата на регистрация по ЗДДС.");
    if (!info.legalForm.isEmpty() && !companyLegalForms().contains(info.legalForm))
        return QStringLiteral("Изберете правната форма от списъка.");
    if (!info.sizeCategory.isEmpty() && companyCategoryTitle(info.sizeCategory).isEmpty())
        return QStringLiteral("Изберете категорията на предприятието: микро, малко, средно или голямо.");
    if (info.vatRegisteredUntil.isValid() && info.vatNumber.trimmed().isEmpty())
        return QStringLiteral("Краят на регистрацията по ЗДДС се въвежда с ИН по ДДС: номерът остава за месеците "
                              "на регистрацията.");
    if (info.vatRegisteredUntil.isValid() && info.vatRegisteredUntil < info.vatRegisteredOn)
        return QStringLiteral("Краят на регистрацията по ЗДДС е преди началото ѝ.");
    return {};
}

IdResult CompanyAdmin::update(const CompanyInfo &info) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.company"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString problem = validate(info);
        if (!problem.isEmpty())
            return IdResult::failure(problem);

        const QString vat = ids::normalizeVat(info.vatNumber);
        const QString registered = vat.isEmpty() ? QString() : isoDate(info.vatRegisteredOn);
        const QString until = vat.isEmpty() ? QString() : isoDate(info.vatRegisteredUntil);
        const QString ending = registrationEndRefusal(vat, info.vatRegisteredUntil);
        if (!ending.isEmpty())
            return IdResult::failure(ending);
        const QString starting = registrationStartRefusal(vat, info.vatRegisteredOn);
        if (!starting.isEmpty())
            return IdResult::failure(starting);
        Transaction tx(db);
        db.exec(QStringLiteral("UPDATE company SET name = ?, eik = ?, vat_number = ?, address = ?, "
                               "representative = ?, accounting_basis = ?, vat_period = ?, "
                               "vat_registered_on = ?, iban = ?, legal_form = ?, size_category = ?, "
                               "vat_registered_until = ? WHERE id = 1"),
                {info.name.trimmed(), info.eik.trimmed(), textOrNull(vat), textOrNull(info.address.trimmed()),
                 textOrNull(info.representative.trimmed()), info.accountingBasis, info.vatPeriod,
                 textOrNull(registered), textOrNull(iban::normalize(info.iban).trimmed()),
                 QStringLiteral("%1").arg(info.legalForm), QStringLiteral("%1").arg(info.sizeCategory),
                 textOrNull(until)});
        writeAudit(db, user, QStringLiteral("Променени данни на фирмата"), QStringLiteral("company"), 1);
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QString CompanyAdmin::registrationEndRefusal(const QString &vatNumber, const QDate &until) const
{
    // The ledgers and returns of the registered months are read under the
    // company's VAT number and registration: they must stay as filed. A
    // document reversed in full no longer counts.
    const auto lastVatDocument = [this](const QString &after) {
        QSqlQuery q = db.exec(
            QStringLiteral("SELECT d.doc_date FROM documents d WHERE d.status = 'posted' AND d.doc_date > ? AND "
                           "EXISTS (SELECT 1 FROM vat_entries v WHERE v.document_id = d.id) AND d.storno_of IS NULL "
                           "AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = d.id AND r.status = 'posted') "
                           "ORDER BY d.doc_date DESC LIMIT 1"),
            {after});
        return q.next() ? fromIsoDate(q.value(0).toString()) : QDate();
    };
    const QString dotted = QStringLiteral("dd.MM.yyyy");
    if (vatNumber.isEmpty()) {
        const QString stored =
            db.scalar(QStringLiteral("SELECT COALESCE(vat_number, '') FROM company WHERE id = 1")).toString();
        if (stored.isEmpty())
            return {};
        const QDate last = lastVatDocument(QStringLiteral("0000-00-00"));
        if (!last.isValid())
            return {};
        return QStringLiteral("Фирмата има месеци с ДДС (последният документ е от %1). ИН по ДДС остава за тях: "
                              "краят на регистрацията се въвежда в „Регистрация по ЗДДС до“ като последния ден на "
                              "регистрацията.")
            .arg(last.toString(dotted));
    }
    if (!until.isValid())
        return {};
    const QDate later = lastVatDocument(isoDate(until));
    if (later.isValid())
        return QStringLiteral("След %1 има документи с ДДС (последният е от %2): сторнирайте ги или въведете по-късна "
                              "дата на края на регистрацията.")
            .arg(until.toString(dotted), later.toString(dotted));
    return {};
}

QString CompanyAdmin::registrationStartRefusal(const QString &vatNumber, const QDate &from) const
{
    // The registration takes effect from the act that made it (ЗДДС, чл.
    // 101): a date moved past documents that charged or claimed VAT, or past
    // a filed month, would empty returns already filed.
    if (vatNumber.isEmpty() || !from.isValid())
        return {};
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT d.doc_date FROM documents d WHERE d.status = 'posted' AND d.doc_date < ? AND "
                       "d.storno_of IS NULL AND EXISTS (SELECT 1 FROM vat_entries v WHERE v.document_id = d.id AND "
                       "(v.vat_cents <> 0 OR v.period IN (SELECT ym FROM vat_filed_months))) "
                       "AND NOT EXISTS (SELECT 1 FROM documents r WHERE r.storno_of = d.id AND r.status = 'posted') "
                       "ORDER BY d.doc_date LIMIT 1"),
        {isoDate(from)});
    if (!q.next())
        return {};
    const QString dotted = QStringLiteral("dd.MM.yyyy");
    return QStringLiteral("Преди %1 има документи с ДДС (първият е от %2): сторнирайте ги или въведете по-ранна дата "
                          "на регистрация по ЗДДС.")
        .arg(from.toString(dotted), fromIsoDate(q.value(0).toString()).toString(dotted));
}

NapSubmitter CompanyAdmin::submitter() const
{
    NapSubmitter result;
    QSqlQuery query = db.exec(QStringLiteral("SELECT key, value FROM settings WHERE key LIKE 'nap.submitter.%'"));
    while (query.next()) {
        const QString key = query.value(0).toString();
        const QString suffix = key.mid(submitterPrefix.size());
        const QString value = query.value(1).toString();
        if (suffix == QLatin1String("name"))
            result.name = value;
        else if (suffix == QLatin1String("id"))
            result.id = value;
        else if (suffix == QLatin1String("city"))
            result.city = value;
        else if (suffix == QLatin1String("post_code"))
            result.postCode = value;
        else if (suffix == QLatin1String("address"))
            result.address = value;
        else if (suffix == QLatin1String("role") && !value.isEmpty())
            result.role = value;
    }
    if (result.name.isEmpty())
        result.name = db.scalar(QStringLiteral("SELECT representative FROM company WHERE id = 1")).toString();
    return result;
}

IdResult CompanyAdmin::setSubmitter(const NapSubmitter &input) const
{
    try {
        const QString refusal = access::denied(db, user, QStringLiteral("admin.company"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        NapSubmitter s = input;
        s.name = s.name.simplified();
        s.city = s.city.simplified();
        s.address = s.address.simplified();
        s.id = s.id.trimmed();
        s.postCode = s.postCode.trimmed();

        static const QRegularExpression idPattern(QStringLiteral("^[0-9A-Za-z]{1,15}$"));
        static const QRegularExpression postCodePattern(QStringLiteral("^[0-9]{4}$"));
        if (s.name.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете трите имена на лицето, което подава декларациите."));
        if (!s.id.isEmpty() && !idPattern.match(s.id).hasMatch())
            return IdResult::failure(QStringLiteral("ЕГН, ЛНЧ или служебният номер е до 15 цифри и букви."));
        if (!s.postCode.isEmpty() && !postCodePattern.match(s.postCode).hasMatch())
            return IdResult::failure(QStringLiteral("Пощенският код е от 4 цифри."));
        if (s.role != QLatin1String("R") && s.role != QLatin1String("A"))
            return IdResult::failure(
                QStringLiteral("Изберете качеството на лицето: представляващ или пълномощник."));

        const QList<QPair<QString, QString>> values = {
            {QStringLiteral("name"), s.name},           {QStringLiteral("id"), s.id},
            {QStringLiteral("city"), s.city},           {QStringLiteral("post_code"), s.postCode},
            {QStringLiteral("address"), s.address},     {QStringLiteral("role"), s.role},
        };
        Transaction tx(db);
        for (const auto &[suffix, value] : values)
            db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) "
                                   "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                    {submitterPrefix + suffix, value.isNull() ? QStringLiteral("") : value});
        writeAudit(db, user, QStringLiteral("Променени данни на лицето, подаващо декларациите: %1").arg(s.name),
                   QStringLiteral("company"), 1);
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

} // namespace tolmo
