/*
 * Runs the profile screens: the users phase lists the store's profiles in a multi-list and answers
 * its buttons, and the create-user phase is pushed over it to type a new name. Both take events
 * and keys only while they are on top of phaseStack, so a confirmation dialog shown above them
 * gets its own input. The two screens are linked through the row count: the users phase lists
 * again whenever the list's row count differs from the store's profile count, which is how a
 * creation or deletion shows up. Profiles are loaded on entering the users screen and saved on
 * leaving it.
 */
#include "MivoUsersPhase.h"

#include "MivoConfirmationPhase.h"
#include "MivoMainMenuPhase.h"
#include "MivoMenuPhase.h"
#include "MivoScreen.h"
#include "MivoUserData.h"
#include "WeInput.h"
#include "WeLocalization.h"
#include "WeUIEditBox.h"
#include "WeUIMain.h"
#include "WeUIMultiList.h"

namespace
{

// Names of the widgets in the "Users" and "CreateUser" layouts, looked up through MivoFindWidget
// each time they are needed.
const char* const kUsersWindow = "UsersWindow";
const char* const kUsersList = "UsersMulti";
const char* const kCreateWindow = "CreateUserWindow";
const char* const kNameBox = "CreateUserNameEditBox";

// Each handler checks this, so a dialog pushed over a screen leaves that screen's buttons and keys
// inert.
bool IsTop(const WeAbstractPhase* phase)
{
    return phaseStack.GetTop() == phase;
}

// The cell in column 0 of the selected row, or null without a selection.
WeUIComponent* SelectedNameCell()
{
    // Null when the layout has no such list, or when no row is selected (GetSelectedRow below 0).
    WeUIMultiList* list = MivoUsersList();
    return list && list->GetSelectedRow() >= 0 ? list->GetCell(0, list->GetSelectedRow()) : nullptr;
}

} // namespace

// Shared by every users screen, since FillList and Update are static.
bool MivoUsersPhase::scrollPending = false;

WeUIMultiList* MivoUsersList()
{
    // The cast gives null when the widget is missing or is not a multi-list, and every caller
    // checks for that.
    return dynamic_cast<WeUIMultiList*>(MivoFindWidget(kUsersList));
}

WeUIEditBox* MivoCreateUserNameBox()
{
    return dynamic_cast<WeUIEditBox*>(MivoFindWidget(kNameBox));
}

void MivoUsersPhase::Enter()
{
    // The profiles are reloaded before the layout is built, so FillList below lists what the file
    // holds now.
    const bool loaded = userData.LoadUsers();
    uiMain.LoadComponents("Users");
    MivoSetClickId("UsersNewButton", kNewId);
    MivoSetClickId("UsersDeleteButton", kDeleteId);
    MivoSetClickId("UsersOkButton", kOkId);
    if (WeUIMultiList* list = MivoUsersList())
    {
        // The mouse-down and mouse-up both report kListClickId, which OnUIEvent meets only with
        // the selection sound, since no case handles it.
        list->onMouseDown = {kListClickId, nullptr};
        // A row click reaches the list only as its mouse-up: the click's sound needs that too.
        list->onMouseUp = {kListClickId, nullptr};
        list->onDoubleClick = {kListDoubleClickId, nullptr};
    }
    FillList();
    uiMain.ShowComponent(kUsersWindow);
    // Either way OnLoadProblemRead runs, at once or when the dialog is answered, so an empty store
    // always brings up the create-user dialog.
    if (!loaded)
        confirmationPhase.Show("Medium", LoadProblemKey(), OnLoadProblemRead, true, LoadProblemDetail());
    else
        OnLoadProblemRead(true);
}

const char* MivoUsersPhase::LoadProblemKey()
{
    // Any other state, Unreadable among them, maps to the unreadable message.
    switch (userData.UsersFileState())
    {
    case MivoUsersFile::Damaged:
        return "UI: Player file damaged";
    case MivoUsersFile::OlderVersion:
        return "UI: Player file older version";
    case MivoUsersFile::NewerVersion:
        return "UI: Player file newer version";
    default:
        return "UI: Player file unreadable";
    }
}

