// The screens and forms of attached files and their keeping periods.
#include "BrinmarkTest.h"
#include "ViewsFixture.h"

#include "data/Database.h"
#include "services/attachments/AttachmentService.h"
#include "views/Actions.h"
#include "views/Routing.h"
#include "views/attachments/AttachmentViews.h"
#include "views/forms/FormCatalogue.h"
#include "views/forms/FormSubmit.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::views;

const QDate attMarch(2026, 3, 1);

QString cellTexts(const Row &row)
{
    QStringList texts;
    for (const Cell &c : row.cells)
        texts.append(c.text);
    return texts.join(QLatin1Char('|'));
}

QString buttonKeys(const Table &t)
{
    QStringList keys;
    for (const Button &b : t.buttons)
        keys.append(b.key);
    return keys.join(QLatin1Char(','));
}

class TestAttachmentViews : public QObject {
    Q_OBJECT

    std::unique_ptr<Database> db;
    QString password;

    Context context(const QString &key, const QString &filter = QString())
    {
        Context ctx = test::contextFor(*db, test::chief, attMarch);
        ctx.arg = ViewKey::parse(key).arg;
        ctx.filter = filter;
        return ctx;
    }
    Table view(const QString &key, const QString &filter = QString())
    {
        const Builder b = builderFor(key);
        if (!b)
            qFatal("no builder for %s", qPrintable(key));
        return b(context(key, filter));
    }
    QStringList toasts;

    QVariantMap submit(const QString &key, const QVariantMap &values)
    {
        forms::SubmitContext ctx{*db, test::chief, QStringLiteral("Тест ООД"), attMarch, QString(), password};
        ctx.report = [this](const QString &text, bool) { toasts.append(text); };
        ctx.refresh = [] {};
        return forms::submitForm(ctx, forms::FormKey::split(key), values);
    }
    QVariantMap form(const QString &key)
    {
        return forms::formFor(forms::FormContext{*db, test::chief, QStringLiteral("Тест ООД"), attMarch,
                                                 QDate(2026, 3, 20)},
                              key);
    }

private Q_SLOTS:
    void init()
    {
        db = test::openCompany();
        toasts.clear();
    }

    void inboxLinkAndVersions()
    {
        const AttachmentService service(*db, test::chief);
        const qint64 partner = test::partnerId(*db, QStringLiteral("Доставчик ООД"));
        const IdResult scan = service.addToInbox(QStringLiteral("скан.txt"), "сканиран договор", QString());
        QVERIFY(scan.ok());
        Table all = view(QStringLiteral("rep.att"));
        QVERIFY(!all.placeholder);
        QCOMPARE(all.rows.size(), 1);
        QCOMPARE(all.buttons.at(2).label, QStringLiteral("Входящи (1)"));
        QCOMPARE(all.rows.first().cells.at(2).text, QStringLiteral("входящи"));
        QCOMPARE(all.rows.first().key, QStringLiteral("ui:openAttachment:%1").arg(scan.id));

        const Table inbox = view(QStringLiteral("rep.att:inbox"));
        QCOMPARE(inbox.rows.first().key, QStringLiteral("form:attlink:%1").arg(scan.id));
        QCOMPARE(buttonKeys(inbox), QStringLiteral("go:rep.ret,form:watch,go:rep.att,ui:attach:inbox"));

        // Linked through the form, the file leaves the inbox.
        const QVariantList targets = form(QStringLiteral("attlink:%1").arg(scan.id))
                                         .value(QStringLiteral("fields")).toList().first().toMap()
                                         .value(QStringLiteral("options")).toList();
        QVERIFY(std::any_of(targets.cbegin(), targets.cend(), [&](const QVariant &o) {
            return o.toMap().value(QStringLiteral("value")) == QStringLiteral("partner:%1").arg(partner);
        }));
        const QVariantMap linked = submit(QStringLiteral("attlink:%1").arg(scan.id),
                                          {{QStringLiteral("target"), QStringLiteral("partner:%1").arg(partner)}});
        QVERIFY2(linked.value(QStringLiteral("ok")).toBool(), qPrintable(linked.value(QStringLiteral("error")).toString()));
        QVERIFY(view(QStringLiteral("rep.att:inbox")).rows.isEmpty());
        const Table record = view(QStringLiteral("rep.att:partner:%1").arg(partner));
        QCOMPARE(record.subtitle, QStringLiteral("контрагент Доставчик ООД"));
        QCOMPARE(buttonKeys(record), QStringLiteral("go:rep.att,ui:attach:partner:%1").arg(partner));
        QVERIFY(view(QStringLiteral("rep.att:partner:%1").arg(partner), QStringLiteral("фактура")).rows.isEmpty());
        QCOMPARE(view(QStringLiteral("rep.att:partner:%1").arg(partner), QStringLiteral("ДОГОВОР")).rows.size(), 1);

        const IdResult second = service.add(QStringLiteral("скан.txt"), "втори", QString(), 0, scan.id, QString());
        const IdResult third = service.add(QStringLiteral("скан.txt"), "трети", QString(), 0, second.id, QString());
        const Table history = view(QStringLiteral("rep.att:hist:%1").arg(scan.id));
        QCOMPARE(history.rows.size(), 3);
        QCOMPARE(history.rows.first().rowKey, QStringLiteral("att:%1").arg(third.id));
        QCOMPARE(history.rows.first().cells.at(1).text, QStringLiteral("скан.txt · версия 3"));
        QCOMPARE(history.subtitle, QStringLiteral("„скан.txt“ · най-новата е първа"));
        QCOMPARE(buttonKeys(history), QStringLiteral("go:rep.att,form:attdestroy:%1,ui:attachVersion:%1").arg(third.id));
        // Arguments that name no record show every file.
        QCOMPARE(view(QStringLiteral("rep.att:document:0")).title, QStringLiteral("Прикачени файлове"));
        QCOMPARE(view(QStringLiteral("rep.att:document:0")).buttons.size(), 4);
    }

