#include "TableModel.h"

#include "AppController.h"
#include "Guard.h"
#include "TableExportCommands.h"

#include "data/Database.h"
#include "data/DocumentRepository.h"
#include "data/Money.h"
#include "services/common/Access.h"
#include "services/currency/CurrencyService.h"
#include "services/reports/ReportRange.h"
#include "services/common/ViewPrefs.h"
#include "views/Actions.h"
#include "views/reports/LedgerReportViews.h"
#include "views/Routing.h"


#include <algorithm>
#include <utility>

using tolmo::views::Context;
using tolmo::views::Row;
using tolmo::views::Table;

namespace {

const QString dateFormat = QStringLiteral("dd.MM.yyyy");

QDate lastDayOfMonth(const QDate &day)
{
    return QDate(day.year(), day.month(), day.daysInMonth());
}

} // namespace

TableModel::TableModel(QObject *parent)
    : QAbstractListModel(parent)
{
    if (AppController *app = AppController::instance()) {
        m_rangeCompany = openCompanyPath();
        connect(app, &AppController::documentsChanged, this, &TableModel::reload);
        connect(app, &AppController::companyChanged, this, &TableModel::followCompany);
    }
}

QString TableModel::openCompanyPath()
{
    const AppController *app = AppController::instance();
    const tolmo::Database *db = app ? app->database() : nullptr;
    return db ? db->path : QString();
}

void TableModel::followCompany()
{
    // A range is chosen for the company open then; another one (or none)
    // starts again from the month of its own current period, so that no
    // report of the new company runs over the dates of the last one. An open
    // that failed leaves the same company, and its range, in place.
    const QString company = openCompanyPath();
    if (company != m_rangeCompany) {
        m_rangeCompany = company;
        if (m_rangeMode != QLatin1String("month")) {
            m_rangeMode = QStringLiteral("month");
            m_customFrom = QDate();
            m_customTo = QDate();
            Q_EMIT rangeChanged();
        }
    }
    rebuild();
}

TableModel::~TableModel() = default;

std::optional<Context> TableModel::context() const
{
    const AppController *app = AppController::instance();
    const tolmo::Database *db = app ? app->database() : nullptr;
    if (!db)
        return std::nullopt;
    Context ctx{*db};
    ctx.user = app->userName();
    ctx.filter = m_filter;
    ctx.period = app->periodStart;
    ctx.today = QDate::currentDate();
    ctx.arg = tolmo::views::ViewKey::parse(m_view).arg;
    ctx.companiesDir = app->companiesDir;
    if (m_rangeMode == QLatin1String("custom")) {
        ctx.from = m_customFrom;
        ctx.to = m_customTo;
    } else if (m_rangeMode == QLatin1String("ytd")) {
        const tolmo::ReportRange range = tolmo::ReportRange::yearToDate(ctx.period);
        ctx.from = range.from;
        ctx.to = range.to;
    }
    ctx.analytic = m_analytic;
    return ctx;
}

bool TableModel::mayView(const Context &ctx) const
{
    const QString right = tolmo::views::viewRight(m_view);
    return right.isEmpty() || tolmo::access::can(ctx.db, ctx.user, right);
}

std::optional<Context> TableModel::wholeLedgerContext() const
{
    if (!m_available || !tolmo::views::streamsExport(m_view))
        return std::nullopt;
    return context();
}

Table TableModel::exportTable() const
{
    const std::optional<Context> ctx = wholeLedgerContext();
    if (!ctx)
        return m_table;
    if (!mayView(*ctx))
        return tolmo::views::refusalTable(tolmo::views::viewRight(m_view));
    Table table = tolmo::views::ledgerExportTable(*ctx, m_view);
    hideColumns(table, tolmo::ViewPrefs(ctx->db, ctx->user).hidden(m_view));
    if (m_bgn)
        convertToBgn(table, *ctx);
    return table;
}

bool TableModel::streamsCsv() const
{
    const std::optional<Context> ctx = m_bgn ? std::nullopt : wholeLedgerContext();
    return ctx && mayView(*ctx) && tolmo::ViewPrefs(ctx->db, ctx->user).hidden(m_view).isEmpty();
}