WeString MivoUsersPhase::LoadProblemDetail()
{
    WeString text;
    // With lost profiles "Ana" and "Bo" this adds "\n", the translated "UI: Players lost", a space
    // and "Ana, Bo".
    if (!userData.LostProfiles().empty())
        text += "\n" + localization.Translate("UI: Players lost") + " " + userData.LostProfileNames();
    if (userData.UnnamedProfilesLost())
        text += "\n" + localization.Translate("UI: Players not read");
    return text + MivoKeptInLine(userData.UsersFileCopy(), userData.UsersCopyOwed());
}

void MivoUsersPhase::OnLoadProblemRead(bool)
{
    // The answer itself is ignored: only the profile count decides.
    if (userData.UserCount() == 0)
        phaseStack.Request(&createUserPhase, WePhaseCommand::Push);
}

void MivoUsersPhase::Leave()
{
    // The result is not checked; a failed save leaves the profiles owed to the file.
    userData.SaveUsers();
    uiMain.CloseComponent(kUsersWindow);
}

void MivoUsersPhase::FillList()
{
    WeUIMultiList* list = MivoUsersList();
    if (!list)
        return;
    // The selection is cleared before the rows go, so it cannot point at a row that no longer
    // exists.
    list->ClearSelection();
    list->Clear();
    for (int32_t i = 0; i < userData.UserCount(); ++i)
    {
        WeList<WeString> row;
        row.PushBack(userData.GetUser(i)->name);
        list->AddRow(&row);
    }
    // CurrentUserIndex gives 0 without a current profile, so row 0 is selected then.
    list->SelectCell(0, userData.CurrentUserIndex());
    // A false result means the row could not be scrolled to yet; Update then tries again each
    // frame until it works.
    scrollPending = !MivoScrollRowIntoView(*list, userData.CurrentUserIndex());
}

void MivoUsersPhase::Update()
{
    WeUIMultiList* list = MivoUsersList();
    // For example, the list shows 2 rows and a profile is created in the pushed dialog: the store
    // holds 3, so the list is filled again.
    if (list && list->rowCount != userData.UserCount())
        FillList();
    // A list filled before its first layout shows its selection once it has one.
    if (list && scrollPending)
        scrollPending = !MivoScrollRowIntoView(*list, userData.CurrentUserIndex());
}

void MivoUsersPhase::ChooseSelectedUser()
{
    // Without a selected row, or with a name SelectUser does not find, the current profile stays
    // and the main menu still comes up.
    if (const WeUIComponent* cell = SelectedNameCell())
        userData.SelectUser(cell->text);
    MivoMenuPhase::ShowCurrentUser();
    phaseStack.Request(&mainMenuPhase, WePhaseCommand::Switch);
}

void MivoUsersPhase::OnDeleteAnswer(bool yes)
{
    // The selection is read again when the answer comes, since the question was shown over the
    // list.
    const WeUIComponent* cell = SelectedNameCell();
    if (!yes || !cell)
        return;
    // The last profile is never deleted, so there is always someone to play as; the list is
    // refilled by Update once the count drops.
    if (userData.UserCount() == 1)
    {
        confirmationPhase.Show("2", "UI: Cannot delete", nullptr, true);
        return;
    }
    userData.DeleteUser(cell->text);
    MivoMenuPhase::ShowCurrentUser();
}

