// The accounts the program posts to by itself stay postable: neither the
// account form nor the chart import makes one of them a group, and a file
// in which one already is a group hears why its sales are refused.
#include "BrinmarkTest.h"
#include "ViewsFixture.h"

#include "services/documents/DocumentService.h"
#include "views/forms/FormSubmit.h"
#include "views/masterdata/TableImports.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::test;

// Everything the two ways could write: the chart and the audit trail.
QString chartState(const Database &db)
{
    return db
        .scalar(QStringLiteral("SELECT (SELECT group_concat(code || '|' || COALESCE(parent_code, '') || '|' || kind || '|' "
                               "|| active, ' ') FROM (SELECT * FROM accounts ORDER BY code)) || ' / ' || "
                               "(SELECT COUNT(*) FROM audit_log) || ' / ' || (SELECT COUNT(*) FROM account_features)"))
        .toString();
}

class TestChartGuards : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void postingAccountStaysPostable_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("posted");
        const QStringList accounts{
            QStringLiteral("411|Клиенти|вземанията от клиенти по фактурите"),
            QStringLiteral("401|Доставчици|задълженията към доставчици по фактурите"),
            QStringLiteral("4531|ДДС за покупките|ДДС по покупките"),
            QStringLiteral("4532|ДДС за продажбите|ДДС по продажбите"),
        };
        for (const QString &account : accounts) {
            const QStringList parts = account.split(QLatin1Char('|'));
            for (const char *way : {"form", "file"})
                QTest::addRow("%s by the %s", qPrintable(parts.at(0)), way)
                    << parts.at(0) << parts.at(1) << QString::fromLatin1(way) << parts.at(2);
        }
    }

    // The form saves the account as a group; the file makes it a group and
    // hangs a sub-account under it. Both are refused with the sentence of
    // the data exchange, and nothing is written.
    void postingAccountStaysPostable()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, way);
        QFETCH(QString, posted);
        std::unique_ptr<Database> db = openCompany();
        const QString before = chartState(*db);
        const QString refusal =
            QStringLiteral("Сметка %1 не може да стане групова: на нея програмата осчетоводява %2.").arg(code, posted);
        QString mailPassword;
        QStringList toasts;
        forms::SubmitContext ctx{*db, chief, QStringLiteral("Тест ООД"), QDate(2026, 3, 1), QString(), mailPassword};
        ctx.report = [&toasts](const QString &text, bool error) { toasts << (error ? QStringLiteral("!") : QString()) + text; };
        if (way == QLatin1String("form")) {
            const QVariantMap result = forms::submitForm(ctx, forms::FormKey::split(QStringLiteral("account:") + code),
                                                         {{QStringLiteral("name"), name},
                                                          {QStringLiteral("kind"), QStringLiteral("group")},
                                                          {QStringLiteral("analytics"), QString()},
                                                          {QStringLiteral("active"), true}});
            QCOMPARE(result.value(QStringLiteral("error")).toString(), refusal);
        } else {
            QTemporaryDir dir;
            QFile file(dir.filePath(QStringLiteral("chart.csv")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QStringLiteral("сметка;наименование;вид;аналитичност\n%1;%2;Групова;\n%3;%2 в България;Активна;\n")
                           .arg(code, name, code + QLatin1Char('1'))
                           .toUtf8());
            file.close();
            QVERIFY(!views::importChart(ctx, file.fileName()));
            QCOMPARE(toasts, QStringList{QStringLiteral("!Ред 2 (сметка %1): %2").arg(code, refusal)});
        }
        QCOMPARE(chartState(*db), before);
    }

    // A file made before the guard, whose 411 is already a group: the sale
    // is refused with the reason and the way back, not as a missing account.
    void saleToAGroupSaysWhy()
    {
        std::unique_ptr<Database> db = openCompany();
        db->exec(QStringLiteral("UPDATE accounts SET kind = 'group' WHERE code = '411'"));
        DocumentInput sale;
        sale.typeCode = QStringLiteral("ФА");
        sale.date = QDate(2026, 3, 10);
        sale.partnerId = partnerId(*db, QStringLiteral("Клиент ООД"));
        sale.posting.account = QStringLiteral("703");
        sale.posting.base = eur(100);
        const IdResult refused = DocumentService(*db, chief, PostingAccounts::standard()).save(sale, true);
        QCOMPARE(refused.error,
                 QStringLiteral("Сметка 411 е групова, а по групова сметка не се осчетоводява; програмата осчетоводява "
                                "на нея вземанията от клиенти по фактурите. Върнете ѝ вид, различен от „Групова“, в "
                                "„Номенклатури › Сметкоплан“."));
        // With a sub-account it cannot be given back its kind: the sentence
        // does not send the user to a step that is refused.
        db->exec(QStringLiteral("INSERT INTO accounts (code, parent_code, name, kind) "
                                "VALUES ('4111', '411', 'Клиенти в страната', 'active_passive')"));
        QCOMPARE(DocumentService(*db, chief, PostingAccounts::standard()).save(sale, true).error,
                 QStringLiteral("Сметка 411 е групова, а по групова сметка не се осчетоводява; програмата осчетоводява "
                                "на нея вземанията от клиенти по фактурите. Тя има подсметки (4111), затова видът ѝ "
                                "не може да се върне от сметкоплана."));
    }
};

} // namespace

BRINMARK_TEST(TestChartGuards)
#include "tst_chart_guards.moc"
