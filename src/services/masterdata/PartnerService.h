#pragma once

#include "services/common/IdResult.h"

#include <QString>

class QByteArray;

namespace tolmo {
class Database;

// The fields of the partner form; other areas' columns of `partners` are
// neither read nor written here.
struct PartnerInput {
    qint64 id = 0; // 0 or less: a new partner
    QString name;
    QString role;
    QString eik;       // EIK, or a person's EGN
    QString vatNumber; // any spacing and case
    QString city;
    QString country = QStringLiteral("BG");
    QString iban; // with or without spaces
    bool active = true;
    QString email;
    QString address;
};

// What a VIES check answered.
struct ViesResult {
    QString status; // "valid", "invalid" or "error"
    QString name;   // registered name; empty when none or not disclosed
    QString message; // for "error": the sentence for the user
    QString number;  // the VAT number the answer is about, normalised; empty when the reply names none
};

// The partners, and the EU VIES check of their VAT numbers as data: the
// request body, the reading of the reply and the recording of the result.
// The network belongs to the window's client.
class PartnerService {
public:
    PartnerService(const Database &db, QString user);

    IdResult save(const PartnerInput &input) const;
    // The country a partner is kept under: the one entered, but XI for a
    // United Kingdom address in Northern Ireland (a postcode BT… or a town of
    // Northern Ireland as the city) with no VAT number or one of the United
    // Kingdom (GB or XI).
    static QString keptCountry(const PartnerInput &input);
    // What the form says when keptCountry is not the country entered, and
    // what a GB number then means for goods; empty otherwise.
    static QString keptCountryNote(const PartnerInput &input);

    // {"countryCode":"BG","vatNumber":"123456786"}, compact UTF-8.
    static QByteArray viesRequest(const QString &vatNumber);
    // The shape of an e-mail address a partner may keep; an empty text
    // passes (the field is optional).
    static bool emailValid(const QString &email);
    // Never fails: a reply it cannot use is an "error" result.
    static ViesResult parseViesReply(const QByteArray &body);
    // Stores a valid or invalid result on the partner; an error result
    // changes nothing and comes back as the error. So does an answer about
    // another number than `askedNumber`, and one for a partner whose number
    // has changed since it was asked.
    IdResult recordVies(qint64 partnerId, const QString &askedNumber, const ViesResult &result) const;

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