    // A search that hides every file says so, where the list without it
    // says there are none; the files of a record keep its name above them.
    void searchThatFindsNothing_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("emptyText");
        const QString found = QStringLiteral("Няма файлове, които отговарят на търсенето.");
        QTest::newRow("all") << "" << "няма-такова" << found;
        QTest::newRow("all, blank search") << "" << "  " << "Няма прикачени файлове.";
        QTest::newRow("inbox") << "inbox" << "няма-такова" << found;
        QTest::newRow("partner") << "partner" << "няма-такова" << found;
        QTest::newRow("partner without files") << "partner" << "" << "Няма прикачени файлове. Добавете с „Прикачи файл“.";
    }
    void searchThatFindsNothing()
    {
        QFETCH(QString, mode);
        QFETCH(QString, search);
        const qint64 partner = test::partnerId(*db, QStringLiteral("Доставчик ООД"));
        const AttachmentService service(*db, test::chief);
        if (!search.trimmed().isEmpty()) {
            QVERIFY(service.addToInbox(QStringLiteral("скан.txt"), "сканиран договор", QString()).ok());
            QVERIFY(service.add(QStringLiteral("анекс.txt"), "анекс", QStringLiteral("partner"), partner, 0, QString()).ok());
        }
        const QString key = mode == QLatin1String("partner") ? QStringLiteral("rep.att:partner:%1").arg(partner)
                            : mode.isEmpty()                 ? QStringLiteral("rep.att")
                                                             : QStringLiteral("rep.att:") + mode;
        const Table t = view(key, search);
        QVERIFY(t.rows.isEmpty());
        QTEST(t.emptyText, "emptyText");
        if (mode == QLatin1String("partner"))
            QCOMPARE(t.subtitle, QStringLiteral("контрагент Доставчик ООД"));
    }

    void retentionScreenAndDestruction()
    {
        Table empty = view(QStringLiteral("rep.ret"));
        QCOMPARE(empty.rows.size(), 2);
        QCOMPARE(empty.rows.at(1).cells.at(1).text, QStringLiteral("Файлове с изтекъл срок: 0"));

        QVariantMap saved = submit(QStringLiteral("retention:new"),
                                   {{QStringLiteral("code"), QStringLiteral("ФАКТ")},
                                    {QStringLiteral("years"), QStringLiteral("1")},
                                    {QStringLiteral("name"), QStringLiteral("Фактури")},
                                    {QStringLiteral("basis"), QStringLiteral("политика, т. 4")}});
        QVERIFY2(saved.value(QStringLiteral("ok")).toBool(), qPrintable(saved.value(QStringLiteral("error")).toString()));
        QCOMPARE(form(QStringLiteral("retention:ФАКТ")).value(QStringLiteral("title")).toString(), QStringLiteral("Фактури"));

        const AttachmentService service(*db, test::chief);
        const IdResult file = service.addToInbox(QStringLiteral("стар.txt"), "стар", QString());
        saved = submit(QStringLiteral("att:%1").arg(file.id), {{QStringLiteral("note"), QStringLiteral("архив")},
                                                              {QStringLiteral("category"), QStringLiteral("ФАКТ")},
                                                              {QStringLiteral("from"), QStringLiteral("31.12.2024")},
                                                              {QStringLiteral("history"), true}});
        QVERIFY2(saved.value(QStringLiteral("ok")).toBool(), qPrintable(saved.value(QStringLiteral("error")).toString()));
        QCOMPARE(saved.value(QStringLiteral("go")).toString(), QStringLiteral("rep.att:hist:%1").arg(file.id));

        const Table table = view(QStringLiteral("rep.ret"));
        QCOMPARE(cellTexts(table.rows.at(0)), QStringLiteral("ФАКТ|Фактури|политика, т. 4|1 година|"));
        QCOMPARE(table.rows.at(1).cells.at(1).text, QStringLiteral("Файлове с изтекъл срок: 1"));
        const Row &expired = table.rows.at(2);
        QCOMPARE(expired.key, QStringLiteral("att:destroy:%1").arg(file.id));
        QCOMPARE(expired.cells.at(3).text, QStringLiteral("изтече на 31.12.2025"));
        QCOMPARE(view(QStringLiteral("rep.att")).rows.first().cells.at(5).style, QStringLiteral("warn"));

        bool ok = false;
        QCOMPARE(runAction(context(QStringLiteral("rep.ret")), expired.key, &ok),
                 QStringLiteral("Файлът е унищожен. Записът за него остава."));
        QVERIFY(ok);
        const Row destroyed = view(QStringLiteral("rep.att")).rows.first();
        QCOMPARE(destroyed.cells.size(), 7);
        QVERIFY(destroyed.key.isEmpty());
        QVERIFY(destroyed.cells.at(5).text.startsWith(QStringLiteral("унищожен на ")));
        QCOMPARE(destroyed.cells.at(1).style, QStringLiteral("muted"));
    }

    // What each form says when it has saved.
    void submissionToasts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("toast");
        QTest::newRow("att") << "att" << "Записано.";
        QTest::newRow("attlink") << "attlink" << "Файлът е прикачен.";
        QTest::newRow("retention") << "retention" << "Срокът е записан.";
        QTest::newRow("watch, switched off") << "watch off" << "Наблюдаваната папка е изключена.";
        QTest::newRow("watch, nothing new") << "watch" << "Папката е записана. Няма нови файлове.";
        QTest::newRow("watch, a file too large")
            << "watch large"
            << "Папката е записана. Във „Входящи“ влезе 1 файл. Остава в папката: „голям.pdf“ е по-голям от 50 MB.";
    }

    void submissionToasts()
    {
        QFETCH(QString, kind);
        QFETCH(QString, toast);
        const IdResult file = AttachmentService(*db, test::chief).addToInbox(QStringLiteral("a.txt"), "a", QString());
        QTemporaryDir watched;
        const QString id = QString::number(file.id);
        QVariantMap answer;
        if (kind == QLatin1String("att"))
            answer = submit(QStringLiteral("att:") + id, {{QStringLiteral("from"), QStringLiteral("31.12.2026")}});
        else if (kind == QLatin1String("attlink"))
            answer = submit(QStringLiteral("attlink:") + id,
                            {{QStringLiteral("target"),
                              QStringLiteral("partner:%1").arg(test::partnerId(*db, QStringLiteral("Доставчик ООД")))}});
        else if (kind == QLatin1String("retention"))
            answer = submit(QStringLiteral("retention:new"), {{QStringLiteral("code"), QStringLiteral("А1")},
                                                             {QStringLiteral("name"), QStringLiteral("Архив")},
                                                             {QStringLiteral("years"), QStringLiteral("10")}});
        else {
            if (kind == QLatin1String("watch large")) {
                for (const auto &[name, size] : {std::pair{"b.pdf", qint64(0)},
                                                 std::pair{"голям.pdf", AttachmentService::maxFileSize + 1}}) {
                    QFile f(QDir(watched.path()).filePath(QString::fromUtf8(name)));
                    QVERIFY(f.open(QIODevice::ReadWrite));
                    f.write("b");
                    f.flush();
                    if (size > 0)
                        QVERIFY(f.resize(size)); // sparse: nothing is written
                    f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
                }
            }
            answer = submit(QStringLiteral("watch"),
                            {{QStringLiteral("folder"), kind == QLatin1String("watch off") ? QString() : watched.path()}});
        }
        QVERIFY2(answer.value(QStringLiteral("ok")).toBool(), qPrintable(answer.value(QStringLiteral("error")).toString()));
        QCOMPARE(toasts, QStringList{toast});
    }

    // A category is changed under the code its key names; a key naming
    // none is refused, not taken for a new one.
    void retentionKeyNamesTheCategory()
    {
        const QVariantMap answer = submit(QStringLiteral("retention:НЯМА"), {{QStringLiteral("code"), QStringLiteral("X")},
                                                                           {QStringLiteral("name"), QStringLiteral("Х")},
                                                                           {QStringLiteral("years"), QStringLiteral("3")}});
        QVERIFY(!answer.value(QStringLiteral("ok")).toBool());
        QCOMPARE(answer.value(QStringLiteral("error")).toString(), QStringLiteral("Няма такъв срок."));
        QVERIFY(AttachmentService(*db, test::chief).categories().isEmpty());
    }

    // A scan that takes nothing and has a reason says it on the form, which
    // stays open; the folder is saved all the same.
    void failedScanStaysOnTheForm()
    {
        QTemporaryDir watched;
        QFile big(QDir(watched.path()).filePath(QStringLiteral("голям.pdf")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(52428801));
        big.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
        big.close();
        const QVariantMap answer = submit(QStringLiteral("watch"), {{QStringLiteral("folder"), watched.path()}});
        QVERIFY(!answer.value(QStringLiteral("ok")).toBool());
        QCOMPARE(answer.value(QStringLiteral("error")).toString(), QStringLiteral("„голям.pdf“ е по-голям от 50 MB"));
        QVERIFY(toasts.isEmpty());
        QCOMPARE(AttachmentService(*db, test::chief).watchFolder(), watched.path());
    }

    // A file without a keeping period, attached by mistake, is destroyed
    // from its versions after the confirmation form.
    void fileWithoutPeriodIsDestroyedAfterConfirmation()
    {
        const IdResult file =
            AttachmentService(*db, test::chief).addToInbox(QStringLiteral("грешен.pdf"), "wrong", QString());
        const QString hist = QStringLiteral("rep.att:hist:%1").arg(file.id);
        QVERIFY(buttonKeys(view(hist)).contains(QStringLiteral("form:attdestroy:%1").arg(file.id)));
        const QVariantMap asked = form(QStringLiteral("attdestroy:%1").arg(file.id));
        QCOMPARE(asked.value(QStringLiteral("title")).toString(), QStringLiteral("Унищожаване на файл"));
        QCOMPARE(asked.value(QStringLiteral("subtitle")).toString(),
                 QStringLiteral("Съдържанието на „грешен.pdf“ ще бъде изтрито окончателно. Записът за файла остава в "
                                "одитната следа."));
        QCOMPARE(asked.value(QStringLiteral("ok")).toString(), QStringLiteral("Унищожи"));
        const QVariantMap answer = submit(QStringLiteral("attdestroy:%1").arg(file.id), {});
        QVERIFY2(answer.value(QStringLiteral("ok")).toBool(), qPrintable(answer.value(QStringLiteral("error")).toString()));
        QCOMPARE(toasts, QStringList{QStringLiteral("Файлът е унищожен. Записът за него остава.")});
        QVERIFY(AttachmentService(*db, test::chief).attachment(file.id)->destroyed());
        QCOMPARE(buttonKeys(view(hist)), QStringLiteral("go:rep.att"));
    }

    void watchFormScans()
    {
        QTemporaryDir watched;
        QFile f(QDir(watched.path()).filePath(QStringLiteral("скан.pdf")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("scan");
        f.flush();
        f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
        f.close();
        const QVariantMap answer = submit(QStringLiteral("watch"), {{QStringLiteral("folder"), watched.path()}});
        QVERIFY2(answer.value(QStringLiteral("ok")).toBool(), qPrintable(answer.value(QStringLiteral("error")).toString()));
        QCOMPARE(answer.value(QStringLiteral("go")).toString(), QStringLiteral("rep.att:inbox"));
        QCOMPARE(view(QStringLiteral("rep.att:inbox")).rows.size(), 1);
        QCOMPARE(form(QStringLiteral("watch")).value(QStringLiteral("fields")).toList().first().toMap()
                     .value(QStringLiteral("value")).toString(),
                 QDir::toNativeSeparators(watched.path()));
    }
};

} // namespace

BRINMARK_TEST(TestAttachmentViews)
#include "tst_attachment_views.moc"
