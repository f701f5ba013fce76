// Tiro proxy auto-configuration.
//
// Order of decision for a host:
//   1. plain host names, loopback and private networks go direct;
//   2. the user's own direct rules;
//   3. the user's own proxy rules;
//   4. the default list of domains that need the proxy;
//   5. everything else goes direct.
//
// A rule is a domain ("example.com" also covers "www.example.com"), a domain
// followed by a path or query ("example.com/video", compared with the start of
// the address after its scheme), or a regular expression written with "(^|\.)",
// "^" or "$" (tested against the host).
//
// The default list is an object keyed by domain: a host is looked up once per
// label ("a.b.example.com", "b.example.com", "example.com", "com"), so the cost
// does not grow with the length of the list. Add a domain by adding one key.

var proxy = "SOCKS5 127.0.0.1:${PORT}; SOCKS 127.0.0.1:${PORT}";
var direct = "DIRECT";

var userDirectRules = ["ddddd"];
var userProxyRules = ["ppppp"];

var proxyDomains = {
    // search, mail, video and storage
    "google.com": 1, "google.com.hk": 1, "google.com.tw": 1, "google.co.jp": 1,
    "googleapis.com": 1, "googleusercontent.com": 1, "googlevideo.com": 1,
    "gstatic.com": 1, "ggpht.com": 1, "gmail.com": 1, "googlemail.com": 1,
    "googlesyndication.com": 1, "googletagmanager.com": 1, "google-analytics.com": 1,
    "googledrive.com": 1, "goo.gl": 1, "g.co": 1, "withgoogle.com": 1,
    "youtube.com": 1, "youtu.be": 1, "ytimg.com": 1, "youtube-nocookie.com": 1,
    "blogger.com": 1, "blogspot.com": 1, "appspot.com": 1, "android.com": 1,
    "chrome.com": 1, "chromium.org": 1, "golang.org": 1, "go.dev": 1,
    "dropbox.com": 1, "dropboxusercontent.com": 1, "dropboxstatic.com": 1,
    "vimeo.com": 1, "vimeocdn.com": 1, "dailymotion.com": 1, "twitch.tv": 1,
    "netflix.com": 1, "nflxvideo.net": 1, "nflximg.net": 1, "nflxext.com": 1,
    "hulu.com": 1, "spotify.com": 1, "scdn.co": 1, "soundcloud.com": 1,
    "pinterest.com": 1, "pinimg.com": 1, "flickr.com": 1, "staticflickr.com": 1,
    "tumblr.com": 1, "imgur.com": 1, "vercel.app": 1, "netlify.app": 1,

    // social networks and messaging
    "facebook.com": 1, "facebook.net": 1, "fbcdn.net": 1, "fb.com": 1, "fb.me": 1,
    "messenger.com": 1, "instagram.com": 1, "cdninstagram.com": 1,
    "whatsapp.com": 1, "whatsapp.net": 1, "threads.net": 1,
    "twitter.com": 1, "twimg.com": 1, "t.co": 1, "x.com": 1,
    "telegram.org": 1, "t.me": 1, "telegram.me": 1, "telesco.pe": 1,
    "discord.com": 1, "discord.gg": 1, "discordapp.com": 1, "discordapp.net": 1,
    "line.me": 1, "line-scdn.net": 1, "naver.jp": 1,
    "reddit.com": 1, "redd.it": 1, "redditmedia.com": 1, "redditstatic.com": 1,
    "linkedin.com": 1, "licdn.com": 1, "quora.com": 1, "medium.com": 1,
    "signal.org": 1, "slack.com": 1, "mastodon.social": 1, "bsky.app": 1,

    // knowledge, news and reference
    "wikipedia.org": 1, "wikimedia.org": 1, "wikinews.org": 1, "wikiquote.org": 1,
    "wikibooks.org": 1, "wiktionary.org": 1, "wikidata.org": 1,
    "nytimes.com": 1, "nyt.com": 1, "wsj.com": 1, "bloomberg.com": 1,
    "reuters.com": 1, "bbc.com": 1, "bbc.co.uk": 1, "theguardian.com": 1,
    "washingtonpost.com": 1, "economist.com": 1, "ft.com": 1, "cnn.com": 1,
    "voanews.com": 1, "rfa.org": 1, "dw.com": 1, "rfi.fr": 1, "theinitium.com": 1,
    "archive.org": 1, "archive.ph": 1, "scholar.google.com": 1,

    // developer and tools
    "github.io": 1, "githubusercontent.com": 1, "gist.github.com": 1,
    "docker.io": 1, "docker.com": 1, "gcr.io": 1, "ghcr.io": 1,
    "openai.com": 1, "chatgpt.com": 1, "oaistatic.com": 1, "oaiusercontent.com": 1,
    "anthropic.com": 1, "claude.ai": 1, "gemini.google.com": 1, "bard.google.com": 1,
    "huggingface.co": 1, "stackoverflow.com": 1, "sstatic.net": 1,
    "duckduckgo.com": 1, "startpage.com": 1, "proton.me": 1, "protonmail.com": 1,
    "cloudflare-dns.com": 1, "dns.google": 1, "1password.com": 1,
    "disqus.com": 1, "patreon.com": 1, "feedly.com": 1, "inoreader.com": 1,
    "steamcommunity.com": 1, "pixiv.net": 1, "pximg.net": 1
};

