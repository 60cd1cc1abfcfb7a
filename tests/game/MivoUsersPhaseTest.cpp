/*
 * Drives the players' screens end to end through the running phase stack, clicking and typing as a
 * user would, and checks both what the screens show and what users.dat holds afterwards. The
 * UsersScreens fixture points the shared userData at a fresh temporary folder, and its Start
 * pushes the program's first phases and steps past the intro. Helpers build on one another: Key
 * and Type post input and step the frame loop, ClickAndStep waits out fades before clicking, and
 * AddPlayer and CreateFirstPlayer string these together. NextStart reads users.dat into a separate
 * MivoUserData, so saved state is checked apart from what is in memory.
 */
#include "MivoUsersPhase.h"
#include "../core/TempFolder.h"
#include "MenuFixture.h"
#include "MivoConfirmationPhase.h"
#include "MivoGame.h"
#include "MivoIntroPhase.h"
#include "MivoMainMenuPhase.h"
#include "MivoMenuPhase.h"
#include "MivoScreen.h"
#include "MivoUserData.h"
#include "PlayerFileBytes.h"
#include "WeLocalization.h"
#include "WeUIEditBox.h"
#include "WeUIMultiList.h"
#include "win32/Win32Clipboard.h"
#include "win32/Win32Files.h"

#include <cstring>
#include <string>

namespace
{

// Positive codes go through Key as key presses; kPaste only pastes while input.ctrl is held.
constexpr int32_t kBackspace = 14, kReturn = 28, kEscape = 1, kPaste = 47;

// The players' screens over an empty player folder, reached the way a first start reaches them.
class UsersScreens : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        // Joining an empty name and dropping the last character gives the folder's path without a
        // trailing separator, the same form SetFolder gets elsewhere.
        std::string path = folder / "";
        path.pop_back();
        userData.SetFolder(path);
        ASSERT_TRUE(userData.LoadUsers());
        // Tests change the command line number, so it is kept here and put back in TearDown for
        // the next test.
        savedCommandLine = gameApp.commandLineNumber;
    }
    void TearDown() override
    {
        // The paste test holds ctrl; clearing it here keeps a failed assertion from leaking ctrl
        // into later tests.
        input.ctrl = false;
        MenuFixture::TearDown();
        userData.FreeAll();
        gameApp.commandLineNumber = savedCommandLine;
        gameApp.menuCursor = false;
    }
    // The start as the program makes it, stepped until the intro has given way.
    void Start(int32_t commandLine)
    {
        gameApp.commandLineNumber = commandLine;
        gameApp.PushFirstPhases();
        // Steps until a phase is pushed and the intro is no longer on top; the 2000 bound keeps a
        // start that never leaves the intro from hanging the test, and the two extra steps let the
        // next screen take over.
        for (int32_t i = 0; i < 2000 && (Depth() == 0 || Top() == &introPhase); ++i)
            Step();
        Steps(2);
    }
    // A key press as the poll reports it: to the focused widget and as this frame's click.
    static void Key(int32_t key)
    {
        // The key goes down to the focused widget and PressKey records it as this frame's press;
        // the up comes one step later, so each Key costs two frames.
        uiMain.PostKeyDown(key);
        PressKey(key);
        Step();
        uiMain.PostKeyUp(key);
        Step();
    }
    static void Type(const std::string& text)
    {
        for (unsigned char c : text)
        {
            // Characters are posted as negated byte values; reading each byte as unsigned keeps
            // bytes above 127 negative, so they never land among the positive key codes.
            uiMain.PostKeyDown(-static_cast<int32_t>(c));
            Step();
        }
    }
    // Long enough for every fade of the screens to end: widgets in a fade cannot be clicked.
    static void Settle() { Steps(20); }
    static void ClickAndStep(const char* name)
    {
        // Clicks during a fade are ignored, so the screens settle first; the three steps
        // afterwards let the click's phase change take effect.
        Settle();
        Click(name);
        Steps(3);
    }
    static WeString NameBoxText()
    {
        WeUIEditBox* box = MivoCreateUserNameBox();
        // A missing box or cell gives placeholder text, so the comparison fails with a readable
        // value instead of dereferencing null.
        return box ? box->text : WeString("<no box>");
    }
    static std::string Row(int32_t row)
    {
        WeUIComponent* cell = MivoUsersList() ? MivoUsersList()->GetCell(0, row) : nullptr;
        return cell ? cell->text.GetData() : "<none>";
    }
    static std::string OverlayName()
    {
        WeUIComponent* label = uiMain.GetComponent("MenuOverlayCurrentUserLabel");
        return label ? label->text.GetData() : "<no overlay>";
    }
    // Erases the name in the box, one Backspace per byte.
    static void ClearName()
    {
        // The length is read once before deleting; each Backspace removes one byte, so a name of n
        // bytes takes n Key calls.
        for (int32_t i = NameBoxText().GetLength(); i > 0; --i)
            Key(kBackspace);
    }
    // Another player through New, typed and confirmed with Return.
    static void AddPlayer(const char* name)
    {
        ClickAndStep("UsersNewButton");
        ClearName();
        Type(name);
        Key(kReturn);
    }
    // The profiles as the next start finds them in users.dat.
    MivoUserData NextStart() const
    {
        std::string path = folder / "";
        path.pop_back();
        MivoUserData next;
        next.SetFolder(path);
        EXPECT_TRUE(next.LoadUsers());
        return next;
    }
    // From the first start to the main menu with one profile of that name.
    void CreateFirstPlayer(const char* name)
    {
        // ASSERT failures here only return from this helper, so callers go on and fail at their
        // own later checks.
        Start(0);
        ASSERT_EQ(Top(), &createUserPhase);
        ClearName();
        Type(name);
        ClickAndStep("CreateUserOkButton");
        ASSERT_EQ(Top(), &usersPhase);
    }

    // Each test gets its own folder, so users.dat starts absent unless a test writes it.
    TempFolder folder;
    int32_t savedCommandLine = 0;
};

} // namespace

