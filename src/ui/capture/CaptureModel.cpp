/*
 * Holds the state of a capture line and works out which folder its "#tag" means. Writes to the
 * published fields go through setters that return early when nothing changes, so a listener hears
 * of real changes only and may write back without looping. The tag rules build on one another: ICU
 * patterns find tags, completion() turns a unique beginning into a folder, and newTagOf() accepts
 * a name only when neither an existing folder nor a completion claims it. The display asks about
 * shownText(), while resolve() reads the committed text and returns the final text and folder
 * without changing any state.
 */
#include "ui/capture/CaptureModel.h"

#include "model/Records.h"
#include "model/Text.h"

#include <QHash>
#include <QMutex>
#include <QTextBoundaryFinder>

#include <unicode/regex.h>
#include <unicode/uchar.h>

#include <map>
#include <memory>

namespace varno::capture {

namespace {

// Refused as a new tag by newTagOf(), like the inbox name.
const QString kBasic = QStringLiteral("기본");

// The result points into the QString's own buffer, so that string has to outlive it and stay
// unmodified. The false says that the buffer is not promised to be null-terminated.
icu::UnicodeString ustr(const QString &s)
{
    // Read-only alias: the text is never copied for a search.
    return icu::UnicodeString(false, reinterpret_cast<const char16_t *>(s.utf16()), int32_t(s.size()));
}

// Copies the characters, so the result may outlive the ICU string.
QString qstr(const icu::UnicodeString &u)
{
    return QString(reinterpret_cast<const QChar *>(u.getBuffer()), u.length());
}

// A folder name as a pattern in which every character stands for itself.
QString escaped(const QString &name)
{
    QString out;
    out.reserve(name.size() * 2);
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u >= 0x80;
        if (!plain)
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

std::unique_ptr<icu::RegexPattern> compile(const QString &pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError pe;
    std::unique_ptr<icu::RegexPattern> p(icu::RegexPattern::compile(ustr(pattern), 0, pe, status));
    // Null tells the caller that the pattern did not compile. tagMatches() and replaceAll() allow
    // for it; the two fixed patterns below are dereferenced unchecked, so an edit to them must
    // still compile.
    if (U_FAILURE(status))
        return nullptr;
    return p;
}

// Compiled tag expressions live for the process: one per folder name ever seen.
const icu::RegexPattern *tagPattern(const QString &folder)
{
    static QMutex lock;
    // Owned here, so they go with the process's own ends rather than as a leak.
    static std::map<QString, std::unique_ptr<icu::RegexPattern>> cache;
    // The lock covers the lookup and the compiling only. The pointer returned stays good after it
    // is released, because map entries do not move and a compiled pattern is never replaced.
    QMutexLocker hold(&lock);
    std::unique_ptr<icu::RegexPattern> &p = cache[folder];
    // The spaces around a tag are looked at but not consumed, so a match covers "#work" alone.
    // Neither "#workshop" nor "a#work" matches the folder "work".
    if (!p)
        p = compile(QStringLiteral("(?:^|(?<=\\s))#") + escaped(folder) + QStringLiteral("(?=\\s|$)"));
    return p.get();
}

const icu::RegexPattern &trailingPattern()
{
    // Neither a space nor a second "#" may follow within the tag: "buy #home now" and "buy #a#b"
    // have no trailing tag. A space typed after the tag hides it too, so callers that should still
    // see it trim first.
    static const std::unique_ptr<icu::RegexPattern> p = compile(QStringLiteral("(?:^|(?<=\\s))#[^\\s#]+$"));
    return *p;
}

const icu::RegexPattern &spaceRunPattern()
{
    // Line breaks count as space here, so a run containing one also becomes a single space.
    static const std::unique_ptr<icu::RegexPattern> p = compile(QStringLiteral("\\s{2,}"));
    return *p;
}

QString replaceAll(const icu::RegexPattern *p, const QString &text, const QString &with)
{
    // Each failure hands the text back unchanged, so a regex error cannot cost the user the line.
    // In the replacement, ICU reads "$" and "\" as special; the callers pass only nothing or a
    // space.
    if (!p)
        return text;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString in = ustr(text);
    std::unique_ptr<icu::RegexMatcher> m(p->matcher(in, status));
    if (U_FAILURE(status))
        return text;
    const icu::UnicodeString out = m->replaceAll(ustr(with), status);
    return U_FAILURE(status) ? text : qstr(out);
}

// Every user-perceived character is a number (digits of any script, fractions, 三, Ⅻ).
bool allNumeric(const QString &name)
{
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, name);
    int start = 0;
    for (int end = int(f.toNextBoundary()); end > 0; end = int(f.toNextBoundary())) {
        // The first code point decides for the whole character, so combining marks after a digit
        // do not matter. An empty name skips the loop and is not numeric.
        const char32_t cp = QStringView(name).mid(start, end - start).toUcs4().value(0);
        if (u_getIntPropertyValue(UChar32(cp), UCHAR_NUMERIC_TYPE) == U_NT_NONE)
            return false;
        start = end;
    }
    return !name.isEmpty();
}

} // namespace

// The store may be null; newTagOf() then skips the check that the folder could be made.
CaptureModel::CaptureModel(const Store *store, QObject *parent) : QObject(parent), m_store(store) {}

// ---- fields

void CaptureModel::setText(const QString &t)
{
    if (t == m_text)
        return;
    m_text = t;
    if (Text::trimSpacesAndNewlines(t).isEmpty())
        m_fromDraft = false; // emptied: what comes next is a line of its own
    Q_EMIT changed(Field::text);
}

void CaptureModel::setComposing(const std::optional<QString> &shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    Q_EMIT changed(Field::shown);
}

void CaptureModel::setTarget(const Store::CaptureTarget &t)
{
    if (t == m_target)
        return;
    m_target = t;
    Q_EMIT changed(Field::target);
}

void CaptureModel::setFolder(const std::optional<QString> &f)
{
    if (f == m_folder)
        return;
    m_folder = f;
    Q_EMIT changed(Field::folder);
}

void CaptureModel::setMenuOpen(bool on)
{
    if (on == m_menuOpen)
        return;
    m_menuOpen = on;
    Q_EMIT changed(Field::menuOpen);
}

void CaptureModel::setAdded(const std::optional<Added> &a)
{
    if (a == m_added)
        return;
    m_added = a;
    Q_EMIT changed(Field::added);
}

void CaptureModel::setFailure(const std::optional<QString> &f)
{
    if (f == m_failure)
        return;
    m_failure = f;
    Q_EMIT changed(Field::failure);
}

void CaptureModel::setTargets(const QList<Target> &t)
{
    if (t == m_targets)
        return;
    m_targets = t;
    Q_EMIT changed(Field::targets);
}

void CaptureModel::setFolders(const QStringList &f)
{
    if (f == m_folders)
        return;
    m_folders = f;
    Q_EMIT changed(Field::folders);
}

void CaptureModel::setInAppMode(bool on)
{
    if (on == m_inAppMode)
        return;
    m_inAppMode = on;
    Q_EMIT changed(Field::inAppMode);
}

void CaptureModel::setTour(const std::optional<TourSheetConfig> &t)
{
    if (t == m_tour)
        return;
    m_tour = t;
    Q_EMIT changed(Field::tour);
}

void CaptureModel::setShake(bool on)
{
    if (on == m_shake)
        return;
    m_shake = on;
    Q_EMIT changed(Field::shake);
}

void CaptureModel::keepDraft(const Draft &d)
{
    if (Text::trimSpacesAndNewlines(d.text).isEmpty())
        return;
    // The same text kept again moves to the front with its latest destination and folder.
    m_drafts.removeIf([&](const Draft &o) { return o.text == d.text; });
    m_drafts.prepend(d);
    Q_EMIT changed(Field::drafts);
}

void CaptureModel::setFromDraft(bool on)
{
    // A blank line cannot be a draft, so the text has to be set before this flag is.
    m_fromDraft = on && !Text::trimSpacesAndNewlines(m_text).isEmpty();
}

void CaptureModel::replaceDraft(const QString &was, const Draft &d)
{
    // Without this, a line growing from "buy" to "buy milk" would leave both in the list. When the
    // text is unchanged, keepDraft() removes the older entry itself.
    if (!was.isEmpty() && was != d.text)
        m_drafts.removeIf([&](const Draft &o) { return o.text == was; });
    keepDraft(d);
}

void CaptureModel::recallDraft()
{
    if (m_drafts.isEmpty())
        return;
    const Draft d = m_drafts.takeFirst();
    // This has to come before setText() overwrites the line. Appending rather than calling
    // keepDraft() makes repeated recalls go round: with drafts A, B and C in the field, the first
    // brings A and leaves B, C; the next brings B and leaves C, A.
    if (!Text::trimSpacesAndNewlines(m_text).isEmpty()) {
        m_drafts.removeIf([&](const Draft &o) { return o.text == m_text; });
        m_drafts.append({m_text, m_target, m_folder});
    }
    bool known = false;
    for (const Target &t : m_targets)
        known = known || t.target == d.target;
    // shownText() prefers the composing text, which would otherwise hide the recalled draft.
    setComposing(std::nullopt);
    setText(d.text);
    m_fromDraft = true;
    // If the draft's destination is no longer offered, the current destination and folder stay as
    // they are.
    if (known) {
        setTarget(d.target);
        setFolder(d.folder);
    }
    Q_EMIT changed(Field::drafts);
}

// ---- text rules

int CaptureModel::length(const QString &s)
{
    return int(Text::graphemeCount(s));
}

bool CaptureModel::startsWith(const QString &name, const QString &prefix)
{
    // Both sides take the same normal form, so the prefix's size is also a valid position in the
    // name.
    const QString n = Text::nfc(name);
    const QString p = Text::nfc(prefix);
    if (!n.startsWith(p))
        return false;
    if (p.size() == n.size())
        return true;
    // A prefix ends on a whole character: 디 is no prefix of 디자인's first syllable split apart.
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, n);
    f.setPosition(int(p.size()));
    return f.isAtBoundary();
}

