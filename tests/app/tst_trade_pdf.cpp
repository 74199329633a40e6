#include "BrinmarkTest.h"
#include "Startup.h"
#include "TradePdf.h"

#include "data/Database.h"
#include "services/sales/TradeService.h"

#include "DocumentFixture.h"
#include "PeerTools.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;

class TestTradePdf : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(startup::registerFonts()); }

    // A quote read back by poppler: its Cyrillic lines, totals and footer.
    void quoteReadsBack()
    {
        if (test::tool(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext is not installed (scripts/deps.sh installs poppler-utils)");
        test::DocumentCompany c;
        TradeDoc quote;
        quote.kind = QStringLiteral("quote");
        quote.date = QDate(2026, 3, 2);
        quote.validUntil = QDate(2026, 3, 31);
        quote.partnerId = c.vatClient();
        quote.note = QStringLiteral("Доставка до склада & монтаж");
        DocLine line = test::itemLine(QStringLiteral("Шкаф дъбов <голям>"), 2 * Decimal::scale, 150 * Decimal::scale);
        line.discount = Decimal{5 * Decimal::scale};
        line.unit = QStringLiteral("бр.");
        quote.lines = {line, test::itemLine(QStringLiteral("Щори"), Decimal::scale, 9500000)};
        const IdResult saved = TradeService(*c.db, QStringLiteral("Иван Петров")).save(quote);
        QVERIFY2(saved.ok(), qPrintable(saved.error));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Оферта 1.pdf"));
        QVERIFY(!writeTradePdf(*c.db, QString(), 999, path));
        QVERIFY(writeTradePdf(*c.db, QString(), saved.id, path));
        const test::ToolRun text = test::runTool(test::tool(QStringLiteral("pdftotext")),
                                                 {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
        QVERIFY2(text.ok(), qPrintable(text.report()));
        const QString out = QString::fromUtf8(text.out).simplified();
        for (const QString &expected :
             {QStringLiteral("ОФЕРТА"), QStringLiteral("№ 1 · 02.03.2026"), QStringLiteral("НЕ Е ДАНЪЧЕН ДОКУМЕНТ"),
              QStringLiteral("ПОЛУЧАТЕЛ"), QStringLiteral("Клиент ООД"), QStringLiteral("ИН по ДДС BG123456789"),
              QStringLiteral("Шкаф дъбов <голям>"), QStringLiteral("150"), QStringLiteral("285,00"),
              QStringLiteral("Щори"), QStringLiteral("9,5"), QStringLiteral("Общо, EUR"), QStringLiteral("353,40"),
              QStringLiteral("Офертата е валидна до 31.03.2026"), QStringLiteral("Доставка до склада & монтаж"),
              QStringLiteral("Съставил: Иван Петров")})
            QVERIFY2(out.contains(expected), qPrintable(expected + QStringLiteral(" in: ") + out));
        // The discount of the first line; poppler may drop the blank before "%".
        QVERIFY2(out.contains(QRegularExpression(QStringLiteral("150 5 ?% 20 %"))), qPrintable(out));
    }
};

} // namespace

BRINMARK_GUI_TEST(TestTradePdf)
#include "tst_trade_pdf.moc"
