#pragma once
#include "ui/kit/FieldKeyHold.h"

namespace varno::parts {

// The property of a control whose click opens capture in its window (the capture button, the
// empty pane's key caps and line, the team's first card): the keys read together with that
// click, before the window has acted on it, are the capture field's, composed ones too (see
// kit::FieldKeyHold).
inline constexpr const char *kOpensCapture = kit::kOpensField;

} // namespace varno::parts
