// An output file that appears whole or not at all. The text goes to a
// temporary file beside the final name (same directory, so the rename cannot
// cross file systems), created exclusively with the mode of a normal new file
// (0666 less the umask); Commit() flushes it to disk and renames it over the
// final name. Until then an existing file under the final name is untouched,
// and a failed or interrupted run removes the temporary:
//   - Discard() or the destructor removes it;
//   - SIGINT, SIGTERM and SIGHUP remove every open temporary, then end the
//     program as the signal would have (InstallCleanupOnSignals()).
// A final name that exists and is not a regular file (/dev/null, a pipe) is
// written directly: it cannot be replaced, and nothing partial can stay in it.
#pragma once

#include <cstddef>
#include <string>

namespace vardel::cli {

class AtomicFile
{
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // false with a message naming the file when the temporary cannot be made.
    bool Open(const std::string &finalName, std::string &error);
    bool Write(const char *data, std::size_t size, std::string &error);
    const std::string &FinalName() const { return FFinalName; }
    bool IsDirect() const { return FDirect; }

    void Discard();

    // Several files committed together: signals are held back from the first
    // fsync to the last rename, so an interrupt leaves either all the
    // temporaries (then removed) or all the final files.
    static bool CommitAll(AtomicFile *const *files, std::size_t count, std::string &error);

private:
    bool Sync(std::string &error);
    bool Rename(std::string &error);

    std::string FFinalName; // as given, for messages
    std::string FTarget; // what the rename replaces: the final name, a link followed
    std::string FTemporary; // empty when direct
    int FFd = -1;
    int FSlot = -1; // its place in the signal handler's list
    bool FDirect = false;
};

// Removes open temporaries on SIGINT, SIGTERM and SIGHUP, then re-raises.
void InstallCleanupOnSignals();

} // namespace vardel::cli
