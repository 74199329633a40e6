#include "BrinmarkTest.h"
#include "data/Database.h"
#include "data/Document.h"
#include "data/DocumentRepository.h"
#include "services/ledger/PeriodService.h"

#include <QSqlQuery>
#include <QTest>

#include <functional>

namespace {

using namespace tolmo;

namespace {

Document memo(const QDate &date)
{
    Document doc;
    doc.typeCode = QStringLiteral("МО");
    doc.date = date;
    EntryLine l;
    l.debit = QStringLiteral("501");
    l.credit = QStringLiteral("503");
    l.amount = Money{1000};
    doc.lines = {l};
    return doc;
}

} // namespace

class TestPeriods : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;

    PeriodService chief() const { return PeriodService(*db, QStringLiteral("Главна")); }
    // "2026-01:closed,2026-02:open,..." for the rows of the table.
    QString states() const
    {
        QStringList out;
        QSqlQuery q = db->exec(QStringLiteral("SELECT printf('%04d-%02d', year, month), status FROM periods "
                                              "ORDER BY year, month"));
        while (q.next())
            out << q.value(0).toString() + QLatin1Char(':') + q.value(1).toString();
        return out.join(QLatin1Char(','));
    }
    QString lastAudit() const
    {
        return db->scalar(QStringLiteral("SELECT action || '|' || user_name || '|' || entity || '|' || "
                                         "COALESCE(entity_id, '-') FROM audit_log ORDER BY id DESC LIMIT 1"))
            .toString();
    }
    void setStates(const QString &rows) const // "2026-01:closed,..."
    {
        for (const QString &item : rows.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QStringList parts = item.split(QLatin1Char(':'));
            const QDate month = QDate::fromString(parts.at(0) + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
            // Through an update: the database refuses to replace the row of a closed month.
            db->exec(QStringLiteral("INSERT INTO periods (year, month) SELECT ?, ? "
                                    "WHERE NOT EXISTS (SELECT 1 FROM periods WHERE year = ? AND month = ?)"),
                     {month.year(), month.month(), month.year(), month.month()});
            db->exec(QStringLiteral("UPDATE periods SET status = ?, closed_by = ? WHERE year = ? AND month = ?"),
                     {parts.at(1),
                      parts.at(1) == QLatin1String("closed") ? QVariant(QStringLiteral("Някой")) : QVariant(),
                      month.year(), month.month()});
        }
    }

private Q_SLOTS:
    void init()
    {
        db = Database::openInMemory();
        db->execScript(QStringLiteral(
            "INSERT INTO accounts (code, name, kind) VALUES ('501', 'Каса', 'active'), ('503', 'Банка', 'active');\n"
            "INSERT INTO users (login, full_name, role) VALUES ('chief', 'Главна', 'chief_accountant'),\n"
            " ('bob', 'Боб', 'accountant');\n"));
    }
    void cleanup() { db.reset(); }

    void label()
    {
        QCOMPARE(periodLabel(2026, 3), QStringLiteral("03.2026"));
        QCOMPARE(periodLabel(2026, 12), QStringLiteral("12.2026"));
    }

    void emptyTable()
    {
        const Period p = chief().currentPeriod(QDate(2026, 5, 17));
        QCOMPARE(p.year, 2026);
        QCOMPARE(p.month, 5);
        QVERIFY(!p.closed);
        QVERIFY(p.closedBy.isEmpty());
        QVERIFY(!chief().isClosed(QDate(2026, 5, 17)));
        QVERIFY(chief().periods(2026).isEmpty());
    }

    void ensureYearKeepsStates()
    {
        chief().ensureYear(2026);
        setStates(QStringLiteral("2026-01:closed"));
        chief().ensureYear(2026);
        const QList<Period> list = chief().periods(2026);
        QCOMPARE(list.size(), 12);
        QVERIFY(list.at(0).closed);
        QCOMPARE(list.at(0).closedBy, QStringLiteral("Някой"));
        QVERIFY(!list.at(1).closed);
        QCOMPARE(list.at(11).month, 12);
        QVERIFY(chief().isClosed(QDate(2026, 1, 31)));
        QVERIFY(!chief().isClosed(QDate(2025, 1, 31)));
    }

    void currentPeriod_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("expected"); // yyyy-MM:closed?:closedBy
        QTest::newRow("earliest open, years back") << "2023-11:closed,2023-12:open,2024-01:open" << "2023-12:0:";
        QTest::newRow("all closed: the latest") << "2025-12:closed,2026-01:closed" << "2026-01:1:Някой";
    }
    void currentPeriod()
    {
        QFETCH(QString, rows);
        QFETCH(QString, expected);
        setStates(rows);
        const Period p = chief().currentPeriod(QDate(2026, 6, 1));
        QCOMPARE(QStringLiteral("%1-%2:%3:%4")
                     .arg(p.year)
                     .arg(p.month, 2, 10, QLatin1Char('0'))
                     .arg(p.closed ? 1 : 0)
                     .arg(p.closedBy),
                 expected);
    }

