#include "app/survey/atomic_file.h"

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace vardel::cli {

namespace {

// The temporaries the signal handler removes. Filled and cleared outside the
// handler with the signals held back, read inside it: fixed storage, no heap.
struct Slot
{
    volatile std::sig_atomic_t used = 0;
    char path[PATH_MAX] = {};
};
std::array<Slot, 4> gSlots;

const int kCleanupSignals[] = { SIGINT, SIGTERM, SIGHUP };

extern "C" void removeTemporariesAndRaise(int signal)
{
    for (Slot &slot : gSlots)
        if (slot.used)
            unlink(slot.path); // async-signal-safe
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Holds SIGINT, SIGTERM and SIGHUP back for its lifetime.
class SignalBlock
{
public:
    SignalBlock()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int s : kCleanupSignals)
            sigaddset(&set, s);
        sigprocmask(SIG_BLOCK, &set, &FSaved);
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

// A link is followed, so the rename replaces what it points at and the link
// stays; a dangling link is replaced like any other name.
std::string targetOf(const std::string &name)
{
    struct stat info;
    if (lstat(name.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char *resolved = realpath(name.c_str(), nullptr)) {
            std::string target(resolved);
            std::free(resolved);
            return target;
        }
    }
    return name;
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

bool writeAll(int fd, const char *data, std::size_t size)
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

void syncDirectory(const std::string &file)
{
    const int fd = ::open(directoryOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd); // best effort: the rename is done; some file systems refuse this
        ::close(fd);
    }
}

} // namespace

AtomicFile::~AtomicFile()
{
    Discard();
}

bool AtomicFile::Open(const std::string &finalName, std::string &error)
{
    Discard();
    FFinalName = finalName;
    FTarget = targetOf(finalName);
    const std::string &target = FTarget;

    struct stat info;
    if (stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        if (S_ISDIR(info.st_mode)) {
            error = finalName + ": is a directory";
            return false;
        }
        FDirect = true;
        FFd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (FFd < 0) {
            error = systemError("cannot write", finalName);
            return false;
        }
        return true;
    }

    std::mt19937 random(std::random_device {}() ^ unsigned(getpid()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temporary = temporaryNameFor(target, random);
        // Claimed before it exists, so no instant passes in which a signal
        // could leave it behind.
        const int slot = claimSlot(temporary);
        if (slot < 0) {
            error = finalName + ": cannot write: name too long or too many output files";
            return false;
        }
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            FFd = fd;
            FSlot = slot;
            FTemporary = std::move(temporary);
            return true;
        }
        const int openError = errno;
        releaseSlot(slot);
        if (openError != EEXIST) {
            errno = openError;
            error = systemError("cannot write in its directory", finalName);
            return false;
        }
    }
    error = finalName + ": cannot write: no free temporary name in its directory";
    return false;
}

bool AtomicFile::Write(const char *data, std::size_t size, std::string &error)
{
    if (FFd < 0) {
        error = FFinalName + ": not open";
        return false;
    }
    if (!writeAll(FFd, data, size)) {
        error = systemError("cannot write", FFinalName);
        return false;
    }
    return true;
}

void AtomicFile::Discard()
{
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
    if (!FTemporary.empty()) {
        unlink(FTemporary.c_str());
        SignalBlock block;
        releaseSlot(FSlot);
    }
    FSlot = -1;
    FTemporary.clear();
    FDirect = false;
}

bool AtomicFile::Sync(std::string &error)
{
    if (FFd < 0) {
        error = FFinalName + ": not open";
        return false;
    }
    const bool synced = FDirect || fsync(FFd) == 0;
    const int syncError = errno;
    const bool closed = ::close(FFd) == 0;
    FFd = -1;
    if (!synced || !closed) {
        errno = synced ? errno : syncError;
        error = systemError("cannot write", FFinalName);
        return false;
    }
    return true;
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
        SignalBlock block;
        for (std::size_t i = 0; i < count; ++i)
            if (!files[i]->Rename(error))
                return false;
    }
    for (std::size_t i = 0; i < count; ++i)
        if (!files[i]->FDirect)
            syncDirectory(files[i]->FTarget);
    return true;
}

void InstallCleanupOnSignals()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = removeTemporariesAndRaise;
    sigemptyset(&action.sa_mask);
    for (int s : kCleanupSignals)
        sigaddset(&action.sa_mask, s); // one handler at a time
    for (int s : kCleanupSignals) {
        struct sigaction previous;
        // A signal ignored by the caller (nohup) stays ignored.
        if (sigaction(s, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaction(s, &action, nullptr);
    }
}

} // namespace vardel::cli
