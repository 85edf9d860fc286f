/*
 * Pins the wording shown for a beat action key along its two routes: a fixed title for a known
 * key, and a readable form built from the key itself for any other. Both tests feed literal keys
 * to beatActionTitle and compare the whole text, so a change of wording, spacing or case shows up
 * here.
 */
#include "RemoteSurfaceModel/Presentation/RemoteBeatActionTitle.hpp"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace vesk {
namespace {

// Many titles cannot be derived from their keys: dismiss_overlay reads "Close Siri", where the
// word splitting alone would give "Dismiss Overlay". Those rows prove that the fixed titles are
// consulted first. A row such as answer_call reads the same by either route.
TEST(RemoteBeatActionTitle, EveryKnownActionHasItsFixedTitle) {
    const std::pair<const char*, const char*> known[] = {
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
    };
    // A set drops repeated keys, so a key listed twice makes the final count fall short instead of
    // passing unnoticed.
    std::set<std::string> keys;
    for (const auto& [key, title] : known) {
        keys.insert(key);
        EXPECT_EQ(beatActionTitle(key), title) << key;
    }
    // The number has to follow the table: adding or removing an action means changing both.
    EXPECT_EQ(keys.size(), 92u);
}

// For a key without a fixed title, an underscore turns into a blank, a capital after the first
// character gets a blank in front, and the first letter of each word is raised. So
// showNotification splits before the N and then has its s raised. An empty key has no words to
// show and gives "Beat".
TEST(RemoteBeatActionTitle, OtherKeysAreMadeReadable) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "Beat"},
        {"show_lock_banner", "Show Lock Banner"},
        {"showNotification", "Show Notification"},
        // Every capital starts a word of its own.
        {"openURL", "Open U R L"},
        // The underscore's blank and the capital's blank both stay.
        {"Alarm_Ring", "Alarm  Ring"},
        // Keys compare with their case.
        {"Answer_call", "Answer Call"},
        {"INCOMING_CALL", "I N C O M I N G  C A L L"},
        {"__x", "  X"},
        {"caf\u00E9_cr\u00E8me", "Caf\u00E9 Cr\u00E8me"},
        {"\u00C9t\u00C9", "\u00C9t \u00C9"},
    };
    // The key is printed on failure because several expected titles differ only in their number of
    // blanks.
    for (const auto& [key, title] : cases) EXPECT_EQ(beatActionTitle(key), title) << key;
}

}  // namespace
}  // namespace vesk
