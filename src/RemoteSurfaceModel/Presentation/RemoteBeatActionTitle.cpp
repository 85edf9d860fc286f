/*
 * Gives the title to show for a beat's action key. A fixed table is tried first; a key it lacks is
 * split into words at underscores and capitals and then put in title case, so a new action has a
 * readable title before anyone adds a row. The table and the map over it hold views of string
 * literals, which last for the whole process, and the caller receives its own string.
 */
#include "RemoteSurfaceModel/Presentation/RemoteBeatActionTitle.hpp"

#include <unicode/casemap.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <unordered_map>
#include <utility>

namespace vesk {
namespace {

using RemoteBeatActionTitlePair = std::pair<std::string_view, std::string_view>;

// The size must match the number of rows. A row too many does not compile, but a row too few
// leaves an empty pair at the end; that would put an empty key in the map, and an empty action key
// would then get an empty title instead of "Beat". Keys must be unique, since the map keeps just
// one entry for each.
constexpr std::array<RemoteBeatActionTitlePair, 92> remoteBeatActionTitles{{
    {"active_call_timer", "Already on a Call"},
    {"answer_call", "Answer Call"},
    {"assistant_listens", "Siri Listens"},
    {"assistant_responds", "Siri Answers"},
    {"attach_photo", "Attach Photo"},
    {"back", "Back"},
    {"boot_sequence", "Phone Starts Up"},
    {"call_failed", "Call Drops"},
    {"close_emergency_alert", "Close Emergency Alert"},
    {"decline_call", "Decline Call"},
    {"delay", "Wait"},
    {"dial_contact", "Call Someone"},
    {"dismiss_alarm", "Stop Alarm"},
    {"dismiss_overlay", "Close Siri"},
    {"dismiss_timer", "Stop Timer"},
    {"edit_alarm", "Edit Alarm"},
    {"edit_message", "Edit Message"},
    {"end_call", "End Call"},
    {"find_my_pin_update", "Update a Pin"},
    {"find_my_select_person", "Choose a Person"},
    {"find_my_share_location", "Share Location With\u2026"},
    {"find_my_toggle_location", "Location Sharing"},
    {"flashlight", "Flashlight"},
    {"forward_contact", "Share Contact"},
    {"go_home", "Go Home"},
    {"hold_call", "Hold Call"},
    {"incoming_bubble", "Receive Message"},
    {"incoming_call", "Phone Rings"},
    {"lap_stopwatch", "Lap Stopwatch"},
    {"lock_screen", "Lock Screen"},
    {"low_battery_warning", "Low Battery Warning"},
    {"map_navigation_progress", "Jump Along Route"},
    {"map_search", "Search Maps"},
    {"map_select_destination", "Choose Destination"},
    {"map_show_place_card", "Show Place Details"},
    {"map_show_route", "Show Directions"},
    {"map_start_animation", "Start Navigation"},
    {"merge_calls", "Merge Calls"},
    {"message_delivery_status", "Delivery Status"},
    {"message_react", "Tapback"},
    {"message_reply_to", "Reply to Message"},
    {"new_message", "New Message"},
    {"notification_banner", "Notification Arrives"},
    {"notification_tap_to_open", "Tap Notification to Open"},
    {"open_app", "Open App"},
    {"open_contact_card", "Open Contact Card"},
    {"open_photo", "Open Photo"},
    {"open_reaction_menu", "Touch and Hold Message"},
    {"open_recents", "Open Recents"},
    {"open_thread", "Open Conversation"},
    {"open_voicemail", "Open Voicemail"},
    {"open_voicemail_message", "Open a Voicemail"},
    {"pause_timer", "Pause Timer"},
    {"pause_voicemail", "Pause Voicemail"},
    {"phone_dies", "Phone Dies"},
    {"pick_recipient", "Pick Recipient"},
    {"play_voicemail", "Play Voicemail"},
    {"reset_scene", "Start Over"},
    {"reset_stopwatch", "Reset Stopwatch"},
    {"reset_timer", "Reset Timer"},
    {"set_app_badge", "Badge App Icon"},
    {"share_location", "Send My Location"},
    {"show_plus_menu", "Open + Menu"},
    {"sleep_screen", "Sleep Screen"},
    {"start_stopwatch", "Start Stopwatch"},
    {"start_timer", "Start Timer"},
    {"stop_stopwatch", "Stop Stopwatch"},
    {"swap_calls", "Swap Calls"},
    {"swipe_to_unlock", "Unlock"},
    {"switch_tab", "Switch Tab"},
    {"tap_send", "Send Message"},
    {"timer_expired", "Timer Goes Off"},
    {"timer_live_activity", "Timer on Lock Screen"},
    {"toggle_black", "Black Screen On"},
    {"toggle_mute", "Mute Call"},
    {"toggle_speaker", "Speaker On"},
    {"trigger_alarm", "Alarm Rings"},
    {"type_predefined", "Type Message"},
    {"type_recipient", "Type Recipient"},
    {"typing_indicator", "Typing Dots"},
    {"typing_indicator_stop", "Stops Typing"},
    {"unsend_message", "Undo Send"},
    {"vfx_clear", "Remove VFX Plate"},
    {"vfx_plate", "VFX Plate"},
    {"voice_memos_pause_memo", "Pause Memo"},
    {"voice_memos_pause_recording", "Pause Recording"},
    {"voice_memos_play_memo", "Play Memo"},
    {"voice_memos_resume_recording", "Resume Recording"},
    {"voice_memos_start_recording", "Record Memo"},
    {"voice_memos_stop_recording", "Stop Recording"},
    {"voice_message_send", "Send Voice Message"},
    {"voice_message_start", "Start Voice Message"},
}};

// The map is built on the first call and only read afterwards. The language makes that first build
// happen once even when several threads arrive together.
const std::unordered_map<std::string_view, std::string_view>& remoteBeatActionTitleTable() {
    static const std::unordered_map<std::string_view, std::string_view> table(remoteBeatActionTitles.begin(),
                                                                              remoteBeatActionTitles.end());
    return table;
}

// Each blank-separated word with its first scalar in title case and the rest in
// lower case; the blanks stay as they were.
icu::UnicodeString remoteBeatActionCapitalized(const icu::UnicodeString& text) {
    icu::UnicodeString result;
    // Start of the word being gathered, or -1 between words. Flushing at -1 does nothing, so runs
    // of blanks and a leading blank produce no empty words.
    std::int32_t wordStart = -1;
    const auto flushWord = [&](std::int32_t end) {
        if (wordStart < 0) return;
        icu::UnicodeString word(text, wordStart, end - wordStart);
        // Whole-string mode keeps a hyphen or apostrophe from starting a new word, so "x-ray"
        // becomes "X-ray". Without break adjustment the first scalar is the one changed, even if
        // it is not a letter, so "(abc" keeps its small a. The root locale makes the result the
        // same whatever language the system uses.
        word.toTitle(nullptr, icu::Locale::getRoot(), U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_BREAK_ADJUSTMENT);
        result.append(word);
        wordStart = -1;
    };
    // Stepping by code point keeps a surrogate pair together; stepping by one unit would visit its
    // second half as well.
    for (std::int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        const UChar32 c = text.char32At(i);
        if (u_isUWhiteSpace(c)) {
            flushWord(i);
            result.append(c);
        } else if (wordStart < 0) {
            wordStart = i;
        }
    }
    // The last word has no blank after it to end it, so it is added here.
    flushWord(text.length());
    return result;
}

std::string remoteBeatActionHumanized(std::string_view key) {
    // Malformed UTF-8 in the key becomes replacement characters rather than an error, so a title
    // is still produced.
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(key.data(), static_cast<std::int32_t>(key.size())));
    icu::UnicodeString spaced;
    for (std::int32_t i = 0; i < source.length(); i = source.moveIndex32(i, 1)) {
        const UChar32 c = source.char32At(i);
        // The space goes in front of the capital, except at the start of the key: "playNextBeat"
        // becomes "play Next Beat" and then "Play Next Beat". Each capital counts by itself, so
        // "openURL" ends as "Open U R L".
        if (i > 0 && u_hasBinaryProperty(c, UCHAR_UPPERCASE)) spaced.append(UChar32{' '});
        spaced.append(c == '_' ? UChar32{' '} : c);
    }
    std::string result;
    remoteBeatActionCapitalized(spaced).toUTF8String(result);
    return result;
}

}  // namespace

std::string beatActionTitle(std::string_view actionKey) {
    const auto& table = remoteBeatActionTitleTable();
    // The match is exact and case-sensitive, so a key in other capitals takes the fallback path.
    if (const auto found = table.find(actionKey); found != table.end()) return std::string(found->second);
    // An empty key would come out of the fallback as an empty title, so it gets a fixed word.
    if (actionKey.empty()) return "Beat";
    return remoteBeatActionHumanized(actionKey);
}

}  // namespace vesk
