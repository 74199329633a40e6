#pragma once

#include <QDate>
#include <QString>

namespace tolmo::ids {

// Company number (ЕИК/БУЛСТАТ): 9 or 13 ASCII digits with their check
// digits. Surrounding white space is ignored.
bool isValidEik(const QString &text);
// The message for an invalid EIK; empty for a valid one and for an empty
// text (the field is optional wherever it is asked).
QString eikError(const QString &text);

// Personal number (ЕГН): ten ASCII digits with a valid check digit. The
// date of birth in it is not examined.
bool isValidEgn(const QString &text);

// A person's birth date: the stored one or, without it, the one the ЕГН
// holds in its first six digits, the month raised by 40 for births from
// 2000 and by 20 for the 1800s. Invalid where neither gives a date.
QDate birthDate(const QDate &stored, const QString &egn);

// A partner's identifier that names a natural person: ten ASCII digits,
// the shape of an EGN, where a company has its EIK of nine or thirteen.
// The check digit is not asked: ten digits of a person are personal data
// whether or not they were typed right. Surrounding white space is ignored.
bool isPersonalNumber(const QString &identifier);

// A person's identifier as the screens show it: its first two characters,
// then a bullet for each further one; four bullets when it is shorter than
// four, and empty for an empty one.
QString masked(const QString &identifier);

// Upper-cased, without white space, full stops and hyphens.
QString normalizeVat(const QString &text);
// BG followed by a valid EIK or EGN, or a two-letter country prefix with 2
// to 13 digits, capital letters, '+' or '*'.
bool isValidVatNumber(const QString &text);
QString vatError(const QString &text);

// A Latin text for file names and codes: Bulgarian letters transliterated,
// everything else reduced to single hyphens, at most 80 characters (cut
// after a whole word where one ends past the half); "firma" when nothing
// is left.
QString slug(const QString &text);

} // namespace tolmo::ids

namespace tolmo::iban {

// The letters and digits of the text, upper-cased.
QString normalize(const QString &text);
// 15 to 34 characters, two letters, two check digits, and the MOD 97-10
// check of ISO 7064. No per-country length is required.
bool isValid(const QString &text);
// The normalized IBAN in groups of four: 'BG80 BNBG 9661 1020 3456 78'.
QString format(const QString &text);

} // namespace tolmo::iban
