#pragma once

#include "data/Money.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace tolmo {

struct Document;

// How an amount condition compares the document total. The values are kept
// stable: they are stored as plain integers.
enum class AmountOp : qint32 {
    Equal = 0,   // "=" or a bare amount; also matches any entry line's amount
    AtLeast = 1, // ">=", or the left side of ".."
    AtMost = 2,  // "<=", or the right side of ".."
    Greater = 3, // ">"
    Less = 4,    // "<"
};

struct AmountCondition {
    AmountOp op = AmountOp::Equal;
    Money amount;

    friend bool operator==(const AmountCondition &, const AmountCondition &) = default;
};

// The journal's search line parsed once: free words, "@user" names, one
// period, amount conditions and the word "чернови", all joined by "and".
// The default value matches every document.
struct DocumentQuery {
    QStringList words;               // in the order typed, letters as typed
    QList<AmountCondition> amounts;  // in the order typed
    QStringList users;               // without the "@"
    QDate from;                      // invalid when the text names no period
    QDate to;
    bool drafts = false;             // "чернови" or "чернова" in any case: drafts only

    // Never fails: whatever is not a recognised condition becomes a word.
    static DocumentQuery parse(const QString &text);

    // Whether the document satisfies every part of the query. Reads only the
    // record; no database.
    bool matches(const Document &document) const;

    // For a list filtered again at every keystroke: the document's searchable
    // text case-folded, made once per load, and the query's words
    // case-folded, made once per query. With them matches() gives the same
    // answer without building the text anew for every document.
    static QString foldedSearchText(const Document &document);
    QStringList foldedWords() const;
    bool matches(const Document &document, const QString &foldedText, const QStringList &foldedWords) const;
};

// Folds the searchable texts of many documents, as foldedSearchText does.
// Names, notes, codes and titles repeat from document to document, so each
// distinct one is folded once; plain ASCII is folded on the spot.
class SearchTextFolder {
public:
    QString operator()(const Document &document);

private:
    void append(QString &text, const QString &part);

    QHash<QString, QString> folded;
};

} // namespace tolmo
