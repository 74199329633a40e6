#include "services/documents/TemplateService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/Document.h"
#include "data/DocumentRepository.h"
#include "services/common/Access.h"
#include "services/documents/DocumentService.h"
#include "services/ledger/PeriodService.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>

namespace tolmo {

namespace {

const QString missingTemplate = QStringLiteral("Шаблонът не съществува.");
const QString enterRight = QStringLiteral("ops.enter");

// "yyyy-MM", the way months are kept as text.
QString periodText(int year, int month)
{
    return QStringLiteral("%1-%2").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
}

// The day of a recurring copy: the template's day, or the month's last day
// when the month is shorter (31 in February gives the 28th or 29th).
QDate copyDate(int year, int month, int day)
{
    const QDate first(year, month, 1);
    return QDate(year, month, std::min(day, first.daysInMonth()));
}

DocTemplate readRow(const QSqlQuery &q)
{
    DocTemplate t;
    t.id = q.value(0).toLongLong();
    t.name = q.value(1).toString();
    t.documentId = q.value(2).toLongLong();
    t.typeCode = q.value(3).toString();
    Document named;
    named.typeCode = t.typeCode;
    named.number = q.value(4).toString();
    t.reference = named.reference();
    t.partner = q.value(5).toString();
    t.basis = q.value(6).toString();
    t.monthly = q.value(7).toInt() != 0;
    t.day = q.value(8).toInt();
    t.lastPeriod = q.value(9).toString();
    t.active = q.value(10).toInt() != 0;
    t.intervalMonths = q.value(11).toInt();
    t.endDate = fromIsoDate(q.value(12).toString());
    return t;
}

} // namespace

TemplateService::TemplateService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

QList<DocTemplate> TemplateService::templates(bool activeOnly) const
{
    QList<DocTemplate> list;
    QSqlQuery q = db.exec(
        QStringLiteral("SELECT t.id, t.name, t.document_id, d.type_code, COALESCE(d.number, ''), "
                       "COALESCE(p.name, d.partner_label, ''), d.basis, t.monthly, t.day, COALESCE(t.last_period, ''), "
                       "t.active, t.interval_months, COALESCE(t.end_date, '') "
                       "FROM doc_templates t JOIN documents d ON d.id = t.document_id "
                       "LEFT JOIN partners p ON p.id = d.partner_id%1 ORDER BY t.name")
            .arg(activeOnly ? QStringLiteral(" WHERE t.active = 1") : QString()));
    while (q.next())
        list.append(readRow(q));
    const DocumentRepository repository(db);
    for (DocTemplate &t : list) {
        const std::optional<Document> document = repository.load(t.documentId);
        t.total = document ? document->total() : Money{};
    }
    return list;
}

std::optional<DocTemplate> TemplateService::templ(qint64 id) const
{
    for (const DocTemplate &t : templates(false))
        if (t.id == id)
            return t;
    return std::nullopt;
}

IdResult TemplateService::save(const DocTemplate &t) const
{
    try {
        const QString refusal = access::denied(db, user, enterRight);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        // A template deleted since the form opened is not saved as a change.
        if (t.id > 0 && !templ(t.id))
            return IdResult::failure(missingTemplate);
        const QString name = t.name.trimmed();
        if (name.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете име на шаблона."));
        if (t.day < 1 || t.day > 31)
            return IdResult::failure(QStringLiteral("Денят от месеца е от 1 до 31."));
        const std::optional<Document> document = DocumentRepository(db).load(t.documentId);
        if (!document || !document->posted)
            return IdResult::failure(QStringLiteral("Шаблонът се прави от осчетоводен документ."));
        if (document->stornoOf >= 1)
            return IdResult::failure(QStringLiteral("Сторно документ не може да бъде шаблон."));
        const bool taken = db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM doc_templates WHERE name = ? AND id <> ?)"),
                                     {name, t.id})
                               .toBool();
        if (taken)
            return IdResult::failure(QStringLiteral("Вече има шаблон „%1“.").arg(name));

        Transaction tx(db);
        if (t.intervalMonths > 60)
            return IdResult::failure(QStringLiteral("Интервалът е до 60 месеца."));
        const int interval = t.intervalMonths < 2 ? 1 : t.intervalMonths;
        const QVariant endDate = t.endDate.isValid() ? QVariant(isoDate(t.endDate)) : QVariant();
        const QVariantList values{name, t.documentId, t.monthly ? 1 : 0, t.day, t.active ? 1 : 0, interval, endDate};
        const bool isNew = t.id <= 0;
        qint64 id = t.id;
        const bool wasMonthly =
            !isNew && db.scalar(QStringLiteral("SELECT monthly FROM doc_templates WHERE id = ?"), {id}).toInt() != 0;
        if (isNew) {
            id = db.exec(QStringLiteral("INSERT INTO doc_templates (name, document_id, monthly, day, active, "
                                        "interval_months, end_date) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                         values)
                     .lastInsertId()
                     .toLongLong();
        } else {
            db.exec(QStringLiteral("UPDATE doc_templates SET name = ?, document_id = ?, monthly = ?, day = ?, active = ?, "
                                   "interval_months = ?, end_date = ? WHERE id = ?"),
                    values + QVariantList{id});
        }
        // A subscription copies the invoice it was made from: that invoice
        // is the copy of its own month, and every month after it is owed a
        // copy (ЗДДС, чл. 113, ал. 4), so that a first run after a gap
        // makes the months missed as well. Set when the template becomes
        // monthly; a month already copied stays.
        if (t.monthly && !wasMonthly)
            db.exec(QStringLiteral("UPDATE doc_templates SET last_period = ? WHERE id = ? AND COALESCE(last_period, '') = ''"),
                    {periodText(document->date.year(), document->date.month()), id});
        writeAudit(db, user,
                   QStringLiteral("%1 шаблон „%2“ от %3")
                       .arg(isNew ? QStringLiteral("Създаден") : QStringLiteral("Променен"), name, document->reference()),
                   QStringLiteral("doc_template"), id);
        tx.commit();
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult TemplateService::remove(qint64 id) const
{
    try {
        const QString refusal = access::denied(db, user, enterRight);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        QSqlQuery row = db.exec(QStringLiteral("SELECT name FROM doc_templates WHERE id = ?"), {id});
        if (!row.next())
            return IdResult::failure(missingTemplate);
        const QString name = row.value(0).toString();
        Transaction tx(db);
        db.exec(QStringLiteral("DELETE FROM doc_templates WHERE id = ?"), {id});
        writeAudit(db, user, QStringLiteral("Изтрит шаблон „%1“").arg(name), QStringLiteral("doc_template"), id);
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

IdResult TemplateService::use(qint64 id, const QDate &date) const
{
    try {
        const std::optional<DocTemplate> t = templ(id);
        if (!t)
            return IdResult::failure(missingTemplate);

        Transaction tx(db);
        // Module "ops" with no operation: a copy is entered, so "ops.enter"
        // is the right it needs, whatever the document's own module.
        DocumentService documents(db, user, PostingAccounts::standard());
        documents.rightsModule = QStringLiteral("ops");
        const IdResult copy = documents.clone(t->documentId, date);
        if (!copy.ok())
            return copy;

        int shift = 0;
        const QDate original =
            fromIsoDate(db.scalar(QStringLiteral("SELECT doc_date FROM documents WHERE id = ?"), {t->documentId}).toString());
        if (original.isValid())
            shift = (date.year() - original.year()) * 12 + (date.month() - original.month());
        db.exec(QStringLiteral("UPDATE documents SET basis = ? WHERE id = ?"),
                {shiftMonthReferences(t->basis, shift), copy.id});
        writeAudit(db, user, QStringLiteral("Чернова от шаблон „%1“").arg(t->name), QStringLiteral("document"), copy.id);
        tx.commit();
        return IdResult::success(copy.id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

QString TemplateService::shiftMonthReferences(const QString &text, int months)
{
    // Without Unicode properties \b and \d are ASCII: "за03.2026" still
    // names a month, "x03.2026" and "03.20261" do not.
    static const QRegularExpression reference(QStringLiteral("\\b(0[1-9]|1[0-2])\\.(\\d{4})\\b"));
    QString result;
    qsizetype from = 0;
    QRegularExpressionMatchIterator it = reference.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Counted in months, not through QDate: it has no year 0 and would
        // print a fifth digit past 9999. A reference that would leave the
        // four-digit years is not a month we can name, so it stays as typed.
        const qint64 index = m.captured(2).toLongLong() * 12 + (m.captured(1).toInt() - 1) + months;
        const qint64 year = index / 12;
        if (index < 0 || year < 1 || year > 9999)
            continue;
        result += QStringView(text).mid(from, m.capturedStart() - from);
        result += QStringLiteral("%1.%2").arg(int(index % 12) + 1, 2, 10, QLatin1Char('0')).arg(year, 4, 10, QLatin1Char('0'));
        from = m.capturedEnd();
    }
    result += QStringView(text).mid(from);
    return result;
}

bool TemplateService::isDue(const DocTemplate &t, int year, int month)
{
    if (!t.active || !t.monthly)
        return false;
    // An empty last period sorts before every month.
    if (!(t.lastPeriod < periodText(year, month)))
        return false;
    if (t.endDate.isValid() && copyDate(year, month, t.day) > t.endDate)
        return false;
    if (t.intervalMonths < 2 || t.lastPeriod.isEmpty())
        return true;
    const QDate last = fromIsoDate(t.lastPeriod + QStringLiteral("-01"));
    if (!last.isValid())
        return true;
    return (year - last.year()) * 12 + (month - last.month()) >= t.intervalMonths;
}

int TemplateService::pendingRecurring(int year, int month) const
{
    const QList<DocTemplate> active = templates(true);
    return int(std::count_if(active.begin(), active.end(),
                             [&](const DocTemplate &t) { return isDue(t, year, month); }));
}

QList<qint64> TemplateService::runRecurring(int year, int month, QString *error) const
{
    QList<qint64> created;
    // Every template that failed is named: the user must know which
    // subscriptions still lack their draft for the month, not only the last.
    QStringList failures;
    QList<DocTemplate> active;
    try {
        active = templates(true);
    } catch (const DbError &e) {
        failures << e.message;
    }
    for (const DocTemplate &t : active) {
        if (!isDue(t, year, month))
            continue;
        // Every month of a subscription has its invoice (ЗДДС, чл. 113,
        // ал. 4): a month missed since the last copy is made first, dated in
        // its own month, and the months follow oldest first. A month that
        // fails stops the template there, so no later copy leaves it behind.
        QList<QDate> months;
        const QDate last = fromIsoDate(t.lastPeriod + QStringLiteral("-01"));
        const int step = t.intervalMonths < 2 ? 1 : t.intervalMonths;
        for (QDate m = last.isValid() ? last.addMonths(step) : QDate(year, month, 1);
             m.isValid() && m <= QDate(year, month, 1); m = m.addMonths(step)) {
            if (isDue(t, m.year(), m.month()))
                months.append(m);
        }
        // A month closed since cannot take a copy: it is passed over and
        // named, rather than stopping every later month behind it.
        QStringList closed;
        const PeriodService periods(db, user);
        for (const QDate &m : std::as_const(months)) {
            // A month caught up is named; the month asked for goes without.
            const bool asked = m.year() == year && m.month() == month;
            if (!asked && periods.isClosed(copyDate(m.year(), m.month(), t.day))) {
                closed << m.toString(QStringLiteral("MM.yyyy"));
                continue;
            }
            const QString label = asked ? QStringLiteral("„%1“").arg(t.name)
                                        : QStringLiteral("„%1“ за %2").arg(t.name, m.toString(QStringLiteral("MM.yyyy")));
            try {
                Transaction tx(db);
                const IdResult copy = use(t.id, copyDate(m.year(), m.month(), t.day));
                if (!copy.ok()) {
                    failures << QStringLiteral("%1: %2").arg(label, copy.error);
                    break; // the transaction rolls back; last_period stays
                }
                db.exec(QStringLiteral("UPDATE doc_templates SET last_period = ? WHERE id = ?"),
                        {periodText(m.year(), m.month()), t.id});
                tx.commit();
                created.append(copy.id);
            } catch (const DbError &e) {
                failures << QStringLiteral("%1: %2").arg(label, e.message);
                break;
            }
        }
        if (!closed.isEmpty())
            failures << (closed.size() == 1
                             ? QStringLiteral("„%1“: месец %2 е приключен и копие за него не е направено.")
                             : QStringLiteral("„%1“: месеците %2 са приключени и копия за тях не са направени."))
                            .arg(t.name, closed.join(QStringLiteral(", ")));
    }
    if (error && !failures.isEmpty())
        *error = failures.join(QLatin1Char(' '));
    return created;
}

} // namespace tolmo
