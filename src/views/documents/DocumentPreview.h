#pragma once

#include <QString>
#include <QVariantMap>
#include <QtGlobal>

namespace tolmo {
class Database;
}

namespace tolmo::views {

// The printed face of one document, every number already formatted and every
// label chosen, for the preview window and the document PDF alike (keys: id,
// title, tag, currency, english, number, date, boxes, hasLines, lines,
// detailed, sums, entries, foot). Empty when there is no such document, the
// read failed, or the user may not view the document's module; `refusal`
// then receives the refusal sentence, if any.
QVariantMap documentPreview(const Database &db, const QString &user, qint64 id, QString *refusal = nullptr);

// The HTML of the document PDF for a preview. `logoHeight` above 0 puts the
// image resource "tolmo-logo" at that height on top.
QString documentPdfHtml(const QVariantMap &preview, int logoHeight);

// The PDF's title: the preview's title, a blank and its number.
QString documentPdfTitle(const QVariantMap &preview);

} // namespace tolmo::views
