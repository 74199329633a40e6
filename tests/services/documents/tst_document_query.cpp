#include "BrinmarkTest.h"
#include "TestSupport.h"
#include "data/Document.h"
#include "services/documents/DocumentQuery.h"

#include <QTest>

using namespace tolmo;

namespace {

using test::u;

QString opName(AmountOp op)
{
    switch (op) {
    case AmountOp::Equal:
        return QStringLiteral("=");
    case AmountOp::AtLeast:
        return QStringLiteral(">=");
    case AmountOp::AtMost:
        return QStringLiteral("<=");
    case AmountOp::Greater:
        return QStringLiteral(">");
    case AmountOp::Less:
        return QStringLiteral("<");
    }
    return QStringLiteral("?");
}

// "op cents" per condition, for readable tables.
QStringList describeConditions(const QList<AmountCondition> &conditions)
{
    QStringList out;
    for (const AmountCondition &c : conditions)
        out << QStringLiteral("%1%2").arg(opName(c.op)).arg(c.amount.cents);
    return out;
}

EntryLine line(const QString &debit, const QString &credit, qint64 cents, const QString &note = QString())
{
    EntryLine l;
    l.debit = debit;
    l.credit = credit;
    l.amount = Money{cents};
    l.note = note;
    return l;
}

// A sales invoice of 1 200,00 (base 1 000,00, VAT 200,00) from 10.11.2026.
Document invoice()
{
    Document d;
    d.id = 7;
    d.typeCode = u(u"ФА");
    d.kind = DocKind::sell;
    d.number = QStringLiteral("0000000042");
    d.date = QDate(2026, 11, 10);
    d.partnerName = u(u"Лотос ООД");
    d.basis = u(u"Наем за ноември");
    d.createdBy = u(u"Мария Петрова");
    d.postedBy = u(u"Иван Иванов");
    d.vatBase = Money{100000};
    d.vatAmount = Money{20000};
    d.lines << line(QStringLiteral("411"), QStringLiteral("703"), 100000, u(u"Данъчна основа"))
            << line(QStringLiteral("411"), QStringLiteral("4532"), 20000, u(u"ДДС 20 %"));
    return d;
}

// A memorial order without VAT base: its total is the sum of its lines.
Document order()
{
    Document d;
    d.id = 8;
    d.typeCode = u(u"МО");
    d.kind = DocKind::order;
    d.number = QStringLiteral("15");
    d.date = QDate(2026, 12, 3);
    d.basis = u(u"Разходи > лимита");
    d.createdBy = u(u"Иван Иванов");
    d.lines << line(QStringLiteral("602"), QStringLiteral("401"), 30000, u(u"Услуги"))
            << line(QStringLiteral("602"), QStringLiteral("401"), 20000, u(u"Наем склад"));
    return d;
}

// A red storno of the order: negative lines.
Document storno()
{
    Document d = order();
    d.id = 9;
    d.typeCode = u(u"СТ");
    d.stornoOf = 8;
    d.date = QDate(2026, 12, 20);
    for (EntryLine &l : d.lines)
        l.amount = -l.amount;
    return d;
}

} // namespace

Q_DECLARE_METATYPE(tolmo::Document)

namespace {

class TestDocumentQuery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parses_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QStringList>("users");
        QTest::addColumn<QStringList>("amounts");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        const QDate none;
        const QStringList empty;

