// The schema of a company file: the numbered migrations in order, each run in
// one transaction with the version in PRAGMA user_version, and the copy of
// the file made before an upgrade.
#include "Database.h"
#include "data/DatabaseRefusals.h"

#include "AuditCapture.h"
#include "StopPoint.h"
#include "CompanyFiles.h"
#include "DerivedObjects.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>

namespace tolmo {

const QStringList &Database::migrationResources()
{
    static const QStringList list = [] {
        static const char *const names[] = {
            "001_init", "002_reference", "003_settlements", "004_vat", "005_reports",
            "006_admin", "007_operations", "008_automation", "009_corrections", "010_legal_2026",
            "011_security", "012_administration", "013_vat_deals", "014_analytics",
            "015_cash_accounts", "016_attachments", "017_items_lines", "018_trade",
            "019_receivables", "020_currencies", "021_schedules", "022_vat2", "023_profit_tax",
            "024_forms", "025_analysis", "026_projects", "027_assets2", "028_stock2",
            "029_production", "030_payroll2", "031_declarations", "032_automation2", "033_saft",
            "034_exchange", "035_interface2", "036_privacy", "037_books", "038_speed", "039_guards",
            "040_bank",
            "041_taxes",
            "042_reports",
            "043_sales",
            "044_statement_map",
            "045_assets3",
            "046_payroll_run",
            "047_saft_schema",
            "048_fx_revaluation_runs",
            "049_assets4",
            "050_exchange_sources",
            "051_closing_entries",
            "052_commission_guard",
            "053_stock_layers",
            "054_due_dates",
            "055_entry_indexes",
            "056_stock_issue_corrections",
            "057_tax_losses_company_form",
            "058_payroll_law",
            "059_statement_map2",
            "060_received_notes",
            "061_opening_currency",
            "062_received_invoices",
            "063_vat_registration_end",
            "064_loan_accruals",
            "065_due_items",
            "066_bank_statement_ties",
            "067_interest_rules",
            "068_payroll_minimum",
            "069_loan_accrued_account",
            "070_asset_disposals",
            "071_prior_income",
            "072_draft_revisions",
            "073_settlement_payments",
            "074_ic_supply_advances",
            "075_personal_use_expense_tax",
            "076_opening_employee",
            "077_group_account_check",
            "078_posting_checks_by_key",
            "079_payroll_person",
            "080_prepaid_expenses_line",
            "081_impairment_releases",
            "082_own_transfers",
            "083_card_settlement_ties",
            "084_item_balances",
            "085_stock_layers_kept",
            "086_stock_changes_passed",
            "087_leave_provision_lines",
            "088_stock_counts",
            "089_item_balances_writers",
            "090_item_balances_columns",
            "091_sale_warehouse",
            "092_per_diem_account",
            "093_correction_result_account",
            "094_partner_balances_payables",
            "095_profit_tax_cash_flow",
            "096_issue_correction_units",
            "097_stock_open_layers",
            "098_stock_moves_document",
            "099_per_diem_abroad",
            "100_profit_tax_line",
            "101_receivable_write_offs",
            "102_persons",
            "103_stock_layer_guard",
            "104_incidental_supplies",
            "105_tax_records",
            "106_statement_map_postings",
            "107_person_facts",
            "108_taxable_incidental_supplies",
            "109_stock_layer_rounding",
            "110_loan_plans",
            "111_stock_value_order",
            "112_statement_map_production",
            "113_expense_tax_records",
            "114_declared_facts",
            "115_oss_remote_services",
            "116_leave_provision_records",
            "117_filed_facts_of_every_file",
            "118_deferred_tax_orders",
            "119_sick_note_cause",
            "120_oss_returns",
            "121_expense_tax_line",
            "122_number_kind_of_the_person",
            "123_statement_map_work_in_progress",
            "124_stock_loss_norms",
            "125_stock_loss_norms_of_old_losses",
        };
        QStringList out;
        for (const char *name : names)
            out << QStringLiteral(":/sql/%1.sql").arg(QLatin1String(name));
        return out;
    }();
    return list;
}

int Database::latestSchemaVersion()
{
    return int(migrationResources().size());
}

int Database::schemaVersion() const
{
    return scalar(QStringLiteral("PRAGMA user_version")).toInt();
}

void Database::backupBeforeUpgrade(int fromVersion, const UpgradeCopyPlace &place)
{
    const QFileInfo file(path);
    const QString folder = place.folder.isEmpty() ? file.absolutePath() + QStringLiteral("/backups") : place.folder;
    const QString base = place.baseName.isEmpty() ? file.completeBaseName() : place.baseName;
    try {
        backupPath = files::writeUpgradeCopy(*this, folder, base, fromVersion);
    } catch (const DbError &e) {
        throw DbError(QStringLiteral("Файлът %1 е от по-стара версия и не е обновен, защото не може да се "
                                     "направи копие преди обновяването: %2")
                          .arg(file.fileName(), e.message));
    }
    upgradedFrom = fromVersion;
}

void Database::migrate()
{
    migrateTo(latestSchemaVersion());
}

void Database::migrateTo(int target)
{
    const int version = schemaVersion();
    if (version < 0)
        throw DbError(notCompanyMessage(path));
    if (version > latestSchemaVersion())
        throw DbError(newerSchemaMessage(version));
    const QStringList &resources = migrationResources();
    if (version >= target)
        return;
    // The whole upgrade in one transaction: a failure or a kill leaves the
    // file as it was, at its own version, and the next open upgrades it
    // again from the start. Committed one migration at a time, a kill left
    // it half way, and the next open kept a second copy from before the
    // upgrade, of the half-way version, among the backups.
    Transaction whole(*this);
    // The capture triggers call JSON functions, which an untrusted schema may
    // not; they are rebuilt for the new columns after the upgrade anyway.
    audit::dropCapture(*this);
    // The derived views and triggers of a file that keeps them by their
    // current definitions are made so before any migration writes: the text
    // an earlier build or another tool left under their names never runs.
    if (version >= derived::keptFromVersion)
        derived::refresh(*this);
    for (int n = version + 1; n <= target; ++n) {
        Transaction tx(*this);
        const QString &resource = resources.at(n - 1);
        QFile file(resource);
        if (!file.open(QIODevice::ReadOnly))
            throw DbError(QStringLiteral("Липсва ресурс %1").arg(resource));
        runMigration(QString::fromUtf8(file.readAll()));
        exec(QStringLiteral("PRAGMA user_version = %1").arg(n));
        tx.commit();
        stopPoint("upgrade:migrated");
    }
    // And as the current definitions read after the last migration. The
    // open works out again what they keep, after an upgrade as for a file
    // already at the last version whose objects it made again.
    if (target == latestSchemaVersion())
        derived::refresh(*this);
    whole.commit();
}

void Database::runMigration(const QString &script) const
{
    // A migration that first made a view or trigger since kept by its
    // current definition makes it under its own, older text: what the file
    // holds under that name (made current before the migrations) goes first,
    // and the refresh after the last migration makes it current again. The
    // migration's text stays as it was shipped, so that a file it made is
    // still known for what it is.
    static const QRegularExpression made(
        QStringLiteral("^CREATE\\s+(TRIGGER|VIEW)\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?([A-Za-z_][A-Za-z0-9_]*)"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString &statement : splitSqlScript(script)) {
        const QRegularExpressionMatch m = made.match(statement);
        if (m.hasMatch() && derived::find(m.captured(2)))
            exec(QStringLiteral("DROP %1 IF EXISTS %2").arg(m.captured(1).toUpper(), m.captured(2)));
        QSqlQuery query(handle());
        if (!query.exec(statement))
            throw DbError(driverMessage(query.lastError()) + QLatin1Char('\n') + statement.left(200));
    }
}

QStringList splitSqlScript(const QString &script)
{
    QStringList statements;
    QString buffer;
    bool trigger = false;
    const QStringList lines = script.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(QLatin1String("--")))
            continue;
        if (buffer.isEmpty())
            trigger = t.startsWith(QLatin1String("CREATE TRIGGER"), Qt::CaseInsensitive);
        buffer += line;
        buffer += QLatin1Char('\n');
        // A trigger body holds statements of its own, so only a line that is
        // exactly END; closes it.
        const bool ended = trigger ? t.compare(QLatin1String("END;"), Qt::CaseInsensitive) == 0
                                   : t.endsWith(QLatin1Char(';'));
        if (ended) {
            statements << buffer.trimmed();
            buffer.clear();
            trigger = false;
        }
    }
    const QString rest = buffer.trimmed();
    if (!rest.isEmpty())
        statements << rest;
    return statements;
}

} // namespace tolmo
