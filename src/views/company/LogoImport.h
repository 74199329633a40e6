#pragma once

#include <QByteArray>

#include "views/forms/FormSubmit.h"

namespace tolmo::views {

// The company logo from the bytes of an image file; reports through a toast.
bool importLogo(const forms::SubmitContext &ctx, const QByteArray &image);

} // namespace tolmo::views