bool CaptureModel::contains(const QString &name) const
{
    for (const QString &f : m_folders)
        if (Text::equivalent(f, name))
            return true;
    return false;
}

std::optional<CaptureModel::Tag> CaptureModel::trailingTag(const QString &text)
{
    UErrorCode status = U_ZERO_ERROR;
    // The matcher keeps a reference to its input, so this has to be a named variable that outlives
    // it.
    const icu::UnicodeString in = ustr(text);
    std::unique_ptr<icu::RegexMatcher> m(trailingPattern().matcher(in, status));
    if (U_FAILURE(status) || !m->find(status) || U_FAILURE(status))
        return std::nullopt;
    const int start = m->start(status);
    const int end = m->end(status);
    if (U_FAILURE(status))
        return std::nullopt;
    // ICU offsets are UTF-16 units, as in QString. In "milk #home" the tag runs from 5 to 10, and
    // the name is the 4 units from 6.
    const QString name = text.mid(start + 1, end - start - 1);
    // "call #12" holds a number, not a folder; "#3rd" still counts as a tag.
    if (allNumeric(name))
        return std::nullopt;
    return Tag{start, end - start, name};
}

QList<QPair<int, int>> CaptureModel::tagMatches(const QString &folder, const QString &text)
{
    QList<QPair<int, int>> out;
    const icu::RegexPattern *p = tagPattern(folder);
    if (!p)
        return out;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString in = ustr(text);
    std::unique_ptr<icu::RegexMatcher> m(p->matcher(in, status));
    if (U_FAILURE(status))
        return out;
    // In "#a #a" both tags are found, as (0, 2) and (3, 2), since the space between them belongs
    // to neither.
    while (m->find(status) && U_SUCCESS(status)) {
        const int s = m->start(status);
        const int e = m->end(status);
        out.append({s, e - s});
    }
    return out;
}