TEST_F(UsersScreens, AFirstStartLeadsFromTheIntroThroughANewPlayerToTheMainMenuAndTheProfileStays)
{
    Start(0);
    ASSERT_EQ(Top(), &createUserPhase) << "nobody yet: the users screen asks for a name at once";
    ASSERT_NE(MivoUsersList(), nullptr);
    EXPECT_EQ(NameBoxText(), WeString("Player"));
    EXPECT_TRUE(uiMain.HasFocus(MivoCreateUserNameBox()));
    EXPECT_FALSE(uiMain.GetComponent("UsersWindow")->enabled) << "the list is dimmed under the dialog";

    ClearName();
    Type("Mia");
    EXPECT_EQ(NameBoxText(), WeString("Mia"));
    ClickAndStep("CreateUserOkButton");
    ASSERT_EQ(Top(), &usersPhase);
    EXPECT_TRUE(uiMain.GetComponent("UsersWindow")->enabled);
    ASSERT_EQ(MivoUsersList()->rowCount, 1);
    EXPECT_EQ(Row(0), "Mia");
    EXPECT_EQ(MivoUsersList()->GetSelectedRow(), 0);

    ClickAndStep("UsersOkButton");
    EXPECT_EQ(Top(), &mainMenuPhase);
    EXPECT_EQ(OverlayName(), "Mia");
    ASSERT_NE(userData.CurrentUser(), nullptr);
    EXPECT_TRUE(userData.CurrentUser()->name == "Mia");

    // Leaving the users screen saved the profile: the next start finds it and skips the users.
    MivoUserData next = NextStart();
    ASSERT_EQ(next.UserCount(), 1);
    EXPECT_TRUE(next.CurrentUser()->name == "Mia");
    gameApp.commandLineNumber = 1;
    EXPECT_EQ(gameApp.FirstScreen(), MivoFirstScreen::MainMenu);
}

TEST_F(UsersScreens, AFastStartWithoutPlayersGoesToTheUsersAndOneReturnKeepsTheDefaultNameOnce)
{
    Start(1);
    ASSERT_EQ(Top(), &createUserPhase);
    Key(kReturn);
    EXPECT_EQ(Top(), &usersPhase);
    ASSERT_EQ(userData.UserCount(), 1);
    EXPECT_TRUE(userData.CurrentUser()->name == "Player");
    ClickAndStep("UsersOkButton");
    EXPECT_EQ(Top(), &mainMenuPhase);
}

