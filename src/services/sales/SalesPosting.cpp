// The customers' part in posting: a sale may not take a customer beyond the
// credit limit when the company keeps that control.
#include "services/documents/PostingRegistry.h"
#include "services/sales/ReceivablesService.h"

namespace tolmo {

namespace {

class SalesPosting final : public PostingParticipant {
public:
    QString name() const override { return QStringLiteral("sales"); }
    int order() const override { return 40; }

    QString check(const PostingContext &context, const Document &document) const override
    {
        return ReceivablesService(context.db, QString()).creditProblem(document);
    }
};

// Runs while the backend library loads; see PostingRegistry.
[[maybe_unused]] const bool salesPostingRegistered = [] {
    PostingRegistry::instance().add(std::make_unique<SalesPosting>());
    return true;
}();

} // namespace

} // namespace tolmo
