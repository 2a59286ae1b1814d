#pragma once

// The painted rows of the team screens: the home's folder headers, open cards and finished
// cards, and the status screen's people and today's feed. Each painter draws one row from a
// small value into its rectangle; it reads nothing else. Heights are known without text layout.
#include "ui/team/TeamModel.h"

#include <QImage>
#include <QRect>
#include <QString>

class QPainter;

namespace varno::teamui::rowpaint {

int folderHeaderHeight();
// A folder header in a one-folder list is only the gap above its cards.
int folderGapHeight();
int cardRowHeight();
int doneRowHeight();
int statusRowHeight();
int feedRowHeight();

struct FolderHeader {
    QString name; // as shown: one line, capped
    int live = 0; // its open cards
};
void paintFolderHeader(QPainter &p, const QRect &rect, const FolderHeader &h);

struct CardRow {
    QString text;
    RowStatus status;
    QString initial;  // of whoever the avatar shows
    QImage photo;
    bool open = false; // its card panel is open
    bool hovered = false;
};
void paintCardRow(QPainter &p, const QRect &rect, const CardRow &r);

struct DoneRow {
    QString text;
    QString meta; // who and when (and the folder), one line
    bool hovered = false;
};
void paintDoneRow(QPainter &p, const QRect &rect, const DoneRow &r);

struct PersonRow {
    enum class Kind { status, pending, waiting } kind = Kind::status;
    const StatusRow *row = nullptr;
    QImage photo;
    bool highlighted = false; // the card they are on is open in the panel
    bool hovered = false;
};
// The text a pending or waiting row shows (and says to a screen reader).
QString placeholderText(PersonRow::Kind kind, const QString &name);
void paintPersonRow(QPainter &p, const QRect &rect, const PersonRow &r);

void paintFeedRow(QPainter &p, const QRect &rect, const FeedRow &r, bool hovered);

} // namespace varno::teamui::rowpaint
