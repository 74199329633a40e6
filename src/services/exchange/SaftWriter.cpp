// The monthly SAF-T file, written in one pass with a streaming writer so
// that a large month goes to disk without being held whole in memory.
#include "services/exchange/SaftService.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"

#include <QBuffer>
#include <QDir>
#include <QSaveFile>
#include <QSqlQuery>
#include <QXmlStreamWriter>

#include <memory>

namespace tolmo {

namespace {

const QString kSaftNamespace = QStringLiteral("mf:nra:dgti:dxxxx:declaration:v1");

QString saftMoney(qint64 cents)
{
    // Built by hand: the file holds several amounts per entry line.
    char text[32];
    char *end = text + sizeof text;
    char *p = end;
    quint64 whole = cents < 0 ? quint64(-(cents + 1)) + 1 : quint64(cents);
    const int fraction = int(whole % 100);
    whole /= 100;
    *--p = char('0' + fraction % 10);
    *--p = char('0' + fraction / 10);
    *--p = '.';
    do {
        *--p = char('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    if (cents < 0)
        *--p = '-';
    return QString::fromLatin1(p, end - p);
}

QString saftDecimal(qint64 value, int places)
{
    const qint64 absolute = value < 0 ? -value : value;
    QString text = (value < 0 ? QStringLiteral("-") : QString()) + QString::number(absolute / Decimal::scale);
    const qint64 fraction = absolute % Decimal::scale;
    if (fraction != 0) {
        QString digits = QStringLiteral("%1").arg(fraction, 6, 10, QLatin1Char('0')).left(places);
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        if (!digits.isEmpty())
            text += QLatin1Char('.') + digits;
    }
    return text;
}

QString saftDay(const QDate &date)
{
    // Several dates per transaction: built by hand rather than through the
    // date format parser, which the general case below still takes.
    int year = 0;
    int month = 0;
    int day = 0;
    date.getDate(&year, &month, &day);
    if (!date.isValid() || year < 1000 || year > 9999)
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    QString text(10, QLatin1Char('-'));
    QChar *out = text.data();
    const auto put = [](QChar *at, int value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10)
            at[i] = QChar(u'0' + value % 10);
    };
    put(out, year, 4);
    put(out + 5, month, 2);
    put(out + 8, day, 2);
    return text;
}

// The month's partners are looked up once per transaction line; a copy of
// the record each time costs more than the lookup.
const SaftService::Partner &saftPartnerOf(const SaftService::Data &data, qint64 id)
{
    static const SaftService::Partner none;
    const auto at = data.partners.constFind(id);
    return at == data.partners.constEnd() ? none : *at;
}

// Gathers the writer's many small pieces and hands them on in large blocks,
// which a file takes far faster than one write per element.
class SaftBlockDevice : public QIODevice {
public:
    explicit SaftBlockDevice(QIODevice &target) : target(target) { open(QIODevice::WriteOnly); }
    bool flushBlock()
    {
        if (block.isEmpty())
            return true;
        const bool whole = target.write(block) == block.size();
        block.clear();
        failed = failed || !whole;
        return whole;
    }
    bool failed = false;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        block.append(data, size);
        if (block.size() >= (1 << 20))
            flushBlock();
        return failed ? -1 : size;
    }

private:
    QIODevice &target;
    QByteArray block;
};

// The writer with the file's conventions; the month's record is read only.
class SaftFileWriter {
public:
    SaftFileWriter(const SaftService &service, const SaftService::Data &data, QIODevice &device, int year, int month)
        : service(service), data(data), device(device), xml(&pending), year(year), month(month)
    {
        xml.setAutoFormatting(true);
        xml.setAutoFormattingIndent(1);
    }

    void write(const QString &version, const QString &softwareName, const QString &softwareVersion, SaftStats &stats);
    bool failed() const { return xml.hasError() || lost; }
    // The writer fills a text that goes to the device as UTF-8 in large
    // pieces: encoding each small piece on its own costs most of the time.
    void drain(bool always = false)
    {
        if (pending.isEmpty() || (!always && pending.size() < (1 << 19)))
            return;
        const QByteArray bytes = pending.toUtf8();
        lost = lost || device.write(bytes) != bytes.size();
        pending.resize(0);
    }

private:
    void text(const QString &name, const QString &value) { xml.writeTextElement(name, value); }
    void address(const QString &name, const QString &street, const QString &number, const QString &city,
                 const QString &postcode, const QString &country);
    void balances(Money opening, Money closing);
    void amount(const QString &name, Money value, const QString &currency, Money fxAmount, Decimal fxRate);
    void taxInformation(const QString &code, Money taxAmount, Decimal rate, Money base);
    void noTax();
    int partySide(const SaftService::Document &d, const QString &account, qint64 partnerId) const;
    void parties(const SaftService::Document &d, const QString &account, qint64 partnerId);
    QString taxCode(const QString &deal);
    QString unitCode(const QString &unit);

