#include "BrinmarkTest.h"
#include "ChiefFixture.h"
#include "data/Database.h"
#include "services/company/LogoService.h"
#include "services/company/PolicyService.h"

#include <QTest>

using namespace tolmo;

using RateMap = QMap<QString, QString>;
Q_DECLARE_METATYPE(RateMap)

namespace {

namespace {

QByteArray withSignature(const char *hex, qsizetype size)
{
    QByteArray bytes = QByteArray::fromHex(hex);
    bytes.append(QByteArray(size - bytes.size(), 'x'));
    return bytes;
}

} // namespace

class TestPolicyLogo : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    PolicyService policy() const { return PolicyService(*db, QStringLiteral("Главна")); }
    LogoService logos() const { return LogoService(*db, QStringLiteral("Главна")); }
    QString setting(const QString &key) const
    {
        return db->scalar(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key}).toString();
    }
    int audits() const { return db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toInt(); }
    QString lastAudit() const { return test::lastAuditRow(*db); }
    QString rates() const
    {
        QStringList out;
        const AccountingPolicy p = policy().policy();
        for (auto it = p.deprRates.cbegin(); it != p.deprRates.cend(); ++it)
            out << it.key() + QLatin1Char('=') + it.value().toString();
        return out.join(QLatin1Char(' '));
    }

