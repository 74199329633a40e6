#pragma once

#include "services/common/IdResult.h"

#include <QString>
#include <QtGlobal>

namespace tolmo {
class Database;

// The second book: the company's result kept also on the other accounting
// basis, through corrections of the main ledger.
class BookService {
public:
    BookService(const Database &db, QString user);

    // "НСС" when the company keeps its books under "МСС", else "МСС".
    QString secondBasis() const;
    bool kept() const;
    // Switching on is never refused; switching off only while the book has
    // no corrections.
    IdResult setKept(bool on) const;
    IdResult closeYear(int year) const;
    IdResult reverse(qint64 id) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
