// The annual package for the commercial register (PDF) and the annual
// report to the statistical office (XLSX): their lists, their screens and
// the writer of their files.
#include "views/statements/StatementViews.h"

#include "data/Database.h"
#include "services/company/CompanyService.h"
#include "services/statements/ClosingService.h"
#include "services/statements/PriorIncome.h"
#include "services/statements/StatementForms.h"
#include "views/ScreenRegistry.h"
#include "views/TableExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace tolmo::views {

namespace {

// The year of both screens: the argument when it is a plausible year, else
// the year just ended until October, when the current one is offered.
int packageYearOf(const Context &ctx)
{
    bool ok = false;
    const int year = ctx.arg.toInt(&ok, 10);
    if (ok && year >= 2001)
        return year;
    return ctx.period.month() <= 9 ? ctx.period.year() - 1 : ctx.period.year();
}

Row packageSectionRow(const QString &heading)
{
    return plainRow({cell(heading, QStringLiteral("bold"))}, QStringLiteral("section"));
}

QList<Column> packageColumns(const QString &first, const QString &second)
{
    return {Column{first, 0, 3}, Column{second, 0, 3}, Column{QStringLiteral("От програмата"), 150, 1},
            Column{QString(), 100, 1}};
}

Row packageItemRow(const PackageItem &item, const QString &format)
{
    Row row = plainRow({cell(item.title, QStringLiteral("bold")), cell(item.note, QStringLiteral("muted")),
                        item.key.isEmpty() ? cell(QStringLiteral("Не"), QStringLiteral("muted"))
                                           : cell(format, QStringLiteral("ok"))});
    if (!item.key.isEmpty()) {
        row.action = QStringLiteral("Отвори");
        row.key = QStringLiteral("go:") + item.key;
    }
    return row;
}

// What keeps the year's statements from being filed, in the words of the
// statement screens: assets apart from equity and liabilities, accounts that
// no row of the balance sheet or the income statement takes. Empty when
// nothing does.
QStringList packageWarnings(const Database &db, const QString &user, int year)
{
    const StatementForms forms(db, user);
    const StatementForms::SharedReads shared(forms);
    const ReportRange range{QDate(year, 1, 1), QDate(year, 12, 31)};
    const FormStatement balance = forms.balanceSheet(range);
    const FormStatement income = forms.incomeStatement(range);
    QStringList warnings;
    if (const QString difference = balanceDifferenceWarning(balance); !difference.isEmpty())
        warnings << difference;
    QStringList unmapped = balance.unmapped + income.unmapped;
    std::sort(unmapped.begin(), unmapped.end());
    unmapped.erase(std::unique(unmapped.begin(), unmapped.end()), unmapped.end());
    if (!unmapped.isEmpty())
        warnings << unmappedWarning(unmapped);
    return warnings;
}

void packageWarningChips(Table &table, const Database &db, const QString &user, int year)
{
    for (const QString &warning : packageWarnings(db, user, year))
        table.chips << Chip{warning, true};
}

// Removes the files written aside so far.
void dropPackageParts(const QStringList &parts)
{
    for (const QString &part : parts)
        QFile::remove(part);
}

} // namespace

QList<PackageItem> annualPackageItems(const QString &category, const QString &legalForm)
{
    const bool micro = category == QLatin1String("micro");
    const bool small = category == QLatin1String("small");
    QList<PackageItem> items{
        {QStringLiteral("Счетоводен баланс"), QStringLiteral("fs.b"),
         micro ? QStringLiteral("може и съкратен, по раздели и групи (ЗСч, чл. 29, ал. 4); към 31 декември, с "
                                "колона за предходната година")
               : QStringLiteral("към 31 декември, с колона за предходната година")},
        {QStringLiteral("Отчет за приходите и разходите"), QStringLiteral("fs.pl"),
         micro ? QStringLiteral("може и съкратен, по раздели и групи (ЗСч, чл. 29, ал. 4); за годината")
               : QStringLiteral("за годината")}};
    if (!micro && !small)
        items << PackageItem{QStringLiteral("Отчет за паричните потоци"), QStringLiteral("fs.cf"),
                             QStringLiteral("по прекия метод")}
              << PackageItem{QStringLiteral("Отчет за собствения капитал"), QStringLiteral("fs.eq"), QString()};
    if (!micro)
        items << PackageItem{QStringLiteral("Приложение към финансовия отчет"), QStringLiteral("fs.nt"),
                             QStringLiteral("счетоводна политика и пояснения от програмата; допълва се от съставителя")};
    items << QList<PackageItem>{
        {QStringLiteral("Годишен доклад за дейността"), QString(), QStringLiteral("съставя се от ръководството")},
        {QStringLiteral("Одиторски доклад"), QString(), QStringLiteral("когато отчетът подлежи на независим финансов одит")},
        {QStringLiteral("Решение за приемане на отчета и за разпределяне на резултата"), QString(),
         QStringLiteral("протокол на общото събрание или на едноличния собственик")}};
    if (keepsStatutoryReserve(legalForm))
        items << PackageItem{QStringLiteral("Фонд „Резервен“ на %1").arg(legalForm), QString(),
                             QStringLiteral("поне една десета от печалбата, докато фондът достигне една десета от "
                                            "капитала; решава се с разпределянето на резултата (ТЗ, чл. 246)")};
    items << QList<PackageItem>{
        {QStringLiteral("Заявление образец Г2 и декларация по чл. 13, ал. 4 ЗТРРЮЛНЦ"), QString(),
         QStringLiteral("попълват се в портала на Търговския регистър")},
    };
    return items;
}

