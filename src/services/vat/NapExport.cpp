#include "services/vat/NapExport.h"

#include "data/AuditLog.h"
#include "data/Database.h"
#include "services/common/Access.h"
#include "services/common/FileWriteFailure.h"
#include "services/company/CompanyAdmin.h"
#include "services/company/CompanyService.h"
#include "services/vat/VatService.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <memory>
#include <utility>
#include <vector>

namespace tolmo {

NapExport::NapExport(const Database &database, QString userName)
    : db(database)
    , user(std::move(userName))
{
}

NapHeader NapExport::header(int year, int month) const
{
    const CompanyInfo company = CompanyService(db).info();
    const NapSubmitter submitter = CompanyAdmin(db, user).submitter();
    NapHeader h;
    h.vatNumber = company.vatNumber;
    h.companyName = company.name;
    h.companyAddress = company.address;
    h.submitterName = submitter.name;
    h.submitterId = submitter.id;
    h.city = submitter.city;
    h.postCode = submitter.postCode;
    h.address = submitter.address;
    h.role = submitter.role;
    h.year = year;
    h.month = month;
    return h;
}

IdResult NapExport::write(int year, int month, const QString &folder, QStringList *written, QStringList *removed) const
{
    const QString refused = access::denied(db, user, QStringLiteral("vat.view"));
    if (!refused.isEmpty())
        return IdResult::failure(refused);
    if (!QDate(year, month, 1).isValid())
        return IdResult::failure(QStringLiteral("Невалиден период."));
    const QFileInfo dir(folder);
    if (folder.isEmpty() || !dir.isDir() || !dir.isWritable())
        return IdResult::failure(QStringLiteral("Изберете папка, в която може да се записва."));
    try {
        const NapHeader h = header(year, month);
        if (h.vatNumber.trimmed().isEmpty())
            return IdResult::failure(QStringLiteral("Фирмата няма ИН по ДДС."));
        const VatService::Month m = VatService(db).month(year, month);
        if (!m.vatReturn.note.isEmpty())
            return IdResult::failure(m.vatReturn.note);
        if (!m.vies.isEmpty()) {
            const QString problem = viesHeaderProblem(h);
            if (!problem.isEmpty())
                return IdResult::failure(problem);
        }
        const NapFiles files = buildNapFiles(h, m.vatReturn, m.sales, m.purchases, m.vies);
        std::vector<std::pair<QString, QByteArray>> out = {{QStringLiteral("DEKLAR.TXT"), files.declaration},
                                                           {QStringLiteral("PRODAGBI.TXT"), files.sales},
                                                           {QStringLiteral("POKUPKI.TXT"), files.purchases}};
        if (!files.vies.isEmpty())
            out.emplace_back(QStringLiteral("VIES.TXT"), files.vies);
        // Every file is written in full before any of them replaces the one
        // already in the folder, so a full disk leaves the old set whole.
        std::vector<std::unique_ptr<QSaveFile>> saves;
        for (const auto &[name, bytes] : out) {
            auto file = std::make_unique<QSaveFile>(QDir(folder).filePath(name));
            if (!file->open(QIODevice::WriteOnly) || file->write(bytes) != bytes.size())
                return IdResult::failure(fileWriteFailure(file->fileName(), file.get()));
            saves.push_back(std::move(file));
        }
        for (qsizetype i = 0; i < qsizetype(saves.size()); ++i) {
            if (!saves[size_t(i)]->commit())
                return IdResult::failure(fileWriteFailure(saves[size_t(i)]->fileName(), saves[size_t(i)].get()));
        }
        QStringList names;
        for (const auto &file : out)
            names << file.first;
        // A month whose supplies for VIES were corrected away must not leave
        // the earlier VIES.TXT beside its new return: it would be filed with it.
        QStringList gone;
        if (files.vies.isEmpty()) {
            const QString stale = QDir(folder).filePath(QStringLiteral("VIES.TXT"));
            if (QFileInfo(stale).isFile()) {
                if (!QFile::remove(stale))
                    return IdResult::failure(
                        QStringLiteral("Месецът няма доставки за VIES, но файлът „%1“ от предишно създаване не може да "
                                       "бъде премахнат. Премахнете го, преди да подадете файловете.")
                            .arg(QDir::toNativeSeparators(stale)));
                gone << QStringLiteral("VIES.TXT");
            }
        }
        QString action = QStringLiteral("Създадени файлове за НАП за период %1: %2")
                             .arg(QDate(year, month, 1).toString(QStringLiteral("MM.yyyy")), names.join(QStringLiteral(", ")));
        if (!gone.isEmpty())
            action += QStringLiteral("; премахнат %1 от предишно създаване").arg(gone.join(QStringLiteral(", ")));
        writeAudit(db, user, action);
        if (removed)
            *removed = gone;
        if (written)
            *written = names;
        return IdResult::success(qint64(out.size()));
    } catch (const DbError &error) {
        return IdResult::failure(error.message);
    }
}

} // namespace tolmo
