// The lines a closing leaves: kept as drafts, offered beside a new line, never glued to it,
// and handed to the inbox at a quit.
#include "CapturePanelFixture.h"

#include <gtest/gtest.h>

// The drafts are shared by both modes. A new showing starts with an empty field, so what is
// typed at once is saved as typed, never glued to an older line; the lines a closing left (the
// key again, a click beside the card, the tour's sheet) are offered beside it, newest first, and
// come back, where they were going, on a press of the offer or ↑. A switch of mode or a showing
// over an open capture carries the line on. Escape drops only the line the sheet shows.
// Lines typed and not filed live only in the panel: a quit (or a session's save, which flushes
// the same way) hands the drafts and the line in the field to one inbox card, once.
TEST_F(PanelTest, AQuitKeepsTheLineInTheFieldAndTheDraftsInTheInbox)
{
    AppState cleared = store.s();
    cleared.inbox.clear();
    store.setS(cleared);
    panel.show();
    type(QStringLiteral("먼저 쓴 줄"));
    panel.hide(); // kept as a draft
    panel.show();
    type(QStringLiteral("draft words sigma"));
    text::PendingEdits::flushAll();
    ASSERT_EQ(store.s().inbox.size(), 1);
    const Card kept = store.s().inbox.first();
    EXPECT_EQ(kept.text, QStringLiteral("담기 창에 남아 있던 글"));
    EXPECT_TRUE(kept.note.contains(QStringLiteral("먼저 쓴 줄"))) << kept.note.toStdString();
    EXPECT_TRUE(kept.note.contains(QStringLiteral("draft words sigma"))) << kept.note.toStdString();
    EXPECT_EQ(panel.model().text(), QStringLiteral("draft words sigma")); // editing goes on
    text::PendingEdits::flushAll();
    EXPECT_EQ(store.s().inbox.size(), 1);
}

// The tour's guided sheet: a quit keeps its line in the one card, whether the sheet is up or
// kept it at its closing.
TEST_F(PanelTest, AQuitKeepsTheTourSheetsLine)
{
    for (const bool up : {true, false}) {
        SCOPED_TRACE(up ? "the sheet up" : "kept at a click beside");
        CapturePanel p(store);
        AppState cleared = store.s();
        cleared.inbox.clear();
        store.setS(cleared);
        const QString line = up ? QStringLiteral("tour words up") : QStringLiteral("tour words kept");
        p.showTour(TourSheetConfig{true, false, {}, {}});
        p.sheet()->field()->setFocus();
        typeText(p.sheet()->field(), line);
        if (!up)
            p.hide(); // as a click into another program closes it
        EXPECT_EQ(p.panelVisible(), up);
        text::PendingEdits::flushAll();
        ASSERT_EQ(store.s().inbox.size(), 1);
        const Card kept = store.s().inbox.first();
        EXPECT_EQ(kept.text, QStringLiteral("담기 창에 남아 있던 글"));
        EXPECT_EQ(kept.note.count(line), 1) << kept.note.toStdString();
        text::PendingEdits::flushAll();
        EXPECT_EQ(store.s().inbox.size(), 1);
    }
}

// Seven closings, each with a line of its own, then a quit: every one of them is in the card,
// the oldest included, and a line brought back by ↑ and closed by Escape is among them.
TEST_F(PanelTest, AQuitKeepsEveryLineSevenClosingsLeft)
{
    AppState cleared = store.s();
    cleared.inbox.clear();
    store.setS(cleared);
    QStringList lines;
    for (int i = 1; i <= 7; ++i) {
        lines << QStringLiteral("closed line %1").arg(i);
        panel.show();
        type(lines.last());
        panel.hide(); // the key again
    }
    panel.show();
    QTest::keyClick(panel.sheet()->field(), Qt::Key_Up);
    ASSERT_EQ(panel.model().text(), lines.last());
    QTest::keyClick(panel.sheet()->field(), Qt::Key_Escape);
    EXPECT_FALSE(panel.panelVisible());
    EXPECT_EQ(panel.model().drafts().size(), 7);
    text::PendingEdits::flushAll();
    ASSERT_EQ(store.s().inbox.size(), 1);
    const Card kept = store.s().inbox.first();
    EXPECT_EQ(kept.text, QStringLiteral("담기 창에 남아 있던 글"));
    for (const QString &l : lines)
        EXPECT_TRUE(kept.note.contains(l)) << l.toStdString() << " is not in " << kept.note.toStdString();
}

