#pragma once

#include <QObject>

#include <functional>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// What the generic form dialog talks to: the descriptor of a form key, the
// submission of its values to the area's service, and the file operations
// the window starts with a chosen file. Holds nothing between calls; every
// call takes the open company from the controller at that moment. No
// exception leaves an invokable: a failure becomes the form's error text or
// an error toast.
namespace tolmo {
struct TableText;
namespace forms {
struct SubmitContext;
}
} // namespace tolmo

class AppController;

class Forms : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit Forms(QObject *parent = nullptr);

    // The descriptor of the key; the empty map when no company is open, the
    // kind is unknown, or another form is asked for while sign-in is needed.
    Q_INVOKABLE QVariantMap form(const QString &key) const;
    // {ok, error, message} and, for some kinds, "go". A submission that
    // runs beside the window (a sealed archive made or opened) answers
    // {ok: false, pending: true} at once, the window waits for it, and its
    // answer comes back as submitFinished.
    Q_INVOKABLE QVariantMap submit(const QString &key, const QVariantMap &values);

    // A verified copy of the open company at the chosen file.
    Q_INVOKABLE bool backupTo(const QUrl &file);
    Q_INVOKABLE QUrl suggestedBackupUrl() const;
    // {ok, error} or {ok, pending, title, text, digest} of a legal-parameter
    // package. It is applied only with the digest of its preview: a file
    // changed since then is refused, so nothing is applied unseen.
    Q_INVOKABLE QVariantMap previewLegalPackage(const QUrl &file) const;
    Q_INVOKABLE bool applyLegalPackage(const QUrl &file, const QString &digest);
    // The local path of a "file:" URL or a plain path; empty for anything
    // else.
    Q_INVOKABLE QString localFilePath(const QString &text) const;

    // Imports from a table file, CSV or XLSX (views/masterdata/TableImports,
    // views/documents/EntryImports); each reports through a toast and keeps
    // nothing when a row fails. The file is read beside the window, which
    // waits for it and may stop it; the import then runs on the window's
    // thread. True when the reading started; its end comes back as
    // imported. The opening balances are those of the current period's year.
    Q_INVOKABLE bool importEntries(const QUrl &file, bool bgn = false);
    Q_INVOKABLE bool importChart(const QUrl &file);
    Q_INVOKABLE bool importOpeningBalances(const QUrl &file, bool bgn = false);
    // Partners ("partners") or goods and services ("items") from a table file,
    // read as the others; an exchange file ("exchange") is read here and
    // imported at once, true when it was.
    Q_INVOKABLE bool importData(const QString &kind, const QUrl &file);
    // The company logo from an image file.
    Q_INVOKABLE bool importLogo(const QUrl &file);

Q_SIGNALS:
    // An import started above ended: `kind` "entries", "chart", "opening",
    // "partners" or "items"; `result` the id of the first draft made for
    // the entries, 1 for the others when the rows were kept, 0 when nothing
    // was (a refusal, a stop) and said so in a toast.
    void imported(const QString &kind, qint64 result);
    // The answer of a submission that ran beside the window.
    void submitFinished(const QString &key, const QVariantMap &result);

private:
    // What the window waits for while a form of that kind is submitted
    // beside it; empty for a kind submitted at once.
    static QString besideTheWindow(const QString &kind);
    QVariantMap submitBeside(AppController &app, const QString &key, const QString &waiting, const QVariantMap &values);
    // Reads the table file beside the window, then hands it to `import`
    // with the open company.
    bool importBeside(const QString &kind, const QUrl &file,
                      std::function<qint64(const tolmo::forms::SubmitContext &, const tolmo::TableText &)> import);
};