TEST_F(UsersScreens, AnExistingNameShowsOneDialogThatOneReturnCannotStackAndTheNameStays)
{
    CreateFirstPlayer("Mia");
    ClickAndStep("UsersNewButton");
    ASSERT_EQ(Top(), &createUserPhase);
    ClearName();
    Type("Mia");
    // The depth is taken before Return so the checks below can show that exactly one dialog was
    // pushed and later popped.
    const int32_t depth = Depth();
    Key(kReturn);
    ASSERT_EQ(Top(), &confirmationPhase) << "User exists";
    EXPECT_EQ(Depth(), depth + 1);
    EXPECT_TRUE(confirmationPhase.textKey == "UI: User exists");
    // Return again while the dialog shows: it reaches neither the box nor the screen beneath.
    Key(kReturn);
    Key(kReturn);
    EXPECT_EQ(Depth(), depth + 1);
    EXPECT_EQ(userData.UserCount(), 1);
    ClickAndStep("Confirmation1OkButton");
    ASSERT_EQ(Top(), &createUserPhase);
    EXPECT_EQ(Depth(), depth);
    EXPECT_EQ(NameBoxText(), WeString("Mia"));
    // The box has the keys again; a new name goes through.
    Type("2");
    Key(kReturn);
    EXPECT_EQ(Top(), &usersPhase);
    EXPECT_EQ(userData.UserCount(), 2);
    EXPECT_EQ(Row(1), "Mia2");
    EXPECT_EQ(MivoUsersList()->GetSelectedRow(), 1);
}

TEST_F(UsersScreens, CancelAndEscapeLeaveTheNameDialogWithoutAProfile)
{
    CreateFirstPlayer("Mia");
    ClickAndStep("UsersNewButton");
    ClickAndStep("CreateUserCancelButton");
    EXPECT_EQ(Top(), &usersPhase);
    ClickAndStep("UsersNewButton");
    Key(kEscape);
    EXPECT_EQ(Top(), &usersPhase);
    EXPECT_EQ(userData.UserCount(), 1);
    // An empty name makes no profile: OK waits for one.
    ClickAndStep("UsersNewButton");
    ClearName();
    ClickAndStep("CreateUserOkButton");
    EXPECT_EQ(Top(), &createUserPhase);
    EXPECT_EQ(userData.UserCount(), 1);
}

TEST_F(UsersScreens, APastedNameIsCutToTheBoxAndComesBackFromUsersDatIntact)
{
    Start(0);
    ASSERT_EQ(Top(), &createUserPhase);
    // Mixes control bytes, a trailing lone high byte and a 5000-byte run, so the paste must filter
    // bytes and cut the length.
    std::string pasted = "\x01Zo\x7F\n\xC3\xAB\xC3";
    pasted += std::string(5000, 'x');
    ASSERT_TRUE(win32::OpenClipboard(nullptr));
    win32::EmptyClipboard();
    // One extra byte copies the terminating zero that CF_TEXT text needs.
    win32::HGLOBAL block = win32::GlobalAlloc(win32::GMEM_MOVEABLE, pasted.size() + 1);
    std::memcpy(win32::GlobalLock(block), pasted.c_str(), pasted.size() + 1);
    win32::GlobalUnlock(block);
    win32::SetClipboardData(win32::CF_TEXT, block);
    win32::CloseClipboard();
    ClearName();
    // Ctrl is held only for this one Key so the following keys act as plain presses.
    input.ctrl = true;
    Key(kPaste);
    input.ctrl = false;
    // What the box keeps is 16 bytes: the two letters, the two high bytes that come before the
    // last lone one, and 12 of the x's; the control bytes and the last lone byte are gone.
    const std::string expected = "Zo\xC3\xAB" + std::string(12, 'x');
    EXPECT_EQ(NameBoxText(), WeString(expected.c_str()));
    Key(kReturn);
    ClickAndStep("UsersOkButton");
    ASSERT_EQ(Top(), &mainMenuPhase);
    MivoUserData next = NextStart();
    ASSERT_EQ(next.UserCount(), 1);
    EXPECT_TRUE(next.GetUser(0)->name == expected.c_str());
}

