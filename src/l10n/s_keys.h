#pragma once

// Keys read through properties of S: every interface text, plus the error keys that screens
// read directly. X(key) per entry; the property carries the same name as its key.
// Kept as written: the formatter would break keys across lines.
// clang-format off
#define VANTIRO_S_KEYS(X)                                                                          \
    X(About) X(Account) X(Account_has_expired) X(adapter_tunnel) X(app_name)                       \
    X(authorization_failed_cannot_run) X(Auto) X(Block_ads) X(cancel) X(Change_password)           \
    X(change_password_successfully) X(confirm_reset) X(Connected) X(Connecting)                    \
    X(Contact_Customer_Service) X(Continue) X(copy_invite_code) X(copy_invite_link)                \
    X(copy_successfully) X(d) X(delete_successfully) X(device_limit_tips) X(Devices) X(Devices_3)  \
    X(Disconnected) X(Disconnecting) X(Download_for_other_platform) X(e) X(Email)                  \
    X(Email_auth_code) X(exit) X(expired_at) X(forget_password) X(Global) X(Home) X(hours)         \
    X(Interface_mode) X(invite) X(Invite_code_optional) X(invited_number) X(Language_setting)      \
    X(Modify) X(network_error_check_network) X(network_test_error) X(network_test_ok)              \
    X(new_password) X(new_version_found) X(Notification) X(off) X(Official_website) X(on)          \
    X(Open_the_main_panel) X(Password) X(Plans) X(please_login) X(please_login_first)              \
    X(please_select_a_line) X(Privacy_Agreement) X(privacy_security) X(recevied_time) X(Renewal)   \
    X(repeat_new_password) X(Repeat_password) X(reset_password) X(reset_password_successfully)     \
    X(select_line) X(select_payment_method) X(Send) X(sent_successfully) X(Setting) X(Sign_in)     \
    X(sign_in_Statement_android) X(sign_in_Statement_ios) X(Sign_out) X(Sign_up)                   \
    X(Subscription_Statement_android) X(Subscription_Statement_ios) X(system_proxy)                \
    X(Terms_of_Service) X(this_is_the_latest_version) X(tip) X(two_passwords_are_inconsistent)     \
    X(Unlimited_speed) X(Unlimited_traffic) X(Update) X(update) X(E1001) X(E1002) X(E1003)         \
    X(E1004) X(E10002) X(E10003) X(E10008)                                                       \
    X(latency_ms) X(no_answer) X(subscription_ends_soon) X(subscription_ended)                     \
    X(Log) X(log_empty) X(log_note) X(copy) X(save) X(saved_to) X(save_failed) X(Save_diagnostics) \
    X(diagnostics_intro) X(diagnostics_about) X(diagnostics_settings) X(diagnostics_log)           \
    X(diagnostics_proxy) X(diagnostics_helper)                                                                        \
    X(Kill_switch) X(Allow_local_network) X(kill_switch_not_allowed) X(kill_switch_failed)         \
    X(kill_switch_blocking) X(kill_switch_reconnect) X(kill_switch_disconnect)                     \
    X(live_connected_time) X(live_download) X(live_upload)                                         \
    X(connection_lost) X(no_browser_opened) X(open_address_yourself) X(close)                   \
    X(update_with_package_manager) \
    X(Start_at_login) X(Connect_at_start) X(Notify_connection_dropped) X(Notify_connection_back)   \
    X(Notify_subscription_ends) X(connection_dropped) X(connection_back)                           \
    X(subscription_ends_within_three_days) X(start_at_login_failed) \
    X(tray_connect) X(tray_no_line) X(tray_hidden)
// clang-format on
