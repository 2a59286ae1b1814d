#pragma once

// A direct reader of state.json for the common case: cards and timeline entries are read from
// the bytes into records without building a JSON document first; everything else goes through
// the general reader. It gives up (nullopt) on anything out of the ordinary (escaped keys,
// unknown fields, nulls where a value is required, malformed text, duplicate keys), and the
// caller then reads the file the general way, which decides and words any error.
#include "model/AppState.h"

#include <QByteArray>
#include <optional>

std::optional<AppState> readStateDirect(const QByteArray &bytes);
