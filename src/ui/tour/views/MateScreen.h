#pragma once
// The simulated team-mate's own screen, live: what the mate works on, a few familiar pieces of
// the now view and the member list where the user's own item shows as team-mates see it. It
// takes the values the tour reads from the store; it has no controls.
#include <QString>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>
#include <vector>

namespace varno::tourviews {

struct MateMember {
    QString id;
    QString name;
    QString folder;
    QString now;
    bool operator==(const MateMember &) const = default;
};

struct MateValue {
    QString mateName = QStringLiteral("한결"); // the tour's mate
    bool meFlash = false;
    QString team;
    bool hasTeam = false;             // the shown team exists
    std::vector<MateMember> members;  // its members in stored order
    QString userName;
    QString ownNow;                   // what team-mates see of the user's now; "" for nothing
    QString notice;
    bool operator==(const MateValue &) const = default;
};

// Who is shown as the mate and who else is listed.
struct MateRoles {
    std::optional<MateMember> mate;
    std::vector<MateMember> others;
    QString mateNow;
    bool mateOnTeam = false;
};
MateRoles mateRoles(const MateValue &v);

inline const QString &nothingPicked()
{
    static const QString s = QStringLiteral("아직 고른 일 없음");
    return s;
}

class MateScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int cardWidth = 320;
    explicit MateScreen(const MateValue &v, QWidget *parent = nullptr);
    // New values from the store and the tour; the own row's flash fades over 0.8 s.
    void setValue(const MateValue &v);
    const MateValue &value() const { return m_value; }
    qreal flash() const { return m_flash; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    void rebuild();
    MateValue m_value;
    QWidget *m_content = nullptr;
    QWidget *m_ownRow = nullptr;
    QWidget *m_noticeBlock = nullptr;
    QString m_shownNotice;
    qreal m_flash = 0;
    QVariantAnimation m_flashAnim;
    bool m_entered = false;
};

} // namespace varno::tourviews
