// An output file that appears whole or not at all. The text goes to a
// temporary file in the final file's directory (so that it can be renamed
// into place without crossing file systems); CommitAll() flushes it to disk,
// gives it a name and renames it over the final name. Until then an existing
// file under the final name is untouched.
//
// The temporary has no name while it is written (O_TMPFILE): whatever ends the
// program, even SIGKILL or a power cut, the system frees it and nothing is left
// beside the final name. Where the file system refuses unnamed files, it is a
// named one, ".<name>.<6 random letters>.tmp", created exclusively; then
// Discard(), the destructor, and a handler on every signal that ends the
// program (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGXCPU, ... and
// the real-time signals) remove it, the handler then ending the program as the
// signal would have. At commit, the name is given and the rename done with
// every signal held back, so no signal falls between them.
//
// The final name:
//   - a symbolic link is followed (through a chain of links too) and the file
//     it points at is replaced; the link stays. A link to a file that does not
//     exist yet creates that file, as the shell's > does;
//   - an existing regular file's permissions carry over to the new one, and its
//     owner and group as far as the system allows (all of them for root);
//     a new file gets 0666 less the umask;
//   - a name that exists and is not a regular file (/dev/null, a pipe, a
//     terminal) is written directly: it cannot be replaced, and nothing partial
//     can stay in it.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace vardel::cli {

// Writes all of data to fd, again after an interruption and after a short
// write; false with errno set when the system refuses.
bool WriteAll(int fd, const char *data, std::size_t size);

class AtomicFile
{
public:
    // Unnamed falls back to Named where the file system refuses it; Named is
    // there for the tests of that fallback.
    enum class Temporary { Unnamed, Named };

    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // false with a message naming the file when the temporary cannot be made.
    bool Open(const std::string &finalName, std::string &error, Temporary kind = Temporary::Unnamed);
    bool Write(const char *data, std::size_t size, std::string &error);
    const std::string &FinalName() const { return FFinalName; }
    bool IsDirect() const { return FDirect; }
    bool IsUnnamed() const { return FUnnamed; } // the temporary has no name (yet)
    bool IsTerminal() const; // written directly to a terminal

    void Discard();

    // Several files committed together: signals are held back from the first
    // name given to the last rename, so a signal leaves either none of the
    // final files replaced or all of them.
    static bool CommitAll(AtomicFile *const *files, std::size_t count, std::string &error);

private:
    bool Sync(std::string &error);
    bool Name(std::string &error); // an unnamed temporary gets a temporary name
    bool Rename(std::string &error);
    void Close();

    std::string FFinalName; // as given, for messages
    std::string FTarget; // what the rename replaces: the final name, links followed
    std::string FTemporary; // the temporary's name; empty while unnamed, or when direct
    int FFd = -1;
    int FSlot = -1; // a named temporary's place in the signal handler's list
    bool FDirect = false;
    bool FUnnamed = false;
};

} // namespace vardel::cli
