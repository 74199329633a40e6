#include "BrinmarkTest.h"
#include "ChiefFixture.h"
#include "data/Database.h"
#include "services/common/LegalParams.h"

#include <QTest>

namespace {

using namespace tolmo;

class TestLegalParams : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    LegalParamService service(const QString &user = QStringLiteral("chief")) const
    {
        return LegalParamService(*db, user);
    }
    QString lastAudit() const
    {
        return db->scalar(QStringLiteral("SELECT action || ' | ' || user_name || ' | ' || entity "
                                         "FROM audit_log ORDER BY id DESC LIMIT 1"))
            .toString();
    }
    int audits() const { return db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toInt(); }
    int values() const { return db->scalar(QStringLiteral("SELECT COUNT(*) FROM legal_params")).toInt(); }

private Q_SLOTS:
    void init()
    {
        db = test::companyWithChief(QStringLiteral("bob"), QStringLiteral("Боб"), QStringLiteral("accountant"));
    }
    void cleanup() { db.reset(); }

    void lookupByDate_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("text");   // the value, or "-" for none
        QTest::addColumn<qint64>("decimal"); // -1: decimal() refuses
        QTest::newRow("day before a change") << "payroll.max_insurable" << QDate(2026, 7, 31) << "2111.64" << 2111640000LL;
        QTest::newRow("day of a change") << "payroll.max_insurable" << QDate(2026, 8, 1) << "2300.00" << 2300000000LL;
        QTest::newRow("long after") << "payroll.max_insurable" << QDate(2031, 1, 1) << "2300.00" << 2300000000LL;
        QTest::newRow("before the first") << "payroll.max_insurable" << QDate(2025, 12, 31) << "-" << -1LL;
        QTest::newRow("first day") << "vat.rate.standard" << QDate(2007, 1, 1) << "20" << 20000000LL;
        QTest::newRow("day before first") << "vat.rate.standard" << QDate(2006, 12, 31) << "-" << -1LL;
        QTest::newRow("changed by an upgrade") << "payroll.employer_rate" << QDate(2026, 3, 1) << "18.52" << 18520000LL;
        QTest::newRow("six decimals") << "currency.bgn_per_eur" << QDate(2026, 1, 1) << "1.95583" << 1955830LL;
        QTest::newRow("zero") << "payroll.gvrs_rate" << QDate(2026, 1, 1) << "0" << 0LL;
        QTest::newRow("text value") << "currency.functional" << QDate(2026, 1, 1) << "EUR" << -1LL;
        QTest::newRow("empty dates value") << "calendar.extra_nonworking" << QDate(2026, 3, 1) << "" << -1LL;
        QTest::newRow("never seeded") << "interest.late_rate" << QDate(2026, 1, 1) << "-" << -1LL;
        QTest::newRow("unknown key") << "no.such" << QDate(2026, 1, 1) << "-" << -1LL;
        QTest::newRow("invalid date") << "vat.rate.standard" << QDate() << "-" << -1LL;
    }
    void lookupByDate()
    {
        QFETCH(QString, key);
        QFETCH(QDate, date);
        QFETCH(QString, text);
        QFETCH(qint64, decimal);
        const std::optional<QString> found = legal::value(*db, key, date);
        QCOMPARE(found.has_value(), text != QLatin1String("-"));
        if (found) {
            QCOMPARE(*found, text);
            QVERIFY(!found->isNull());
        }
        if (decimal >= 0) {
            QCOMPARE(legal::decimal(*db, key, date).value, decimal);
            return;
        }
        try {
            legal::decimal(*db, key, date);
            QFAIL("decimal() accepted a missing or unreadable value");
        } catch (const DbError &e) {
            QCOMPARE(e.message, legal::missingSentence(*db, key, date));
        }
    }

    void missingMessage()
    {
        try {
            legal::decimal(*db, QStringLiteral("payroll.max_insurable"), QDate(2025, 12, 31));
            QFAIL("no exception");
        } catch (const DbError &e) {
            QCOMPARE(e.message, QStringLiteral("Липсва законов параметър „Максимален осигурителен доход, EUR“ към 31.12.2025: въведете "
                                               "го във „Файл › Настройки › Законови параметри“."));
        }
    }

    void definitions()
    {
        const QList<LegalParamDef> list = service().defs();
        QCOMPARE(list.size(), 81); // with the norms of per diems abroad of twenty countries
        QCOMPARE(list.first().key, QStringLiteral("vat.rate.standard"));
        QCOMPARE(list.first().title, QStringLiteral("Стандартна ставка на ДДС, %"));
        QCOMPARE(list.first().section, QStringLiteral("ДДС"));
        QCOMPARE(list.first().kind, QStringLiteral("percent"));
        QCOMPARE(list.first().basis, QStringLiteral("ЗДДС, чл. 66"));
        QCOMPARE(list.last().key, QStringLiteral("corp.withholding_other"));
        QStringList keys;
        for (const LegalParamDef &d : list)
            keys << d.key;
        // Equal sort numbers fall back to the key.
        QCOMPARE(keys.indexOf(QStringLiteral("payroll.tzpb_min")), keys.indexOf(QStringLiteral("payroll.sick_employer_rate")) + 1);
        QVERIFY(service().def(QStringLiteral("calendar.vat_day")).has_value());
        QCOMPARE(service().def(QStringLiteral("calendar.vat_day"))->kind, QStringLiteral("day"));
        QVERIFY(!service().def(QStringLiteral("foo.bar")).has_value());
    }

    void listsAndHistory()
    {
        db->exec(QStringLiteral("INSERT INTO legal_params (key, valid_from, value) VALUES ('zz.orphan', '2020-01-01', 'x')"));
        const QList<LegalParam> list = service().all();
        QCOMPARE(list.size(), 71); // the least seniority rate, the minimum insurable income and the per diems at home and abroad are seeded too
        QCOMPARE(list.first().key, QStringLiteral("vat.rate.standard"));
        QCOMPARE(list.last().key, QStringLiteral("zz.orphan"));
        QCOMPARE(list.first().source, QStringLiteral("вграден"));
        QCOMPARE(list.first().changedBy, QString());
        const QList<LegalParam> history = service().history(QStringLiteral("payroll.max_insurable"));
        QCOMPARE(history.size(), 2);
        QCOMPARE(history.at(0).validFrom, QDate(2026, 8, 1));
        QCOMPARE(history.at(0).value, QStringLiteral("2300.00"));
        QCOMPARE(history.at(1).validFrom, QDate(2026, 1, 1));
    }

    void problems_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");
        const QString enter = QStringLiteral("Въведете стойност.");
        const QString number = QStringLiteral("Въведете неотрицателно число с десетична точка.");
        const QString percent = QStringLiteral("Процентът е между 0 и 100.");
        const QString amount = QStringLiteral("Въведете сума с две десетични цифри.");
        const QString day = QStringLiteral("Въведете ден от месеца, от 1 до 31.");
        const QString monthday = QStringLiteral("Въведете месец и ден като ММ-ДД, например 06-30.");
        const QString dates = QStringLiteral("Датите се изписват като ГГГГ-ММ-ДД, разделени със запетая.");
        QTest::newRow("percent 100") << "percent" << "100" << "";
        QTest::newRow("percent 101") << "percent" << "101" << percent;
        QTest::newRow("percent 100.000001") << "percent" << "100.000001" << percent;
        QTest::newRow("percent comma") << "percent" << " 13,78 " << "";
        QTest::newRow("percent negative") << "percent" << "-1" << number;
        QTest::newRow("percent empty") << "percent" << "  " << enter;
        QTest::newRow("percent word") << "percent" << "двайсет" << number;
        QTest::newRow("number large") << "number" << "360" << "";
        QTest::newRow("number seven decimals") << "number" << "0.0000001" << number;
        QTest::newRow("amount") << "amount" << "2111.64" << "";
        QTest::newRow("amount three decimals") << "amount" << "12.345" << amount;
        QTest::newRow("amount negative") << "amount" << "-5" << amount;
        QTest::newRow("day 1") << "day" << "1" << "";
        QTest::newRow("day 31") << "day" << "31" << "";
        QTest::newRow("day 0") << "day" << "0" << day;
        QTest::newRow("day 32") << "day" << "32" << day;
        QTest::newRow("day decimal") << "day" << "14.5" << day;
        QTest::newRow("day huge") << "day" << "99999999999" << day;
        QTest::newRow("monthday") << "monthday" << "06-30" << "";
        QTest::newRow("monthday leap day") << "monthday" << "02-29" << "";
        QTest::newRow("monthday 02-30") << "monthday" << "02-30" << monthday;
        QTest::newRow("monthday 13-01") << "monthday" << "13-01" << monthday;
        QTest::newRow("monthday 2-30") << "monthday" << "2-30" << monthday;
        QTest::newRow("monthday empty") << "monthday" << "" << enter;
        QTest::newRow("dates empty") << "dates" << "" << "";
        QTest::newRow("dates list") << "dates" << " 2026-12-28, ,2026-12-29," << "";
        QTest::newRow("dates bad") << "dates" << "2026-12-28,28.12.2026" << dates;
        QTest::newRow("dates impossible") << "dates" << "2026-02-30" << dates;
        QTest::newRow("text") << "text" << "EUR" << "";
        QTest::newRow("text empty") << "text" << "" << enter;
        QTest::newRow("unknown kind") << "colour" << "red" << "";
    }
    void problems()
    {
        QFETCH(QString, kind);
        QFETCH(QString, value);
        QFETCH(QString, error);
        QCOMPARE(LegalParamService::problem(kind, value), error);
    }

    void displays_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("percent") << "percent" << "20" << "20 %";
        QTest::newRow("percent decimals") << "percent" << "13.78" << "13,78 %";
        QTest::newRow("percent unreadable") << "percent" << "x" << "x";
        QTest::newRow("amount") << "amount" << "5112.92" << QStringLiteral("5\u00A0112,92");
        QTest::newRow("amount unreadable") << "amount" << "1.234" << "1.234";
        QTest::newRow("day") << "day" << "25" << "25-о число";
        QTest::newRow("monthday") << "monthday" << "09-30" << "30.09";
        QTest::newRow("dates none") << "dates" << "" << "няма";
        QTest::newRow("dates") << "dates" << "2026-12-28, 2026-12-29" << "28.12.2026, 29.12.2026";
        QTest::newRow("dates with a bad part") << "dates" << "2026-12-28,x" << "28.12.2026, ";
        QTest::newRow("number") << "number" << "1.95583" << "1.95583";
        QTest::newRow("text") << "text" << "EUR" << "EUR";
    }
    void displays()
    {
        QFETCH(QString, kind);
        QFETCH(QString, value);
        QFETCH(QString, shown);
        QCOMPARE(LegalParamService::display(kind, value), shown);
    }

    void setRefusals_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");
        const QDate d(2027, 1, 1);
        QTest::newRow("no right") << "bob" << "vat.rate.standard" << d << "21"
                                  << "Нямате право за това действие: Администрация · настройки и политика за вход "
                                     "(роля Оперативен счетоводител).";
        QTest::newRow("unknown key") << "chief" << "foo.bar" << d << "1" << "Непознат параметър foo.bar.";
        QTest::newRow("no date") << "chief" << "vat.rate.standard" << QDate() << "21"
                                 << "Датата „в сила от“ е във вид дд.мм.гггг.";
        QTest::newRow("percent 101") << "chief" << "vat.rate.standard" << d << "101" << "Процентът е между 0 и 100.";
        QTest::newRow("amount 12.345") << "chief" << "cash.payment_limit" << d << "12.345"
                                       << "Въведете сума с две десетични цифри.";
        QTest::newRow("day 0") << "chief" << "calendar.vat_day" << d << "0" << "Въведете ден от месеца, от 1 до 31.";
        QTest::newRow("day 32") << "chief" << "calendar.vat_day" << d << "32" << "Въведете ден от месеца, от 1 до 31.";
        QTest::newRow("monthday 2-30") << "chief" << "calendar.corporate_return" << d << "2-30"
                                       << "Въведете месец и ден като ММ-ДД, например 06-30.";
        QTest::newRow("empty text") << "chief" << "currency.functional" << d << " " << "Въведете стойност.";
    }
    void setRefusals()
    {
        QFETCH(QString, user);
        QFETCH(QString, key);
        QFETCH(QDate, date);
        QFETCH(QString, value);
        QFETCH(QString, error);
        const int before = values();
        const IdResult r = service(user).set(key, date, value, QStringLiteral("бележка"));
        QCOMPARE(r.error, error);
        QCOMPARE(r.id, 0);
        QCOMPARE(values(), before);
        QCOMPARE(audits(), 0);
    }

    void setAndRemove()
    {
        const LegalParamService s = service();
        QCOMPARE(s.set(QStringLiteral("vat.rate.standard"), QDate(2027, 1, 1), QStringLiteral(" 100 "),
                       QStringLiteral("  по   закон "))
                     .error,
                 QString());
        QCOMPARE(lastAudit(), QStringLiteral("Законов параметър „Стандартна ставка на ДДС, %“ от 01.01.2027: 100 % | chief | legal_param"));
        QCOMPARE(legal::value(*db, QStringLiteral("vat.rate.standard"), QDate(2027, 6, 1)), QStringLiteral("100"));
        QCOMPARE(legal::value(*db, QStringLiteral("vat.rate.standard"), QDate(2026, 12, 31)), QStringLiteral("20"));
        LegalParam entered = s.history(QStringLiteral("vat.rate.standard")).first();
        QCOMPARE(entered.source, QStringLiteral("потребител"));
        QCOMPARE(entered.note, QStringLiteral("по закон"));
        QCOMPARE(entered.changedBy, QStringLiteral("chief"));
        QVERIFY(QDateTime::fromString(db->scalar(QStringLiteral("SELECT changed_at FROM legal_params WHERE key = "
                                                               "'vat.rate.standard' AND valid_from = '2027-01-01'"))
                                          .toString(),
                                      QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
                    .isValid());

        // An empty dates value is a value; a missing note is stored as an empty text.
        QVERIFY(s.set(QStringLiteral("calendar.extra_nonworking"), QDate(2027, 1, 1), QString(), QString()).ok());
        QCOMPARE(lastAudit(), QStringLiteral("Законов параметър „Допълнителни неприсъствени дни“ от 01.01.2027: няма | chief | legal_param"));

        // A seeded value is refused for removal until a hand-entered one replaces it.
        const QDate seeded(2020, 7, 1);
        QCOMPARE(s.remove(QStringLiteral("vat.rate.reduced"), seeded).error,
                 QStringLiteral("Стойностите, които идват с програмата, не се изтриват. Въведете нова стойност с "
                                "по-късна дата."));
        QVERIFY(s.set(QStringLiteral("vat.rate.reduced"), seeded, QStringLiteral("9,5"), QString()).ok());
        QCOMPARE(s.history(QStringLiteral("vat.rate.reduced")).size(), 1);
        QCOMPARE(s.history(QStringLiteral("vat.rate.reduced")).first().source, QStringLiteral("потребител"));
        QCOMPARE(s.remove(QStringLiteral("vat.rate.reduced"), seeded).error, QString());
        QCOMPARE(lastAudit(), QStringLiteral("Изтрита стойност на законов параметър vat.rate.reduced от 01.07.2020 | chief | legal_param"));
        QVERIFY(!legal::value(*db, QStringLiteral("vat.rate.reduced"), QDate(2026, 1, 1)).has_value());

        QCOMPARE(s.remove(QStringLiteral("vat.rate.reduced"), seeded).error, QStringLiteral("Няма такава стойност."));
        QCOMPARE(s.remove(QStringLiteral("vat.rate.standard"), QDate()).error, QStringLiteral("Няма такава стойност."));
        const int before = audits();
        QVERIFY(service(QStringLiteral("bob")).remove(QStringLiteral("vat.rate.standard"), QDate(2027, 1, 1))
                    .error.startsWith(QStringLiteral("Нямате право")));
        QCOMPARE(audits(), before);
        QVERIFY(legal::value(*db, QStringLiteral("vat.rate.standard"), QDate(2027, 1, 1)).has_value());
    }

    void extraNonWorkingDays()
    {
        db->exec(QStringLiteral("UPDATE legal_params SET value = '2026-05-05' WHERE key = 'calendar.extra_nonworking'"));
        db->exec(QStringLiteral("INSERT INTO legal_params (key, valid_from, value) VALUES "
                                "('calendar.extra_nonworking', '2028-01-01', '2028-01-02, x, ,'), "
                                "('calendar.extra_nonworking', '2028-06-01', '2028-06-02')"));
        QCOMPARE(service().extraNonWorking(QDate(2026, 5, 10)),
                 (QSet<QDate>{QDate(2026, 5, 5), QDate(2028, 1, 2)}));
        QCOMPARE(service().extraNonWorking(QDate(2024, 1, 1)), QSet<QDate>{QDate(2026, 5, 5)});
        QCOMPARE(service().extraNonWorking(QDate(2023, 12, 31)), QSet<QDate>());
        QCOMPARE(service().extraNonWorking(QDate(2026, 6, 1)).size(), 3);
    }
};

} // namespace

BRINMARK_TEST(TestLegalParams)
#include "tst_legal_params.moc"
