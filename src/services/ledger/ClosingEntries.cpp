#include "services/ledger/ClosingEntries.h"

namespace tolmo::closing {

namespace {

// The ids of the closing documents and of their stornos. A storno cannot be
// reversed itself, so there is no third generation. SQLite reads the list
// once per statement, through the partial index of the closing documents
// and the index of the stornos.
QString closingDocumentIds()
{
    return QStringLiteral("SELECT id FROM documents WHERE type_code = 'ПС' UNION ALL "
                          "SELECT id FROM documents WHERE storno_of IN (SELECT id FROM documents WHERE type_code = 'ПС')");
}

} // namespace

QString documentType()
{
    return QStringLiteral("ПС");
}

QString isClosingDocument(const QString &documentId)
{
    return QStringLiteral("%1 IN (%2)").arg(documentId, closingDocumentIds());
}

QString isNotClosingDocument(const QString &documentId)
{
    return QStringLiteral("%1 NOT IN (%2)").arg(documentId, closingDocumentIds());
}

} // namespace tolmo::closing
