#pragma once
// The window's overlay layer: popovers, menus, sheets, panels, the toast and tips drawn above
// the panes, ordered by z, placed in an area or next to an anchor and following it, closed by
// the outside-click rule and by Escape. Where no item is shown, clicks reach the panes (the
// layer's mask is the union of its shown items). Never a popup window, which grabs the mouse.
#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace varno::kit {

class DismissOnOutsideClick;
class RectWatch;

// How a hold (OverlayLayer::holdEscape) takes its turn on Escape's one path.
struct EscapeHold {
    // Whether it takes this Escape, sent to `keys` (the widget with the keyboard); unset: always.
    // When not, the turn passes on down.
    std::function<bool(const QWidget *keys)> wants;
    std::optional<int> level;     // below the panes' level (0): after everything of the panes
    bool anyKeys = false;         // its turn comes wherever in the window the keyboard is
    bool passOn = false;          // it acts, and the key goes on to the control that has it
    bool floating = false;        // `owner` is a floating window of its own: an Escape typed in
                                  // one of our other windows comes to it while it is newer
                                  // than that window's top
    const void *tag = nullptr;    // a second hold of the same owner
};

// How a text field inside an item that yields Escape to its editors answers it. `takes`: this
// Escape is the field's own (its cancel); when not, `settle` hands over what the field still
// holds (a syllable being composed) and the item closes: one Escape, one layer. A field that
// says nothing keeps every Escape.
struct FieldEscape {
    std::function<bool()> takes;
    std::function<void()> settle;
};

class OverlayLayer : public QWidget
{
    Q_OBJECT
public:
    // The window's depth order, named here only (the workspace's `varno::Layer` names refer to
    // these); a higher z draws above a lower one, equal z by order of adding. The panes lie under
    // the layer (level ZPanes); a popover opened from a pane sits at ZPaneMenus, above the side
    // panel, and one opened from an item of the layer one level above that item.
    // The team flow's sheets lie above everything else of the window but the toast and the tips
    // (the capture overlay included: a sign-out asked for while it is open must be seen).
    // A pane's own sheets (the photo crop) lie above its panels and under the capture overlay.
    // The floating capture button lies under the panes' popovers, and steps aside while one lies
    // over it (Options::stepsAside): a popover that opens over the button's corner keeps all of
    // its controls, and nothing of the button shows through the popover as it fades in.
    enum Z : int {
        ZPanes = 0, ZSidePanel = 20, ZCaptureButton = 22, ZPaneMenus = 25, ZTeamCard = 35, ZPaneSheets = 45,
        ZInWindowCapture = 50, ZTeamFlow = 55, ZToast = 60, ZTips = 70,
    };
    // Side of the anchor an item opens on, and how it lines up along that side.
    enum class Edge { Below, Above, Left, Right };
    enum class Align { Start, Center, End };

    struct Options {
        int z = 0;
        bool outsideClick = false;         // a click outside it closes it (after 0.35 s)
        bool escape = false;               // Escape closes it when it is the topmost such item
        bool escapeYieldsToEditor = false; // Escape stays with a focused text field inside it
        std::function<void()> onClose;    // how the rules close it; default: hide()
        QList<QWidget *> ignoreClicksOn;   // clicks here never close it (its own toggle)
        // Anchored: never taller than the room from its place to the layer's lower edge (its
        // content scrolls); `overhang` of it (a shadow) may lie past that edge.
        bool fitHeight = false;
        int overhang = 0;
        // It makes way for what opens over it: hidden (neither drawn nor pressed) while an item
        // above it that the rules close (a popover, menu or sheet) lies where that item takes
        // presses over its contents rectangle; back once none does, unless its owner hid it.
        bool stepsAside = false;
    };

    // How a popover or menu opens from its anchor: where it goes and which rules close it.
    struct Popover {
        Edge edge = Edge::Below;
        Align align = Align::Start;
        QPoint offset;
        QRect sub;                         // a rectangle inside the anchor to open from
        bool ownPlace = false;             // the opener sets its geometry itself (no edge fits)
        bool outsideClick = true;
        bool escape = true;
        bool escapeYieldsToEditor = true;
        bool ignoreAnchor = true;          // a click on the anchor (its toggle) never closes it
        QList<QWidget *> ignoreClicksOn;   // other widgets whose clicks never close it
        std::function<void()> onClose;     // how the rules close it; default: hide()
        bool fitHeight = false;            // see Options
        int overhang = 0;
    };

    // Covers `host` (a top-level widget) and stays above its other children.
    explicit OverlayLayer(QWidget *host);
    ~OverlayLayer() override;
    // The layer installed on `w`'s window, if any.
    static OverlayLayer *of(const QWidget *w);
    // The layer of `w`'s window, installed there when the window has none yet.
    static OverlayLayer *on(QWidget *w);

