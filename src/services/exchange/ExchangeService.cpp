#include "services/exchange/ExchangeService.h"

#include "data/Database.h"
#include "data/KeptStatements.h"
#include "data/Money.h"
#include "services/masterdata/PartnerService.h"
#include "services/stock/StockService.h"

#include <QDir>
#include <QSaveFile>

namespace tolmo {

namespace {

const QString exchangeNoRows = QStringLiteral("Файлът няма редове с данни под заглавния ред.");

QString exchangeField(const QStringList &row, int column)
{
    return column < row.size() ? row.at(column) : QString();
}

// An empty or missing cell gives the default; a cell that is no number none.
std::optional<Decimal> exchangeDecimal(const QStringList &row, int column, const Decimal &fallback)
{
    const QString text = exchangeField(row, column);
    if (text.isEmpty())
        return fallback;
    return Decimal::parse(text);
}

} // namespace

QList<QStringList> exchangeReadCsv(const QString &source)
{
    QString text = source;
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;     // inside quotes now
    bool wasQuoted = false;  // the field began with a quote
    auto endField = [&] {
        row.append(field.trimmed());
        field.clear();
        wasQuoted = false;
    };
    auto endRow = [&] {
        endField();
        if (!(row.size() == 1 && row.first().isEmpty()))
            rows.append(row);
        row.clear();
    };
    const int size = int(text.size());
    for (int i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < size && text.at(i + 1) == QLatin1Char('"')) {
                    field.append(c);
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field.append(c);
            }
            continue;
        }
        if (c == QLatin1Char('"') && !wasQuoted && field.trimmed().isEmpty()) {
            field.clear();
            quoted = true;
            wasQuoted = true;
        } else if (c == QLatin1Char(';')) {
            endField();
        } else if (c == QLatin1Char('\n')) {
            endRow();
        } else if (c == QLatin1Char('\r')) {
            if (i + 1 < size && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            endRow();
        } else {
            field.append(c);
        }
    }
    if (!field.isEmpty() || !row.isEmpty() || wasQuoted)
        endRow();
    return rows;
}

qint64 exchangeFindPartner(const Database &db, const QString &eik, const QString &vatNumber, const QString &name)
{
    auto lowest = [&db](const char *column, const QString &value) {
        return keptScalar(db, QStringLiteral("SELECT MIN(id) FROM partners WHERE %1 = ?").arg(QLatin1String(column)), {value})
            .toLongLong();
    };
    if (!eik.isEmpty())
        if (const qint64 id = lowest("eik", eik))
            return id;
    if (!vatNumber.isEmpty())
        if (const qint64 id = lowest("vat_number", vatNumber))
            return id;
    if (!name.isEmpty() && eik.isEmpty() && vatNumber.isEmpty())
        return lowest("name", name);
    return 0;
}

ExchangeService::ExchangeService(const Database &database, QString userName)
    : db(database), user(std::move(userName))
{
}

ExchangeImportResult ExchangeService::importPartners(const QString &csv) const
{
    ExchangeImportResult result;
    const QList<QStringList> rows = exchangeReadCsv(csv);
    if (rows.size() < 2) {
        result.error = exchangeNoRows;
        return result;
    }
    try {
        Transaction tx(db);
        const PartnerService partners(db, user);
        int added = 0;
        for (int i = 1; i < rows.size(); ++i) {
            const QStringList &row = rows.at(i);
            const int number = i + 1;
            PartnerInput p;
            p.name = exchangeField(row, 0).simplified();
            if (p.name.isEmpty()) {
                result.error = QStringLiteral("Ред %1: липсва име на контрагента.").arg(number);
                return result;
            }
            p.role = exchangeField(row, 1);
            if (p.role.isEmpty())
                p.role = QStringLiteral("Клиент");
            p.eik = exchangeField(row, 2);
            p.vatNumber = exchangeField(row, 3);
            if (exchangeFindPartner(db, p.eik, p.vatNumber, p.name) > 0)
                continue;
            p.city = exchangeField(row, 4);
            p.country = exchangeField(row, 5).toUpper();
            if (p.country.isEmpty())
                p.country = QStringLiteral("BG");
            p.address = exchangeField(row, 6);
            p.email = exchangeField(row, 7);
            p.iban = exchangeField(row, 8);
            const IdResult saved = partners.save(p);
            if (!saved.ok()) {
                result.error = QStringLiteral("Ред %1: %2").arg(number).arg(saved.error);
                return result;
            }
            ++added;
        }
        tx.commit();
        result.partners = added;
    } catch (const DbError &e) {
        result = ExchangeImportResult{};
        result.error = e.message;
    }
    return result;
}

