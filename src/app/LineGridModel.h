#pragma once

#include "AnalyticFields.h"

#include <QAbstractListModel>
#include <QList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tolmo {
struct EntryLine;
}

// The entry lines of a document entered in several lines: accounts, amount,
// note, partner and analytic values of each line, every value as typed. One
// line is current; its analytic fields are published for the dialog.
class LineGridModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by DocumentForm")
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QString total READ total NOTIFY changed)
    Q_PROPERTY(int current READ current WRITE setCurrent NOTIFY currentChanged)
    Q_PROPERTY(QVariantList currentFields READ currentFields NOTIFY currentFieldsChanged)

public:
    struct RowData {
        QString debit;
        QString credit;
        QString amount;
        QString note;
        QString partner;
        analyticfields::Values values;
    };
    enum Role { DebitRole = Qt::UserRole + 1, CreditRole, AmountRole, NoteRole, PartnerRole };

    explicit LineGridModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(rows.size()); }
    QString total() const;
    int current() const { return m_current; }
    void setCurrent(int value);
    QVariantList currentFields() const { return m_currentFields; }

    Q_INVOKABLE void setValue(int row, const QString &field, const QString &value);
    Q_INVOKABLE void setFeature(const QString &key, const QString &value);
    Q_INVOKABLE void append();
    Q_INVOKABLE void removeAt(int row);

    // For the document form.
    void updateFields(bool force);
    // The lines without the blank ones; with `error`, the first problem as
    // "Ред N: ..." with N the line's number in the grid.
    QList<tolmo::EntryLine> lines(QString *error = nullptr) const;
    // The grid's own line number of each line `lines` returns.
    QList<int> lineNumbers() const;
    void setLines(const QList<tolmo::EntryLine> &lines);
    const QList<RowData> &rowData() const { return rows; }

    QVariantList partnerOptions;

Q_SIGNALS:
    void changed();
    void currentChanged();
    void currentFieldsChanged();

private:
    static bool isBlank(const RowData &row);

    QList<RowData> rows;
    int m_current = -1;
    QVariantList m_currentFields;
    QString signature;
};
