#pragma once
// A folder on a disk of a few pages (tmpfs), so that writing into it meets a full disk
// (ENOSPC) as a real one would. The disk is mounted in a mount namespace of the calling
// thread's own, with no mount propagating to the machine's, and unmounted with the object.
// Needs root (CAP_SYS_ADMIN); without it Path() is empty and the test should skip.

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace test_common
{
class SmallDisk
{
public:
    // bytes: the disk's size (the kernel rounds it up to whole pages); inodes, when not 0, how
    // many files and folders it holds, its own folder included; readOnly: nothing can be
    // written to it.
    explicit SmallDisk(std::size_t bytes = 16384, std::size_t inodes = 0, bool readOnly = false)
    {
        std::string folder = (std::filesystem::temp_directory_path() / "smalldisk-XXXXXX").string();
        if (!mkdtemp(folder.data()))
            return;
        m_folder = folder;
        // The thread leaves the machine's mount namespace; it stays in its own afterwards.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return;
        std::string options = "size=" + std::to_string(bytes);
        if (inodes > 0)
            options += ",nr_inodes=" + std::to_string(inodes);
        m_mounted = mount("smalldisk", m_folder.c_str(), "tmpfs",
                          MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0), options.c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            umount2(m_folder.c_str(), MNT_DETACH);
        if (!m_folder.empty())
            rmdir(m_folder.c_str());
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // The disk's folder; empty when it could not be mounted.
    std::string Path() const { return m_mounted ? m_folder : std::string(); }

private:
    std::string m_folder;
    bool m_mounted = false;
};
} // namespace test_common