void TableModel::setView(const QString &key)
{
    if (key == m_view)
        return;
    m_view = key;
    m_selectedId = 0;
    m_selectedKey.clear();
    Q_EMIT viewChanged();
    rebuild();
}

void TableModel::setFilter(const QString &text)
{
    if (text == m_filter)
        return;
    m_filter = text;
    Q_EMIT filterChanged();
    rebuild();
}

void TableModel::setAnalytic(bool value)
{
    if (value == m_analytic)
        return;
    m_analytic = value;
    Q_EMIT rangeChanged();
    rebuild();
}

void TableModel::setBgn(bool value)
{
    if (value == m_bgn)
        return;
    m_bgn = value;
    Q_EMIT rangeChanged();
    rebuild();
}

void TableModel::reload()
{
    rebuild();
}

void TableModel::rebuild()
{
    beginResetModel();
    m_table = Table();
    m_available = false;
    const std::optional<Context> ctx = context();
    const tolmo::views::Builder builder = builderOf(m_view);
    if (ctx && builder) {
        try {
            buildInto(*ctx, builder);
        } catch (const tolmo::DbError &e) {
            qWarning("Cannot build view %s: %s", m_view.toLocal8Bit().constData(), e.message.toLocal8Bit().constData());
        } catch (...) {
            // Anything else (an amount out of range) must not leave the
            // window's call: the screen stays empty and the user is told.
            m_table = Table();
            m_available = false;
            if (AppController *app = AppController::instance())
                reportCurrentException(*app);
        }
    }
    if (!m_selectedKey.isEmpty()) {
        const bool present = std::any_of(m_table.rows.cbegin(), m_table.rows.cend(),
                                         [this](const Row &row) { return row.rowKey == m_selectedKey; });
        if (!present)
            m_selectedKey.clear();
    }
    // A document the table no longer shows (a search hides it) is no longer
    // selected: the commands act only on what the user sees.
    if (m_selectedId > 0) {
        const bool shown = std::any_of(m_table.rows.cbegin(), m_table.rows.cend(),
                                       [this](const Row &row) { return row.docId == m_selectedId; });
        if (!shown)
            m_selectedId = 0;
    }
    endResetModel();
    Q_EMIT tableChanged();
    updateSelectionFacts();
}

tolmo::views::Builder TableModel::builderOf(const QString &key) const
{
    return tolmo::views::builderFor(key);
}

void TableModel::buildInto(const Context &ctx, const tolmo::views::Builder &builder)
{
    if (mayView(ctx)) {
        Table table = builder(ctx);
        if (table.placeholder) {
            // A view still to come has no table to show: the heading stays
            // for a window's title, and the window shows the card instead.
            m_table = std::move(table);
            m_available = false;
            return;
        }
        hideColumns(table, tolmo::ViewPrefs(ctx.db, ctx.user).hidden(m_view));
        m_table = std::move(table);
    } else {
        m_table = tolmo::views::refusalTable(tolmo::views::viewRight(m_view));
    }
    m_available = true;
    if (m_bgn && (m_view.startsWith(QLatin1String("rep.")) || m_view.startsWith(QLatin1String("fs.")))) {
        // Converted on a copy: a failure leaves the euro table whole.
        Table converted = m_table;
        convertToBgn(converted, ctx);
        m_table = std::move(converted);
    }
}

void TableModel::hideColumns(Table &table, const QStringList &titles)
{
    if (titles.isEmpty() || table.columns.size() < 2)
        return;
    // From the end, so the positions still to be visited stay valid; the
    // first column names the row and is never hidden.
    for (qsizetype i = table.columns.size() - 1; i >= 1; --i) {
        const QString &title = table.columns.at(i).title;
        if (title.isEmpty() || !titles.contains(title))
            continue;
        table.columns.removeAt(i);
        for (Row &row : table.rows) {
            // A section row's text runs across the columns: it keeps it.
            if (row.kind != QLatin1String("section") && i < row.cells.size())
                row.cells.removeAt(i);
        }
    }
}

