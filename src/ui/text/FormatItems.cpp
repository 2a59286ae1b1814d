/*
 * Holds the fixed tables of memo line formats and inline styles, with their labels, markers and
 * shortcuts, and the lookups over them. The tables are function-local statics, built on first use
 * and handed out by const reference, so callers can keep the reference. The grouped table is the
 * single source for line formats: the flat list is derived from it, and kind() turns an item's id
 * into a memo line kind.
 */
#include "ui/text/FormatItems.h"

namespace varno::text {

namespace {
// Qt maps ControlModifier to the Command key on macOS.
constexpr auto CmdShift = Qt::ControlModifier | Qt::ShiftModifier;
constexpr auto CmdAlt = Qt::ControlModifier | Qt::AltModifier;
} // namespace

std::optional<Memo::Kind> FormatItem::kind() const
{
    // These ids must match the ones in groups() letter for letter; a renamed id would fall through
    // to no kind.
    if (id == QLatin1String("check"))
        return Memo::Kind::check;
    if (id == QLatin1String("bullet"))
        return Memo::Kind::bullet;
    if (id == QLatin1String("number"))
        return Memo::Kind::num;
    if (id == QLatin1String("h1"))
        return Memo::Kind::h1;
    if (id == QLatin1String("h2"))
        return Memo::Kind::h2;
    if (id == QLatin1String("h3"))
        return Memo::Kind::h3;
    return std::nullopt;
}

const QList<QList<FormatItem>> &FormatItem::groups()
{
    static const QList<QList<FormatItem>> g{
        {{QStringLiteral("check"), QStringLiteral("확인 목록"), QStringLiteral("9"), CmdShift},
         {QStringLiteral("bullet"), QStringLiteral("점 목록"), QStringLiteral("8"), CmdShift},
         {QStringLiteral("number"), QStringLiteral("번호 목록"), QStringLiteral("7"), CmdShift}},
        {{QStringLiteral("h1"), QStringLiteral("제목 1"), QStringLiteral("1"), CmdAlt},
         {QStringLiteral("h2"), QStringLiteral("제목 2"), QStringLiteral("2"), CmdAlt},
         {QStringLiteral("h3"), QStringLiteral("제목 3"), QStringLiteral("3"), CmdAlt}},
        {{QStringLiteral("quote"), QStringLiteral("인용"), QString(), CmdShift}},
    };
    return g;
}

const QList<FormatItem> &FormatItem::all()
{
    // Flattens the groups in order, so an item added to a group appears here without a second
    // edit.
    static const QList<FormatItem> a = [] {
        QList<FormatItem> out;
        for (const auto &grp : groups())
            out += grp;
        return out;
    }();
    return a;
}

const QList<InlineStyle> &InlineStyle::all()
{
    static const QList<InlineStyle> a{
        {QStringLiteral("굵게"), QStringLiteral("**"), QStringLiteral("b"), Qt::ControlModifier},
        {QStringLiteral("기울임"), QStringLiteral("_"), QStringLiteral("i"), Qt::ControlModifier},
        {QStringLiteral("취소선"), QStringLiteral("~~"), QStringLiteral("x"), CmdShift},
        {QStringLiteral("형광"), QStringLiteral("=="), QStringLiteral("e"), Qt::ControlModifier},
    };
    return a;
}

std::optional<InlineStyle> InlineStyle::match(const QString &key, bool shift)
{
    for (const InlineStyle &s : all()) {
        // Only Shift is compared, so the caller has to check for Control itself. Key "x" with
        // Shift finds the "~~" style; without Shift it finds nothing. Case counts as well: "X"
        // does not match "x".
        if (s.key == key && s.modifiers.testFlag(Qt::ShiftModifier) == shift)
            return s;
    }
    return std::nullopt;
}

} // namespace varno::text