QString reserveFundNote(const Database &db, const QString &user, int year)
{
    const StatementForms forms(db, user);
    const StatementForms::SharedReads shared(forms);
    const ReportRange range{QDate(year, 1, 1), QDate(year, 12, 31)};
    const FormStatement balance = forms.balanceSheet(range);
    const Money capital = balance.amount(QStringLiteral("05120"));
    const Money fund = balance.amount(QStringLiteral("05410"));
    const Money profit = StatementForms::netResult(forms.incomeStatement(range), false);
    const Money target{roundedDivide(capital.cents, 10)};
    if (profit.cents <= 0)
        return QStringLiteral("за %1 г. няма печалба: не се заделя (ТЗ, чл. 246)").arg(year);
    if (fund >= target)
        return QStringLiteral("фондът (%1 EUR) е достигнал една десета от капитала (%2 EUR): от печалбата за %3 г. не "
                              "се дължи заделяне (ТЗ, чл. 246)")
            .arg(fund.toString(), target.toString())
            .arg(year);
    const Money tenth{roundedDivide(profit.cents, 10)};
    const Money due = std::min(tenth, target - fund);
    return QStringLiteral("от печалбата за %1 г. (%2 EUR) се заделят %3 EUR: една десета от нея, до една десета от "
                          "капитала (%4 EUR), а във фонда има %5 EUR; решава се с разпределянето на резултата (ТЗ, "
                          "чл. 246)")
        .arg(QString::number(year), profit.toString(), due.toString(), target.toString(), fund.toString());
}

QList<PackageItem> statisticsItems()
{
    return {
        {QStringLiteral("Счетоводен баланс"), QStringLiteral("fs.b"), QStringLiteral("кодове на редовете 01000–08500")},
        {QStringLiteral("Отчет за приходите и разходите"), QStringLiteral("fs.pl"), QStringLiteral("кодове 10100–19500")},
        {QStringLiteral("Отчет за собствения капитал"), QStringLiteral("fs.eq"), QStringLiteral("кодове 61610–61740")},
        {QStringLiteral("Отчет за паричните потоци"), QStringLiteral("fs.cf"), QStringLiteral("кодове 61531–61580, пряк метод")},
        {QStringLiteral("Справка за нетекущите (дълготрайните) активи"), QStringLiteral("fs.nca"), QStringLiteral("кодове 6110–6000")},
    };
}

bool yearHasPostedDocuments(const Database &db, int year)
{
    return db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM documents WHERE status = 'posted' AND substr(doc_date, 1, 4) = ?)"),
                     {QString::number(year)})
        .toBool();
}

QStringList writeStatements(const Database &db, const QString &user, int year, const QString &folder,
                            const QString &format, QString *error, const PdfWriter &pdf)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return QStringList();
    };
    if (!yearHasPostedDocuments(db, year))
        return fail(QStringLiteral("За %1 г. няма осчетоводени документи.").arg(year));
    // Statements that do not balance, or leave accounts out, are no annual
    // accounts to file.
    if (const QStringList warnings = packageWarnings(db, user, year); !warnings.isEmpty())
        return fail(QStringLiteral("Отчетите за %1 г. не са записани. %2. Прегледайте „Отчети › Баланс“ и "
                                   "„Отчети › Още › Връзка между сметките и редовете“.")
                        .arg(year)
                        .arg(warnings.join(QStringLiteral(" · "))));
    const bool asPdf = format == QLatin1String("pdf");
    const QString extension = asPdf ? QStringLiteral("pdf") : QStringLiteral("xlsx");
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("Папката „%1“ не може да бъде създадена.").arg(QDir::toNativeSeparators(folder)));
    const CompanyInfo info = CompanyService(db).info();
    const QString company = info.name;

    // Every file is written aside under a hidden name and all of them take
    // their names only once the last one is complete: a failure half-way
    // leaves the folder as it was, never half a package.
    QStringList parts;
    QStringList paths;
    int counter = 0;
    for (const PackageItem &item : asPdf ? annualPackageItems(info.sizeCategory) : statisticsItems()) {
        if (item.key.isEmpty())
            continue;
        const Builder builder = builderFor(item.key);
        if (!builder)
            continue;
        const Context ctx{db, user, QString(), QDate(year, 12, 1), QDate::currentDate(), QString(),
                          QDate(year, 1, 1), QDate(year, 12, 31), false};
        const Table table = builder(ctx);
        // A statement still to come has no figures to file.
        if (table.placeholder)
            continue;
        ++counter;
        const QString path =
            QDir(folder).filePath(QStringLiteral("%1 %2 %3.%4").arg(counter).arg(item.title).arg(year).arg(extension));
        const QString part = QDir(folder).filePath(QStringLiteral(".%1.part").arg(QFileInfo(path).fileName()));
        QFile::remove(part);
        bool written = false;
        if (asPdf) {
            written = pdf && pdf(table, company, part);
        } else {
            const QByteArray bytes = toXlsx(table, company);
            QFile file(part);
            written = !bytes.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate)
                && file.write(bytes) == bytes.size() && file.flush();
            file.close();
        }
        parts << part;
        if (!written) {
            dropPackageParts(parts);
            return fail(QStringLiteral("Файлът „%1“ не може да бъде записан.").arg(QDir::toNativeSeparators(path)));
        }
        paths << path;
    }
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QFile::remove(paths.at(i));
        if (!QFile::rename(parts.at(i), paths.at(i))) {
            dropPackageParts(parts.mid(i));
            return fail(QStringLiteral("Файлът „%1“ не може да бъде записан.").arg(QDir::toNativeSeparators(paths.at(i))));
        }
    }
    return paths;
}