void TableModel::convertToBgn(Table &table, const Context &ctx)
{
    const QString currency = tolmo::CurrencyService(ctx.db, QString()).reportCurrency();
    const bool lev = currency == QLatin1String("BGN");
    const QDate day = ctx.to.isValid() ? ctx.to : lastDayOfMonth(ctx.period);
    std::optional<tolmo::FxRate> rate;
    if (!lev) {
        rate = tolmo::CurrencyService(ctx.db, QString()).rate(currency, day);
        if (!rate) {
            table.subtitle += QStringLiteral(" · няма курс на %1 към %2").arg(currency, day.toString(dateFormat));
            return;
        }
    }
    const QString debit = QStringLiteral(" Дт");
    const QString credit = QStringLiteral(" Кт");
    for (Row &row : table.rows) {
        for (qsizetype i = 0; i < row.cells.size(); ++i) {
            tolmo::views::Cell &cell = row.cells[i];
            // Only money: a count, a quantity or a percentage in a
            // right-aligned column is no amount and keeps its value.
            const bool amountCell = cell.style.split(QLatin1Char(' ')).contains(QLatin1String("amount"))
                                    || (i < table.columns.size() && table.columns.at(i).amount);
            if (cell.text.isEmpty() || !amountCell)
                continue;
            QString text = cell.text;
            QString suffix;
            if (text.endsWith(debit) || text.endsWith(credit)) {
                suffix = text.right(3);
                text.chop(3);
            }
            const std::optional<tolmo::Money> eur = tolmo::Money::parse(text);
            if (!eur)
                continue;
            const tolmo::Money converted = lev ? tolmo::toBgn(*eur) : tolmo::currencyFromEur(*eur, rate->rate);
            cell.text = converted.toString() + suffix;
        }
    }
    if (lev)
        table.subtitle += QStringLiteral(" · в лева по 1,95583");
    else
        table.subtitle += QStringLiteral(" · в %1 по курс %2 от %3")
                              .arg(currency, rate->rate.toString(), rate->date.toString(dateFormat));
    for (tolmo::views::Column &column : table.columns)
        column.title.replace(QStringLiteral("EUR"), currency);
}

QVariantList TableModel::columns() const
{
    QVariantList list;
    for (const tolmo::views::Column &c : m_table.columns)
        list.append(QVariantMap{{QStringLiteral("title"), c.title},
                                {QStringLiteral("width"), c.width},
                                {QStringLiteral("flex"), c.flex},
                                {QStringLiteral("right"), c.right}});
    return list;
}

QVariantList TableModel::samples() const
{
    // Enough to find the widest text of a column by its length: letters
    // differ in width far less than names and sums differ in length.
    constexpr int perColumn = 6;
    const int columns = int(m_table.columns.size());
    QList<QList<QVariantMap>> longest(columns);
    const auto offer = [&](int column, const QString &text, const QString &style, const QString &kind, bool button) {
        QList<QVariantMap> &list = longest[column];
        const auto shorter = std::find_if(list.begin(), list.end(), [&](const QVariantMap &kept) {
            return kept.value(QStringLiteral("text")).toString().size() < text.size();
        });
        if (shorter == list.end() && list.size() >= perColumn)
            return;
        list.insert(shorter, QVariantMap{{QStringLiteral("text"), text},
                                         {QStringLiteral("style"), style},
                                         {QStringLiteral("kind"), kind},
                                         {QStringLiteral("button"), button}});
        if (list.size() > perColumn)
            list.removeLast();
    };
    for (const Row &row : m_table.rows) {
        if (row.kind == QLatin1String("section"))
            continue;
        const int cells = int(qMin(row.cells.size(), qsizetype(columns)));
        for (int c = 0; c < cells; ++c) {
            const tolmo::views::Cell &cell = row.cells.at(c);
            if (!cell.text.isEmpty())
                offer(c, cell.text, cell.style, row.kind, false);
        }
        if (!row.action.isEmpty() && row.cells.size() < columns)
            offer(int(row.cells.size()), row.action, QString(), row.kind, true);
    }
    QVariantList list;
    for (const QList<QVariantMap> &column : std::as_const(longest)) {
        QVariantList texts;
        for (const QVariantMap &text : column)
            texts.append(text);
        list.append(QVariant(texts));
    }
    return list;
}

QVariantList TableModel::chips() const
{
    QVariantList list;
    for (const tolmo::views::Chip &c : m_table.chips)
        list.append(QVariantMap{{QStringLiteral("text"), c.text}, {QStringLiteral("warn"), c.warn}});
    return list;
}

