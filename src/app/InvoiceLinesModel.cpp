#include "InvoiceLinesModel.h"

#include "AppController.h"
#include "data/Database.h"
#include "data/Document.h"
#include "services/common/TypedNumber.h"
#include "services/documents/LineAmounts.h"
#include "services/sales/PricingService.h"
#include "services/stock/StockService.h"

#include <QVariantMap>

#include <stdexcept>

InvoiceLinesModel::InvoiceLinesModel(QObject *parent) : QAbstractListModel(parent) {}

int InvoiceLinesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows.size());
}

QVariant InvoiceLinesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rows.size())
        return {};
    const RowData &row = rows.at(index.row());
    switch (role) {
    case ItemRole: return row.item;
    case TextRole: return row.text;
    case QuantityRole: return row.quantity;
    case UnitRole: return row.unit;
    case PriceRole: return row.price;
    case DiscountRole: return row.discount;
    case RateRole: return row.rate;
    case TotalRole: return total(row);
    default: return {};
    }
}

QHash<int, QByteArray> InvoiceLinesModel::roleNames() const
{
    return {{ItemRole, "item"},         {TextRole, "text"},         {QuantityRole, "quantity"},
            {UnitRole, "unit"},         {PriceRole, "price"},       {DiscountRole, "discount"},
            {RateRole, "rate"},         {TotalRole, "total"}};
}

QString InvoiceLinesModel::total(const RowData &row) const
{
    const std::optional<tolmo::Decimal> quantity = tolmo::typedNumber(row.quantity, {});
    const std::optional<tolmo::Decimal> price = tolmo::typedNumber(row.price, {});
    const std::optional<tolmo::Decimal> discount = tolmo::typedNumber(row.discount, {});
    if (!quantity || !price || !discount)
        return QString();
    return tolmo::lineBase(*quantity, *price, *discount).toString();
}

void InvoiceLinesModel::reloadOptions()
{
    QVariantList options{QVariantMap{{QStringLiteral("value"), QString()},
                                     {QStringLiteral("text"), QStringLiteral("свободен текст")}}};
    AppController *app = AppController::instance();
    if (tolmo::Database *db = app ? app->database() : nullptr) {
        try {
            for (const tolmo::StockItem &item : tolmo::StockService(*db, app->userName()).items(QString())) {
                if (item.active)
                    options.append(QVariantMap{{QStringLiteral("value"), QString::number(item.id)},
                                               {QStringLiteral("text"), item.code + QStringLiteral(" · ") + item.name}});
            }
        } catch (const tolmo::DbError &e) {
            qWarning("Cannot load form options: %s", qUtf8Printable(e.message));
        }
    }
    if (options == m_itemOptions)
        return;
    m_itemOptions = options;
    Q_EMIT optionsChanged();
}

void InvoiceLinesModel::setValue(int row, const QString &field, const QString &value)
{
    if (row < 0 || row >= rows.size())
        return;
    if (field == QLatin1String("item")) {
        pickItem(row, value);
        return;
    }
    RowData &line = rows[row];
    QString *target = field == QLatin1String("text")       ? &line.text
                      : field == QLatin1String("quantity")  ? &line.quantity
                      : field == QLatin1String("unit")      ? &line.unit
                      : field == QLatin1String("price")     ? &line.price
                      : field == QLatin1String("discount")  ? &line.discount
                      : field == QLatin1String("rate")      ? &line.rate
                                                            : nullptr;
    if (!target || *target == value)
        return;
    *target = value;
    const QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at, {TotalRole});
    Q_EMIT changed();
}

void InvoiceLinesModel::pickItem(int row, const QString &value)
{
    RowData &line = rows[row];
    if (line.item == value)
        return;
    line.item = value;
    AppController *app = AppController::instance();
    tolmo::Database *db = app ? app->database() : nullptr;
    const qint64 id = tolmo::typedId(value);
    if (db && id > 0) {
        // A failed read or a price beyond range leaves the rest of the line
        // as it was; the item itself stays picked.
        try {
            if (const std::optional<tolmo::StockItem> item = tolmo::StockService(*db, app->userName()).item(id)) {
                RowData filled = line;
                filled.text = item->description.isEmpty() ? item->name : item->description;
                filled.unit = item->unit;
                tolmo::Decimal price = selling ? item->salePrice : item->purchasePrice;
                if (selling && partnerId > 0) {
                    const tolmo::Decimal quantity =
                        tolmo::typedNumber(line.quantity, tolmo::Decimal{tolmo::Decimal::scale})
                            .value_or(tolmo::Decimal{tolmo::Decimal::scale});
                    const tolmo::PriceOffer offer = tolmo::PricingService(*db, app->userName())
                                                        .offer(partnerId, id, quantity,
                                                               date.isValid() ? date : QDate::currentDate());
                    price = offer.price;
                    filled.discount = offer.discount.value == 0 ? QString() : offer.discount.toString();
                }
                if (fxRate.value > 0)
                    price = tolmo::Decimal{tolmo::mulDivRound(price.value, fxRate.value, tolmo::Decimal::scale)};
                filled.price = price.value == 0 ? QString() : price.toString();
                filled.rate = chargesVat ? item->vatRate.toString() : QStringLiteral("0");
                filled.dealCode = selling && chargesVat ? item->vatDeal : QString();
                filled.accountCode.clear();
                line = filled;
            }
        } catch (const tolmo::DbError &e) {
            qWarning("Cannot read the item: %s", qUtf8Printable(e.message));
        } catch (const std::overflow_error &e) {
            qWarning("Cannot convert the price: %s", e.what());
        }
    }
    const QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at, {});
    Q_EMIT changed();
}

