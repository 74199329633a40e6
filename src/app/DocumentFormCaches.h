#pragma once

#include "DocumentForm.h"
#include "data/Document.h"
#include "data/Money.h"
#include "services/vat/VatService.h"

#include <QHash>
#include <QVariantList>

#include <optional>

// What the form reads once and keeps until the company's data change: the
// number series of each type, the VAT deals of each kind, the document
// types, the open items of each side and the cash payment limit.
struct DocumentForm::Caches {
    QHash<QString, QVariantList> ranges;
    QHash<QString, QVariantList> deals;
    QHash<QString, std::optional<tolmo::VatDeal>> dealRows;
    QHash<QString, std::optional<tolmo::DocType>> types;
    QHash<int, QVariantList> settleOptions;
    bool cashLimitRead = false;
    std::optional<tolmo::Money> cashLimit;
};
