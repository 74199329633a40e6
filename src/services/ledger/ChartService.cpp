#include "services/ledger/ChartService.h"
#include "services/common/ImportText.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "data/KeptStatements.h"
#include "services/common/Access.h"
#include "services/common/CountText.h"
#include "services/ledger/AnalyticsService.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSqlQuery>

#include <algorithm>
#include <optional>

namespace tolmo {

namespace {

const QString manageRight = QStringLiteral("nom.manage");
const QString groupKind = QStringLiteral("group");

struct KindTitle {
    const char16_t *key;
    const char16_t *title;
};

constexpr KindTitle kindTable[] = {
    {u"active", u"Активна"},   {u"passive", u"Пасивна"},      {u"active_passive", u"Активно-пасивна"},
    {u"expense", u"Разходна"}, {u"income", u"Приходна"},      {u"off_balance", u"Задбалансова"},
    {u"group", u"Групова"},
};

QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}

bool isGroupAccount(const Database &db, const QString &code)
{
    return keptScalar(db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = ? AND kind = 'group')"), {code})
        .toBool();
}

struct StoredAccount {
    QString name;
    QString kind;
    QString parent;
    QString analytics;
    bool active = true;
};

std::optional<StoredAccount> storedAccount(const Database &db, const QString &code)
{
    // Kept: an import of a chart asks it of every line.
    QSqlQuery &q = keptStatement(db, QStringLiteral("SELECT name, kind, COALESCE(parent_code, ''), "
                                                    "COALESCE(analytics, ''), active FROM accounts WHERE code = ?"))
                       .run({code});
    if (!q.next())
        return std::nullopt;
    StoredAccount stored{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                         q.value(4).toInt() != 0};
    q.finish();
    return stored;
}

} // namespace

bool accountExists(const Database &db, const QString &code, bool postableOnly)
{
    if (postableOnly)
        return db
            .scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = ? AND kind <> 'group' "
                                   "AND active = 1)"),
                    {code})
            .toBool();
    return keptScalar(db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE code = ?)"), {code}).toBool();
}

QStringList postingBindings(const Database &db, const QString &code)
{
    static const QHash<QString, QString> fixed{
        {QStringLiteral("411"), QStringLiteral("вземанията от клиенти по фактурите")},
        {QStringLiteral("401"), QStringLiteral("задълженията към доставчици по фактурите")},
        {QStringLiteral("4531"), QStringLiteral("ДДС по покупките")},
        {QStringLiteral("4532"), QStringLiteral("ДДС по продажбите")},
        {QStringLiteral("123"), QStringLiteral("резултата при приключването на годината")},
    };
    static const QHash<QString, QString> settingTitles{
        {QStringLiteral("fx.gain_account"), QStringLiteral("положителните курсови разлики")},
        {QStringLiteral("fx.loss_account"), QStringLiteral("отрицателните курсови разлики")},
        {QStringLiteral("vat.deferred_output"), QStringLiteral("отложения ДДС по продажбите при касова отчетност")},
        {QStringLiteral("vat.deferred_input"), QStringLiteral("отложения данъчен кредит при касова отчетност")},
        {QStringLiteral("vat.oss_account"), QStringLiteral("ДДС по режим на обслужване на едно гише")},
        {QStringLiteral("production.wip_account"), QStringLiteral("незавършеното производство")},
    };
    QStringList found;
    if (fixed.contains(code))
        found << fixed.value(code);
    QSqlQuery money = db.exec(QStringLiteral("SELECT kind, name FROM cash_accounts WHERE account_code = ? ORDER BY id"), {code});
    while (money.next()) {
        const QString kind = money.value(0).toString();
        const QString what = kind == QLatin1String("cash") ? QStringLiteral("касата")
            : kind == QLatin1String("pos")                 ? QStringLiteral("картовите плащания")
                                                            : QStringLiteral("банковата сметка");
        found << QStringLiteral("%1 „%2“").arg(what, money.value(1).toString());
    }
    QSqlQuery items = db.exec(QStringLiteral("SELECT code, name, COUNT(*) OVER () FROM stock_items WHERE account_code = ? "
                                             "ORDER BY code LIMIT 1"),
                              {code});
    if (items.next()) {
        const qint64 others = items.value(2).toLongLong() - 1;
        found << QStringLiteral("стоката „%1 %2“%3")
                     .arg(items.value(0).toString(), items.value(1).toString(),
                          others > 0 ? QStringLiteral(" и още %1").arg(countText(others, QStringLiteral("стока"), QStringLiteral("стоки")))
                                     : QString());
    }
    QSqlQuery settings = db.exec(QStringLiteral("SELECT key FROM settings WHERE value = ? ORDER BY key"), {code});
    while (settings.next()) {
        const QString title = settingTitles.value(settings.value(0).toString());
        if (!title.isEmpty())
            found << QStringLiteral("%1 (по настройките на фирмата)").arg(title);
    }
    return found;
}

