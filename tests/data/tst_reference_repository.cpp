#include "BrinmarkTest.h"
#include "data/Database.h"
#include "data/ReferenceRepository.h"

#include <QTest>

#include <memory>

namespace {

using namespace tolmo;

namespace {

void addAccount(const Database &db, const QString &code, const QVariant &parent, const QString &kind,
                const QVariant &analytics = QVariant(), int active = 1)
{
    db.exec(QStringLiteral("INSERT INTO accounts (code, parent_code, name, kind, analytics, active) VALUES (?, ?, ?, ?, ?, ?)"),
            {code, parent, QStringLiteral("Сметка ") + code, kind, analytics, active});
}

QStringList codes(const QList<Account> &accounts)
{
    QStringList out;
    for (const Account &a : accounts)
        out << a.code;
    return out;
}

} // namespace

class TestReferenceRepository : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void chartOrder_data()
    {
        QTest::addColumn<QStringList>("inserted");
        QTest::addColumn<QStringList>("ordered");
        QTest::newRow("codes as text") << QStringList{QStringLiteral("2"), QStringLiteral("11"), QStringLiteral("101"),
                                                      QStringLiteral("10"), QStringLiteral("1")}
                                       << QStringList{QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("101"),
                                                      QStringLiteral("11"), QStringLiteral("2")};
        QTest::newRow("sub-accounts after their parents")
            << QStringList{QStringLiteral("501"), QStringLiteral("4532"), QStringLiteral("5"), QStringLiteral("411"),
                           QStringLiteral("4011"), QStringLiteral("4531"), QStringLiteral("401"), QStringLiteral("4")}
            << QStringList{QStringLiteral("4"), QStringLiteral("401"), QStringLiteral("4011"), QStringLiteral("411"),
                           QStringLiteral("4531"), QStringLiteral("4532"), QStringLiteral("5"), QStringLiteral("501")};
        QTest::newRow("heading before longer codes of its class")
            << QStringList{QStringLiteral("60"), QStringLiteral("6"), QStringLiteral("7")}
            << QStringList{QStringLiteral("6"), QStringLiteral("60"), QStringLiteral("7")};
        QTest::newRow("empty chart") << QStringList{} << QStringList{};
    }

    void chartOrder()
    {
        QFETCH(QStringList, inserted);
        QFETCH(QStringList, ordered);
        const std::unique_ptr<Database> db = Database::openInMemory();
        for (const QString &code : inserted)
            addAccount(*db, code, QVariant(), code.size() == 1 ? QStringLiteral("group") : QStringLiteral("active"));
        const ReferenceRepository repo(*db);
        QCOMPARE(codes(repo.accounts()), ordered);
        QCOMPARE(repo.accountNames().size(), ordered.size());
    }

    void accountFields()
    {
        const std::unique_ptr<Database> db = Database::openInMemory();
        addAccount(*db, QStringLiteral("4"), QVariant(), QStringLiteral("group"));
        addAccount(*db, QStringLiteral("411"), QStringLiteral("4"), QStringLiteral("active"),
                   QStringLiteral("по контрагенти"));
        addAccount(*db, QStringLiteral("412"), QStringLiteral("4"), QStringLiteral("active_passive"), QVariant(), 0);
        const ReferenceRepository repo(*db);
        const QList<Account> list = repo.accounts();
        QCOMPARE(list.size(), 3);

        const Account &group = list.at(0);
        QCOMPARE(group.code, QStringLiteral("4"));
        QCOMPARE(group.parent, QString());
        QCOMPARE(group.analytics, QString());
        QCOMPARE(group.kind, QStringLiteral("group"));
        QCOMPARE(group.active, true);

        QCOMPARE(list.at(1).parent, QStringLiteral("4"));
        QCOMPARE(list.at(1).analytics, QStringLiteral("по контрагенти"));
        QCOMPARE(list.at(1).name, QStringLiteral("Сметка 411"));
        // Inactive accounts are listed too.
        QCOMPARE(list.at(2).code, QStringLiteral("412"));
        QCOMPARE(list.at(2).kind, QStringLiteral("active_passive"));
        QCOMPARE(list.at(2).active, false);

        const QHash<QString, QString> names = repo.accountNames();
        QCOMPARE(names.size(), 3);
        QCOMPARE(names.value(QStringLiteral("412")), QStringLiteral("Сметка 412"));
    }

    void partners()
    {
        const std::unique_ptr<Database> db = Database::openInMemory();
        db->exec(QStringLiteral("INSERT INTO partners (id, name, role, eik, vat_number, city, country, address, active) "
                                "VALUES (5, 'Лотос ООД', 'Клиент', '175074752', 'BG175074752', 'София', 'BG', "
                                "'ул. Рила 1', 1)"));
        db->exec(QStringLiteral("INSERT INTO partners (id, name, country) VALUES (2, 'Müller GmbH', 'DE')"));
        db->exec(QStringLiteral("INSERT INTO partners (id, name, active) VALUES (3, 'Стар доставчик', 0)"));
        db->exec(QStringLiteral("INSERT INTO partners (id, name) VALUES (9, 'Без данни')"));
        const ReferenceRepository repo(*db);

        const QList<Partner> list = repo.partners();
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.at(0).id, qint64(2));
        QCOMPARE(list.at(1).id, qint64(5));
        QCOMPARE(list.at(2).id, qint64(9));

        const Partner &full = list.at(1);
        QCOMPARE(full.name, QStringLiteral("Лотос ООД"));
        QCOMPARE(full.role, QStringLiteral("Клиент"));
        QCOMPARE(full.eik, QStringLiteral("175074752"));
        QCOMPARE(full.vatNumber, QStringLiteral("BG175074752"));
        QCOMPARE(full.city, QStringLiteral("София"));
        QCOMPARE(full.country, QStringLiteral("BG"));
        QCOMPARE(full.address, QStringLiteral("ул. Рила 1"));

        QCOMPARE(list.at(0).country, QStringLiteral("DE"));
        const Partner &bare = list.at(2);
        QCOMPARE(bare.role, QString());
        QCOMPARE(bare.eik, QString());
        QCOMPARE(bare.vatNumber, QString());
        QCOMPARE(bare.city, QString());
        QCOMPARE(bare.address, QString());
        QCOMPARE(bare.country, QStringLiteral("BG"));

        // The single read ignores activity.
        const std::optional<Partner> old = repo.partner(3);
        QVERIFY(old);
        QCOMPARE(old->name, QStringLiteral("Стар доставчик"));
        QVERIFY(!repo.partner(0));
        QVERIFY(!repo.partner(4));
        db->exec(QStringLiteral("DELETE FROM partners WHERE id = 9"));
        QVERIFY(!repo.partner(9));
    }

    void emptyTables()
    {
        const std::unique_ptr<Database> db = Database::openInMemory();
        const ReferenceRepository repo(*db);
        QVERIFY(repo.accounts().isEmpty());
        QVERIFY(repo.accountNames().isEmpty());
        QVERIFY(repo.partners().isEmpty());
    }
};

} // namespace

BRINMARK_TEST(TestReferenceRepository)
#include "tst_reference_repository.moc"