        QTest::newRow("user") << u(u"@мария") << empty << QStringList{u(u"мария")} << empty << none << none;
        QTest::newRow("month") << u(u"11.2026") << empty << empty << empty << QDate(2026, 11, 1) << QDate(2026, 11, 30);
        QTest::newRow("day") << u(u"5.11.2026") << empty << empty << empty << QDate(2026, 11, 5) << QDate(2026, 11, 5);
        QTest::newRow("year") << u(u"2026г.") << empty << empty << empty << QDate(2026, 1, 1) << QDate(2026, 12, 31);
        QTest::newRow("year without point") << u(u"2026г") << empty << empty << empty << QDate(2026, 1, 1)
                                            << QDate(2026, 12, 31);
        QTest::newRow("month range") << u(u"10.2026-12.2026") << empty << empty << empty << QDate(2026, 10, 1)
                                     << QDate(2026, 12, 31);
        QTest::newRow("day range") << u(u"01.11.2026-15.11.2026") << empty << empty << empty << QDate(2026, 11, 1)
                                   << QDate(2026, 11, 15);
        QTest::newRow("range ending before it begins")
            << u(u"12.2026-10.2026") << QStringList{u(u"12.2026-10.2026")} << empty << empty << none << none;
        QTest::newRow("greater") << u(u">1000") << empty << empty << QStringList{u(u">100000")} << none << none;
        QTest::newRow("at least with comma") << u(u">=1000,50") << empty << empty << QStringList{u(u">=100050")}
                                             << none << none;
        QTest::newRow("amount range") << u(u"100..500") << empty << empty
                                      << QStringList{u(u">=10000"), u(u"<=50000")} << none << none;
        QTest::newRow("equals sign") << u(u"=250") << empty << empty << QStringList{u(u"=25000")} << none << none;
        QTest::newRow("bare amount, comma") << u(u"250,00") << empty << empty << QStringList{u(u"=25000")} << none
                                            << none;
        QTest::newRow("bare amount, point") << u(u"250.0") << empty << empty << QStringList{u(u"=25000")} << none
                                            << none;
        QTest::newRow("digits are a word") << u(u"250") << QStringList{u(u"250")} << empty << empty << none << none;
        QTest::newRow("operator apart narrows nothing") << u(u"> 1000") << QStringList{u(u"1000")} << empty << empty << none
                                        << none;
        QTest::newRow("two words") << u(u"ФА 411") << QStringList{u(u"ФА"), u(u"411")} << empty << empty << none
                                   << none;
        QTest::newRow("all four") << u(u"наем @иван 11.2026 >=100") << QStringList{u(u"наем")}
                                  << QStringList{u(u"иван")} << QStringList{u(u">=10000")} << QDate(2026, 11, 1)
                                  << QDate(2026, 11, 30);
        QTest::newRow("empty") << QString() << empty << empty << empty << none << none;
        QTest::newRow("blanks only") << u(u" \t\n ") << empty << empty << empty << none << none;

