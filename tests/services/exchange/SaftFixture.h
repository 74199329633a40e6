#pragma once
// A company whose March 2026 holds what a monthly SAF-T file meets: sales
// with and without a partner, a purchase, a bank payment, a cash transfer
// 501/503, an entry in a foreign currency, a red storno, a partial credit
// note, an OSS sale and a partner known by name only.
#include "DocumentFixture.h"

#include "data/Database.h"
#include "services/documents/DocumentService.h"
#include "services/exchange/SaftService.h"

#include <QDate>
#include <QString>

namespace tolmo::test {

class SaftCompany : public DocumentCompany {
public:
    static constexpr int year = 2026;
    static constexpr int month = 3;

    SaftCompany()
    {
        db->exec(QStringLiteral("INSERT INTO company (id, name, eik, vat_number, address, iban) "
                                "VALUES (1, 'Зизедар Трейд ЕООД', ' 204000123 ', 'BG204000123', 'ул. Шипка 1', '') "
                                "ON CONFLICT (id) DO UPDATE SET name = excluded.name, eik = excluded.eik, "
                                "vat_number = excluded.vat_number, address = excluded.address"));
        db->exec(QStringLiteral("INSERT INTO cash_accounts (kind, name, account_code, iban, is_default) VALUES "
                                "('bank', 'Банка', '503', 'BG80 BNBG 9661 1020 3456 78', 1), "
                                "('cash', 'Каса', '501', NULL, 0)"));
        db->exec(QStringLiteral("INSERT INTO stock_items (code, name, unit, kind, cn_code) VALUES "
                                "('A100', 'Лаптоп', 'бр', 'goods', '8471 30 00'), ('S200', 'Монтаж', 'ч', 'service', NULL)"));
        db->exec(QStringLiteral("INSERT INTO opening_balances (account_code, fiscal_year, partner_id, amount_cents) VALUES "
                                "('503', 2026, NULL, 500000), ('101', 2026, NULL, -500000)"));
        SaftSettings s;
        s.city = QStringLiteral("София");
        s.street = QStringLiteral("ул. Шипка");
        s.number = QStringLiteral("1");
        s.postcode = QStringLiteral("1000");
        s.region = QStringLiteral("BG-22");
        s.contactFirst = QStringLiteral("Мария");
        s.contactLast = QStringLiteral("Иванова");
        saft().saveSettings(s);
        saft().mapAccount(QStringLiteral("601"), QStringLiteral("60101"));
        saft().mapAccount(QStringLiteral("602"), QStringLiteral("60201"));
        saft().setAccountsReviewed(true);

        client = vatClient();
        supplier = partnerId(*db, QStringLiteral("Доставчик АД"), QStringLiteral("BG"), QStringLiteral("BG130000007"));
        person = partnerId(*db, QStringLiteral("Петър Петров"));
        foreign = partnerId(*db, QStringLiteral("Kunde GmbH"), QStringLiteral("DE"), QStringLiteral("DE123456789"));
        db->exec(QStringLiteral("UPDATE partners SET city = 'София' WHERE city IS NULL OR city = ''"));

        const QDate day(year, month, 5);
        sale = invoice(QStringLiteral("ФА"), day, client, {line(QStringLiteral("Лаптоп"), 2, 1234500000),
                                                           line(QStringLiteral("Монтаж"), 1, 10000000)});
        // A retail sale entered as entries alone, without a partner.
        loadLedger(*db, QStringLiteral("2026-03-06 ФА 411/703 50,00\n+ 411/4532 10,00"));
        invoice(QStringLiteral("ФА"), day.addDays(1), person, {line(QStringLiteral("Консултация"), 1, 30000000)});
        // Germany's tax at its 19 %, owed under the scheme: books sent to a
        // consumer there.
        db->exec(QStringLiteral("INSERT INTO oss_rates (country, rate_micros, name) VALUES ('DE', 19000000, '')"));
        DocumentInput oss;
        oss.dealCode = QStringLiteral("OSS");
        oss.extras.ossCountry = QStringLiteral("DE");
        invoice(QStringLiteral("ФА"), day.addDays(2), person, {line(QStringLiteral("Книга"), 1, 20000000)}, oss);
        purchase = invoice(QStringLiteral("ФП"), day.addDays(3), supplier, {line(QStringLiteral("Наем"), 1, 40000000)});
        pay(QStringLiteral("БИ"), day.addDays(4), client, QStringLiteral("503"), QStringLiteral("411"), 100000);
        pay(QStringLiteral("ПКО"), day.addDays(4), 0, QStringLiteral("501"), QStringLiteral("503"), 20000);
        EntryLine fx;
        fx.debit = QStringLiteral("503");
        fx.credit = QStringLiteral("411");
        fx.amount = Money{5113};
        fx.currency = QStringLiteral("USD");
        fx.fxAmount = Money{5000};
        fx.fxRate = Decimal{977900};
        pay(QStringLiteral("БИ"), day.addDays(5), foreign, fx);
        const qint64 wrong = invoice(QStringLiteral("ФА"), day.addDays(6), client, {line(QStringLiteral("Грешка"), 1, 7000000)});
        check(service().storno(wrong, day.addDays(7)), "storno");
        DocLine back = line(QStringLiteral("Лаптоп"), 1, 1234500000);
        check(service().creditNoteLines(sale, day.addDays(8), {back}, QStringLiteral("Върната стока")), "credit note");
    }

    SaftService saft(const QString &software = QStringLiteral("1")) const
    {
        return SaftService(*db, QStringLiteral("Иван"), QStringLiteral("Brinmark"), software);
    }

    static DocLine line(const QString &description, int quantity, qint64 priceMicros)
    {
        return itemLine(description, qint64(quantity) * Decimal::scale, priceMicros);
    }

    qint64 invoice(const QString &type, const QDate &date, qint64 partner, const QList<DocLine> &lines,
                   DocumentInput in = {}) const
    {
        in.typeCode = type;
        in.date = date;
        in.partnerId = partner;
        if (type == QStringLiteral("ФП"))
            in.number = QStringLiteral("%1").arg(date.day() + 1000, 10, 10, QLatin1Char('0'));
        in.basis = type == QStringLiteral("ФП") ? QStringLiteral("Покупка") : QStringLiteral("Продажба");
        in.docLines = lines;
        return check(service().save(in, true), "invoice");
    }

    qint64 pay(const QString &type, const QDate &date, qint64 partner, const QString &debit, const QString &credit,
               qint64 cents) const
    {
        EntryLine entry;
        entry.debit = debit;
        entry.credit = credit;
        entry.amount = Money{cents};
        return pay(type, date, partner, entry);
    }

    qint64 pay(const QString &type, const QDate &date, qint64 partner, EntryLine entry) const
    {
        DocumentInput in;
        in.typeCode = type;
        in.date = date;
        in.partnerId = partner;
        in.basis = QStringLiteral("Плащане");
        entry.note = QStringLiteral("Плащане");
        return check(service().saveLines(in, {entry}, true), "payment");
    }

    static qint64 check(const IdResult &r, const char *what)
    {
        if (!r.ok())
            qFatal("%s: %s", what, qPrintable(r.error));
        return r.id;
    }

    qint64 client = 0;
    qint64 supplier = 0;
    qint64 person = 0;
    qint64 foreign = 0;
    qint64 sale = 0;
    qint64 purchase = 0;
};

} // namespace tolmo::test
