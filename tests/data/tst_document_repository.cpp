#include "BrinmarkTest.h"
#include "data/Database.h"
#include "data/Document.h"
#include "data/DocumentRepository.h"

#include <QSqlQuery>
#include <QTest>

#include <functional>

namespace {

using namespace tolmo;

namespace {

// A small chart, two partners, an item, an employee and two dimensions.
void seedCompany(const Database &db)
{
    db.execScript(QStringLiteral(
        "INSERT INTO accounts (code, parent_code, name, kind) VALUES\n"
        " ('4', NULL, 'Разчети', 'group'), ('304', NULL, 'Стоки', 'active'), ('411', '4', 'Клиенти', 'active'),\n"
        " ('401', '4', 'Доставчици', 'passive'), ('4532', '4', 'ДДС продажби', 'passive'),\n"
        " ('501', NULL, 'Каса', 'active'), ('503', NULL, 'Банка', 'active'), ('702', NULL, 'Приходи', 'income'),\n"
        " ('602', NULL, 'Услуги', 'expense');\n"
        "INSERT INTO partners (id, name, country) VALUES (1, 'Алфа ООД', 'BG'), (2, 'Бета ЕООД', 'BG');\n"
        "INSERT INTO stock_items (id, code, name, unit, account_code) VALUES (1, 'A1', 'Стока', 'кг', '304');\n"
        "INSERT INTO employees (id, name, hired_on, salary_cents) VALUES (1, 'Иван Петров', '2026-01-01', 150000);\n"
        "INSERT INTO dimensions (id, code, name) VALUES (1, 'obj', 'Обект'), (2, 'prj', 'Проект');\n"
        "INSERT INTO dimension_values (id, dimension_id, code, name) VALUES (1, 1, 'S', 'София'), (2, 2, 'P', 'Проект П');\n"));
}

EntryLine line(const QString &debit, const QString &credit, qint64 cents)
{
    EntryLine l;
    l.debit = debit;
    l.credit = credit;
    l.amount = Money{cents};
    return l;
}

Document memo(const QDate &date, qint64 partnerId = 0)
{
    Document doc;
    doc.typeCode = QStringLiteral("МО");
    doc.kind = DocKind::order;
    doc.date = date;
    doc.partnerId = partnerId;
    doc.basis = QStringLiteral("Прехвърляне");
    doc.lines = {line(QStringLiteral("501"), QStringLiteral("503"), 10000)};
    return doc;
}

DocLine itemLine(const QString &description, qint64 baseCents)
{
    DocLine l;
    l.description = description;
    l.price = Decimal{baseCents * 10000};
    l.base = Money{baseCents};
    l.vat = Money{baseCents / 5};
    l.dealCode = QStringLiteral("20");
    l.accountCode = QStringLiteral("702");
    return l;
}

// The message of the DbError the work throws; empty when it throws nothing.
QString refusal(const std::function<void()> &work)
{
    try {
        work();
    } catch (const DbError &e) {
        return e.message;
    }
    return QString();
}

} // namespace

class TestDocumentRepository : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    DocumentRepository repo() const { return DocumentRepository(*db); }
    QString raw(const QString &sql, const QVariantList &values = {}) const { return db->scalar(sql, values).toString(); }
    int count(const QString &sql, const QVariantList &values = {}) const { return db->scalar(sql, values).toInt(); }

    qint64 posted(const Document &doc, qint64 seq) const
    {
        Transaction tx(*db);
        const qint64 id = repo().insertDraft(doc);
        repo().markPosted(id, QString::number(seq), seq, QStringLiteral("Мария"));
        tx.commit();
        return id;
    }
    void closeMonth(int year, int month) const
    {
        db->exec(QStringLiteral("INSERT OR REPLACE INTO periods (year, month, status) VALUES (?, ?, 'closed')"),
                 {year, month});
    }

private Q_SLOTS:
    void init()
    {
        db = Database::openInMemory();
        seedCompany(*db);
    }
    void cleanup() { db.reset(); }

