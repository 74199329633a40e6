#pragma once

#include <QString>

namespace tolmo {
class Database;
}

// Writes the labels of the assets in use to `path` as one PDF for A4 sheets
// of 3 × 8 labels of 70 × 37 mm: the company, the asset's name, its
// inventory number and the Interleaved 2 of 5 code of its label number.
// The labels show the register: `user` needs the view right of fixed
// assets; without it `refusal` receives the reason and nothing is written.
// Returns the number of labels, 0 when no asset is in use (no file then)
// and -1 when the PDF cannot be written. A failure of the data throws DbError.
int writeAssetLabels(const tolmo::Database &db, const QString &user, const QString &path,
                     QString *refusal = nullptr);
