/*
 * Fills a demo company's database with extra sample data on top of rows that must already exist,
 * such as stock items, partners, employees and accounts. The single entry point runs four steps in
 * a fixed order, because later steps look up rows that earlier ones insert. Quotes, purchase
 * orders and receipts go through TradeService, while the rest is written with direct SQL. The
 * steps share nothing in memory except the database handle, and find each other's rows by code,
 * name or id.
 */
#include "services/company/CompanyDemoSeed.h"

#include "data/Database.h"
#include "data/Document.h"
#include "data/Money.h"
#include "services/common/Access.h"
#include "services/sales/TradeService.h"

#include <QDate>
#include <QSqlQuery>

namespace tolmo::demo {

namespace {

// Turns a null result into 0, so callers can treat anything below 1 as "not found" without
// handling a QVariant.
qint64 demoIdOf(const Database &db, const QString &sql, const QVariantList &values)
{
    const QVariant id = db.scalar(sql, values);
    return id.isNull() ? 0 : id.toLongLong();
}

qint64 demoItemId(const Database &db, const QString &code)
{
    return demoIdOf(db, QStringLiteral("SELECT id FROM stock_items WHERE code = ?"), {code});
}

qint64 demoPartnerId(const Database &db, const QString &name)
{
    return demoIdOf(db, QStringLiteral("SELECT id FROM partners WHERE name = ?"), {name});
}

// Takes whole units and scales them to Decimal's raw integer form: a quantity of 6 is stored as 6
// * Decimal::scale, and the 20 percent VAT rate is scaled the same way. Price and discount are
// explicitly zero, so callers that need other values must set them afterwards.
DocLine demoTradeLine(qint64 itemId, qint64 quantity)
{
    DocLine line;
    line.itemId = itemId;
    line.quantity = Decimal{quantity * Decimal::scale};
    line.vatRate = Decimal{20 * Decimal::scale};
    line.price = Decimal{};
    line.discount = Decimal{};
    return line;
}

// Upsert keyed on settings.key: an existing value is overwritten, so a setting may be written
// whether or not the key is already present.
void demoSetting(const Database &db, const QString &key, const QString &value)
{
    db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) "
                           "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
            {key, value});
}

void addDemoPrices(const Database &db)
{
    struct Price {
        // The codes start with a Cyrillic letter, hence the UTF-16 literals. A Latin lookalike
        // would match no row, and the UPDATE would change nothing without reporting an error.
        const char16_t *code;
        qint64 sale;
        qint64 purchase;
    };
    static const Price prices[] = {
        {u"С001", 129, 78}, {u"С002", 249, 152}, {u"С003", 189, 115}, {u"С004", 520, 318}, {u"С005", 95, 57},
    };
    // Only updates existing items. Both prices are held in the table as whole units and scaled
    // when bound.
    for (const Price &p : prices)
        db.exec(QStringLiteral("UPDATE stock_items SET sale_price_micros = ?, purchase_price_micros = ? WHERE code = ?"),
                {p.sale * Decimal::scale, p.purchase * Decimal::scale, QString::fromUtf16(p.code)});
    // The trade step looks this service up by its code, so it has to be inserted before that step
    // runs. The price is already in micros: 45000000 is 45.00.
    db.exec(QStringLiteral("INSERT INTO stock_items (code, name, unit, kind, income_account, expense_account, "
                           "sale_price_micros) VALUES (?, ?, 'бр', 'service', '703', '602', ?)"),
            {QStringLiteral("У001"), QStringLiteral("Доставка и монтаж"), qint64(45000000)});
    // Leaves sale_price_micros out, so this service gets whatever default the column has.
    db.exec(QStringLiteral("INSERT INTO stock_items (code, name, unit, kind, income_account, expense_account) "
                           "VALUES (?, ?, 'бр', 'service', '703', '602')"),
            {QStringLiteral("У002"), QStringLiteral("Транспорт")});
}

