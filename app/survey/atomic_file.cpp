#include "app/survey/atomic_file.h"

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace vardel::cli {

namespace {

// The named temporaries the signal handler removes. Filled and cleared
// outside the handler with the signals held back, read inside it: fixed
// storage, no heap.
struct Slot
{
    volatile std::sig_atomic_t used = 0;
    char path[PATH_MAX] = {};
};
std::array<Slot, 4> gSlots;

extern "C" void removeTemporariesAndRaise(int signal)
{
    for (Slot &slot : gSlots)
        if (slot.used)
            unlink(slot.path); // async-signal-safe
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigaction(signal, &action, nullptr);
    // Held back until the handler returns, then it ends the program as it
    // would have without the handler (a fault raises itself again).
    raise(signal);
}

// Whether a signal left to its default ends the program.
bool endsProgram(int signal)
{
    switch (signal) {
    case SIGKILL: // cannot be caught
    case SIGSTOP:
    case SIGTSTP: // the rest stop, continue or are ignored by default
    case SIGTTIN:
    case SIGTTOU:
    case SIGCONT:
    case SIGCHLD:
    case SIGURG:
    case SIGWINCH:
        return false;
    default:
        return true;
    }
}

// The handler goes on every signal that would end the program, once the
// first named temporary exists: a program that never makes one keeps the
// signal dispositions it started with. A signal that the caller ignores
// (nohup) stays ignored, and one with a handler of its own (a sanitizer's)
// keeps it.
void installCleanupOnSignals()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = removeTemporariesAndRaise;
    sigfillset(&action.sa_mask); // one handler at a time
    for (int signal = 1; signal <= SIGRTMAX; ++signal) {
        struct sigaction previous;
        if (!endsProgram(signal) || sigaction(signal, nullptr, &previous) != 0
            || (previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL)
            continue;
        sigaction(signal, &action, nullptr); // fails for the C library's own signals: left to it
    }
}

// Holds back every signal that can be held back, for its lifetime.
class SignalBlock
{
public:
    SignalBlock()
    {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &FSaved);
    }
    ~SignalBlock() { sigprocmask(SIG_SETMASK, &FSaved, nullptr); }
    SignalBlock(const SignalBlock &) = delete;
    SignalBlock &operator=(const SignalBlock &) = delete;

private:
    sigset_t FSaved;
};

int claimSlot(const std::string &path)
{
    if (path.size() >= PATH_MAX)
        return -1;
    installCleanupOnSignals();
    SignalBlock block;
    for (std::size_t i = 0; i < gSlots.size(); ++i) {
        if (!gSlots[i].used) {
            std::memcpy(gSlots[i].path, path.c_str(), path.size() + 1);
            gSlots[i].used = 1;
            return int(i);
        }
    }
    return -1;
}

void releaseSlot(int slot)
{
    if (slot >= 0)
        gSlots[std::size_t(slot)].used = 0;
}

std::string systemError(const std::string &what, const std::string &file)
{
    return file + ": " + what + ": " + std::strerror(errno);
}

std::string directoryOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a name stands for: symbolic links followed, one after another,
// to the first name that is not a link (or does not exist). A relative link
// counts from the directory that holds it.
bool resolveTarget(const std::string &name, std::string &target, std::string &error)
{
    constexpr int kMaxLinks = 40; // as the kernel's own limit
    target = name;
    for (int link = 0; link < kMaxLinks; ++link) {
        struct stat info;
        if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return true;
        std::string to(PATH_MAX, '\0');
        const ssize_t length = readlink(target.c_str(), to.data(), to.size());
        if (length <= 0 || std::size_t(length) >= to.size()) {
            if (length >= 0)
                errno = ENAMETOOLONG;
            error = systemError("cannot follow the symbolic link", name);
            return false;
        }
        to.resize(std::size_t(length));
        target = to[0] == '/' ? to : directoryOf(target) + "/" + to;
    }
    errno = ELOOP;
    error = systemError("cannot write", name);
    return false;
}

// ".<name>.<6 random letters>.tmp" beside the final name; the name is cut so
// that the temporary's stays within the usual 255-byte limit.
std::string temporaryNameFor(const std::string &finalName, std::mt19937 &random)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::size_t slash = finalName.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : finalName.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? finalName : finalName.substr(slash + 1);
    if (base.size() > 200)
        base.resize(200);
    std::string name = directory + "." + base + ".";
    for (int i = 0; i < 6; ++i)
        name += letters[random() % (sizeof letters - 1)];
    return name + ".tmp";
}

std::mt19937 randomNames()
{
    return std::mt19937(std::random_device {}() ^ unsigned(getpid()));
}

std::string procPathOf(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

void syncDirectory(const std::string &file)
{
    const int fd = ::open(directoryOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd); // best effort: the rename is done; some file systems refuse this
        ::close(fd);
    }
}

mode_t currentUmask()
{
    // Read by setting it: Open runs before the program starts any thread.
    const mode_t mask = umask(077);
    umask(mask);
    return mask;
}

// The new file takes over an existing one's owner, group and permissions, as
// far as the system allows: root may give it any owner; anyone may give their
// file a group they belong to. The temporary was made private (0600), so
// nothing is readable under looser permissions before they are the final ones.
void applyOwnerAndMode(int fd, const struct stat *existing)
{
    mode_t mode = 0666 & ~currentUmask();
    if (existing) {
        if (existing->st_uid != geteuid() || existing->st_gid != getegid()) {
            if (fchown(fd, existing->st_uid, existing->st_gid) != 0
                && fchown(fd, uid_t(-1), existing->st_gid) != 0) {
                // The new file stays ours, in our group.
            }
        }
        mode = existing->st_mode & 07777;
    }
    if (fchmod(fd, mode) != 0) {
        // A file system without permissions (vfat): the file is as it allows.
    }
}

} // namespace

