/*
 * Stores two proxy snapshots, the settings from before a switch and those it applied, as a small
 * text file with one section each. save() refuses what the line format cannot hold and replaces
 * the file in one step; load() returns both sections or nothing. Lock serialises processes, but
 * load(), save() and remove() do not take it themselves, so a caller holds one around the whole
 * read-and-change sequence.
 */
#include "SettingsRecord.h"

#include <glib.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr const char *kEarlier = "[earlier]";
constexpr const char *kApplied = "[applied]";

void put(std::ostream &out, const char *section, const ProxySnapshot &snapshot)
{
    out << section << '\n';
    for (const auto &[key, value] : snapshot.entries)
        out << key << '=' << value << '\n';
}

// A line break would split an entry and an '=' in a key would move the split point, so load()
// would return something else than was saved.
bool fits(const ProxySnapshot &snapshot)
{
    for (const auto &[key, value] : snapshot.entries) {
        if (key.find_first_of("=\n") != std::string::npos || value.find('\n') != std::string::npos)
            return false;
    }
    return true;
}

} // namespace

std::string SettingsRecord::defaultPath()
{
    return std::string(g_get_user_data_dir()) + "/tiro/proxy-settings-before";
}

std::optional<SettingsRecord::Content> SettingsRecord::load() const
{
    std::ifstream in(m_path);
    if (!in)
        return std::nullopt;
    Content content;
    ProxySnapshot *section = nullptr;
    bool sawEarlier = false;
    bool sawApplied = false;
    std::string line;
    while (std::getline(in, line)) {
        if (line == kEarlier) {
            section = &content.earlier;
            sawEarlier = true;
        } else if (line == kApplied) {
            section = &content.applied;
            sawApplied = true;
        } else if (const auto equals = line.find('='); section && equals != std::string::npos) {
            // Splits at the first '=', so "key=a=b" gives the key "key" and the value "a=b", and
            // an empty value survives.
            section->entries.emplace_back(line.substr(0, equals), line.substr(equals + 1));
        } else if (!line.empty()) {
            std::fprintf(stderr, "proxy_conf_helper: ignoring a damaged settings record %s\n", m_path.c_str());
            return std::nullopt;
        }
    }
    // A section may be empty but its heading must be there, so a file cut off before the second
    // heading is not taken for a record.
    if (!sawEarlier || !sawApplied)
        return std::nullopt;
    return content;
}

bool SettingsRecord::save(const Content &content) const
{
    if (!fits(content.earlier) || !fits(content.applied))
        return false;
    std::ostringstream text;
    put(text, kEarlier, content.earlier);
    put(text, kApplied, content.applied);
    const std::string data = text.str();

    const std::string folder = m_path.substr(0, m_path.rfind('/'));
    g_mkdir_with_parents(folder.c_str(), 0700);
    // Placed beside the target because rename() replaces a file atomically only within one file
    // system; readers see the old record or the new one.
    const std::string temporary = m_path + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // A short write counts as a failure, and the data is flushed to disk before the rename so that
    // a crash does not leave an empty record under the final name.
    const bool written = ::write(fd, data.data(), data.size()) == ssize_t(data.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), m_path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        std::fprintf(stderr, "proxy_conf_helper: cannot write the settings record %s\n", m_path.c_str());
        return false;
    }
    return true;
}

void SettingsRecord::remove() const
{
    ::unlink(m_path.c_str());
}

SettingsRecord::Lock::Lock(const SettingsRecord &record)
{
    // A separate file, since save() and remove() replace or delete the record itself and a lock on
    // it would stay with the old file.
    const std::string path = record.m_path + ".lock";
    g_mkdir_with_parents(path.substr(0, path.rfind('/')).c_str(), 0700);
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd >= 0) {
        // Waits for another holder to finish and starts again when a signal interrupts the wait.
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
}

SettingsRecord::Lock::~Lock()
{
    // Closing the descriptor releases the lock; the lock file stays for the next holder.
    if (m_fd >= 0)
        ::close(m_fd);
}