QString postingAccountGroupRefusal(const Database &db, const QString &code)
{
    const QStringList bindings = postingBindings(db, code);
    if (bindings.isEmpty())
        return {};
    return QStringLiteral("Сметка %1 не може да стане групова: на нея програмата осчетоводява %2.")
        .arg(code, bindings.join(QStringLiteral(", ")));
}

QString unpostableAccountText(const Database &db, const QString &code)
{
    if (!isGroupAccount(db, code))
        return QStringLiteral("Няма активна сметка %1.").arg(code);
    const QStringList bindings = postingBindings(db, code);
    if (bindings.isEmpty())
        return QStringLiteral("Сметка %1 е групова и по нея не се осчетоводява: изберете нейна подсметка.").arg(code);
    const QString why = QStringLiteral("Сметка %1 е групова, а по групова сметка не се осчетоводява; програмата "
                                       "осчетоводява на нея %2.")
                            .arg(code, bindings.join(QStringLiteral(", ")));
    // A group with sub-accounts stays a group, so the way back the chart
    // offers for a childless one would only be refused.
    QStringList children;
    QSqlQuery q = db.exec(QStringLiteral("SELECT code FROM accounts WHERE parent_code = ? ORDER BY code"), {code});
    while (q.next())
        children << q.value(0).toString();
    if (!children.isEmpty())
        return why + QStringLiteral(" Тя има подсметки (%1), затова видът ѝ не може да се върне от сметкоплана.")
                         .arg(children.join(QStringLiteral(", ")));
    return why + QStringLiteral(" Върнете ѝ вид, различен от „Групова“, в „Номенклатури › Сметкоплан“.");
}

ChartService::ChartService(const Database &database, QString userName) : db(database), user(std::move(userName)) {}

QStringList ChartService::kinds()
{
    QStringList list;
    for (const KindTitle &k : kindTable)
        list << QString::fromUtf16(k.key);
    return list;
}

QString ChartService::kindName(const QString &key)
{
    for (const KindTitle &k : kindTable) {
        if (key == QString::fromUtf16(k.key))
            return QString::fromUtf16(k.title);
    }
    return key;
}

QStringList ChartService::analyticsOptions()
{
    return {QString(),
            QStringLiteral("по контрагенти"),
            QStringLiteral("по служители"),
            QStringLiteral("по инвентарен номер"),
            QStringLiteral("по стоки, количествено"),
            QStringLiteral("по банкови сметки")};
}

bool ChartService::hasMovements(const QString &code) const
{
    return db
        .scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM entries WHERE debit_code = ?) "
                               "OR EXISTS (SELECT 1 FROM entries WHERE credit_code = ?) "
                               "OR EXISTS (SELECT 1 FROM opening_balances WHERE account_code = ?)"),
                {code, code, code})
        .toBool();
}