TEST_F(UsersScreens, DeletingAsksFirstPicksTheNextCurrentPlayerAndNeverTheLastOne)
{
    CreateFirstPlayer("Mia");
    // AddPlayer leaves the new player selected and current, so Bo at row 1 is what Delete removes.
    AddPlayer("Bo");
    ASSERT_EQ(userData.UserCount(), 2);
    ASSERT_EQ(MivoUsersList()->GetSelectedRow(), 1) << "the new player is current";

    // No answers No.
    ClickAndStep("UsersDeleteButton");
    ASSERT_EQ(Top(), &confirmationPhase);
    EXPECT_TRUE(confirmationPhase.textKey == "UI: Delete user");
    ClickAndStep("Confirmation1NoButton");
    EXPECT_EQ(userData.UserCount(), 2);

    // Yes deletes the selected (current) player; the first one left becomes current.
    ClickAndStep("UsersDeleteButton");
    ClickAndStep("Confirmation1YesButton");
    EXPECT_EQ(Top(), &usersPhase);
    ASSERT_EQ(userData.UserCount(), 1);
    EXPECT_TRUE(userData.CurrentUser()->name == "Mia");
    EXPECT_EQ(OverlayName(), "Mia");
    EXPECT_EQ(MivoUsersList()->rowCount, 1);
    EXPECT_EQ(MivoUsersList()->GetSelectedRow(), 0);

    // The last player stays.
    ClickAndStep("UsersDeleteButton");
    ClickAndStep("Confirmation1YesButton");
    ASSERT_EQ(Top(), &confirmationPhase);
    EXPECT_TRUE(confirmationPhase.textKey == "UI: Cannot delete");
    EXPECT_EQ(confirmationPhase.okOnly, 1);
    const int32_t depth = Depth();
    ClickAndStep("Confirmation2OkButton");
    // Only that dialog leaves the stack, returning to the users screen with the profile untouched.
    EXPECT_EQ(Depth(), depth - 1);
    EXPECT_EQ(Top(), &usersPhase);
    EXPECT_EQ(userData.UserCount(), 1);

    // Escape is OK: the main menu with the one player.
    Key(kEscape);
    EXPECT_EQ(Top(), &mainMenuPhase);
    EXPECT_EQ(NextStart().UserCount(), 1);
}

TEST_F(UsersScreens, ADoubleClickOnAPlayerChoosesItAndTheMainMenusUsersButtonComesBack)
{
    CreateFirstPlayer("Mia");
    AddPlayer("Bo");
    ASSERT_EQ(Top(), &usersPhase);
    Settle();
    WeUIComponent* mia = MivoUsersList()->GetCell(0, 0);
    ASSERT_NE(mia, nullptr);
    // Aims at the centre of Mia's cell; the posted sequence has a down with count 1, a down with
    // count 2, then the double-click, each followed by an up.
    const int32_t x = mia->x + mia->w / 2, y = mia->y + mia->h / 2;
    uiMain.PostMouseMove(x, y, 0);
    uiMain.PostMouseDown(0, 1);
    uiMain.PostMouseUp(0);
    uiMain.PostMouseDown(0, 2);
    uiMain.PostMouseUp(0);
    uiMain.PostDoubleClick();
    uiMain.PostMouseUp(0);
    Steps(3);
    EXPECT_EQ(Top(), &mainMenuPhase);
    EXPECT_TRUE(userData.CurrentUser()->name == "Mia");
    EXPECT_EQ(OverlayName(), "Mia");

    // The main menu's Users button returns to the list with the chosen player, Mia at row 0, still
    // selected.
    ClickAndStep("MainMenuUsersButton");
    ASSERT_EQ(Top(), &usersPhase);
    EXPECT_EQ(MivoUsersList()->rowCount, 2);
    EXPECT_EQ(MivoUsersList()->GetSelectedRow(), 0);
}

TEST_F(UsersScreens, ANewPlayerIsScrolledIntoTheListAndNamedInTheCornerAtOnce)
{
    // More players than the list shows; the first one is current.
    MivoUserData earlier;
    earlier.SetFolder(folder.path);
    // Forty players, P0 to P39, overflow the list; Zed is appended after them as row 40.
    for (int32_t i = 0; i < 40; ++i)
        earlier.CreateUser(("P" + std::to_string(i)).c_str());
    earlier.SelectUser("P0");
    ASSERT_TRUE(earlier.SaveUsers());
    Start(0);
    ASSERT_EQ(Top(), &usersPhase);
    // The selected cell counts as visible only if its whole height lies inside the clip window of
    // the scrolled contents.
    const auto selectedRowIsInView = []
    {
        const WeUIMultiList* list = MivoUsersList();
        const WeUIComponent* cell = list->GetCell(0, list->GetSelectedRow());
        const WeUIComponent* contents = list->scrollFrame->contents;
        return cell && cell->y >= contents->clipY && cell->y + cell->h <= contents->clipY + contents->clipH;
    };
    ASSERT_TRUE(MivoUsersList()->scrollFrame->vScroll->visible) << "the rows overflow the list";
    EXPECT_TRUE(selectedRowIsInView());

    AddPlayer("Zed");
    ASSERT_EQ(Top(), &usersPhase);
    EXPECT_EQ(MivoUsersList()->GetSelectedRow(), 40);
    EXPECT_TRUE(selectedRowIsInView());
    EXPECT_EQ(OverlayName(), "Zed");
}