TEST_F(PanelTest, DraftsAreOfferedNeverGlued)
{
    enum Op { Panel, Window, Type, Clear, Key, Beside, Esc, Save, Tour, TourClose, ScreenPreset, Up, Offer };
    struct Step {
        Op op;
        QString text = {};
    };
    struct Case {
        const char *what;
        QList<Step> steps;
        QString shown;                        // the line in the field at the end
        QStringList offered;                  // the drafts offered, newest first
        QStringList saved;                    // the inbox afterwards
        std::optional<QString> folder = {};   // the chip the line keeps
    };
    const QString line = QStringLiteral("반쯤 쓴 생각");
    const QString now = QStringLiteral("new line");
    const Case cases[] = {
        {"window: the key twice", {{Window}, {Type, line}, {Key}, {Window}}, QString(), {line}, {}},
        {"window: a click on the dim", {{Window}, {Type, line}, {Beside}, {Window}}, QString(), {line}, {}},
        {"panel: a click beside, then the window", {{Panel}, {Type, line}, {Beside}, {Window}}, QString(), {line}, {}},
        {"window: the key, then the panel", {{Window}, {Type, line}, {Key}, {Panel}}, QString(), {line}, {}},
        {"panel open, the window's capture opens", {{Panel}, {Type, line}, {Window}}, line, {}, {}},
        {"window open, the panel opens", {{Window}, {Type, line}, {Panel}}, line, {}, {}},
        {"panel open, shown again", {{Panel}, {Type, line}, {Panel}}, line, {}, {}},
        {"a line typed at once after the key is saved as typed",
         {{Panel}, {Type, line}, {Key}, {Panel}, {Type, now}, {Save}}, QString(), {line}, {now}},
        {"the same in the window", {{Window}, {Type, line}, {Key}, {Window}, {Type, now}, {Save}}, QString(), {line}, {now}},
        {"five rounds of the key, a line, the key",
         {{Panel}, {Type, "draft1"}, {Key}, {Panel}, {Type, "draft2"}, {Key}, {Panel}, {Type, "draft3"}, {Key},
          {Panel}, {Type, "draft4"}, {Key}, {Panel}, {Type, "draft5"}, {Key}, {Panel}},
         QString(), {"draft5", "draft4", "draft3", "draft2", "draft1"}, {}},
        {"kept by the panel, brought back and saved in the window",
         {{Panel}, {Type, line}, {Beside}, {Window}, {Up}, {Save}, {Key}, {Panel}}, QString(), {}, {line}},
        {"kept by the window, brought back and saved in the panel",
         {{Window}, {Type, line}, {Beside}, {Panel}, {Offer}, {Save}, {Beside}, {Window}}, QString(), {}, {line}},
        {"the offer over a line in the field swaps them",
         {{Panel}, {Type, line}, {Key}, {Panel}, {Type, now}, {Offer}}, line, {now}, {}},
        {"↑ leaves a line in the field alone", {{Panel}, {Type, line}, {Key}, {Panel}, {Type, now}, {Up}}, now, {line}, {}},
        {"window: Escape drops what it shows", {{Window}, {Type, line}, {Esc}, {Panel}}, QString(), {}, {}},
        {"panel: Escape drops what it shows", {{Panel}, {Type, line}, {Esc}, {Window}}, QString(), {}, {}},
        {"Escape leaves the offered draft", {{Panel}, {Type, line}, {Key}, {Panel}, {Type, now}, {Esc}, {Window}},
         QString(), {line}, {}},
        {"a draft brought back and cleared stays cleared",
         {{Panel}, {Type, line}, {Beside}, {Window}, {Up}, {Clear}, {Key}, {Panel}}, QString(), {}, {}},
        // A kept line stays until it is filed or emptied: Escape puts one brought back back.
        {"panel: ↑ then Escape keeps the line brought back",
         {{Panel}, {Type, line}, {Key}, {Panel}, {Up}, {Esc}, {Window}}, QString(), {line}, {}},
        {"window: ↑ then Escape keeps the line brought back",
         {{Window}, {Type, line}, {Key}, {Window}, {Up}, {Esc}, {Panel}}, QString(), {line}, {}},
        {"the offer, typed on, then Escape keeps the line as typed on",
         {{Panel}, {Type, line}, {Key}, {Panel}, {Offer}, {Type, " more"}, {Esc}, {Window}}, QString(),
         {line + " more"}, {}},
        {"brought back in the panel, carried on in the window, then Escape keeps it",
         {{Panel}, {Type, line}, {Key}, {Panel}, {Up}, {Window}, {Esc}, {Panel}}, QString(), {line}, {}},
        {"brought back in the window, carried on in the panel, then Escape keeps it",
         {{Window}, {Type, line}, {Key}, {Window}, {Up}, {Panel}, {Esc}, {Window}}, QString(), {line}, {}},
        {"a draft brought back, emptied, then Escape is gone",
         {{Panel}, {Type, line}, {Key}, {Panel}, {Up}, {Clear}, {Esc}, {Window}}, QString(), {}, {}},
        {"emptied and a new line typed: Escape drops the new line",
         {{Panel}, {Type, line}, {Key}, {Panel}, {Up}, {Clear}, {Type, now}, {Esc}, {Window}}, QString(), {}, {}},
        {"seven rounds of the key, a line, the key: all seven offered",
         {{Panel}, {Type, "draft1"}, {Key}, {Panel}, {Type, "draft2"}, {Key}, {Panel}, {Type, "draft3"}, {Key},
          {Panel}, {Type, "draft4"}, {Key}, {Panel}, {Type, "draft5"}, {Key}, {Panel}, {Type, "draft6"}, {Key},
          {Panel}, {Type, "draft7"}, {Key}, {Panel}},
         QString(), {"draft7", "draft6", "draft5", "draft4", "draft3", "draft2", "draft1"}, {}},
        {"the tour's sheet leaves the line offered",
         {{Window}, {Type, line}, {Key}, {Tour}, {TourClose}, {Window}}, QString(), {line}, {}},
        {"the tour's sheet over an open capture keeps its line as a draft",
         {{Panel}, {Type, line}, {Tour}, {TourClose}, {Panel}}, QString(), {line}, {}},
        // The tour's sheet closed by a click elsewhere keeps its line for its next showing (the
        // tour goes on from there), or, the tour over, offers it as a draft; Escape drops it.
        // (Key closes as a click into another program does.)
        {"the tour's sheet closed: its next showing has the line", {{Tour}, {Type, line}, {Key}, {Tour}}, line, {}, {}},
        {"the tour's sheet closed, the tour over: the line offered", {{Tour}, {Type, line}, {Key}, {Panel}}, QString(),
         {line}, {}},
        {"the tour's sheet, Escape: its next showing is empty", {{Tour}, {Type, line}, {TourClose}, {Tour}}, QString(), {}, {}},
        {"a draft brought back keeps its folder over the screen's",
         {{Panel}, {Type, line}, {Beside}, {Window}, {ScreenPreset}, {Up}}, line, {}, {}, QStringLiteral("work")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CapturePanel p(store);
        UIState ui;
        QWidget window;
        window.resize(900, 700);
        CaptureInAppOverlay overlay(p.model(), &ui, &window);
        overlay.setGeometry(window.rect());
        window.show();
        p.inAppWindow = [&]() -> QWidget * { return &window; };
        p.onInAppChange = [&](bool on) { ui.setCaptureOpen(on); };
        AppState cleared = store.s();
        cleared.inbox.clear();
        store.setS(cleared);
        auto sheet = [&] { return p.inApp() ? overlay.sheet() : p.sheet(); };
        auto field = [&] { return sheet()->field(); };
        for (const Step &step : c.steps) {
            switch (step.op) {
            case Panel: p.show(); break;
            case Window: p.showInApp(); break;
            case Type:
                typeText(field(), step.text);
                if (c.folder)
                    p.model().setFolder(c.folder);
                break;
            case Clear:
                QTest::keyClick(field(), Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(field(), Qt::Key_Backspace);
                break;
            case Key: p.hide(); break; // what the capture key does to an open capture
            case Beside:
                if (p.inApp())
                    QTest::mouseClick(&overlay, Qt::LeftButton, {}, QPoint(5, 650));
                else
                    QTest::mouseClick(p.panelWindow(), Qt::LeftButton, {}, QPoint(2, 2));
                break;
            case Esc: QTest::keyClick(field(), Qt::Key_Escape); break;
            case Save: QTest::keyClick(field(), Qt::Key_Return); break;
            case Tour: p.showTour(TourSheetConfig{true, false, {}, {}}); break;
            case TourClose: p.dismiss(); break;
            case ScreenPreset: p.preset(CapturePreset{Store::CaptureTarget::me(), QStringLiteral("design")}); break;
            case Up: QTest::keyClick(field(), Qt::Key_Up); break;
            case Offer: {
                QWidget *chip = sheet()->draftChip();
                (void)sheet()->shown(); // what the sheet shows by the time a hand gets there
                ASSERT_TRUE(chip->isVisibleTo(sheet()));
                QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(12, chip->height() / 2));
                break;
            }
            }
        }
        EXPECT_TRUE(p.inApp() || p.panelVisible());
        EXPECT_EQ(p.model().text(), c.shown);
        QStringList offered;
        for (const CaptureModel::Draft &d : p.model().drafts())
            offered << d.text;
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(sheet()->shown().draft, c.offered.isEmpty() ? std::nullopt : std::optional(c.offered.first()));
        // The offer counts every line behind the newest.
        EXPECT_EQ(sheet()->shown().olderDrafts, std::max<int>(0, int(c.offered.size()) - 1));
        if (c.offered.size() > 1) {
            auto *chip = qobject_cast<DraftChip *>(sheet()->draftChip());
            ASSERT_NE(chip, nullptr);
            EXPECT_TRUE(chip->label().endsWith(QStringLiteral(" 외 %1").arg(c.offered.size() - 1))) << chip->label().toStdString();
        }
        QStringList inbox;
        for (const Card &card : store.s().inbox)
            inbox << card.text;
        EXPECT_EQ(inbox, c.saved);
        if (c.folder) {
            EXPECT_EQ(p.model().folder(), c.folder);
        }
        p.dismiss();
    }
}