QVariantList TableModel::buttons() const
{
    QVariantList list;
    for (const tolmo::views::Button &b : m_table.buttons)
        list.append(QVariantMap{{QStringLiteral("label"), b.label},
                                {QStringLiteral("key"), b.key},
                                {QStringLiteral("primary"), b.primary}});
    return list;
}

int TableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_table.rows.size());
}

QHash<int, QByteArray> TableModel::roleNames() const
{
    return {{CellsRole, "cells"},     {KindRole, "kind"}, {DocIdRole, "docId"},     {ActionRole, "action"},
            {SelectedRole, "selected"}, {LinkRole, "link"}, {ConfirmRole, "confirm"}, {RowKeyRole, "rowKey"}};
}

QVariant TableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_table.rows.size())
        return QVariant();
    const Row &row = m_table.rows.at(index.row());
    switch (role) {
    case CellsRole: {
        QVariantList cells;
        for (const tolmo::views::Cell &c : row.cells)
            cells.append(QVariantMap{{QStringLiteral("text"), c.text}, {QStringLiteral("style"), c.style}});
        return cells;
    }
    case KindRole:
        return row.kind;
    case DocIdRole:
        return row.docId;
    case ActionRole:
        return row.action;
    case SelectedRole:
        return isSelected(row);
    case LinkRole:
        return row.link;
    case ConfirmRole:
        if (row.confirmTitle.isEmpty())
            return QVariantMap();
        return QVariantMap{{QStringLiteral("title"), row.confirmTitle},
                           {QStringLiteral("text"), row.confirmText},
                           {QStringLiteral("ok"), row.confirmOk},
                           {QStringLiteral("undoes"), row.confirmUndoes}};
    case RowKeyRole:
        return row.rowKey;
    default:
        return QVariant();
    }
}

bool TableModel::isSelected(const Row &row) const
{
    if (row.docId > 0)
        return row.docId == m_selectedId;
    return !row.rowKey.isEmpty() && row.rowKey == m_selectedKey;
}

void TableModel::select(int row)
{
    if (row < 0 || row >= m_table.rows.size())
        return;
    const Row &r = m_table.rows.at(row);
    m_selectedId = r.docId;
    m_selectedKey = r.rowKey;
    if (!m_table.rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_table.rows.size()) - 1), {SelectedRole});
    updateSelectionFacts();
}

void TableModel::updateSelectionFacts()
{
    m_isDraft = m_canStorno = m_canClone = m_isSale = m_isPurchaseInvoice = false;
    m_reference.clear();
    const AppController *app = AppController::instance();
    const tolmo::Database *db = app ? app->database() : nullptr;
    if (m_selectedId > 0 && db) {
        try {
            const std::optional<tolmo::Document> doc = tolmo::DocumentRepository(*db).load(m_selectedId);
            if (doc) {
                const bool reversal = doc->stornoOf != 0;
                m_isDraft = !doc->posted;
                m_canStorno = doc->posted && !doc->reversed && !reversal;
                m_canClone = !reversal;
                m_isSale = doc->kind == tolmo::DocKind::sell;
                m_isPurchaseInvoice = doc->typeCode == QStringLiteral("ФП");
                m_reference = doc->reference();
            } else {
                m_selectedId = 0;
            }
        } catch (const tolmo::DbError &e) {
            qWarning("Cannot read the selected document: %s", qUtf8Printable(e.message));
            m_selectedId = 0;
        } catch (const std::exception &e) {
            qWarning("Cannot read the selected document: %s", e.what());
            m_selectedId = 0;
        }
    }
    Q_EMIT selectionChanged();
}

void TableModel::activate(int row)
{
    if (row < 0 || row >= m_table.rows.size())
        return;
    runKey(m_table.rows.at(row).key);
}

QString TableModel::rowKey(int row) const
{
    if (row < 0 || row >= m_table.rows.size())
        return {};
    return m_table.rows.at(row).key;
}

bool TableModel::open(int row)
{
    if (row < 0 || row >= m_table.rows.size() || m_table.rows.at(row).link.isEmpty())
        return false;
    Q_EMIT navigateRequested(m_table.rows.at(row).link);
    return true;
}

