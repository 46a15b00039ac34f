// Ways the program ends other than its menu: a break at a prompt and the
// signals that stop it. Each must give the terminal back as it was.
#include <signal.h>

#include "program_screens.h"
#include "terminal_harness.h"

namespace kestralin::e2e {
namespace {

void expectTerminalGivenBack(const Terminal& t) {
    EXPECT_TRUE(t.termiosRestored());
    EXPECT_TRUE(t.cursorVisible());
    EXPECT_FALSE(t.altScreenEverEntered());
}

struct BreakCase {
    const char* name;
    const char* breakKey;
    const char* anyKey;
    friend void PrintTo(const BreakCase& c, std::ostream* out) { *out << c.name; }
};

class BreakAtThePrompt : public ::testing::TestWithParam<BreakCase> {};

TEST_P(BreakAtThePrompt, StopsAfterAKeyWithStatus130) {
    Terminal t;
    ASSERT_TRUE(reachMenu(t));
    t.send("12");
    ASSERT_TRUE(t.waitForText(19, 48, "12"));
    // A key typed along with the break came before the message: it must not
    // answer it.
    t.send(std::string(GetParam().breakKey) + GetParam().anyKey);

    GoldenScreen broken = menuScreen();
    broken.put(19, 48, "12*Break*").put(20, 1, "Hit any key to return to system");
    ASSERT_TRUE(waitForScreen(t, broken, "*Break* and the last words"));
    EXPECT_TRUE(cellsColoured(t, 1, 25, kGrey, kBlue));
    // A person reads the message before pressing a key.
    ASSERT_TRUE(stillWaitingFor(t, "a key typed after the message"));

    t.send(GetParam().anyKey);
    EXPECT_EQ(t.waitExit(), 130) << t.dump();
    expectTerminalGivenBack(t);
    expectDefaultPen(t);
}

INSTANTIATE_TEST_SUITE_P(Keys, BreakAtThePrompt,
                         ::testing::Values(BreakCase{"CtrlC", "\x03", "q"}, BreakCase{"CtrlBreak", "\x1c", "\r"}),
                         [](const auto& p) { return std::string(p.param.name); });

struct SignalCase {
    const char* name;
    int signo;
    int status;
    bool terminalStillThere;  // after a hang-up nobody is there to see it
    friend void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }
};

class SignalAtTheMenu : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalAtTheMenu, EndsWith128PlusTheSignal) {
    Terminal t;
    ASSERT_TRUE(reachMenu(t));
    t.signal(GetParam().signo);
    EXPECT_EQ(t.waitExit(), GetParam().status) << t.dump();
    if (GetParam().terminalStillThere) expectTerminalGivenBack(t);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalAtTheMenu,
                         ::testing::Values(SignalCase{"Term", SIGTERM, 143, true},
                                           SignalCase{"HangUp", SIGHUP, 129, false}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kestralin::e2e