function userRuleMatches(rule, url, host) {
    var pattern = String(rule).toLowerCase();
    if (pattern.length === 0)
        return false;
    if (pattern.indexOf("(^|\\.)") >= 0 || pattern.charAt(0) === "^" || pattern.charAt(pattern.length - 1) === "$") {
        try {
            return new RegExp(pattern).test(host);
        } catch (e) {
            return false;
        }
    }
    if (pattern.indexOf("/") >= 0 || pattern.indexOf("?") >= 0) {
        var scheme = url.indexOf("://");
        var address = (scheme >= 0 ? url.substring(scheme + 3) : url).toLowerCase();
        if (address.indexOf("www.") === 0 && pattern.indexOf("www.") !== 0)
            address = address.substring(4);
        return address.indexOf(pattern) === 0;
    }
    if (pattern.indexOf("*.") === 0)
        pattern = pattern.substring(2);
    else if (pattern.charAt(0) === ".")
        pattern = pattern.substring(1);
    return host === pattern || (host.length > pattern.length
        && host.charAt(host.length - pattern.length - 1) === "."
        && host.substring(host.length - pattern.length) === pattern);
}

function anyRuleMatches(rules, url, host) {
    for (var i = 0; i < rules.length; i++) {
        if (userRuleMatches(rules[i], url, host))
            return true;
    }
    return false;
}

function isLocalHost(host) {
    if (isPlainHostName(host) || host === "localhost" || /\.local$/.test(host))
        return true;
    if (!/^\d+\.\d+\.\d+\.\d+$/.test(host))
        return host.indexOf(":") >= 0 && (host === "::1" || /^f[cd]/.test(host) || /^fe80:/.test(host));
    return isInNet(host, "127.0.0.0", "255.0.0.0")
        || isInNet(host, "10.0.0.0", "255.0.0.0")
        || isInNet(host, "172.16.0.0", "255.240.0.0")
        || isInNet(host, "192.168.0.0", "255.255.0.0")
        || isInNet(host, "169.254.0.0", "255.255.0.0")
        || isInNet(host, "100.64.0.0", "255.192.0.0");
}

function inProxyDomains(host) {
    var suffix = host;
    while (true) {
        if (Object.prototype.hasOwnProperty.call(proxyDomains, suffix))
            return true;
        var dot = suffix.indexOf(".");
        if (dot < 0)
            return false;
        suffix = suffix.substring(dot + 1);
    }
}

function FindProxyForURL(url, host) {
    host = String(host).toLowerCase();
    if (host.charAt(host.length - 1) === ".")
        host = host.substring(0, host.length - 1);
    if (isLocalHost(host))
        return direct;
    if (anyRuleMatches(userDirectRules, url, host))
        return direct;
    if (anyRuleMatches(userProxyRules, url, host))
        return proxy;
    if (inProxyDomains(host))
        return proxy;
    return direct;
}
