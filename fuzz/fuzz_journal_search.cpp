// The journal's search line: any typed text must parse without a crash into
// a query whose parts are consistent, and matching it must not crash either;
// the one statement the journal searches a busy year with finds the
// documents that matching in memory finds, no more and no fewer.
#include "data/Database.h"
#include "data/Document.h"
#include "data/JournalReader.h"
#include "services/documents/DocumentQuery.h"
#include "views/documents/Journal.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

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

// A small company whose documents carry the texts and amounts a search
// looks at: Cyrillic and Latin in both cases, a partner on file and one
// named on the document only, VAT invoices at home and abroad, drafts.
const tolmo::Database &company()
{
    static const std::unique_ptr<tolmo::Database> db = [] {
        auto made = tolmo::Database::openInMemory();
        for (const char *statement : {
                 "INSERT OR IGNORE INTO accounts (code, name, kind) VALUES ('411', 'Клиенти', 'active'), "
                 "('703', 'Приходи', 'passive'), ('4532', 'ДДС', 'passive'), ('501', 'Каса', 'active')",
                 "INSERT OR IGNORE INTO doc_types (code, name, kind, journal, numbering) VALUES "
                 "('ФА', 'Фактура', 'sell', 'sales', 'auto'), ('МО', 'Мемориален ордер', 'order', 'general', 'auto')",
                 "INSERT INTO partners (id, name) VALUES (1, 'Лотос ООД'), (2, 'ACME Ltd')",
                 "INSERT INTO documents (id, type_code, kind, number, doc_date, partner_id, partner_label, basis, "
                 "vat_base_cents, vat_amount_cents, created_by, posted_by) VALUES "
                 "(1, 'ФА', 'sell', '0000000042', '2026-11-10', 1, NULL, 'Наем', 100000, 20000, 'Мария', 'Иван'), "
                 "(2, 'ФА', 'vop', '0000000043', '2026-11-11', 2, NULL, 'Услуга 7', 5000, 1000, 'иван', NULL), "
                 "(3, 'МО', 'order', '12', '2026-10-01', NULL, 'Петров ЕТ', 'Аванс', NULL, NULL, NULL, NULL), "
                 "(4, 'МО', 'order', NULL, '2025-12-31', NULL, NULL, '', NULL, NULL, 'Мария', NULL)",
                 "INSERT INTO entries (document_id, line_no, debit_code, credit_code, amount_cents, note) VALUES "
                 "(1, 1, '411', '703', 100000, 'Данъчна основа'), (1, 2, '411', '4532', 20000, 'ДДС'), "
                 "(2, 1, '411', '703', 5000, 'Services'), (3, 1, '501', '411', 12345, 'Плащане'), "
                 "(3, 2, '501', '411', 700, ''), (4, 1, '501', '703', 100, 'Стара бележка')"})
            made->exec(QString::fromUtf8(statement));
        return made;
    }();
    return *db;
}

QList<qint64> idsOf(const QList<tolmo::Document> &documents)
{
    QList<qint64> ids;
    for (const tolmo::Document &d : documents)
        ids << d.id;
    return ids;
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

    // The search as one statement finds what the journal finds in memory.
    const tolmo::Database &db = company();
    if (!tolmo::addJournalSearchFunctions(db))
        return 0;
    const tolmo::JournalDocuments which = query.drafts ? tolmo::JournalDocuments::drafts : tolmo::JournalDocuments::all;
    QList<tolmo::Document> expected = tolmo::readJournalDocuments(db, query.from, query.to, which);
    expected.removeIf([&query](const tolmo::Document &d) { return !query.matches(d); });
    const QList<tolmo::Document> found = tolmo::readJournalDocuments(
        db, query.from, query.to, which, -1, nullptr, {}, tolmo::views::journalCondition(query, true));
    if (idsOf(found) != idsOf(expected))
        std::abort();
    return 0;
}
