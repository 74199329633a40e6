#pragma once

// Posted documents with their VAT entries, written as short lines of a VAT
// month, and the worked month the VAT tests and files share.
#include "LedgerFixture.h"

#include "data/Database.h"
#include "services/vat/NapFiles.h"
#include "services/vat/VatService.h"

#include <QDate>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <cstdlib>

namespace tolmo::test {

struct VatDoc {
    QString date;    // "yyyy-MM-dd"
    QString type;    // ФА, КИ, ФП, ПР, ...
    QString number;
    QString partner; // name of a partner made by vatPartner, or empty
    QString basis;
    QString deal;
    qint64 base = 0; // cents
    qint64 vat = 0;
    qint64 rateMicros = 0;
    QString docCode;
    bool inReturn = true;
    QString noteReason;
    QString status = QStringLiteral("posted");
};

inline qint64 vatPartner(const Database &db, const QString &name, const QString &country, const QString &vatNumber,
                         const QString &eik = QString())
{
    const qint64 id = partnerId(db, name, country, vatNumber);
    if (!eik.isEmpty())
        db.exec(QStringLiteral("UPDATE partners SET eik = ? WHERE id = ?"), {eik, id});
    return id;
}

// A document as the posting leaves it (without accounting entries: the VAT
// views read the VAT entries only), with its one VAT entry in its own month.
inline qint64 addVatDocument(const Database &db, const VatDoc &d)
{
    const QString kind = db.scalar(QStringLiteral("SELECT kind FROM doc_types WHERE code = ?"), {d.type}).toString();
    const QVariant partner =
        d.partner.isEmpty() ? QVariant()
                            : db.scalar(QStringLiteral("SELECT id FROM partners WHERE name = ?"), {d.partner});
    const QSqlQuery q = db.exec(
        QStringLiteral("INSERT INTO documents (type_code, kind, number, doc_date, partner_id, partner_label, basis, "
                       "status, note_reason, vat_base_cents, vat_amount_cents) VALUES (?, ?, ?, ?, ?, ?, ?, 'draft', "
                       "?, ?, ?)"),
        {d.type, kind, d.number, d.date, partner, d.partner, d.basis,
         d.noteReason.isEmpty() ? QVariant() : QVariant(d.noteReason), d.base, d.vat});
    const qint64 id = q.lastInsertId().toLongLong();
    // The posting refuses a document without entries; the VAT reads do not
    // look at them, so one line stands for the document's booking.
    ensureAccount(db, QStringLiteral("411"));
    ensureAccount(db, QStringLiteral("702"));
    db.exec(QStringLiteral("INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents) "
                           "VALUES (?, 1, '411', '702', ?)"),
            {id, std::max<qint64>(1, std::llabs(d.base + d.vat))});
    VatEntry e;
    e.dealCode = d.deal;
    e.base = Money{d.base};
    e.vat = Money{d.vat};
    e.rate = Decimal{d.rateMicros};
    e.period = d.date.left(7);
    e.docCode = d.docCode;
    e.inReturn = d.inReturn;
    VatService(db).setEntries(id, {e});
    if (d.status == QLatin1String("posted"))
        db.exec(QStringLiteral("UPDATE documents SET status = 'posted' WHERE id = ?"), {id});
    return id;
}

inline constexpr qint64 pct20 = 20000000;
inline constexpr qint64 pct9 = 9000000;

// March 2026 of the worked return: 20 % sale 10 000/2 000, 9 % sale 1 000/90,
// intra-Community supply 5 000, exempt 500, acquisition 3 000/600, full
// credit 4 000/800, partial credit 1 000/200 at 0,65, no credit 120.
inline void workedMonth(const Database &db)
{
    vatPartner(db, QStringLiteral("Клиент ООД"), QStringLiteral("BG"), QStringLiteral("BG123456789"));
    vatPartner(db, QStringLiteral("Хотел Изгрев ЕООД"), QStringLiteral("BG"), QStringLiteral("BG987654321"));
    vatPartner(db, QStringLiteral("Müller GmbH"), QStringLiteral("DE"), QStringLiteral("DE123456789"));
    vatPartner(db, QStringLiteral("Lieferant GmbH"), QStringLiteral("DE"), QStringLiteral("DE987654321"));
    vatPartner(db, QStringLiteral("Доставчик АД"), QStringLiteral("BG"), QStringLiteral("BG111111110"));
    vatPartner(db, QStringLiteral("Такси ООД"), QStringLiteral("BG"), QString(), QStringLiteral("222222220"));
    db.exec(QStringLiteral("INSERT INTO vat_coefficients (year, coefficient_micros) VALUES (2026, 650000)"));
    const QList<VatDoc> docs = {
        {"2026-03-02", "ФА", "0000000101", "Клиент ООД", "Стоки", "20", 1000000, 200000, pct20},
        {"2026-03-03", "ФА", "0000000102", "Хотел Изгрев ЕООД", "Нощувки", "09", 100000, 9000, pct9},
        {"2026-03-04", "ФА", "0000000103", "Müller GmbH", "Стоки", "ВОД", 500000, 0, 0},
        {"2026-03-05", "ФА", "0000000104", "Клиент ООД", "Обучение", "ОСВ", 50000, 0, 0},
        {"2026-03-06", "ПР", "0000000001", "Lieferant GmbH", "Материали", "ВОП", 300000, 60000, pct20},
        {"2026-03-09", "ФП", "1500000001", "Доставчик АД", "Стоки", "ПДК", 400000, 80000, pct20},
        {"2026-03-10", "ФП", "1500000002", "Доставчик АД", "Услуги", "ЧДК", 100000, 20000, pct20},
        {"2026-03-11", "ФП", "77", "Такси ООД", "Превоз", "БДК", 10000, 2000, 0},
    };
    for (const VatDoc &d : docs)
        addVatDocument(db, d);
}

// The worked month with the rest of a real month's kinds: a credit note, a
// reverse-charge protocol, a customs import, a sale to a private person and
// an invoice under cash accounting not yet paid.
inline void fullMonth(const Database &db)
{
    workedMonth(db);
    vatPartner(db, QStringLiteral("Строител ЕООД"), QStringLiteral("BG"), QStringLiteral("BG333333330"));
    vatPartner(db, QStringLiteral("Агенция „Митници“"), QStringLiteral("BG"), QString(), QStringLiteral("000627597"));
    vatPartner(db, QStringLiteral("Иван Петров"), QStringLiteral("BG"), QString());
    VatDoc customs{"2026-03-16", "ФП", "2000000123", "Агенция „Митници“", "Внос на машина", "ПДК", 500000, 100000,
                   pct20, "07"};
    customs.noteReason = QStringLiteral("26BG002000012345R1");
    VatDoc cash{"2026-03-18", "ФА", "0000000107", "Клиент ООД", "Стоки", "20К", 100000, 20000, pct20, "11"};
    cash.inReturn = false;
    const QList<VatDoc> docs = {
        {"2026-03-12", "КИ", "0000000105", "Клиент ООД", "Върнати стоки", "20", -100000, -20000, pct20},
        {"2026-03-13", "ПР", "0000000002", "Строител ЕООД", "СМР по чл. 163а", "ОН", 200000, 40000, pct20},
        customs,
        {"2026-03-17", "ФА", "0000000106", "Иван Петров", "Стоки", "20", 5000, 1000, pct20},
        cash,
    };
    for (const VatDoc &d : docs)
        addVatDocument(db, d);
}

inline NapHeader workedHeader()
{
    NapHeader h;
    h.vatNumber = QStringLiteral("BG123456786");
    h.companyName = QStringLiteral("Тест ООД");
    h.submitterName = QStringLiteral("Мария Иванова Петрова");
    h.year = 2026;
    h.month = 3;
    h.submitterId = QStringLiteral("7501020018");
    h.city = QStringLiteral("София");
    h.postCode = QStringLiteral("1000");
    h.address = QStringLiteral("ул. Тест 1");
    h.role = QStringLiteral("A");
    h.companyAddress = QStringLiteral("София, ул. Тест 1");
    return h;
}

} // namespace tolmo::test