bool MivoUsersPhase::OnUIEvent(WeUIEvent* event)
{
    // Ids 16 to 23 are this screen's; any of them, including ones no case handles, plays the sound
    // and is consumed.
    if (!IsTop(this) || event->id < kNewId || event->id > kListDoubleClickId)
        return false;
    MivoPlaySelectionSound();
    switch (event->id)
    {
    case kNewId:
        phaseStack.Request(&createUserPhase, WePhaseCommand::Push);
        break;
    case kDeleteId:
        if (SelectedNameCell())
            confirmationPhase.Show("1", "UI: Delete user", OnDeleteAnswer, false);
        break;
    case kOkId:
    case kListDoubleClickId:
        // Nobody to play as: the main menu waits for a profile.
        if (userData.UserCount() > 0)
            ChooseSelectedUser();
        break;
    default:
        break;
    }
    return true;
}

void MivoUsersPhase::HandleInput()
{
    if (!IsTop(this) || !MivoEscapeClicked())
        return;
    MivoPlaySelectionSound();
    // Escape is turned into the OK button's event, so it chooses the selected profile like OK
    // does.
    WeUIEvent ok = MivoMadeEvent(kOkId);
    OnUIEvent(&ok);
}

void MivoCreateUserPhase::Enter()
{
    uiMain.LoadComponents("CreateUser");
    if (WeUIEditBox* box = MivoCreateUserNameBox())
    {
        // The cursor and anchor are both put after the default name, so typing appends to it and
        // nothing is selected.
        box->text = localization.Translate("UI: Player");
        box->maxLength = kNameCharacters;
        box->cursor = box->text.GetLength();
        box->anchor = box->cursor;
        box->Refresh(true);
        // The box's Return and Escape arrive as events 41 and 42, which OnUIEvent treats like OK
        // and Cancel.
        box->enterReport = {kReturnId, nullptr};
        box->escapeReport = {kEscapeId, nullptr};
        uiMain.SetFocus(kNameBox);
    }
    MivoSetClickId("CreateUserOkButton", kOkId);
    MivoSetClickId("CreateUserCancelButton", kCancelId);
    // The list underneath is dimmed while the dialog is up; Leave undims it.
    MivoDimWindow(kUsersWindow);
    uiMain.ShowComponent(kCreateWindow);
}

void MivoCreateUserPhase::Leave()
{
    uiMain.CloseComponent(kCreateWindow);
    MivoUndimWindow(kUsersWindow);
}

void MivoCreateUserPhase::ConfirmName()
{
    WeUIEditBox* box = MivoCreateUserNameBox();
    // A profile needs a name: with none, OK waits for one.
    if (!box || box->text.IsEmpty())
        return;
    // CreateUser also gives false for a name that could not have been typed, and that too shows
    // "User exists".
    if (userData.CreateUser(box->text))
    {
        MivoMenuPhase::ShowCurrentUser();
        // Popping returns to the users screen, whose Update lists the new profile because the
        // count changed.
        phaseStack.Request(nullptr, WePhaseCommand::Pop);
    }
    else
        confirmationPhase.Show("1", "UI: User exists", nullptr, true);
}

bool MivoCreateUserPhase::OnUIEvent(WeUIEvent* event)
{
    // Under the "User exists" dialog, its events are left to the dialog.
    if (!IsTop(this))
        return false;
    switch (event->id)
    {
    case kOkId:
    case kReturnId:
        MivoPlaySelectionSound();
        ConfirmName();
        return true;
    case kCancelId:
    case kEscapeId:
        MivoPlaySelectionSound();
        phaseStack.Request(nullptr, WePhaseCommand::Pop);
        return true;
    default:
        return false;
    }
}

void MivoCreateUserPhase::HandleInput()
{
    // Under the "User exists" dialog neither key is this screen's.
    if (!IsTop(this))
        return;
    // Escape pops without a new profile, like Cancel.
    if (MivoEscapeClicked())
    {
        phaseStack.Request(nullptr, WePhaseCommand::Pop);
        return;
    }
    // With the box focused, its own Return report (id 41) has confirmed this press already.
    const bool boxHasKeys = uiMain.HasFocus(MivoCreateUserNameBox());
    if (input.UseKeyClicked(kMivoReturnKey) && !boxHasKeys)
        ConfirmName();
}
