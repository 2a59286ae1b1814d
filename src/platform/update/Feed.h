#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVersionNumber>

#include <optional>

// The release feed: RSS 2.0, one <item> per release.
//
//   <rss version="2.0" xmlns:varno="urn:x-varno:update"><channel>
//     <item>
//       <varno:version>0.2.0</varno:version>                 compared with the running version
//       <varno:displayVersion>0.2.0</varno:displayVersion>   shown (optional; else the version)
//       <description>one note a line, plain text</description>
//       <enclosure url="https://…/varno-0.2.0.tar.gz" length="123" type="application/gzip"
//                  varno:edSignature="base64 of the archive's Ed25519 signature"/>
//     </item>
//   </channel></rss>
namespace varno::update {

inline constexpr auto kFeedNamespace = "urn:x-varno:update";

// Text from the network is kept to these lengths.
struct FeedLimits {
    static constexpr int version = 64;
    static constexpr int description = 4000;
};

struct FeedItem {
    QString displayVersion;
    QVersionNumber version;
    QString description;
    QUrl url;
    qint64 length = 0;
    QByteArray signature;
    QString invalid; // why this item cannot be installed; empty when it can
};

struct FeedParse {
    QList<FeedItem> items;
    QString error; // the feed as a whole is unreadable
};

FeedParse parseFeed(const QByteArray &xml, qint64 maxArchiveBytes);

// The newest item strictly newer than `current`, if any.
std::optional<FeedItem> newest(const QList<FeedItem> &items, const QVersionNumber &current);

// Control characters dropped (line breaks and tabs kept), cut to `max` characters.
QString plainText(const QString &text, int max);

} // namespace varno::update
