#include "BrinmarkTest.h"
#include "TestSupport.h"
#include "data/Document.h"
#include "services/documents/PostingEngine.h"

#include <QTest>

using namespace tolmo;

namespace {

using test::u;

PostingEngine engine()
{
    return PostingEngine(PostingAccounts::standard());
}

// "debit/credit amount note" per line.
QStringList describeWithNotes(const QList<EntryLine> &lines)
{
    QStringList out;
    for (const EntryLine &l : lines)
        out << QStringLiteral("%1/%2 %3 %4").arg(l.debit, l.credit).arg(l.amount.cents).arg(l.note);
    return out;
}

PostingInput invoiceInput(DocKind kind, qint64 base, qint64 rateMicros, const QString &account)
{
    PostingInput in;
    in.kind = kind;
    in.base = Money{base};
    in.vatRate = Decimal{rateMicros};
    in.account = account;
    return in;
}

EntryLine fullLine()
{
    EntryLine l;
    l.debit = QStringLiteral("304");
    l.credit = QStringLiteral("401");
    l.amount = Money{12345};
    l.note = u(u"Стока");
    l.partnerId = 3;
    l.quantity = Decimal{2500000};
    l.unit = u(u"бр.");
    l.currency = QStringLiteral("USD");
    l.fxAmount = Money{13580};
    l.fxRate = Decimal{1100000};
    l.itemId = 9;
    l.employeeId = 4;
    l.dims = {{1, 10}, {2, 20}};
    return l;
}

} // namespace

Q_DECLARE_METATYPE(tolmo::PostingInput)

namespace {

class TestPostingEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defaults()
    {
        const PostingInput in;
        QCOMPARE(in.kind, DocKind::order);
        QCOMPARE(in.vatRate.value, qint64(20000000));
        QCOMPARE(in.noCredit, false);
        QCOMPARE(in.coefficient.value, qint64(1000000));
        QCOMPARE(in.amount.cents, qint64(0));
        QVERIFY(in.account.isEmpty() && in.debit.isEmpty() && in.credit.isEmpty() && in.note.isEmpty());
    }

