// Start-up: the title screen and the wait for the space bar.
#include "program_screens.h"
#include "terminal_harness.h"

namespace kestralin::e2e {
namespace {

TEST(StartUp, TitleScreenIsDrawnGreyOnBlueWithTheCursorHidden) {
    Terminal t;
    // The frame, the banner and the prompt below it, with the cursor hidden.
    ASSERT_TRUE(t.waitFor(titleShown, "the title screen"));
    // The whole screen in the one attribute, the last row included.
    EXPECT_TRUE(cellsColoured(t, 1, 25, kGrey, kBlue));
    EXPECT_FALSE(t.altScreenEverEntered());
    EXPECT_TRUE(t.running());
}

TEST(StartUp, OnlyTheSpaceBarLeavesTheTitleScreen) {
    Terminal t;
    ASSERT_TRUE(t.waitFor(titleShown, "the title screen"));

    t.send("\r");         // Enter
    t.send("ab");         // letters
    t.send("\x1b[D");     // Left
    t.send("\x1bOP");     // F1
    t.send("\x03");       // Ctrl-C
    t.sendEsc();          // Esc
    t.changesWithin([](Terminal& s) { return !titleShown(s) || !s.running(); });
    EXPECT_TRUE(titleShown(t)) << screenDifference(t, titleScreen()) << t.dump();
    ASSERT_TRUE(t.running()) << t.dump();

    // Had any of those keys gone on to the menu, the rest would have been
    // typed into its answer (or broken off the program) and the answer
    // would not be empty now.
    t.send(" ");
    ASSERT_TRUE(t.waitFor(menuShown, "the menu with an empty answer"));
    EXPECT_TRUE(cellsColoured(t, 1, 25, kGrey, kBlue));
}

TEST(StartUp, KeysTypedWhileTheBannerUnfoldsAreKept) {
    Terminal t;
    // The first frame: the program reads keys from here on.
    ASSERT_TRUE(t.waitForText(5, 12, "╔"));
    bool bannerUnfolding = !t.textAt(22, 26, "Press SpaceBar");
    t.send(" 3\r");
    EXPECT_EQ(t.waitExit(), 0) << (bannerUnfolding ? "" : "(the keys came after the banner)\n") << t.dump();
    EXPECT_TRUE(rowsBlank(t, 1, 25)) << t.dump();
}

}  // namespace
}  // namespace kestralin::e2e
