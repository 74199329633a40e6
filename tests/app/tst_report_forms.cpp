/*
 * Uses the form object directly: takes a descriptor by its key, changes the values it starts with,
 * submits them under a key and checks the error, the view to go to or the stored row. Each test
 * opens its own company copy through openApp() and must hold on to the returned controller, since
 * Forms is constructed without it and yet works on its open company. Keys have a form name and
 * often an argument after a colon, "new" or an id, and the ids come from the "go" value of an
 * earlier submission.
 */
#include "BrinmarkTest.h"
#include "AppController.h"
#include "AppFixture.h"
#include "Forms.h"

#include "data/Database.h"

#include <QTest>

namespace {

using namespace tolmo;

// The report, schedule and project forms through the form object: what each
// descriptor starts with and where a submission leads.
class TestReportForms : public QObject {
    Q_OBJECT

    test::TemplateCompanies fixture;

    // A failed opening aborts the run, because QVERIFY cannot be used in a function that returns a
    // value.
    std::unique_ptr<AppController> openApp()
    {
        auto app = std::make_unique<AppController>(nullptr);
        app->companiesDir = fixture.dir.filePath(QStringLiteral("companies"));
        if (!app->openCompany(fixture.copy(app->companiesDir), false))
            qFatal("cannot open the company");
        return app;
    }

    // Turns the descriptor's list of fields into the key-to-value map that submit() takes, as if
    // the user had saved the form untouched. If two fields had the same key, the later value would
    // win.
    static QVariantMap valuesOf(const QVariantMap &form)
    {
        QVariantMap values;
        for (const QVariant &field : form.value("fields").toList())
            values.insert(field.toMap().value("key").toString(), field.toMap().value("value"));
        return values;
    }

private Q_SLOTS:
    void initTestCase() { fixture.create(true); }
    // Runs once after the last test, so settings stored during the run do not stay behind for the
    // next one.
    void cleanupTestCase() { QSettings().clear(); }

    void scheduleFormSavesAndLeadsToTheList()
    {
        auto app = openApp();
        Forms forms;
        const QVariantMap form = forms.form(QStringLiteral("repsched:new"));
        QCOMPARE(form.value("fields").toList().size(), 7);
        QVariantMap values = valuesOf(form);
        QCOMPARE(values.value("view").toString(), QStringLiteral("rep.tb"));
        values.insert("to", "boss@example.bg");
        values.insert("frequency", "daily");
        // Not a number on purpose: the form accepts it and the schedule is stored with day 1, as
        // the query below shows.
        values.insert("day", "x");
        const QVariantMap saved = forms.submit(QStringLiteral("repsched:new"), values);
        QVERIFY2(saved.value("ok").toBool(), qPrintable(saved.value("error").toString()));
        QCOMPARE(saved.value("go").toString(), QStringLiteral("rep.sch"));
        QCOMPARE(app->database()->scalar(QStringLiteral("SELECT day || ' ' || owner FROM report_schedules")).toString(),
                 QStringLiteral("1 ") + test::chief);
        // a typed view key outside the list is refused
        values.insert("view", "file.audit");
        // Everything but the view is as in the accepted submission, so the view alone is the
        // reason for the refusal.
        QVERIFY(!forms.submit(QStringLiteral("repsched:new"), values).value("ok").toBool());
        // sending with no mail server set up closes the dialog and sends nothing
        const QVariantMap send = forms.submit(QStringLiteral("repsend:1"), {});
        QVERIFY(send.value("ok").toBool());
        // Still empty, so the attempt left no result on the schedule; the id 1 in the key is that
        // of the first one saved.
        QCOMPARE(app->database()->scalar(QStringLiteral("SELECT last_result FROM report_schedules")).toString(), QString());
    }

    void reportFormRoundTrip()
    {
        auto app = openApp();
        Forms forms;
        QVariantMap values = valuesOf(forms.form(QStringLiteral("report:new")));
        QCOMPARE(values.value("m_debit").toBool(), true);
        QCOMPARE(values.value("m_count").toBool(), false);
        values.insert("name", "По месеци");
        values.insert("group1", "month");
        // The first and third levels are set and the second is left as the form gave it. The
        // reopened form must show month and account as levels one and two, with no gap between
        // them.
        values.insert("group3", "account");
        const QVariantMap saved = forms.submit(QStringLiteral("report:new"), values);
        QVERIFY2(saved.value("ok").toBool(), qPrintable(saved.value("error").toString()));
        const QString go = saved.value("go").toString();
        QVERIFY(go.startsWith(QStringLiteral("rep.q:")));
        // mid(6) cuts off "rep.q:" and leaves the id, which serves the keys for both editing and
        // deleting.
        const QVariantMap again = valuesOf(forms.form(QStringLiteral("report:") + go.mid(6)));
        QCOMPARE(again.value("group1").toString(), QStringLiteral("month"));
        QCOMPARE(again.value("group2").toString(), QStringLiteral("account"));
        QCOMPARE(forms.submit(QStringLiteral("reportdel:") + go.mid(6), {}).value("go").toString(), QStringLiteral("rep.q"));
        QCOMPARE(forms.submit(QStringLiteral("anfeature"), {{"feature", "partner"}}).value("go").toString(),
                 QStringLiteral("rep.an:partner"));
    }

    void projectForms()
    {
        auto app = openApp();
        Forms forms;
        QVariantMap values = valuesOf(forms.form(QStringLiteral("project:new")));
        QCOMPARE(values.value("kind").toString(), QStringLiteral("project"));
        values.insert("code", "К-1");
        values.insert("name", "Склад");
        values.insert("kind", "contract");
        // The errors are provoked one at a time. While the amount is unreadable its message is the
        // one returned, so it has to be corrected before the completion can be tested.
        values.insert("contract", "много");
        QCOMPARE(forms.submit(QStringLiteral("project:new"), values).value("error").toString(), QStringLiteral("Невалидна сума."));
        // A space between the thousands and a decimal comma are accepted: the next error is about
        // the completion and no longer about the amount.
        values.insert("contract", "10 000,00");
        values.insert("completion", "четиридесет");
        QCOMPARE(forms.submit(QStringLiteral("project:new"), values).value("error").toString(),
                 QStringLiteral("Степента на завършеност е число от 0 до 100."));
        values.insert("completion", "40");
        const QVariantMap saved = forms.submit(QStringLiteral("project:new"), values);
        QVERIFY2(saved.value("ok").toBool(), qPrintable(saved.value("error").toString()));
        // Drops the eight characters before the id, which the budget line and recognition keys
        // need.
        const QString id = saved.value("go").toString().mid(8);
        // An empty amount is refused, not read as zero.
        QCOMPARE(forms.submit(QStringLiteral("budgetline:") + id, {{"amount", ""}}).value("error").toString(),
                 QStringLiteral("Невалидна сума."));
        const QVariantMap recognise = forms.form(QStringLiteral("recognise:") + id);
        QCOMPARE(recognise.value("fields").toList().size(), 3);
        // An empty dimension, by contrast, is accepted.
        QVERIFY(forms.submit(QStringLiteral("allocrule:new"), {{"dimension", ""}}).value("ok").toBool());
        QCOMPARE(forms.form(QStringLiteral("allocrule:new")).value("fields").toList().size(), 8);
    }
};

} // namespace

BRINMARK_GUI_TEST(TestReportForms)
#include "tst_report_forms.moc"
