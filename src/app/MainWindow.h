#pragma once

#include <QMainWindow>

namespace varno {

// The one main window. Closing only hides it; the delegate hears about
// activation (the window became key) and closing.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize kDefaultSize{940, 706};
    static constexpr QSize kMinimumSize{760, 560};
    static inline const char *kFrameKey = "varno.Workspace";

    explicit MainWindow(QWidget *parent = nullptr);

    // Restores the frame saved by an earlier run; false when there was none.
    bool restoreFrame();
    void saveFrame() const;

Q_SIGNALS:
    void becameKey();
    void closing();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
};

} // namespace varno