QStringList CaptureModel::longestFirst() const
{
    QList<QPair<int, QString>> byLength;
    for (const QString &f : m_folders)
        byLength.append({length(f), f});
    // Folder names may contain spaces, so "#home garden" matches both "home" and "home garden";
    // trying the longer first picks the right one. Names of equal length keep their listed order.
    std::stable_sort(byLength.begin(), byLength.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList out;
    for (const auto &p : byLength)
        out.append(p.second);
    return out;
}

std::optional<QString> CaptureModel::completion(const QString &prefix) const
{
    if (length(prefix) < 2)
        return std::nullopt;
    std::optional<QString> found;
    for (const QString &f : m_folders) {
        // An exact name is no completion of itself, so callers settle exact names first. With
        // "Design" and "Desk", "De" is ambiguous and gives nothing, while "Desi" gives "Design".
        if (!startsWith(f, prefix) || Text::equivalent(f, prefix))
            continue;
        if (found)
            return std::nullopt; // more than one: ambiguous
        found = f;
    }
    return found;
}

// ---- derived

std::optional<CaptureModel::Target> CaptureModel::current() const
{
    for (const Target &t : m_targets)
        if (t.target == m_target)
            return t;
    return std::nullopt;
}

std::optional<QString> CaptureModel::picked() const
{
    // A picked folder counts only while it is among the offered ones, and is returned in the
    // list's spelling.
    if (!m_folder)
        return std::nullopt;
    for (const QString &f : m_folders)
        if (Text::equivalent(f, *m_folder))
            return f;
    return std::nullopt;
}

QStringList CaptureModel::chipFolders() const
{
    QStringList out;
    for (const QString &f : m_folders)
        if (!Text::equivalent(f, kInboxName))
            out.append(f);
    return out;
}

std::optional<QString> CaptureModel::newTagOf(const QString &text) const
{
    // A folder picked by hand overrides the tag, so no new one is offered.
    if (picked())
        return std::nullopt;
    const std::optional<Tag> tag = trailingTag(Text::trimSpaces(text));
    if (!tag)
        return std::nullopt;
    const QString &name = tag->name;
    // 30 characters are still accepted, 31 are not.
    if (length(name) > kMaxTagLength || Text::equivalent(name, kInboxName) || Text::equivalent(name, kBasic) ||
        contains(name) || completion(name))
        return std::nullopt;
    // Never announce a folder the store would then refuse to make.
    if (m_store) {
        // A destination other than the user's own must carry a team id, which is read here
        // unchecked.
        const bool accepted = m_target.isMe() ? m_store->canAddFolder(name)
                                              : m_store->canAddTeamFolder(*m_target.teamID, name);
        if (!accepted)
            return std::nullopt;
    }
    return name;
}

std::optional<QString> CaptureModel::newTag() const
{
    return newTagOf(shownText());
}

std::optional<QString> CaptureModel::typedFolderOf(const QString &text) const
{
    // A complete tag counts anywhere in the line and wins over a completion, which is tried only
    // for a tag at the very end.
    for (const QString &f : longestFirst())
        if (!tagMatches(f, text).isEmpty())
            return f;
    if (const std::optional<Tag> tag = trailingTag(text))
        return completion(tag->name);
    return std::nullopt;
}

std::optional<QString> CaptureModel::typedFolder() const
{
    return typedFolderOf(shownText());
}

// ---- operations

void CaptureModel::cycleTarget()
{
    if (m_targets.size() < 2)
        return;
    for (qsizetype i = 0; i < m_targets.size(); ++i) {
        if (m_targets.at(i).target == m_target) {
            setTarget(m_targets.at((i + 1) % m_targets.size()).target);
            // The pick was made for the previous destination. The folder list itself is not
            // reloaded here; that is left to the caller or a listener.
            setFolder(std::nullopt);
            return;
        }
    }
}

void CaptureModel::nextFolder()
{
    const QStringList chips = chipFolders();
    if (chips.isEmpty())
        return;
    const std::optional<QString> p = picked();
    qsizetype at = -1;
    if (p)
        for (qsizetype i = 0; i < chips.size(); ++i)
            if (Text::equivalent(chips.at(i), *p))
                at = i;
    // With chips A and B the steps go none, A, B, none. A pick that has no chip, such as the
    // inbox, starts again at the first.
    if (at < 0)
        setFolder(chips.first());
    else if (at + 1 < chips.size())
        setFolder(chips.at(at + 1));
    else
        setFolder(std::nullopt);
}

CaptureModel::Resolved CaptureModel::resolve() const
{
    QString t = Text::trimSpacesAndNewlines(m_text);

    // Tested on the committed text, so a syllable still composing never names a folder. The tag is
    // cut from the text, and true tells the caller that the folder is new.
    if (const std::optional<QString> fresh = newTagOf(m_text)) {
        if (const std::optional<Tag> tag = trailingTag(t))
            return {Text::trimSpaces(QStringView(t).left(tag->start)), fresh, true};
    }

    // A "#" with no name yet is dropped: "milk #" is filed as "milk".
    if (t.endsWith(QStringLiteral(" #")) || t == QStringLiteral("#")) {
        t.chop(1);
        t = Text::trimSpaces(t);
    }

    // The picked folder comes first, then the longest folder whose whole tag stands anywhere in
    // the line.
    std::optional<QString> chosen = picked();
    if (!chosen) {
        for (const QString &f : longestFirst()) {
            if (!tagMatches(f, t).isEmpty()) {
                chosen = f;
                break;
            }
        }
    }

    // A last tag that names no listed folder may be the beginning of one. With "Design" listed,
    // "logo #Desi" goes there as "logo"; "logo #xy" fits nothing and keeps its tag, without a
    // folder.
    if (const std::optional<Tag> tag = trailingTag(t); tag && !contains(tag->name)) {
        if (!chosen) {
            chosen = completion(tag->name);
            if (!chosen)
                return {t, std::nullopt, false};
        }
        // Matters when the folder was chosen already: with "Design" picked, "#De" is taken as its
        // beginning and cut, while "#D" or "#xy" stays in the text.
        if (length(tag->name) >= 2 && startsWith(*chosen, tag->name))
            t = Text::trimSpaces(QStringView(t).left(tag->start));
    }

    if (!chosen)
        return {t, std::nullopt, false};

    // Only the chosen folder's tags go, wherever they stand; tags of other folders remain as text.
    // "a #Design b" leaves two spaces, which the next step makes one, along with other runs of
    // space in the line.
    t = replaceAll(tagPattern(*chosen), t, QString());
    t = replaceAll(&spaceRunPattern(), t, QStringLiteral(" "));
    return {Text::trimSpaces(t), chosen, false};
}

} // namespace varno::capture
