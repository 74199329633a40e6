#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace tolmo {

// A member of an object of an exchange file as the import reads it: its
// text, null where the member is missing or not a text.
QString exchangeString(const QJsonObject &o, const char *key);
// The same for an amount, which may also be a JSON number: its text.
QString exchangeAmountText(const QJsonObject &o, const char *key);

// A line of a document in an exchange file: each member as the file's text,
// null where the member is missing or not a text. The amounts take a JSON
// number too, as the number's text, so that a hand-edited 12.5 reads as
// 12,50. The partner and the currency are optional: files without them
// read as before.
struct ExchangeFileLine {
    QString amount;
    QString debit;
    QString credit;
    QString note;
    QString partner;
    QString partnerEik;
    QString partnerVat;
    QString currency;
    QString currencyAmount;

    bool operator==(const ExchangeFileLine &) const = default;
};

// A document of an exchange file, its members as its lines' are. Lines that
// are not objects read as lines without members; `lines` that is not an
// array reads as no lines.
struct ExchangeFileDocument {
    QString type;
    QString number;
    QString date;
    QString due;
    QString basis;
    QString partner;
    QString partnerEik;
    QString partnerVat;
    QList<ExchangeFileLine> lines;

    bool operator==(const ExchangeFileDocument &) const = default;
};

// An exchange file read one document at a time. A year is some hundred
// megabytes: held whole as QJsonDocument it takes several times that and a
// second or two to build. A file of plain JSON (UTF-8 without a byte-order
// mark, only the escapes JSON names, no control characters inside texts,
// numbers without an exponent, unescaped member names, few levels) is
// checked whole first and then taken apart a document at a time, straight
// from its bytes. Any other file goes to Qt's JSON parser whole, which reads
// leniencies of its own and names what is wrong with a broken file. Either
// way a member reads the same: the last of two equal names counts.
class ExchangeFileReader {
public:
    // Whole reads every file through Qt's parser: what a plain file gives
    // straight from its bytes is to be the same.
    enum class Reading { AsItComes, Whole };

    // `bytes` must outlive the reader.
    explicit ExchangeFileReader(const QByteArray &bytes, Reading reading = Reading::AsItComes);

    // False when the file is not a JSON object; parseError() says why.
    bool isObject() const { return object; }
    QString parseError() const { return error; }
    // The top object without its "documents".
    const QJsonObject &root() const { return top; }
    // The next document into `document`; false after the last.
    bool next(ExchangeFileDocument &document);
    // Whether the documents come straight from the bytes.
    bool streamed() const { return plain; }

private:
    void readWhole();

    const QByteArray &bytes;
    bool object = false;
    bool plain = false;
    QString error;
    QJsonObject top;
    // Read straight from the bytes: the offset of the next document, or -1
    // once the array ended.
    qsizetype at = -1;
    // Read whole: the documents and the index of the next one.
    QJsonArray documents;
    qsizetype index = 0;
};

} // namespace tolmo