IdResult ChartService::save(const AccountInput &input, bool isNew) const
{
    try {
        const QString refusal = access::denied(db, user, manageRight);
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);

        static const QRegularExpression codePattern(QStringLiteral("^[1-9][0-9]{0,11}$"));
        const QString code = input.code.trimmed();
        if (!codePattern.match(code).hasMatch())
            return IdResult::failure(QStringLiteral("Номерът на сметката е от 1 до 12 цифри и не започва с 0."));
        const QString name = input.name.trimmed();
        if (name.isEmpty())
            return IdResult::failure(QStringLiteral("Въведете наименование на сметката."));
        if (!kinds().contains(input.kind))
            return IdResult::failure(QStringLiteral("Изберете вид на сметката."));

        const bool exists = accountExists(db, code);
        if (isNew && exists)
            return IdResult::failure(QStringLiteral("Сметка %1 вече съществува.").arg(code));
        if (!isNew && !exists)
            return IdResult::failure(QStringLiteral("Няма сметка %1.").arg(code));

        QString parent = input.parent.trimmed();
        if (parent.isEmpty() && code.size() > 1) {
            // The nearest group above the account: 6011 goes under 60 when
            // 60 is a group, else under the section 6.
            QVariantList prefixes;
            for (qsizetype length = code.size() - 1; length >= 2; --length)
                prefixes << code.left(length);
            if (!prefixes.isEmpty()) {
                const QString marks = QStringLiteral("?, ").repeated(prefixes.size() - 1) + QStringLiteral("?");
                parent = keptScalar(db, QStringLiteral("SELECT code FROM accounts WHERE kind = 'group' AND code IN (%1) "
                                                  "ORDER BY length(code) DESC LIMIT 1")
                                       .arg(marks),
                                   prefixes)
                             .toString();
            }
            if (parent.isEmpty())
                parent = code.left(1);
        }
        if (!parent.isEmpty()) {
            if (!code.startsWith(parent) || code == parent)
                return IdResult::failure(QStringLiteral("Сметка %1 не може да е подсметка на %2.").arg(code, parent));
            if (!isGroupAccount(db, parent))
                return IdResult::failure(
                    QStringLiteral("Сметка %1 трябва да е групова, за да има подсметки.").arg(parent));
        }
        if (code.size() == 1 && input.kind != groupKind)
            return IdResult::failure(QStringLiteral("Едноцифрените сметки са раздели (групови)."));

        // The program posts to some accounts by itself: as a group, every
        // such posting is refused, and once the group has a sub-account it
        // can never take postings again.
        if (input.kind == groupKind && (isNew || !isGroupAccount(db, code))) {
            const QString bound = postingAccountGroupRefusal(db, code);
            if (!bound.isEmpty())
                return IdResult::failure(bound);
        }
        if (!isNew) {
            if (input.kind == groupKind && hasMovements(code))
                return IdResult::failure(
                    QStringLiteral("Сметка %1 има движения и не може да стане групова.").arg(code));
            if (input.kind != groupKind
                && db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM accounts WHERE parent_code = ?)"), {code})
                       .toBool())
                return IdResult::failure(
                    QStringLiteral("Сметка %1 има подсметки и трябва да остане групова.").arg(code));
        }

        const QString analytics = input.analytics.trimmed();
        // The writes are kept prepared: preparing one compiles the audit
        // triggers of the chart, which costs more than the write itself, and
        // an import writes thousands.
        Transaction tx(db);
        if (isNew) {
            keptExec(db, QStringLiteral("INSERT INTO accounts (code, parent_code, name, kind, analytics, active) "
                                   "VALUES (?, ?, ?, ?, ?, ?)"),
                    {code, textOrNull(parent), name, input.kind, textOrNull(analytics), input.active ? 1 : 0});
            if (input.kind != groupKind)
                AnalyticsService::seedFromDescription(db, code, analytics);
        } else {
            // The parent stays: moving an account in the tree would move its
            // history between groups of the reports.
            keptExec(db, QStringLiteral("UPDATE accounts SET name = ?, kind = ?, analytics = ?, active = ? WHERE code = ?"),
                    {name, input.kind, textOrNull(analytics), input.active ? 1 : 0, code});
        }
        writeAudit(db, user,
                   QStringLiteral("%1 сметка %2 %3%4")
                       .arg(isNew ? QStringLiteral("Добавена") : QStringLiteral("Променена"), code, name,
                            input.active ? QString() : QStringLiteral(" (неактивна)")),
                   QStringLiteral("account"));
        tx.commit();
        return IdResult::success();
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