        // Edge cases.
        QTest::newRow("lone at") << u(u"@") << QStringList{u(u"@")} << empty << empty << none << none;
        QTest::newRow("last period counts") << u(u"11.2026 12.2026") << empty << empty << empty << QDate(2026, 12, 1)
                                            << QDate(2026, 12, 31);
        QTest::newRow("impossible date") << u(u"31.02.2026") << QStringList{u(u"31.02.2026")} << empty << empty
                                         << none << none;
        QTest::newRow("month 13") << u(u"13.2026") << QStringList{u(u"13.2026")} << empty << empty << none << none;
        QTest::newRow("month 0") << u(u"0.2026") << QStringList{u(u"0.2026")} << empty << empty << none << none;
        QTest::newRow("12.50 is an amount") << u(u"12.50") << empty << empty << QStringList{u(u"=1250")} << none
                                            << none;
        QTest::newRow("5-10") << u(u"5-10") << QStringList{u(u"5-10")} << empty << empty << none << none;
        QTest::newRow("negative range") << u(u"-5..5") << empty << empty << QStringList{u(u">=-500"), u(u"<=500")}
                                        << none << none;
        QTest::newRow("minus and digits") << u(u"-5") << QStringList{u(u"-5")} << empty << empty << none << none;
        QTest::newRow("comparison without money") << u(u">=abc") << QStringList{u(u">=abc")} << empty << empty
                                                  << none << none;
        QTest::newRow("less and at most") << u(u"<5 <=7,5") << empty << empty << QStringList{u(u"<500"), u(u"<=750")}
                                          << none << none;
        QTest::newRow("three decimals") << u(u"1,234") << QStringList{u(u"1,234")} << empty << empty << none << none;
        QTest::newRow("range of years") << u(u"2025г.-2026г.") << empty << empty << empty << QDate(2025, 1, 1)
                                        << QDate(2026, 12, 31);
        QTest::newRow("range of a month and a day")
            << u(u"11.2026-5.12.2026") << empty << empty << empty << QDate(2026, 11, 1) << QDate(2026, 12, 5);
        QTest::newRow("range with a bad side") << u(u"11.2026-x") << QStringList{u(u"11.2026-x")} << empty << empty
                                               << none << none;
        QTest::newRow("arabic-indic digits are a word")
            << u(u"\u0661\u0662.2026") << QStringList{u(u"\u0661\u0662.2026")} << empty << empty << none << none;
        QTest::newRow("year written apart") << u(u"2026 г.") << empty << empty << empty << QDate(2026, 1, 1)
                                            << QDate(2026, 12, 31);
        QTest::newRow("year apart without point") << u(u"наем 2025 г") << QStringList{u(u"наем")} << empty << empty
                                                  << QDate(2025, 1, 1) << QDate(2025, 12, 31);
        QTest::newRow("year 0000 stays words") << u(u"0000 г.") << QStringList{u(u"0000"), u(u"г.")} << empty
                                               << empty << none << none;
        QTest::newRow("letters kept as typed") << u(u"  Наем   ЛОТОС ") << QStringList{u(u"Наем"), u(u"ЛОТОС")}
                                               << empty << empty << none << none;
    }

    void parses()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, words);
        QFETCH(QStringList, users);
        QFETCH(QStringList, amounts);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        const DocumentQuery q = DocumentQuery::parse(typed);
        QCOMPARE(q.words, words);
        QCOMPARE(q.users, users);
        QCOMPARE(describeConditions(q.amounts), amounts);
        QCOMPARE(q.from, from);
        QCOMPARE(q.to, to);
    }

    // The word of the status bar's drafts, in any case, asks for the
    // drafts and is no word of the text; a longer word stays a word.
    void draftsWord_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("drafts");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("as the status bar puts it") << u(u"чернови") << true << QStringList();
        QTest::newRow("one draft, capitals") << u(u"ЧЕРНОВА") << true << QStringList();
        QTest::newRow("with a word and a month") << u(u"Чернови наем 11.2026") << true << QStringList{u(u"наем")};
        QTest::newRow("longer word") << u(u"черновик") << false << QStringList{u(u"черновик")};
        QTest::newRow("begun") << u(u"черн") << false << QStringList{u(u"черн")};
    }

    void draftsWord()
    {
        QFETCH(QString, typed);
        const DocumentQuery q = DocumentQuery::parse(typed);
        QTEST(q.drafts, "drafts");
        QTEST(q.words, "words");
    }

    void matches_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Document>("document");
        QTest::addColumn<bool>("expected");

        const Document inv = invoice();
        const Document ord = order();
        const Document red = storno();

        QTest::newRow("empty matches all") << QString() << inv << true;
        // Users: substring of creator or poster, any case.
        QTest::newRow("creator, lower case") << u(u"@мария") << inv << true;
        QTest::newRow("poster") << u(u"@ИВАН") << inv << true;
        QTest::newRow("part of a name") << u(u"@мар") << inv << true;
        QTest::newRow("someone else") << u(u"@георги") << inv << false;
        QTest::newRow("both users needed") << u(u"@мария @георги") << inv << false;
        // Periods, both ends included.
        QTest::newRow("in the month") << u(u"11.2026") << inv << true;
        QTest::newRow("other month") << u(u"12.2026") << inv << false;
        QTest::newRow("the very day") << u(u"10.11.2026") << inv << true;
        QTest::newRow("range ends on the day") << u(u"01.11.2026-10.11.2026") << inv << true;
        QTest::newRow("range begins on the day") << u(u"10.11.2026-15.11.2026") << inv << true;
        QTest::newRow("range before the day") << u(u"01.11.2026-09.11.2026") << inv << false;
        QTest::newRow("quarter") << u(u"10.2026-12.2026") << inv << true;
        QTest::newRow("year") << u(u"2026г.") << inv << true;
        QTest::newRow("last period counts") << u(u"11.2026 12.2026") << inv << false;
        // Amounts against the total (1 200,00) and, for equality, the lines.
        QTest::newRow("greater") << u(u">1000") << inv << true;
        QTest::newRow("greater, equal total") << u(u">1200") << inv << false;
        QTest::newRow("at least, equal total") << u(u">=1200") << inv << true;
        QTest::newRow("less") << u(u"<1200,01") << inv << true;
        QTest::newRow("at most") << u(u"<=1199,99") << inv << false;
        QTest::newRow("range around") << u(u"1000..1500") << inv << true;
        QTest::newRow("range below") << u(u"100..500") << inv << false;
        QTest::newRow("equal total") << u(u"=1200") << inv << true;
        QTest::newRow("equal a line") << u(u"200,00") << inv << true;
        QTest::newRow("equal nothing") << u(u"=300") << inv << false;
        QTest::newRow("greater looks only at the total") << u(u">1300") << inv << false;
        // Words: partner, basis, number, type, title, reference, lines; any case.
        QTest::newRow("partner") << u(u"лотос") << inv << true;
        QTest::newRow("basis") << u(u"НОЕМВРИ") << inv << true;
        QTest::newRow("title") << u(u"фактура") << inv << true;
        QTest::newRow("reference") << u(u"ФА") << inv << true;
        QTest::newRow("type and account") << u(u"ФА 411") << inv << true;
        QTest::newRow("type and missing account") << u(u"ФА 401") << inv << false;
        QTest::newRow("line note") << u(u"основа") << inv << true;
        QTest::newRow("number text") << u(u"0042") << inv << true;
        QTest::newRow("missing word") << u(u"склад") << inv << false;
        QTest::newRow("digits as the total") << u(u"1200") << inv << true;
        QTest::newRow("digits as a line") << u(u"200") << inv << true;
        QTest::newRow("digits in the text") << u(u"4532") << inv << true;
        QTest::newRow("digits nowhere") << u(u"777") << inv << false;
        QTest::newRow("all four") << u(u"наем @иван 11.2026 >=100") << inv << true;
        QTest::newRow("all four, one fails") << u(u"наем @иван 12.2026 >=100") << inv << false;
        // Without VAT base the total is the sum of the lines.
        QTest::newRow("order total") << u(u"=500") << ord << true;
        QTest::newRow("order line") << u(u"300,00") << ord << true;
        QTest::newRow("order word with operator") << u(u"> 400") << ord << false;
        QTest::newRow("order word with operator, digits") << u(u"> 500") << ord << true;
        QTest::newRow("order title") << u(u"мемориален") << ord << true;
        // A comparison still being typed narrows nothing yet.
        QTest::newRow("half-typed greater") << u(u"наем >") << inv << true;
        QTest::newRow("half-typed at least") << u(u"наем >=") << inv << true;
        QTest::newRow("half-typed range") << u(u"наем ..") << inv << true;
        QTest::newRow("half-typed, other word") << u(u"склад <") << inv << false;
        // A red storno: negative lines and a negative total.
        QTest::newRow("storno below zero") << u(u"<0") << red << true;
        QTest::newRow("storno negative line") << u(u"=-300") << red << true;
        QTest::newRow("storno positive line") << u(u"=300") << red << false;
        QTest::newRow("storno title") << u(u"сторно") << red << true;
        // The drafts alone; the invoice has not been posted.
        Document posted = inv;
        posted.posted = true;
        QTest::newRow("a draft") << u(u"чернови") << inv << true;
        QTest::newRow("a posted document") << u(u"чернови") << posted << false;
        QTest::newRow("a draft, other partner") << u(u"чернови мелон") << inv << false;
    }

    void matches()
    {
        QFETCH(QString, typed);
        QFETCH(Document, document);
        QFETCH(bool, expected);
        QCOMPARE(DocumentQuery::parse(typed).matches(document), expected);
    }

    void defaultQueryMatchesEverything()
    {
        const DocumentQuery q;
        QVERIFY(q.matches(invoice()));
        QVERIFY(q.matches(Document{}));
    }

    void documentWithoutDateFailsAPeriod()
    {
        Document d = invoice();
        d.date = QDate();
        QVERIFY(!DocumentQuery::parse(QStringLiteral("11.2026")).matches(d));
        QVERIFY(DocumentQuery::parse(QStringLiteral("@мария")).matches(d));
    }
};

} // namespace

BRINMARK_TEST(TestDocumentQuery)
#include "tst_document_query.moc"