    void header(const QString &version, const QString &softwareName, const QString &softwareVersion);
    void masterFiles(SaftStats &stats);
    void partnerList(bool customers, SaftStats &stats);
    void ledgerEntries(SaftStats &stats);
    void invoices(bool sales, SaftStats &stats);
    void payments(SaftStats &stats);

    const SaftService &service;
    const SaftService::Data &data;
    QIODevice &device;
    QString pending;
    bool lost = false;
    QXmlStreamWriter xml;
    int year;
    int month;
    QString default411;
    QString default401;
    QHash<QString, QString> taxCodes;
    QHash<QString, QString> unitCodes;
};

void SaftFileWriter::address(const QString &name, const QString &street, const QString &number, const QString &city,
                             const QString &postcode, const QString &country)
{
    xml.writeStartElement(name);
    if (!street.isEmpty())
        text(QStringLiteral("StreetName"), street.left(70));
    if (!number.isEmpty())
        text(QStringLiteral("Number"), number.left(18));
    text(QStringLiteral("City"), city.left(35));
    if (!postcode.isEmpty())
        text(QStringLiteral("PostalCode"), postcode.left(18));
    text(QStringLiteral("Country"), country);
    xml.writeEndElement();
}

void SaftFileWriter::balances(Money opening, Money closing)
{
    if (opening.cents >= 0)
        text(QStringLiteral("OpeningDebitBalance"), saftMoney(opening.cents));
    else
        text(QStringLiteral("OpeningCreditBalance"), saftMoney(-opening.cents));
    if (closing.cents >= 0)
        text(QStringLiteral("ClosingDebitBalance"), saftMoney(closing.cents));
    else
        text(QStringLiteral("ClosingCreditBalance"), saftMoney(-closing.cents));
}

void SaftFileWriter::amount(const QString &name, Money value, const QString &currency, Money fxAmount, Decimal fxRate)
{
    xml.writeStartElement(name);
    text(QStringLiteral("Amount"), saftMoney(value.cents));
    const bool foreign = !currency.isEmpty() && currency != QLatin1String("EUR") && fxAmount.cents != 0;
    text(QStringLiteral("CurrencyCode"), foreign ? currency : QStringLiteral("EUR"));
    text(QStringLiteral("CurrencyAmount"), saftMoney(foreign ? fxAmount.cents : value.cents));
    if (foreign && fxRate.value > 0)
        text(QStringLiteral("ExchangeRate"), saftDecimal(fxRate.value, 4));
    xml.writeEndElement();
}

void SaftFileWriter::taxInformation(const QString &code, Money taxAmount, Decimal rate, Money base)
{
    xml.writeStartElement(QStringLiteral("TaxInformation"));
    text(QStringLiteral("TaxType"), QStringLiteral("100"));
    text(QStringLiteral("TaxCode"), code);
    if (rate.value >= 0) {
        text(QStringLiteral("TaxPercentage"), saftDecimal(rate.value, 2));
        text(QStringLiteral("TaxBase"), saftMoney(base.cents));
    }
    amount(QStringLiteral("TaxAmount"), taxAmount, QString(), Money{}, Decimal{});
    xml.writeEndElement();
}

void SaftFileWriter::noTax()
{
    xml.writeStartElement(QStringLiteral("TaxInformation"));
    text(QStringLiteral("TaxType"), QStringLiteral("000"));
    text(QStringLiteral("TaxCode"), QStringLiteral("000000"));
    amount(QStringLiteral("TaxAmount"), Money{}, QString(), Money{}, Decimal{});
    xml.writeEndElement();
}

int SaftFileWriter::partySide(const SaftService::Document &d, const QString &account, qint64 partnerId) const
{
    if (partnerId < 1 || !data.partners.contains(partnerId))
        return 0;
    if (account.startsWith(QLatin1String("41")))
        return 1;
    if (account.startsWith(QLatin1String("40")))
        return 2;
    if (d.kind == QLatin1String("sell"))
        return 1;
    if (d.kind == QLatin1String("buy") || d.kind == QLatin1String("vop"))
        return 2;
    return 0;
}

void SaftFileWriter::parties(const SaftService::Document &d, const QString &account, qint64 partnerId)
{
    const int side = partySide(d, account, partnerId);
    const QString id = side == 0 ? data.companyPartnerId : saftPartnerOf(data, partnerId).saftId.left(35);
    text(QStringLiteral("CustomerID"), side == 2 ? QStringLiteral("0") : id);
    text(QStringLiteral("SupplierID"), side == 1 ? QStringLiteral("0") : id);
}

QString SaftFileWriter::taxCode(const QString &deal)
{
    const auto at = taxCodes.constFind(deal);
    if (at != taxCodes.constEnd())
        return *at;
    const QString code = service.taxCodeOf(deal);
    taxCodes.insert(deal, code);
    return code;
}

QString SaftFileWriter::unitCode(const QString &unit)
{
    const auto at = unitCodes.constFind(unit);
    if (at != unitCodes.constEnd())
        return *at;
    const QString code = service.unitOf(unit);
    unitCodes.insert(unit, code);
    return code;
}

void SaftFileWriter::write(const QString &version, const QString &softwareName, const QString &softwareVersion,
                           SaftStats &stats)
{
    default411 = service.accountOf(QStringLiteral("411"));
    default401 = service.accountOf(QStringLiteral("401"));
    // Written by hand: a writer into a text leaves the encoding out.
    pending = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    xml.writeDefaultNamespace(kSaftNamespace);
    xml.writeStartElement(kSaftNamespace, QStringLiteral("AuditFile"));
    header(version, softwareName, softwareVersion);
    masterFiles(stats);
    ledgerEntries(stats);
    xml.writeStartElement(QStringLiteral("SourceDocumentsMonthly"));
    invoices(true, stats);
    payments(stats);
    invoices(false, stats);
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    drain(true);
}

void SaftFileWriter::header(const QString &version, const QString &softwareName, const QString &softwareVersion)
{
    const SaftSettings &s = data.settings;
    xml.writeStartElement(QStringLiteral("Header"));
    text(QStringLiteral("AuditFileVersion"), version);
    text(QStringLiteral("AuditFileCountry"), QStringLiteral("BG"));
    if (!s.region.isEmpty())
        text(QStringLiteral("AuditFileRegion"), s.region);
    text(QStringLiteral("AuditFileDateCreated"), saftDay(QDate::currentDate()));
    text(QStringLiteral("SoftwareCompanyName"), (s.softwareCompany.isEmpty() ? softwareName : s.softwareCompany).left(70));
    text(QStringLiteral("SoftwareID"), softwareName);
    text(QStringLiteral("SoftwareVersion"), softwareVersion.left(18));

    xml.writeStartElement(QStringLiteral("Company"));
    const QString eik = data.company.eik.trimmed();
    text(QStringLiteral("RegistrationNumber"), eik);
    text(QStringLiteral("Name"), data.company.name.left(70));
    address(QStringLiteral("Address"), s.street.isEmpty() ? data.company.address : s.street, s.number, s.city, s.postcode,
            QStringLiteral("BG"));
    xml.writeStartElement(QStringLiteral("Contact"));
    // The agency's schema wants a contact person in every file, and at least
    // one further title: without names the two stay empty, and the checks
    // before the file ask for them.
    const bool named = !s.contactFirst.isEmpty() && !s.contactLast.isEmpty();
    xml.writeStartElement(QStringLiteral("ContactPerson"));
    text(QStringLiteral("FirstName"), named ? s.contactFirst.left(35) : QString());
    text(QStringLiteral("LastName"), named ? s.contactLast.left(70) : QString());
    text(QStringLiteral("OtherTitles"), QString());
    xml.writeEndElement();
    if (!data.phone.isEmpty())
        text(QStringLiteral("Telephone"), data.phone.left(18));
    if (!data.email.isEmpty())
        text(QStringLiteral("Email"), data.email.left(70));
    xml.writeEndElement();
    const QString vat = data.company.vatNumber.trimmed();
    if (!vat.isEmpty()) {
        xml.writeStartElement(QStringLiteral("TaxRegistration"));
        text(QStringLiteral("TaxRegistrationNumber"), eik);
        text(QStringLiteral("TaxType"), QStringLiteral("100010"));
        text(QStringLiteral("TaxNumber"), vat);
        xml.writeEndElement();
    }
    xml.writeStartElement(QStringLiteral("BankAccount"));
    text(QStringLiteral("IBANNumber"), data.iban.left(35));
    xml.writeEndElement();
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("Ownership"));
    text(QStringLiteral("IsPartOfGroup"), QString::number(s.group));
    text(QStringLiteral("UltimateOwnerNameCyrillicBG"), QStringLiteral("00"));
    text(QStringLiteral("UltimateOwnerUICBG"), QStringLiteral("00"));
    text(QStringLiteral("UltimateOwnerNameCyrillicForeign"), QStringLiteral("00"));
    text(QStringLiteral("UltimateOwnerNameLatinForeign"), QStringLiteral("00"));
    text(QStringLiteral("CountryForeign"), QStringLiteral("00"));
    xml.writeEndElement();
    text(QStringLiteral("DefaultCurrencyCode"), QStringLiteral("EUR"));
    xml.writeStartElement(QStringLiteral("SelectionCriteria"));
    text(QStringLiteral("PeriodStart"), QString::number(month));
    text(QStringLiteral("PeriodStartYear"), QString::number(year));
    text(QStringLiteral("PeriodEnd"), QString::number(month));
    text(QStringLiteral("PeriodEndYear"), QString::number(year));
    xml.writeEndElement();
    text(QStringLiteral("HeaderComment"), QStringLiteral("M"));
    text(QStringLiteral("TaxAccountingBasis"), s.basis);
    xml.writeEndElement();
}

void SaftFileWriter::masterFiles(SaftStats &stats)
{
    xml.writeStartElement(QStringLiteral("MasterFilesMonthly"));
    xml.writeStartElement(QStringLiteral("GeneralLedgerAccounts"));
    for (const SaftService::Account &a : data.accounts) {
        xml.writeStartElement(QStringLiteral("Account"));
        text(QStringLiteral("AccountID"), a.saftCode);
        text(QStringLiteral("AccountDescription"), a.name.left(256));
        text(QStringLiteral("TaxpayerAccountID"), a.code.left(70));
        QString type = QStringLiteral("Bifunctional");
        if (a.kind == QLatin1String("active") || a.kind == QLatin1String("expense"))
            type = QStringLiteral("Active");
        else if (a.kind == QLatin1String("passive") || a.kind == QLatin1String("income"))
            type = QStringLiteral("Passive");
        text(QStringLiteral("AccountType"), type);
        balances(a.opening, a.closing);
        xml.writeEndElement();
        ++stats.accounts;
    }
    xml.writeEndElement();
    partnerList(true, stats);
    partnerList(false, stats);

    QSet<QString> codes;
    const auto noteDeal = [&](const QString &deal) { codes.insert(taxCode(deal)); };
    for (const SaftService::Document &d : data.documents) {
        for (const SaftService::VatEntry &v : d.vatEntries)
            noteDeal(v.dealCode);
        for (const SaftService::Line &l : d.lines) {
            if (!l.dealCode.isEmpty())
                noteDeal(l.dealCode);
        }
    }
    codes.remove(QStringLiteral("000000"));
    QStringList sorted(codes.cbegin(), codes.cend());
    std::sort(sorted.begin(), sorted.end());
    xml.writeStartElement(QStringLiteral("TaxTable"));
    xml.writeStartElement(QStringLiteral("TaxTableEntry"));
    if (!sorted.isEmpty()) {
        text(QStringLiteral("TaxType"), QStringLiteral("100"));
        text(QStringLiteral("Description"), QStringLiteral("Данък върху добавената стойност"));
        for (const QString &code : std::as_const(sorted)) {
            xml.writeStartElement(QStringLiteral("TaxCodeDetails"));
            text(QStringLiteral("TaxCode"), code);
            text(QStringLiteral("Description"), SaftService::nomenclatureTaxCodes().value(code).left(256));
            text(QStringLiteral("Country"), QStringLiteral("BG"));
            xml.writeEndElement();
        }
    } else {
        text(QStringLiteral("TaxType"), QStringLiteral("000"));
        text(QStringLiteral("Description"), QStringLiteral("Няма приложим данък"));
        xml.writeStartElement(QStringLiteral("TaxCodeDetails"));
        text(QStringLiteral("TaxCode"), QStringLiteral("000000"));
        text(QStringLiteral("Country"), QStringLiteral("BG"));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();

    QMap<QString, QString> units;
    for (const SaftService::Product &p : data.products) {
        const QString code = unitCode(p.unit);
        units.insert(code, SaftService::nomenclatureUnits().value(code));
    }
    xml.writeStartElement(QStringLiteral("UOMTable"));
    for (auto it = units.constBegin(); it != units.constEnd(); ++it) {
        xml.writeStartElement(QStringLiteral("UOMTableEntry"));
        text(QStringLiteral("UnitOfMeasure"), it.key());
        text(QStringLiteral("Description"), it.value().left(256));
        xml.writeEndElement();
    }
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("Products"));
    for (const SaftService::Product &p : data.products) {
        xml.writeStartElement(QStringLiteral("Product"));
        text(QStringLiteral("ProductCode"), p.code.left(70));
        text(QStringLiteral("GoodsServicesID"), p.service ? QStringLiteral("02") : QStringLiteral("01"));
        text(QStringLiteral("Description"), p.name.left(256));
        bool digits = p.cnCode.size() == 8;
        for (const QChar c : p.cnCode)
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        text(QStringLiteral("ProductCommodityCode"), digits ? p.cnCode : QStringLiteral("0"));
        const QString unit = unitCode(p.unit);
        text(QStringLiteral("UOMBase"), unit);
        text(QStringLiteral("UOMStandard"), unit);
        text(QStringLiteral("UOMToUOMBaseConversionFactor"), QStringLiteral("1"));
        xml.writeEndElement();
        ++stats.products;
    }
    xml.writeEndElement();
    xml.writeEndElement();
}

void SaftFileWriter::partnerList(bool customers, SaftStats &stats)
{
    const QMap<SaftService::PartnerKey, SaftService::Balance> &list = customers ? data.customers : data.suppliers;
    xml.writeStartElement(customers ? QStringLiteral("Customers") : QStringLiteral("Suppliers"));
    for (auto it = list.constBegin(); it != list.constEnd(); ++it) {
        const SaftService::Partner &p = saftPartnerOf(data, it.key().partnerId);
        xml.writeStartElement(customers ? QStringLiteral("Customer") : QStringLiteral("Supplier"));
        xml.writeStartElement(QStringLiteral("CompanyStructure"));
        const QString registration = !p.eik.isEmpty() ? p.eik : !p.vatNumber.isEmpty() ? p.vatNumber : QString::number(p.id);
        text(QStringLiteral("RegistrationNumber"), registration.left(35));
        text(QStringLiteral("Name"), p.name.left(70));
        address(QStringLiteral("Address"), p.address, QString(), p.city, QString(), p.country);
        if (!p.vatNumber.isEmpty()) {
            xml.writeStartElement(QStringLiteral("TaxRegistration"));
            text(QStringLiteral("TaxRegistrationNumber"), p.vatNumber.left(35));
            text(QStringLiteral("TaxType"), QStringLiteral("100010"));
            xml.writeEndElement();
        }
        text(QStringLiteral("RelatedParty"), p.related ? QStringLiteral("Y") : QStringLiteral("N"));
        if (p.related && p.relatedFrom.isValid())
            text(QStringLiteral("RelatedPartyStartDate"), saftDay(p.relatedFrom));
        xml.writeEndElement();
        text(customers ? QStringLiteral("CustomerID") : QStringLiteral("SupplierID"), p.saftId.left(35));
        const QString account = it.key().saftAccount;
        text(QStringLiteral("AccountID"), !account.isEmpty() ? account : customers ? default411 : default401);
        balances(it.value().opening, it.value().closing);
        xml.writeEndElement();
        if (customers)
            ++stats.customers;
        else
            ++stats.suppliers;
        drain();
    }
    xml.writeEndElement();
}

QString saftDescriptionOf(const SaftService::Document &d)
{
    return (d.basis.isEmpty() ? d.typeCode : d.basis).left(256);
}

QString saftReferenceOf(const SaftService::Document &d)
{
    return d.typeCode + QLatin1Char(' ') + d.number;
}

void SaftFileWriter::ledgerEntries(SaftStats &stats)
{
    qint64 total = 0;
    for (const SaftService::Document &d : data.documents) {
        for (const SaftService::Entry &e : d.entries)
            total += e.amount.cents;
    }
    xml.writeStartElement(QStringLiteral("GeneralLedgerEntries"));
    text(QStringLiteral("NumberOfEntries"), QString::number(data.documents.size()));
    text(QStringLiteral("TotalDebit"), saftMoney(total));
    text(QStringLiteral("TotalCredit"), saftMoney(total));
    xml.writeStartElement(QStringLiteral("Journal"));
    text(QStringLiteral("JournalID"), QStringLiteral("GL"));
    text(QStringLiteral("Description"), QStringLiteral("Счетоводни записи"));
    text(QStringLiteral("Type"), QStringLiteral("GLEntry"));
    const QString monthText = QString::number(month);
    const QString yearText = QString::number(year);
    for (const SaftService::Document &d : data.documents) {
        const QString description = saftDescriptionOf(d);
        const QString reference = saftReferenceOf(d).trimmed().left(35);
        xml.writeStartElement(QStringLiteral("Transaction"));
        text(QStringLiteral("TransactionID"), QString::number(d.id));
        text(QStringLiteral("Period"), monthText);
        text(QStringLiteral("PeriodYear"), yearText);
        text(QStringLiteral("TransactionDate"), saftDay(d.date));
        text(QStringLiteral("TransactionType"), d.typeCode.left(18));
        text(QStringLiteral("Description"), description);
        text(QStringLiteral("SystemEntryDate"), saftDay(d.createdDate.isValid() ? d.createdDate : d.date));
        text(QStringLiteral("GLPostingDate"), saftDay(d.postedDate.isValid() ? d.postedDate : d.date));
        parties(d, QString(), d.partnerId);
        for (const SaftService::Entry &e : d.entries) {
            for (int side = 0; side < 2; ++side) {
                const bool debit = side == 0;
                const QString &account = debit ? e.debit : e.credit;
                xml.writeStartElement(QStringLiteral("TransactionLine"));
                text(QStringLiteral("RecordID"), QString::number(e.id) + (debit ? QLatin1String("-D") : QLatin1String("-C")));
                text(QStringLiteral("AccountID"), data.saftCodes.value(account));
                text(QStringLiteral("TaxpayerAccountID"), account.left(70));
                text(QStringLiteral("SourceDocumentID"), reference);
                parties(d, account, e.partnerId);
                text(QStringLiteral("Description"), (e.note.isEmpty() ? description : e.note).left(256));
                amount(debit ? QStringLiteral("DebitAmount") : QStringLiteral("CreditAmount"), e.amount, e.currency,
                       e.fxAmount, e.fxRate);
                bool written = false;
                if (account.startsWith(QLatin1String("453")) && !d.vatEntries.isEmpty()) {
                    const SaftService::VatEntry *chosen = &d.vatEntries.first();
                    for (const SaftService::VatEntry &v : d.vatEntries) {
                        if (v.vat == e.amount)
                            chosen = &v;
                    }
                    const QString code = taxCode(chosen->dealCode);
                    if (code != QLatin1String("000000")) {
                        taxInformation(code, e.amount, chosen->rate, chosen->base);
                        written = true;
                    }
                }
                if (!written)
                    noTax();
                xml.writeEndElement();
                ++stats.lines;
            }
        }
        xml.writeEndElement();
        ++stats.transactions;
        drain();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    stats.debit = Money{total};
    stats.credit = Money{total};
}

void SaftFileWriter::invoices(bool sales, SaftStats &stats)
{
    const auto ofSide = [sales](const SaftService::Document &d) {
        return sales ? d.kind == QLatin1String("sell") : (d.kind == QLatin1String("buy") || d.kind == QLatin1String("vop"));
    };
    int count = 0;
    qint64 debit = 0;
    qint64 credit = 0;
    for (const SaftService::Document &d : data.documents) {
        if (!ofSide(d))
            continue;
        ++count;
        for (const SaftService::Line &l : d.lines) {
            const qint64 absolute = l.base.cents < 0 ? -l.base.cents : l.base.cents;
            if ((l.base.cents >= 0) == sales)
                credit += absolute;
            else
                debit += absolute;
        }
    }
    const QString fallback = sales ? default411 : default401;
    xml.writeStartElement(sales ? QStringLiteral("SalesInvoices") : QStringLiteral("PurchaseInvoices"));
    text(QStringLiteral("NumberOfEntries"), QString::number(count));
    text(QStringLiteral("TotalDebit"), saftMoney(debit));
    text(QStringLiteral("TotalCredit"), saftMoney(credit));
    for (const SaftService::Document &d : data.documents) {
        if (!ofSide(d))
            continue;
        xml.writeStartElement(QStringLiteral("Invoice"));
        text(QStringLiteral("InvoiceNo"), (d.number.isEmpty() ? QString::number(d.id) : d.number).left(70));
        xml.writeStartElement(sales ? QStringLiteral("CustomerInfo") : QStringLiteral("SupplierInfo"));
        if (d.partnerId < 1) {
            text(sales ? QStringLiteral("CustomerID") : QStringLiteral("SupplierID"), data.companyPartnerId);
            text(QStringLiteral("Name"), data.company.name.left(70));
            address(QStringLiteral("BillingAddress"), QString(), QString(), data.settings.city, QString(), QStringLiteral("BG"));
        } else {
            const SaftService::Partner &p = saftPartnerOf(data, d.partnerId);
            text(sales ? QStringLiteral("CustomerID") : QStringLiteral("SupplierID"), p.saftId.left(35));
            text(QStringLiteral("Name"), p.name.left(70));
            address(QStringLiteral("BillingAddress"), QString(), QString(), p.city, QString(), p.country);
        }
        xml.writeEndElement();
        text(QStringLiteral("AccountID"), fallback);
        text(QStringLiteral("Period"), QString::number(month));
        text(QStringLiteral("PeriodYear"), QString::number(year));
        text(QStringLiteral("InvoiceDate"), saftDay(d.date));
        QChar digit = QLatin1Char('1');
        if (d.typeCode == QStringLiteral("ДИ"))
            digit = QLatin1Char('2');
        else if (d.typeCode == QStringLiteral("КИ"))
            digit = QLatin1Char('3');
        else if (d.typeCode == QStringLiteral("ПР"))
            digit = QLatin1Char('9');
        text(QStringLiteral("InvoiceType"),
             digit == QLatin1Char('9') ? QStringLiteral("09") : QString(d.cashVat ? QLatin1Char('1') : QLatin1Char('0')) + digit);
        text(QStringLiteral("SelfBillingIndicator"), QStringLiteral("N"));
        text(QStringLiteral("GLPostingDate"), saftDay(d.postedDate.isValid() ? d.postedDate : d.date));
        text(QStringLiteral("TransactionID"), QString::number(d.id));
        qint64 net = 0;
        qint64 vat = 0;
        for (const SaftService::Line &l : d.lines) {
            xml.writeStartElement(QStringLiteral("InvoiceLine"));
            text(QStringLiteral("LineNumber"), QString::number(l.lineNo));
            const QString mapped = data.saftCodes.value(l.account);
            text(QStringLiteral("AccountID"), mapped.isEmpty() ? fallback : mapped);
            text(QStringLiteral("GoodsServicesID"), l.service ? QStringLiteral("02") : QStringLiteral("01"));
            text(QStringLiteral("ProductCode"), l.itemCode.left(70));
            text(QStringLiteral("ProductDescription"), (l.description.isEmpty() ? d.basis : l.description).left(256));
            text(QStringLiteral("Quantity"), saftDecimal(l.quantity.value < 0 ? -l.quantity.value : l.quantity.value, 6));
            const QString unit = unitCode(l.unit);
            text(QStringLiteral("InvoiceUOM"), unit.isEmpty() ? QStringLiteral("H87") : unit);
            const qint64 price = l.price.value >= 0 ? (l.price.value + 5000) / 10000 * 10000 : -((-l.price.value + 5000) / 10000 * 10000);
            text(QStringLiteral("UnitPrice"), saftDecimal(price, 2));
            text(QStringLiteral("TaxPointDate"), saftDay(d.taxEventDate.isValid() ? d.taxEventDate : d.date));
            text(QStringLiteral("Description"), (l.description.isEmpty() ? saftDescriptionOf(d) : l.description).left(256));
            const Money absBase{l.base.cents < 0 ? -l.base.cents : l.base.cents};
            amount(QStringLiteral("InvoiceLineAmount"), absBase, QString(), Money{}, Decimal{});
            text(QStringLiteral("DebitCreditIndicator"),
                 (l.base.cents >= 0) == sales ? QStringLiteral("C") : QStringLiteral("D"));
            const QString code = l.dealCode.isEmpty() ? QStringLiteral("000000") : taxCode(l.dealCode);
            if (code == QLatin1String("000000"))
                noTax();
            else
                taxInformation(code, Money{l.vat.cents < 0 ? -l.vat.cents : l.vat.cents}, l.vatRate, absBase);
            xml.writeEndElement();
            net += l.base.cents;
            vat += l.vat.cents;
        }
        xml.writeStartElement(QStringLiteral("InvoiceDocumentTotals"));
        text(QStringLiteral("NetTotal"), saftMoney(net));
        text(QStringLiteral("GrossTotal"), saftMoney(net + vat));
        xml.writeEndElement();
        xml.writeEndElement();
        drain();
    }
    xml.writeEndElement();
    if (sales)
        stats.salesInvoices = count;
    else
        stats.purchaseInvoices = count;
}

void SaftFileWriter::payments(SaftStats &stats)
{
    struct PaymentLine {
        const SaftService::Entry *entry;
        bool debit;
    };
    const auto linesOf = [this](const SaftService::Document &d) {
        QList<PaymentLine> lines;
        if (data.moneyAccounts.isEmpty() || (d.kind != QLatin1String("bank") && d.kind != QLatin1String("cash")))
            return lines;
        for (const SaftService::Entry &e : d.entries) {
            if (data.moneyAccounts.contains(e.debit))
                lines.append({&e, true});
            if (data.moneyAccounts.contains(e.credit))
                lines.append({&e, false});
        }
        return lines;
    };
    qint64 count = 0;
    qint64 debit = 0;
    qint64 credit = 0;
    for (const SaftService::Document &d : data.documents) {
        for (const PaymentLine &l : linesOf(d)) {
            ++count;
            (l.debit ? debit : credit) += l.entry->amount.cents;
        }
    }
    xml.writeStartElement(QStringLiteral("Payments"));
    text(QStringLiteral("NumberOfEntries"), QString::number(count));
    text(QStringLiteral("TotalDebit"), saftMoney(debit));
    text(QStringLiteral("TotalCredit"), saftMoney(credit));
    for (const SaftService::Document &d : data.documents) {
        const QList<PaymentLine> lines = linesOf(d);
        if (lines.isEmpty())
            continue;
        xml.writeStartElement(QStringLiteral("Payment"));
        text(QStringLiteral("PaymentRefNo"), (d.number.isEmpty() ? QString::number(d.id) : saftReferenceOf(d)).left(35));
        text(QStringLiteral("Period"), QString::number(month));
        text(QStringLiteral("PeriodYear"), QString::number(year));
        text(QStringLiteral("TransactionID"), QString::number(d.id));
        text(QStringLiteral("TransactionDate"), saftDay(d.postedDate.isValid() ? d.postedDate : d.date));
        bool cash = false;
        for (const PaymentLine &l : lines)
            cash = cash || data.cashAccounts.contains(l.debit ? l.entry->debit : l.entry->credit);
        text(QStringLiteral("PaymentMethod"), cash ? QStringLiteral("01") : QStringLiteral("03"));
        text(QStringLiteral("Description"), saftDescriptionOf(d));
        qint64 gross = 0;
        int number = 0;
        for (const PaymentLine &l : lines) {
            const SaftService::Entry &e = *l.entry;
            xml.writeStartElement(QStringLiteral("PaymentLine"));
            text(QStringLiteral("LineNumber"), QString::number(++number));
            text(QStringLiteral("AccountID"), data.saftCodes.value(l.debit ? e.debit : e.credit));
            parties(d, l.debit ? e.credit : e.debit, e.partnerId);
            text(QStringLiteral("Description"), (e.note.isEmpty() ? d.basis : e.note).left(256));
            text(QStringLiteral("DebitCreditIndicator"), l.debit ? QStringLiteral("D") : QStringLiteral("C"));
            amount(QStringLiteral("PaymentLineAmount"), e.amount, e.currency, e.fxAmount, e.fxRate);
            xml.writeEndElement();
            gross += e.amount.cents;
        }
        xml.writeStartElement(QStringLiteral("PaymentDocumentTotals"));
        text(QStringLiteral("GrossTotal"), saftMoney(gross));
        xml.writeEndElement();
        xml.writeEndElement();
        ++stats.payments;
        drain();
    }
    xml.writeEndElement();
}

// Every partner a document of the month touches is listed, even without a
// balance on 40x or 41x.
void saftCompletePartners(SaftService::Data &data, const QString &default411, const QString &default401)
{
    const auto ensure = [&](int side, qint64 partnerId, const QString &account) {
        QMap<SaftService::PartnerKey, SaftService::Balance> &list = side == 1 ? data.customers : data.suppliers;
        const auto found = list.lowerBound(SaftService::PartnerKey{partnerId, QString()});
        if (found != list.end() && found.key().partnerId == partnerId)
            return;
        list.insert(SaftService::PartnerKey{partnerId, account.isEmpty() ? (side == 1 ? default411 : default401) : account},
                    SaftService::Balance{});
    };
    for (const SaftService::Document &d : std::as_const(data.documents)) {
        for (const SaftService::Entry &e : d.entries) {
            if (e.partnerId < 1 || !data.partners.contains(e.partnerId))
                continue;
            for (int which = 0; which < 2; ++which) {
                const QString &account = which == 0 ? e.debit : e.credit;
                int side = 0;
                if (account.startsWith(QLatin1String("41")))
                    side = 1;
                else if (account.startsWith(QLatin1String("40")))
                    side = 2;
                else if (d.kind == QLatin1String("sell"))
                    side = 1;
                else if (d.kind == QLatin1String("buy") || d.kind == QLatin1String("vop"))
                    side = 2;
                if (side == 0)
                    continue;
                const bool partyAccount = account.startsWith(QLatin1String("40")) || account.startsWith(QLatin1String("41"));
                ensure(side, e.partnerId, partyAccount ? data.saftCodes.value(account) : QString());
            }
        }
        if (d.partnerId >= 1) {
            if (d.kind == QLatin1String("sell"))
                ensure(1, d.partnerId, QString());
            else if (d.kind == QLatin1String("buy") || d.kind == QLatin1String("vop"))
                ensure(2, d.partnerId, QString());
        }
    }
}

} // namespace

bool SaftService::writeMonthly(int year, int month, QIODevice &device, QString *error, SaftStats *stats) const
{
    Data data;
    QString reason;
    if (!collect(year, month, data, &reason)) {
        if (error)
            *error = reason;
        return false;
    }
    // The checks read the record just collected rather than collect the
    // month a second time.
    for (const SaftProblem &problem : problemsOf(data, year, month)) {
        if (problem.blocking) {
            if (error)
                *error = problem.text.endsWith(QLatin1Char('.')) ? problem.text : problem.text + QLatin1Char('.');
            return false;
        }
    }
    SaftBlockDevice blocks(device);
    SaftFileWriter writer(*this, data, blocks, year, month);
    saftCompletePartners(data, accountOf(QStringLiteral("411")), accountOf(QStringLiteral("401")));
    SaftStats counted;
    writer.write(schemaVersion(year, month), softwareName, softwareVersion, counted);
    if (writer.failed() || !blocks.flushBlock() || blocks.failed) {
        if (error)
            *error = QStringLiteral("Файлът SAF-T не може да бъде записан докрай.");
        return false;
    }
    if (stats)
        *stats = counted;
    return true;
}

QByteArray SaftService::monthly(int year, int month, QString *error, SaftStats *stats) const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!writeMonthly(year, month, buffer, error, stats))
        return {};
    buffer.close();
    return bytes;
}

