#pragma once

#include <QLatin1String>

// Every key of the preferences store. Values are texts or integers only.
namespace PrefKeys {
inline constexpr QLatin1String API_HOST_INDEX{"pref_api_host_index"};            // int 0..5
inline constexpr QLatin1String DEVICE_ID{"pref_device_id"};                      // text
inline constexpr QLatin1String API_USER_TOKEN{"pref_api_user_token"};            // text
inline constexpr QLatin1String API_USER_EMAIL{"pref_api_user_email"};            // text
inline constexpr QLatin1String API_USER_UID{"pref_api_user_uid"};                // int
inline constexpr QLatin1String API_USER_EXPIRED_AT{"pref_api_user_expired_at"};  // int
inline constexpr QLatin1String API_USER_INFO{"pref_api_user_info"};              // JSON UserInfo
inline constexpr QLatin1String API_USER_NOTIFICATIONS{
    "pref_api_user_notifications"};                                        // JSON [Notice]
inline constexpr QLatin1String API_USER_DEVICES{"pref_api_user_devices"};  // JSON [Device]
inline constexpr QLatin1String API_USER_PLANS{"pref_api_user_plans"};      // JSON [Plan]
inline constexpr QLatin1String API_USER_PAYMENT_METHODS{"pref_api_user_payment_methods"};  // JSON
inline constexpr QLatin1String API_USER_LINES{"pref_api_user_lines"};  // JSON [Line]
inline constexpr QLatin1String API_USER_SELECTED_LINE_LID{"pref_api_user_selected_line_lid"};
inline constexpr QLatin1String API_USER_SELECTED_LINE_NAME{"pref_api_user_selected_line_name"};
inline constexpr QLatin1String API_USER_CONNECTION_MODE{
    "pref_api_user_connection_mode"};                                        // auto|global
inline constexpr QLatin1String SETTING_BLOCK_ADS{"pref_setting_block_ads"};  // int 1|0
inline constexpr QLatin1String SETTING_INTERFACE_MODE{"pref_setting_interface_mode"};  // int 1|0
inline constexpr QLatin1String SETTING_LANGUAGE{"pref_setting_language"};              // int 0..4
inline constexpr QLatin1String SETTING_KILL_SWITCH{"pref_setting_kill_switch"};        // int 1|0
inline constexpr QLatin1String SETTING_ALLOW_LAN{"pref_setting_allow_lan"};            // int 1|0
// The user's choice; the autostart entry itself says whether the next login starts the program.
inline constexpr QLatin1String SETTING_START_AT_LOGIN{"pref_setting_start_at_login"};  // int 1|0
inline constexpr QLatin1String SETTING_CONNECT_AT_START{"pref_setting_connect_at_start"};  // 1|0
inline constexpr QLatin1String SETTING_NOTIFY_DROPPED{"pref_setting_notify_dropped"};      // 1|0
inline constexpr QLatin1String SETTING_NOTIFY_BACK{"pref_setting_notify_back"};            // 1|0
inline constexpr QLatin1String SETTING_NOTIFY_EXPIRY{"pref_setting_notify_expiry"};        // 1|0
// The local day (yyyy-MM-dd) the subscription's end was last told on the desktop.
inline constexpr QLatin1String EXPIRY_NOTIFIED_DAY{"pref_expiry_notified_day"};  // text
// Set once the user has been told that closing the window leaves the program in the tray.
inline constexpr QLatin1String TRAY_HINT_SHOWN{"pref_tray_hint_shown"};  // int 1
}  // namespace PrefKeys

// Defaults that readers apply when a key is absent.
namespace PrefDefaults {
inline constexpr QLatin1String CONNECTION_MODE{"auto"};
inline constexpr int BLOCK_ADS = 0;
inline constexpr int INTERFACE_MODE = 1;  // system proxy; only 0 selects the adapter tunnel
inline constexpr int KILL_SWITCH = 1;     // in the adapter tunnel mode only
inline constexpr int ALLOW_LAN = 0;
inline constexpr int START_AT_LOGIN = 0;
inline constexpr int CONNECT_AT_START = 0;
inline constexpr int NOTIFY = 1;  // each of the three desktop notifications
}  // namespace PrefDefaults