ExchangeImportResult ExchangeService::importItems(const QString &csv) const
{
    ExchangeImportResult result;
    const QList<QStringList> rows = exchangeReadCsv(csv);
    if (rows.size() < 2) {
        result.error = exchangeNoRows;
        return result;
    }
    try {
        Transaction tx(db);
        const StockService stock(db, user);
        int added = 0;
        for (int i = 1; i < rows.size(); ++i) {
            const QStringList &row = rows.at(i);
            const int number = i + 1;
            StockItem it;
            it.code = exchangeField(row, 0);
            it.name = exchangeField(row, 1).simplified();
            if (it.code.isEmpty() || it.name.isEmpty()) {
                result.error = QStringLiteral("Ред %1: липсва код или наименование.").arg(number);
                return result;
            }
            if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM stock_items WHERE code = ?"), {it.code}).toLongLong() > 0)
                continue;
            const QString kind = exchangeField(row, 2).toLower();
            it.kind = kind.startsWith(QStringLiteral("усл")) || kind == QLatin1String("service") ? QStringLiteral("service")
                                                                                                   : QStringLiteral("goods");
            it.unit = exchangeField(row, 3);
            if (it.unit.isEmpty())
                it.unit = QStringLiteral("бр");
            const std::optional<Decimal> sale = exchangeDecimal(row, 4, Decimal{});
            const std::optional<Decimal> purchase = exchangeDecimal(row, 5, Decimal{});
            const std::optional<Decimal> rate = exchangeDecimal(row, 6, Decimal{20 * Decimal::scale});
            if (!sale || !purchase || !rate) {
                result.error = QStringLiteral("Ред %1: цените и ставката на ДДС са числа.").arg(number);
                return result;
            }
            it.salePrice = *sale;
            it.purchasePrice = *purchase;
            it.vatRate = *rate;
            const IdResult saved = stock.saveItem(it);
            if (!saved.ok()) {
                result.error = QStringLiteral("Ред %1: %2").arg(number).arg(saved.error);
                return result;
            }
            ++added;
        }
        tx.commit();
        result.items = added;
    } catch (const DbError &e) {
        result = ExchangeImportResult{};
        result.error = e.message;
    }
    return result;
}

QString ExchangeService::partnersTemplate()
{
    return QStringLiteral("име;роля;ЕИК;ДДС номер;град;държава;адрес;имейл;IBAN\r\n"
                          "Примерна фирма ООД;Клиент;;;София;BG;бул. „Витоша“ 1;office@example.com;\r\n");
}

QString ExchangeService::itemsTemplate()
{
    return QStringLiteral("код;наименование;вид;мярка;продажна цена;покупна цена;ДДС %\r\n"
                          "С100;Офис стол;стока;бр;120,00;80,00;20\r\n"
                          "У100;Монтаж;услуга;ч;30,00;;20\r\n");
}