bool WriteAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

AtomicFile::~AtomicFile()
{
    Discard();
}

bool AtomicFile::Open(const std::string &finalName, std::string &error, Temporary kind)
{
    Discard();
    FFinalName = finalName;
    if (!resolveTarget(finalName, FTarget, error))
        return false;

    struct stat info;
    const bool exists = stat(FTarget.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) {
        error = systemError("cannot write", finalName);
        return false;
    }
    if (exists && S_ISDIR(info.st_mode)) {
        error = finalName + ": is a directory";
        return false;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        FDirect = true;
        FFd = ::open(FTarget.c_str(), O_WRONLY | O_CLOEXEC);
        if (FFd < 0) {
            error = systemError("cannot write", finalName);
            return false;
        }
        return true;
    }

    const std::string directory = directoryOf(FTarget);
    if (kind == Temporary::Unnamed) {
        const int fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        // Named later through /proc; without /proc the named temporary is
        // the only way.
        if (fd >= 0 && access(procPathOf(fd).c_str(), F_OK) == 0) {
            FFd = fd;
            FUnnamed = true;
        } else if (fd >= 0) {
            ::close(fd);
        } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            // EISDIR, EINVAL: a kernel or a file system without O_TMPFILE.
            error = systemError("cannot write in its directory", finalName);
            return false;
        }
    }

    if (!FUnnamed) {
        std::mt19937 random = randomNames();
        for (int attempt = 0; attempt < 100 && FFd < 0; ++attempt) {
            std::string temporary = temporaryNameFor(FTarget, random);
            // Claimed before it exists, so no instant passes in which a
            // signal could leave it behind.
            const int slot = claimSlot(temporary);
            if (slot < 0) {
                error = finalName + ": cannot write: name too long or too many output files";
                return false;
            }
            const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0) {
                FFd = fd;
                FSlot = slot;
                FTemporary = std::move(temporary);
                break;
            }
            const int openError = errno;
            releaseSlot(slot);
            if (openError != EEXIST) {
                errno = openError;
                error = systemError("cannot write in its directory", finalName);
                return false;
            }
        }
        if (FFd < 0) {
            error = finalName + ": cannot write: no free temporary name in its directory";
            return false;
        }
    }
    applyOwnerAndMode(FFd, exists ? &info : nullptr);
    return true;
}

bool AtomicFile::IsTerminal() const
{
    return FDirect && FFd >= 0 && isatty(FFd) == 1;
}

bool AtomicFile::Write(const char *data, std::size_t size, std::string &error)
{
    if (FFd < 0) {
        error = FFinalName + ": not open";
        return false;
    }
    if (!WriteAll(FFd, data, size)) {
        error = systemError("cannot write", FFinalName);
        return false;
    }
    return true;
}

void AtomicFile::Close()
{
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
}

void AtomicFile::Discard()
{
    Close();
    if (!FTemporary.empty()) {
        unlink(FTemporary.c_str());
        SignalBlock block;
        releaseSlot(FSlot);
    }
    FSlot = -1;
    FTemporary.clear();
    FDirect = false;
    FUnnamed = false;
}

bool AtomicFile::Sync(std::string &error)
{
    if (FFd < 0) {
        error = FFinalName + ": not open";
        return false;
    }
    if (!FDirect && fsync(FFd) != 0) {
        error = systemError("cannot write", FFinalName);
        return false;
    }
    if (FUnnamed)
        return true; // open until it has a name
    const bool closed = ::close(FFd) == 0;
    FFd = -1;
    if (!closed) {
        error = systemError("cannot write", FFinalName);
        return false;
    }
    return true;
}

bool AtomicFile::Name(std::string &error)
{
    if (!FUnnamed)
        return true;
    const std::string source = procPathOf(FFd);
    std::mt19937 random = randomNames();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temporary = temporaryNameFor(FTarget, random);
        if (linkat(AT_FDCWD, source.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            FTemporary = std::move(temporary);
            FUnnamed = false;
            Close();
            return true;
        }
        if (errno != EEXIST) {
            error = systemError("cannot write in its directory", FFinalName);
            return false;
        }
    }
    error = FFinalName + ": cannot write: no free temporary name in its directory";
    return false;
}

bool AtomicFile::Rename(std::string &error)
{
    if (FDirect)
        return true;
    if (std::rename(FTemporary.c_str(), FTarget.c_str()) != 0) {
        error = systemError("cannot replace", FFinalName);
        return false;
    }
    releaseSlot(FSlot);
    FSlot = -1;
    FTemporary.clear();
    return true;
}

bool AtomicFile::CommitAll(AtomicFile *const *files, std::size_t count, std::string &error)
{
    for (std::size_t i = 0; i < count; ++i)
        if (!files[i]->Sync(error))
            return false;
    {
        // Between the name and the rename, a signal would leave the
        // temporary under its name: none is let through.
        SignalBlock block;
        bool done = true;
        for (std::size_t i = 0; i < count && done; ++i)
            done = files[i]->Name(error);
        for (std::size_t i = 0; i < count && done; ++i)
            done = files[i]->Rename(error);
        if (!done) {
            for (std::size_t i = 0; i < count; ++i)
                files[i]->Discard();
            return false;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!files[i]->FDirect)
            syncDirectory(files[i]->FTarget);
        files[i]->Close();
    }
    return true;
}

} // namespace vardel::cli
