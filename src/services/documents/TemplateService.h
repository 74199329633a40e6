#pragma once

#include "data/Money.h"
#include "services/common/IdResult.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace tolmo {
class Database;

// A posted document kept under a name, copied as a new draft whenever the
// same operation comes again; a recurring one is copied by the month.
struct DocTemplate {
    qint64 id = 0; // 0 = new
    QString name;
    qint64 documentId = 0;
    QString reference; // of the document, as 'МО 12'
    QString partner;   // the partner's name, else the free label
    QString basis;
    Money total;       // 0 when the document cannot be loaded
    bool monthly = false;
    int day = 1;        // day of the month of a recurring copy
    QString lastPeriod; // "yyyy-MM" of the last recurring copy; empty = never
    bool active = true;
    int intervalMonths = 1;
    QDate endDate;      // invalid = none
    QString typeCode;
};

// Documents kept as templates, and the recurring ones that make their
// drafts month by month.
class TemplateService {
public:
    TemplateService(const Database &db, QString user);

    // Ordered by name. Read failures throw DbError.
    QList<DocTemplate> templates(bool activeOnly) const;
    // Among all templates, active or not.
    std::optional<DocTemplate> templ(qint64 id) const;
    IdResult save(const DocTemplate &t) const;
    // Deletes the template; the document it copies stays.
    IdResult remove(qint64 id) const;
    // A new draft copied from the template's document, dated `date`, its
    // month references moved by as many months as the date moved.
    IdResult use(qint64 id, const QDate &date) const;

    // The recurring templates due in the month, counted.
    int pendingRecurring(int year, int month) const;
    // Makes the drafts of the recurring templates due in the month and
    // returns their ids; each template that failed is named in `error`
    // (left as it was when none failed), and the others still run.
    QList<qint64> runRecurring(int year, int month, QString *error) const;

    // Whether the active template makes a copy for the month.
    static bool isDue(const DocTemplate &t, int year, int month);
    // Every month reference "MM.yyyy" standing as a whole word in `text`,
    // moved by `months`.
    static QString shiftMonthReferences(const QString &text, int months);

private:
    const Database &db;
    QString user;
};

} // namespace tolmo