    void invoices_data()
    {
        QTest::addColumn<PostingInput>("input");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<qint64>("vat");
        QTest::addColumn<qint64>("deductible");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("error");

        const QString vat20 = u(u"ДДС 20 %");
        const QString noCredit = u(u" без право на данъчен кредит");

        QTest::newRow("sale 20 %") << invoiceInput(DocKind::sell, 10000, 20000000, QStringLiteral("703"))
                                   << QStringList{u(u"411/703 10000 Данъчна основа"), u(u"411/4532 2000 ") + vat20}
                                   << qint64(2000) << qint64(0) << qint64(12000) << QString();
        QTest::newRow("sale 9 %") << invoiceInput(DocKind::sell, 10000, 9000000, QStringLiteral("703"))
                                  << QStringList{u(u"411/703 10000 Данъчна основа"), u(u"411/4532 900 ДДС 9 %")}
                                  << qint64(900) << qint64(0) << qint64(10900) << QString();
        QTest::newRow("sale 5,5 %") << invoiceInput(DocKind::sell, 10000, 5500000, QStringLiteral("703"))
                                    << QStringList{u(u"411/703 10000 Данъчна основа"), u(u"411/4532 550 ДДС 5,5 %")}
                                    << qint64(550) << qint64(0) << qint64(10550) << QString();
        QTest::newRow("sale 0 %") << invoiceInput(DocKind::sell, 10000, 0, QStringLiteral("703"))
                                  << QStringList{u(u"411/703 10000 Данъчна основа")} << qint64(0) << qint64(0)
                                  << qint64(10000) << QString();
        // 2 cents at 20 % is 0.4 cent: rounds to no VAT at all.
        QTest::newRow("sale, VAT rounds to 0") << invoiceInput(DocKind::sell, 2, 20000000, QStringLiteral("703"))
                                               << QStringList{u(u"411/703 2 Данъчна основа")} << qint64(0)
                                               << qint64(0) << qint64(2) << QString();
        // 3 cents at 20 % is 0.6: half away from zero gives 1.
        QTest::newRow("sale, VAT rounds up") << invoiceInput(DocKind::sell, 3, 20000000, QStringLiteral("703"))
                                             << QStringList{u(u"411/703 3 Данъчна основа"), u(u"411/4532 1 ") + vat20}
                                             << qint64(1) << qint64(0) << qint64(4) << QString();

        QTest::newRow("purchase, whole credit")
            << invoiceInput(DocKind::buy, 10000, 20000000, QStringLiteral("602"))
            << QStringList{u(u"602/401 10000 Данъчна основа"), u(u"4531/401 2000 ") + vat20} << qint64(2000)
            << qint64(2000) << qint64(12000) << QString();
        PostingInput half = invoiceInput(DocKind::buy, 10000, 20000000, QStringLiteral("602"));
        half.coefficient = Decimal{500000};
        QTest::newRow("purchase, half credit")
            << half
            << QStringList{u(u"602/401 10000 Данъчна основа"), u(u"4531/401 1000 ") + vat20,
                           u(u"602/401 1000 ") + vat20 + noCredit}
            << qint64(2000) << qint64(1000) << qint64(12000) << QString();
        PostingInput none = invoiceInput(DocKind::buy, 10000, 20000000, QStringLiteral("602"));
        none.noCredit = true;
        QTest::newRow("purchase without credit")
            << none << QStringList{u(u"602/401 10000 Данъчна основа"), u(u"602/401 2000 ") + vat20 + noCredit}
            << qint64(2000) << qint64(0) << qint64(12000) << QString();
        // VAT 1 cent at a coefficient of 0.4: the deductible part rounds to 0.
        PostingInput tiny = invoiceInput(DocKind::buy, 3, 20000000, QStringLiteral("602"));
        tiny.coefficient = Decimal{400000};
        QTest::newRow("purchase, deductible rounds to 0")
            << tiny << QStringList{u(u"602/401 3 Данъчна основа"), u(u"602/401 1 ") + vat20 + noCredit} << qint64(1)
            << qint64(0) << qint64(4) << QString();
        QTest::newRow("purchase 0 %") << invoiceInput(DocKind::buy, 10000, 0, QStringLiteral("602"))
                                      << QStringList{u(u"602/401 10000 Данъчна основа")} << qint64(0) << qint64(0)
                                      << qint64(10000) << QString();

        QTest::newRow("protocol") << invoiceInput(DocKind::vop, 10000, 20000000, QStringLiteral("304"))
                                  << QStringList{u(u"304/401 10000 Данъчна основа на ВОП"),
                                                 u(u"4531/4532 2000 Самоначислен ") + vat20}
                                  << qint64(2000) << qint64(0) << qint64(10000) << QString();
        PostingInput vopNone = invoiceInput(DocKind::vop, 10000, 20000000, QStringLiteral("304"));
        vopNone.noCredit = true;
        QTest::newRow("protocol without credit")
            << vopNone
            << QStringList{u(u"304/401 10000 Данъчна основа на ВОП"),
                           u(u"304/4532 2000 Самоначислен ") + vat20 + noCredit}
            << qint64(2000) << qint64(0) << qint64(10000) << QString();
        QTest::newRow("protocol 0 %") << invoiceInput(DocKind::vop, 10000, 0, QStringLiteral("304"))
                                      << QStringList{u(u"304/401 10000 Данъчна основа на ВОП")} << qint64(0)
                                      << qint64(0) << qint64(10000) << QString();

        // Errors: the lines stay in the result.
        QTest::newRow("base 0, no account") << invoiceInput(DocKind::sell, 0, 20000000, QString())
                                            << QStringList{u(u"411/ 0 Данъчна основа")} << qint64(0) << qint64(0)
                                            << qint64(0) << u(u"Въведете данъчна основа, по-голяма от нула.");
        QTest::newRow("negative base") << invoiceInput(DocKind::sell, -10000, 20000000, QStringLiteral("703"))
                                       << QStringList{u(u"411/703 -10000 Данъчна основа"),
                                                      u(u"411/4532 -2000 ") + vat20}
                                       << qint64(-2000) << qint64(0) << qint64(-12000)
                                       << u(u"Въведете данъчна основа, по-голяма от нула.");
        QTest::newRow("no account") << invoiceInput(DocKind::buy, 10000, 20000000, QString())
                                    << QStringList{u(u"/401 10000 Данъчна основа"), u(u"4531/401 2000 ") + vat20}
                                    << qint64(2000) << qint64(2000) << qint64(12000) << u(u"Изберете сметка.");
    }