Table annualPackageView(const Context &ctx)
{
    const int year = packageYearOf(ctx);
    const bool hasData = yearHasPostedDocuments(ctx.db, year);
    Table table;
    table.title = QStringLiteral("Пакет за обявяване на ГФО за %1 г.").arg(year);
    table.subtitle = QStringLiteral("в Търговския регистър · отчетите се записват като PDF");
    table.buttons << Button{QStringLiteral("Отчет към НСИ"), QStringLiteral("go:fs.nsi:%1").arg(year), false};
    // The first year in the program compares with a year kept elsewhere,
    // whose income statement only the user can give.
    if (hasData && PriorIncome(ctx.db, ctx.user).year() == year - 1)
        table.buttons << Button{QStringLiteral("Сравнителни данни"), QStringLiteral("form:priorpl:%1").arg(year - 1),
                                false};
    if (hasData) {
        table.buttons << Button{QStringLiteral("Запиши отчетите"), QStringLiteral("ui:declFile:gfo:%1").arg(year), true};
        if (ClosingService(ctx.db, ctx.user).yearClosed(year))
            table.chips << Chip{QStringLiteral("Годината е приключена ✓"), false};
        else
            table.chips << Chip{QStringLiteral("Годината не е приключена"), true};
        packageWarningChips(table, ctx.db, ctx.user, year);
    } else {
        table.chips << Chip{QStringLiteral("Няма данни за годината"), true};
    }
    const CompanyInfo company = CompanyService(ctx.db).info();
    const QString category = companyCategoryTitle(company.sizeCategory);
    table.subtitle += category.isEmpty() ? QStringLiteral(" · категорията по ЗСч не е въведена: пакетът е пълен")
                                         : QStringLiteral(" · ") + category;
    table.columns = packageColumns(QStringLiteral("Документ"), QStringLiteral("Бележка"));
    bool sectionDone = false;
    for (PackageItem item : annualPackageItems(company.sizeCategory, company.legalForm)) {
        if (item.key.isEmpty() && !sectionDone) {
            table.rows << packageSectionRow(QStringLiteral("Прилагат се от фирмата"));
            sectionDone = true;
        }
        if (item.title.startsWith(QStringLiteral("Фонд „Резервен“")) && yearHasPostedDocuments(ctx.db, year))
            item.note = reserveFundNote(ctx.db, ctx.user, year);
        table.rows << packageItemRow(item, QStringLiteral("PDF"));
    }
    return table;
}

Table statisticsView(const Context &ctx)
{
    const int year = packageYearOf(ctx);
    Table table;
    table.title = QStringLiteral("Годишен отчет към НСИ за %1 г.").arg(year);
    table.subtitle = QStringLiteral("числата по кодовете на редовете от образците на НСИ · XLSX");
    table.buttons << Button{QStringLiteral("Пакет за ГФО"), QStringLiteral("go:fs.gfo:%1").arg(year), false};
    if (yearHasPostedDocuments(ctx.db, year)) {
        table.buttons << Button{QStringLiteral("Запиши справките"), QStringLiteral("ui:declFile:nsi:%1").arg(year), true};
        packageWarningChips(table, ctx.db, ctx.user, year);
    } else {
        table.chips << Chip{QStringLiteral("Няма данни за годината"), true};
    }
    table.columns = packageColumns(QStringLiteral("Справка"), QStringLiteral("Редове"));
    for (const PackageItem &item : statisticsItems())
        table.rows << packageItemRow(item, QStringLiteral("XLSX"));
    table.rows << packageSectionRow(QStringLiteral("Попълват се в системата на НСИ"));
    for (const char *text : {"Справки за заетите лица, средствата за работна заплата и другите разходи за труд",
                             "Справки за приходите и разходите по видове дейности и за инвестициите",
                             "Останалите справки от годишния отчет за дейността според вида на предприятието"})
        table.rows << plainRow({cell(QString::fromUtf8(text)), cell(QString()), cell(QStringLiteral("Не"), QStringLiteral("muted"))});
    return table;
}

} // namespace tolmo::views