    void roundTripOfAWholeDocument()
    {
        Document doc;
        doc.typeCode = QStringLiteral("ФА");
        doc.kind = DocKind::sell;
        doc.date = QDate(2026, 3, 14);
        doc.partnerId = 1;
        doc.partnerName = QStringLiteral("пренебрегнато, има контрагент");
        doc.basis = QStringLiteral("Продажба на стока");
        doc.paid = true;
        doc.dueDate = QDate(2026, 3, 28);
        doc.vatBase = Money{12345};
        doc.vatAmount = Money{2469};
        doc.vatRate = Decimal{20000000};
        EntryLine rich = line(QStringLiteral("411"), QStringLiteral("702"), 12345);
        rich.note = QStringLiteral("Стока");
        rich.quantity = Decimal{2500000};
        rich.unit = QStringLiteral("кг");
        rich.currency = QStringLiteral("USD");
        rich.fxAmount = Money{14000};
        rich.fxRate = Decimal{1134000};
        rich.itemId = 1;
        rich.employeeId = 1;
        rich.dims = {{2, 2}, {1, 1}};
        doc.lines = {rich, line(QStringLiteral("411"), QStringLiteral("4532"), 2469)};
        DocLine fx = itemLine(QStringLiteral("Стока"), 12345);
        fx.itemId = 1;
        fx.quantity = Decimal{2500000};
        fx.unit = QStringLiteral("кг");
        fx.discount = Decimal{5000000};
        fx.fxBase = Money{14000};
        fx.fxVat = Money{2800};
        const QList<DocLine> docLines = {fx, itemLine(QStringLiteral("Услуга"), 100)};
        DocExtras extras;
        extras.taxEventDate = QDate(2026, 3, 13);
        extras.vatBasis = QStringLiteral("чл. 21");
        extras.noteReason = QStringLiteral("Основание");
        extras.place = QStringLiteral("София");
        extras.paymentMethod = QStringLiteral("по банка");
        extras.composer = QStringLiteral("М. Иванова");
        extras.recipient = QStringLiteral("П. Петров");
        extras.currency = QStringLiteral("USD");
        extras.fxRate = Decimal{1134000};
        extras.fxBase = Money{14000};
        extras.fxVat = Money{2800};
        extras.cashVat = true;

        Transaction tx(*db);
        const qint64 id = repo().insertDraft(doc, 77);
        repo().replaceDocLines(id, docLines);
        repo().saveExtras(id, extras);
        tx.commit();

        const std::optional<Document> loaded = repo().load(id);
        QVERIFY(loaded);
        QCOMPARE(loaded->id, id);
        QCOMPARE(loaded->typeCode, doc.typeCode);
        QCOMPARE(loaded->kind, DocKind::sell);
        QCOMPARE(loaded->number, QString());
        QCOMPARE(loaded->date, doc.date);
        QCOMPARE(loaded->partnerId, 1);
        QCOMPARE(loaded->partnerName, QStringLiteral("Алфа ООД"));
        QCOMPARE(loaded->basis, doc.basis);
        QVERIFY(!loaded->posted);
        QCOMPARE(loaded->stornoOf, 0);
        QVERIFY(!loaded->reversed);
        QVERIFY(loaded->paid);
        QCOMPARE(loaded->dueDate, doc.dueDate);
        QCOMPARE(loaded->vatBase, doc.vatBase);
        QCOMPARE(loaded->vatAmount, doc.vatAmount);
        QCOMPARE(loaded->vatRate, doc.vatRate);
        QCOMPARE(loaded->createdBy, QString());
        QCOMPARE(loaded->postedBy, QString());
        QCOMPARE(raw(QStringLiteral("SELECT quote(partner_label) || '|' || number_seq FROM documents WHERE id = ?"), {id}),
                 QStringLiteral("NULL|77"));

        QCOMPARE(loaded->lines.size(), 2);
        const EntryLine &a = loaded->lines.at(0);
        QCOMPARE(a.debit, rich.debit);
        QCOMPARE(a.credit, rich.credit);
        QCOMPARE(a.amount, rich.amount);
        QCOMPARE(a.note, rich.note);
        QCOMPARE(a.partnerId, 1); // the document's partner took the empty place
        QCOMPARE(a.quantity, rich.quantity);
        QCOMPARE(a.unit, rich.unit);
        QCOMPARE(a.currency, rich.currency);
        QCOMPARE(a.fxAmount, rich.fxAmount);
        QCOMPARE(a.fxRate, rich.fxRate);
        QCOMPARE(a.itemId, 1);
        QCOMPARE(a.employeeId, 1);
        QVERIFY(a.dims == rich.dims);
        QCOMPARE(loaded->lines.at(1).credit, QStringLiteral("4532"));
        QVERIFY(loaded->lines.at(1).dims.empty());

        QCOMPARE(loaded->docLines.size(), 2);
        const DocLine &l = loaded->docLines.at(0);
        QCOMPARE(l.itemId, 1);
        QCOMPARE(l.description, fx.description);
        QCOMPARE(l.quantity, fx.quantity);
        QCOMPARE(l.unit, fx.unit);
        QCOMPARE(l.price, fx.price);
        QCOMPARE(l.discount, fx.discount);
        QCOMPARE(l.vatRate, fx.vatRate);
        QCOMPARE(l.dealCode, fx.dealCode);
        QCOMPARE(l.accountCode, fx.accountCode);
        QCOMPARE(l.base, fx.base);
        QCOMPARE(l.vat, fx.vat);
        QCOMPARE(l.fxBase, fx.fxBase);
        QCOMPARE(l.fxVat, fx.fxVat);
        QCOMPARE(loaded->docLines.at(1).itemId, 0);
        QCOMPARE(loaded->docLines.at(1).fxBase, Money{});
        QCOMPARE(raw(QStringLiteral("SELECT quote(item_id) || '|' || quote(fx_base_cents) || '|' || quote(fx_vat_cents) "
                                    "FROM document_lines WHERE document_id = ? AND line_no = 2"),
                     {id}),
                 QStringLiteral("NULL|NULL|NULL"));

        const DocExtras &e = loaded->extras;
        QCOMPARE(e.taxEventDate, extras.taxEventDate);
        QCOMPARE(e.vatBasis, extras.vatBasis);
        QCOMPARE(e.relatedDocId, 0);
        QCOMPARE(e.noteReason, extras.noteReason);
        QCOMPARE(e.place, extras.place);
        QCOMPARE(e.paymentMethod, extras.paymentMethod);
        QCOMPARE(e.composer, extras.composer);
        QCOMPARE(e.recipient, extras.recipient);
        QCOMPARE(e.currency, extras.currency);
        QCOMPARE(e.fxRate, extras.fxRate);
        QCOMPARE(e.fxBase, extras.fxBase);
        QCOMPARE(e.fxVat, extras.fxVat);
        QVERIFY(e.cashVat);
    }

