#include "views/reports/ReportViews.h"

#include "views/reports/AnalysisViews.h"
#include "views/reports/FeatureViews.h"
#include "views/reports/LedgerReportViews.h"
#include "views/Placeholder.h"
#include "views/reports/ProjectViews.h"

namespace tolmo::views {

// Reports, analysis and projects: the screens of this area arrive with its services. Until a
// screen has its builder, it shows its heading and no rows.
Builder reportBuilder(const QString &sub)
{
    // the analysis screens first, then the ledger reports
    if (Builder analysis = analysisBuilder(sub))
        return analysis;
    if (Builder ledger = ledgerReportBuilder(sub))
        return ledger;
    if (sub == QLatin1String("seg"))
        return segmentsView;
    if (sub == QLatin1String("an"))
        return featureTurnovers;
    if (sub == QLatin1String("kr"))
        return correctionsView;
    return placeholderBuilder(sub, {
        {"tb", "Оборотна ведомост", "синтетична · за периода"},
        {"gl", "Главна книга", "движение по сметка"},
        {"ch", "Хронологичен регистър", "всички осчетоводени статии"},
        {"cb", "Шахматна ведомост", "дебит × кредит"},
        {"pc", "Картон на контрагент", "салда и движения по контрагенти"},
        {"kr", "Корекции от минали периоди", ""},
        {"an", "Обороти по аналитични признаци", ""},
        {"fx", "Валутни позиции", ""},
        {"q", "Генератор на справки", ""},
        {"cmp", "Сравнение на периоди", ""},
        {"kpi", "Табло с показатели", ""},
        {"cff", "Прогноза за паричните средства", ""},
        {"sch", "Графици за изпращане", ""},
        {"seg", "Резултат по центрове и проекти", ""},
    });
}

} // namespace tolmo::views