QString ExchangeService::formatsDescription()
{
    return QStringLiteral(
        "# Формати за обмен на данни с „Brinmark“\n\n"
        "Всички файлове са текст в UTF-8. Таблиците се четат от CSV или от първия лист на работна книга XLSX; "
        "CSV файл в Windows-1251, както го записват таблиците на български системи, също се чете. "
        "Полетата се разделят с „;“, първият ред е заглавен и не се чете, празните редове се пропускат. "
        "Поле в двойни кавички може да съдържа „;“ и нов ред, а две кавички в него са една. "
        "Числата са с десетична запетая или точка; датите са дд.мм.гггг или гггг-мм-дд.\n\n"
        "Ред с грешка спира вноса и нищо от файла не се записва; съобщението казва номера на реда "
        "(заглавният ред е ред 1).\n\n"
        "## Контрагенти (CSV)\n\n"
        "Файл kontragenti.csv: име;роля;ЕИК;ДДС номер;град;държава;адрес;имейл;IBAN\n\n"
        "- име: задължително.\n- роля: „Клиент“, ако е празна.\n- държава: двубуквен код, „BG“, ако е празна.\n"
        "- Контрагент, който вече е във фирмата (по ЕИК, по ДДС номер или, без двата, по име), се пропуска.\n\n"
        "## Стоки и услуги (CSV)\n\n"
        "Файл stoki-i-uslugi.csv: код;наименование;вид;мярка;продажна цена;покупна цена;ДДС %\n\n"
        "- код и наименование: задължителни; код, който вече е в каталога, се пропуска.\n"
        "- вид: „услуга“ (или „service“) за услуга, всичко друго е стока.\n"
        "- мярка: „бр“, ако е празна.\n"
        "- цените са без ДДС; ДДС % е 20, ако е празно.\n\n"
        "## Начални салда (CSV)\n\n"
        "сметка;контрагент;дебит;кредит — по един ред за сметка или за контрагент по сметка. Пари и вземания "
        "във валута добавят ;валута;сума във валута (например 5041;;10 000,00;;USD;11 000,00).\n\n"
        "## Счетоводни статии (CSV, XLSX)\n\n"
        "дата;вид;номер;основание;дебит;кредит;сума;контрагент;бележка — редовете с еднакви дата, вид и номер "
        "стават един документ с няколко статии.\n\n"
        "## Обмен на данни (JSON)\n\n"
        "Файлът bmk-obmen-ГГГГ.json носи сметкоплана, контрагентите, стоките и услугите на фирмата и документите "
        "за годината със статиите им. Сторнираните документи и сторната им не се записват. Всички стойности са "
        "текст, освен версията:\n\n"
        "```json\n"
        "{\n"
        "    \"accounts\": [{\"code\": \"411\", \"kind\": \"active_passive\", \"name\": \"Клиенти\", \"parent\": \"41\"}],\n"
        "    \"company\": {\"eik\": \"123456786\", \"name\": \"Фирма ООД\", \"vat\": \"BG123456786\"},\n"
        "    \"documents\": [{\"basis\": \"Стоки\", \"date\": \"2026-03-05\", \"due\": \"\", \"lines\": [\n"
        "        {\"amount\": \"412.50\", \"credit\": \"401\", \"debit\": \"304\", \"note\": \"\"}],\n"
        "        \"number\": \"0000004817\", \"partner\": \"Доставчик АД\", \"partner_eik\": \"130000007\",\n"
        "        \"partner_vat\": \"\", \"status\": \"posted\", \"type\": \"ФП\"}],\n"
        "    \"exported\": \"2026-12-18\",\n"
        "    \"format\": \"bmk-exchange\",\n"
        "    \"items\": [],\n"
        "    \"partners\": [],\n"
        "    \"period\": {\"from\": \"2026-01-01\", \"to\": \"2026-12-31\"},\n"
        "    \"version\": 1\n"
        "}\n"
        "```\n\n"
        "- Сумите са в евро с точка и два знака; отрицателна сума (частично кредитно известие) влиза като червено сторно.\n"
        "- При четене се добавя само липсващото: сметка с познат номер, контрагент с познат ЕИК, ДДС номер или име "
        "и стока с познат код остават каквито са.\n"
        "- Всеки документ влиза като чернова; фактурите, известията и документите с външен номер влизат като "
        "мемориални ордери с вида и номера си в основанието.\n"
        "- Сметка с подсметки във файла (4111 под 411) става групова, ако във фирмата няма движения по нея; "
        "иначе файлът не се чете и съобщението я назовава.\n"
        "- Документ, който вече е във фирмата (същите вид, номер, дата, контрагент и статии) или е прочетен от "
        "по-ранен файл, се пропуска и се брои в съобщението.\n"
        "- Документ без статии, както и запис, който не може да влезе, спира четенето: нищо от файла не се "
        "записва.\n\n"
        "## Изгледи за BI инструменти\n\n"
        "Фирменият файл е база SQLite; Excel Power Query и Power BI го четат през ODBC драйвер за SQLite само за "
        "четене, или от CSV копията (UTF-8 с BOM, „;“, реални числа с точка). Имената и колоните на изгледите се "
        "променят само с бележка в нова версия.\n\n"
        "| Изглед | Съдържание |\n|---|---|\n"
        "| bi_ledger | осчетоводените статии с документа, контрагента и имената на сметките |\n"
        "| bi_account_months | оборотите на всяка сметка по месеци |\n"
        "| bi_documents | всички документи, осчетоводени и чернови |\n"
        "| bi_partners | контрагентите |\n"
        "| bi_invoice_lines | редовете на осчетоводените фактури |\n");
}

QString ExchangeService::writeTemplates(const QString &folder, QString *written)
{
    const QString target = QDir(folder).filePath(QStringLiteral("Образци за импорт"));
    if (!QDir().mkpath(target))
        return QStringLiteral("Образците не могат да бъдат записани в „%1“.").arg(QDir::toNativeSeparators(folder));
    const QByteArray bom("\xEF\xBB\xBF");
    const QList<std::pair<QString, QByteArray>> files = {
        {QStringLiteral("kontragenti.csv"), bom + partnersTemplate().toUtf8()},
        {QStringLiteral("stoki-i-uslugi.csv"), bom + itemsTemplate().toUtf8()},
        {QStringLiteral("Формати за обмен.md"), formatsDescription().toUtf8()},
    };
    for (const auto &[name, bytes] : files) {
        QSaveFile file(QDir(target).filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            return QStringLiteral("Образците не могат да бъдат записани в „%1“.").arg(QDir::toNativeSeparators(target));
    }
    if (written)
        *written = target;
    return QString();
}

} // namespace tolmo
