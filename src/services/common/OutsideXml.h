#pragma once

#include <QString>

class QByteArray;
class QXmlStreamReader;

namespace tolmo::outsidexml {

// XML that comes from outside (an e-invoice, the parts of a workbook, the
// rates file) never needs a document type declaration. One that declares
// entities can expand a file of a few kilobytes into gigabytes of text
// inside the XML reader, before any budget of ours counts it, so such a
// file is refused before its first element is read.
QString dtdRefusal();

// Whether the prolog of the XML declares a DTD: read up to the first
// element, which costs nothing; errors of the XML are left to its reader.
bool declaresDtd(const QByteArray &xml);

// Elements nested deeper than any invoice, statement or workbook nests
// them: each open element costs the XML reader a few hundred bytes, so a
// few kilobytes of opening tags that never close would hold gigabytes.
constexpr int maxNesting = 256;
// Whether an element of the XML lies deeper than `depth`, counted from its
// tags alone in one pass over the bytes (UTF-8 or UTF-16), before any
// reader holds them.
bool nestedDeeperThan(const QByteArray &xml, int depth = maxNesting);

// Why the XML is not read at all, before a reader sees it: a DTD
// (dtdRefusal()), or elements nested past maxNesting; empty when neither.
// `part` names the part of a file that holds the XML (a workbook's sheet),
// for the sentence.
QString refusal(const QByteArray &xml, const QString &part = QString());

// A reader of outside XML: an entity that slipped through expands to no
// more than a few characters, and nothing is ever fetched.
void guard(QXmlStreamReader &xml);

// The sentence for a file whose reading ran out of memory.
QString noMemoryText();

} // namespace tolmo::outsidexml
