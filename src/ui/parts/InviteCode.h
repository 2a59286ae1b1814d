#pragma once

#include <QString>

#include <optional>

namespace varno::parts {

// The invite code in a pasted invite link or a bare code: the last path piece before any query,
// letters and numbers only, lower-cased; none when fewer than four remain.
std::optional<QString> inviteCode(const QString &text);

// Two texts name the same invitation when both parse to the same code.
bool sameInvite(const QString &a, const QString &b);

} // namespace varno::parts