private Q_SLOTS:
    void init()
    {
        db = test::companyWithChief(QStringLiteral("acc"), QStringLiteral("Счетоводител"), QStringLiteral("accountant"));
    }
    void cleanup() { db.reset(); }

    void newCompanyPolicy()
    {
        const AccountingPolicy p = policy().policy();
        QCOMPARE(p.assetThreshold, Money{});
        QCOMPARE(p.stockMethod, QStringLiteral("average"));
        QCOMPARE(rates(), QStringLiteral("I=4 II=30 III=10 IV=50 V=25 VI=33,33 VII=15"));
        QVERIFY(!p.stornoReverse);
        QVERIFY(!p.fourEyes);
        QCOMPARE(PolicyService::stockMethodTitle(QStringLiteral("average")), QStringLiteral("Средно претеглена стойност"));
        QCOMPARE(PolicyService::stockMethodTitle(QStringLiteral("fifo")), QStringLiteral("fifo"));
    }

    void unreadableSettings()
    {
        db->exec(QStringLiteral("DELETE FROM settings WHERE key = 'policy.depr_rate.VI'"));
        db->exec(QStringLiteral("UPDATE settings SET value = 'много' WHERE key = 'policy.depr_rate.II'"));
        db->exec(QStringLiteral("UPDATE settings SET value = '' WHERE key = 'policy.stock_method'"));
        db->exec(QStringLiteral("UPDATE settings SET value = '01' WHERE key = 'storno_reverse'"));
        db->exec(QStringLiteral("UPDATE settings SET value = '1' WHERE key = 'four_eyes'"));
        db->exec(QStringLiteral("UPDATE settings SET value = 'abc' WHERE key = 'policy.asset_threshold'"));
        const AccountingPolicy p = policy().policy();
        QCOMPARE(rates(), QStringLiteral("I=4 III=10 IV=50 V=25 VII=15"));
        QCOMPARE(p.stockMethod, QStringLiteral("average"));
        QVERIFY(!p.stornoReverse);
        QVERIFY(p.fourEyes);
        QCOMPARE(p.assetThreshold, Money{});
    }

    void save_data()
    {
        QTest::addColumn<qint64>("threshold");
        QTest::addColumn<RateMap>("input");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("after");

        const QString unchanged = QStringLiteral("I=4 II=30 III=10 IV=50 V=25 VI=33,33 VII=15");
        QTest::newRow("threshold only") << qint64(0) << RateMap{} << "" << unchanged;
        QTest::newRow("comma and trailing zeros") << qint64(150000) << RateMap{{"II", " 12,50 "}} << ""
                                                  << "I=4 II=12,5 III=10 IV=50 V=25 VI=33,33 VII=15";
        QTest::newRow("bounds") << qint64(0) << RateMap{{"I", "0.000001"}, {"III", "100"}, {"VIII", "x"}} << ""
                                << "I=0,000001 II=30 III=100 IV=50 V=25 VI=33,33 VII=15";
        QTest::newRow("negative threshold") << qint64(-1) << RateMap{{"II", "0"}}
                                            << "Прагът на същественост не може да е отрицателен." << unchanged;
        QTest::newRow("zero rate") << qint64(0) << RateMap{{"II", "0"}} << "Нормата за категория II е между 0 и 100 %."
                                   << unchanged;
        QTest::newRow("empty rate") << qint64(0) << RateMap{{"II", ""}} << "Нормата за категория II е между 0 и 100 %."
                                    << unchanged;
        QTest::newRow("above 100") << qint64(0) << RateMap{{"VI", "100.000001"}}
                                   << "Нормата за категория VI е между 0 и 100 %." << unchanged;
        QTest::newRow("first failing in list order")
            << qint64(0) << RateMap{{"V", "-1"}, {"II", "200"}, {"I", "5"}} << "Нормата за категория II е между 0 и 100 %."
            << unchanged;
    }
    void save()
    {
        QFETCH(qint64, threshold);
        QFETCH(RateMap, input);
        QFETCH(QString, error);
        QFETCH(QString, after);
        const int before = audits();
        const IdResult r = policy().save(Money{threshold}, input);
        QCOMPARE(r.error, error);
        QCOMPARE(rates(), after);
        QCOMPARE(audits(), before + (error.isEmpty() ? 1 : 0));
        if (error.isEmpty()) {
            QCOMPARE(setting(QStringLiteral("policy.asset_threshold")), Money{threshold}.toPlainString());
            QCOMPARE(policy().policy().assetThreshold, Money{threshold});
            QCOMPARE(lastAudit(), QStringLiteral("Променена счетоводна политика|settings|-"));
        } else {
            QCOMPARE(setting(QStringLiteral("policy.asset_threshold")), QStringLiteral("0"));
        }
    }

    void storedWithPoint()
    {
        QVERIFY(policy().save(Money{}, {{QStringLiteral("II"), QStringLiteral("12,50")}}).ok());
        QCOMPARE(setting(QStringLiteral("policy.depr_rate.II")), QStringLiteral("12.5"));
        QCOMPARE(setting(QStringLiteral("policy.asset_threshold")), QStringLiteral("0.00"));
    }

    void policyRight()
    {
        const IdResult r = PolicyService(*db, QStringLiteral("Счетоводител")).save(Money{100}, {});
        QVERIFY(r.error.startsWith(QStringLiteral("Нямате право за това действие")));
    }

    void logo_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("mime");

        // A whole one-pixel image, as an image program writes it.
        const QByteArray png = QByteArray::fromHex(
            "89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de0000000c49444154789c63f8cfc0000003"
            "010100c9fe92ef0000000049454e44ae426082");
        QTest::newRow("real png") << png << "" << "image/png";
        QTest::newRow("jpeg signature") << withSignature("FFD8FFE0", 1) << "" << "image/jpeg";
        QTest::newRow("png at the limit") << withSignature("89504E470D0A1A0A", 524288) << "" << "image/png";
        QTest::newRow("png over the limit") << withSignature("89504E470D0A1A0A", 524289)
                                            << "Логото е по-голямо от 512 KB. Намалете изображението." << "";
        QTest::newRow("gif") << QByteArray("GIF89a\x01\x00\x01\x00") << "Логото трябва да е PNG или JPEG файл." << "";
        QTest::newRow("big gif") << withSignature("474946383961", 600000) << "Логото трябва да е PNG или JPEG файл." << "";
        QTest::newRow("short png prefix") << QByteArray::fromHex("89504E47") << "Логото трябва да е PNG или JPEG файл."
                                          << "";
        QTest::newRow("two jpeg bytes") << QByteArray::fromHex("FFD8") << "Логото трябва да е PNG или JPEG файл." << "";
        // A few hundred KB of PNG that hold 20 000 × 20 000 pixels, which no
        // PDF could print; the header tells, before anything decodes it.
        const auto pngOf = [](quint32 width, quint32 height) {
            QByteArray header = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
            for (const quint32 side : {width, height})
                for (int shift = 24; shift >= 0; shift -= 8)
                    header.append(char(side >> shift & 0xff));
            return header + QByteArray::fromHex("0802000000907753de") + QByteArray(1000, '\0');
        };
        const auto jpegOf = [](int width, int height) {
            QByteArray bytes = QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000ffc00011");
            bytes.append(char(8)).append(char(height >> 8)).append(char(height & 0xff));
            bytes.append(char(width >> 8)).append(char(width & 0xff));
            return bytes + QByteArray(200, '\0');
        };
        QTest::newRow("png of 20 000 × 20 000 pixels")
            << pngOf(20000, 20000)
            << "Логото е 20000 × 20000 пиксела, а се допускат до 2000 × 2000: на документите се печата високо 56 "
               "пиксела. Намалете изображението."
            << "";
        QTest::newRow("png of 2 000 × 2 000 pixels") << pngOf(2000, 2000) << "" << "image/png";
        QTest::newRow("a banner 2 001 pixels wide")
            << pngOf(2001, 300)
            << "Логото е 2001 × 300 пиксела, а се допускат до 2000 × 2000: на документите се печата високо 56 пиксела. "
               "Намалете изображението."
            << "";
        QTest::newRow("jpeg of 5 700 × 5 700 pixels")
            << jpegOf(5700, 5700)
            << "Логото е 5700 × 5700 пиксела, а се допускат до 2000 × 2000: на документите се печата високо 56 "
               "пиксела. Намалете изображението."
            << "";
        QTest::newRow("jpeg of 600 × 200 pixels") << jpegOf(600, 200) << "" << "image/jpeg";
    }
    void logo()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QFETCH(QString, mime);
        const int before = audits();
        const IdResult r = logos().set(bytes);
        QCOMPARE(r.error, error);
        QCOMPARE(r.id, qint64(0));
        const CompanyLogo stored = logos().logo();
        if (error.isEmpty()) {
            QCOMPARE(stored.data, bytes);
            QCOMPARE(stored.mime, mime);
            QCOMPARE(lastAudit(),
                     QStringLiteral("Зададено лого на фирмата (%1 KB)|company|1").arg((bytes.size() + 1023) / 1024));
        } else {
            QVERIFY(stored.data.isEmpty() && stored.mime.isEmpty());
            QCOMPARE(audits(), before);
        }
    }

    void replaceAndRemove()
    {
        QVERIFY(logos().set(withSignature("89504E470D0A1A0A", 10)).ok());
        db->exec(QStringLiteral("UPDATE company_files SET updated_at = '2000-01-01T00:00:00'"));
        QVERIFY(logos().set(withSignature("FFD8FF", 2048)).ok());
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM company_files")).toInt(), 1);
        QCOMPARE(logos().logo().mime, QStringLiteral("image/jpeg"));
        QVERIFY(db->scalar(QStringLiteral("SELECT updated_at > '2000-01-01T00:00:00' FROM company_files")).toBool());
        QCOMPARE(lastAudit(), QStringLiteral("Зададено лого на фирмата (2 KB)|company|1"));
        QVERIFY(logos().set(QByteArray()).ok());
        QVERIFY(logos().logo().data.isEmpty());
        QCOMPARE(lastAudit(), QStringLiteral("Премахнато лого на фирмата|company|1"));
        QVERIFY(logos().set(QByteArray()).ok()); // also without a logo
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log WHERE action = 'Премахнато лого на фирмата'"))
                     .toInt(),
                 2);
        const IdResult r = LogoService(*db, QStringLiteral("Счетоводител")).set(withSignature("FFD8FF", 5));
        QVERIFY(r.error.startsWith(QStringLiteral("Нямате право за това действие")));
    }
};

} // namespace

BRINMARK_TEST(TestPolicyLogo)
#include "tst_policylogo.moc"