void addDemoTrade(const Database &db)
{
    const qint64 chair = demoItemId(db, QStringLiteral("С001"));
    const qint64 desk = demoItemId(db, QStringLiteral("С002"));
    const qint64 fitting = demoItemId(db, QStringLiteral("У001"));
    const qint64 customer = demoPartnerId(db, firstCustomer);
    const qint64 supplier = demoPartnerId(db, furnitureSupplier);
    // One missing item or partner skips the whole step, including the price list at its end, and
    // is not treated as an error. In contrast, a failed save or receipt below throws.
    if (chair < 1 || desk < 1 || fitting < 1 || customer < 1 || supplier < 1)
        return;
    const TradeService trade(db, access::System);

    TradeDoc quote;
    quote.kind = QStringLiteral("quote");
    quote.status = QStringLiteral("open");
    quote.date = QDate(2026, 11, 18);
    quote.validUntil = QDate(2026, 12, 18);
    quote.partnerId = customer;
    quote.note = QStringLiteral("Доставка до 10 работни дни");
    quote.lines = {demoTradeLine(chair, 6), demoTradeLine(fitting, 1)};
    const IdResult quoted = trade.save(quote);

    TradeDoc order;
    order.kind = QStringLiteral("purchase_order");
    order.status = QStringLiteral("open");
    order.date = QDate(2026, 11, 10);
    order.validUntil = QDate(2026, 11, 24);
    order.partnerId = supplier;
    order.lines = {demoTradeLine(chair, 20), demoTradeLine(desk, 5)};
    const IdResult ordered = trade.save(order);
    // Both saves have been attempted by this point. If both failed, the quote's error is the one
    // reported.
    if (!quoted.ok() || !ordered.ok())
        throw DbError(QStringLiteral("Демо данни: ") + (quoted.ok() ? ordered.error : quoted.error));

    // A partial delivery: 12 of the 20 chairs and all 5 desks arrive, leaving 8 chairs outstanding
    // on the order. The inputs follow the order in which the lines were added above, so reordering
    // those lines means changing these too.
    const IdResult received =
        trade.receive(ordered.id, QDate(2026, 11, 17),
                      {TradeReceiptInput{1, Decimal{12 * Decimal::scale}}, TradeReceiptInput{2, Decimal{5 * Decimal::scale}}},
                      QStringLiteral("стокова разписка 0457"));
    if (!received.ok())
        throw DbError(QStringLiteral("Демо данни: ") + received.error);

    db.exec(QStringLiteral("INSERT INTO price_lists (name, valid_from) VALUES (?, '2026-01-01')"),
            {QStringLiteral("Търговци на едро")});
    // Two quantity tiers for the same chair: 122.00 from quantity 0 and 115.00 from quantity 10.
    // The literal list id 1 relies on the list inserted just above being the first row of
    // price_lists.
    db.exec(QStringLiteral("INSERT INTO price_list_items (price_list_id, item_id, min_qty_micros, price_micros) "
                           "VALUES (1, ?, 0, 122000000), (1, ?, 10000000, 115000000)"),
            {chair, chair});
}

