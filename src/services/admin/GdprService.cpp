#include "services/admin/GdprService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/StopPoint.h"
#include "services/common/Access.h"
#include "services/common/CountText.h"
#include "services/common/Identifiers.h"
#include "services/common/KeepingPeriods.h"
#include "services/company/CompanyService.h"
#include "services/formats/ZipWriter.h"

#include <QDir>
#include <QJsonArray>
#include <QSaveFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlRecord>

namespace tolmo {

namespace {

const QString rightToChange = QStringLiteral("admin.settings");

// How long an erasure waits for the program's other connections to the file
// (a reading of the journal, a scan of the watched folder) to end before it
// rewrites the file.
constexpr int otherConnectionsWaitMs = 10000;

QString simplifiedText(const QString &text)
{
    const QString simple = text.simplified();
    return simple.isNull() ? QStringLiteral("") : simple;
}

QString kindWord(const QString &kind)
{
    return kind == QLatin1String("employee") ? QStringLiteral("служител") : QStringLiteral("контрагент");
}

QJsonValue gdprJsonValue(const QVariant &value)
{
    if (value.isNull())
        return QJsonValue::Null;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QJsonValue(value.toLongLong());
    case QMetaType::Double:
        return QJsonValue(value.toDouble());
    case QMetaType::QByteArray:
        return QJsonValue(QString::fromLatin1(value.toByteArray().toBase64()));
    default:
        return QJsonValue(value.toString());
    }
}

QJsonObject gdprRowObject(const QSqlQuery &query)
{
    QJsonObject row;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i)
        row.insert(record.fieldName(i), gdprJsonValue(query.value(i)));
    return row;
}

QJsonArray gdprRows(const Database &db, const QString &sql, qint64 id)
{
    QJsonArray rows;
    QSqlQuery query = db.exec(sql, {id});
    while (query.next())
        rows.append(gdprRowObject(query));
    return rows;
}

QJsonObject gdprFirstRow(const Database &db, const QString &sql, qint64 id)
{
    QSqlQuery query = db.exec(sql, {id});
    return query.next() ? gdprRowObject(query) : QJsonObject();
}

} // namespace

QString personRefKey(const PersonRef &person)
{
    return QStringLiteral("%1-%2").arg(person.kind).arg(person.id);
}

namespace {

GdprService::AttachmentEraser &attachmentEraser()
{
    static GdprService::AttachmentEraser eraser;
    return eraser;
}

GdprService::AttachmentReader &attachmentReader()
{
    static GdprService::AttachmentReader reader;
    return reader;
}

std::function<void()> &handedCopiesRemover()
{
    static std::function<void()> remover;
    return remover;
}

} // namespace

void GdprService::setAttachmentEraser(AttachmentEraser eraser)
{
    attachmentEraser() = std::move(eraser);
}

void GdprService::setAttachmentReader(AttachmentReader reader)
{
    attachmentReader() = std::move(reader);
}

void GdprService::setHandedCopiesRemover(std::function<void()> remover)
{
    handedCopiesRemover() = std::move(remover);
}