IdResult SaftService::saveMonthly(int year, int month, const QString &folder, QString *path, SaftStats *stats) const
{
    try {
        // The file carries every partner's identifiers and the whole ledger
        // of the month.
        const QString refusal = access::denied(db, user, QStringLiteral("rep.view"));
        if (!refusal.isEmpty())
            return IdResult::failure(refusal);
        const QString name = monthlyFileName(year, month);
        const QString target = QDir(folder).filePath(name);
        if (path)
            *path = target;
        QSaveFile file(target);
        file.setDirectWriteFallback(false);
        const QString unwritten = QStringLiteral("Файлът „%1“ не може да бъде записан.").arg(QDir::toNativeSeparators(target));
        if (!file.open(QIODevice::WriteOnly))
            return IdResult::failure(unwritten);
        SaftStats counted;
        QString error;
        if (!writeMonthly(year, month, file, &error, &counted)) {
            file.cancelWriting();
            return IdResult::failure(error.isEmpty() ? unwritten : error);
        }
        if (!file.commit())
            return IdResult::failure(unwritten);
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO declaration_log (kind, year, month, file_name, records, created_by) "
                               "VALUES ('SAFTM', ?, ?, ?, ?, ?)"),
                {year, month, name, counted.transactions, user});
        const qint64 id = db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        writeAudit(db, user, QStringLiteral("Създаден файл за НАП: %1").arg(name), QStringLiteral("declaration_log"), id,
                   QStringLiteral("SAF-T за %1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year));
        tx.commit();
        if (stats)
            *stats = counted;
        return IdResult::success(id);
    } catch (const DbError &e) {
        return IdResult::failure(e.message);
    }
}

std::optional<SaftLoggedFile> SaftService::lastMonthlyFile(int year, int month) const
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT file_name, records, COALESCE(created_by, ''), created_at FROM declaration_log "
                                         "WHERE kind = 'SAFTM' AND year = ? AND month = ? ORDER BY id DESC LIMIT 1"),
                          {year, month});
    if (!q.next())
        return std::nullopt;
    SaftLoggedFile file;
    file.fileName = q.value(0).toString();
    file.records = q.value(1).toInt();
    file.createdBy = q.value(2).toString();
    file.createdAt = QDateTime::fromString(q.value(3).toString(), Qt::ISODate);
    return file;
}

} // namespace tolmo
