#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The one object through which the window acts on documents that exist:
// post, storno, clone, delete a draft and credit note from the journal, and
// the T-account and reconciliation figures beside it. It keeps nothing:
// every call takes the open company and the signed-in user from the
// controller at that moment, checks the user's right for the document's
// module before it reads or changes anything, reports through the
// controller's toasts and returns the id for the window to select (0 when
// nothing was done). No exception leaves a call: a database error or an
// overflow becomes an error toast.
class DocumentActions : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit DocumentActions(QObject *parent = nullptr);

    Q_INVOKABLE qint64 post(qint64 id);
    Q_INVOKABLE qint64 storno(qint64 id);
    Q_INVOKABLE qint64 clone(qint64 id);
    Q_INVOKABLE qint64 deleteDraft(qint64 id);
    Q_INVOKABLE qint64 creditNote(qint64 invoiceId);
    // The T-account of one account from the first day of the current period
    // to 31 December of its year; an empty map when there is nothing to
    // show or the user may not see the journal.
    Q_INVOKABLE QVariantMap tAccount(const QString &code) const;
    // One sentence on whether the ledger balances; empty without a company.
    Q_INVOKABLE QString reconciliation() const;
};
