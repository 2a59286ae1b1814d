/*
 * Turns the bytes of a release feed into FeedItem values and picks the one to offer. parseFeed
 * walks the XML token by token and hands each item element to readItem, which ends with validate
 * recording why an item cannot be installed. An item with a bad field stays in the list with its
 * reason, while a document refused as a whole comes back with an error and no items. newest
 * compares versions alone, so the item it returns may still carry a reason in `invalid`.
 */
#include "platform/update/Feed.h"

#include <QXmlStreamReader>

namespace varno::update {

namespace {

const QString kNs = QString::fromLatin1(kFeedNamespace);

// fromString stops at the first character it cannot use and reports that position, so the whole
// text counts only when the position is its end. "0.2.0" stops at 5 of 5 and is taken;
// "0.2.0-beta" stops at 5 of 10 and gives a null version.
QVersionNumber strictVersion(const QString &text)
{
    qsizetype suffix = 0;
    const QVersionNumber v = QVersionNumber::fromString(text, &suffix);
    return suffix == text.size() ? v : QVersionNumber();
}

void validate(FeedItem &item, qint64 maxArchiveBytes)
{
    // The first failing test names the reason and the rest are skipped. For the signature only the
    // length is tested; whether it matches the archive is not decided here.
    if (item.version.isNull())
        item.invalid = QStringLiteral("version missing or unreadable");
    else if (!item.url.isValid() || item.url.scheme() != QLatin1String("https") || item.url.host().isEmpty())
        item.invalid = QStringLiteral("enclosure address is not https");
    else if (item.length <= 0 || item.length > maxArchiveBytes)
        item.invalid = QStringLiteral("enclosure length missing or too large");
    else if (item.signature.size() != 64)
        item.invalid = QStringLiteral("enclosure signature missing or not Ed25519");
}

// Expects the reader on the item's start tag and leaves it on the end tag. Each branch has to
// consume its child element completely: otherwise the next readNextStartElement would meet that
// child's end tag, return false and end the item early.
FeedItem readItem(QXmlStreamReader &xml, qint64 maxArchiveBytes)
{
    FeedItem item;
    QString version;
    while (xml.readNextStartElement()) {
        const QStringView name = xml.name();
        const bool ours = xml.namespaceUri() == kNs;
        if (ours && name == QLatin1String("version")) {
            version = xml.readElementText().trimmed();
        } else if (ours && name == QLatin1String("displayVersion")) {
            item.displayVersion = plainText(xml.readElementText(), FeedLimits::version).simplified();
        } else if (xml.namespaceUri().isEmpty() && name == QLatin1String("description")) {
            // Markup inside is not ours to interpret: only its text is kept.
            item.description = plainText(xml.readElementText(QXmlStreamReader::IncludeChildElements),
                                         FeedLimits::description);
        } else if (xml.namespaceUri().isEmpty() && name == QLatin1String("enclosure")) {
            // Taken while the reader still stands on the start tag; skipCurrentElement below moves
            // past it.
            const QXmlStreamAttributes a = xml.attributes();
            item.url = QUrl(a.value(QLatin1String("url")).toString().trimmed(), QUrl::StrictMode);
            bool ok = false;
            item.length = a.value(QLatin1String("length")).toString().trimmed().toLongLong(&ok);
            if (!ok)
                item.length = 0;
            // A stray character makes the decoder return an empty array instead of a partial one,
            // so validate sees 0 bytes rather than 64 and marks the item.
            item.signature = QByteArray::fromBase64(a.value(kNs, QLatin1String("edSignature")).toString().trimmed().toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
            xml.skipCurrentElement();
        } else {
            xml.skipCurrentElement();
        }
    }
    // Text over the limit is not parsed at all: the version stays null and validate reports it as
    // unreadable.
    if (version.size() <= FeedLimits::version)
        item.version = strictVersion(version);
    if (item.displayVersion.isEmpty() && !item.version.isNull())
        item.displayVersion = item.version.toString();
    validate(item, maxArchiveBytes);
    return item;
}

} // namespace

// The limit counts UTF-16 units that were kept, so dropped characters use up none of it. With a
// limit of 3, "ab" followed by an emoji fills up on the emoji's first half, which is then chopped,
// leaving "ab".
QString plainText(const QString &text, int max)
{
    QString out;
    out.reserve(qMin<qsizetype>(text.size(), max));
    for (const QChar c : text) {
        if (out.size() >= max)
            break;
        const char16_t u = c.unicode();
        // Bidirectional overrides could reorder what the card shows; joiners stay for emoji.
        const bool bidi = (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200E || u == 0x200F
            || u == 0x061C || u == 0xFEFF;
        const bool control = c.category() == QChar::Other_Control;
        if (bidi || (control && u != '\n' && u != '\r' && u != '\t'))
            continue;
        out.append(c);
    }
    // Never leave half of a surrogate pair at the cut.
    if (!out.isEmpty() && out.back().isHighSurrogate())
        out.chop(1);
    return out;
}

FeedParse parseFeed(const QByteArray &data, qint64 maxArchiveBytes)
{
    FeedParse out;
    QXmlStreamReader xml(data);
    bool sawRss = false;
    bool sawChannel = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType t = xml.readNext();
        if (t == QXmlStreamReader::DTD) {
            // No entity declarations from the network.
            out.error = QStringLiteral("the feed declares a document type");
            out.items.clear();
            return out;
        }
        if (t != QXmlStreamReader::StartElement)
            continue;
        if (!sawRss) {
            if (xml.name() != QLatin1String("rss")) {
                out.error = QStringLiteral("the feed is not RSS");
                return out;
            }
            sawRss = true;
        } else if (xml.name() == QLatin1String("channel")) {
            sawChannel = true;
        } else if (sawChannel && xml.name() == QLatin1String("item")) {
            // readItem consumes everything up to the item's end tag, so this loop does not see the
            // children of an item.
            out.items.append(readItem(xml, maxArchiveBytes));
        }
    }
    // Also reached when the data ends early. Items read before the error are thrown away, so a
    // truncated feed offers nothing.
    if (xml.hasError()) {
        out.error = QStringLiteral("the feed is not well-formed XML: %1 (line %2)")
                        .arg(xml.errorString())
                        .arg(xml.lineNumber());
        out.items.clear();
    } else if (!sawChannel) {
        out.error = QStringLiteral("the feed has no channel");
    }
    return out;
}

std::optional<FeedItem> newest(const QList<FeedItem> &items, const QVersionNumber &current)
{
    std::optional<FeedItem> best;
    for (const FeedItem &item : items) {
        // 0.2 and 0.2.0 are the same release.
        if (item.version.isNull() || QVersionNumber::compare(item.version.normalized(), current.normalized()) <= 0)
            continue;
        // Strictly greater, so of two items with the same version the one earlier in the feed is
        // kept.
        if (!best || QVersionNumber::compare(item.version, best->version) > 0)
            best = item;
    }
    return best;
}

} // namespace varno::update
