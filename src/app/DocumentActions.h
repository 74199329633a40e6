#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtGlobal>
#include <QtQml/qqmlregistration.h>

#include <functional>

class AppController;
namespace tolmo {
class Database;
struct Document;
}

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

    // A document sent to its partner (DocumentMailActions.cpp): the standard
    // subject and text of the letter, whether the company's outgoing mail
    // is set up, the PDF as bytes, and the document handed to the desktop's
    // mail program with its PDF saved under the user's documents.
    static QString mailSubject(const tolmo::Document &document, const QString &companyName);
    static QString mailBody(const tolmo::Document &document, const QString &companyName);
    Q_INVOKABLE bool mailConfigured() const;
    QByteArray pdfBytes(qint64 id) const;
    Q_INVOKABLE bool sendByEmail(qint64 id);

    // The user manual as a standalone HTML page, and that page written to
    // the application-data folder and opened in the desktop's browser.
    Q_INVOKABLE QString manualHtml() const;
    Q_INVOKABLE bool openManual();

    // For tests: what the desktop is asked to open (a folder, a "mailto:"
    // address, the manual's page) instead of the desktop itself.
    void setUrlOpener(std::function<bool(const QUrl &)> opener) { m_urlOpener = std::move(opener); }

private:
    bool sendLoaded(AppController &app, tolmo::Database &db, qint64 id);

    std::function<bool(const QString &)> m_opener;
    std::function<bool(const QUrl &)> m_urlOpener;
};
