#pragma once

#include "data/Money.h"

#include <QAbstractListModel>
#include <QDate>
#include <QList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tolmo {
struct DocLine;
}

// The item lines of an invoice or a trade document while it is entered:
// every cell as typed, the company's active items as choices, a picked item
// filling its line, and the rows handed over as document lines.
class InvoiceLinesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by DocumentForm")
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QVariantList itemOptions READ itemOptions NOTIFY optionsChanged)
    Q_PROPERTY(QVariantList rateOptions READ rateOptions NOTIFY optionsChanged)

public:
    struct RowData {
        QString item;
        QString text;
        QString quantity = QStringLiteral("1");
        QString unit;
        QString price;
        QString discount;
        QString rate = QStringLiteral("20");
        QString dealCode;
        QString accountCode;
    };
    enum Role { ItemRole = Qt::UserRole + 1, TextRole, QuantityRole, UnitRole, PriceRole, DiscountRole, RateRole, TotalRole };

    explicit InvoiceLinesModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(rows.size()); }
    QVariantList itemOptions() const { return m_itemOptions; }
    QVariantList rateOptions() const { return rateOptions(chargesVat); }
    // The VAT rates a line or a document may take: 20, 9 and 0 %, or only
    // "без ДДС" where the company charges none.
    static QVariantList rateOptions(bool charges);

    Q_INVOKABLE void setValue(int row, const QString &field, const QString &value);
    Q_INVOKABLE void append();
    Q_INVOKABLE void removeAt(int row);

    // For the document form.
    void reloadOptions();
    void setLines(const QList<tolmo::DocLine> &lines);
    QList<tolmo::DocLine> lines(QString *error) const;
    // The grid's own row number of each line `lines` returns.
    QList<int> lineNumbers() const;
    QString total(const RowData &row) const;
    // Without VAT every line, a new one and an item picked included, is
    // "без ДДС"; the rates typed before stay when VAT is charged again.
    void setChargesVat(bool charges);

    bool selling = true;
    qint64 partnerId = 0;
    QDate date;
    tolmo::Decimal fxRate;

Q_SIGNALS:
    void changed();
    void optionsChanged();

private:
    static bool isBlank(const RowData &row);
    void pickItem(int row, const QString &value);

    QList<RowData> rows;
    QVariantList m_itemOptions;
    bool chargesVat = true;
};
