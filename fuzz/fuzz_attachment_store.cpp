// The bytes as the attachment store beside a company file, as a copy or
// another tool may leave it: the company opens, with its attachments or
// saying why not; a store that is not the program's is never written, and
// one that is keeps what is put into it.
#include "data/CompanyFiles.h"
#include "data/CompanyOpening.h"
#include "data/Database.h"
#include "services/attachments/AttachmentStore.h"
#include "services/company/CopyChecks.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QTemporaryDir &folder()
{
    static int argc = 1;
    static char name[] = "fuzz_attachment_store";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    static const QTemporaryDir *const made = new QTemporaryDir;
    return *made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4 * 1024 * 1024)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString company = folder().filePath(QStringLiteral("firm.bmk"));
    const QString store = tolmo::files::attachmentStorePath(company);
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(store + QLatin1String(suffix));
    {
        QFile out(store);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            std::abort();
    }
    try {
        const tolmo::companyfile::Opened opened = tolmo::companyfile::open(company, tolmo::companyfile::Use::Working);
        const QString foreign = tolmo::files::storeFileProblem(store);
        if (opened.storeProblem.isEmpty() != foreign.isEmpty())
            std::abort();
        if (!foreign.isEmpty() && tolmo::copycheck::storeProblem(store).isEmpty())
            std::abort();
        const QByteArray content("договор");
        const QString sha = tolmo::AttachmentStore::sha256(content);
        const tolmo::AttachmentStore attachments(*opened.db);
        const tolmo::IdResult put = attachments.put(sha, content, QStringLiteral("договор"));
        if (!put.ok() && put.error.isEmpty())
            std::abort();
        // A store of somebody's schema takes nothing and stays as it was.
        if (!foreign.isEmpty() && (put.ok() || readAll(store) != bytes))
            std::abort();
        if (put.ok() && attachments.get(sha) != content)
            std::abort();
    } catch (const tolmo::DbError &e) {
        if (e.message.isEmpty())
            std::abort();
    }
    return 0;
}
