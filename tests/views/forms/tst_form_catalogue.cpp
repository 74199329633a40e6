#include "BrinmarkTest.h"
#include "data/Database.h"
#include "services/common/LegalParams.h"
#include "services/common/ViewPrefs.h"
#include "services/company/CompanyAdmin.h"
#include "services/company/CompanyService.h"
#include "views/forms/FormCatalogue.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace tolmo;
using namespace tolmo::forms;

namespace {

const QString chief = QStringLiteral("Яна Главна");

QVariantMap fieldOf(const QVariantMap &form, const QString &key)
{
    for (const QVariant &field : form.value(QStringLiteral("fields")).toList()) {
        if (field.toMap().value(QStringLiteral("key")).toString() == key)
            return field.toMap();
    }
    return {};
}

QStringList keysOf(const QVariantMap &form)
{
    QStringList keys;
    for (const QVariant &field : form.value(QStringLiteral("fields")).toList())
        keys.append(field.toMap().value(QStringLiteral("key")).toString());
    return keys;
}

QStringList optionValues(const QVariantMap &field)
{
    QStringList values;
    for (const QVariant &option : field.value(QStringLiteral("options")).toList())
        values.append(option.toMap().value(QStringLiteral("value")).toString());
    return values;
}

} // namespace

// The descriptors of the company, legal-parameter, submitter, role, sign-in,
// accessibility and column forms, and the answer of every other kind.
class TestFormCatalogue : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<Database> db;
    int files = 0;

    FormContext context(const QString &user = chief) const
    {
        return FormContext{*db, user, QStringLiteral("Проба ООД"), QDate(2026, 3, 1), QDate(2026, 3, 17), false, 100};
    }

