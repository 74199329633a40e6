// The journal's search line: any typed text must parse without a crash into
// a query whose parts are consistent, and matching it must not crash either.
#include "data/Document.h"
#include "services/documents/DocumentQuery.h"
#include "views/documents/Journal.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

tolmo::Document sample()
{
    tolmo::Document d;
    d.typeCode = QStringLiteral("ФА");
    d.kind = tolmo::DocKind::sell;
    d.number = QStringLiteral("0000000042");
    d.date = QDate(2026, 11, 10);
    d.partnerName = QStringLiteral("Лотос ООД");
    d.basis = QStringLiteral("Наем");
    d.createdBy = QStringLiteral("Мария");
    d.postedBy = QStringLiteral("Иван");
    d.vatBase = tolmo::Money{100000};
    d.vatAmount = tolmo::Money{20000};
    tolmo::EntryLine line;
    line.debit = QStringLiteral("411");
    line.credit = QStringLiteral("703");
    line.amount = tolmo::Money{100000};
    line.note = QStringLiteral("Данъчна основа");
    d.lines << line;
    line.credit = QStringLiteral("4532");
    line.amount = tolmo::Money{-20000};
    d.lines << line;
    return d;
}

bool hasSpace(const QString &text)
{
    for (const QChar c : text) {
        if (c.isSpace())
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const tolmo::Document document = sample();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    const tolmo::DocumentQuery query = tolmo::DocumentQuery::parse(text);

    // A period is whole or absent, and never ends before it begins.
    if (query.from.isValid() != query.to.isValid())
        std::abort();
    if (query.from.isValid() && query.to < query.from)
        std::abort();
    // Words and names are pieces of the text between blanks.
    for (const QString &word : query.words) {
        if (word.isEmpty() || hasSpace(word))
            std::abort();
    }
    for (const QString &user : query.users) {
        if (user.isEmpty() || hasSpace(user))
            std::abort();
    }
    // Only white space separates tokens, so its shape does not matter.
    const tolmo::DocumentQuery again = tolmo::DocumentQuery::parse(text.simplified());
    if (again.words != query.words || again.users != query.users || again.amounts != query.amounts
        || again.from != query.from || again.to != query.to || again.drafts != query.drafts)
        std::abort();

    (void)query.matches(document);
    (void)query.matches(tolmo::Document{});

    // The journal matches with texts folded beforehand: the same answer.
    const QStringList folded = query.foldedWords();
    for (const tolmo::Document &d : {document, tolmo::Document{}}) {
        if (query.matches(d, tolmo::DocumentQuery::foldedSearchText(d), folded) != query.matches(d))
            std::abort();
        tolmo::SearchTextFolder fold;
        if (query.matches(d, fold(d), folded) != query.matches(d))
            std::abort();
    }

    // Typed letter by letter, the journal narrows among the rows it shows;
    // it must end with the rows of the whole text typed at once.
    static const QList<tolmo::Document> documents = [] {
        QList<tolmo::Document> list;
        for (int i = 1; i <= 3; ++i) {
            tolmo::Document d = sample();
            d.id = i;
            d.basis += QString::number(i);
            list << d;
        }
        return list;
    }();
    tolmo::views::Journal typing;
    typing.replace(documents, {});
    // Other dates make the window read again: here, the same documents.
    for (qsizetype n = 1; n <= text.size() && n <= 64; ++n) {
        if (typing.setFilter(text.left(n)))
            typing.replace(documents, {});
    }
    tolmo::views::Journal whole;
    whole.replace(documents, {});
    if (whole.setFilter(text.left(64)))
        whole.replace(documents, {});
    if (typing.rowCount() != whole.rowCount())
        std::abort();
    for (int row = 0; row < whole.rowCount(); ++row) {
        if (typing.keyOf(row) != whole.keyOf(row))
            std::abort();
    }
    return 0;
}
