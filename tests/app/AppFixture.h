#pragma once

// What the controller tests share: a settings store and disk notice that do
// not depend on the machine, cheap password hashing, and a template company
// that each test copies.
#include "TestUsers.h"
#include "data/Database.h"
#include "services/company/CompanyService.h"
#include "services/admin/UserService.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QPair>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace tolmo::test {

inline void prepareAppTests()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("BM"));
    QCoreApplication::setApplicationName(QStringLiteral("Brinmark"));
    // The disk notice would otherwise depend on the machine the tests run on.
    qputenv("TOLMO_DISK_ENCRYPTION", "on");
    UserService::setTestPasswordIterations(1000);
}

// The last toast of a spy on AppController::toastRequested: text and error
// flag; empty without any.
inline QPair<QString, bool> lastToast(const QSignalSpy &spy)
{
    if (spy.isEmpty())
        return {};
    const QList<QVariant> args = spy.constLast();
    return {args.at(0).toString(), args.at(1).toBool()};
}

// A company registered for VAT, with its chief accountant and one
// accountant without passwords.
inline void createTemplateCompany(const QString &path)
{
    auto db = Database::open(path);
    CompanyInfo info;
    info.name = QStringLiteral("Проба ООД");
    info.vatNumber = QStringLiteral("BG123456786");
    info.vatRegisteredOn = QDate(2007, 1, 1);
    const IdResult created = CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"),
                                                        QDate::currentDate().year(), chief);
    if (!created.ok())
        qFatal("cannot create the template: %s", qPrintable(created.error));
    db->exec(QStringLiteral("INSERT INTO users (login, full_name, role) VALUES ('boris', 'Борис Оперативен', "
                            "'accountant')"));
}

// The template company made once per test program in a temporary folder,
// and the fresh copies of it that the tests work on.
class TemplateCompanies {
public:
    // For initTestCase. Tests of the settings start from none left behind
    // by an earlier run.
    void create(bool clearSettings)
    {
        prepareAppTests();
        if (clearSettings)
            QSettings().clear();
        file = dir.filePath(QStringLiteral("template.bmk"));
        createTemplateCompany(file);
    }

    // For initTestCase of a program run again by a test (a probe of one
    // screen): the template its parent made, which it copies as its own.
    void adopt(const QString &parentTemplate)
    {
        prepareAppTests();
        file = parentTemplate;
    }

    // A fresh copy as <folder>/<name>.bmk ("firm-N" without a name), the
    // folder made when missing.
    QString copy(const QString &folder, const QString &name = QString())
    {
        QDir().mkpath(folder);
        const QString path = QDir(folder).filePath(
            (name.isEmpty() ? QStringLiteral("firm-%1").arg(++copies) : name) + QStringLiteral(".bmk"));
        if (!QFile::copy(file, path))
            qFatal("cannot copy the template");
        return path;
    }

    // A fresh copy in the temporary folder itself.
    QString copy() { return copy(dir.path()); }

    QTemporaryDir dir;
    QString file; // the template itself
    int copies = 0;
};

} // namespace tolmo::test
