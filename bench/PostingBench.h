#pragma once

#include "Figure.h"

#include <QString>

#include <vector>

namespace tolmo::bench {

using PostingFigure = Figure;

// Posting documents one at a time through the document service on a company
// file in `folder`, beside a bare SQLite transaction that writes the same
// rows; and the editor's preview of a long invoice.
std::vector<PostingFigure> postingFigures(const QString &folder, int documents = 10000);

// Building the synthetic year at a tenth of its size and at its full size,
// per entry line: the bulk path should cost the same per line at both.
std::vector<PostingFigure> syntheticGrowthFigures(const QString &folder);

// Every statement one posting of a three-line document runs, with how many
// times it ran and how many of those were prepared anew, on stdout.
void printPostingStatements(const QString &folder);

} // namespace tolmo::bench