void addDemoDimensions(const Database &db)
{
    // With several 14-day terms the lowest id wins; with none the subquery yields NULL and the
    // term is cleared. The credit limit of 2500000 cents is 25,000.00.
    db.exec(QStringLiteral("UPDATE partners SET payment_term_id = (SELECT id FROM payment_terms WHERE days = 14 "
                           "ORDER BY id LIMIT 1), credit_limit_cents = 2500000 WHERE name = ?"),
            {secondCustomer});
    db.exec(QStringLiteral("INSERT INTO tax_advances (year, forecast_cents, prior_sales_cents, kind) "
                           "VALUES (2026, 6000000, 42000000, 'auto')"));

    const QSqlQuery centre = db.exec(QStringLiteral("INSERT INTO dimensions (code, name, sort) VALUES (?, ?, 10)"),
                                     {QStringLiteral("РЦ"), QStringLiteral("Разходен център")});
    const qint64 centreId = centre.lastInsertId().toLongLong();
    const QString centreValue = QStringLiteral("INSERT INTO dimension_values (dimension_id, code, name) VALUES (?, ?, ?)");
    db.exec(centreValue, {centreId, QStringLiteral("АДМ"), QStringLiteral("Администрация")});
    db.exec(centreValue, {centreId, QStringLiteral("ТЪРГ"), QStringLiteral("Търговски отдел")});
    db.exec(centreValue, {centreId, QStringLiteral("СКЛ"), QStringLiteral("Склад")});
    // The feature name carries the dimension's generated id, for example "dim:3" for id 3, so it
    // can only be built after the insert above. OR IGNORE lets rows that would break a uniqueness
    // rule be skipped.
    db.exec(QStringLiteral("INSERT OR IGNORE INTO account_features (account_code, feature) "
                           "SELECT code, ? FROM accounts WHERE kind = 'expense'"),
            {QStringLiteral("dim:%1").arg(centreId)});

    // These accounts must exist before the product and the production setting below refer to them,
    // and before the later SAF-T mapping, which selects 308 from accounts. Existing rows are kept
    // as they are.
    db.exec(QStringLiteral("INSERT OR IGNORE INTO accounts (code, parent_code, name, kind) VALUES "
                           "('303', '3', ?, 'active'), ('308', '3', ?, 'active')"),
            {QStringLiteral("Продукция"), QStringLiteral("Незавършено производство")});
    const QSqlQuery product = db.exec(
        QStringLiteral("INSERT INTO stock_items (code, name, unit, account_code, kind, sale_price_micros) "
                       "VALUES (?, ?, 'бр', '303', 'goods', 420000000)"),
        {QStringLiteral("П001"), QStringLiteral("Работна станция „Дуо“")});
    // Quantities here are in thousandths, so 1000 means the recipe yields one unit.
    const QSqlQuery recipe = db.exec(
        QStringLiteral("INSERT INTO recipes (item_id, name, output_qty_milli) VALUES (?, ?, 1000)"),
        {product.lastInsertId(), QStringLiteral("Работна станция „Дуо“")});
    Q_UNUSED(recipe)
    db.exec(QStringLiteral("INSERT INTO recipe_lines (recipe_id, item_id, qty_milli) "
                           "SELECT (SELECT MIN(id) FROM recipes), id, 1000 FROM stock_items WHERE name IN (?, ?)"),
            {QStringLiteral("Бюро 160×80"), QStringLiteral("Контейнер с чекмеджета")});
    db.exec(QStringLiteral("INSERT INTO recipe_costs (recipe_id, title, amount_cents) "
                           "VALUES ((SELECT MIN(id) FROM recipes), ?, 2500)"),
            {QStringLiteral("Труд за сглобяване")});
    demoSetting(db, QStringLiteral("production.wip_account"), QStringLiteral("308"));

    // Runs after the product insert so that the new product gets the group too. Services are left
    // out by the kind filter.
    db.exec(QStringLiteral("UPDATE stock_items SET group_name = ? WHERE kind = 'goods'"),
            {QStringLiteral("Офис мебели")});
    db.exec(QStringLiteral("UPDATE stock_items SET barcode = '3800765432108' "
                           "WHERE id = (SELECT MIN(id) FROM stock_items WHERE kind = 'goods')"));
    // Touches every fixed asset. The first bound value is the location; the next three are the
    // group names for account 204, account 205 and everything else.
    db.exec(QStringLiteral("UPDATE fixed_assets SET location = ?, custodian_id = (SELECT MIN(id) FROM employees), "
                           "group_name = CASE account_code WHEN '204' THEN ? WHEN '205' THEN ? ELSE ? END"),
            {QStringLiteral("Офис София"), QStringLiteral("Компютърна техника"), QStringLiteral("Транспортни средства"),
             QStringLiteral("Стопански инвентар")});

    const QSqlQuery project = db.exec(QStringLiteral("INSERT INTO dimensions (code, name, sort) VALUES (?, ?, 20)"),
                                      {QStringLiteral("ПР"), QStringLiteral("Проект")});
    const qint64 projectDimension = project.lastInsertId().toLongLong();
    const QSqlQuery office = db.exec(centreValue, {projectDimension, QStringLiteral("ОФИС-12"),
                                                   QStringLiteral("Обзавеждане на офис „Сердика“")});
    const qint64 customer = demoPartnerId(db, firstCustomer);
    // A project hangs on a dimension value, so the value is inserted first and its id passed here.
    // When the customer lookup gave 0, a typed null is bound instead, which stores NULL rather
    // than a reference to partner 0.
    db.exec(QStringLiteral("INSERT INTO projects (value_id, kind, partner_id, contract_no, contract_date, start_date, "
                           "end_date, contract_cents, planned_cost_cents) "
                           "VALUES (?, 'construction', ?, ?, '2026-10-28', '2026-11-01', '2027-03-31', 1200000, 800000)"),
            {office.lastInsertId(), customer > 0 ? QVariant(customer) : QVariant(QMetaType(QMetaType::LongLong)),
             QStringLiteral("Д-2026/41")});
    // Projects are enabled on income accounts as well as expense accounts, unlike the cost centre
    // dimension, which covers expenses only.
    db.exec(QStringLiteral("INSERT OR IGNORE INTO account_features (account_code, feature) "
                           "SELECT code, ? FROM accounts WHERE kind IN ('expense', 'income')"),
            {QStringLiteral("dim:%1").arg(projectDimension)});
    demoSetting(db, QStringLiteral("projects.dimension"), QString::number(projectDimension));

    // Restricts the lookup to the cost centre dimension, so an equal code under another dimension
    // cannot be picked up.
    const auto centreValueId = [&](const QString &code) {
        return demoIdOf(db, QStringLiteral("SELECT id FROM dimension_values WHERE dimension_id = ? AND code = ?"),
                        {centreId, code});
    };
    const QSqlQuery rule = db.exec(
        QStringLiteral("INSERT INTO allocation_rules (name, dimension_id, source_value_id, accounts, key_kind, "
                       "key_label) VALUES (?, ?, ?, '602, 603', 'fixed', ?)"),
        {QStringLiteral("Администрация по площ"), centreId, centreValueId(QStringLiteral("АДМ")),
         QStringLiteral("площ, кв. м")});
    const qint64 ruleId = rule.lastInsertId().toLongLong();
    const QString target =
        QStringLiteral("INSERT INTO allocation_targets (rule_id, value_id, weight_micros) VALUES (?, ?, ?)");
    // The weights are 120 and 80 in micros, a ratio of 3 to 2 between the two targets. The source
    // value itself is not a target.
    db.exec(target, {ruleId, centreValueId(QStringLiteral("ТЪРГ")), qint64(120000000)});
    db.exec(target, {ruleId, centreValueId(QStringLiteral("СКЛ")), qint64(80000000)});
}