    void newRecordsHaveTheirDefaults()
    {
        const Document doc;
        QCOMPARE(doc.kind, DocKind::order);
        QVERIFY(!doc.date.isValid());
        QVERIFY(!doc.vatBase && !doc.vatAmount && !doc.vatRate);
        const DocLine item;
        QCOMPARE(item.quantity, Decimal{1000000});
        QCOMPARE(item.vatRate, Decimal{20000000});
        QCOMPARE(item.price, Decimal{});
        const EntryLine entry;
        QCOMPARE(entry.amount, Money{});
        QVERIFY(entry.dims.empty());
        QVERIFY(!DocExtras().taxEventDate.isValid());
        QVERIFY(!repo().load(999));
        QVERIFY(repo().loadExtras(999).currency.isEmpty());
    }

    void entryLineValues_data()
    {
        QTest::addColumn<qint64>("quantity");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<qint64>("fxRate");
        QTest::addColumn<qint64>("linePartner");
        QTest::addColumn<qint64>("docPartner");
        QTest::addColumn<QString>("stored"); // quantity|unit|currency|fx amount|fx rate|partner
        QTest::addColumn<qint64>("readPartner");

        QTest::newRow("quantity 0 loses its unit") << 0LL << "кг" << "" << 0LL << 0LL << 0LL
                                                   << "NULL|NULL|NULL|NULL|NULL|NULL" << 0LL;
        QTest::newRow("quantity keeps its unit") << 2500000LL << "кг" << "" << 0LL << 0LL << 0LL
                                                 << "2500000|'кг'|NULL|NULL|NULL|NULL" << 0LL;
        QTest::newRow("quantity without unit") << -1000000LL << "" << "" << 0LL << 0LL << 0LL
                                               << "-1000000|NULL|NULL|NULL|NULL|NULL" << 0LL;
        QTest::newRow("currency with rate 0 keeps its amount") << 0LL << "" << "USD" << 0LL << 0LL << 0LL
                                                               << "NULL|NULL|'USD'|5000|NULL|NULL" << 0LL;
        QTest::newRow("currency with rate") << 0LL << "" << "USD" << 1100000LL << 0LL << 0LL
                                            << "NULL|NULL|'USD'|5000|1100000|NULL" << 0LL;
        QTest::newRow("no currency, no amounts in currency") << 0LL << "" << "" << 1100000LL << 0LL << 0LL
                                                             << "NULL|NULL|NULL|NULL|NULL|NULL" << 0LL;
        QTest::newRow("document's partner fills in") << 0LL << "" << "" << 0LL << 0LL << 1LL
                                                     << "NULL|NULL|NULL|NULL|NULL|1" << 1LL;
        QTest::newRow("own partner wins") << 0LL << "" << "" << 0LL << 2LL << 1LL << "NULL|NULL|NULL|NULL|NULL|2"
                                          << 2LL;
        QTest::newRow("negative partner is none") << 0LL << "" << "" << 0LL << -5LL << 0LL
                                                  << "NULL|NULL|NULL|NULL|NULL|NULL" << 0LL;
    }
    void entryLineValues()
    {
        QFETCH(qint64, quantity);
        QFETCH(QString, unit);
        QFETCH(QString, currency);
        QFETCH(qint64, fxRate);
        QFETCH(qint64, linePartner);
        QFETCH(qint64, docPartner);
        QFETCH(QString, stored);
        QFETCH(qint64, readPartner);

        Document doc = memo(QDate(2026, 2, 1), docPartner);
        EntryLine &l = doc.lines[0];
        l.quantity = Decimal{quantity};
        l.unit = unit;
        l.currency = currency;
        l.fxAmount = Money{5000};
        l.fxRate = Decimal{fxRate};
        l.partnerId = linePartner;
        const qint64 id = repo().insertDraft(doc);

        QCOMPARE(raw(QStringLiteral("SELECT quote(quantity_micros) || '|' || quote(unit) || '|' || quote(currency) || '|' "
                                    "|| quote(fx_amount_cents) || '|' || quote(fx_rate_micros) || '|' || quote(partner_id) "
                                    "|| '|' || quote(note) FROM entries WHERE document_id = ?"),
                     {id}),
                 stored + QStringLiteral("|''"));
        const EntryLine back = repo().loadLines(id).value(0);
        QCOMPARE(back.quantity, Decimal{quantity});
        QCOMPARE(back.unit, quantity != 0 ? unit : QString());
        QCOMPARE(back.currency, currency);
        QCOMPARE(back.fxAmount, Money{currency.isEmpty() ? 0 : 5000});
        QCOMPARE(back.fxRate, Decimal{currency.isEmpty() ? 0 : fxRate});
        QCOMPARE(back.partnerId, readPartner);
        QVERIFY(back.note.isEmpty());
    }

