#pragma once
// The formatting commands: memo line formats for the Format menu and the note editor's inline styles.
#include "model/Memo.h"

#include <QList>
#include <QString>
#include <optional>

namespace varno::text {

struct FormatItem {
    QString id;
    QString label;
    QString key;              // key equivalent; empty for none
    Qt::KeyboardModifiers modifiers;

    // The memo line kind the item sets; none for "quote" and unknown ids.
    std::optional<Memo::Kind> kind() const;
    bool operator==(const FormatItem &) const = default;

    static const QList<QList<FormatItem>> &groups();
    static const QList<FormatItem> &all();
};

struct InlineStyle {
    QString label;
    QString marker;
    QString key;
    Qt::KeyboardModifiers modifiers;
    bool operator==(const InlineStyle &) const = default;

    static const QList<InlineStyle> &all();
    // The style whose key equals `key` exactly and whose shortcut has Shift exactly when `shift`.
    static std::optional<InlineStyle> match(const QString &key, bool shift);
};

} // namespace varno::text
