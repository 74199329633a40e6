#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>

namespace tolmo {

// One value of a PDF file: null, boolean, number, string, name, array,
// dictionary or a reference to an object.
struct PdfValue {
    enum Kind { Null, Bool, Number, String, Name, Array, Dict, Ref } kind = Null;
    double number = 0;
    QByteArray text;                 // string bytes or name
    QList<PdfValue> items;           // array
    QMap<QByteArray, PdfValue> dict; // dictionary
    int ref = 0;                     // object number of a reference

    const PdfValue &get(const QByteArray &key) const;
    bool isName(const char *name) const { return kind == Name && text == name; }
};

// The objects of a PDF file found by scanning its bytes (a damaged or
// missing cross-reference table does not matter), with the objects of its
// object streams, and their decoded streams. Every limit is the reader's
// own: the values it keeps, the decoded bytes it hands out, and the time it
// may take. A file is untrusted input: no number in it is used as a
// position, a count or an object number before it is checked.
class PdfReader {
public:
    explicit PdfReader(const QByteArray &bytes, qint64 timeLimitMs = 5000);
    ~PdfReader();

    // Decoded bytes handed out per document, counted every time a stream is
    // used, so that one stream named a thousand times costs a thousand
    // times its size; what the objects of object streams copy out of them
    // counts too.
    static constexpr qint64 maxDecodedBytes = 256 * 1024 * 1024;
    // Values one parse may make (every value, array item and dictionary
    // entry counts one): an unclosed array of a whole stream ends here.
    static constexpr qsizetype maxValuesPerParse = 1 << 18;
    // Values the objects of one document may hold together.
    static constexpr qsizetype maxValuesPerDocument = 1 << 21;

    // The object of that number; null when missing.
    const PdfValue &object(int number) const;
    // A reference followed (up to a few steps); any other value itself.
    const PdfValue &resolve(const PdfValue &value) const;
    // The decoded bytes of the stream object; empty when none or past the
    // budget.
    QByteArray stream(int number) const;
    // The page objects in reading order.
    QList<int> pages() const;
    int objectCount() const;
    bool timeUp() const;

    // Parses one value at `pos` of `data`, moving `pos` past it. `budget`
    // is what the caller lets it make (see maxValuesPerParse) and is
    // lowered by what it made; at 0 the parse stops where it stands and
    // keeps what it has read.
    static PdfValue parseValue(const QByteArray &data, qsizetype &pos, qsizetype &budget);

private:
    struct State;
    std::unique_ptr<State> d;
};

// The text of a PDF file for search: words in content order, a page's text
// objects on lines of their own, pages separated by a blank line; at most
// 2,097,152 characters. Reading stops after `timeLimitMs` with what it has.
QString pdfText(const QByteArray &bytes, qint64 timeLimitMs = 5000);

} // namespace tolmo
