#pragma once
// The pure parts of the account pane and the sign-in sheets: texts, filters and state tables
// computed from plain values, so they can be checked with tables of cases.

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

struct AppState;

namespace varno::account {

// ---- e-mail code sheet

// ASCII digits only, at most six.
QString filterCode(const QString &typed);

// The sheet's code after the field changed to `typed`; `submit` when it just reached six digits.
struct CodeEntry {
    QString code;
    bool changed = false;
    bool submit = false;
    bool operator==(const CodeEntry &) const = default;
};
CodeEntry enterCode(const QString &current, const QString &typed);

// The address check that only changes the look of the send button (untrimmed text).
bool plausibleAddress(const QString &text);

struct Hint {
    QString text;
    bool error = false; // accent colour
    bool operator==(const Hint &) const = default;
};
Hint hint(const std::optional<QString> &loginError, bool codeStage);

// Whole seconds until a new code may be sent: ceil(resendAt − now), never below 0.
int resendSeconds(const std::optional<QDateTime> &resendAt, const QDateTime &now);

struct Resend {
    enum class Tone { accent, dim1, dim3 };
    QString label;
    Tone tone = Tone::dim1;
    bool semibold = false;
    bool live = false; // a click sends
    bool operator==(const Resend &) const = default;
};
Resend resend(const std::optional<QDateTime> &resendAt, bool codeExpired, const QDateTime &now);

// ---- logout sheet

struct LogoutView {
    std::optional<QString> status; // the accent line under the text
    bool twoChoices = false;       // "버리고 로그아웃" beside the pill
    QString pill;                  // "로그아웃", "보내고 로그아웃" or "보내는 중…"
    bool enabled = true;           // the button row
    bool operator==(const LogoutView &) const = default;
};
LogoutView logoutView(int pending, bool failed, bool working);

// ---- account pane

// "3명 · 팀 폴더 2개": members other than me plus me, and every folder.
QString countLine(int otherMembers, int folders);

struct UpdateFacts {
    bool noticeEnabled = true;
    bool checking = false;
    bool failed = false;
    QString failure; // what failed, when the update check knows; else the network is blamed
    std::optional<QDateTime> lastCheck;
};
QString checkedLine(const UpdateFacts &facts, const QDateTime &now);

// What the account pane shows, made once per refresh from the store and the team and update
// ports; the pane's widgets read only this.
struct AccountTeamRow {
    QUuid id;
    QString name;
    QString counts;        // countLine()
    bool remote = false;   // a team on the server: leaving drops only this computer's copy
    bool askLeave = false; // "나가기" was pressed and waits for the answer
    bool operator==(const AccountTeamRow &) const = default;
};
struct AccountValue {
    QString name; // as stored
    QString initials;
    QImage photo;
    std::optional<QString> email; // signed in
    QList<AccountTeamRow> teams;
    bool watcher = true;
    qint64 minutes = 60;
    bool notice = true;
    QString accent; // lower case, as the swatches name it
    bool operator==(const AccountValue &) const = default;
};
AccountValue accountValue(const AppState &s, const QImage &photo, const std::optional<QString> &email,
                          const QSet<QUuid> &askLeave);

// "varno-3월 5일 목.json"
QString exportName(const QDateTime &now);

// An invite link as the invite sheet shows it: no scheme, query or trailing slash.
QString displayLink(const QString &link);

} // namespace varno::account