void InvoiceLinesModel::append()
{
    const int at = int(rows.size());
    beginInsertRows(QModelIndex(), at, at);
    RowData row;
    if (!rows.isEmpty())
        row.rate = rows.constLast().rate;
    if (!chargesVat)
        row.rate = QStringLiteral("0");
    rows.append(row);
    endInsertRows();
    Q_EMIT changed();
}

void InvoiceLinesModel::removeAt(int row)
{
    if (row < 0 || row >= rows.size() || rows.size() <= 1)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    rows.removeAt(row);
    endRemoveRows();
    Q_EMIT changed();
}

bool InvoiceLinesModel::isBlank(const RowData &row)
{
    return row.item.isEmpty() && row.text.trimmed().isEmpty() && row.price.trimmed().isEmpty();
}

QList<int> InvoiceLinesModel::lineNumbers() const
{
    QList<int> numbers;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!isBlank(rows.at(i)))
            numbers.append(int(i + 1));
    }
    return numbers;
}

QList<tolmo::DocLine> InvoiceLinesModel::lines(QString *error) const
{
    QList<tolmo::DocLine> result;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const RowData &row = rows.at(i);
        if (isBlank(row))
            continue;
        const std::optional<tolmo::Decimal> quantity = tolmo::typedNumber(row.quantity, tolmo::Decimal{tolmo::Decimal::scale});
        const std::optional<tolmo::Decimal> price = tolmo::typedNumber(row.price, {});
        const std::optional<tolmo::Decimal> discount = tolmo::typedNumber(row.discount, {});
        const std::optional<tolmo::Decimal> rate = tolmo::typedNumber(row.rate, tolmo::Decimal{20 * tolmo::Decimal::scale});
        if (error && error->isEmpty()) {
            if (!quantity || !price || !discount || !rate)
                *error = QStringLiteral("Ред %1: невалидно число (до 6 знака след запетаята).").arg(i + 1);
            else if (row.item.isEmpty() && row.text.trimmed().isEmpty())
                *error = QStringLiteral("Ред %1: изберете стока или услуга, или въведете описание.").arg(i + 1);
        }
        tolmo::DocLine line;
        line.itemId = tolmo::typedId(row.item);
        line.description = row.text.trimmed();
        line.quantity = quantity.value_or(tolmo::Decimal{});
        line.price = price.value_or(tolmo::Decimal{});
        line.discount = discount.value_or(tolmo::Decimal{});
        line.unit = row.unit.trimmed();
        line.vatRate = rate.value_or(tolmo::Decimal{20 * tolmo::Decimal::scale});
        line.dealCode = row.dealCode;
        line.accountCode = row.accountCode;
        result.append(line);
    }
    if (error && error->isEmpty() && result.isEmpty())
        *error = QStringLiteral("Въведете поне един ред със стока или услуга, количество и цена.");
    return result;
}

void InvoiceLinesModel::setLines(const QList<tolmo::DocLine> &lines)
{
    beginResetModel();
    rows.clear();
    for (const tolmo::DocLine &line : lines) {
        RowData row;
        row.item = line.itemId > 0 ? QString::number(line.itemId) : QString();
        row.text = line.description;
        row.quantity = line.quantity.toString();
        row.unit = line.unit;
        row.price = line.price.value == 0 ? QString() : line.price.toString();
        row.discount = line.discount.value == 0 ? QString() : line.discount.toString();
        row.rate = line.vatRate.toString();
        row.dealCode = line.dealCode;
        row.accountCode = line.accountCode;
        rows.append(row);
    }
    if (rows.isEmpty())
        rows.append(RowData());
    endResetModel();
    Q_EMIT changed();
}

QVariantList InvoiceLinesModel::rateOptions(bool charges)
{
    const auto option = [](const QString &value, const QString &text) {
        return QVariantMap{{QStringLiteral("value"), value}, {QStringLiteral("text"), text}};
    };
    if (!charges)
        return {option(QStringLiteral("0"), QStringLiteral("без ДДС"))};
    return {option(QStringLiteral("20"), QStringLiteral("20 %")), option(QStringLiteral("9"), QStringLiteral("9 %")),
            option(QStringLiteral("0"), QStringLiteral("0 %"))};
}

void InvoiceLinesModel::setChargesVat(bool charges)
{
    if (charges == chargesVat)
        return;
    chargesVat = charges;
    Q_EMIT optionsChanged();
    if (charges)
        return;
    bool any = false;
    for (RowData &row : rows) {
        if (row.rate != QLatin1String("0") || !row.dealCode.isEmpty()) {
            row.rate = QStringLiteral("0");
            row.dealCode.clear();
            any = true;
        }
    }
    if (!any)
        return;
    Q_EMIT dataChanged(index(0), index(int(rows.size()) - 1), {RateRole, TotalRole});
    Q_EMIT changed();
}
