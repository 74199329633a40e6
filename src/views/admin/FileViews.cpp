/*
 * Maps the keys of the file area to the functions that build its screens, and builds several of
 * them: company data, periods, exports, settings and accounting policy. fileBuilder finds the
 * function, and the function reads what it needs from the context's database or through services
 * and returns a finished Table. These functions change no data; their buttons and rows carry keys
 * such as "go:", "form:" or "ui:" that name what is to happen next. The helpers section, row and
 * timestampText keep the rows of the screens alike.
 */
#include "views/admin/FileViews.h"

#include "data/Database.h"
#include "data/Money.h"
#include "services/common/FileSize.h"
#include "services/common/Identifiers.h"
#include "services/common/SettingsService.h"
#include "services/company/CompanyAdmin.h"
#include "services/company/CompanyService.h"
#include "services/company/LogoService.h"
#include "services/company/PolicyService.h"
#include "views/admin/CompanyFileViews.h"
#include "views/admin/SecurityViews.h"

#include <QDateTime>
#include <QDir>
#include <QSqlQuery>

#include <algorithm>

namespace tolmo::views {

namespace {

// Pairs a screen's key with the function that builds it. A plain function pointer is enough for
// the constant table below; fileBuilder wraps it in a Builder.
struct FileScreen {
    const char *key;
    Table (*view)(const Context &);
};

// Compared whole and case-sensitively: "Co" or "co.x" is no screen of ours.
const FileScreen fileScreens[] = {
    {"co", companyDataView},   {"per", periodsView},      {"users", usersView},
    {"audit", auditView},      {"exp", exportHubView},    {"set", settingsView},
    {"roles", rolesView},      {"signins", signInLogView}, {"pol", policyView},
    {"lp", legalParamsView},   {"lpk", legalPackageView}, {"role", roleRightsView},
    {"open", companiesView},   {"bak", backupsView},
};

// Year 2026 and month 2 give "02.2026". The text is shown and is also part of the "ui:period:"
// key, so a change of format here changes that key too.
QString fileMonthLabel(int year, int month)
{
    return QStringLiteral("%1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year);
}

// Only the exact text "МСС" selects the international standards; any other value, an empty one
// included, reads as the national ones.
QString basisTitle(const QString &basis)
{
    return basis == QStringLiteral("МСС") ? QStringLiteral("Международни счетоводни стандарти")
                                         : QStringLiteral("Национални счетоводни стандарти");
}

// The full line needs all five fields. If even one is empty, the notice about the VIES declaration
// takes its place and repeats only the name.
QString submitterText(const NapSubmitter &submitter)
{
    const bool complete = !submitter.name.isEmpty() && !submitter.id.isEmpty() && !submitter.city.isEmpty()
                          && !submitter.postCode.isEmpty() && !submitter.address.isEmpty();
    if (complete)
        return QStringLiteral("%1, %2 %3").arg(submitter.name, submitter.postCode, submitter.city);
    return QStringLiteral("%1 · за VIES декларация липсват ЕГН и адрес").arg(submitter.name);
}

// Takes the cells by value so that they can be moved into the row. The button has no cell among
// them: the action is its caption and the key is what it triggers.
Row fileButtonRow(QList<Cell> cells, const QString &action, const QString &key)
{
    Row r = plainRow(std::move(cells));
    r.action = action;
    r.key = key;
    return r;
}

} // namespace

Builder fileBuilder(const QString &sub)
{
    // This table is searched before securityBuilder, so a key present in both would open the
    // screen named here. When neither knows the key, the returned Builder is empty and tests as
    // false.
    for (const FileScreen &screen : fileScreens) {
        if (sub == QLatin1String(screen.key))
            return Builder(screen.view);
    }
    if (Builder b = securityBuilder(sub))
        return b;
    return Builder();
}

// A heading has a single cell, whatever the number of columns in the table.
void section(Table &table, const QString &title)
{
    Row r;
    r.kind = QStringLiteral("section");
    r.cells = {cell(title, QStringLiteral("bold"))};
    table.rows.append(r);
}

// Meant for tables of two columns. The value is shown as given, so a caller that wants a dash or
// "не е въведена" for an empty one chooses that text before the call.
void row(Table &table, const QString &label, const QString &value)
{
    table.rows.append(plainRow({cell(label, QStringLiteral("muted")), cell(value, QStringLiteral("bold"))}));
}

// "2026-02-12T17:30:05" becomes "12.02.2026 17:30". Text that is not an ISO date comes back as
// stored, so an empty one stays empty, which periodClosedText relies on.
QString timestampText(const QString &stored)
{
    const QDateTime when = QDateTime::fromString(stored, Qt::ISODate);
    return when.isValid() ? when.toString(QStringLiteral("dd.MM.yyyy HH:mm")) : stored;
}

Table companyDataView(const Context &ctx)
{
    const CompanyInfo company = CompanyService(ctx.db).info();
    const CompanyLogo logo = LogoService(ctx.db, ctx.user).logo();
    const NapSubmitter submitter = CompanyAdmin(ctx.db, ctx.user).submitter();
    // Empty data means there is no logo. The same flag drives the button's caption and the logo
    // row, so the two cannot disagree.
    const bool hasLogo = !logo.data.isEmpty();

    Table t;
    t.title = QStringLiteral("Данни за фирмата");
    t.subtitle = QStringLiteral("реквизити за документи и декларации");
    t.columns = {fixedColumn(QStringLiteral("Реквизит"), 280), Column{QStringLiteral("Стойност"), 0, 1}};
    t.buttons = {{QStringLiteral("Обекти"), QStringLiteral("go:nom.ob")},
                 {hasLogo ? QStringLiteral("Смени логото") : QStringLiteral("Лого"), QStringLiteral("ui:logo")},
                 {QStringLiteral("Подаващ декларациите"), QStringLiteral("form:napsubmitter:edit")},
                 {QStringLiteral("Промени"), QStringLiteral("form:company:edit"), true}};

    row(t, QStringLiteral("Наименование"), company.name);
    row(t, QStringLiteral("ЕИК"), company.eik);
    row(t, QStringLiteral("ИН по ДДС"),
        company.vatNumber.isEmpty() ? QStringLiteral("не е регистрирана по ЗДДС") : company.vatNumber);
    row(t, QStringLiteral("Седалище и адрес"), company.address);
    row(t, QStringLiteral("Представляващ"), company.representative);
    row(t, QStringLiteral("Правна форма"), company.legalForm.isEmpty() ? QStringLiteral("не е въведена") : company.legalForm);
    // The title is looked up only for a category that is set; an empty one gets its own text.
    row(t, QStringLiteral("Категория (ЗСч, чл. 19)"), company.sizeCategory.isEmpty()
                                                          ? QStringLiteral("не е въведена")
                                                          : companyCategoryTitle(company.sizeCategory));
    row(t, QStringLiteral("Счетоводна база"), basisTitle(company.accountingBasis));
    row(t, QStringLiteral("Подаващ декларациите"), submitterText(submitter));
    // Any type other than image/png is named JPEG.
    row(t, QStringLiteral("Лого за документите"),
        hasLogo ? QStringLiteral("зададено · %1 · %2")
                      .arg(logo.mime == QLatin1String("image/png") ? QStringLiteral("PNG") : QStringLiteral("JPEG"),
                           fileSizeText(logo.data.size()))
                : QStringLiteral("няма"));
    row(t, QStringLiteral("Функционална валута"), company.currency);
    // Only "monthly" has a Bulgarian word here; another value is shown as it is stored.
    row(t, QStringLiteral("Данъчен период по ЗДДС"),
        company.vatPeriod == QLatin1String("monthly") ? QStringLiteral("месечен") : company.vatPeriod);
    // The end date is looked at only when there is a start date. With both, the row reads "от … до
    // …"; without a start it is a dash, whatever the end holds.
    row(t, QStringLiteral("Регистрация по ЗДДС"),
        company.vatRegisteredOn.isValid()
            ? QStringLiteral("от ") + date(company.vatRegisteredOn)
                  + (company.vatRegisteredUntil.isValid() ? QStringLiteral(" до ") + date(company.vatRegisteredUntil)
                                                          : QString())
            : QStringLiteral("—"));
    row(t, QStringLiteral("Банкова сметка"),
        company.iban.isEmpty() ? QStringLiteral("—") : QStringLiteral("IBAN ") + iban::format(company.iban));
    row(t, QStringLiteral("Файл с данните"), QDir::toNativeSeparators(ctx.db.path));
    return t;
}

namespace {

// "Мария Иванова, 12.02.2026 17:30": who closed a month and when.
QString periodClosedText(const QString &by, const QString &at)
{
    // With one part missing, the sum is simply the other part, or nothing when both are empty, so
    // no stray comma is shown.
    if (by.isEmpty() || at.isEmpty())
        return by + at;
    return by + QStringLiteral(", ") + at;
}

} // namespace

// Lists the months under a heading per year, each with its state, its number of documents and at
// most one button. The state comes from the stored status, the month the window works in and
// today's date.
Table periodsView(const Context &ctx)
{
    // The latest closed month, written without a leading zero, as in "2026-1". It is compared as
    // text with "mark" below, so both must keep the same format. When no month is closed it stays
    // empty and matches no row.
    QString lastClosed;
    QSqlQuery last = ctx.db.exec(QStringLiteral(
        "SELECT year, month FROM periods WHERE status = 'closed' ORDER BY year DESC, month DESC LIMIT 1"));
    if (last.next())
        lastClosed = QStringLiteral("%1-%2").arg(last.value(0).toInt()).arg(last.value(1).toInt());

    Table t;
    t.title = QStringLiteral("Отчетни периоди");
    t.subtitle = QStringLiteral("месеците се приключват и отключват поред");
    // Who closed a month and when share one column that wraps, so that the
    // month's button keeps its place in a window 800 pixels wide.
    t.columns = {fixedColumn(QStringLiteral("Период"), 100),
                 fixedColumn(QStringLiteral("Статус"), 120),
                 Column{QStringLiteral("Документи"), 110, 0, true},
                 Column{QStringLiteral("Приключен"), 0, 1},
                 fixedColumn(QString(), 130)};

    // printf pads the month, so 2026 and 2 give "2026-02", the first seven characters of a date
    // stored as "2026-02-12". Years come newest first and their months in ascending order, which
    // keeps the rows of a year together for the headings.
    QSqlQuery q = ctx.db.exec(QStringLiteral(R"(
        SELECT p.year, p.month, p.status, COALESCE(p.closed_by, ''), COALESCE(p.closed_at, ''),
               (SELECT COUNT(*) FROM documents d WHERE substr(d.doc_date, 1, 7) = printf('%04d-%02d', p.year, p.month))
        FROM periods p ORDER BY p.year DESC, p.month)"));
    // Months are compared by their first day, so the day itself plays no part. Without a valid
    // period "current" is invalid: no month equals it and none counts as future.
    const QDate current = ctx.period.isValid() ? QDate(ctx.period.year(), ctx.period.month(), 1) : QDate();
    // While an earlier month waits for its closing, the months up to today's
    // are worked in (their invoices are issued and received): only a month
    // after both is future.
    QDate lastWorked = current;
    // With the window on February and today in April this gives 1 April: March is open and May is
    // future. With the window on June and today in April, June wins and is not future itself.
    if (current.isValid() && ctx.today.isValid())
        lastWorked = std::max(current, QDate(ctx.today.year(), ctx.today.month(), 1));
    int previousYear = 0;
    while (q.next()) {
        const int year = q.value(0).toInt();
        const int month = q.value(1).toInt();
        // The start value 0 differs from any real year, so the first row opens a heading, and
        // after it each change of year does.
        if (year != previousYear) {
            Row heading;
            heading.kind = QStringLiteral("section");
            heading.cells = {cell(QStringLiteral("%1 г.").arg(year)), cell(QStringLiteral("финансова година")),
                             cell(QString()), cell(QString())};
            t.rows.append(heading);
            previousYear = year;
        }
        const QDate first(year, month, 1);
        const bool closed = q.value(2).toString() == QLatin1String("closed");
        // A closed month keeps its closed state even if it lies after lastWorked.
        const bool future = !closed && lastWorked.isValid() && first > lastWorked;
        const qint64 documents = q.value(5).toLongLong();
        Row r = plainRow({cell(fileMonthLabel(year, month), QStringLiteral("mono bold")),
                          closed   ? cell(QStringLiteral("Приключен"), QStringLiteral("ok"))
                          : future ? cell(QStringLiteral("Бъдещ"), QStringLiteral("muted"))
                                   : cell(QStringLiteral("Отворен"), QStringLiteral("warn")),
                          cell(documents == 0 ? QStringLiteral("—") : QString::number(documents), QStringLiteral("right")),
                          cell(periodClosedText(q.value(3).toString(), timestampText(q.value(4).toString())),
                               QStringLiteral("muted wrap"))});
        const QString mark = QStringLiteral("%1-%2").arg(year).arg(month);
        // The month the window works in offers closing while it is open; if it is already closed,
        // neither branch gives it a button, since there is nothing to switch to. A future month
        // gets none either.
        if (first == current && !closed) {
            r.action = QStringLiteral("Приключване");
            // The month is closed from its checklist, which shows what is
            // still missing before the period is locked.
            r.key = QStringLiteral("go:fs.c");
        } else if (first != current && !future) {
            // Any month worked in or closed opens for viewing: its VAT
            // ledgers, return and payroll follow the month the window works in.
            r.action = QStringLiteral("Покажи");
            r.key = QStringLiteral("ui:period:") + fileMonthLabel(year, month);
        }
        // Comes after the branches above because it replaces the view button they may have set.
        // Only the latest closed month can be unlocked, which keeps to the order stated in the
        // subtitle: with January and February closed, January offers viewing and February
        // unlocking.
        if (closed && mark == lastClosed) {
            r.action = QStringLiteral("Отключи");
            r.key = QStringLiteral("reopen:") + mark;
            r.confirmTitle = QStringLiteral("Отключване на период ") + fileMonthLabel(year, month);
            r.confirmText = QStringLiteral("Документите от периода отново ще могат да се променят. Записва се в "
                                           "одитната следа.");
            r.confirmOk = QStringLiteral("Отключи");
            r.confirmUndoes = true;
        }
        t.rows.append(r);
    }
    return t;
}

// A fixed list of links to other screens and actions. The context is not used, and the state text
// is the same constant in each row, not the outcome of a check.
Table exportHubView(const Context &)
{
    // The first three texts fill cells, the last two become the row's button. A new output needs
    // only a new line in the array below.
    struct Output {
        const char *name;
        const char *format;
        const char *to;
        const char *action;
        const char *key;
    };
    static const Output outputs[] = {
        {"Дневници и справка-декларация по ЗДДС", "POKUPKI.TXT · PRODAGBI.TXT · DEKLAR.TXT", "НАП", "Създай",
         "ui:napFiles"},
        {"VIES декларация", "VIES.TXT", "НАП", "Преглед", "go:vat.v"},
        {"Масови плащания към доставчици", "SEPA XML (pain.001)", "Банка", "Създай", "ui:sepa"},
        {"Оборотна ведомост и главна книга", "XLSX · CSV · PDF", "Excel", "Отвори", "go:rep.tb"},
        {"Копие на всички данни на фирмата", "файл .bmk (SQLite, отворен формат)", "Архив", "Запиши", "ui:backup"},
        {"Автоматични архиви и възстановяване", "папка backups, последните 10", "Архив", "Отвори", "go:file.bak"},
        {"Декларации образец № 1 и № 6", "EMPL2021.TXT · NRA62007.TXT", "НАП", "Отвори", "go:hr.d"},
        {"Стандартен одитен файл SAF-T", "XML, месечен файл", "НАП", "Отвори", "go:file.sf"},
        {"Миграция и обмен на данни", "CSV · XLSX · JSON", "Други програми", "Отвори", "go:file.mig"},
        {"Изгледи за BI инструменти", "SQLite · CSV", "Power BI, Excel", "Отвори", "go:file.bi"},
    };
    Table t;
    t.title = QStringLiteral("Експорт и интеграции");
    t.subtitle = QStringLiteral("файлове за НАП, банки и архив");
    t.columns = {Column{QStringLiteral("Експорт"), 0, 1}, fixedColumn(QStringLiteral("Формат"), 300),
                 fixedColumn(QStringLiteral("Към"), 90), fixedColumn(QStringLiteral("Състояние"), 150),
                 fixedColumn(QString(), 120)};
    // The char literals hold Cyrillic in UTF-8, so they are decoded with fromUtf8; QLatin1String,
    // which is enough for the ASCII keys in fileBuilder, would garble them.
    for (const Output &output : outputs) {
        t.rows.append(fileButtonRow({cell(QString::fromUtf8(output.name), QStringLiteral("bold")),
                                     cell(QString::fromUtf8(output.format), QStringLiteral("mono")),
                                     cell(QString::fromUtf8(output.to), QStringLiteral("muted")),
                                     cell(QStringLiteral("Готово"), QStringLiteral("ok"))},
                                    QString::fromUtf8(output.action), QString::fromUtf8(output.key)));
    }
    return t;
}

Table settingsView(const Context &ctx)
{
    Table t;
    t.title = QStringLiteral("Настройки");
    t.subtitle = QStringLiteral("промените се записват в одитната следа");
    t.buttons = {{QStringLiteral("Достъпност"), QStringLiteral("form:access:0")},
                 {QStringLiteral("Изходяща поща"), QStringLiteral("form:mailcfg")},
                 {QStringLiteral("Счетоводна политика"), QStringLiteral("go:file.pol")},
                 {QStringLiteral("Законови параметри"), QStringLiteral("go:file.lp")},
                 {QStringLiteral("Проверка на базата"), QStringLiteral("go:file.chk")}};
    t.columns = {Column{QStringLiteral("Настройка"), 0, 1}, fixedColumn(QStringLiteral("Състояние"), 160),
                 fixedColumn(QString(), 120)};
    // The key carries the state to set, not a request to flip it: a switch that is on gets the
    // caption "Изключи" and a key ending in ":0", one that is off gets ":1". The same key sent
    // twice therefore asks for the same state.
    for (const SettingSwitch &setting : SettingsService(ctx.db, ctx.user).settings()) {
        t.rows.append(fileButtonRow(
            {cell(setting.title, QStringLiteral("bold")),
             setting.on ? cell(QStringLiteral("Включено"), QStringLiteral("ok"))
                        : cell(QStringLiteral("Изключено"), QStringLiteral("muted"))},
            setting.on ? QStringLiteral("Изключи") : QStringLiteral("Включи"),
            QStringLiteral("setting:%1:%2").arg(setting.key, setting.on ? QStringLiteral("0") : QStringLiteral("1"))));
    }
    return t;
}

// Mixes stored choices with rules written here as fixed text: the reporting period and the
// depreciation method read the same for each company. The accounting basis and the currency come
// from the company's data, not from its policy.
Table policyView(const Context &ctx)
{
    const AccountingPolicy policy = PolicyService(ctx.db, ctx.user).policy();
    const CompanyInfo company = CompanyService(ctx.db).info();

    Table t;
    t.title = QStringLiteral("Счетоводна политика");
    t.subtitle = QStringLiteral("изборите на предприятието, които програмата прилага");
    t.buttons = {{QStringLiteral("Настройки"), QStringLiteral("go:file.set")},
                 {QStringLiteral("Промени"), QStringLiteral("form:policy:edit"), true}};
    t.columns = {Column{QStringLiteral("Правило"), 0, 2}, Column{QStringLiteral("Избор"), 0, 3}};

    section(t, QStringLiteral("Обща рамка"));
    row(t, QStringLiteral("Счетоводна база"), basisTitle(company.accountingBasis));
    row(t, QStringLiteral("Функционална валута и валута на представяне"), company.currency);
    row(t, QStringLiteral("Отчетен период"), QStringLiteral("календарна година; приключване по месеци"));
    section(t, QStringLiteral("Дълготрайни активи"));
    // A threshold of zero or below means there is none, and the row says so instead of showing an
    // amount of 0 EUR.
    row(t, QStringLiteral("Праг на същественост"),
        policy.assetThreshold.cents <= 0 ? QStringLiteral("няма: всеки актив се завежда")
                                         : policy.assetThreshold.toString() + QStringLiteral(" EUR"));
    row(t, QStringLiteral("Метод на амортизация"), QStringLiteral("линеен, от месеца след въвеждането в експлоатация"));
    // Each category gives one piece: key "I" with a rate text of "4" makes "I: 4 %", where the
    // last percent sign has no number after it and so stays as it is. Without rates the joined
    // text is empty.
    QStringList rates;
    // QMap keeps its keys in ascending order, which puts "I" to "VII" in
    // their natural order.
    for (auto it = policy.deprRates.cbegin(); it != policy.deprRates.cend(); ++it)
        rates.append(QStringLiteral("%1: %2 %").arg(it.key(), it.value().toString()));
    row(t, QStringLiteral("Счетоводни норми по категории, годишно"), rates.join(QStringLiteral(" · ")));
    section(t, QStringLiteral("Материални запаси"));
    row(t, QStringLiteral("Оценка при изписване"), PolicyService::stockMethodTitle(policy.stockMethod));
    section(t, QStringLiteral("Документи и контрол"));
    // Each of the two flags has a text for both of its states, so the table names the rule in
    // force even when the flag is off.
    row(t, QStringLiteral("Сторниране"),
        policy.stornoReverse ? QStringLiteral("с обратна статия") : QStringLiteral("червено сторно (отрицателни суми)"));
    row(t, QStringLiteral("Въвеждане и одобрение"),
        policy.fourEyes ? QStringLiteral("документ се осчетоводява от друг потребител")
                        : QStringLiteral("въвеждащият може и да осчетоводява"));
    return t;
}

} // namespace tolmo::views
