#pragma once

// Every key kept in the preferences store. Each is always written and read
// with the one type noted here.
namespace SettingKeys {

// session and device (2.2)
inline constexpr char kId[] = "id";                       // integer
inline constexpr char kToken[] = "token";                 // string
inline constexpr char kUdid[] = "udid";                   // string

// user profile
inline constexpr char kUsername[] = "username";           // string
inline constexpr char kEmail[] = "email";                 // string
inline constexpr char kInviteCode[] = "inviteCode";       // string
inline constexpr char kInviterCode[] = "inviterCode";     // string
inline constexpr char kPasswordSet[] = "passwordSet";     // boolean
inline constexpr char kUserLevel[] = "userLevel";         // integer
// per-user keys (prefixed with the user id and ":")
inline constexpr char kCurrentPlan[] = "current_plan";    // string
inline constexpr char kLatestCoupon[] = "latest_coupon";  // integer

// current node
inline constexpr char kNodeId[] = "node_id";              // integer
inline constexpr char kNodeType[] = "node_type";          // integer
inline constexpr char kNodeName[] = "node_name";          // string
inline constexpr char kNodeGroup[] = "node_group";        // string
inline constexpr char kNodeRegion[] = "node_region";      // string
inline constexpr char kNodeNodeId[] = "node_node_id";     // integer
inline constexpr char kNodeAddress[] = "node_address";    // string
inline constexpr char kNodePort[] = "node_port";          // integer
inline constexpr char kNodeIconUri[] = "node_icon_uri";   // enciphered string (through the "crp:" operations)

// connection and display settings
inline constexpr char kProxyMode[] = "proxy_mode";        // integer, 1 = smart
inline constexpr char kWintunMode[] = "wintun_mode";      // integer
inline constexpr char kHttpPort[] = "http_port";          // integer
inline constexpr char kSocksPort[] = "socks_port";        // integer
inline constexpr char kDarkTheme[] = "dark_theme";        // boolean
inline constexpr char kWebsiteNav[] = "website_nav";      // integer
inline constexpr char kHideApp[] = "hide_app";            // boolean
inline constexpr char kConnNotification[] = "conn_notification"; // boolean
inline constexpr char kPlanCompared[] = "plan_compared";  // boolean

// support addresses from the backend configuration
inline constexpr char kOfficialUrl[] = "stt_of_url";      // string
inline constexpr char kGroupUrl[] = "stt_gr_url";         // enciphered string (through the "crp:" operations)
inline constexpr char kSupportEmail[] = "stt_email";      // string
inline constexpr char kOnlineSupportEnabled[] = "stt_ol_enabled"; // boolean

// older versions' keys
inline constexpr char kLegacyApis[] = "apis";             // string, read as a fallback and removed
inline constexpr char kObsoleteCachedApi[] = "cached_api";
inline constexpr char kObsoleteCachedApiIp[] = "cached_api_ip";
inline constexpr char kObsoletePlainNodeIconUri[] = "node_icon_uri";
inline constexpr char kObsoletePlainGroupUrl[] = "stt_gr_url";

// prefixes
inline constexpr char kCryptPrefix[] = "crp:";
inline constexpr char kCachePrefix[] = "__cache__:";

} // namespace SettingKeys
