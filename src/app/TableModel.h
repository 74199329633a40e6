#pragma once

#include "views/Table.h"

#include <QAbstractListModel>
#include <QDate>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The list model behind every table of the window. It builds the screen of
// its view key through the view routing, with a context made from the
// controller's state and its own search text, range and analytic switch;
// hides the columns the user has hidden, converts report amounts into the
// second report currency when asked, keeps the selected row with the facts
// the ribbon needs and runs action keys. Every change rebuilds the whole
// table and resets the model.
class TableModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(bool available READ available NOTIFY tableChanged)
    Q_PROPERTY(QString title READ title NOTIFY tableChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY tableChanged)
    Q_PROPERTY(QVariantList columns READ columns NOTIFY tableChanged)
    Q_PROPERTY(QVariantList samples READ samples NOTIFY tableChanged)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY tableChanged)
    Q_PROPERTY(QVariantList buttons READ buttons NOTIFY tableChanged)
    Q_PROPERTY(QString selectedKey READ selectedKey NOTIFY selectionChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY tableChanged)
    Q_PROPERTY(qint64 selectedId READ selectedId NOTIFY selectionChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(bool selectionIsDraft READ selectionIsDraft NOTIFY selectionChanged)
    Q_PROPERTY(bool selectionCanStorno READ selectionCanStorno NOTIFY selectionChanged)
    Q_PROPERTY(bool selectionCanClone READ selectionCanClone NOTIFY selectionChanged)
    Q_PROPERTY(bool selectionIsPostedSale READ selectionIsPostedSale NOTIFY selectionChanged)
    Q_PROPERTY(bool selectionIsPostedPurchase READ selectionIsPostedPurchase NOTIFY selectionChanged)
    Q_PROPERTY(QString selectionReference READ selectionReference NOTIFY selectionChanged)
    Q_PROPERTY(QString rangeMode READ rangeMode NOTIFY rangeChanged)
    Q_PROPERTY(QString rangeLabel READ rangeLabel NOTIFY rangeChanged)
    Q_PROPERTY(QString rangeFromText READ rangeFromText NOTIFY rangeChanged)
    Q_PROPERTY(QString rangeToText READ rangeToText NOTIFY rangeChanged)
    Q_PROPERTY(bool analytic READ analytic WRITE setAnalytic NOTIFY rangeChanged)
    Q_PROPERTY(bool bgn READ bgn WRITE setBgn NOTIFY rangeChanged)

public:
    enum Role {
        CellsRole = Qt::UserRole + 1,
        KindRole,
        DocIdRole,
        ActionRole,
        SelectedRole,
        LinkRole,
        ConfirmRole,
        RowKeyRole,
    };

    explicit TableModel(QObject *parent = nullptr);
    ~TableModel() override;

    QString view() const { return m_view; }
    void setView(const QString &key);
    QString filter() const { return m_filter; }
    void setFilter(const QString &text);
    // Whether there is a table to show: false without a company, for a key
    // without a screen, and for a screen of an area still to come, whose
    // heading alone is kept.
    bool available() const { return m_available; }
    QString title() const { return m_table.title; }
    QString subtitle() const { return m_table.subtitle; }
    QVariantList columns() const;
    // For each column, the longest texts it draws ({text, style, kind,
    // button}): the few longest cells, and the labels of the row buttons
    // that sit in it. The table measures these to share its width by what
    // each column holds.
    QVariantList samples() const;
    QVariantList chips() const;
    QVariantList buttons() const;
    QString emptyText() const { return m_table.emptyText; }
    QString selectedKey() const { return m_selectedKey; }
    qint64 selectedId() const { return m_selectedId; }
    bool hasSelection() const { return m_selectedId > 0; }
    bool selectionIsDraft() const { return m_isDraft; }
    bool selectionCanStorno() const { return m_canStorno; }
    bool selectionCanClone() const { return m_canClone; }
    bool selectionIsPostedSale() const { return m_canStorno && m_isSale; }
    // A posted purchase invoice, against which a supplier's note is entered.
    bool selectionIsPostedPurchase() const { return m_canStorno && m_isPurchaseInvoice; }
    QString selectionReference() const { return m_reference; }
    QString rangeMode() const { return m_rangeMode; }
    QString rangeLabel() const;
    QString rangeFromText() const;
    QString rangeToText() const;
    bool analytic() const { return m_analytic; }
    void setAnalytic(bool value);
    bool bgn() const { return m_bgn; }
    void setBgn(bool value);

    // The table as shown (hidden columns removed, amounts converted), for
    // export and print.
    const tolmo::views::Table &table() const { return m_table; }
    // The context a build or an action starts from now; none without a
    // controller or an open company.
    std::optional<tolmo::views::Context> context() const;
    // The table a file or the printer gets: the table as shown, except that
    // the register and the general ledger, capped on screen, are built again
    // with every line (under the same right, hidden columns and currency).
    // Throws what a build throws.
    tolmo::views::Table exportTable() const;
    // True when this screen's CSV is written from the ledger as it is read
    // (views::writeLedgerCsv): the register or the general ledger, allowed
    // to the user, with no column hidden and amounts in euro.
    bool streamsCsv() const;

    Q_INVOKABLE void reload();
    Q_INVOKABLE void select(int row);
    Q_INVOKABLE void activate(int row);
    // The action key of a row; empty for a row out of range. A question
    // asked about a row keeps this key, so that a reload before the answer
    // cannot turn the action onto another row.
    Q_INVOKABLE QString rowKey(int row) const;
    Q_INVOKABLE bool open(int row);
    Q_INVOKABLE bool runKey(const QString &key);
    Q_INVOKABLE QString setRange(const QString &mode, const QString &from = QString(), const QString &to = QString());

    // Saving and printing the table as shown.
    Q_INVOKABLE QUrl suggestedExportUrl(const QString &format) const;
    Q_INVOKABLE bool exportTo(const QUrl &file, const QString &format) const;
    Q_INVOKABLE bool printTable() const;
    // The window's save dialog edits a plain path: the proposed file as one,
    // and the chosen path back to a file URL.
    Q_INVOKABLE QString localPath(const QUrl &file) const { return file.toLocalFile(); }
    Q_INVOKABLE QUrl fileUrl(const QString &path) const { return QUrl::fromLocalFile(path); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The two steps of a build that change a built table, open for tests.
    static void hideColumns(tolmo::views::Table &table, const QStringList &titles);
    static void convertToBgn(tolmo::views::Table &table, const tolmo::views::Context &ctx);

Q_SIGNALS:
    void viewChanged();
    void filterChanged();
    void tableChanged();
    void selectionChanged();
    void rangeChanged();
    void navigateRequested(const QString &target);
    void formRequested(const QString &key);
    void uiActionRequested(const QString &action);

protected:
    // The screen of a view key: the area's builder through the view routing.
    // A test model puts tables of its own making behind keys here, and the
    // rest of a build (rights, hidden columns, second currency) runs as is.
    virtual tolmo::views::Builder builderOf(const QString &key) const;

private:
    // Whether the acting user holds the view right of this screen.
    bool mayView(const tolmo::views::Context &ctx) const;
    // The context of a shown register or general ledger, whose files are
    // built with every line; none for any other screen.
    std::optional<tolmo::views::Context> wholeLedgerContext() const;
    void rebuild();
    void buildInto(const tolmo::views::Context &ctx, const tolmo::views::Builder &builder);
    void updateSelectionFacts();
    bool isSelected(const tolmo::views::Row &row) const;
    bool dispatch(const QString &key);
    // The path of the controller's open company; empty with none.
    static QString openCompanyPath();
    // On the controller's companyChanged: the range back to the month when
    // another company (or none) is open now, and the table rebuilt.
    void followCompany();

    QString m_view;
    QString m_filter;
    bool m_available = false;
    tolmo::views::Table m_table;
    qint64 m_selectedId = 0;
    QString m_selectedKey;
    bool m_isDraft = false;
    bool m_canStorno = false;
    bool m_canClone = false;
    bool m_isSale = false;
    bool m_isPurchaseInvoice = false;
    QString m_reference;
    QString m_rangeMode = QStringLiteral("month");
    QDate m_customFrom;
    QDate m_customTo;
    // The company file the range was chosen in.
    QString m_rangeCompany;
    bool m_analytic = false;
    bool m_bgn = false;
};