    void close_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<int>("month"); // of 2026
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("after"); // states afterwards; empty = unchanged

        const QString year = QStringLiteral("2026-01:open,2026-02:open,2026-03:open,2026-04:open");
        QTest::newRow("earlier month open") << "2026-01:closed,2026-02:closed,2026-03:open,2026-04:open" << 4 << "Главна"
                                            << "Първо приключете период 03.2026." << "";
        QTest::newRow("earliest open is named") << "2026-01:open,2026-02:closed,2026-03:open,2026-04:open" << 4
                                                << "Главна" << "Първо приключете период 01.2026." << "";
        QTest::newRow("already closed") << "2026-01:closed" << 1 << "Главна" << "Период 01.2026 вече е приключен." << "";
        QTest::newRow("no right") << year << 1 << "Боб"
                                  << "Нямате право за това действие: Отчети · приключване и отключване на периоди и "
                                     "година (роля Оперативен счетоводител)."
                                  << "";
        QTest::newRow("no such month") << year << 13 << "Главна" << "Месецът трябва да е от 1 до 12." << "";
        QTest::newRow("first month") << year << 1 << "Главна" << ""
                                     << "2026-01:closed,2026-02:open,2026-03:open,2026-04:open,2026-05:open,"
                                        "2026-06:open,2026-07:open,2026-08:open,2026-09:open,2026-10:open,"
                                        "2026-11:open,2026-12:open";
        QTest::newRow("year without rows") << "2025-11:closed,2025-12:closed" << 3 << "Главна" << ""
                                           << "2025-11:closed,2025-12:closed,2026-01:open,2026-02:open,"
                                              "2026-03:closed,2026-04:open,2026-05:open,2026-06:open,2026-07:open,"
                                              "2026-08:open,2026-09:open,2026-10:open,2026-11:open,2026-12:open";
    }
    void close()
    {
        QFETCH(QString, rows);
        QFETCH(int, month);
        QFETCH(QString, user);
        QFETCH(QString, error);
        QFETCH(QString, after);
        setStates(rows);
        const QString before = states();
        const int audits = db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toInt();

        const IdResult r = PeriodService(*db, user).close(2026, month);
        QCOMPARE(r.error, error);
        QCOMPARE(r.id, 0);
        QCOMPARE(states(), after.isEmpty() ? before : after);
        if (error.isEmpty()) {
            QCOMPARE(lastAudit(), QStringLiteral("Приключен и заключен период %1|Главна|period|-")
                                      .arg(periodLabel(2026, month)));
            QCOMPARE(db->scalar(QStringLiteral("SELECT closed_by || '|' || (closed_at GLOB '2*T*:*:*') FROM periods "
                                               "WHERE year = 2026 AND month = ?"),
                                {month})
                         .toString(),
                     QStringLiteral("Главна|1"));
        } else {
            QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM audit_log")).toInt(), audits);
        }
    }

    // Drafts are counted before anything else, even in a closed month.
    void draftsBlockClosing()
    {
        const DocumentRepository repo(*db);
        const qint64 a = repo.insertDraft(memo(QDate(2026, 3, 1)));
        const qint64 b = repo.insertDraft(memo(QDate(2026, 3, 31)));
        repo.insertDraft(memo(QDate(2026, 4, 1)));
        chief().ensureYear(2026);
        setStates(QStringLiteral("2026-01:closed,2026-02:closed"));
        QCOMPARE(chief().close(2026, 3).error, QStringLiteral("Първо осчетоводете или изтрийте черновите (2)."));
        setStates(QStringLiteral("2026-03:closed"));
        QCOMPARE(chief().close(2026, 3).error, QStringLiteral("Първо осчетоводете или изтрийте черновите (2)."));
        setStates(QStringLiteral("2026-03:open"));
        repo.markPosted(a, QStringLiteral("1"), 1, QStringLiteral("Главна"));
        repo.deleteDraft(b);
        QCOMPARE(chief().close(2026, 3).error, QString());
        QVERIFY(chief().isClosed(QDate(2026, 3, 15)));
    }

    void reopen_data()
    {
        QTest::addColumn<int>("month");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("error");
        QTest::newRow("latest later closed is named") << 3 << "Главна" << "Първо отключете период 06.2026.";
        QTest::newRow("open month") << 5 << "Главна" << "Период 05.2026 не е приключен.";
        QTest::newRow("no right") << 6 << "Боб"
                                  << "Нямате право за това действие: Отчети · приключване и отключване на периоди и "
                                     "година (роля Оперативен счетоводител).";
        QTest::newRow("latest closed") << 6 << "Главна" << "";
    }
    void reopen()
    {
        QFETCH(int, month);
        QFETCH(QString, user);
        QFETCH(QString, error);
        setStates(QStringLiteral("2026-03:closed,2026-04:closed,2026-05:open,2026-06:closed"));
        const QString before = states();
        const IdResult r = PeriodService(*db, user).reopen(2026, month);
        QCOMPARE(r.error, error);
        if (error.isEmpty()) {
            QCOMPARE(states(), QStringLiteral("2026-03:closed,2026-04:closed,2026-05:open,2026-06:open"));
            QCOMPARE(lastAudit(), QStringLiteral("Отключен период 06.2026|Главна|period|-"));
            QCOMPARE(db->scalar(QStringLiteral("SELECT quote(closed_by) || quote(closed_at) FROM periods "
                                               "WHERE year = 2026 AND month = 6"))
                         .toString(),
                     QStringLiteral("NULLNULL"));
        } else {
            QCOMPARE(states(), before);
        }
    }

    // Close forward, reopen backward, and the database follows every step.
    void closeForwardReopenBackward()
    {
        const DocumentRepository repo(*db);
        const qint64 jan = repo.insertDraft(memo(QDate(2026, 1, 10)));
        repo.markPosted(jan, QStringLiteral("1"), 1, QStringLiteral("Главна"));
        chief().ensureYear(2026);
        for (int m = 1; m <= 3; ++m)
            QCOMPARE(chief().close(2026, m).error, QString());
        QCOMPARE(chief().currentPeriod(QDate(2026, 1, 1)).month, 4);

        const auto refusal = [&](const std::function<void()> &work) {
            try {
                Transaction tx(*db);
                work();
                tx.commit();
            } catch (const DbError &e) {
                return e.message;
            }
            return QString();
        };
        const QString closed = QStringLiteral("Периодът е приключен.");
        QCOMPARE(refusal([&] { repo.insertDraft(memo(QDate(2026, 2, 28))); }), closed);
        QCOMPARE(refusal([&] { repo.setPaid(jan, true); }), closed);
        QCOMPARE(refusal([&] { repo.insertDraft(memo(QDate(2026, 4, 1))); }), QString());

        QCOMPARE(chief().reopen(2026, 1).error, QStringLiteral("Първо отключете период 03.2026."));
        QCOMPARE(chief().reopen(2026, 3).error, QString());
        QCOMPARE(chief().reopen(2026, 2).error, QString());
        QCOMPARE(chief().reopen(2026, 1).error, QString());
        QCOMPARE(refusal([&] { repo.setPaid(jan, true); }), QString());
        QVERIFY(repo.load(jan)->paid);
        QCOMPARE(chief().currentPeriod(QDate(2026, 6, 1)).month, 1);
    }
};

} // namespace

BRINMARK_TEST(TestPeriods)
#include "tst_periods.moc"