bool TableModel::runKey(const QString &key)
{
    AppController *app = AppController::instance();
    if (key.isEmpty() || !app || !app->database())
        return false;
    return guarded(*app, false, [&] { return dispatch(key); });
}

bool TableModel::dispatch(const QString &key)
{
    AppController &app = *AppController::instance();
    const auto rest = [&key](const QString &prefix) { return key.mid(prefix.size()); };
    static const QString go = QStringLiteral("go:");
    static const QString form = QStringLiteral("form:");
    static const QString ui = QStringLiteral("ui:");
    static const QString openCompany = QStringLiteral("company:open:");
    static const QString restore = QStringLiteral("company:restore:");
    static const QString license = QStringLiteral("license:");
    if (key.startsWith(go)) {
        Q_EMIT navigateRequested(rest(go));
        return true;
    }
    if (key.startsWith(form)) {
        Q_EMIT formRequested(rest(form));
        return true;
    }
    if (key.startsWith(ui)) {
        Q_EMIT uiActionRequested(rest(ui));
        return true;
    }
    if (key.startsWith(openCompany))
        return app.switchCompany(rest(openCompany));
    if (key.startsWith(restore))
        return app.restoreBackup(rest(restore));
    if (key.startsWith(license))
        return app.openLicense(rest(license));
    if (key == QLatin1String("session:signOut")) {
        app.signOut();
        return true;
    }
    if (key == QLatin1String("company:backupNow"))
        return app.backupNow();
    if (key == QLatin1String("company:verifyBackups"))
        return app.verifyBackups();

    const std::optional<Context> ctx = context();
    bool ok = false;
    const QString text = tolmo::views::runAction(*ctx, key, &ok);
    if (ok) {
        // Rebuilds every table and the journal through documentsChanged.
        app.documentsModified();
        app.notify(text);
    } else {
        app.notifyError(text);
    }
    return ok;
}

QString TableModel::setRange(const QString &mode, const QString &from, const QString &to)
{
    if (mode == QLatin1String("custom")) {
        QString error;
        const tolmo::ReportRange range = tolmo::ReportRange::fromTexts(from, to, &error);
        if (!error.isEmpty())
            return error;
        m_customFrom = range.from;
        m_customTo = range.to;
    } else if (mode != QLatin1String("month") && mode != QLatin1String("ytd")) {
        return QStringLiteral("Непознат период.");
    }
    m_rangeMode = mode;
    Q_EMIT rangeChanged();
    rebuild();
    return QString();
}

QString TableModel::rangeLabel() const
{
    if (m_rangeMode == QLatin1String("custom"))
        return tolmo::ReportRange{m_customFrom, m_customTo}.label();
    if (m_rangeMode == QLatin1String("ytd"))
        return QStringLiteral("От началото на годината");
    return QStringLiteral("Месец");
}

QString TableModel::rangeFromText() const
{
    const std::optional<Context> ctx = context();
    if (!ctx)
        return QString();
    return (ctx->from.isValid() ? ctx->from : ctx->period).toString(dateFormat);
}

QString TableModel::rangeToText() const
{
    const std::optional<Context> ctx = context();
    if (!ctx)
        return QString();
    return (ctx->to.isValid() ? ctx->to : lastDayOfMonth(ctx->period)).toString(dateFormat);
}

// Saving and printing hand over to the export commands; a writer that throws
// (out of memory on a huge table) ends as the command's own failure toast.
QUrl TableModel::suggestedExportUrl(const QString &format) const
{
    try {
        return tableexport::suggestedExportUrl(*this, format);
    } catch (...) {
        return QUrl();
    }
}

bool TableModel::exportTo(const QUrl &file, const QString &format) const
{
    try {
        return tableexport::exportTo(*this, file, format);
    } catch (...) {
        if (AppController *app = AppController::instance())
            app->notifyError(QStringLiteral("Файлът не може да бъде записан."));
        return false;
    }
}

bool TableModel::printTable() const
{
    try {
        return tableexport::printTable(*this);
    } catch (...) {
        if (AppController *app = AppController::instance())
            app->notifyError(QStringLiteral("Справката не може да бъде подготвена за печат."));
        return false;
    }
}
