#include "services/mail/DocumentMail.h"

#include "data/Document.h"

namespace tolmo {

namespace {

QString documentDateText(const QDate &date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

QString documentMailSubject(const Document &document, const QString &companyName)
{
    return QStringLiteral("%1 от %2 · %3").arg(document.reference(), documentDateText(document.date), companyName);
}

QString documentMailBody(const Document &document, const QString &companyName, bool paid)
{
    const QString currency = document.extras.currency;
    const bool foreign = !currency.isEmpty() && currency != QLatin1String("EUR");
    const Money amount = foreign ? document.fxTotal() : document.total();
    QString text = QStringLiteral("Здравейте,\n\nприложено Ви изпращаме %1 от %2 на стойност %3 %4")
                       .arg(document.reference(), documentDateText(document.date), amount.toString(),
                            foreign ? currency : QStringLiteral("EUR"));
    // A paid invoice falls due no more: its letter names no due date.
    if (document.dueDate.isValid() && !paid)
        text += QStringLiteral(", с падеж %1").arg(documentDateText(document.dueDate));
    text += QStringLiteral(".\n\nПоздрави,\n%1\n").arg(companyName);
    return text;
}

QString documentMailBodyWithNote(const QString &body, const QString &note)
{
    if (note.isEmpty())
        return body;
    QString text = body;
    return text.replace(QStringLiteral("\n\nПоздрави,"), QStringLiteral("\n\n%1\n\nПоздрави,").arg(note));
}

} // namespace tolmo