    // The one call every in-window popover and menu opens through: takes `item` into the layer
    // of `anchor`'s window one level above whatever holds the anchor (so it can never open under
    // the panel that opened it), places it by `how` and follows the anchor, and closes it by the
    // outside-click rule and Escape as `how` says. Never a parent outside the layer. The caller
    // then show()s or fades it in, and hides or deletes it. Returns the layer.
    static OverlayLayer *openPopover(QWidget *item, QWidget *anchor, const Popover &how);

    // Takes `item` into the layer (re-parents it; the caller still shows, hides and deletes it).
    // It stays hidden unless its owner had shown it; show() it (or fadeIn) to open it.
    void add(QWidget *item, const Options &options);
    // Gives `item` back to nobody: it stops being placed and closed by the layer.
    void remove(QWidget *item);
    // Places `item` inside `area`'s rectangle (null: the whole layer) less `margins`; with no
    // alignment it fills that rectangle, else it keeps its size hint, aligned and clamped.
    void placeIn(QWidget *item, QWidget *area, Qt::Alignment align = {}, QMargins margins = {});
    // Places `item` on `edge` of `anchor`'s rectangle (or `sub` inside it), moved by `offset`,
    // at its size hint, clamped inside the layer; re-placed when the anchor moves or scrolls.
    void placeAt(QWidget *item, QWidget *anchor, Edge edge, Align align = Align::Start,
                 QPoint offset = {}, QRect sub = {});
    // The level of whatever holds `w`: the z of the item it lies in, or ZPanes outside the layer.
    int levelOf(const QWidget *w) const;
    // The z a popover opened from `opener` takes: one level above the opener's own level.
    int levelAbove(const QWidget *opener) const;
    // Opens a popover or menu from `anchor`: adds it one level above the layer holding the anchor
    // (options.z is ignored) and places it on `edge` of the anchor; show() or fadeIn() it then.
    // The one call popovers go through, so none can open under the panel that opened it.
    void openAbove(QWidget *item, QWidget *anchor, const Options &options, Edge edge, Align align = Align::Start,
                   QPoint offset = {}, QRect sub = {});
    // The z `item` was added with (0 when it is not in the layer).
    int zOf(const QWidget *item) const;

    // Re-computes every item's place (done by itself on moves, resizes and size-hint changes).
    void relayout();

    // Escape's one path: the application's one filter that acts on Escape hands the key typed
    // in a window to that window's layer. The topmost shown item that takes Escape, or hold
    // (below), closes, alone. A floating window of ours that holds Escape (the tray card) and
    // opened after that top is the top itself. Nothing else in the application acts on Escape.
    // closeTopOnEscape runs that path for this layer's window; false when nothing took the key.
    bool closeTopOnEscape();
    // Something Escape closes that is no item of the layer: a panel's question, a sheet with
    // its own rule, the window's rule for its panels, a floating card. While `owner` is shown it
    // takes its turn at its level (by default that of the item it lies in, the panes' level
    // outside the layer), after the items above it and, at one level, the newer first; not while
    // the keyboard is in an item above that level. `close` runs after the key, never inside it
    // (it may delete the owner). One per owner and tag; it goes with the owner.
    using EscapeHold = kit::EscapeHold;
    static void holdEscape(QWidget *owner, std::function<void()> close, EscapeHold how = {});
    static void releaseEscape(QWidget *owner, const void *tag = nullptr);
    // A text field's answer to Escape (see FieldEscape); it goes with the field.
    static void setFieldEscape(QWidget *field, FieldEscape how);
    // Closes `item` the way the rules would (its onClose, or hide).
    void close(QWidget *item);
    // The shown items, lowest first.
    QList<QWidget *> stack() const;
    bool contains(const QWidget *item) const { return find(item) != nullptr; }

    // The clock of the outside-click grace time, in ms; replaceable for tests.
    void setClock(std::function<qint64()> now);

    // Fades an item in or out with the shared curve (instant with reduced motion).
    static void fadeIn(QWidget *item, int ms);
    static void fadeOut(QWidget *item, int ms);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    bool event(QEvent *e) override;

private:
    struct Item;
    Item *find(const QWidget *w) const;
    void place(Item &it);
    void clearOfAnchor(const Item &it, const QRect &anchor, int wantY, int least, int lower, QPoint &at,
                       QSize &size) const;
    void restack();
    void updateMask();
    void stepAside();
    void onItemGone(QObject *o);
    friend class EscapePath;

    QPointer<QWidget> m_host;
    std::vector<std::unique_ptr<Item>> m_items;
    quint64 m_order = 0;
    bool m_restackQueued = false;
    bool m_steppingAside = false;
    std::function<qint64()> m_clock;
};

} // namespace varno::kit
