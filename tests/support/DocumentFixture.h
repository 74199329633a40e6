#pragma once

// The company the document service tests start from: in memory, with the
// small posting chart of LedgerFixture.h, and the document service with the
// usual receivable, payable and VAT accounts.
#include "LedgerFixture.h"

#include "data/Database.h"
#include "services/DocumentService.h"

#include <QString>

#include <memory>

namespace tolmo::test {

class DocumentCompany {
public:
    DocumentCompany()
        : db(Database::openInMemory())
    {
        seedChart(*db);
    }

    DocumentService service(const QString &user = QStringLiteral("Иван")) const
    {
        return DocumentService(*db, user,
                               PostingAccounts{QStringLiteral("411"), QStringLiteral("401"), QStringLiteral("4531"),
                                               QStringLiteral("4532")});
    }

    // The Bulgarian customer registered for VAT that sales go to.
    qint64 vatClient() const
    {
        return partnerId(*db, QStringLiteral("Клиент ООД"), QStringLiteral("BG"), QStringLiteral("BG123456789"));
    }

    qint64 count(const QString &table) const
    {
        return db->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toLongLong();
    }

    std::unique_ptr<Database> db;
};

} // namespace tolmo::test
