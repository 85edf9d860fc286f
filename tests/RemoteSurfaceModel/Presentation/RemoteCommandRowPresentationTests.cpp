/*
 * Checks how sent commands appear as rows: which records stay visible, what their titles say and
 * which tone they get. Small record builders feed the presentation functions directly, with the
 * receipt state as the main input. The raw values and titles of the beat actions are pinned at the
 * end.
 */
#include "RemoteSurfaceModel/Commands/RemoteBeatAction.hpp"
#include "RemoteSurfaceModel/Presentation/RemoteCommandRowPresentation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk {
namespace {

namespace Row = RemoteCommandRowPresentation;

// The record has no request, so a title can rely only on the kind until a test fills one in.
CommandRecord commandRowRecord(std::string id, CommandReceiptState state, WireCommandKind kind = WireCommandKind::go) {
    return CommandRecord{
        .id = std::move(id), .phone = PhoneID{PhoneID::Route::lan, "P"}, .kind = kind, .state = std::move(state)};
}

// The last two of these states are both rejections and differ in their code and detail. The code
// decides whether a row counts as a problem that should stay in view.
const CommandReceiptState rowPending{CommandReceiptState::Pending{}};
const CommandReceiptState rowApplied{CommandReceiptState::Applied{std::nullopt}};
const CommandReceiptState rowRejected{
    CommandReceiptState::Rejected{CommandRejection{.code = CommandRejection::NotSent{}, .detail = "No scene loaded"}}};
const CommandReceiptState rowNothingToDo{
    CommandReceiptState::Rejected{CommandRejection{.code = CommandRejection::NothingToDo{}, .detail = "End of scene"}}};

// Reducing records to ids lets one comparison check both which rows are visible and their order.
std::vector<std::string> ids(const std::vector<CommandRecord>& records) {
    std::vector<std::string> result;
    for (const CommandRecord& record : records) result.push_back(record.id);
    return result;
}

// Records run from oldest to newest, and the newest is visible in every case. While it is pending,
// the last settled record before it stays too if it was a real rejection: with a rejected and b
// and c pending, the rows are a and c, and b is left out. An applied command or one with nothing
// to do is not kept.
TEST(RemoteCommandRowPresentation, LastProblemStaysWhileTheNextCommandIsOnItsWay) {
    struct Case {
        const char* name;
        std::vector<CommandRecord> records;
        std::vector<std::string> visible;
    };
    for (const Case& c : {
             Case{"none", {}, {}},
             Case{"newest rejected", {commandRowRecord("a", rowApplied), commandRowRecord("b", rowRejected)}, {"b"}},
             Case{"pending after rejected",
                  {commandRowRecord("a", rowRejected), commandRowRecord("b", rowPending),
                   commandRowRecord("c", rowPending)},
                  {"a", "c"}},
             Case{"pending after applied",
                  {commandRowRecord("a", rowApplied), commandRowRecord("b", rowPending)},
                  {"b"}},
             Case{"pending after nothing to do",
                  {commandRowRecord("a", rowNothingToDo), commandRowRecord("b", rowPending)},
                  {"b"}},
             Case{"only pending", {commandRowRecord("a", rowPending)}, {"a"}},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(Row::visibleRecords(c.records)), c.visible);
    }
}

TEST(RemoteCommandRowPresentation, TitlesAndTones) {
    // The request tells which way the screen was switched. The expected text reuses outcomeText,
    // so these checks fix the part before the colon and leave the outcome wording free.
    CommandRecord sentBlack = commandRowRecord("a", rowApplied, WireCommandKind::blackScreen);
    sentBlack.request = WireCommandRequest{.id = "a", .command = WireCommand{WireCommand::BlackScreen{true}}};
    EXPECT_EQ(Row::title(sentBlack), "Black Out Screen: " + sentBlack.outcomeText());
    sentBlack.request->command = WireCommand{WireCommand::BlackScreen{false}};
    EXPECT_EQ(Row::title(sentBlack), "Show Screen Again: " + sentBlack.outcomeText());
    // Without a request the direction is unknown, so the title falls back to the neutral "Screen".
    const CommandRecord refusedBlack = commandRowRecord("b", rowRejected, WireCommandKind::blackScreen);
    EXPECT_EQ(Row::title(refusedBlack), "Screen: " + refusedBlack.outcomeText());

    CommandRecord extension = commandRowRecord("c", rowApplied);
    // With no built-in kind the title starts with "Command", until an extension kind supplies a
    // name of its own.
    extension.kind.reset();
    EXPECT_EQ(Row::title(extension), "Command: " + extension.outcomeText());
    extension.extensionKind = "Lower third";
    EXPECT_EQ(Row::title(extension), "Lower third: " + extension.outcomeText());

    // A skip replaces the usual outcome text, because a bare success would hide that the declined
    // beat was not played.
    const CommandRecord skipped = commandRowRecord(
        "d", CommandReceiptState{
                 CommandReceiptState::Applied{WireBeatPosition{.timelineRevision = "r", .step = 3, .didSkip = true}}});
    EXPECT_EQ(Row::title(skipped), "GO: Skipped declined beat");

    // Having nothing to do is a rejection but not a problem, so it stays neutral. An unknown
    // outcome asks for attention just as a refusal does.
    EXPECT_EQ(Row::tone(commandRowRecord("e", rowNothingToDo)), Row::Tone::neutral);
    EXPECT_EQ(Row::tone(commandRowRecord("e", rowRejected)), Row::Tone::attention);
    EXPECT_EQ(Row::tone(commandRowRecord("e", rowApplied)), Row::Tone::ok);
    EXPECT_EQ(Row::tone(commandRowRecord("e", rowPending)), Row::Tone::pending);
    EXPECT_EQ(Row::tone(commandRowRecord("e", CommandReceiptState{CommandReceiptState::Unknown{}})),
              Row::Tone::attention);
}

// The raw value and the title are separate texts: resetScene is shown as "Restart".
TEST(RemoteBeatAction, RawValuesAndTitles) {
    EXPECT_EQ(rawValue(RemoteBeatAction::blackout), "blackout");
    EXPECT_EQ(rawValue(RemoteBeatAction::resetScene), "resetScene");
    EXPECT_EQ(title(RemoteBeatAction::blackout), "Black Out Screen");
    EXPECT_EQ(title(RemoteBeatAction::resetScene), "Restart");
}

}  // namespace
}  // namespace vesk
