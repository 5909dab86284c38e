/*
 * Runs work as another user in a forked child and brings its result back through a pipe as one
 * string. unprivilegedUser tries such a switch before it hands out a user, so callers can skip
 * with a reason, and userMayAccess asks its question through the same child. appendField and
 * takeField pack several strings into one and take them out in the same order.
 */
#include "Unprivileged.h"

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace trelin::hostile {

std::optional<UnprivilegedUser> unprivilegedUser(std::string& why) {
    if (::geteuid() != 0) {
        why = "the tests do not run as root, so they cannot switch to an unprivileged user";
        return std::nullopt;
    }
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr || nobody->pw_uid == 0) {
        why = "there is no user \"nobody\" to switch to";
        return std::nullopt;
    }
    // The ids are copied because getpwnam's record is static storage that a later lookup may
    // overwrite.
    const UnprivilegedUser user{nobody->pw_uid, nobody->pw_gid};
    try {
        if (runAs(user, [] { return std::string("ok"); }) == "ok") {
            return user;
        }
    } catch (const std::exception& error) {
        why = std::string("cannot switch to the user \"nobody\": ") + error.what();
        return std::nullopt;
    }
    why = "cannot switch to the user \"nobody\"";
    return std::nullopt;
}

std::string runAs(const UnprivilegedUser& user, const std::function<std::string()>& work) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        throw std::runtime_error("cannot fork");
    }
    if (child == 0) {
        ::close(ends[0]);
        // Groups and gid must go first: once setuid has given up root, the process may no longer
        // change them.
        if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0 ||
            ::geteuid() == 0) {
            ::_exit(3);
        }
        // Each path in the child ends in _exit, so it never returns into the parent's test run or
        // flushes output buffers it inherited.
        int code = 0;
        try {
            const std::string result = work();
            std::string_view rest = result;
            while (!rest.empty()) {
                const auto put = ::write(ends[1], rest.data(), rest.size());
                if (put < 0 && errno == EINTR) {
                    continue;
                }
                if (put <= 0) {
                    ::_exit(4);
                }
                rest.remove_prefix(static_cast<std::size_t>(put));
            }
        } catch (...) {
            code = 5;
        }
        ::_exit(code);
    }
    ::close(ends[1]);
    std::string result;
    char buffer[65536];
    // Reading to the end comes before waitpid: a child with a result larger than the pipe would
    // block in write while the parent waited for it.
    for (;;) {
        const auto got = ::read(ends[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        result.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(ends[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The message shows the raw wait status, so exit code 3 appears as 768.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("the unprivileged child failed (status " + std::to_string(status) +
                                 ")");
    }
    return result;
}

bool userMayAccess(const UnprivilegedUser& user, const std::string& path, int mode) {
    return runAs(user, [&] {
               return std::string(::access(path.c_str(), mode) == 0 ? "yes" : "no");
           }) == "yes";
}

// The length prefix lets a field hold any bytes, colons included: "a:b" becomes "3:a:b".
void appendField(std::string& out, std::string_view field) {
    out += std::to_string(field.size());
    out += ':';
    out += field;
}

std::string takeField(std::string_view& in) {
    const auto colon = in.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        throw std::runtime_error("malformed field");
    }
    const auto length = std::stoull(std::string(in.substr(0, colon)));
    // Subtracting avoids the overflow that adding a huge length could cause. For "5:abc", 5 - 1 -
    // 1 leaves 3 bytes, fewer than 5, so it throws with the input unchanged.
    if (in.size() - colon - 1 < length) {
        throw std::runtime_error("truncated field");
    }
    std::string field(in.substr(colon + 1, length));
    in.remove_prefix(colon + 1 + length);
    return field;
}

} // namespace trelin::hostile
