#include "services/documents/PostingRegistry.h"

#include "data/Database.h"

#include <algorithm>

namespace tolmo {

std::optional<LineItem> PostingParticipant::lineItem(const Database &, qint64) const { return std::nullopt; }

QString PostingParticipant::adjustDraft(const PostingContext &, const DocType &, Document &, QList<VatEntry> &) const
{
    return QString();
}

QString PostingParticipant::check(const PostingContext &, const Document &) const { return QString(); }

void PostingParticipant::post(const PostingContext &, const Document &) const {}

void PostingParticipant::reverse(const PostingContext &, qint64, qint64, const QDate &) const {}

void PostingParticipant::postNote(const PostingContext &, const Document &, qint64) const {}

PostingRegistry &PostingRegistry::instance()
{
    static PostingRegistry registry;
    return registry;
}

void PostingRegistry::add(std::unique_ptr<PostingParticipant> participant)
{
    const int order = participant->order();
    const auto at = std::upper_bound(list.begin(), list.end(), order,
                                     [](int value, const auto &other) { return value < other->order(); });
    list.insert(at, std::move(participant));
}

std::unique_ptr<PostingParticipant> PostingRegistry::remove(const PostingParticipant *participant)
{
    const auto at = std::find_if(list.begin(), list.end(), [&](const auto &p) { return p.get() == participant; });
    if (at == list.end())
        return nullptr;
    std::unique_ptr<PostingParticipant> taken = std::move(*at);
    list.erase(at);
    return taken;
}

void PostingRegistry::setVatRules(std::unique_ptr<DocumentVatRules> rules) { vatRules = std::move(rules); }

const std::vector<std::unique_ptr<PostingParticipant>> &PostingRegistry::participants() const
{
    vat();
    return list;
}

QStringList PostingRegistry::names() const
{
    QStringList result;
    for (const auto &participant : list)
        result << participant->name();
    return result;
}

const DocumentVatRules &PostingRegistry::vat() const
{
    if (!vatRules)
        throw DbError(QStringLiteral("Програмата е сглобена без правилата за ДДС и не може да осчетоводява документи."));
    return *vatRules;
}

LineItem PostingRegistry::lineItem(const Database &db, qint64 itemId) const
{
    for (const auto &participant : list) {
        if (std::optional<LineItem> item = participant->lineItem(db, itemId))
            return *item;
    }
    return LineItem{};
}

} // namespace tolmo
