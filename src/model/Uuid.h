#pragma once

#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

namespace Uuid {

// Exactly 36 characters, 8-4-4-4-12 hexadecimal digits in either case; nothing
// else (no braces, no surrounding spaces).
std::optional<QUuid> parse(QStringView text);
// 36 characters, upper case: the stored form.
QString text(const QUuid &id);
// 36 characters, lower case: file names and channel names.
QString lowerText(const QUuid &id);

} // namespace Uuid