private Q_SLOTS:
    void init()
    {
        db = Database::open(dir.filePath(QStringLiteral("c%1.bmk").arg(++files)));
        CompanyInfo info;
        info.name = QStringLiteral("Проба ООД");
        const IdResult created =
            CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"), 2026, chief);
        QVERIFY2(created.ok(), qPrintable(created.error));
    }

    void cleanup() { db.reset(); }

    void unknownKindsGiveTheEmptyDescriptor_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("empty") << "";
        QTest::newRow("capital") << "Login";
        QTest::newRow("trailing blank") << "login ";
        QTest::newRow("unknown") << "nosuch:1";
    }

    void unknownKindsGiveTheEmptyDescriptor()
    {
        QFETCH(QString, key);
        QVERIFY(formFor(context(), key).isEmpty());
    }

    // Every kind of the catalogue answers with its own form. Each descriptor
    // and field carries all its entries.
    void everyKindAnswers()
    {
        QCOMPARE(formKinds().size(), 157);
        int notClosable = 0;
        // The change of a VAT deal is a form of one document, the properties
        // and the destruction of an attached file forms of that file: without
        // one there is no form.
        const QStringList ofOneRecord = {QStringLiteral("vatdeal"), QStringLiteral("totp"), QStringLiteral("att"),
                                         QStringLiteral("attdestroy")};
        for (const QString &kind : formKinds()) {
            const QVariantMap form = formFor(context(), kind);
            // A note names its invoice, a VAT deal change its document, the
            // app codes their user: without one there is no form.
            if (kind == QLatin1String("note") || ofOneRecord.contains(kind)) {
                QVERIFY2(form.isEmpty(), qPrintable(kind));
                continue;
            }
            // Five keys, and a sixth on a form that deletes something and
            // opens on "Отказ".
            QCOMPARE(form.size() - (form.value(QStringLiteral("undoes")).toBool() ? 1 : 0), 5);
            QVERIFY2(form.contains(QStringLiteral("fields")), qPrintable(kind));
            notClosable += form.value(QStringLiteral("closable")).toBool() ? 0 : 1;
            // Eight keys, and a ninth on a field that another one hides.
            for (const QVariant &field : form.value(QStringLiteral("fields")).toList()) {
                const QVariantMap map = field.toMap();
                QCOMPARE(map.size() - (map.contains(QStringLiteral("hideWhen")) ? 1 : 0), 8);
            }
            // Every kind the window may ask for has its form.
            QVERIFY2(formKindBuilt(kind), qPrintable(kind));
        }
        QCOMPARE(notClosable, 1);
        QVERIFY(!formFor(context(), "login").value("closable").toBool());
    }

    void newCompanyBasis_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("basis");
        QTest::newRow("new") << "company:new" << "НСС";
        QTest::newRow("new and colon") << "company:new:" << "НСС";
        QTest::newRow("international") << "company:new:МСС" << "МСС";
        QTest::newRow("newer") << "company:newer" << "НСС";
    }

    void newCompanyBasis()
    {
        QFETCH(QString, key);
        const QVariantMap form = formFor(context(), key);
        QCOMPARE(form.value("title").toString(), QStringLiteral("Нова фирма"));
        QCOMPARE(form.value("ok").toString(), QStringLiteral("Създай"));
        QTEST(fieldOf(form, "basis").value("value").toString(), "basis");
        // Who represents the company is entered; the chief accountant is the
        // one who makes it, asked by name with a password offered, never
        // the user of the company open now.
        QCOMPARE(fieldOf(form, "representative").value("value").toString(), QString());
        QCOMPARE(fieldOf(form, "chief").value("value").toString(), QString());
        QCOMPARE(fieldOf(form, "chiefPassword").value("type").toString(), QStringLiteral("password"));
        QCOMPARE(fieldOf(form, "chiefPassword2").value("type").toString(), QStringLiteral("password"));
        QCOMPARE(fieldOf(form, "vatFrom").value("value").toString(), QString());
        QCOMPARE(fieldOf(form, "year").value("value").toString(), QStringLiteral("2026"));
    }

    void openCompanyData()
    {
        CompanyInfo info = CompanyService(*db).info();
        info.vatNumber = QStringLiteral("BG175074752");
        info.eik = QStringLiteral("175074752");
        info.vatRegisteredOn = QDate(2024, 3, 5);
        db->exec(QStringLiteral("UPDATE company SET vat_registered_on = '2024-03-05', legal_form = 'ЕАД', "
                                "size_category = 'micro' WHERE id = 1"));
        const QVariantMap form = formFor(context(), "company");
        QCOMPARE(form.value("title").toString(), QStringLiteral("Данни за фирмата"));
        QCOMPARE(keysOf(form).size(), 11);
        QCOMPARE(fieldOf(form, "vatUntil").value("value").toString(), QString());
        QCOMPARE(fieldOf(form, "legalForm").value("value").toString(), QStringLiteral("ЕАД"));
        QCOMPARE(fieldOf(form, "category").value("value").toString(), QStringLiteral("micro"));
        QCOMPARE(fieldOf(form, "name").value("value").toString(), QStringLiteral("Проба ООД"));
        QCOMPARE(fieldOf(form, "vatFrom").value("value").toString(), QStringLiteral("05.03.2024"));
    }

    void legalValue()
    {
        const LegalParamService service(*db, chief);
        const QList<LegalParamDef> defs = service.defs();
        QVERIFY(!defs.isEmpty());
        const QVariantMap fresh = formFor(context(), "legal:new");
        QCOMPARE(fieldOf(fresh, "key").value("value").toString(), defs.constFirst().key);
        QCOMPARE(optionValues(fieldOf(fresh, "key")).size(), defs.size());

        // A parameter with values: the next year and its newest value.
        QString withValues;
        for (const LegalParamDef &def : defs) {
            if (!service.history(def.key).isEmpty()) {
                withValues = def.key;
                break;
            }
        }
        QVERIFY(!withValues.isEmpty());
        const QVariantMap known = formFor(context(), "legal:" + withValues);
        QCOMPARE(fieldOf(known, "from").value("value").toString(), QStringLiteral("01.01.2027"));
        QCOMPARE(fieldOf(known, "value").value("value").toString(), service.history(withValues).constFirst().value);

        db->exec(QStringLiteral("DELETE FROM legal_params WHERE key = ?"), {withValues});
        const QVariantMap empty = formFor(context(), "legal:" + withValues);
        QCOMPARE(fieldOf(empty, "from").value("value").toString(), QStringLiteral("01.01.2026"));
        QCOMPARE(fieldOf(empty, "value").value("value").toString(), QString());
    }

    void submitterDefaults()
    {
        const QVariantMap form = formFor(context(), "napsubmitter:whatever");
        QCOMPARE(keysOf(form), (QStringList{"name", "id", "role", "city", "postCode", "address"}));
        QCOMPARE(fieldOf(form, "role").value("value").toString(), QStringLiteral("R"));
        QCOMPARE(optionValues(fieldOf(form, "role")), (QStringList{"R", "A"}));
    }

    void roleForms_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("copy");
        QTest::newRow("new") << "role:new" << "Нова роля" << "auditor";
        QTest::newRow("copy of") << "role:new:accountant" << "Нова роля" << "accountant";
        QTest::newRow("unknown copy") << "role:new:nosuch" << "Нова роля" << "nosuch";
        QTest::newRow("existing") << "role:accountant" << "Роля" << "";
    }

    void roleForms()
    {
        QFETCH(QString, key);
        const QVariantMap form = formFor(context(), key);
        QTEST(form.value("title").toString(), "title");
        QFETCH(QString, copy);
        if (copy.isEmpty()) {
            QCOMPARE(keysOf(form), (QStringList{"name", "note"}));
            QCOMPARE(fieldOf(form, "name").value("value").toString(), QStringLiteral("Оперативен счетоводител"));
        } else {
            QCOMPARE(fieldOf(form, "copy").value("value").toString(), copy);
            const QStringList copies = optionValues(fieldOf(form, "copy"));
            QCOMPARE(copies.constFirst(), QString());
            QCOMPARE(copies.contains(copy), copy != QLatin1String("nosuch"));
        }
    }

    void unknownRoleShowsItsCode()
    {
        const QVariantMap form = formFor(context(), "role:nosuch");
        QCOMPARE(fieldOf(form, "name").value("value").toString(), QStringLiteral("nosuch"));
        QCOMPARE(fieldOf(form, "note").value("value").toString(), QString());
    }

    void signInForm()
    {
        db->exec(QStringLiteral("INSERT INTO users (login, full_name, role, last_login) VALUES "
                                "('boris', 'Борис Оперативен', 'accountant', '2026-03-02T08:00:00'), "
                                "('olga', 'Олга Одитор', 'auditor', NULL), "
                                "('stan', 'Стан Бивш', 'accountant', '2026-03-09T08:00:00')"));
        db->exec(QStringLiteral("UPDATE users SET active = 0, totp_enabled = 1 WHERE login = 'stan'"));
        QVariantMap form = formFor(context(), "login:ignored");
        QCOMPARE(form.value("title").toString(), QStringLiteral("Вход в Проба ООД"));
        QCOMPARE(form.value("ok").toString(), QStringLiteral("Вход"));
        QCOMPARE(keysOf(form), (QStringList{"login", "password"}));
        const QVariantMap login = fieldOf(form, "login");
        QCOMPARE(login.value("value").toString(), QStringLiteral("boris"));
        QCOMPARE(optionValues(login).size(), 3);
        QCOMPARE(login.value("options").toList().constFirst().toMap().value("text").toString(),
                 QStringLiteral("Борис Оперативен · Оперативен счетоводител"));
        QCOMPARE(fieldOf(form, "password").value("type").toString(), QStringLiteral("password"));

        db->exec(QStringLiteral("UPDATE users SET totp_enabled = 1 WHERE login = 'olga'"));
        form = formFor(context(), "login");
        QCOMPARE(keysOf(form), (QStringList{"login", "password", "code"}));
        QCOMPARE(fieldOf(form, "code").value("placeholder").toString(),
                 QStringLiteral("6 цифри, ако сте включили втори етап"));

        db->exec(QStringLiteral("UPDATE users SET active = 0"));
        form = formFor(context(), "login");
        QCOMPARE(keysOf(form), (QStringList{"login", "password"}));
        QCOMPARE(fieldOf(form, "login").value("value").toString(), QString());
        QVERIFY(fieldOf(form, "login").value("options").toList().isEmpty());
    }

    void accessibility()
    {
        FormContext ctx = context();
        ctx.highContrast = true;
        ctx.zoom = 130;
        const QVariantMap form = formFor(ctx, "access");
        QCOMPARE(fieldOf(form, "contrast").value("value"), QVariant(true));
        QCOMPARE(fieldOf(form, "zoom").value("value").toString(), QStringLiteral("130"));
        QCOMPARE(optionValues(fieldOf(form, "zoom")), (QStringList{"100", "115", "130", "150"}));
        QCOMPARE(fieldOf(form, "zoom").value("options").toList().at(1).toMap().value("text").toString(),
                 QStringLiteral("115 %"));
    }

    void columnChooser()
    {
        const QVariantMap none = formFor(context(), "columns:nosuch.view");
        QCOMPARE(none.value("title").toString(), QStringLiteral("Колони"));
        QCOMPARE(none.value("subtitle").toString(), QStringLiteral("изгледът няма таблица"));
        QVERIFY(none.value("fields").toList().isEmpty());

        QVariantMap form = formFor(context(), "columns:nom.p");
        QVERIFY(form.value("title").toString().startsWith(QStringLiteral("Колони на „")));
        const QVariantList fields = form.value("fields").toList();
        QVERIFY(fields.size() >= 2);
        const QVariantMap second = fields.at(1).toMap();
        for (const QVariant &field : fields) {
            QVERIFY(field.toMap().value("value").toBool());
            QVERIFY(field.toMap().value("half").toBool());
            QCOMPARE(field.toMap().value("type").toString(), QStringLiteral("check"));
        }
        QVERIFY(ViewPrefs(*db, chief).setHidden("nom.p", {second.value("label").toString()}).ok());
        form = formFor(context(), "columns:nom.p");
        QCOMPARE(fieldOf(form, second.value("key").toString()).value("value"), QVariant(false));
        // Another user's choice is theirs alone.
        db->exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('boris', 'Борис Оперативен', "
                                "'accountant')"));
        const QVariantMap other = formFor(context(QStringLiteral("Борис Оперативен")), "columns:nom.p");
        QVERIFY(fieldOf(other, second.value("key").toString()).value("value").toBool());
    }
};

} // namespace

BRINMARK_TEST(TestFormCatalogue)
#include "tst_form_catalogue.moc"
