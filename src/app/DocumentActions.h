#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtGlobal>
#include <QtQml/qqmlregistration.h>

#include <functional>

// What the window does with one document besides entering it: its preview,
// its PDF saved or opened for printing, and its UBL e-invoice. Holds no
// state of its own: every call takes the open company and the signed-in
// user from the controller and reports through its toasts.
class DocumentActions : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit DocumentActions(QObject *parent = nullptr);

    // The printed face of the document (see views::documentPreview); empty
    // when there is none or the user may not see it.
    Q_INVOKABLE QVariantMap preview(qint64 id) const;

    // "ФА 0000000012.pdf", "ФА чернова.pdf"; "document.pdf" without a
    // document. Safe as a file name whatever the number holds.
    Q_INVOKABLE QString pdfFileName(qint64 id) const;
    Q_INVOKABLE QUrl suggestedPdfUrl(qint64 id) const;
    // Renders the document to `path`, written aside and put in place whole;
    // true only when the file is there and not empty.
    bool writePdf(qint64 id, const QString &path) const;
    Q_INVOKABLE bool exportPdf(qint64 id, const QUrl &file);
    // Writes the PDF into the private temporary folder and hands it to the
    // desktop's PDF viewer, whose print command the user then uses.
    Q_INVOKABLE bool print(qint64 id);

    Q_INVOKABLE QUrl suggestedUblUrl(qint64 id) const;
    Q_INVOKABLE bool exportUbl(qint64 id, const QUrl &file);

    // A file's URL as the path field shows it, and a typed path as a URL.
    Q_INVOKABLE QString localPath(const QUrl &file) const;
    Q_INVOKABLE QUrl fileUrl(const QString &path) const;

    // For tests: what opens a written file instead of the desktop.
    void setOpener(std::function<bool(const QString &)> opener) { m_opener = std::move(opener); }

private:
    std::function<bool(const QString &)> m_opener;
};
