#pragma once
// The resume prompt after a long absence: how long ago the work stopped, the item with the first
// lines of its memo, and two ways on. A new card for every showing, in the corner-card recipe.
#include "app/Ports.h"
#include "ui/parts/NotifyTone.h"

#include <QDateTime>
#include <QWidget>
#include <memory>

namespace varno::parts {
class FloatingPanelController;
}

namespace varno::now {

class ResumeView : public QWidget
{
    Q_OBJECT
public:
    ResumeView(ResumePrompt prompt, parts::NotifyTone tone, QWidget *parent = nullptr);
    // "아까 여기까지 했어요", "어제 여기까지 했어요", "3일 전에 하고 있었어요".
    static QString headline(const QDateTime &lastActive, const QDateTime &now);
    // The first three non-blank lines of the memo, trimmed of spaces and tabs.
    static QString memo(const QString &context);
    // The folder label shown at the top right; empty for "" and "—".
    static QString folderShown(const QString &folder);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

private:
    ResumePrompt m_prompt;
};

class ResumePanel final : public ResumePort
{
public:
    ResumePanel();
    ~ResumePanel() override;
    void show(const ResumePrompt &prompt) override;
    void hide(bool animated) override;
    bool visible() const override;
    parts::FloatingPanelController &controller() { return *m_controller; }

private:
    std::unique_ptr<parts::FloatingPanelController> m_controller;
};

std::unique_ptr<ResumePort> makeResumePanel();

} // namespace varno::now
