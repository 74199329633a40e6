#pragma once

#include "services/documents/DocumentVat.h"
#include "services/documents/PostingParticipant.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace tolmo {

// The areas that take part in posting, and the VAT rules. Each area that
// takes part registers itself from its own folder through a registrar object
// of the backend library, so every program that links the backend posts with
// all of them; the registry lives in a function-local static, which makes it
// exist before the first registrar runs, whatever order the library's files
// are initialised in. Registration happens while the library loads, before
// any thread starts; afterwards the registry is only read.
class PostingRegistry {
public:
    static PostingRegistry &instance();

    // Keeps the participants sorted by order(); equal orders keep the order
    // of registration.
    void add(std::unique_ptr<PostingParticipant> participant);
    // Hands a participant back, for a test that added its own.
    std::unique_ptr<PostingParticipant> remove(const PostingParticipant *participant);
    void setVatRules(std::unique_ptr<DocumentVatRules> rules);

    // Throws DbError, as vat() does, when the VAT area is missing.
    const std::vector<std::unique_ptr<PostingParticipant>> &participants() const;
    QStringList names() const;
    // Throws DbError when no area registered the VAT rules: no document may
    // be built or posted without them.
    const DocumentVatRules &vat() const;
    // The first participant's answer; not found when none keeps a catalogue.
    LineItem lineItem(const Database &db, qint64 itemId) const;

private:
    PostingRegistry() = default;
    std::vector<std::unique_ptr<PostingParticipant>> list;
    std::unique_ptr<DocumentVatRules> vatRules;
};

} // namespace tolmo
