#pragma once

// Running part of a test as a user who is not root: CI runs the tests as root, where no
// permission ever stops a read.

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace trelin::hostile {

struct UnprivilegedUser {
    uid_t uid = 0;
    gid_t gid = 0;
};

// The user "nobody" when this process runs as root and may become it; otherwise nothing, with
// the reason in `why`.
std::optional<UnprivilegedUser> unprivilegedUser(std::string& why);

// Runs `work` in a child process that has become `user` and gives back the text it returned.
// The child ends with _exit, so nothing of the test process runs twice. Throws when the child
// cannot become the user or `work` fails.
std::string runAs(const UnprivilegedUser& user, const std::function<std::string()>& work);

// Whether `user` may access `path` with the access(2) mode (R_OK, X_OK...).
bool userMayAccess(const UnprivilegedUser& user, const std::string& path, int mode);

// Length-prefixed strings, so that a child can hand back paths holding any byte.
void appendField(std::string& out, std::string_view field);
// The next field from the front of `in`; throws when it is malformed.
std::string takeField(std::string_view& in);

} // namespace trelin::hostile