TEST_F(UsersScreens, AnUnreadablePlayersFileIsToldLeftAsItIsAndAPlayerOfThisRunIsNotSavedOverIt)
{
    // The file stays in place but cannot be read, so the start reports it and then offers a new
    // player.
    ASSERT_TRUE(MakeUnreadable(folder / "users.dat"));
    Start(0);
    ASSERT_EQ(Top(), &confirmationPhase);
    EXPECT_TRUE(confirmationPhase.textKey == "UI: Player file unreadable");
    ClickAndStep("ConfirmationMediumOkButton");
    ASSERT_EQ(Top(), &createUserPhase) << "nobody to play as";
    Key(kReturn);
    ASSERT_EQ(Top(), &usersPhase);
    ClickAndStep("UsersOkButton");
    EXPECT_EQ(Top(), &mainMenuPhase);
    EXPECT_EQ(OverlayName(), "Player");
    // The player created in this run exists only in memory; the unreadable file is not written
    // over.
    EXPECT_TRUE(IsStillUnreadable(folder / "users.dat"));
}

TEST_F(UsersScreens, ADamagedPlayersFileIsToldAndKeptAsideOnce)
{
    // PlayerFileBytes builds bytes that LoadUsers rejects, as the start's own load below confirms.
    const std::vector<uint8_t> damaged = PlayerFileBytes().Int(24).Int(1).Str("Ana").bytes;
    TempFolder::WriteBytes(folder / "users.dat", damaged);
    EXPECT_FALSE(userData.LoadUsers()) << "the start's own load";
    Start(0);
    ASSERT_EQ(Top(), &confirmationPhase);
    EXPECT_TRUE(confirmationPhase.textKey == "UI: Player file damaged");
    ClickAndStep("ConfirmationMediumOkButton");
    ASSERT_EQ(Top(), &createUserPhase);
    Key(kReturn);
    // The damaged bytes are copied aside unchanged as users.dat.bad; no second copy named
    // users.dat.1.bad is made for the same damage.
    EXPECT_EQ(TempFolder::ReadBytes(folder / "users.dat.bad"), damaged);
    EXPECT_FALSE(win32::FileExists((folder / "users.dat.1.bad").c_str())) << "the same damage is kept once";
    ClickAndStep("UsersOkButton");
    EXPECT_EQ(NextStart().UserCount(), 1) << "the new player is saved over the damaged file";
}

TEST_F(UsersScreens, APlayerLostToADamagedFileIsNamedAndTheOthersStayWithoutAsking)
{
    MivoUserData earlier;
    earlier.SetFolder(folder.path);
    earlier.CreateUser("Ana");
    earlier.CreateUser("Bo");
    // Bo's out-of-range value makes the load fail while Ana still reads, so only Bo is lost.
    earlier.FindUser("Bo")->skill.lives = 500; // more than a game can give
    ASSERT_TRUE(earlier.SaveUsers());
    EXPECT_FALSE(userData.LoadUsers()) << "the start's own load";
    // Even a fast start goes to the users screen, which tells of the file.
    Start(1);
    ASSERT_EQ(Top(), &confirmationPhase);
    EXPECT_TRUE(confirmationPhase.textKey == "UI: Player file damaged");
    const WeUIComponent* text = MivoFindWidget("ConfirmationMediumText");
    ASSERT_NE(text, nullptr);
    const std::string shown = text->text.GetData();
    EXPECT_NE(shown.find(localization.Translate("UI: Player file damaged").GetData()), std::string::npos);
    // The message joins the damaged-file text and, on a new line, the players-lost text followed
    // by the lost names, here just Bo.
    EXPECT_NE(shown.find(std::string("\n") + localization.Translate("UI: Players lost").GetData() + " Bo"),
              std::string::npos)
        << shown;
    ClickAndStep("ConfirmationMediumOkButton");
    // Ana survived, so the users screen opens on its list without asking for a name.
    EXPECT_EQ(Top(), &usersPhase) << "someone to play as: no name is asked for";
    EXPECT_EQ(MivoUsersList()->rowCount, 1);
    EXPECT_EQ(Row(0), "Ana");
    ClickAndStep("UsersOkButton");
    EXPECT_EQ(NextStart().UserCount(), 1);
    // Saving over the damaged file still leaves the kept-aside copy in place.
    EXPECT_TRUE(win32::FileExists((folder / "users.dat.bad").c_str()));
}
