#pragma once
// The trailing "#folder" tag of a practice capture, read the same way by the guided sheet (what
// it offers) and by the tour's save (what it files). Pure text rules, no store.
#include <QString>
#include <QStringList>
#include <optional>

namespace varno::TourParse {

// The text around the last "#" when that "#" starts the text or follows whitespace.
struct Tail {
    QString head;  // before the "#", untrimmed
    QString after; // after it, untrimmed, possibly empty
    bool operator==(const Tail &) const = default;
};
struct Parsed {
    QString title;
    std::optional<QString> folder;
    bool operator==(const Parsed &) const = default;
};

std::optional<Tail> hashTail(const QString &text);
// The title without the tail, and the folder it names: a listed folder, or any one-word name.
Parsed parse(const QString &text, const QStringList &folders);

} // namespace varno::TourParse
