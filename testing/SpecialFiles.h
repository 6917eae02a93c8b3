#pragma once

// Nodes that are not regular files, for the tests that make sure none is read,
// blocked on, renamed or replaced: a FIFO, a character device, a socket, a
// folder, and a symbolic link to each. Plain C++ and POSIX, so any test can
// use it.

#include <cstdlib>
#include <ftw.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace quorin
{
// A fresh folder, removed with everything in it afterwards.
struct PlainScratchFolder
{
    explicit PlainScratchFolder (const char* prefix = "quorin")
    {
        const char* tmp = std::getenv ("TMPDIR");
        std::string pattern = std::string (tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
        if (::mkdtemp (pattern.data()) != nullptr)
            path = pattern;
    }

    ~PlainScratchFolder()
    {
        if (! path.empty())
            ::nftw (path.c_str(), [] (const char* p, const struct stat*, int, FTW*) { return ::remove (p); }, 16, FTW_DEPTH | FTW_PHYS);
    }

    std::string operator/ (const std::string& name) const { return path + "/" + name; }

    PlainScratchFolder (const PlainScratchFolder&) = delete;
    PlainScratchFolder& operator= (const PlainScratchFolder&) = delete;

    std::string path;
};

struct SpecialFile
{
    std::string what;
    std::string path;
};

class SpecialFiles
{
public:
    // Makes the nodes in folder. The device has the null device's numbers,
    // harmless should a fault write to it; it is left out where mknod is not
    // permitted (deviceMade then says so).
    explicit SpecialFiles (const std::string& folder)
    {
        const auto add = [this] (const char* what, const std::string& path) { made.push_back ({ what, path }); };

        if (::mkfifo ((folder + "/fifo").c_str(), 0666) == 0)
            add ("a FIFO", folder + "/fifo");
        deviceMade = ::mknod ((folder + "/device").c_str(), S_IFCHR | 0666, makedev (1, 3)) == 0;
        if (deviceMade)
            add ("a character device", folder + "/device");
        if (makeSocket (folder + "/socket"))
            add ("a socket", folder + "/socket");
        if (::mkdir ((folder + "/folder").c_str(), 0777) == 0)
            add ("a folder", folder + "/folder");

        const auto nodes = made;
        for (const auto& node : nodes)
        {
            const auto link = node.path + "-link";
            if (::symlink (node.path.c_str(), link.c_str()) == 0)
                add (("a link to " + node.what).c_str(), link);
        }
        for (const auto& node : made)
            before.push_back (identity (node.path));
    }

    ~SpecialFiles()
    {
        if (socketFd >= 0)
            ::close (socketFd);
    }

    const std::vector<SpecialFile>& nodes() const noexcept { return made; }

    // Whether every node is still what it was: not renamed, replaced or removed.
    bool untouched (const SpecialFile& node) const
    {
        for (std::size_t i = 0; i < made.size(); ++i)
            if (made[i].path == node.path)
                return identity (node.path) == before[i];
        return false;
    }

    bool deviceMade = false;

    SpecialFiles (const SpecialFiles&) = delete;
    SpecialFiles& operator= (const SpecialFiles&) = delete;

private:
    bool makeSocket (const std::string& path)
    {
        sockaddr_un address {};
        if (path.size() >= sizeof (address.sun_path))
            return false;
        address.sun_family = AF_UNIX;
        path.copy (address.sun_path, path.size());
        socketFd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        return socketFd >= 0 && ::bind (socketFd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
    }

    // The node itself and what it names: inode, type and device numbers.
    static std::string identity (const std::string& path)
    {
        std::string id;
        for (const bool follow : { false, true })
        {
            struct stat info {};
            const int got = follow ? ::stat (path.c_str(), &info) : ::lstat (path.c_str(), &info);
            id += got != 0 ? std::string ("missing;")
                           : std::to_string (info.st_ino) + ":" + std::to_string (info.st_mode) + ":" + std::to_string (info.st_rdev) + ";";
        }
        return id;
    }

    std::vector<SpecialFile> made;
    std::vector<std::string> before;
    int socketFd = -1;
};
} // namespace quorin