GdprService::GdprService(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

QList<ProcessingActivity> GdprService::activities() const
{
    QList<ProcessingActivity> list;
    QSqlQuery query = db.exec(QStringLiteral("SELECT id, activity, purpose, subjects, data, recipients, retention, basis, "
                                             "measures FROM processing_register ORDER BY id"));
    while (query.next()) {
        list.append(ProcessingActivity{query.value(0).toLongLong(), query.value(1).toString(),
                                       query.value(2).toString(), query.value(3).toString(),
                                       query.value(4).toString(), query.value(5).toString(),
                                       query.value(6).toString(), query.value(7).toString(),
                                       query.value(8).toString()});
    }
    return list;
}

std::optional<ProcessingActivity> GdprService::activity(qint64 id) const
{
    for (const ProcessingActivity &a : activities()) {
        if (a.id == id)
            return a;
    }
    return std::nullopt;
}

IdResult GdprService::saveActivity(const ProcessingActivity &input) const
{
    try {
        const QString refusal = access::denied(db, user, rightToChange);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString activityText = simplifiedText(input.activity);
        if (activityText.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете дейността по обработване."));
        QVariantList values{activityText,
                            simplifiedText(input.purpose),
                            simplifiedText(input.subjects),
                            simplifiedText(input.data),
                            simplifiedText(input.recipients),
                            simplifiedText(input.retention),
                            simplifiedText(input.basis),
                            simplifiedText(input.measures)};
        Transaction tx(db);
        qint64 id = input.id;
        if (id <= 0) {
            const QSqlQuery insert =
                db.exec(QStringLiteral("INSERT INTO processing_register (activity, purpose, subjects, data, recipients, "
                                       "retention, basis, measures) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                        values);
            id = insert.lastInsertId().toLongLong();
        } else {
            values << id;
            db.exec(QStringLiteral("UPDATE processing_register SET activity = ?, purpose = ?, subjects = ?, data = ?, "
                                   "recipients = ?, retention = ?, basis = ?, measures = ? WHERE id = ?"),
                    values);
        }
        writeAudit(db, user, QStringLiteral("Регистър на обработванията: %1").arg(activityText),
                   QStringLiteral("processing"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult GdprService::removeActivity(qint64 id) const
{
    try {
        const QString refusal = access::denied(db, user, rightToChange);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM processing_register WHERE id = ?"), {id});
        writeAudit(db, user, QStringLiteral("Регистър на обработванията: изтрита дейност"),
                   QStringLiteral("processing"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QList<PersonRef> GdprService::persons() const
{
    QList<PersonRef> list;
    // An employee is the person, whatever contracts she held: erased only
    // together, when the last of them has ended (the latest leaving, none
    // while one runs).
    QSqlQuery employees = db.exec(QStringLiteral(
        "SELECT p.id, p.name, COALESCE(p.egn, ''), MIN(e.anonymised), "
        "CASE WHEN SUM(e.left_on IS NULL) > 0 THEN '' ELSE MAX(e.left_on) END "
        "FROM persons p JOIN employees e ON e.person_id = p.id GROUP BY p.id ORDER BY p.name, p.id"));
    while (employees.next()) {
        list.append(PersonRef{QStringLiteral("employee"), employees.value(0).toLongLong(),
                              employees.value(1).toString(), employees.value(2).toString(),
                              employees.value(3).toInt() != 0, fromIsoDate(employees.value(4).toString())});
    }
    QSqlQuery partners = db.exec(QStringLiteral(
        "SELECT p.id, p.name, COALESCE(p.eik, ''), p.anonymised, COALESCE((SELECT MAX(d.doc_date) FROM documents d "
        "WHERE d.partner_id = p.id), '') FROM partners p ORDER BY p.name, p.id"));
    while (partners.next()) {
        const QString eik = partners.value(2).toString().trimmed();
        const bool anonymised = partners.value(3).toInt() != 0;
        if (!ids::isPersonalNumber(eik) && !anonymised)
            continue;
        list.append(PersonRef{QStringLiteral("partner"), partners.value(0).toLongLong(), partners.value(1).toString(),
                              eik, anonymised, fromIsoDate(partners.value(4).toString())});
    }
    return list;
}

std::optional<PersonRef> GdprService::person(const QString &key) const
{
    for (const PersonRef &p : persons()) {
        if (personRefKey(p) == key)
            return p;
    }
    return std::nullopt;
}

QByteArray GdprService::subjectData(const QString &key) const
{
    const std::optional<PersonRef> found = person(key);
    if (!found)
        return {};
    const qint64 id = found->id;
    QJsonObject file;
    file.insert(QStringLiteral("company"), CompanyService(db).info().name);
    file.insert(QStringLiteral("made"), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    if (found->kind == QLatin1String("employee")) {
        file.insert(QStringLiteral("kind"), QStringLiteral("employee"));
        file.insert(QStringLiteral("person"), gdprFirstRow(db, QStringLiteral("SELECT * FROM persons WHERE id = ?"), id));
        file.insert(QStringLiteral("contracts"),
                    gdprRows(db, QStringLiteral("SELECT * FROM employees WHERE person_id = ? ORDER BY hired_on, id"), id));
        file.insert(QStringLiteral("agreements"),
                    gdprRows(db, QStringLiteral("SELECT change_date, position, salary_cents / 100.0 AS salary, note FROM "
                                                "employee_agreements WHERE employee_id IN (SELECT id FROM employees WHERE person_id = ?) ORDER BY change_date"),
                             id));
        file.insert(QStringLiteral("declared"),
                    gdprRows(db, QStringLiteral("SELECT f.kind, d.doc_date AS month_end, f.year, f.month, f.name, f.egn, f.iban, f.birth_date, "
                                                "f.disability FROM declared_facts f LEFT JOIN documents d ON d.id = f.document_id "
                                                "WHERE f.employee_id IN (SELECT id FROM employees WHERE person_id = ?) "
                                                "ORDER BY f.kind, d.doc_date, f.year, f.month, f.employee_id"),
                             id));
        file.insert(QStringLiteral("absences"),
                    gdprRows(db, QStringLiteral("SELECT kind, cause, from_date, to_date, sick_note_no, note FROM absences WHERE "
                                                "employee_id IN (SELECT id FROM employees WHERE person_id = ?) ORDER BY from_date"),
                             id));
        file.insert(QStringLiteral("payroll"),
                    gdprRows(db, QStringLiteral("SELECT d.doc_date AS month_end, l.gross_cents / 100.0 AS gross, "
                                                "l.insurable_cents / 100.0 AS insurable, l.employee_cents / 100.0 AS "
                                                "contributions, l.tax_cents / 100.0 AS tax, l.net_cents / 100.0 AS net, "
                                                "l.worked_days, l.leave_days, l.sick_days FROM payroll_lines l JOIN "
                                                "documents d ON d.id = l.document_id WHERE l.employee_id IN (SELECT id FROM employees WHERE person_id = ?) ORDER BY "
                                                "d.doc_date"),
                             id));
        file.insert(QStringLiteral("pay_entries"),
                    gdprRows(db, QStringLiteral("SELECT year, month, element_code, qty_micros / 1000000.0 AS quantity, "
                                                "amount_cents / 100.0 AS amount, note FROM pay_entries WHERE employee_id "
                                                "IN (SELECT id FROM employees WHERE person_id = ?) ORDER BY year, month"),
                             id));
        file.insert(QStringLiteral("annual_tax"),
                    gdprRows(db, QStringLiteral("SELECT year, income_cents / 100.0 AS income, tax_cents / 100.0 AS tax, "
                                                "withheld_cents / 100.0 AS withheld, settled_on FROM annual_tax WHERE "
                                                "employee_id IN (SELECT id FROM employees WHERE person_id = ?) ORDER BY year"),
                             id));
        file.insert(QStringLiteral("tax_reliefs"),
                    gdprRows(db, QStringLiteral("SELECT year, kind, amount_cents / 100.0 AS amount, note FROM tax_reliefs "
                                                "WHERE employee_id IN (SELECT id FROM employees WHERE person_id = ?) ORDER BY year"),
                             id));
        file.insert(QStringLiteral("employment_records"),
                    gdprRows(db, QStringLiteral("SELECT doc_type, sent_on FROM employment_records_sent WHERE employee_id "
                                                "IN (SELECT id FROM employees WHERE person_id = ?) ORDER BY sent_on"),
                             id));
    } else {
        file.insert(QStringLiteral("kind"), QStringLiteral("partner"));
        file.insert(QStringLiteral("person"), gdprFirstRow(db, QStringLiteral("SELECT * FROM partners WHERE id = ?"), id));
        file.insert(QStringLiteral("documents"),
                    gdprRows(db, QStringLiteral("SELECT type_code AS type, COALESCE(number, '') AS number, doc_date AS "
                                                "date, status, basis, COALESCE(vat_base_cents, 0) / 100.0 AS base, "
                                                "COALESCE(vat_amount_cents, 0) / 100.0 AS vat FROM documents WHERE "
                                                "partner_id = ? ORDER BY doc_date, id"),
                             id));
    }
    return QJsonDocument(file).toJson(QJsonDocument::Indented);
}

IdResult GdprService::exportSubjectData(const QString &key, const QString &folder, QString *path) const
{
    try {
        const std::optional<PersonRef> found = person(key);
        if (!found)
            return IdResult::failure(QStringLiteral("Няма такова лице."));
        const QString refusal = access::denied(db, user, rightToChange);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        QByteArray bytes = subjectData(key);
        QString name = found->name.simplified();
        for (const QChar c : QStringLiteral("\\/:*?\"<>|"))
            name.replace(c, QLatin1Char('-'));
        // The person's right of access covers the files kept about them
        // too (GDPR, art. 15): they travel with the JSON in one archive.
        const QList<PersonFile> attached =
            attachmentReader() ? attachmentReader()(db, found->kind, found->id) : QList<PersonFile>();
        QString target = QDir(folder).filePath(QStringLiteral("Лични данни - %1.json").arg(name));
        if (!attached.isEmpty()) {
            const QString jsonName = QStringLiteral("Лични данни - %1.json").arg(name);
            QJsonObject data = QJsonDocument::fromJson(bytes).object();
            QJsonArray listed;
            ZipWriter zip;
            for (qsizetype i = 0; i < attached.size(); ++i) {
                const PersonFile &f = attached.at(i);
                QString fileName = f.name;
                for (const QChar c : QStringLiteral("\\/:*?\"<>|"))
                    fileName.replace(c, QLatin1Char('-'));
                const QString entry = QStringLiteral("файлове/%1 %2").arg(i + 1).arg(fileName);
                listed.append(QJsonObject{{QStringLiteral("name"), f.name},
                                          {QStringLiteral("sha256"), f.sha256},
                                          {QStringLiteral("size"), qint64(f.content.size())},
                                          {QStringLiteral("entry"), entry}});
                zip.add(entry, f.content);
            }
            data.insert(QStringLiteral("files"), listed);
            zip.add(jsonName, QJsonDocument(data).toJson(QJsonDocument::Indented));
            bytes = std::move(zip).finish();
            target = QDir(folder).filePath(QStringLiteral("Лични данни - %1.zip").arg(name));
        }
        QSaveFile file(target);
        // What the file holds about the person is for the user alone, as the
        // company file is, from its first byte.
        if (!file.open(QIODevice::WriteOnly)
            || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            || file.write(bytes) != bytes.size() || !file.commit())
            return IdResult::failure(QStringLiteral("Файлът не може да бъде записан: %1").arg(file.errorString()));
        Transaction tx(db);
        writeAudit(db, user,
                   QStringLiteral("Изведени лични данни (%1 № %2)").arg(kindWord(found->kind)).arg(found->id),
                   found->kind, found->id);
        tx.commit();
        if (path)
            *path = target;
        return IdResult::success(found->id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

int GdprService::keepYears() const
{
    const QString text =
        db.scalar(QStringLiteral("SELECT COALESCE(value, '') FROM settings WHERE key = ?"), {QStringLiteral("gdpr.keep_years")})
            .toString();
    bool ok = false;
    const int years = text.toInt(&ok, 10);
    return ok ? years : 0;
}

IdResult GdprService::setKeepYears(int years) const
{
    try {
        const QString refusal = access::denied(db, user, rightToChange);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        if (years < 1 || years > 100)
            return IdResult::failure(QStringLiteral("Срокът е от 1 до 100 години: колкото законът изисква да се пазят "
                                                    "документите, които програмата държи за лицата."));
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('gdpr.keep_years', ?) ON CONFLICT (key) DO "
                               "UPDATE SET value = excluded.value"),
                {QString::number(years)});
        writeAudit(db, user, QStringLiteral("Срок за пазене на лични данни: ") + yearsText(years));
        tx.commit();
        return IdResult::success(0);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QString GdprService::eraseObstacle(const PersonRef &person, const QDate &date) const
{
    if (person.anonymised)
        return QStringLiteral("Данните са заличени.");
    // A person still working here is refused for that first: no keeping
    // period could allow the erasure before the contract ends.
    if (person.kind == QLatin1String("employee") && !person.lastDate.isValid())
        return QStringLiteral("Работи във фирмата.");
    const int years = keepYears();
    if (years < 1)
        return QStringLiteral("Не е зададен срок за пазене.");
    QDate keepUntil = person.lastDate.isValid() ? person.lastDate.addYears(years) : QDate();
    // The company's own period cannot cut short the law's: the posted
    // documents that name the person are kept with the name in them, the
    // invoices of a buyer ten years and the payroll sheets of an employee
    // fifty, counted from the year after theirs.
    QString law;
    QSqlQuery kept = db.exec(
        person.kind == QLatin1String("employee")
            ? QStringLiteral("SELECT d.kind, MAX(d.doc_date) FROM documents d WHERE d.status = 'posted' AND "
                             "(EXISTS (SELECT 1 FROM payroll_lines l JOIN employees c ON c.id = l.employee_id "
                             "WHERE l.document_id = d.id AND c.person_id = ?) "
                             "OR EXISTS (SELECT 1 FROM entries e JOIN employees c ON c.id = e.employee_id "
                             "WHERE e.document_id = d.id AND c.person_id = ?)) "
                             "GROUP BY d.kind")
            : QStringLiteral("SELECT d.kind, MAX(d.doc_date) FROM documents d WHERE d.status = 'posted' AND "
                             "(d.partner_id = ? OR EXISTS (SELECT 1 FROM entries e WHERE e.document_id = d.id AND "
                             "e.partner_id = ?)) GROUP BY d.kind"),
        {person.id, person.id});
    while (kept.next()) {
        const QString kind = kept.value(0).toString();
        const QDate until = keeping::keptUntil(fromIsoDate(kept.value(1).toString()), kind);
        if (until.isValid() && (!keepUntil.isValid() || until > keepUntil)) {
            keepUntil = until;
            law = keeping::floorOf(kind).law;
        }
    }
    if (keepUntil.isValid() && keepUntil >= date) {
        const QString until = keepUntil.toString(QStringLiteral("dd.MM.yyyy"));
        if (law.isEmpty())
            return QStringLiteral("Пази се до %1 включително.").arg(until);
        return QStringLiteral("Пази се до %1 включително: толкова законът пази осчетоводените документи, в които е "
                              "лицето (%2).")
            .arg(until, law);
    }
    return {};
}

void GdprService::maskErasureCapture(qint64 after) const
{
    // The entry of the erasure lists what it changed. Every old value there
    // is the person's (their row, the names and notes of their files):
    // the trail would otherwise keep a new copy of what was just erased.
    QSqlQuery pending = db.exec(QStringLiteral("SELECT id, change FROM audit_pending WHERE id > ?"), {after});
    QList<QPair<qint64, QString>> rewritten;
    while (pending.next()) {
        QJsonObject change = QJsonDocument::fromJson(pending.value(1).toString().toUtf8()).object();
        for (auto it = change.begin(); it != change.end(); ++it) {
            QJsonArray pair = it.value().toArray();
            if (!pair.isEmpty() && !pair.at(0).isNull()) {
                pair[0] = QStringLiteral("***");
                it.value() = pair;
            }
        }
        rewritten.append({pending.value(0).toLongLong(),
                          QString::fromUtf8(QJsonDocument(change).toJson(QJsonDocument::Compact))});
    }
    for (const auto &[rowId, text] : std::as_const(rewritten))
        db.exec(QStringLiteral("UPDATE audit_pending SET change = ? WHERE id = ?"), {text, rowId});
}

QString GdprService::compactAfterErasure() const
{
    // A reading's snapshot keeps the old pages in the log, and in the file
    // until they are copied over. The program's own readings beside the
    // window (the journal, a scan of the watched folder) end on their own
    // and are waited for; a program of someone else's is not seen here.
    db.waitForOtherConnections(otherConnectionsWaitMs);
    try {
        // The old values may still lie in free space of pages written before
        // secure_delete was on: a rewrite of the whole file leaves none.
        db.exec(QStringLiteral("VACUUM"));
        if (!db.emptyLog()) {
            db.logOwed = true;
            return QStringLiteral("Личните данни на лицето са заличени, но фирменият файл се чете и от друго място "
                                  "(друга програма или четене във фона): старите им стойности излизат от файла, след "
                                  "като то го затвори, при следващия запис или при затварянето на фирмата.");
        }
    } catch (const DbError &e) {
        return QStringLiteral("Личните данни на лицето са заличени, но фирменият файл не можа да бъде пренаписан и "
                              "старите им стойности може да са още в него: %1")
            .arg(e.message);
    }
    return {};
}

IdResult GdprService::erase(const QString &key, const QDate &date) const
{
    QString previousSecureDelete;
    std::function<QString()> removeContents;
    qint64 id = 0;
    QString leftInStore;
    QString leftInFile;
    try {
        const QString refusal = access::denied(db, user, rightToChange);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const std::optional<PersonRef> found = person(key);
        if (!found)
            return IdResult::failure(QStringLiteral("Няма такова лице."));
        const QString obstacle = eraseObstacle(*found, date);
        if (!obstacle.isEmpty())
            return IdResult::failure(obstacle);
        // The file is rewritten once the erasure is committed, which a
        // transaction still open around it would not let happen.
        if (db.depth > 0)
            return IdResult::failure(QStringLiteral("Заличаването не може да бъде част от друго незавършено действие."));

        // Only the person's own rows change, found by their keys: the same
        // name or town in other records (the company's address, another
        // partner, a user, a posted document) belongs to those records.
        const bool employee = found->kind == QLatin1String("employee");
        id = found->id;
        previousSecureDelete = db.scalar(QStringLiteral("PRAGMA secure_delete")).toString();
        db.exec(QStringLiteral("PRAGMA secure_delete = ON"));
        {
            Transaction tx(db);
            const qint64 capturedBefore =
                db.captureActive ? db.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM audit_pending")).toLongLong()
                                 : 0;
            QList<qint64> records{id};
            if (employee) {
                // The person goes with all her contracts at once: she stays
                // one person, so her income of a year stays one row.
                records.clear();
                QSqlQuery contracts = db.exec(QStringLiteral("SELECT id FROM employees WHERE person_id = ? ORDER BY id"), {id});
                while (contracts.next())
                    records << contracts.value(0).toLongLong();
                db.exec(QStringLiteral("UPDATE persons SET name = ?, egn = NULL, birth_date = NULL, iban = NULL WHERE id = ?"),
                        {QStringLiteral("Заличено лице %1").arg(id), id});
                const QString ofPerson = QStringLiteral("(SELECT id FROM employees WHERE person_id = ?)");
                db.exec(QStringLiteral("UPDATE employees SET name = '', egn = NULL, birth_date = NULL, iban = NULL, "
                                       "contract_no = '', email = '', phone = '', address = '', nkpd = '', ekatte = '', "
                                       "anonymised = 1 WHERE person_id = ?"),
                        {id});
                db.exec(QStringLiteral("UPDATE absences SET sick_note_no = '', note = '' WHERE employee_id IN %1").arg(ofPerson), {id});
                db.exec(QStringLiteral("UPDATE tax_reliefs SET note = '' WHERE employee_id IN %1").arg(ofPerson), {id});
                db.exec(QStringLiteral("DELETE FROM declared_facts WHERE employee_id IN %1").arg(ofPerson), {id});
            } else {
                // The name the VAT register gave is the person's name too.
                db.exec(QStringLiteral("UPDATE partners SET name = ?, eik = NULL, vat_number = NULL, city = '', address "
                                       "= '', email = '', iban = NULL, vies_name = NULL, active = 0, anonymised = 1 "
                                       "WHERE id = ?"),
                        {QStringLiteral("Заличено лице П%1").arg(id), id});
            }
            if (attachmentEraser()) {
                QList<std::function<QString()>> removals;
                for (const qint64 record : std::as_const(records)) {
                    AttachmentErasure files = attachmentEraser()(db, user, found->kind, record);
                    if (!files.error.isEmpty())
                        throw DbError(files.error);
                    if (files.removeContents)
                        removals << std::move(files.removeContents);
                }
                if (!removals.isEmpty())
                    removeContents = [removals] {
                        QStringList kept;
                        for (const std::function<QString()> &remove : removals) {
                            if (const QString left = remove(); !left.isEmpty())
                                kept << left;
                        }
                        return kept.join(QLatin1Char(' '));
                    };
            }
            if (db.captureActive)
                maskErasureCapture(capturedBefore);
            writeAudit(db, user, QStringLiteral("Заличени лични данни (%1 № %2)").arg(kindWord(found->kind)).arg(id),
                       found->kind, id);
            tx.commit();
        }
        stopPoint("erase:committed");
        // The store of the attached files is a file of its own, outside the
        // company's transaction: their contents go only once the erasure is
        // committed, so that an erasure that fails leaves every file as it
        // was, and before the long rewrite of the company file. What a crash
        // in between leaves there goes the next time the company is opened.
        if (removeContents) {
            QString kept;
            try {
                kept = removeContents();
            } catch (const DbError &e) {
                kept = e.message;
            }
            if (!kept.isEmpty())
                leftInStore = QStringLiteral("Личните данни на лицето са заличени, но съдържанието на прикачените "
                                             "му файлове остана в хранилището: %1")
                                  .arg(kept);
        }
        leftInFile = compactAfterErasure();
        db.exec(QStringLiteral("PRAGMA secure_delete = %1").arg(previousSecureDelete.toInt()));
    } catch (const DbError &e) {
        if (!previousSecureDelete.isEmpty()) {
            try {
                db.exec(QStringLiteral("PRAGMA secure_delete = %1").arg(previousSecureDelete.toInt()));
            } catch (const DbError &) {
            }
        }
        return IdResult::failure(e.message);
    }
    // Copies handed to the desktop may show the person (an identity card
    // opened, a payslip printed): they go with the person.
    if (handedCopiesRemover())
        handedCopiesRemover()();
    QStringList left;
    if (!leftInStore.isEmpty())
        left << leftInStore;
    if (!leftInFile.isEmpty())
        left << leftInFile;
    // Done all the same: the id says so, the text what is left behind.
    return left.isEmpty() ? IdResult::success(id) : IdResult{id, left.join(QLatin1Char(' '))};
}

} // namespace tolmo