void addDemoPeople(const Database &db)
{
    struct Person {
        qint64 id;
        const char *egn;
        const char *born;
        int group;
    };
    // The ids are employee ids, not person ids, and must match rows already present; an id without
    // a row changes nothing.
    static const Person people[] = {
        {1, "8403124534", "1984-03-12", 1},
        {2, "9107253187", "1991-07-25", 5},
        {3, "8802147611", "1988-02-14", 4},
    };
    for (const Person &p : people) {
        db.exec(QStringLiteral("UPDATE employees SET qual_group = ? WHERE id = ?"), {p.group, p.id});
        // The personal data lives in persons, so the row is reached through the employee's
        // person_id.
        db.exec(QStringLiteral("UPDATE persons SET egn = ?, birth_date = ? WHERE id = (SELECT person_id FROM employees WHERE id = ?)"),
                {QString::fromLatin1(p.egn), QString::fromLatin1(p.born), p.id});
    }
    db.exec(QStringLiteral("UPDATE employees SET contract_kind = 'management' WHERE contract = ?"),
            {QStringLiteral("Договор за управление")});

    demoSetting(db, QStringLiteral("payroll.activity_row"), QStringLiteral("58"));
    demoSetting(db, QStringLiteral("payroll.kid"), QStringLiteral("4690"));
    demoSetting(db, QStringLiteral("company.phone"), QStringLiteral("+359 2 981 4407"));
    demoSetting(db, QStringLiteral("company.email"), QStringLiteral("office@zizedar-trade.example"));

    // Each pair is the local account code followed by its SAF-T code. The query binds them in
    // reverse, and an account missing from accounts simply gets no mapping.
    static const char *const saft[][2] = {{"204", "203"}, {"205", "206"}, {"206", "207"}, {"308", "611"},
                                          {"601", "60105"}, {"602", "60212"}, {"111", "119"}};
    for (const auto &pair : saft)
        db.exec(QStringLiteral("INSERT INTO saft_accounts (account_code, saft_code) "
                               "SELECT code, ? FROM accounts WHERE code = ?"),
                {QString::fromLatin1(pair[1]), QString::fromLatin1(pair[0])});
    demoSetting(db, QStringLiteral("saft.city"), QStringLiteral("София"));
    demoSetting(db, QStringLiteral("saft.postcode"), QStringLiteral("1000"));
    demoSetting(db, QStringLiteral("saft.region"), QStringLiteral("BG-22"));

    demoSetting(db, QStringLiteral("books.second"), QStringLiteral("1"));
    const QString adjustment = QStringLiteral("INSERT INTO book_adjustments (doc_date, debit_code, credit_code, "
                                              "amount_cents, note, created_by) VALUES ('2026-11-30', ?, ?, ?, ?, ?)");
    // The two entries use the same accounts in opposite directions: 150.00 debited to 241 for a
    // longer useful life, then 40.00 credited back for a shorter one, a net 110.00 debit.
    db.exec(adjustment, {QStringLiteral("241"), QStringLiteral("603"), qint64(15000),
                         QStringLiteral("Транспортни средства: по-дълъг полезен живот по втората база"), access::System});
    db.exec(adjustment, {QStringLiteral("603"), QStringLiteral("241"), qint64(4000),
                         QStringLiteral("Компютърна техника: по-кратък полезен живот по втората база"), access::System});

    // Copies the current position and adds 10000 cents, or 100.00, to the current salary. The
    // employees row itself is not changed by this statement.
    db.exec(QStringLiteral("INSERT INTO employee_agreements (employee_id, change_date, position, salary_cents, note) "
                           "SELECT id, '2026-12-01', position, salary_cents + 10000, ? FROM employees WHERE id IN "
                           "(SELECT id FROM employee_persons WHERE name = ?)"),
            {QStringLiteral("Допълнително споразумение № 7"), secondEmployee});
}

} // namespace

// Keep this order: trade needs the service added with the prices, and the people step maps an
// account that the dimensions step creates. An exception from one step prevents the following ones
// from running. Many of the inserts are plain, so the function is meant for one run per database.
void addExtras(const Database &db)
{
    addDemoPrices(db);
    addDemoTrade(db);
    addDemoDimensions(db);
    addDemoPeople(db);
}

} // namespace tolmo::demo