ChartImportResult ChartService::importCsv(const QString &text) const
{
    ChartImportResult result;
    try {
        const QString refusal = access::denied(db, user, manageRight);
        if (!refusal.isEmpty()) {
            result.errors << refusal;
            return result;
        }

        QHash<QString, QString> kindLookup;
        for (const KindTitle &k : kindTable) {
            kindLookup.insert(QString::fromUtf16(k.key), QString::fromUtf16(k.key));
            kindLookup.insert(QString::fromUtf16(k.title).toLower(), QString::fromUtf16(k.key));
        }
        const QStringList options = analyticsOptions();

        struct Row {
            int line;
            AccountInput input;
        };
        QList<Row> rows;
        // Quoted as spreadsheets quote: a name with ";" is one field.
        for (const importtext::DelimitedRecord &record : importtext::delimitedRecords(text)) {
            const int lineNo = record.line;
            QStringList fields = record.fields;
            // Headers may stand anywhere: a workbook often repeats them.
            if (!importtext::startsWithDigit(fields.at(0)))
                continue;
            while (fields.size() < 4)
                fields << QString();

            const QString kindField = fields.at(2);
            QString kind;
            if (!kindField.isEmpty()) {
                kind = kindLookup.value(kindField.toLower());
                if (kind.isEmpty()) {
                    result.errors << QStringLiteral("Ред %1: непознат вид „%2“.").arg(QString::number(lineNo), kindField);
                    continue;
                }
            }
            QString analytics = fields.at(3);
            if (analytics == QString(QChar(0x2014)))
                analytics.clear();
            if (!analytics.isEmpty() && !options.contains(analytics)) {
                result.errors << QStringLiteral("Ред %1: непозната аналитичност „%2“.").arg(QString::number(lineNo), analytics);
                continue;
            }
            AccountInput input;
            input.code = fields.at(0).trimmed();
            input.name = fields.at(1);
            input.kind = kind;
            input.analytics = analytics;
            input.active = true;
            rows.append(Row{lineNo, input});
        }
        if (rows.isEmpty() && result.errors.isEmpty())
            result.errors << QStringLiteral(
                "Във файла няма сметки. Очакват се колони: сметка; наименование; вид; аналитичност.");

        // By code as text: a group sorts before every account it prefixes,
        // so an account of the file can hang under a group of the same file.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Row &a, const Row &b) { return a.input.code < b.input.code; });

        Transaction tx(db);
        for (Row &row : rows) {
            AccountInput &input = row.input;
            const std::optional<StoredAccount> stored = storedAccount(db, input.code);
            if (stored) {
                if (input.name.isEmpty())
                    input.name = stored->name;
                if (input.kind.isEmpty())
                    input.kind = stored->kind;
                if (input.analytics.isEmpty())
                    input.analytics = stored->analytics;
                input.parent = stored->parent;
                input.active = stored->active;
                if (stored->name == input.name && stored->kind == input.kind && stored->analytics == input.analytics)
                    continue;
            } else if (input.kind.isEmpty() && input.code.size() == 1) {
                input.kind = groupKind;
            }
            const IdResult saved = save(input, !stored.has_value());
            if (!saved.ok()) {
                result.errors << QStringLiteral("Ред %1 (сметка %2): %3").arg(QString::number(row.line), input.code, saved.error);
                continue;
            }
            if (stored)
                ++result.updated;
            else
                ++result.added;
        }
        if (!result.errors.isEmpty()) {
            result.added = 0;
            result.updated = 0;
            return result; // the transaction rolls back
        }
        tx.commit();
    } catch (const DbError &e) {
        result.errors << e.message;
        result.added = 0;
        result.updated = 0;
    }
    return result;
}

} // namespace tolmo
