// The cash desks' part in posting: a document may not take a desk below zero
// or above its limit when the company keeps those controls.
#include "services/bank/BankService.h"
#include "services/bank/CashAccountService.h"
#include "services/documents/PostingRegistry.h"

namespace tolmo {

namespace {

class BankPosting final : public PostingParticipant {
public:
    QString name() const override { return QStringLiteral("bank"); }
    int order() const override { return 30; }

    QString check(const PostingContext &context, const Document &document) const override
    {
        if (const QString problem = unassignedPaymentProblem(document); !problem.isEmpty())
            return problem;
        return CashAccountService(context.db, QString()).cashProblem(document);
    }
};

// Runs while the backend library loads; see PostingRegistry.
[[maybe_unused]] const bool bankPostingRegistered = [] {
    PostingRegistry::instance().add(std::make_unique<BankPosting>());
    return true;
}();

} // namespace

} // namespace tolmo