    void extras_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("stored"); // currency|rate|base|vat|place
        QTest::addColumn<QString>("readCurrency");
        QTest::addColumn<QString>("readPlace");

        QTest::newRow("EUR is no currency") << "EUR" << "София" << "NULL|NULL|NULL|NULL|'София'" << ""
                                            << "София";
        QTest::newRow("empty currency") << "" << "  Варна  " << "NULL|NULL|NULL|NULL|'Варна'" << "" << "Варна";
        QTest::newRow("blank text is none") << "USD" << "   " << "'USD'|1100000|1000|200|NULL" << "USD" << "";
        QTest::newRow("lower-case eur is a currency") << "eur" << "" << "'eur'|1100000|1000|200|NULL" << "eur" << "";
    }
    void extras()
    {
        QFETCH(QString, currency);
        QFETCH(QString, place);
        QFETCH(QString, stored);
        QFETCH(QString, readCurrency);
        QFETCH(QString, readPlace);

        const qint64 id = repo().insertDraft(memo(QDate(2026, 2, 1)));
        DocExtras extras;
        extras.currency = currency;
        extras.fxRate = Decimal{1100000};
        extras.fxBase = Money{1000};
        extras.fxVat = Money{200};
        extras.place = place;
        extras.relatedDocId = -3;
        repo().saveExtras(id, extras);

        QCOMPARE(raw(QStringLiteral("SELECT quote(currency) || '|' || quote(fx_rate_micros) || '|' || quote(fx_base_cents) "
                                    "|| '|' || quote(fx_vat_cents) || '|' || quote(place) || quote(related_doc_id) "
                                    "FROM documents WHERE id = ?"),
                     {id}),
                 stored + QStringLiteral("NULL"));
        const DocExtras back = repo().loadExtras(id);
        QCOMPARE(back.currency, readCurrency);
        QCOMPARE(back.place, readPlace);
        QCOMPARE(back.fxBase, Money{readCurrency.isEmpty() ? 0 : 1000});
        QCOMPARE(back.fxRate, Decimal{readCurrency.isEmpty() ? 0 : 1100000});
        QCOMPARE(back.relatedDocId, 0);
    }

    void headerReading()
    {
        // A free partner name is kept only for a document without a partner.
        Document free = memo(QDate(2026, 2, 2));
        free.partnerName = QStringLiteral("Гражданин");
        const qint64 freeId = repo().insertDraft(free);
        QCOMPARE(repo().load(freeId)->partnerName, QStringLiteral("Гражданин"));
        QCOMPARE(repo().load(freeId)->partnerId, 0);

        // A kind text that is not a kind reads as order; an odd date reads invalid.
        db->exec(QStringLiteral("INSERT INTO documents (type_code, kind, number, doc_date, due_date, status) "
                                "VALUES ('СТ', 'storno', '5', '2026-02-03', 'скоро', 'draft')"));
        const qint64 oddId = db->scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        const Document odd = *repo().load(oddId);
        QCOMPARE(odd.kind, DocKind::order);
        QVERIFY(!odd.dueDate.isValid());
        QCOMPARE(odd.basis, QString());
        QVERIFY(!odd.vatBase);

        // The reversed flag follows the storno that points at the document.
        const qint64 original = posted(memo(QDate(2026, 2, 4)), 1);
        QVERIFY(!repo().load(original)->reversed);
        Document storno = memo(QDate(2026, 2, 5));
        storno.typeCode = QStringLiteral("СТ");
        storno.stornoOf = original;
        storno.lines[0].amount = Money{-10000};
        const qint64 stornoId = repo().insertDraft(storno);
        QVERIFY(repo().load(original)->reversed);
        QCOMPARE(repo().load(stornoId)->stornoOf, original);
        QCOMPARE(repo().load(stornoId)->total(), Money{-10000});
    }

    void listReadsARangeInDateOrder()
    {
        const qint64 march = repo().insertDraft(memo(QDate(2026, 3, 1), 1));
        const qint64 janB = repo().insertDraft(memo(QDate(2026, 1, 20)));
        const qint64 janA = repo().insertDraft(memo(QDate(2026, 1, 5)));
        Document withDims = memo(QDate(2026, 1, 20));
        withDims.lines.append(line(QStringLiteral("602"), QStringLiteral("401"), 500));
        withDims.lines[1].dims = {{1, 1}};
        const qint64 janC = repo().insertDraft(withDims);
        repo().replaceDocLines(janC, {itemLine(QStringLiteral("Ред"), 500)});
        DocExtras extras;
        extras.place = QStringLiteral("Пловдив");
        repo().saveExtras(janC, extras);
        const qint64 empty = [&] {
            Document d = memo(QDate(2026, 2, 1));
            d.lines.clear();
            return repo().insertDraft(d);
        }();

        const QList<Document> all = repo().list(QDate(), QDate());
        QList<qint64> ids;
        for (const Document &d : all)
            ids << d.id;
        QCOMPARE(ids, (QList<qint64>{janA, janB, janC, empty, march}));
        const Document &c = all.at(2);
        QCOMPARE(c.lines.size(), 2);
        QVERIFY(c.lines.at(0).dims.empty());
        QVERIFY(c.lines.at(1).dims == (std::map<qint64, qint64>{{1, 1}}));
        QVERIFY(c.docLines.isEmpty());
        QVERIFY(c.extras.place.isEmpty());
        QVERIFY(all.at(3).lines.isEmpty());
        QCOMPARE(all.at(4).lines.value(0).partnerId, 1);
        QCOMPARE(all.at(4).partnerName, QStringLiteral("Алфа ООД"));

        QCOMPARE(repo().list(QDate(2026, 1, 1), QDate(2026, 1, 31)).size(), 3);
        QCOMPARE(repo().list(QDate(2026, 1, 20), QDate()).size(), 4);
        QCOMPARE(repo().list(QDate(), QDate(2026, 1, 19)).size(), 1);
        QVERIFY(repo().list(QDate(2027, 1, 1), QDate()).isEmpty());
    }

    void updateDraftReplacesHeaderAndLines()
    {
        Document doc = memo(QDate(2026, 2, 1));
        doc.paid = true;
        doc.lines[0].dims = {{1, 1}};
        const qint64 id = repo().insertDraft(doc, 12);
        doc.id = id;
        doc.date = QDate(2026, 2, 9);
        doc.basis = QString();
        doc.paid = false;
        doc.partnerName = QStringLiteral("Нов");
        doc.lines = {line(QStringLiteral("602"), QStringLiteral("501"), 700), line(QStringLiteral("602"), QStringLiteral("503"), 300)};
        repo().updateDraft(doc);

        const Document back = *repo().load(id);
        QCOMPARE(back.date, QDate(2026, 2, 9));
        QCOMPARE(back.basis, QString());
        QCOMPARE(back.partnerName, QStringLiteral("Нов"));
        QVERIFY(back.paid); // paid, number_seq, storno_of and status are not the draft's to change
        QCOMPARE(back.lines.size(), 2);
        QCOMPARE(back.linesTotal(), Money{1000});
        QCOMPARE(raw(QStringLiteral("SELECT number_seq FROM documents WHERE id = ?"), {id}), QStringLiteral("12"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM entry_dims")), 0);
    }

    void deleteDraftTakesItsRowsAlong()
    {
        Document doc = memo(QDate(2026, 2, 1));
        doc.lines[0].dims = {{1, 1}};
        const qint64 id = repo().insertDraft(doc);
        repo().replaceDocLines(id, {itemLine(QStringLiteral("Ред"), 100)});
        const qint64 kept = posted(memo(QDate(2026, 2, 2)), 1);

        repo().deleteDraft(id);
        repo().deleteDraft(kept); // a posted document is not the draft's delete to touch
        QVERIFY(!repo().load(id));
        QVERIFY(repo().load(kept));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM entries WHERE document_id = ?"), {id}), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM entry_dims")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM document_lines")), 0);
    }

    void markPostedStampsThePoster()
    {
        const qint64 id = repo().insertDraft(memo(QDate(2026, 2, 1)), 4);
        repo().markPosted(id, QStringLiteral("0000000004"), std::nullopt, QStringLiteral("Мария"));
        const Document back = *repo().load(id);
        QVERIFY(back.posted);
        QCOMPARE(back.number, QStringLiteral("0000000004"));
        QCOMPARE(back.postedBy, QStringLiteral("Мария"));
        QCOMPARE(back.reference(), QStringLiteral("МО 4"));
        QCOMPARE(raw(QStringLiteral("SELECT number_seq || '|' || (posted_at GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-"
                                    "[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]') FROM documents WHERE id = ?"),
                     {id}),
                 QStringLiteral("4|1"));

        // On a posted document the draft-only writes change nothing and say nothing.
        Document changed = back;
        changed.basis = QStringLiteral("друго");
        changed.lines.clear();
        DocExtras extras;
        extras.place = QStringLiteral("друго");
        QCOMPARE(refusal([&] {
                     repo().updateDraft(changed);
                     repo().saveExtras(id, extras);
                     repo().markPosted(id, QStringLiteral("9"), 9, QStringLiteral("Друг"));
                     repo().setRange(id, 0);
                 }),
                 QStringLiteral("Статиите на осчетоводен документ не могат да се променят."));
        const Document after = *repo().load(id);
        QCOMPARE(after.basis, back.basis);
        QCOMPARE(after.number, back.number);
        QCOMPARE(after.lines.size(), 1);

        QCOMPARE(refusal([&] {
                     repo().saveExtras(id, extras);
                     repo().markPosted(id, QStringLiteral("9"), 9, QStringLiteral("Друг"));
                 }),
                 QString());
        QCOMPARE(repo().load(id)->postedBy, QStringLiteral("Мария"));
        QVERIFY(repo().loadExtras(id).place.isEmpty());
    }

    // Every refusal of the database reaches the caller as the trigger's own
    // sentence, and the enclosing transaction leaves nothing behind.
    void refusalsCarryTheTriggerText_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("message");
        const QString entries = QStringLiteral("Статиите на осчетоводен документ не могат да се променят.");
        const QString lines = QStringLiteral("Редовете на осчетоводен документ не могат да се променят.");
        const QString closed = QStringLiteral("Периодът е приключен.");
        QTest::newRow("rewrite a posted document") << 0 << entries;
        QTest::newRow("add entry lines to a posted document") << 1 << entries;
        QTest::newRow("replace item lines of a posted document") << 2 << lines;
        QTest::newRow("post a draft without entry lines") << 3 << "Документ без статии не може да бъде осчетоводен.";
        QTest::newRow("draft in a closed month") << 4 << closed;
        QTest::newRow("paid flag in a closed month") << 5 << closed;
        QTest::newRow("delete a draft of a closed month") << 6 << closed;
        QTest::newRow("move a draft into a closed month") << 7 << closed;
        QTest::newRow("entry line on a group account") << 8 << "Не може да се осчетоводява по групова сметка.";
        QTest::newRow("post an empty number") << 9 << "";
    }
    void refusalsCarryTheTriggerText()
    {
        QFETCH(int, operation);
        QFETCH(QString, message);

        Document postedDoc = memo(QDate(2026, 2, 10));
        const qint64 postedId = posted(postedDoc, 1);
        postedDoc.id = postedId;
        const qint64 draftId = repo().insertDraft(memo(QDate(2026, 1, 15)));
        Document emptyDoc = memo(QDate(2026, 2, 11));
        emptyDoc.lines.clear();
        const qint64 emptyId = repo().insertDraft(emptyDoc);
        closeMonth(2026, 1);
        const QString before = raw(QStringLiteral("SELECT group_concat(d.id || d.status || d.doc_date || d.paid || "
                                                  "COALESCE(d.number, '-'), ';') FROM documents d"))
            + QString::number(count(QStringLiteral("SELECT COUNT(*) FROM entries")))
            + QString::number(count(QStringLiteral("SELECT COUNT(*) FROM document_lines")));

        const QString got = refusal([&] {
            Transaction tx(*db);
            Document doc = postedDoc;
            switch (operation) {
            case 0:
                doc.basis = QStringLiteral("Пренаписан");
                repo().updateDraft(doc);
                break;
            case 1:
                repo().insertLines(postedId, doc);
                break;
            case 2:
                repo().replaceDocLines(postedId, {itemLine(QStringLiteral("Ред"), 100)});
                break;
            case 3:
                repo().markPosted(emptyId, QStringLiteral("7"), 7, QStringLiteral("Мария"));
                break;
            case 4:
                repo().insertDraft(memo(QDate(2026, 1, 31)));
                break;
            case 5:
                repo().setPaid(draftId, true);
                break;
            case 6:
                repo().deleteDraft(draftId);
                break;
            case 7: {
                Document moved = memo(QDate(2026, 1, 3));
                moved.id = emptyId;
                repo().updateDraft(moved);
                break;
            }
            case 8: {
                Document group = memo(QDate(2026, 2, 12));
                group.lines = {line(QStringLiteral("4"), QStringLiteral("501"), 100)};
                repo().insertDraft(group);
                break;
            }
            case 9:
                repo().markPosted(repo().insertDraft(memo(QDate(2026, 2, 13))), QString(), std::nullopt,
                                  QStringLiteral("Мария"));
                break;
            }
            tx.commit();
        });
        if (message.isEmpty()) // the CHECK constraint, with the database's own English text
            QVERIFY2(got.contains(QLatin1String("CHECK constraint failed")), qPrintable(got));
        else
            QCOMPARE(got, message);
        const QString after = raw(QStringLiteral("SELECT group_concat(d.id || d.status || d.doc_date || d.paid || "
                                                 "COALESCE(d.number, '-'), ';') FROM documents d"))
            + QString::number(count(QStringLiteral("SELECT COUNT(*) FROM entries")))
            + QString::number(count(QStringLiteral("SELECT COUNT(*) FROM document_lines")));
        QCOMPARE(after, before);
        QCOMPARE(db->depth, 0);
    }

    void paidOfAPostedDocument()
    {
        const qint64 id = posted(memo(QDate(2026, 2, 10)), 1);
        repo().setPaid(id, true);
        QVERIFY(repo().load(id)->paid);
        repo().setPaid(id, false);
        QVERIFY(!repo().load(id)->paid);
    }

    void isDuplicate_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<qint64>("partner");
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("ownIsTheStoredOne");
        QTest::addColumn<bool>("duplicate");
        QTest::newRow("same type, partner and number") << "ФП" << 1LL << "F-100" << false << true;
        QTest::newRow("the document itself") << "ФП" << 1LL << "F-100" << true << false;
        QTest::newRow("other partner") << "ФП" << 2LL << "F-100" << false << false;
        QTest::newRow("no partner against a partner's") << "ФП" << 0LL << "F-100" << false << false;
        QTest::newRow("no partner against no partner") << "ФП" << 0LL << "N-1" << false << true;
        QTest::newRow("case counts") << "ФП" << 1LL << "f-100" << false << false;
        QTest::newRow("blanks count") << "ФП" << 1LL << " F-100" << false << false;
        QTest::newRow("other type") << "ФА" << 1LL << "F-100" << false << false;
    }
    void isDuplicate()
    {
        QFETCH(QString, type);
        QFETCH(qint64, partner);
        QFETCH(QString, number);
        QFETCH(bool, ownIsTheStoredOne);
        QFETCH(bool, duplicate);

        Document bought = memo(QDate(2026, 2, 1), 1);
        bought.typeCode = QStringLiteral("ФП");
        bought.kind = DocKind::buy;
        bought.number = QStringLiteral("F-100");
        const qint64 stored = repo().insertDraft(bought);
        Document anonymous = memo(QDate(2026, 2, 1));
        anonymous.typeCode = QStringLiteral("ФП");
        anonymous.number = QStringLiteral("N-1");
        repo().insertDraft(anonymous);

        QCOMPARE(repo().isDuplicate(type, partner, number, ownIsTheStoredOne ? stored : 0), duplicate);
    }

    void draftCount()
    {
        repo().insertDraft(memo(QDate(2026, 1, 31)));
        repo().insertDraft(memo(QDate(2026, 2, 1)));
        repo().insertDraft(memo(QDate(2026, 2, 28)));
        posted(memo(QDate(2026, 2, 2)), 1);
        QCOMPARE(repo().draftCount(QDate(), QDate()), 3);
        QCOMPARE(repo().draftCount(QDate(2026, 2, 1), QDate(2026, 2, 28)), 2);
        QCOMPARE(repo().draftCount(QDate(), QDate(2026, 1, 31)), 1);
        QCOMPARE(repo().draftCount(QDate(2026, 3, 1), QDate()), 0);
    }

    void docTypes()
    {
        const QList<DocType> types = repo().docTypes();
        QStringList codes;
        for (const DocType &t : types)
            codes << t.code;
        QCOMPARE(codes.join(QLatin1Char(' ')), QStringLiteral("ФА ФП ПР БИ ПКО РКО МО ВЗ СР СТ КИ ПС ДИ АО ПК МД КИП ДИП"));
        const DocType sale = types.first();
        QCOMPARE(sale.name, QStringLiteral("Фактура за продажба"));
        QCOMPARE(sale.kind, QStringLiteral("sell"));
        QCOMPARE(sale.journal, QStringLiteral("Продажби"));
        QCOMPARE(sale.numbering, QStringLiteral("auto"));
        QCOMPARE(sale.padWidth, 10);
        QCOMPARE(repo().docType(QStringLiteral("СТ"))->numbering, QStringLiteral("original"));
        QCOMPARE(repo().docType(QStringLiteral("ФП"))->numbering, QStringLiteral("external"));
        QVERIFY(!repo().docType(QStringLiteral("ХХ")));
    }

    void totals_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("base"); // -1 = none
        QTest::addColumn<qint64>("vat");  // -1 = none
        QTest::addColumn<QList<qint64>>("lines");
        QTest::addColumn<qint64>("total");
        QTest::newRow("invoice") << int(DocKind::sell) << 10000LL << 2000LL << QList<qint64>{} << 12000LL;
        QTest::newRow("protocol leaves the VAT out") << int(DocKind::vop) << 10000LL << 2000LL << QList<qint64>{}
                                                     << 10000LL;
        QTest::newRow("base without VAT") << int(DocKind::buy) << 5000LL << -1LL << QList<qint64>{9LL} << 5000LL;
        QTest::newRow("lines with a red storno") << int(DocKind::order) << -1LL << -1LL << QList<qint64>{1000, -300}
                                                 << 700LL;
        QTest::newRow("nothing") << int(DocKind::order) << -1LL << -1LL << QList<qint64>{} << 0LL;
    }
    void totals()
    {
        QFETCH(int, kind);
        QFETCH(qint64, base);
        QFETCH(qint64, vat);
        QFETCH(QList<qint64>, lines);
        QFETCH(qint64, total);
        Document doc;
        doc.kind = DocKind(kind);
        if (base >= 0)
            doc.vatBase = Money{base};
        if (vat >= 0)
            doc.vatAmount = Money{vat};
        for (qint64 cents : lines)
            doc.lines.append(line(QStringLiteral("501"), QStringLiteral("503"), cents));
        QCOMPARE(doc.total(), Money{total});
    }

    void fxTotal_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<qint64>("total");
        QTest::newRow("euro") << int(DocKind::sell) << "" << 0LL;
        QTest::newRow("EUR") << int(DocKind::sell) << "EUR" << 0LL;
        QTest::newRow("USD") << int(DocKind::sell) << "USD" << 12000LL;
        QTest::newRow("USD protocol") << int(DocKind::vop) << "USD" << 10000LL;
        QTest::newRow("lower-case eur") << int(DocKind::sell) << "eur" << 12000LL;
    }
    void fxTotal()
    {
        QFETCH(int, kind);
        QFETCH(QString, currency);
        QFETCH(qint64, total);
        Document doc;
        doc.kind = DocKind(kind);
        doc.extras.currency = currency;
        doc.extras.fxBase = Money{10000};
        doc.extras.fxVat = Money{2000};
        QCOMPARE(doc.fxTotal(), Money{total});
    }

    void reference_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("reference");
        QTest::newRow("leading zeros") << "0000000015" << "МО 15";
        QTest::newRow("zero") << "0" << "МО 0";
        QTest::newRow("all zeros") << "0000" << "МО 0";
        QTest::newRow("letters") << "000A7" << "МО A7";
        QTest::newRow("no number") << "" << "МО";
    }
    void reference()
    {
        QFETCH(QString, number);
        QFETCH(QString, reference);
        Document doc;
        doc.typeCode = QStringLiteral("МО");
        doc.number = number;
        QCOMPARE(doc.reference(), reference);
    }
};

} // namespace

BRINMARK_TEST(TestDocumentRepository)
#include "tst_document_repository.moc"
