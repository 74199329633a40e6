#include "views/HelpViews.h"

#include "data/Database.h"
#include "services/company/CompanyService.h"
#include "views/ScreenRegistry.h"

#include <QSysInfo>
#include <QtGlobal>

namespace tolmo::views {

namespace {

// The date this release was built, as the About page names it.
const char *const buildDate = "23.11.2026";
// How the About page names the place updates come from.
const char *const updateServerName = "brinmark.bg";

struct GuideTopic {
    QString module;
    QString section;
    QString topic;
    QString how;
};

QList<GuideTopic> guideTopics()
{
    return {
        {"file", "Начало", "Нова фирма",
         "„Файл › Нов › Фирма“: наименование, ЕИК, финансова година и вашите три имена; ставате главен счетоводител. "
         "Всяка фирма е отделен файл."},
        {"file", "Начало", "Данни от друга програма",
         "Сметкоплан: „Номенклатури › Още › Внос на сметкоплана от файл“; салда: „Номенклатури › Начални салда › Импорт CSV“; "
         "записвания: „Операции › Още › Внос на записвания от файл“."},
        {"file", "Начало", "Потребители и права",
         "„Файл › Потребители и права“: роли, права по модул, пароли, код от приложение."},
        {"file", "Начало", "Архив и възстановяване",
         "„Файл › Сигурност › Архиви“: архив веднага, графикът, папката на архивите и възстановяването от избран архив. "
         "Архив се прави сам по график, когато има промени. Ако фирмата не се отваря, екранът предлага проверените ѝ "
         "архиви за връщане."},
        {"ops", "Операции", "Нов документ", "Ctrl+N. Ctrl+S записва чернова, Ctrl+Enter осчетоводява."},
        {"ops", "Операции", "Грешен документ",
         "Чернова се изтрива; осчетоводен документ се сторнира. Ctrl+Z отменя последното."},
        {"ops", "Операции", "Търсене",
         "Ctrl+K: текст, сума (>1000, 100..500), потребител (@мария), период (11.2026), чернови."},
        {"sales", "Продажби", "Фактура с редове",
         "„Продажби › Фактура“: стоки и услуги с количество и цена. „Кредитно известие“ за цялата фактура е на "
         "лентата; за част от нея и дебитното известие са в „Още“."},
        {"sales", "Продажби", "Вземания",
         "„Вземания“: неплатените фактури; „Напомняния“ е на лентата. В „Още“: „Вземания по клиенти“ и "
         "„Лихви за забава“."},
        {"buy", "Покупки", "Фактура от доставчик", "Сметката идва от правило или от предишните документи с доставчика."},
        {"buy", "Покупки", "Плащане към доставчици",
         "„Задължения › Нареди“ подготвя преводите; „SEPA файл“ ги записва за банката."},
        {"bank", "Банка и каса", "Банково извлечение",
         "„Импорт на извлечение“ чете camt.053, MT940 и CSV и предлага разнасяне по фактури."},
        {"bank", "Банка и каса", "Каса", "Приходни и разходни ордери; следят се наличността и лимитът за плащане в брой."},
        {"vat", "ДДС", "Дневници и декларация",
         "Дневниците и справка-декларацията за месеца; „Файлове за НАП“ записва файловете."},
        {"vat", "ДДС", "Вид на сделката",
         "Документът пази вида на сделката по ЗДДС; той определя колоните в дневниците."},
        {"fa", "Активи", "Амортизации",
         "Планът е в „Амортизационен план“; „Начисли амортизации“ начислява месеца."},
        {"inv", "Склад", "Заприходяване и изписване",
         "Покупката по редове заприходява, продажбата изписва; „Инвентаризация“ сравнява."},
        {"hr", "ТРЗ", "Ведомост",
         "„Изчисли ведомост“, после „Осчетоводи ведомост“. Отсъствията се въвеждат преди това."},
        {"hr", "ТРЗ", "Декларации и плащания",
         "„Декларации“: файловете за обр. 1 и 6, плащанията към бюджета и фишовете."},
        {"rep", "Справки", "Период и запис",
         "Месец, година или друг период; запис в Excel, CSV, PDF и JSON от лентата и „Още“."},
        {"rep", "Справки", "Колони и прозорци",
         "„Още › Колони на таблицата“ скрива колони; „Още › Отвори в нов прозорец“ отделя изгледа."},
        {"fs", "Отчети", "Приключване на месец",
         "„Приключване“ е контролният списък; „Месечни процедури“ начислява наведнъж."},
        {"fs", "Отчети", "Годишно приключване",
         "„Приключи годината“; после „Пакет за обявяване на ГФО“ и „Годишен отчет към НСИ“."},
        {"fs", "Отчети", "Втора книга (НСС и МСС)",
         "„Още › Втора книга (НСС и МСС)“: корекции само за другата база; ведомост, баланс и ОПР по нея."},
        {"nom", "Номенклатури", "Сметки и контрагенти",
         "„Нов“ добавя, двойно щракване променя. Правилата за контиране са в „Правила“."},
        {"file", "Държава", "SAF-T",
         "„Файл › SAF-T“: месечният файл, какво липсва и връзката на сметките с номенклатурата."},
    };
}

Column helpColumn(const QString &title, int width)
{
    Column c;
    c.title = title;
    c.width = width;
    return c;
}

Row row(const QList<Cell> &cells)
{
    Row r;
    r.cells = cells;
    return r;
}

} // namespace

Builder helpBuilder(const QString &sub)
{
    if (sub == QLatin1String("g"))
        return guide;
    if (sub == QLatin1String("k"))
        return shortcutsView;
    if (sub == QLatin1String("n"))
        return legalBasisView;
    if (sub == QLatin1String("a"))
        return aboutView;
    if (sub == QLatin1String("l"))
        return licensesView;
    return Builder();
}

namespace {

// Runs while the backend library loads; see ScreenRegistry.
[[maybe_unused]] const bool helpScreensRegistered = [] {
    ScreenRegistry::instance().addRouter(QStringLiteral("help"), {QStringLiteral("help")}, 100,
                                         [](const ViewKey &key) { return helpBuilder(key.sub); });
    return true;
}();

} // namespace

Table guide(const Context &ctx)
{
    Table table;
    table.title = QStringLiteral("Ръководство");
    table.subtitle = QStringLiteral("как се правят обичайните неща · F1 отваря темите за текущия раздел");
    table.emptyText = QStringLiteral("Няма тема с този текст.");
    table.buttons = {{QStringLiteral("Пълно ръководство"), QStringLiteral("ui:manual"), false},
                     {QStringLiteral("Клавиши"), QStringLiteral("go:help.k"), false},
                     {QStringLiteral("Нормативна база"), QStringLiteral("go:help.n"), false}};
    table.columns = {helpColumn(QStringLiteral("Раздел"), 140), helpColumn(QStringLiteral("Тема"), 250),
                     helpColumn(QStringLiteral("Как"), 0)};

    const QString needle = ctx.filter.simplified().toLower();
    const auto shown = [&needle](const GuideTopic &t) {
        return needle.isEmpty() || t.topic.toLower().contains(needle) || t.how.toLower().contains(needle)
               || t.section.toLower().contains(needle);
    };
    const QList<GuideTopic> topics = guideTopics();
    // The current tab's topics first, then the others, each in list order.
    for (const bool ownTab : {true, false}) {
        for (const GuideTopic &t : topics) {
            if ((t.module == ctx.arg) == ownTab && shown(t))
                table.rows.append(row({cell(t.section, QStringLiteral("muted")), cell(t.topic, QStringLiteral("bold")),
                                       cell(t.how, QStringLiteral("wrap"))}));
        }
    }
    return table;
}

Table pairTable(const QString &title, const QString &subtitle, const QString &firstTitle, int firstWidth,
                const QString &secondTitle, const QList<QPair<QString, QString>> &pairs, bool mono, bool muted)
{
    Table table;
    table.title = title;
    table.subtitle = subtitle;
    table.columns = {helpColumn(firstTitle, firstWidth), helpColumn(secondTitle, 0)};
    // Both columns wrap where the window is too narrow for a whole line:
    // a help row is read whole.
    const QString firstStyle = mono ? QStringLiteral("mono bold wrap") : muted ? QStringLiteral("muted wrap") : QStringLiteral("bold wrap");
    const QString secondStyle = mono ? QStringLiteral("wrap") : muted ? QStringLiteral("bold wrap") : QStringLiteral("muted wrap");
    for (const auto &pair : pairs)
        table.rows.append(row({cell(pair.first, firstStyle), cell(pair.second, secondStyle)}));
    return table;
}

QString nativeShortcut(const QString &portable)
{
#ifdef Q_OS_MACOS
    // The order of the symbols in the menus of macOS: ⌃ ⌥ ⇧ ⌘, then the key.
    static const QList<QPair<QString, QString>> modifiers = {
        {QStringLiteral("Meta"), QStringLiteral("⌃")},
        {QStringLiteral("Alt"), QStringLiteral("⌥")},
        {QStringLiteral("Shift"), QStringLiteral("⇧")},
        {QStringLiteral("Ctrl"), QStringLiteral("⌘")},
    };
    QStringList parts = portable.split(QLatin1Char('+'));
    const QString key = parts.takeLast();
    QString text;
    for (const auto &modifier : modifiers) {
        if (parts.contains(modifier.first))
            text += modifier.second;
    }
    return text + (key == QLatin1String("Enter") ? QStringLiteral("⌤") : key);
#else
    return portable;
#endif
}

Table shortcutsView(const Context &)
{
    const auto native = [](const char *key) { return nativeShortcut(QString::fromUtf8(key)); };
    return pairTable(QStringLiteral("Клавишни комбинации"), QString(), QStringLiteral("Клавиш"), 180,
                     QStringLiteral("Действие"),
                     {
                         {native("Ctrl+K"), QStringLiteral("Търсене в документи, сметки и контрагенти; в „Помощ“: в ръководството")},
                         {QStringLiteral("В търсенето"),
                          QStringLiteral("Сума: 412,50 · >1000 · 100..500 · потребител: @мария · период: 10.2026, "
                                         "01.10.2026-15.11.2026, 2026г · чернови от всички дати: чернови")},
                         {native("Ctrl+N"), QStringLiteral("Нов документ")},
                         {native("Ctrl+Enter"), QStringLiteral("В „Нов документ“: осчетоводяване")},
                         {native("Ctrl+S"), QStringLiteral("В „Нов документ“: запис като чернова")},
                         {QStringLiteral("Tab / Shift+Tab"), QStringLiteral("Следващо и предишно поле")},
                         {QStringLiteral("Буква или цифра в падащ списък"),
                          QStringLiteral("Отваря списъка и търси; ↓ ↑ избират, Enter потвърждава, Esc затваря")},
                         {QStringLiteral("Enter в бележката на последния ред"),
                          QStringLiteral("Нов ред в таблицата със статии")},
                         {native("Ctrl+D"), QStringLiteral("Изтрива текущия ред в таблицата със статии")},
                         {QStringLiteral("Двойно щракване"),
                          QStringLiteral("Чернова: промяна · осчетоводен документ: преглед")},
                         {native("Ctrl+Z"),
                          QStringLiteral("Отменя последното действие: изтрива черновата или сторнира документа")},
                         {QStringLiteral("F1"), QStringLiteral("Ръководство: темите за раздела, в който сте")},
                         {QStringLiteral("Esc"), QStringLiteral("Затваряне на прозорец или връщане от „Файл“; във "
                                                                 "форма с въведени данни първо пита")},
                     },
                     true, false);
}

Table legalBasisView(const Context &)
{
    return pairTable(
        QStringLiteral("Нормативна база"), QStringLiteral("какво покрива тази версия"), QStringLiteral("Акт"), 280,
        QStringLiteral("Какво покрива програмата"),
        {
            {QStringLiteral("Закон за счетоводството"),
             QStringLiteral("Хронологично и двустранно записване, регистри, заключване на периоди, одитна следа")},
            {QStringLiteral("Национални счетоводни стандарти"),
             QStringLiteral("Баланс, отчет за приходите и разходите, паричните потоци и собствения капитал по "
                            "образците на годишния отчет за дейността към НСИ за 2025 г.; текстът на СС 1 не е "
                            "сверен")},
            {QStringLiteral("ЗДДС и ППЗДДС"),
             QStringLiteral("Дневници, справка-декларация и VIES с файлове по приложения № 12 и 15 на ППЗДДС, "
                            "протоколи по чл. 117, частичен данъчен кредит, касова отчетност, внос; Интрастат и OSS "
                            "като справки")},
            {QStringLiteral("ЗКПО"),
             QStringLiteral("Данъчен амортизационен план (чл. 55), преобразуване на резултата и корпоративен данък, "
                            "авансови вноски, данък върху разходите и данък при източника; декларациите се попълват "
                            "на ръка")},
            {QStringLiteral("ЗДДФЛ, КСО, ЗЗО и ЗБДОО за 2026 г."),
             QStringLiteral("Данък върху трудовите доходи, осигурителни вноски по фондове и максимален "
                            "осигурителен доход по дати; годишно изравняване по чл. 49 и справка по чл. 73, ал. 6 "
                            "ЗДДФЛ")},
            {QStringLiteral("Наредба № Н-13 от 2019 г."),
             QStringLiteral("Декларации образец № 1 и образец № 6 с файлове по структурите на НАП: редовни данни и "
                            "коригиращи (обр. 6 с код за корекция, обр. 1 със записи за корекция и заличаване)")},
            {QStringLiteral("Кодекс на труда"),
             QStringLiteral("Отпуски, извънреден труд, обезщетения при напускане; електронни трудови записи към "
                            "регистъра на заетостта (чл. 62, ал. 3), с кодове на основанията, въведени от "
                            "потребителя")},
            {QStringLiteral("ДОПК, чл. 71з (SAF-T)"),
             QStringLiteral("Месечен стандартен одитен файл по схемата на НАП, версия 1.0.3; годишният файл за "
                            "активите и файлът при поискване за запасите не се създават")},
            {QStringLiteral("Закон за въвеждане на еврото"),
             QStringLiteral("Функционална валута евро и превалутиране по курс 1,95583 със закръгляване до цент")},
        },
        false, false);
}

Table aboutView(const Context &ctx)
{
    // A failing read passes through: the table model logs it and shows an
    // empty table rather than half a page.
    const CompanyInfo company = CompanyService(ctx.db).info();
    const QString legalFrom = ctx.db.scalar(QStringLiteral("SELECT MAX(valid_from) FROM legal_params")).toString();
    const QString sqliteVersion = ctx.db.scalar(QStringLiteral("SELECT sqlite_version()")).toString();
    const int schema = ctx.db.schemaVersion();
    const QString qtVersion = QString::fromLatin1(qVersion());

    Table table = pairTable(
        QStringLiteral("За програмата"), QString(), QStringLiteral("Параметър"), 280, QStringLiteral("Стойност"),
        {
            {QStringLiteral("Продукт"), QStringLiteral("Brinmark %1").arg(QStringLiteral("1.0.1"))},
            {QStringLiteral("Сборка"), QStringLiteral("%1 · %2 · %3")
                                           .arg(QString::fromLatin1(buildDate), QSysInfo::prettyProductName(),
                                                QSysInfo::currentCpuArchitecture())},
            {QStringLiteral("Обновления"),
             QStringLiteral("от %1 · проверка при всяко пускане").arg(QString::fromLatin1(updateServerName))},
            {QStringLiteral("Фирма"), company.name},
            {QStringLiteral("Функционална валута"),
             company.currency.isEmpty() ? QStringLiteral("EUR") : company.currency},
            {QStringLiteral("Фиксиран курс"), QStringLiteral("1 EUR = 1,95583 BGN")},
            {QStringLiteral("Законови параметри"), QStringLiteral("валидни от %1").arg(date(fromIsoDate(legalFrom)))},
            {QStringLiteral("База данни"),
             QStringLiteral("локална, SQLite %1 · схема %2").arg(sqliteVersion, QString::number(schema))},
            {QStringLiteral("Qt"),
             QStringLiteral("версия %1, използва се при условията на GNU LGPL версия 3").arg(qtVersion)},
            {QStringLiteral("Други библиотеки"),
             QStringLiteral("libsodium (ISC); шрифтове Golos Text, JetBrains Mono, Material Symbols (SIL OFL 1.1)")},
        },
        false, true);
    table.buttons = {{QStringLiteral("Провери за нова версия"), QStringLiteral("ui:checkUpdate"), false},
                     {QStringLiteral("Лицензи"), QStringLiteral("go:help.l"), false}};
    return table;
}

Table licensesView(const Context &)
{
    Table table;
    table.title = QStringLiteral("Лицензи");
    table.subtitle = QStringLiteral("компоненти с отворен код в Brinmark");
    table.columns = {helpColumn(QStringLiteral("Компонент"), 260), helpColumn(QStringLiteral("Лиценз"), 240),
                     helpColumn(QStringLiteral("Употреба"), 0), helpColumn(QString(), 120)};
    table.buttons = {{QStringLiteral("Обобщение"), QStringLiteral("license:THIRD-PARTY.md"), false}};

    struct Component {
        QString name;
        QString licence;
        QString use;
        QString file;
    };
    const QList<Component> components = {
        {QStringLiteral("Qt %1").arg(QString::fromLatin1(qVersion())), QStringLiteral("GNU LGPL версия 3"),
         QStringLiteral("споделени библиотеки до програмата, могат да се заменят"), QStringLiteral("LGPL-3.0.txt")},
        {QStringLiteral("GNU GPL версия 3"), QStringLiteral("текстът, който LGPL допълва"),
         QStringLiteral("приложение към лиценза на Qt"), QStringLiteral("GPL-3.0.txt")},
        {QStringLiteral("SQLite"), QStringLiteral("обществено достояние"), QStringLiteral("база данни"), QString()},
        {QStringLiteral("libsodium"), QStringLiteral("ISC License"),
         QStringLiteral("проверка на подписа на обновленията"), QStringLiteral("libsodium.txt")},
        {QStringLiteral("Golos Text"), QStringLiteral("SIL Open Font License 1.1"), QStringLiteral("шрифт на интерфейса"),
         QStringLiteral("OFL-1.1.txt")},
        {QStringLiteral("JetBrains Mono"), QStringLiteral("SIL Open Font License 1.1"),
         QStringLiteral("шрифт за числа и кодове"), QStringLiteral("JetBrainsMono.txt")},
        {QStringLiteral("Material Symbols Outlined"), QStringLiteral("SIL Open Font License 1.1"),
         QStringLiteral("икони"), QStringLiteral("MaterialSymbols.txt")},
    };
    for (const Component &c : components) {
        Row r = row({cell(c.name, QStringLiteral("bold")), cell(c.licence), cell(c.use, QStringLiteral("muted"))});
        if (c.file.isEmpty()) {
            // No text to open: the empty fourth cell leaves the button slot empty.
            r.cells.append(cell(QString()));
        } else {
            r.action = QStringLiteral("Текст");
            r.key = QStringLiteral("license:") + c.file;
        }
        table.rows.append(r);
    }
    return table;
}

} // namespace tolmo::views
