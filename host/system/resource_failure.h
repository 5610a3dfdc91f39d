#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace host {

// Thrown where something the process needs cannot be had (`error` is the errno that said so),
// and turned into stopForWant() at the top: what() says what could not be done, "start the
// close signals' thread".
class ResourceFailure : public std::runtime_error {
public:
    ResourceFailure(const std::string& what, int error) : std::runtime_error(what), error_(error) {}
    int error() const { return error_; }

private:
    int error_;
};

// Why something could not be had, as a user can act on it: "too many open files: the process
// may have 6 open at once (ulimit -n)", "out of memory: the process may use 40000 KiB
// (ulimit -v)". EAGAIN, which is what a thread that cannot be made gives, is told apart.
std::string resourceCause(int error);

// EMFILE or ENFILE when fewer than `needed` more descriptors can be opened now, else 0.
int descriptorShortage(int needed);

// Ends the process, from any thread: "korvatun: cannot WHAT: CAUSE" and exit_status::kResource.
[[noreturn]] void stopForWant(std::string_view what, int error) noexcept;

// Makes an exception that nothing caught end the process with one line rather than the
// runtime's words: for memory, a thread or a descriptor it is stopForWant(); anything else is
// an internal error, said on one line before the abort.
void sayUncaughtExceptions();

}  // namespace host
