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

// A reader of outside XML: an entity that slipped through expands to no
// more than a few characters, and nothing is ever fetched.
void guard(QXmlStreamReader &xml);

// The sentence for a file whose reading ran out of memory.
QString noMemoryText();

} // namespace tolmo::outsidexml
