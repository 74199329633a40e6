#include "views/reports/ReportViews.h"

#include "views/reports/AnalysisViews.h"
#include "views/reports/FeatureViews.h"
#include "views/reports/LedgerReportViews.h"
#include "views/reports/ProjectViews.h"

namespace tolmo::views {

// Reports, analysis and projects.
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
    return Builder();
}

} // namespace tolmo::views