    void invoices()
    {
        QFETCH(PostingInput, input);
        QFETCH(QStringList, lines);
        QFETCH(qint64, vat);
        QFETCH(qint64, deductible);
        QFETCH(qint64, total);
        QFETCH(QString, error);
        const PostingResult r = engine().build(input);
        QCOMPARE(describeWithNotes(r.lines), lines);
        QVERIFY(r.base && r.vat && r.rate);
        QCOMPARE(r.base->cents, input.base.cents);
        QCOMPARE(r.vat->cents, vat);
        QCOMPARE(*r.rate, input.vatRate);
        QCOMPARE(r.deductible.cents, deductible);
        QCOMPARE(r.total.cents, total);
        QCOMPARE(r.fxTotal.cents, qint64(0));
        QCOMPARE(r.error, error);
        // The engine fills only accounts, amount and note.
        for (const EntryLine &l : r.lines) {
            QCOMPARE(l.partnerId, qint64(0));
            QVERIFY(l.currency.isEmpty() && l.unit.isEmpty() && l.dims.empty());
        }
    }

    void otherKinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("debit");
        QTest::addColumn<QString>("credit");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("error");
        const QString refused = u(u"Въведете сума и различни сметки по дебит и кредит.");

        QTest::newRow("bank") << int(DocKind::bank) << QStringLiteral("503") << QStringLiteral("411") << qint64(5000)
                              << u(u"  Плащане  ") << u(u"503/411 5000 Плащане") << QString();
        QTest::newRow("blank note") << int(DocKind::order) << QStringLiteral("602") << QStringLiteral("401")
                                    << qint64(1) << u(u"   ") << u(u"602/401 1 Операция") << QString();
        QTest::newRow("zero amount") << int(DocKind::cash) << QStringLiteral("501") << QStringLiteral("411")
                                     << qint64(0) << QString() << u(u"501/411 0 Операция") << refused;
        QTest::newRow("negative amount") << int(DocKind::cash) << QStringLiteral("501") << QStringLiteral("411")
                                         << qint64(-1) << QString() << u(u"501/411 -1 Операция") << refused;
        QTest::newRow("no debit") << int(DocKind::payroll) << QString() << QStringLiteral("421") << qint64(100)
                                  << QString() << u(u"/421 100 Операция") << refused;
        QTest::newRow("no credit") << int(DocKind::stock) << QStringLiteral("304") << QString() << qint64(100)
                                   << QString() << u(u"304/ 100 Операция") << refused;
        QTest::newRow("same account") << int(DocKind::order) << QStringLiteral("501") << QStringLiteral("501")
                                      << qint64(100) << QString() << u(u"501/501 100 Операция") << refused;
    }

    void otherKinds()
    {
        QFETCH(int, kind);
        QFETCH(QString, debit);
        QFETCH(QString, credit);
        QFETCH(qint64, amount);
        QFETCH(QString, note);
        QFETCH(QString, line);
        QFETCH(QString, error);
        PostingInput in;
        in.kind = static_cast<DocKind>(kind);
        in.debit = debit;
        in.credit = credit;
        in.amount = Money{amount};
        in.note = note;
        const PostingResult r = engine().build(in);
        QCOMPARE(describeWithNotes(r.lines), QStringList{line});
        QCOMPARE(r.total.cents, amount);
        QVERIFY(!r.base && !r.vat && !r.rate);
        QCOMPARE(r.deductible.cents, qint64(0));
        QCOMPARE(r.error, error);
    }

    void usesTheAccountsItIsGiven()
    {
        const PostingEngine other(PostingAccounts{QStringLiteral("4111"), QStringLiteral("4011"),
                                                  QStringLiteral("45311"), QStringLiteral("45321")});
        const PostingResult sale = other.build(invoiceInput(DocKind::sell, 10000, 20000000, QStringLiteral("703")));
        QCOMPARE(sale.lines.at(1).debit, QStringLiteral("4111"));
        QCOMPARE(sale.lines.at(1).credit, QStringLiteral("45321"));
        const PostingResult buy = other.build(invoiceInput(DocKind::buy, 10000, 20000000, QStringLiteral("602")));
        QCOMPARE(buy.lines.at(1).debit, QStringLiteral("45311"));
        QCOMPARE(buy.lines.at(1).credit, QStringLiteral("4011"));
    }

    // Red storno: the same accounts with negated amounts, so that the
    // turnovers of both sides go back down.
    void redStorno()
    {
        EntryLine second;
        second.debit = QStringLiteral("411");
        second.credit = QStringLiteral("4532");
        second.amount = Money{-2000}; // already negative: becomes positive
        second.note = u(u"ДДС 20 %");
        const QList<EntryLine> source{fullLine(), second};
        const QList<EntryLine> out = stornoLines(source);
        QCOMPARE(out.size(), 2);

        const EntryLine &a = out.at(0);
        QCOMPARE(a.debit, QStringLiteral("304"));
        QCOMPARE(a.credit, QStringLiteral("401"));
        QCOMPARE(a.amount.cents, qint64(-12345));
        QCOMPARE(a.quantity.value, qint64(-2500000));
        QCOMPARE(a.fxAmount.cents, qint64(-13580));
        QCOMPARE(a.note, u(u"Сторно: Стока"));
        QCOMPARE(a.partnerId, qint64(3));
        QCOMPARE(a.unit, u(u"бр."));
        QCOMPARE(a.currency, QStringLiteral("USD"));
        QCOMPARE(a.fxRate.value, qint64(1100000));
        QCOMPARE(a.itemId, qint64(9));
        QCOMPARE(a.employeeId, qint64(4));
        QVERIFY(a.dims == fullLine().dims);

        QCOMPARE(out.at(1).amount.cents, qint64(2000));
        QCOMPARE(out.at(1).note, u(u"Сторно: ДДС 20 %"));
        // The source is untouched.
        QCOMPARE(source.at(0).amount.cents, qint64(12345));
    }

    // Reverse entry: debit and credit exchanged, every sign kept.
    void reverseEntry()
    {
        const QList<EntryLine> out = reverseLines({fullLine()});
        QCOMPARE(out.size(), 1);
        const EntryLine &a = out.at(0);
        QCOMPARE(a.debit, QStringLiteral("401"));
        QCOMPARE(a.credit, QStringLiteral("304"));
        QCOMPARE(a.amount.cents, qint64(12345));
        QCOMPARE(a.quantity.value, qint64(2500000));
        QCOMPARE(a.fxAmount.cents, qint64(13580));
        QCOMPARE(a.note, u(u"Обратна статия: Стока"));
        QCOMPARE(a.partnerId, qint64(3));
        QCOMPARE(a.currency, QStringLiteral("USD"));
        QCOMPARE(a.fxRate.value, qint64(1100000));
        QCOMPARE(a.itemId, qint64(9));
        QCOMPARE(a.employeeId, qint64(4));
        QVERIFY(a.dims == fullLine().dims);

        // Twice: the accounts come back, the note carries the prefix twice.
        const QList<EntryLine> twice = reverseLines(out);
        QCOMPARE(twice.at(0).debit, QStringLiteral("304"));
        QCOMPARE(twice.at(0).credit, QStringLiteral("401"));
        QCOMPARE(twice.at(0).note, u(u"Обратна статия: Обратна статия: Стока"));
    }

    void emptyLists()
    {
        QVERIFY(stornoLines({}).isEmpty());
        QVERIFY(reverseLines({}).isEmpty());
    }

    // A storno of a whole sale keeps the order and reverses the total.
    void stornoOfABuiltSale()
    {
        const PostingResult sale = engine().build(invoiceInput(DocKind::sell, 10000, 20000000, QStringLiteral("703")));
        QCOMPARE(describeWithNotes(stornoLines(sale.lines)),
                 (QStringList{u(u"411/703 -10000 Сторно: Данъчна основа"), u(u"411/4532 -2000 Сторно: ДДС 20 %")}));
        QCOMPARE(describeWithNotes(reverseLines(sale.lines)),
                 (QStringList{u(u"703/411 10000 Обратна статия: Данъчна основа"),
                              u(u"4532/411 2000 Обратна статия: ДДС 20 %")}));
    }
};

} // namespace

BRINMARK_TEST(TestPostingEngine)
#include "tst_posting_engine.moc"
