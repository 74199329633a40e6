// What a sealed backup holds once opened (a company file, perhaps followed by
// the store of its attached files and the trailer that parts them) comes
// from outside: whoever knows the password made it. Opening it either
// succeeds with a sound company file, and a sound store where there is one,
// or refuses and leaves nothing behind in the companies folder.
#include "data/Database.h"
#include "services/admin/SealedContainer.h"
#include "services/admin/SecurityService.h"
#include "services/company/CompanyRegistry.h"
#include "services/company/CopyChecks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QTemporaryDir &fuzzFolder()
{
    static int argc = 1;
    static char name[] = "fuzz_sealed_backup";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    // The cheapest password hash: the container is only the way in here.
    static const bool cheap = [] {
        tolmo::cryptobox::setSealingCostForTests({1, 8192});
        return true;
    }();
    (void)cheap;
    static QTemporaryDir *const dir = new QTemporaryDir;
    return *dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QTemporaryDir &dir = fuzzFolder();
    static const QString password = QStringLiteral("fuzz password 12");
    const QString source = dir.filePath(QStringLiteral("in.bmk-enc"));
    const QString companies = dir.filePath(QStringLiteral("companies"));
    QDir(companies).removeRecursively();
    QDir().mkpath(companies);
    {
        QFile file(source);
        const QByteArray sealed =
            tolmo::cryptobox::seal(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), password);
        if (!file.open(QIODevice::WriteOnly) || file.write(sealed) != sealed.size())
            std::abort();
    }
    const QString target = QDir(companies).filePath(QStringLiteral("нова.bmk"));
    const tolmo::IdResult opened = tolmo::SecurityService::openBackup(source, password, target);
    const QStringList left = QDir(companies).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    if (!opened.ok()) {
        if (opened.error.isEmpty() || !left.isEmpty()) {
            std::fprintf(stderr, "refusal \"%s\" left %s\n", qUtf8Printable(opened.error),
                         qUtf8Printable(left.join(QLatin1Char(' '))));
            std::abort();
        }
        return 0;
    }
    if (!tolmo::CompanyRegistry::verifyBackup(target, nullptr).ok())
        std::abort();
    // The company file is exactly as long as its header says: no store's
    // bytes, no trailer left inside it.
    {
        QFile company(target);
        const QByteArray header = company.open(QIODevice::ReadOnly) ? company.read(100) : QByteArray();
        if (header.size() != 100)
            std::abort();
        const quint16 pageField = qFromBigEndian<quint16>(header.constData() + 16);
        const quint64 pageSize = pageField == 1 ? 65536 : pageField;
        if (quint64(company.size()) != pageSize * qFromBigEndian<quint32>(header.constData() + 28))
            std::abort();
    }
    const QString store = target + QStringLiteral("-files");
    if (QFile::exists(store) && !tolmo::copycheck::storeProblem(store).isEmpty())
        std::abort();
    // Every file the company keeps came with it.
    {
        const auto company = tolmo::Database::openReadOnly(target);
        if (!tolmo::copycheck::storeContentProblem(*company, QFile::exists(store) ? store : QString()).isEmpty())
            std::abort();
    }
    return 0;
}
